// StringTransformation: builds and shows a plugin's form only when the input
// frame has text columns, and says so plainly when it has none.
#include "textsmith.hpp"

namespace textsmith {

namespace {

// The labels of the text columns of `df`, in its order: those that its
// `select_dtypes` with "object" and "string" selects, but of the values that
// pyarrow holds only texts (string, large_string), whatever pandas' version
// counts as objects (bytes, lists, dates, ...) or leaves out.
py::list text_columns(py::object df) {
    py::list include;
    include.append("object");
    include.append("string");
    py::object labels = df.attr("columns");
    py::ssize_t count = vb::size(labels);
    // selected by position (labels may repeat): the types of the columns alone
    py::object types = df.attr("iloc")[py::slice(0, 0, 1)].attr("set_axis")(
        vb::attr("builtins", "range")(count), "axis"_a = 1);
    py::set selected(types.attr("select_dtypes")("include"_a = include).attr("columns"));
    py::list dtypes = vb::list_copy(df.attr("dtypes"));
    py::object arrow = vb::attr("pandas", "ArrowDtype");
    py::list columns;
    py::ssize_t position = 0;
    for (py::handle label : labels) {
        py::object dtype = dtypes[position];
        bool text = selected.contains(py::int_(position));
        if (vb::isinstance(dtype, arrow)) {
            py::object type = dtype.attr("pyarrow_dtype");
            text = vb::truthy(vb::attr("pyarrow.types", "is_string")(type)) ||
                   vb::truthy(vb::attr("pyarrow.types", "is_large_string")(type));
        }
        if (text) columns.append(label);
        ++position;
    }
    return columns;
}

void string_transformation_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, MOD, "StringTransformation").attr("__init__")(*args, **kwargs);
    self.attr("string_columns") = text_columns(self.attr("get_df")());
    if (vb::truthy(self.attr("has_string_columns")())) self.attr("init_string_transformation")();
}

bool has_string_columns(py::object self) { return vb::size(self.attr("string_columns")) > 0; }

void render(py::object self, py::args, py::kwargs) {
    if (vb::truthy(self.attr("has_string_columns")())) {
        self.attr("render_string_transformation")();
        return;
    }
    py::object message =
        g("notification")("<b>Error:</b> Currently, the dataframe contains no columns with data type string.",
                          "type"_a = "error");
    // the window shows the message alone: no title, no Execute button
    self.attr("outlet").attr("set_content")(message);
}

void no_hook(py::object) {}

}  // namespace

void require_column(py::handle chosen, const char* message) {
    bool none = chosen.is_none() || (PyList_Check(chosen.ptr()) && PyList_GET_SIZE(chosen.ptr()) == 0);
    if (none) vb::raise(g("VireolibError"), message);
}

void require_new_column_name(py::object self) {
    py::object name = self.attr("new_column_name_input").attr("value");
    if (vb::eq(name, py::str("")) && !vb::eq(vb::getattr(self, "column", py::none()), py::str("")))
        vb::raise(g("VireolibError"),
                  "The new column name is empty. Please type the name of the column that gets the result "
                  "(the column's own name writes over it).");
}

void define_string_transformation(py::module_& m) {
    vb::ClassBuilder c(m, "StringTransformation", vb::bases(g("Transformation")));
    c.doc("Base of the string transformation plugins.\n\n"
          "Finds the text columns (object or string data type, or text that pyarrow holds) of the input frame in\n"
          "`string_columns`. Only when there is one, the plugin's `init_string_transformation`\n"
          "builds its inputs and `render_string_transformation` shows its form; otherwise the\n"
          "window shows an error notification instead of the form.");
    c.def("__init__", &string_transformation_init);
    c.def("has_string_columns", &has_string_columns);
    c.def("render", &render);
    c.def("init_string_transformation", &no_hook,
          py::doc("Create the plugin's inputs (called once, only when there are text columns)."));
    c.def("render_string_transformation", &no_hook,
          py::doc("Set the plugin's title and content (called on every render with text columns)."));
    c.finish();
}

}  // namespace textsmith
