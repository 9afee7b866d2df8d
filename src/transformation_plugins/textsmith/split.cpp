// SplitString: split the texts of one column at a separator into new columns
// named after the column with a running number.
#include "presets.hpp"

namespace textsmith {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace split_parts {
namespace {

// the characters that re.escape escapes
const char kEscaped[] = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";

void split_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    py::object options = pop_manipulation_options(kwargs);
    // read by init_string_transformation, which the base constructor calls
    self.attr("selected_column_name") = preset(options, "selected_column_name", py::none());
    self.attr("selected_pattern") = preset(options, "selected_pattern", py::str(""));
    self.attr("focus_after_init") = preset(options, "focus_column_input_after_init", py::bool_(true));
    vb::super(self, MOD, "SplitString").attr("__init__")(*args, **kwargs);
}

void init_inputs(py::object self) {
    self.attr("column_input") = g("Singleselect")(
        "options"_a = self.attr("string_columns"), "value"_a = self.attr("selected_column_name"),
        "placeholder"_a = "Choose column", "focus_after_init"_a = self.attr("focus_after_init"), "width"_a = "lg");
    self.attr("pattern_input") = g("Text")("description"_a = "Separator", "value"_a = self.attr("selected_pattern"),
                                           "placeholder"_a = "", "execute"_a = self, "width"_a = "lg");
    self.attr("use_regular_expression") = checkbox("Use regular expression in Separator");
    self.attr("max_number_of_splits") =
        g("Text")("description"_a = "Max number of splits, empty for no limit",
                  "placeholder"_a = "Max number of splits, optional", "execute"_a = self, "width"_a = "lg");
}

void render_form(py::object self) {
    self.attr("set_title")("Split string");
    self.attr("set_content")(self.attr("column_input"), self.attr("pattern_input"),
                             self.attr("use_regular_expression"), self.attr("max_number_of_splits"));
}

py::object get_description(py::object self) {
    return pystr("<b>Manipulate strings</b> of '" + text(escaped(self.attr("column_input").attr("value"))) +
                   "' and perform a split on '" + text(escaped(self.attr("pattern_input").attr("value"))) + "'");
}

py::object escape(py::object, py::object string) {
    py::dict table;
    for (const char* c = kEscaped; *c; ++c) table[py::str(std::string(1, *c))] = py::str(std::string("\\") + *c);
    return string.attr("translate")(py::str("").attr("maketrans")(table));
}

// A column of objects whose values are all something else than texts
// (numbers, byte strings, ...) has nothing to split: the step is refused,
// naming the column and some of its values (pandas would fail on them).
void require_texts(py::object self, py::object column) {
    py::object frame = self.attr("get_df")();
    if (!vb::truthy(frame.attr("columns").attr("__contains__")(column))) return;
    py::object series = frame[column];
    if (!vb::eq(vb::str(series.attr("dtype")), py::str("object"))) return;
    py::list present = series.attr("dropna")().attr("tolist")();
    if (vb::size(present) == 0) return;
    py::list shown;
    for (auto value : present) {
        if (PyUnicode_Check(value.ptr())) return;
        py::str shown_value = vb::repr(value);
        if (vb::size(shown) < 2 && !vb::truthy(shown.attr("__contains__")(shown_value))) shown.append(shown_value);
    }
    vb::raise(g("VireolibError"),
              pystr("The column <b>" + text(escaped(column)) +
                    "</b> holds no texts, so there is nothing to split, and nothing was changed.<br>Its values are "
                    "of other kinds, such as: " +
                    text(escaped(py::str(", ").attr("join")(shown)))));
}

bool is_valid_transformation(py::object self) {
    require_column(self.attr("column_input").attr("value"),
                   "You haven't specified the column whose text you want to split. Please select a column.");
    require_texts(self, self.attr("column_input").attr("value"));
    return true;
}

py::object get_code(py::object self) {
    py::object separator = vb::str(self.attr("pattern_input").attr("value"));
    bool regex = vb::truthy(self.attr("use_regular_expression").attr("value"));
    if (!regex) separator = self.attr("_escape")(separator);
    py::object limit = g("safe_cast")(self.attr("max_number_of_splits").attr("value"), vb::builtin("int"), 0);
    std::string limit_text;
    int positive = PyObject_RichCompareBool(limit.ptr(), py::int_(0).ptr(), Py_GT);
    if (positive < 0) throw py::error_already_set();
    if (positive) limit_text = ", n=" + text(limit);
    std::string df = text(g("DF_OLD"));
    std::string column_code = text(g("string_to_code")(self.attr("column_input").attr("value")));
    // The separator is a Python literal: it reaches pandas exactly as typed
    // (or escaped).  A regular expression is declared as one, since pandas
    // takes a one-character pattern literally otherwise.
    std::string parts = df + "[" + column_code + "].str.split(" + text(g("string_to_code")(separator)) + limit_text +
                        (regex ? ", regex=True" : "") + ", expand=True)";
    // The parts are numbered on from the column's name, skipping every name
    // the frame has already (a part never replaces or renames a column), and
    // are placed beside the rows they come from: they have the frame's own
    // index, so a repeated row label pairs no rows wrongly.  The code binds
    // no name of its own: the frame's name may be any.  The names are held as
    // objects: pandas 3 would hold them as pyarrow text, which refuses a name
    // with a lone surrogate (a label decoded with surrogateescape).
    std::string code = df + " = " + df + ".pipe(\n    lambda frame, parts: frame.assign(**parts.set_axis(pd.Index(\n" +
                       "        [name for name in (" + column_code +
                       " + '_%d' % number for number in range(len(frame.columns) + len(parts.columns)))\n" +
                       "         if name not in frame.columns][:len(parts.columns)], dtype=object), axis=1)),\n    " +
                       parts + ")";
    return apart_from_frames(self, pystr(code));
}

void test_set_split_string_input(py::object self, py::object column_name, py::object separator,
                                 py::object use_regular_expression, py::object max_number_of_splits) {
    self.attr("column_input").attr("value") = column_name;
    self.attr("pattern_input").attr("value") = separator;
    self.attr("use_regular_expression").attr("value") = use_regular_expression;
    self.attr("max_number_of_splits").attr("value") = max_number_of_splits;
}

}  // namespace
}  // namespace split_parts

void define_split(py::module_& m) {
    using namespace split_parts;
    vb::ClassBuilder c(m, "SplitString", vb::bases(g("StringTransformation"), g("TransformationPlugin")));
    c.attr("name", py::str("Split text column"));
    c.attr("description", plugin_description("split a column based on a delimiter"));
    c.def("__init__", &split_init);
    c.def("init_string_transformation", &init_inputs);
    c.def("render_string_transformation", &render_form);
    c.def("get_description", &get_description);
    c.def("_escape", &escape, py::arg("self"), py::arg("string"));
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_code", &get_code);
    c.def("test_set_split_string_input", &test_set_split_string_input, py::arg("self"), py::arg("column_name"),
          py::arg("separator"), py::arg("use_regular_expression") = false, py::arg("max_number_of_splits") = "0");
    c.finish();
}

}  // namespace textsmith
