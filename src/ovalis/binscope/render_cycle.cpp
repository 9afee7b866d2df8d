// State record, initialisation and the render cycle of every user event.
#include "binscope.hpp"

#include <cmath>

namespace binscope {

namespace {

// The wrapper around one handler: drop the event while a render is under way,
// number the request, run the handler, refresh the code and the controls.
void render_cycle(py::object handler, py::object self, py::args args, py::kwargs kwargs) {
    py::object state = state_of(self);
    if (vb::truthy(state["rendering"])) return;
    state["rendering_id"] = py::object(state["rendering_id"]) + py::int_(1);
    py::object rendering_id = state["rendering_id"];
    // numpy's floating-point warnings of the view's computations go to the log
    with_context(G("quiet_numerics")(), [&] {
        handler(self, *args, **kwargs);
        self.attr("_update_code_export")();
        self.attr("_update_gui")(rendering_id);
    });
}

// A column of one value is drawn over [value, value + 1]. A value so large
// that a hundredth of 1 no longer shows in a float (the figure and the image
// bin in floats, integers too), or is finer than the figure's bins can be
// there (a unit in the 11th significant digit, see least_bin_width), gets the
// smallest power of ten whose hundredth shows and is at least that unit, so
// that its bins stay apart.
void widen_constant(py::object& min, py::object& max) {
    py::object value = vb::builtin("float")(min);
    py::object finest = vb::eq(value, py::int_(0)) ? py::object(py::int_(0)) : eleventh_digit_unit(py_abs(value));
    py::object widening = py::int_(1);
    while (vb::eq(value + widening / py::int_(100), value) || widening / py::int_(100) < finest)
        widening = widening * py::int_(10);
    max = min + widening;
    if (vb::truthy(vb::attr("math", "isinf")(max))) {  // at the top of the floats
        max = min;
        min = min - widening;
    }
}

void init_embeddable(py::object self, py::object df, py::object column, py::object labels,
                     py::kwargs /*kwargs*/) {
    self.attr("df") = df;
    self.attr("column") = column;
    // a view's frame with labels of its own (0, 1, ...) comes with the
    // user's labels, which the title and the copied code show
    self.attr("labels") = labels;
    self.attr("label") = labels.is_none() ? column : py::object(vb::attr("vireolib._labels", "label_at")(labels, column));
    // the column is read by position, as the views read it (0 beside False)
    // (a column without missing values is kept as it is: pandas 2's dropna
    // copies it, and the open histogram would hold that copy)
    py::object series = vb::attr("vireolib._labels", "column_of")(df, column);
    // missing and infinite values fall into no bin and have no range: the
    // histogram keeps the other values alone, under a range index of its own
    // (the rows' labels are never read: a copy of them would double what it
    // keeps, and a mask on the frame's range index makes pandas keep an array
    // of every row's label on the user's frame)
    // (numpy's test of each value: a lookup of the values among the two
    // infinities makes an object of each value of the column on the way)
    py::object infinite = vb::attr("numpy", "isinf")(series);
    bool hasnans = vb::truthy(series.attr("hasnans"));
    if (hasnans || vb::truthy(infinite.attr("any")())) {
        py::object keep = series.attr("notna")().attr("to_numpy")("dtype"_a = "bool");
        keep = keep.attr("__and__")(
            infinite.attr("to_numpy")("dtype"_a = "bool", "na_value"_a = false).attr("__invert__")());
        series = vb::attr("pandas", "Series")(series.attr("array")[keep], "name"_a = series.attr("name"));
    }
    py::object min = python_number(series.attr("min")());
    py::object max = python_number(series.attr("max")());
    if (vb::eq(max, min)) widen_constant(min, max);

    const char* backend = "plotly";
    if (vb::size(series) > 100000)
        backend = "seaborn";
    else if (range_between(min, max) > py::int_(1000000000))
        backend = "seaborn";
    else if (range_between(min, max) < py::float_(1e-300))
        backend = "seaborn";  // plotly.js cannot scale an axis that narrow (subnormal numbers)

    py::list first_range;
    first_range.append(min);
    first_range.append(max);
    py::list zoom_history;
    zoom_history.append(first_range);

    py::dict state;
    state["series"] = series;
    state["plotting_backend"] = py::str(backend);
    state["rendering_id"] = py::int_(0);
    state["undo_zoom_disabled"] = py::bool_(true);
    state["zoom_history"] = zoom_history;
    state["limit_min"] = min;
    state["limit_max"] = max;
    state["bin_width_value"] = py::int_(1);
    state["bin_width_min"] = py::int_(0);
    state["bin_width_max"] = py::int_(10);
    state["bin_width_step"] = py::int_(1);
    state["number_of_bins"] = py::int_(20);
    state["code_export"] = py::str("");
    state["rendering"] = py::bool_(true);
    self.attr("_state") = state;

    self.attr("_calculate_and_set_new_derived_state")();
    self.attr("_update_code_export")();
    self.attr("_init_gui")();
}

void write_controls(py::object self, py::object state) {
    self.attr("min_value_input").attr("value") = state["limit_min"];
    self.attr("max_value_input").attr("value") = state["limit_max"];
    self.attr("bin_width_input").attr("value") = state["bin_width_value"];
    py::object slider = self.attr("bin_width_slider");
    slider.attr("step") = state["bin_width_step"];
    // never let the bounds cross while they move
    if (py::object(state["bin_width_min"]) > slider.attr("max")) {
        slider.attr("max") = state["bin_width_max"];
        slider.attr("min") = state["bin_width_min"];
    } else {
        slider.attr("min") = state["bin_width_min"];
        slider.attr("max") = state["bin_width_max"];
    }
    slider.attr("value") = state["bin_width_value"];
    self.attr("undo_zoom_button").attr("disabled") = state["undo_zoom_disabled"];
}

void update_gui(py::object self, py::object rendering_id) {
    py::object state = state_of(self);
    if (vb::truthy(state["rendering"])) return;
    state["rendering"] = py::bool_(true);
    // the flag is cleared also when a step fails, so the view keeps
    // answering to later events
    try {
        write_controls(self, state);
        if (vb::eq(state["rendering_id"], rendering_id))  // else superseded
            vb::attr("vireolib.helper", "execute_asynchronously")(self.attr("_update_figure_widget"),
                                                                  rendering_id);
    } catch (...) {
        state["rendering"] = py::bool_(false);
        throw;
    }
    state["rendering"] = py::bool_(false);
}

}  // namespace

py::object triggers_rendering(py::object handler) {
    py::cpp_function wrapper(
        [handler](py::object self, py::args args, py::kwargs kwargs) {
            render_cycle(handler, self, args, kwargs);
        },
        py::name("new_function"), py::arg("self"));
    return vb::as_method(wrapper);
}

void add_render_cycle(vb::ClassBuilder& c) {
    c.def("init_embeddable", &init_embeddable, py::arg("self"), py::arg("df"), py::arg("column"),
          py::arg("labels") = py::none());
    c.def("_update_gui", &update_gui, py::arg("self"), py::arg("rendering_id"));
}

}  // namespace binscope
