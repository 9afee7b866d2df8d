// FindAndReplaceText: replace a text, or a regular expression, in one column.
#include "presets.hpp"

namespace textsmith {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace find_replace_parts {
namespace {

// Takes the presets out of a copy of the keyword arguments, and that copy goes on to the base
// constructor. Without presets the form starts with no column chosen, an empty find text and the
// focus on the column chooser.
void find_replace_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    py::object options = pop_manipulation_options(kwargs);
    // read by init_string_transformation, which the base constructor calls
    self.attr("selected_column_name") = preset(options, "selected_column_name", py::none());
    self.attr("find") = preset(options, "find", py::str(""));
    self.attr("focus_after_init") = preset(options, "focus_column_input_after_init", py::bool_(true));
    // Names this class instead of asking for the type of self: for an instance of a subclass, the
    // latter would find this same constructor again and recurse without end. The input widgets
    // exist after this call only if the frame has text columns.
    vb::super(self, MOD, "FindAndReplaceText").attr("__init__")(*args, **kwargs);
}

void init_inputs(py::object self) {
    self.attr("column_input") = g("Singleselect")(
        "options"_a = self.attr("string_columns"), "placeholder"_a = "Choose column",
        "value"_a = self.attr("selected_column_name"), "focus_after_init"_a = self.attr("focus_after_init"),
        "on_change"_a = call_with_value(self.attr("user_changed_column_input")), "width"_a = "lg");
    self.attr("find_input") =
        g("Text")("description"_a = "Find", "value"_a = self.attr("find"), "placeholder"_a = "", "execute"_a = self);
    // Starts empty and has no preset; left that way, the generated replace deletes each match.
    self.attr("replace_input") =
        g("Text")("description"_a = "and replace with", "value"_a = "", "placeholder"_a = "", "execute"_a = self);
    self.attr("use_regular_expression") = checkbox("Use regular expression in find");
    // Sends the initial value, a preset column or None, down the same path as a later change by
    // the user.
    self.attr("user_changed_column_input")(self.attr("column_input").attr("value"));
}

// An empty choice goes on as an empty text, so set_column never gets None from here.
void user_changed_column_input(py::object self, py::object column) {
    if (column.is_none()) column = py::str("");
    self.attr("set_column")(column);
}

// Creates no widgets, only arranges existing ones, so what the user typed survives repeated
// renders.
void render_form(py::object self) {
    self.attr("set_title")("Find and replace text");
    self.attr("set_content")(self.attr("column_input"), self.attr("find_input"), self.attr("replace_input"),
                             self.attr("use_regular_expression"), self.attr("rename_column_group"));
}

py::object get_description(py::object self) {
    // The label and both typed texts are escaped because the description is HTML: a find text such
    // as <b> must show as characters and not act as a tag.
    return pystr("<b>Manipulate strings</b> of '" + text(escaped(self.attr("column_input").attr("value"))) +
                   "' via Find '" + text(escaped(self.attr("find_input").attr("value"))) + "' and Replace with '" +
                   text(escaped(self.attr("replace_input").attr("value"))) + "'");
}

bool is_valid_transformation(py::object self) {
    // Invalid input is reported by raising, so true is the only value returned. The column is
    // checked before the new name, and its message comes first if both are missing.
    if (self.attr("column_input").attr("value").is_none()) {
        vb::raise(g("VireolibError"),
                  "\n                You haven't specified the column in which you want to replace text."
                  "\n                Please select a column.\n            ");
    }
    require_new_column_name(self);
    return true;
}

py::object get_code(py::object self) {
    // Names and typed texts enter the code as Python literals: a quote or a
    // backslash in them stays part of the text.  The flag alone decides
    // whether the find text is a regular expression.
    py::object to_code = g("string_to_code");
    // Spelled as Python's own constants because the text becomes part of Python code. Writing
    // regex out each time keeps the result independent of pandas' default: with find a.c, False
    // matches only a.c itself, while True also matches abc.
    std::string flag = vb::truthy(self.attr("use_regular_expression").attr("value")) ? "True" : "False";
    // The values become str before they are turned into literals, so a preset find of the number 5
    // searches for the text 5.
    std::string call = "replace(" + text(to_code(vb::str(self.attr("find_input").attr("value")))) + ", " +
                       text(to_code(vb::str(self.attr("replace_input").attr("value")))) + ", regex=" + flag + ")";
    // The target name comes before the source column; swapping the two would still compile but
    // write to the wrong column.
    return apart_from_frames(self, pystr(text_step_code(self, self.attr("new_column_name_input").attr("value"),
                                                        self.attr("column_input").attr("value"), call)));
}

// Fills the same widgets a user would, without checking the values; validation and code generation
// then read them from there.
void test_set_find_replace_input(py::object self, py::object column_name, py::object find_string,
                                 py::object replace_string, py::object use_regular_expression) {
    self.attr("column_input").attr("value") = column_name;
    self.attr("find_input").attr("value") = find_string;
    self.attr("replace_input").attr("value") = replace_string;
    self.attr("use_regular_expression").attr("value") = use_regular_expression;
}

}  // namespace
}  // namespace find_replace_parts

void define_find_and_replace(py::module_& m) {
    using namespace find_replace_parts;
    vb::ClassBuilder c(m, "FindAndReplaceText", vb::bases(g("StringTransformation"), g("TransformationPlugin")));
    c.doc("Find and replace a substring in a column");
    c.attr("name", py::str("Find and replace text in column"));
    c.attr("description", plugin_description("substitute (partial) text in a single column"));
    // Replaces the inherited constructor, which still runs through the super call and from there
    // reaches the init hook defined next.
    c.def("__init__", &find_replace_init);
    c.def("init_string_transformation", &init_inputs);
    c.def("user_changed_column_input", &user_changed_column_input, py::arg("self"), py::arg("column"));
    c.def("render_string_transformation", &render_form);
    c.def("get_description", &get_description);
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_code", &get_code);
    c.def("test_set_find_replace_input", &test_set_find_replace_input, py::arg("self"), py::arg("column_name"),
          py::arg("find_string"), py::arg("replace_string"), py::arg("use_regular_expression"));
    c.finish();
}

}  // namespace textsmith
