// The controls of the view: limit inputs, bin-width input and slider, copy,
// undo and reset buttons, the figure, and their layout.
#include "binscope.hpp"

namespace binscope {

namespace {

void add_classes(py::object widget, std::initializer_list<const char*> classes) {
    for (const char* name : classes) widget.attr("add_class")(name);
}

// The observer is attached only after the constructor has set the value, so the starting number
// triggers no handler call. Restricting it to "value" keeps changes of other traits away from the
// handler, which reads the new number from the change it is given.
py::object value_input(py::object self, const char* description, py::object value,
                       const char* handler) {
    py::object input = G("widgets").attr("FloatText")("description"_a = description, "value"_a = value);
    input.attr("observe")(self.attr(handler), "names"_a = "value");
    add_classes(input, {"vireolib-input", "vireolib-float-text", "vireolib-input-md"});
    return input;
}

using vb::list_of;

// The heading, and how many infinite values the histogram leaves out (the
// series holds the column's finite values only): no bin holds them.
py::str title(py::object self) {
    py::str heading("<h4>Histogram</h4>");
    Py_ssize_t finite = vb::size(state_of(self)["series"]);
    // pandas' count() skips missing values but counts infinite ones, so what remains after taking
    // off the finite values is the infinite ones. With 10 rows, 2 of them NaN and 1 infinite,
    // count() gives 8, the series holds 7, and the note reports 1. The limits play no part in
    // this.
    Py_ssize_t infinite =
        py::cast<Py_ssize_t>(vb::attr("vireolib._labels", "column_of")(self.attr("df"), self.attr("column")).attr("count")()) -
        finite;
    if (infinite <= 0) return heading;
    py::str count = vb::builtin("format")(py::int_(infinite), ",");
    py::str note = infinite == 1 ? py::str("{} infinite value is not drawn: no bin holds it.")
                                 : py::str("{} infinite values are not drawn: no bin holds them.");
    return heading + py::str("<p class=\"vireolib-histogram-note\">") + note.format(count) + py::str("</p>");
}

// Builds the widgets from the state record, so the limits, the bin-width values, the code export
// and the undo flag must be in it before this runs.
void init_gui(py::object self) {
    py::object state = state_of(self);
    py::object widgets = G("widgets");
    // Stays true until the whole layout is in place; the last statement clears it.
    state["rendering"] = py::bool_(true);

    self.attr("min_value_input") = value_input(self, "Min:", state["limit_min"], "_change_limits");
    self.attr("max_value_input") = value_input(self, "Max:", state["limit_max"], "_change_limits");
    self.attr("bin_width_input") =
        value_input(self, "Bin width:", state["bin_width_value"], "_change_bin_width");

    // Shares its handler with the text input. Without continuous updates, a drag reports its width
    // on release instead of recomputing the bins at each step on the way.
    py::object slider = widgets.attr("FloatSlider")(
        "description"_a = "Bin width:", "value"_a = state["bin_width_value"],
        "min"_a = state["bin_width_min"], "max"_a = state["bin_width_max"],
        "step"_a = state["bin_width_step"], "continuous_update"_a = false,
        "orientation"_a = "horizontal", "readout"_a = false);
    slider.attr("observe")(self.attr("_change_bin_width"), "names"_a = "value");
    add_classes(slider, {"vireolib-input-md", "vireolib-hide-label"});
    self.attr("bin_width_slider") = slider;

    self.attr("copy_code_button") = G("CopyButton")();
    // the code of the first picture is there to copy before any event
    self.attr("copy_code_button").attr("copy_string") = state["code_export"];
    self.attr("trigger") = G("Mainpulse")();
    self.attr("loader_outlet") = widgets.attr("VBox")();

    // Has to come before set_content, which reads fig_widget; no other statement here creates it.
    self.attr("_init_fig_widget")();

    py::object Button = G("Button");
    self.attr("undo_zoom_button") =
        Button("description"_a = "Undo zoom", "disabled"_a = state["undo_zoom_disabled"],
               "on_click"_a = self.attr("_undo_zoom"));
    self.attr("reset_zoom_button") =
        Button("description"_a = "Reset zoom", "on_click"_a = self.attr("_reset_zoom"));

    self.attr("top_buttons") = widgets.attr("HBox")(
        list_of({self.attr("copy_code_button"), self.attr("undo_zoom_button"),
                 self.attr("reset_zoom_button")}),
        "layout"_a = widgets.attr("Layout")("margin"_a = "0 0 0 42px"));
    self.attr("limit_box") =
        widgets.attr("VBox")(list_of({self.attr("min_value_input"), self.attr("max_value_input")}));
    // show_bin_width_notice takes exactly two children to mean that no notice is shown, and
    // rebuilds the box in this order. A further permanent child has to be added there too.
    self.attr("bin_width_box") =
        widgets.attr("VBox")(list_of({self.attr("bin_width_input"), self.attr("bin_width_slider")}));

    // the stylesheet lays the histogram out within the room of its box
    self.attr("add_class")("vireolib-histogram");
    self.attr("set_content")(
        widgets.attr("HTML")("value"_a = title(self)), self.attr("top_buttons"),
        self.attr("trigger"), self.attr("loader_outlet"), self.attr("fig_widget"),
        widgets.attr("HBox")(list_of({self.attr("limit_box"), self.attr("bin_width_box")})));

    state["rendering"] = py::bool_(false);
}

}  // namespace

// Registered with plain def, not def_rendering, so building the controls does not pass through
// triggers_rendering as the bin-width handler does.
void add_controls(vb::ClassBuilder& c) { c.def("_init_gui", &init_gui, py::arg("self")); }

}  // namespace binscope
