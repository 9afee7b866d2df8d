// The six column-wise plugins: one pandas string method applied to every
// chosen text column, written to a column named with a suffix (or over the
// column itself when the suffix is empty).
#include "textsmith.hpp"

namespace textsmith {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace column_wise_parts {
namespace {

// The chosen columns in the order the code writes their new columns: a
// column that a new column replaces (its name is another chosen column's
// with the suffix) is read before it is replaced, so every new column comes
// from its chosen column as it was before the step.  Otherwise the order is
// the chosen one.
py::list writing_order(py::object chosen, py::str suffix) {
    py::list columns = vb::list_copy(chosen);
    py::list order;
    py::list placed;
    // a chain a -> a_n -> a_n_n is at most as long as the choice
    std::function<void(py::handle, Py_ssize_t)> place = [&](py::handle column, Py_ssize_t depth) {
        if (vb::truthy(placed.attr("__contains__")(column))) return;
        placed.append(column);
        py::str replaced = pystr(text(column) + text(suffix));
        if (depth < vb::size(columns) && !vb::eq(replaced, py::reinterpret_borrow<py::object>(column)) &&
            vb::truthy(columns.attr("__contains__")(replaced)))
            place(replaced, depth + 1);
        order.append(column);
    };
    for (auto column : columns) place(column, 0);
    return order;
}

py::object get_simple_string_transformation_code(py::object string_transformation_object,
                                                 py::object string_function_name) {
    std::string suffix = text(string_transformation_object.attr("new_column_name_suffix_input").attr("value"));
    std::string call = text(string_function_name) + "()";
    // the count of characters is the one method whose results are no texts
    bool results_are_texts = text(string_function_name) != "len";
    std::string code;
    bool first = true;
    for (py::handle column : writing_order(string_transformation_object.attr("columns_input").attr("value"),
                                           pystr(suffix))) {
        py::str target = pystr(text(column) + suffix);
        if (!first) code += "\n";
        first = false;
        code += text_step_code(string_transformation_object, target, py::reinterpret_borrow<py::object>(column), call,
                               results_are_texts);
    }
    return pystr(code);
}

struct ColumnWise {
    const char* cls;
    const char* name;
    const char* phrase;
    const char* method;
    const char* suffix;
    const char* doc;
    const char* title;
    bool counts_characters;  // opens with the note that everything is counted
    const char* lead;        // HTML before the column chooser
    const char* trail;       // HTML after the column chooser, or nullptr
    const char* description_before;
    const char* description_after;
    const char* filler;  // name of the form filler, or nullptr
    bool filler_sets_suffix;
};

const ColumnWise kPlugins[] = {
    {"ToLowercase", "Convert to lowercase", "convert text to lowercase", "lower", "_lower", nullptr,
     "To lower case", false, "Convert", "to lowercase", "Convert ", " to <b>lowercase</b>",
     "test_set_to_lowercase_input", true},
    {"ToUppercase", "Convert to uppercase", "convert text to uppercase", "upper", "_upper", nullptr,
     "To uppercase", false, "Convert", "to uppercase", "Convert ", " to <b>uppercase</b>",
     "test_set_to_uppercase_input", false},
    {"ToTitle", "Capitalize every word", "put a capital letter at the beginning of each new word", "title",
     "_title", nullptr, "Capitalize every word", false, "Capitalize every word in", nullptr,
     "<b>Capitalize every word</b> in ", "", "test_set_to_title_input", false},
    {"Capitalize", "Capitalize", "put a capital letter at the beginning of each cell", "capitalize",
     "_capitalize", "Put a capital letter at the beginning of each string in a cell.", "Capitalize text", false,
     "Capitalize text in", nullptr, "<b>Capitalize</b> text in ", "", "test_set_capitalize_input", false},
    {"RemoveLeadingAndTrailingWhitespaces", "Remove leading and trailing whitespaces",
     "remove leading and trailing whitespaces in text column", "strip", "_stripped", nullptr,
     "Remove leading and trailing whitespaces", false, "Remove leading and trailing whitespaces in", nullptr,
     "<b>Remove leading and trailing whitespaces</b> in ", "", "test_set_remove_whitespaces_input", false},
    {"LengthOfString", "Count the characters in text",
     "count the characters in text (including spaces and punctuation)", "len", "_length", nullptr,
     "Count characters", true, "Count the characters in", nullptr, "<b>Count characters</b> in ", "", nullptr,
     false},
};

void init_inputs(py::object self, const ColumnWise* p) {
    self.attr("columns_input") = g("Multiselect")("options"_a = self.attr("string_columns"),
                                                  "placeholder"_a = "Choose column(s)",
                                                  "focus_after_init"_a = true, "width"_a = "lg");
    self.attr("new_column_name_suffix_input") =
        g("Text")("description"_a = g("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION"), "value"_a = p->suffix,
                  "placeholder"_a = g("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER"), "execute"_a = self,
                  "width"_a = "lg");
    // says before Execute which existing columns the new ones replace
    self.attr("replaced_columns_notice") = g("widgets").attr("VBox")();
    py::object update = self.attr("_update_replaced_columns_notice");
    self.attr("columns_input").attr("on_change")(update);
    self.attr("new_column_name_suffix_input").attr("on_change")(update);
}

void update_replaced_columns_notice(py::object self, py::args, py::kwargs) {
    self.attr("replaced_columns_notice").attr("children") = g("suffixed_columns_notice")(
        self.attr("get_df")().attr("columns"), self.attr("columns_input").attr("value"),
        self.attr("new_column_name_suffix_input").attr("value"));
}

void render_form(py::object self, const ColumnWise* p) {
    self.attr("set_title")(p->title);
    py::list content;
    if (p->counts_characters) content.append(g("notification")("Spaces and punctuation will also be counted"));
    content.append(html_widget(p->lead));
    content.append(self.attr("columns_input"));
    if (p->trail) content.append(html_widget(p->trail));
    content.append(self.attr("new_column_name_suffix_input"));
    content.append(self.attr("replaced_columns_notice"));
    self.attr("set_content")(*py::tuple(content));
}

py::object describe(py::object self, const ColumnWise* p) {
    // column labels are data: escaped inside the HTML description
    py::object columns = g("list_to_string")(self.attr("columns_input").attr("value"));
    return pystr(std::string(p->description_before) + text(escaped(columns)) + p->description_after);
}

bool is_valid_transformation(py::object self) {
    require_column(self.attr("columns_input").attr("value"),
                   "You haven't specified the columns whose text you want to change. Please select a column.");
    return true;
}

void require_list(py::handle column_names) {
    if (!PyList_Check(column_names.ptr()))
        vb::raise(PyExc_TypeError, "column_names must be a list, not " + text(py::type::of(column_names).attr("__name__")));
}

}  // namespace
}  // namespace column_wise_parts

void define_simple_code(py::module_& m) {
    using namespace column_wise_parts;
    m.def("get_simple_string_transformation_code", &get_simple_string_transformation_code,
          py::arg("string_transformation_object"), py::arg("string_function_name"),
          "One line of code per chosen column of the plugin: the column's text method "
          "`string_function_name` written to the column named with the plugin's suffix.");
}

void define_column_wise(py::module_& m) {
    using namespace column_wise_parts;
    for (const ColumnWise& plugin : kPlugins) {
        const ColumnWise* p = &plugin;
        vb::ClassBuilder c(m, p->cls, vb::bases(g("StringTransformation"), g("TransformationPlugin")));
        if (p->doc) c.doc(p->doc);
        c.attr("name", py::str(p->name));
        c.attr("description", plugin_description(p->phrase));
        c.def("init_string_transformation", [p](py::object self) { init_inputs(self, p); });
        c.def("render_string_transformation", [p](py::object self) { render_form(self, p); });
        c.def("_update_replaced_columns_notice", &update_replaced_columns_notice,
              py::doc("Show which existing columns the chosen columns' new columns replace."));
        c.def("get_description", [p](py::object self) { return describe(self, p); });
        c.def("is_valid_transformation", &is_valid_transformation);
        c.def("get_code", [p](py::object self) {
            return apart_from_frames(self, g("get_simple_string_transformation_code")(self, p->method));
        });
        if (p->filler && p->filler_sets_suffix) {
            c.def(
                p->filler,
                [p](py::object self, py::object column_names, py::object suffix) {
                    require_list(column_names);
                    if (!PyUnicode_Check(suffix.ptr()))
                        vb::raise(PyExc_TypeError,
                                  "suffix must be a str, not " + text(py::type::of(suffix).attr("__name__")));
                    self.attr("columns_input").attr("value") = column_names;
                    self.attr("new_column_name_suffix_input").attr("value") = suffix;
                },
                py::arg("self"), py::arg("column_names"), py::arg("suffix") = p->suffix);
        } else if (p->filler) {
            c.def(
                p->filler,
                [](py::object self, py::object column_names) {
                    require_list(column_names);
                    self.attr("columns_input").attr("value") = column_names;
                },
                py::arg("self"), py::arg("column_names"));
        }
        c.finish();
    }
}

}  // namespace textsmith
