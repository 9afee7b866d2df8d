// Kindshift: change the data type of one column as a step of the frame's
// history, and its presets with a fixed target type.
#include "kindshift.hpp"

namespace kindshift {

// Class attributes such as target_dtype and modal_title are read through this, so a preset
// subclass supplies its own values and an instance attribute of the same name is ignored.
static py::object cls_of(py::object self) { return self.attr("__class__"); }

static void kindshift_init(py::object self, py::args args, py::kwargs kwargs) {
    // `column` is taken out of a copy, so the base __init__ does not receive it and the caller's
    // keywords stay as they were.
    py::dict kw = vb::dict_copy(kwargs);
    py::object column = py::none();
    if (kw.contains("column")) {
        column = kw["column"];
        PyDict_DelItemString(kw.ptr(), "column");
    }
    vb::super(self, MOD, "Kindshift").attr("__init__")(*args, **kw);
    // Stored before the setup calls below, because _setup_column_header decides by None or not
    // None whether to show a column picker.
    self.attr("column") = column;
    // Without a column the focus belongs to the column picker, which asks for it in
    // _setup_column_header, so the type dropdown must not ask as well.
    bool focus = vb::truthy(column);
    py::object widgets = g("widgets");
    // Both widgets have to exist before the three calls below: the header may place
    // old_dtype_output among its children, and the update methods write into the two. The header
    // comes first because it settles self.column, which both updates read.
    self.attr("old_dtype_output") = widgets.attr("HTML")();
    self.attr("dtype_selector_wrapper") = widgets.attr("VBox")();
    self.attr("_setup_column_header")();
    self.attr("_update_old_dtype_output")();
    self.attr("_update_dtype_selector")("focus_after_init"_a = focus);
}

static void setup_column_header(py::object self) {
    py::object widgets = g("widgets");
    py::list children;
    if (self.attr("column").is_none()) {
        // An empty frame is refused here with a readable message; columns[0] below would otherwise
        // fail with an IndexError.
        py::object columns = self.attr("get_df")().attr("columns");
        if (vb::size(columns) == 0) {
            vb::raise(g("VireolibError"),
                      py::str("The dataframe has no columns, so there is no column whose data type "
                              "could be changed."));
        }
        // The first column becomes the starting choice, so the old data type and the selector can
        // be built before the user picks anything. Indexing `columns` goes by position, so this
        // also works when the labels are numbers.
        self.attr("set_column")(columns[py::int_(0)]);
        self.attr("column_selector") = g("Singleselect")(
            "options"_a = vb::list_copy(columns), "focus_after_init"_a = true,
            "set_soft_value"_a = true, "placeholder"_a = "Choose column", "width"_a = "lg",
            "on_change"_a = self.attr("update_column"));
        children.append(widgets.attr("HTML")("value"_a = "Change data type of column"));
        children.append(self.attr("column_selector"));
        children.append(widgets.attr("HTML")("value"_a = "to"));
    } else {
        // A column given by the caller is fixed: there is no picker, and the new name starts as
        // the column's own name, so the result writes over that column unless the user edits it.
        self.attr("new_column_name_input").attr("value") = self.attr("column");
        children.append(self.attr("old_dtype_output"));
        // The name goes into HTML, so it is escaped: a column called a<b is written as a&lt;b and
        // is not taken for a tag.
        children.append(widgets.attr("HTML")(
            "value"_a = py::str("Change '") + escaped(self.attr("column")) + py::str("' to")));
    }
    self.attr("column_header") = widgets.attr("VBox")("children"_a = children);
}

static void update_column(py::object self, py::object picker) {
    // set_column has to come first, since the two updates after it read self.column. The selector
    // is built anew, so a target type and options chosen for the previous column are dropped.
    self.attr("set_column")(picker.attr("value"));
    self.attr("_update_old_dtype_output")();
    self.attr("_update_dtype_selector")();
}

static void update_old_dtype_output(py::object self) {
    py::object dtype = self.attr("get_df")()[self.attr("column")].attr("dtype");
    self.attr("old_dtype_output").attr("value") =
        py::str("Old data type: <b>") + escaped(dtype) + py::str("</b>");
}

static void update_dtype_selector(py::object self, py::object focus_after_init) {
    // A DtypeSelector reads the column's data type and missing values once, at construction, so a
    // new column needs a new selector. For a preset, target_dtype is the class's fixed key; None
    // leaves the choice to the dropdown.
    py::object selector = g("DtypeSelector")(self, self.attr("get_df")(), self.attr("column"),
                                             "target_dtype"_a = cls_of(self).attr("target_dtype"),
                                             "focus_after_init"_a = focus_after_init);
    self.attr("dtype_selector") = selector;
    py::list children;
    children.append(selector);
    // Only the children of the wrapper are replaced. The wrapper itself stays the same widget, so
    // a form that is already rendered shows the new selector without another render.
    self.attr("dtype_selector_wrapper").attr("children") = children;
}

static void render(py::object self, py::args, py::kwargs) {
    self.attr("set_title")(cls_of(self).attr("modal_title"));
    self.attr("set_content")(
        g("notification")("Want to change data types of multiple columns at once? Please use the "
                          "<b>Bulk change data types</b> transformation.",
                          "type"_a = "info"),
        g("VSpace")("md"), self.attr("column_header"), self.attr("dtype_selector_wrapper"),
        self.attr("rename_column_group"));
}

// An empty new column name would write the result into a column named ""
// (unless that is the column's own name, which it writes over).
static bool is_valid_transformation(py::object self) {
    py::object name = self.attr("new_column_name_input").attr("value");
    if (vb::eq(name, py::str("")) && !vb::eq(self.attr("column"), py::str("")))
        vb::raise(g("VireolibError"),
                  "The new column name is empty. Please type the name of the column that gets the changed "
                  "values (the column's own name writes over it).");
    // The separator row of the dropdown is a heading, not a data type. Choosing it makes the step
    // invalid by returning false, while the empty name above raises an error with its own text.
    py::object value = self.attr("dtype_selector").attr("dropdown").attr("value");
    return !vb::eq(value, g("ADVANCED_SECTION_SEPARATOR"));
}

// The cast changes the frame in place; under a new frame name it changes a
// copy stored under that name. It never reads a name that a frame has (pd, a
// builtin): the frames' names may be any.
static py::object get_code(py::object self) {
    // Builds one assignment: the old frame's name, the new column name in brackets, and the cast
    // from the selector. With the new name left as the column's own, the column is overwritten;
    // with another name, the result goes there and the source column keeps its values.
    py::str code(text(g("DF_OLD")) + "[" + text(g("string_to_code")(self.attr("new_column_name_input").attr("value"))) +
                 "] = " + text(self.attr("dtype_selector").attr("get_code")()));
    return self.attr("_code_under_frame_names")(code);
}

static py::object target_label(py::object self) {
    // Looks up the label for the type chosen now, for use in messages: "int64" gives "Integer" and
    // "uint8" gives "Unsigned integer (8-bit)".
    return g("DTYPE_TRANSFORMATION")[self.attr("dtype_selector").attr("dropdown").attr("value")]["name"];
}

// The result of the step's code, refused before it runs when the column
// holds values that the target type cannot hold, and after it when the cast
// lost values that it made without a failure (see checked.cpp).
static py::object get_result_df(py::object self) {
    py::object source = self.attr("get_df")()[self.attr("column")];
    g("_check_source")(source, self.attr("column"), self.attr("dtype_selector").attr("dropdown").attr("value"));
    // The base method is handed over uncalled, so that _cast_quietly controls the run of the
    // step's code. Calling it here would run the cast before the helper is entered.
    py::object result = g("_cast_quietly")(vb::super(self, MOD, "Kindshift").attr("get_result_df"));
    py::object name = self.attr("new_column_name_input").attr("value");
    // The comparison needs a DataFrame that has the new column. Any other result is returned as it
    // is, without the check for lost values.
    if (vb::isinstance(result, vb::attr("pandas", "DataFrame")) &&
        vb::truthy(result.attr("columns").attr("__contains__")(name))) {
        py::object column = self.attr("column");
        // The original column is compared with the column under the new name, as the two names can
        // differ: for "price" cast into "price_int", the check reads "price" from the old frame
        // and "price_int" from the result.
        g("_check_cast")(self.attr("get_df")()[column], result[name], column, target_label(self));
    }
    return result;
}

// A cast that the data does not allow is told with the column, the target
// and the values that it cannot change; the step ran on a copy of the frame,
// so nothing was changed.  Other failures keep the usual error output.
static py::object get_exception_message(py::object self, py::object exception) {
    if (vb::isinstance(exception, g("VireolibError"))) return py::none();  // says what happened already
    py::object message = py::none();
    // Working out the explanation generates the cast again and reads the frame, so it can fail
    // itself. Such a failure is caught and `message` stays None, which leaves the usual error
    // output in place.
    vb::capture_exception([&] {
        // _cast_refusal takes a list of columns; this step has just the one.
        py::list columns;
        columns.append(self.attr("column"));
        message = g("_cast_refusal")(self.attr("get_df")(), self.attr("dtype_selector").attr("get_code")(), columns,
                                     target_label(self));
    });
    return message;
}

static py::object get_description(py::object self) {
    // The selector is fetched at each call and not remembered, because update_column replaces it
    // whenever another column is picked.
    return self.attr("dtype_selector").attr("get_description")();
}

static py::object get_metainfos(py::object self) {
    return self.attr("dtype_selector").attr("get_metainfos")();
}

static void test_set_column_name(py::object self, py::object column_name) {
    // The picker exists only when the form was opened without a column. With a fixed column this
    // call changes nothing.
    if (!vb::hasattr(self, "column_selector")) return;
    self.attr("column_selector").attr("value") = column_name;
    // a picker that does not report programmatic changes still moves the form
    if (!vb::eq(self.attr("column"), column_name)) self.attr("update_column")(self.attr("column_selector"));
}

static void test_set_target_dtype(py::object self, py::object target_dtype) {
    py::object selector = self.attr("dtype_selector");
    py::object dropdown = selector.attr("dropdown");
    dropdown.attr("value") = target_dtype;
    // Compares what the dropdown now holds with the handler in use: after "int8" the handler must
    // be a ToInt8. If the assignment already reported a change, the classes match and the panel is
    // not built twice; otherwise the rebuild is done here. The test works because each table row
    // has a handler class of its own.
    py::object expected = g("DTYPE_TRANSFORMATION")[dropdown.attr("value")]["handler"];
    if (!vb::is(selector.attr("dtype_change_handler").attr("__class__"), expected))
        selector.attr("_update_options_section")("focus_after_init"_a = true);
}

static void test_set_string_format(py::object self, py::object string_format) {
    py::object panel = self.attr("dtype_selector").attr("option_section");
    // Covers the parsing panel and its datetime-to-text subclass. For a target type with another
    // panel the format is ignored, as there is no text field to fill.
    if (vb::isinstance(panel, g("DatetimeOptionsEmbeddable")))
        panel.attr("string_format_text").attr("value") = string_format;
}

// One preset subclass. `key` must be a key of DTYPE_TRANSFORMATION, since the selector looks up
// its heading there when the form is built; a wrong key would not show at import. `title` is the
// title of the form and is separate from the table's label: int64 has "To Integer" here and
// "Integer" there.
struct Preset {
    const char* cls;
    const char* key;
    const char* title;
};

// Has one entry for each data type in the table; the separator row has none. A type added to the
// table gets a preset only when it is added here too.
static const Preset kPresets[] = {
    {"ToIntegerTransformer", "int64", "To Integer"},
    {"ToInteger32Transformer", "int32", "To Integer (32-bit)"},
    {"ToInteger16Transformer", "int16", "To Integer (16-bit)"},
    {"ToInteger8Transformer", "int8", "To Integer (8-bit)"},
    {"ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"},
    {"ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"},
    {"ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"},
    {"ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"},
    {"ToFloatTransformer", "float64", "To Float"},
    {"ToFloat32Transformer", "float32", "To Float (32-bit)"},
    {"ToFloat16Transformer", "float16", "To Float (16-bit)"},
    {"ToBoolTransformer", "bool", "To Boolean"},
    {"ToCategoryTransformer", "category", "To Category"},
    {"ToStringTransformer", "string", "To Text/String"},
    {"ToObjectTransformer", "object", "To Object"},
    {"ToDatetimeTransformer", "datetime64[ns]", "To Datetime"},
    {"ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"},
};

void define_transformation(py::module_& m) {
    // The base class is fixed when the module loads, so rebinding `Transformation` afterwards does
    // not change Kindshift, unlike the names that the methods look up through g().
    vb::ClassBuilder c(m, "Kindshift", vb::bases(g("Transformation")));
    c.doc("Change the data type of a single column.\n\n"
          "Subclasses may preset the target data type with the class attribute `target_dtype`\n"
          "(a key of DTYPE_TRANSFORMATION); the form then shows that type instead of the dropdown.");
    // None means no preset: the selector then shows its dropdown instead of a fixed heading.
    c.attr("target_dtype", py::none());
    c.attr("modal_title", py::str("Change data type"));
    c.def("__init__", &kindshift_init);
    c.def("render", &render);
    c.def("_setup_column_header", &setup_column_header);
    c.def("update_column", &update_column, py::arg("self"), py::arg("picker"));
    c.def("_update_old_dtype_output", &update_old_dtype_output);
    // The default applies when update_column calls this after a new pick, moving the focus on to
    // the type dropdown; __init__ passes its own value.
    c.def("_update_dtype_selector", &update_dtype_selector, py::arg("self"),
          py::arg("focus_after_init") = true);
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_code", &get_code);
    c.def("get_result_df", &get_result_df);
    c.def("get_exception_message", &get_exception_message, py::arg("self"), py::arg("exception"));
    c.def("get_description", &get_description);
    c.def("get_metainfos", &get_metainfos);
    c.def("test_set_column_name", &test_set_column_name, py::arg("self"), py::arg("column_name"));
    c.def("test_set_target_dtype", &test_set_target_dtype, py::arg("self"), py::arg("target_dtype"));
    c.def("test_set_string_format", &test_set_string_format, py::arg("self"),
          py::arg("string_format"));
    py::object kindshift = c.finish();

    // Each preset derives from the class just finished and sets two class attributes only. All
    // behaviour is inherited, and the methods find these values through the instance's class.
    for (const Preset& p : kPresets) {
        vb::ClassBuilder preset(m, p.cls, vb::bases(kindshift));
        preset.attr("target_dtype", py::str(p.key));
        preset.attr("modal_title", py::str(p.title));
        preset.finish();
    }
}

}  // namespace kindshift
