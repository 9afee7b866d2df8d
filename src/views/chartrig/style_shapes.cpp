// Geometric overlays: a filled rectangle and a straight line, drawn on every
// subplot when the figure is faceted.
#include "style.hpp"

namespace chartrig {
namespace style {

namespace {

// A text input of a shape: value, placeholder, (focus), width, on_submit.
py::object shape_text(py::object self, const char* value, const char* placeholder, const char* width,
                      bool focus = false) {
    // The focus keyword is passed only when it is wanted, so the other fields keep the default of
    // the Text input. Both branches bind submission to request_update_handler(self), so pressing
    // ENTER in one of these fields asks for a new figure.
    if (focus)
        return G("Text")("value"_a = value, "placeholder"_a = placeholder, "focus_after_init"_a = true,
                         "width"_a = width, "on_submit"_a = request_update_handler(self));
    return G("Text")("value"_a = value, "placeholder"_a = placeholder, "width"_a = width,
                     "on_submit"_a = request_update_handler(self));
}

py::object label(const char* text) { return ipyw("HTML")("value"_a = text); }

py::object hbox(std::initializer_list<py::object> children) {
    py::list items;
    for (const auto& child : children) items.append(child);
    return ipyw("HBox")(items);
}

// Asks the plot creator for a valid row facet first and for a column facet only when there is
// none; either one is enough. rect_code and line_code use the answer to choose between a loop over
// the subplots and a single call.
bool figure_is_faceted(py::object self) {
    py::object pc = self.attr("plot_creator");
    if (vb::truthy(pc.attr("has_similar_and_valid_config")(G("FacetRow")))) return true;
    return vb::truthy(pc.attr("has_similar_and_valid_config")(G("FacetColumn")));
}

// x0=..., x1=..., y0=..., y1=... of the typed coordinates
std::string coordinates(py::object self) {
    // Builds the four arguments without a leading or trailing comma, so callers add their own. The
    // inputs 0, 1, 0 and 1 give "x0=0, x1=1, y0=0, y1=1". A date such as 2020-01-01 becomes a
    // string literal instead, which lets a shape sit on a date axis. The two ends are not sorted:
    // from 5 to 2 stays x0=5, x1=2.
    return "x0=" + typed_number_code(self.attr("x_from").attr("value")) +
           ", x1=" + typed_number_code(self.attr("x_to").attr("value")) +
           ", y0=" + typed_number_code(self.attr("y_from").attr("value")) +
           ", y1=" + typed_number_code(self.attr("y_to").attr("value"));
}

// Ends inside the open parenthesis of enumerate: the callers append the figure name and
// "._grid_ref):". Both loop counters start at 0, while plotly numbers subplot rows and columns
// from 1, hence the row_idx+1 and col_idx+1 in the generated calls.
const char* const kLoopFirst = "for row_idx, row_figs in enumerate(";
const char* const kLoopSecond = "for col_idx, col_fig in enumerate(row_figs):";

// ------------------------------------------------------------- rectangle ---

void rect_init(py::object self) {
    self.attr("x_from") = shape_text(self, "0", "from", "xxs", true);
    self.attr("x_to") = shape_text(self, "1", "to", "xxs");
    self.attr("y_from") = shape_text(self, "0", "from", "xxs");
    self.attr("y_to") = shape_text(self, "1", "to", "xxs");
    self.attr("fillcolor") = shape_text(self, "green", "fillcolor", "sm");
    // The class default is a float, but the input holds text, so 0.8 is shown as "0.8". The local
    // string must outlive the call below, which receives only its c_str() pointer.
    std::string opacity = text_of(self.attr("default_opacity"));
    self.attr("opacity") = shape_text(self, opacity.c_str(), "opacity", "xxs");
}

// Labels and rows are built anew on each drawing, but the inputs are those made by rect_init, so
// what the user typed survives a redraw.
void rect_render(py::object self) {
    py::object first = hbox({label("x from"), self.attr("x_from"), label("to"), self.attr("x_to")});
    py::object second = hbox({label("y from"), self.attr("y_from"), label("to"), self.attr("y_to")});
    py::object third = hbox({self.attr("fillcolor"), label("with opacity"), self.attr("opacity")});
    self.attr("set_content")(first, second, third);
}

py::object rect_code(py::object self) {
    std::string coords = coordinates(self);
    std::string opacity = typed_number_code(self.attr("opacity").attr("value"));
    // The colour is always written as a string literal, whereas the opacity goes through
    // typed_number_code and stays a bare number when it is one.
    std::string fill = literal(self.attr("fillcolor").attr("value"));
    std::string fig = text_of(G("FIGURE"));
    std::string call = fig + ".add_shape(type='rect', " + coords + ", fillcolor=" + fill + ",";
    std::string text;
    if (figure_is_faceted(self)) {
        // The indents 16, 20 and 24 carry the block structure: after the dedent they become 0, 4
        // and 8 for the outer loop, the inner loop and the call. The 43 spaces stand inside the
        // open parenthesis of add_shape, so they affect only the look of the code.
        text = "\n" + spaces(16) + kLoopFirst + fig + "._grid_ref):\n" + spaces(20) + kLoopSecond + "\n" +
               spaces(24) + call + "\n" + spaces(43) + "opacity=" + opacity +
               ", xref='x', yref='y', layer='below', row=row_idx+1, col=col_idx+1)\n" + spaces(12);
    } else {
        text = "\n" + spaces(16) + call + "\n" + spaces(35) + "opacity=" + opacity +
               ", xref='x', yref='y', layer='below')\n" + spaces(12);
    }
    // Dedent has to come before strip. Stripping first would remove the indent of the first line
    // alone and leave the loop body out of step with it.
    return code_record("figure_adjustments"_a = dedent_strip(text));
}

void define_rectangle(py::module_& m) {
    vb::ClassBuilder c(m, "ShapeDrawRectangle", vb::bases(m.attr("Configuration")));
    c.doc("A filled rectangle over the figure, on every subplot of a faceted figure.");
    c.attr("name", py::str("Shape: draw rectangle"));
    c.attr("description", py::str("Add rectangle as geometric overlay on top of the figure"));
    c.attr("can_be_added_multiple_times", py::bool_(true));
    c.attr("default_opacity", py::float_(0.8));
    c.def("init_configuration", &rect_init);
    c.def("render", &rect_render);
    c.def("get_code", &rect_code);
    // Whatever is typed is accepted, because text that is no plain number still reaches the code
    // as a string literal.
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

// ------------------------------------------------------------------ line ---

void line_init(py::object self) {
    self.attr("x_from") = shape_text(self, "0", "from", "xxs", true);
    self.attr("x_to") = shape_text(self, "1", "to", "xxs");
    self.attr("y_from") = shape_text(self, "0", "from", "xxs");
    self.attr("y_to") = shape_text(self, "1", "to", "xxs");
    self.attr("color") = shape_text(self, "green", "color", "sm");
    std::string opacity = text_of(self.attr("default_opacity"));
    self.attr("opacity") = shape_text(self, opacity.c_str(), "opacity", "xxs");
    self.attr("linestyle") =
        G("Singleselect")("options"_a = G("PLOTLY_LINESTYLE_OPTIONS"), "placeholder"_a = "Choose style",
                          "set_soft_value"_a = true, "width"_a = "xxs", "on_change"_a = request_update_handler(self));
    self.attr("linewidth") = shape_text(self, "1", "line width", "xxs");
}

void line_render(py::object self) {
    py::object first = hbox({label("x from"), self.attr("x_from"), label("to"), self.attr("x_to")});
    py::object second = hbox({label("y from"), self.attr("y_from"), label("to"), self.attr("y_to")});
    py::object third = hbox({self.attr("color"), label("with opacity"), self.attr("opacity")});
    py::object fourth = hbox({self.attr("linestyle"), label("with width"), self.attr("linewidth")});
    // Among the four rows only this one holds a dropdown, and only this one gets the overflow
    // class.
    fourth.attr("add_class")("vireolib-overflow-visible");
    self.attr("set_content")(first, second, third, fourth);
}

py::object line_code(py::object self) {
    std::string coords = coordinates(self);
    std::string opacity = typed_number_code(self.attr("opacity").attr("value"));
    std::string width = typed_number_code(self.attr("linewidth").attr("value"));
    std::string color = literal(self.attr("color").attr("value"));
    std::string dash = literal(self.attr("linestyle").attr("value"));
    std::string fig = text_of(G("FIGURE"));
    // Unlike the rectangle, the opacity is already part of this first piece; the second piece
    // holds the line dictionary. Both end with a comma because the axis references follow.
    std::string call = fig + ".add_shape(type='line', " + coords + ", opacity=" + opacity + ",";
    // With color green, width 1 and style dot, the dictionary holds green and dot as string
    // literals and width as a bare 1.
    std::string line = "line=dict(color=" + color + ", width=" + width + ", dash=" + dash + "),";
    std::string text;
    if (figure_is_faceted(self)) {
        // Same indent scheme as in rect_code, with one add_shape call per subplot. A line is
        // placed above the traces, whereas a rectangle goes below them.
        text = "\n" + spaces(16) + kLoopFirst + fig + "._grid_ref):\n" + spaces(20) + kLoopSecond + "\n" +
               spaces(24) + call + "\n" + spaces(44) + line + "\n" + spaces(44) +
               "xref='x', yref='y', layer='above', row=row_idx+1, col=col_idx+1)\n" + spaces(12);
    } else {
        text = "\n" + spaces(16) + call + "\n" + spaces(36) + line + "\n" + spaces(36) +
               "xref='x', yref='y', layer='above')\n" + spaces(12);
    }
    return code_record("figure_adjustments"_a = dedent_strip(text));
}

void define_line(py::module_& m) {
    vb::ClassBuilder c(m, "ShapeDrawLine", vb::bases(m.attr("Configuration")));
    c.doc("A straight line over the figure, on every subplot of a faceted figure.");
    c.attr("name", py::str("Shape: draw line"));
    c.attr("description", py::str("Add line as geometric overlay on top of the figure"));
    c.attr("can_be_added_multiple_times", py::bool_(true));
    c.attr("default_opacity", py::float_(0.8));
    c.def("init_configuration", &line_init);
    c.def("render", &line_render);
    c.def("get_code", &line_code);
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

}  // namespace

// Both classes derive from Configuration, which must already be an attribute of the module here.
// Neither needs the other, so their order is free.
void define_shapes(py::module_& m) {
    define_rectangle(m);
    define_line(m);
}

}  // namespace style
}  // namespace chartrig
