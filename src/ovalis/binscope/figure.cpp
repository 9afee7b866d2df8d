// The interactive figure: one plotly histogram trace that bins the column
// itself; every update sends only the bins and the x range, in one batch.
#include "binscope.hpp"

namespace binscope {

namespace {

// how many of the ranges last given to the figure are told from a zoom
constexpr Py_ssize_t GIVEN_RANGES_KEPT = 64;

bool is_static(py::object state) { return vb::eq(state["plotting_backend"], py::str("seaborn")); }

py::dict xbins(py::object start, py::object end, py::object size) {
    py::dict bins;
    bins["start"] = start;
    bins["end"] = end;
    bins["size"] = size;
    return bins;
}

void init_fig_widget(py::object self) {
    py::object state = state_of(self);
    if (is_static(state)) {
        self.attr("fig_widget") = G("widgets").attr("Output")();
        self.attr("_update_figure_widget")(py::int_(0));
        return;
    }
    py::object go = G("go");
    py::object w = state["bin_width_value"];
    py::object lower = state["limit_min"];
    py::object upper = state["limit_max"];
    py::object trace = go.attr("Histogram")("x"_a = state["series"], "xbins"_a = xbins(lower - w, upper + w, w));
    py::dict yaxis;
    yaxis["title"] = "Count";
    yaxis["fixedrange"] = true;
    py::object margin = go.attr("layout").attr("Margin")("l"_a = 0, "r"_a = 0, "b"_a = 0, "t"_a = 0);
    // as wide as its box, at most 500 px (the stylesheet): a width of its
    // own would draw it beyond a narrower box
    py::object layout = go.attr("Layout")("yaxis"_a = yaxis, "bargap"_a = BAR_GAP, "height"_a = 300, "margin"_a = margin);
    py::list data;
    data.append(trace);
    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout);
    self.attr("fig_widget") = fig;
    // the trace holds every value: the limits are the column's extremes
    self.attr("_trace_values_within") = py::none();
    fig.attr("layout").attr("xaxis").attr("on_change")(self.attr("_figure_range_changed"), "range");
    self.attr("histogram_trace") = fig.attr("data")[py::int_(0)];
}

void update_figure_widget(py::object self, py::object rendering_id) {
    // The update runs on the background worker while the events of the
    // controls are handled: it draws one state, copied at once (a copy of
    // the record runs no Python code, so no event comes between its reads),
    // not limits of one event with values or bins of the next.
    py::object state = vb::dict_copy(state_of(self));
    if (is_static(state)) {
        // numpy's floating-point warnings of the drawing go to the log
        with_context(G("quiet_numerics")(), [&] { self.attr("_create_seaborn_svg")(rendering_id); });
    } else {
        py::object fig = self.attr("fig_widget");
        // every value within the limits is drawn, those on limit_max too
        DrawnBins bins = drawn_bins(self, state);
        // and none beyond: the last bin reaches past limit_max, so the trace
        // holds only the values within the limits (sent again only when the
        // limits that choose them change)
        DrawnValues drawn = drawn_values_of(state);
        py::object chosen_by = drawn.whole ? py::object(py::none())
                                           : py::object(py::make_tuple(state["limit_min"], state["limit_max"]));
        bool resend = !vb::eq(py::getattr(self, "_trace_values_within", py::none()), chosen_by);
        // the ranges given to the figure lately: its report of one of them
        // is no zoom (see _zoom_histogram)
        py::list given = py::getattr(self, "_given_ranges", py::list());
        given.append(py::make_tuple(state["limit_min"], bins.upper));
        if (py::len(given) > GIVEN_RANGES_KEPT) given.attr("pop")(0);
        self.attr("_given_ranges") = given;
        with_context(fig.attr("batch_update")(), [&] {
            if (resend) self.attr("histogram_trace").attr("x") = drawn.values;
            py::list range;
            range.append(state["limit_min"]);
            range.append(bins.upper);
            fig.attr("layout").attr("xaxis").attr("range") = range;
            self.attr("histogram_trace").attr("xbins") =
                xbins(state["limit_min"], bins.end, state["bin_width_value"]);
        });
        if (resend) self.attr("_trace_values_within") = chosen_by;
    }
    self.attr("copy_code_button").attr("copy_string") = state["code_export"];
}

}  // namespace

void add_figure(vb::ClassBuilder& c) {
    c.def("_init_fig_widget", &init_fig_widget, py::arg("self"));
    c.def("_update_figure_widget", &update_figure_widget, py::arg("self"), py::arg("rendering_id"));
}

}  // namespace binscope
