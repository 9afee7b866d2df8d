// The static back end: a seaborn distribution plot saved as SVG and shown in
// an Output widget, with a loading note above it while it is drawn.
#include "binscope.hpp"

namespace binscope {

namespace {

bool superseded(py::object self, py::object rendering_id) {
    return !vb::eq(state_of(self)["rendering_id"], rendering_id);
}

void show_loading(py::object self) {
    py::object text = py::str(G("css_spinner")()) + py::str(" Loading ...");
    py::list children;
    children.append(G("widgets").attr("HTML")("value"_a = text));
    self.attr("loader_outlet").attr("children") = children;
}

void hide_loading(py::object self) { self.attr("loader_outlet").attr("children") = py::list(); }

// The n + 1 bin edges s, s + w, ..., s + n*w.
py::list bin_edges(py::object state) {
    py::object start = state["limit_min"];
    py::object width = state["bin_width_value"];
    long n = py_int(state["number_of_bins"]).cast<long>();
    py::list edges;
    for (long i = 0; i <= n; ++i) edges.append(bin_edge(start, width, py::int_(i)));
    return edges;
}

// The edges of a drawing scaled down by WIDE_SCALE, as the exported code
// writes them: s / scale + i * (w / scale), none beyond the floats.
py::list scaled_bin_edges(py::object state) {
    py::object scale = py::int_(WIDE_SCALE);
    py::object start = python_number(state["limit_min"]) / scale;
    py::object width = python_number(state["bin_width_value"]) / scale;
    long n = py_int(state["number_of_bins"]).cast<long>();
    py::list edges;
    for (long i = 0; i <= n; ++i) edges.append(start + py::int_(i) * width);
    return edges;
}

// The values drawn: the whole series when the limits are its extremes,
// otherwise the column's values within the limits (both included).
// The values under the text of the user's label (the image's axis shows
// their name): a frame with labels of a view's own names its columns by
// position.
py::object named(py::object self, py::object values) {
    if (self.attr("labels").is_none()) return values;
    values = values.attr("copy")("deep"_a = false);  // (no value copied)
    values.attr("name") = vb::attr("vireolib._labels", "label_text")(self.attr("label"));
    return values;
}

py::object drawing_values(py::object self) {
    py::object state = state_of(self);
    py::object series = state["series"];
    py::object lower = state["limit_min"];
    py::object upper = state["limit_max"];
    if (vb::eq(series.attr("min")(), lower) && vb::eq(series.attr("max")(), upper)) return named(self, series);
    py::object df = self.attr("df");
    py::object column = self.attr("column");
    py::object values = vb::attr("vireolib._labels", "column_of")(df, column);
    py::object op = vb::import("operator");
    py::object mask = op.attr("and_")(op.attr("ge")(values, lower), op.attr("le")(values, upper));
    return named(self, values.attr("loc")[mask]);
}

py::str scaled_tick(py::object x, py::object /*pos*/) {
    return vb::builtin("format")(py::float_(static_cast<double>(WIDE_SCALE)) * vb::builtin("float")(x), "g");
}

void draw(py::object values, py::object state) {
    // an axis wider than the largest float cannot be ticked: such a range is
    // drawn scaled down, with the ticks labelled in the column's own numbers
    py::list edges = bin_edges(state);
    bool scaled = edges_span_overflows(edges);
    if (scaled) {
        values = values / py::int_(WIDE_SCALE);
        edges = scaled_bin_edges(state);
    }
    py::object ax = G("distplot")(values, "bins"_a = edges, "kde"_a = false);
    if (scaled)
        ax.attr("xaxis").attr("set_major_formatter")(
            py::cpp_function(&scaled_tick, py::name("scaled_tick"), py::arg("x"), py::arg("pos")));
}

void create_seaborn_svg(py::object self, py::object rendering_id) {
    if (superseded(self, rendering_id)) return;
    py::object state = state_of(self);
    show_loading(self);
    py::object values = drawing_values(self);
    if (superseded(self, rendering_id)) return;

    py::object plt = G("plt");
    py::object figure = plt.attr("figure")("figsize"_a = py::make_tuple(5.12, 3.84));
    draw(values, state);
    plt.attr("tight_layout")();
    plt.attr("close")(figure);
    py::object buffer = vb::attr("io", "BytesIO")();
    figure.attr("savefig")(buffer, "format"_a = "svg");
    py::object svg = buffer.attr("getvalue")().attr("decode")("utf-8");
    if (superseded(self, rendering_id)) return;

    py::dict data;
    data["image/svg+xml"] = svg;
    py::dict record;
    record["output_type"] = "display_data";
    record["data"] = data;
    // the new outputs replace the old ones in one change: no clear_output,
    // which, off the kernel's thread, writes its terminal control codes
    // into the user's cell
    py::object output = self.attr("fig_widget");
    output.attr("outputs") = py::make_tuple(record);
    hide_loading(self);
}

void create_seaborn_plot(py::object self) {
    py::object state = state_of(self);
    show_loading(self);
    py::object values = drawing_values(self);
    py::object plt = G("plt");
    py::object figure = plt.attr("figure")();
    self.attr("seaborn_figure") = figure;
    draw(values, state);
    plt.attr("close")(figure);
    self.attr("trigger").attr("trigger")();
}

void maybe_render_seaborn(py::object self) {
    if (!vb::eq(state_of(self)["plotting_backend"], py::str("seaborn"))) return;
    // the figure as the notebook displays it, made into the widget's only
    // output: the widget is not entered, which on any thread but the cell's
    // would take the output of whichever cell runs then (and outside a
    // kernel `display` prints to stdout)
    py::tuple shown = vb::attr("vireolib.helper", "display_data")(self.attr("seaborn_figure"));
    py::dict record;
    record["output_type"] = "display_data";
    record["data"] = shown[0];
    record["metadata"] = shown[1];
    self.attr("fig_widget").attr("outputs") = py::make_tuple(record);
    hide_loading(self);
}

}  // namespace

// seaborn's `distplot(values, bins=bins, kde=False)`, the picture the
// exported code draws, drawn with matplotlib alone (seaborn's import, with
// the scipy.stats and statsmodels it brings, took longer than the picture):
// on the current axes the histogram of the values that are not missing, in
// counts, in the colour that the axes' colour cycle gives next, at 40 %
// opacity, the x axis labelled with the values' name. The axes.
py::object distplot(py::object values, py::object bins, bool kde) {
    if (kde) throw py::value_error("the static histogram draws no density estimate");
    py::object numpy = vb::import("numpy");
    py::object ax = G("plt").attr("gca")();
    py::object label = py::getattr(values, "name", py::none());
    py::object numbers = numpy.attr("asarray")(values, vb::builtin("float"));
    if (numbers.attr("ndim").cast<long>() > 1) numbers = numbers.attr("squeeze")();
    numbers = numbers[vb::import("pandas").attr("notnull")(numbers)];
    // the colour that a line would be given next (and the axes' data limits
    // as such a line leaves them)
    py::object line = ax.attr("plot")(numbers.attr("mean")(), py::int_(0))[py::int_(0)];
    py::object color = line.attr("get_color")();
    line.attr("remove")();
    ax.attr("hist")(numbers, bins, "orientation"_a = "vertical", "color"_a = color, "alpha"_a = 0.4,
                    "density"_a = false);
    if (!label.is_none()) ax.attr("set_xlabel")(label);
    return ax;
}

void add_static_image(vb::ClassBuilder& c) {
    c.def("_create_seaborn_svg", &create_seaborn_svg, py::arg("self"), py::arg("rendering_id"));
    c.def("_create_seaborn_plot", &create_seaborn_plot, py::arg("self"));
    c.def("_maybe_render_seaborn", &maybe_render_seaborn, py::arg("self"));
}

}  // namespace binscope
