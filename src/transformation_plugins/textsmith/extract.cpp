// ExtractText: keep the characters of one column's texts between a start and
// a stop position (pandas' str.slice).
#include "textsmith.hpp"

namespace textsmith {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace extract_parts {
namespace {

// Runs from the base constructor, and only when the frame has text columns, so an object without
// them never gets these fields.
void init_inputs(py::object self) {
    self.attr("column_input") = g("Singleselect")(
        "options"_a = self.attr("string_columns"), "placeholder"_a = "Choose column", "focus_after_init"_a = true,
        "on_change"_a = call_with_value(self.attr("set_column")), "width"_a = "lg");
    // Both positions are plain text fields, so that empty can mean an open end; the text becomes a
    // number only when the description or the code is built.
    self.attr("start_position") = g("Text")("description"_a = "Start position",
                                            "placeholder"_a = "from the beginning", "execute"_a = self,
                                            "width"_a = "lg");
    self.attr("stop_position") = g("Text")("description"_a = "Stop position", "placeholder"_a = "until the end",
                                           "execute"_a = self, "width"_a = "lg");
    // Passes on the initial choice directly, so that set_column has run once before the first
    // render or validation; column_input must exist by now.
    self.attr("set_column")(self.attr("column_input").attr("value"));
}

void render_form(py::object self) {
    self.attr("set_title")("Extract text based on position");
    self.attr("set_content")(self.attr("column_input"), self.attr("start_position"), self.attr("stop_position"),
                             self.attr("rename_column_group"));
}

// None for an empty field, else the field's text as a whole number
// (ValueError for any other text).
py::object get_position_value(py::object, py::object position_text_field) {
    py::object value = position_text_field.attr("value");
    // The empty test comes first because int of an empty text raises ValueError. A typed 0 is not
    // empty and gives the number 0, -3 gives a negative number, and 2.5 raises.
    if (vb::eq(value, py::str(""))) return py::none();
    return vb::builtin("int")(value);
}

py::object get_start_position(py::object self) {
    return self.attr("_get_position_value")(self.attr("start_position"));
}

py::object get_stop_position(py::object self) { return self.attr("_get_position_value")(self.attr("stop_position")); }

py::object get_description(py::object self) {
    py::object start = self.attr("_get_start_position")();
    // Tests for None rather than for a false value, so a start of 0 still shows as '0'. With 2
    // typed and the stop left empty, the text runs from '2' until 'end'.
    if (start.is_none()) start = py::str("beginning");
    py::object stop = self.attr("_get_stop_position")();
    if (stop.is_none()) stop = py::str("end");
    return pystr("<b>Extract text</b> from '" + text(escaped(self.attr("column_input").attr("value"))) +
                   "' from the position '" + text(start) + "' until the position '" + text(stop) + "'");
}

bool is_valid_transformation(py::object self) {
    require_column(self.attr("column_input").attr("value"),
                   "You haven't specified the column from which you want to extract text. Please select a column.");
    require_new_column_name(self);
    return true;
}

py::object get_code(py::object self) {
    // Both positions are None or have passed through int, so typed text does not enter the code as
    // it stands. Start 1 and stop 4 give slice(start=1, stop=4), which turns abcdef into bcd; an
    // empty stop becomes None and keeps the rest.
    std::string call = "slice(start=" + text(self.attr("_get_start_position")()) +
                       ", stop=" + text(self.attr("_get_stop_position")()) + ")";
    return apart_from_frames(self, pystr(text_step_code(self, self.attr("new_column_name_input").attr("value"),
                                                        self.attr("column_input").attr("value"), call)));
}

}  // namespace
}  // namespace extract_parts

void define_extract(py::module_& m) {
    using namespace extract_parts;
    // StringTransformation stands first, so its constructor and render win over those of the
    // second base; they call the two hooks defined below by name.
    vb::ClassBuilder c(m, "ExtractText", vb::bases(g("StringTransformation"), g("TransformationPlugin")));
    c.doc("Extract text based on position");
    c.attr("name", py::str("Extract text based on position"));
    c.attr("description", plugin_description("extract a text from a column based on position of text"));
    c.def("init_string_transformation", &init_inputs);
    c.def("render_string_transformation", &render_form);
    c.def("_get_position_value", &get_position_value, py::arg("self"), py::arg("position_text_field"));
    c.def("_get_start_position", &get_start_position);
    c.def("_get_stop_position", &get_stop_position);
    c.def("get_description", &get_description);
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_code", &get_code);
    c.finish();
}

}  // namespace textsmith
