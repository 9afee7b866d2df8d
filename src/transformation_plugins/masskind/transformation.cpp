// Masskind: change the data type of several columns as one step of the
// frame's history, written as one loop over the chosen columns.
#include "masskind.hpp"

namespace masskind {

static void masskind_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, MOD, "Masskind").attr("__init__")(*args, **kwargs);
    py::object widgets = g("widgets");
    self.attr("dtype_selector_wrapper") = widgets.attr("VBox")();
    self.attr("new_column_name_suffix_input") =
        g("Text")("description"_a = "Suffix of new column name - empty for overwriting column(s)",
                  "value"_a = "", "placeholder"_a = "Suffix of new column name(s)", "execute"_a = self,
                  "width"_a = "lg");
    self.attr("columns_input") =
        g("ColumnsSelector")("transformation"_a = self, "focus_after_init"_a = true,
                             "set_all_columns_as_default"_a = false,
                             "on_change"_a = self.attr("_update_dtype_selector"));
    py::list header;
    header.append(widgets.attr("HTML")("value"_a = "Change data type of column(s)"));
    header.append(self.attr("columns_input"));
    header.append(widgets.attr("HTML")("value"_a = "to"));
    self.attr("column_header") = widgets.attr("VBox")("children"_a = header);
    // says before Execute which existing columns the new ones replace
    self.attr("replaced_columns_notice") = widgets.attr("VBox")();
    py::object update = self.attr("_update_replaced_columns_notice");
    self.attr("columns_input").attr("on_change")(update);
    self.attr("new_column_name_suffix_input").attr("on_change")(update);
    self.attr("_update_dtype_selector")();
}

static void update_replaced_columns_notice(py::object self, py::args, py::kwargs) {
    self.attr("replaced_columns_notice").attr("children") = g("suffixed_columns_notice")(
        self.attr("get_df")().attr("columns"), self.attr("columns_input").attr("value"),
        self.attr("new_column_name_suffix_input").attr("value"));
}

static void update_dtype_selector(py::object self, py::args, py::kwargs) {
    py::object selector =
        g("DtypeSelector")("transformation"_a = self, "df"_a = self.attr("get_df")(),
                           "columns"_a = self.attr("columns_input").attr("value"));
    self.attr("dtype_selector") = selector;
    py::list children;
    children.append(selector);
    self.attr("dtype_selector_wrapper").attr("children") = children;
}

static void render(py::object self, py::args, py::kwargs) {
    self.attr("set_title")(self.attr("__class__").attr("name"));
    self.attr("set_content")(self.attr("column_header"), self.attr("dtype_selector_wrapper"),
                             self.attr("new_column_name_suffix_input"), self.attr("replaced_columns_notice"));
}

// A step without a chosen column would change nothing (the selector shows
// the frame's first column only to have a data type to start from).
static bool is_valid_transformation(py::object self) {
    if (vb::size(self.attr("columns_input").attr("value")) == 0)
        vb::raise(g("VireolibError"),
                  "You haven't specified the columns whose data type you want to change. Please select a column.");
    py::object value = self.attr("dtype_selector").attr("dropdown").attr("value");
    return !vb::eq(value, g("ADVANCED_SECTION_SEPARATOR"));
}

static py::object get_description(py::object self) {
    return self.attr("dtype_selector").attr("get_description")();
}

// The chosen columns in the order the loop casts them: a column that a new
// column replaces (a suffixed name that is itself chosen) is cast before
// it is replaced, so every new column comes from its chosen column as it
// was before the step.  Otherwise the order is the chosen one.
static py::list casting_order(py::object chosen, py::object suffix) {
    py::list order;
    py::list columns = vb::list_copy(chosen);
    if (vb::eq(suffix, py::str(""))) return columns;  // each column is written over itself
    py::object str_type = py::type::of(py::str(""));
    py::list placed;
    // a chain a -> a_n -> a_n_n is at most as long as the choice
    std::function<void(py::handle, Py_ssize_t)> place = [&](py::handle column, Py_ssize_t depth) {
        if (vb::truthy(placed.attr("__contains__")(column))) return;
        placed.append(column);
        if (vb::isinstance(column, str_type) && depth < vb::size(columns)) {
            py::object replaced = py::reinterpret_borrow<py::object>(column) + suffix;
            if (vb::truthy(columns.attr("__contains__")(replaced))) place(replaced, depth + 1);
        }
        order.append(column);
    };
    for (auto column : columns) place(column, 0);
    return order;
}

// for column_name in [<chosen columns>]:
//     DF_OLD[column_name] = <cast>            (empty suffix: in place)
//     DF_OLD[column_name + '<suffix>'] = ...  (else: into new columns)
static py::object get_code(py::object self) {
    py::object raw_suffix = self.attr("new_column_name_suffix_input").attr("value");
    std::string variable = text(g("COLUMN_NAME_PLACEHOLDER"));
    std::string target = variable;
    if (!vb::eq(raw_suffix, py::str(""))) target += " + " + text(g("string_to_code")(raw_suffix));
    py::object chosen = self.attr("columns_input").attr("value");
    py::list order = casting_order(chosen, raw_suffix);
    std::string columns_code;
    if (vb::eq(order, vb::list_copy(chosen))) {
        columns_code = text(self.attr("columns_input").attr("get_columns_code")());
    } else {
        for (auto column : order) columns_code += (columns_code.empty() ? "[" : ", ") + text(g("string_to_code")(column));
        columns_code += "]";
    }
    std::string code = "\n            for " + variable + " in " + columns_code + ":\n                " +
                       text(g("DF_OLD")) + "[" + target + "] = " +
                       text(self.attr("dtype_selector").attr("get_code")()) + "\n        ";
    // the loop variable and the cast's names (pd, builtins) never meet a
    // frame's name; under a new frame name the loop changes a copy stored there
    return self.attr("_code_under_frame_names")(vb::dedent(py::str(code)).attr("strip")());
}

static py::object target_label(py::object self) {
    return g("DTYPE_TRANSFORMATION")[self.attr("dtype_selector").attr("dropdown").attr("value")]["name"];
}

// The result of the loop, refused before it runs when a chosen column holds
// values that the target type cannot hold, and after it when a cast lost
// values that it made without a failure (the single-column change's checks,
// for each chosen column).  Every new column comes from its chosen column as
// it was (see casting_order).
static py::object get_result_df(py::object self) {
    py::object df = self.attr("get_df")();
    py::object key = self.attr("dtype_selector").attr("dropdown").attr("value");
    py::object kindshift = g("kindshift");
    for (auto column : self.attr("dtype_selector").attr("columns"))
        kindshift.attr("_check_source")(df[column], column, key);
    py::object result = kindshift.attr("_cast_quietly")(vb::super(self, MOD, "Masskind").attr("get_result_df"));
    if (!vb::isinstance(result, vb::attr("pandas", "DataFrame"))) return result;
    py::object suffix = self.attr("new_column_name_suffix_input").attr("value");
    bool in_place = vb::eq(suffix, py::str(""));
    py::object str_type = py::type::of(py::str(""));
    for (auto column : self.attr("dtype_selector").attr("columns")) {
        py::object source = py::reinterpret_borrow<py::object>(column);
        if (!in_place && !vb::isinstance(source, str_type)) continue;
        py::object target = in_place ? source : source + suffix;
        if (!vb::truthy(result.attr("columns").attr("__contains__")(target))) continue;
        kindshift.attr("_check_cast")(df[source], result[target], source, target_label(self));
    }
    return result;
}

// A cast that the data does not allow (text that is no number, a category
// that is no date, ...) is told with the column, the target and the values
// it cannot change; the step ran on a copy of the frame, so nothing was
// changed.  Other failures keep the usual error output.
static py::object get_exception_message(py::object self, py::object exception) {
    if (vb::isinstance(exception, g("VireolibError"))) return py::none();  // says what happened already
    py::object message = py::none();
    vb::capture_exception([&] {
        py::object selector = self.attr("dtype_selector");
        message = g("kindshift").attr("_cast_refusal")(self.attr("get_df")(), selector.attr("get_code")(),
                                                       selector.attr("columns"), target_label(self),
                                                       g("COLUMN_NAME_PLACEHOLDER"));
    });
    return message;
}

static py::object get_metainfos(py::object self) {
    return self.attr("dtype_selector").attr("get_metainfos")();
}

static void test_set_column_names(py::object self, py::object column_names) {
    self.attr("columns_input").attr("value") = column_names;
}

static void test_set_target_dtype(py::object self, py::object target_dtype) {
    self.attr("dtype_selector").attr("dropdown").attr("value") = target_dtype;
}

static void test_set_string_format(py::object self, py::object string_format) {
    self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") =
        string_format;
}

void define_transformation(py::module_& m) {
    vb::ClassBuilder c(m, "Masskind", vb::bases(g("TransformationPlugin")));
    c.doc("The plugin for changing data types in bulk.");
    c.attr("name", py::str("Bulk change data types"));
    c.attr("description",
           py::str("Change data types of multiple columns e.g. to boolean, to integer, to float, to "
                   "string, to category, to datetime, to timedelta"));
    c.def("__init__", &masskind_init);
    c.def("_update_dtype_selector", &update_dtype_selector, "Rerender DtypeSelector");
    c.def("_update_replaced_columns_notice", &update_replaced_columns_notice,
          "Show which existing columns the chosen columns' new columns replace.");
    c.def("render", &render);
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_description", &get_description);
    c.def("get_code", &get_code);
    c.def("get_result_df", &get_result_df);
    c.def("get_metainfos", &get_metainfos);
    c.def("get_exception_message", &get_exception_message, py::arg("self"), py::arg("exception"));
    c.def("test_set_column_names", &test_set_column_names, py::arg("self"), py::arg("column_names"));
    c.def("test_set_target_dtype", &test_set_target_dtype, py::arg("self"), py::arg("target_dtype"));
    c.def("test_set_string_format", &test_set_string_format, py::arg("self"),
          py::arg("string_format"));
    c.finish();
}

}  // namespace masskind
