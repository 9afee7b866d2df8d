// Limits and zoom: typed limits, drag zoom, and the zoom history behind
// "Undo zoom" and "Reset zoom".
#include "binscope.hpp"

namespace binscope {

namespace {

void set_limits(py::object state, py::object lower, py::object upper) {
    state["limit_min"] = lower;
    state["limit_max"] = upper;
}

void change_limits(py::object self, py::object /*change*/) {
    py::object minimum = self.attr("min_value_input").attr("value");
    py::object maximum = self.attr("max_value_input").attr("value");
    if (minimum < maximum) {
        set_limits(state_of(self), minimum, maximum);
        self.attr("_calculate_and_set_new_derived_state")();
    }
}

// Whether `first`, `second` is the range the figure draws now (its report
// of the update that gave it).
bool current_range(py::object self, py::object first, py::object second) {
    py::object state = state_of(self);
    return vb::eq(first, state["limit_min"]) &&
           (vb::eq(second, state["limit_max"]) || vb::eq(second, drawn_bins(self).upper));
}

// Whether it is a range the figure was given for earlier limits (the
// figure, or the page, answering an update that later limits have
// superseded).
bool earlier_range(py::object self, py::object first, py::object second) {
    for (auto given : py::list(py::getattr(self, "_given_ranges", py::list())))
        if (vb::eq(first, given[py::int_(0)]) && vb::eq(second, given[py::int_(1)])) return true;
    return false;
}

bool given_range(py::object self, py::object first, py::object second) {
    return current_range(self, first, second) || earlier_range(self, first, second);
}

void zoom_histogram(py::object self, py::object /*xaxis*/, py::object xrange) {
    // an axis without a range (autorange) or a range of no width has no bins
    if (xrange.is_none() || vb::size(xrange) < 2) return;
    py::object first = xrange[py::int_(0)];
    py::object second = xrange[py::int_(1)];
    // the figure reporting a range it was given: no zoom
    if (given_range(self, first, second)) return;
    py::object range = range_between(first, second);
    if (vb::eq(range, py::int_(0))) return;
    py::object round_relatively = self.attr("round_relatively");
    set_limits(state_of(self), round_relatively(first, range), round_relatively(second, range));
    self.attr("_calculate_and_set_new_derived_state")();
}

// The figure's x range changed: a zoom goes through the render cycle; the
// figure's report of a range it was given does not even start one (it comes
// from the figure update on the background worker, or from the page, while
// the controls' events are handled: a render cycle of its own would take
// their turn to draw).
void figure_range_changed(py::object self, py::object xaxis, py::object xrange) {
    if (!xrange.is_none() && vb::size(xrange) >= 2) {
        py::object first = xrange[py::int_(0)];
        py::object second = xrange[py::int_(1)];
        if (current_range(self, first, second)) return;
        if (earlier_range(self, first, second)) {
            // the figure shows the earlier range now: it draws the current
            // limits again, after that report
            vb::attr("vireolib.helper", "execute_asynchronously")(self.attr("_update_figure_widget"),
                                                                  state_of(self)["rendering_id"]);
            return;
        }
    }
    self.attr("_zoom_histogram")(xaxis, xrange);
}

void update_zoom_stack(py::object self) {
    py::object state = state_of(self);
    py::object history = state["zoom_history"];
    py::list pair;
    pair.append(state["limit_min"]);
    pair.append(state["limit_max"]);
    Py_ssize_t n = vb::size(history);
    if (n > 0 && vb::eq(history[py::int_(-1)], pair)) return;
    history.attr("append")(pair);
    if (vb::size(history) > 1) state["undo_zoom_disabled"] = py::bool_(false);
}

void undo_zoom(py::object self, py::object /*button*/) {
    py::object state = state_of(self);
    py::object history = state["zoom_history"];
    if (vb::size(history) < 2) return;
    history.attr("pop")();
    py::object last_range = history[py::int_(-1)];
    set_limits(state, last_range[py::int_(0)], last_range[py::int_(1)]);
    if (vb::size(history) < 2) state["undo_zoom_disabled"] = py::bool_(true);
    self.attr("_calculate_and_set_new_derived_state")();
}

void reset_zoom(py::object self, py::object /*button*/) {
    py::object state = state_of(self);
    py::object history = state["zoom_history"];
    py::object first_range = history[py::int_(0)];
    set_limits(state, first_range[py::int_(0)], first_range[py::int_(1)]);
    history.attr("clear")();
    history.attr("append")(first_range);
    state["undo_zoom_disabled"] = py::bool_(true);
    self.attr("_calculate_and_set_new_derived_state")();
}

}  // namespace

void add_zoom(vb::ClassBuilder& c) {
    def_rendering(c, "_change_limits", &change_limits, py::arg("self"), py::arg("change"));
    def_rendering(c, "_zoom_histogram", &zoom_histogram, py::arg("self"), py::arg("xaxis"),
                  py::arg("xrange"));
    def_rendering(c, "_undo_zoom", &undo_zoom, py::arg("self"), py::arg("button"));
    def_rendering(c, "_reset_zoom", &reset_zoom, py::arg("self"), py::arg("button"));
    c.def("_update_zoom_stack", &update_zoom_stack, py::arg("self"));
    c.def("_figure_range_changed", &figure_range_changed, py::arg("self"), py::arg("xaxis"), py::arg("xrange"));
}

}  // namespace binscope
