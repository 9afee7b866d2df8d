// Relation plots of two columns: density heatmaps with marginal counts and
// bin sliders, the numeric-to-category heatmap and the scatter plot.
#include "bivariate_common.hpp"

namespace ovalis {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace bivariate_parts {

using biv::closure;
using biv::define;

namespace {

// Wraps the helper's result in a py::list, so both the traces and the hover-free axis values below
// get a real list whatever iterable comes back.
py::list lower_bounds(py::handle bins) { return py::list(G("get_lower_bounds_of_bins")(bins)); }

// Does what Python's own tuple unpacking does: it takes any iterable and raises ValueError unless
// it yields exactly n values. The callers then read fixed positions such as d[3], so a helper that
// returned one value more would otherwise go unnoticed.
py::tuple unpack(py::handle result, size_t n) {
    py::tuple values(py::module_::import("builtins").attr("tuple")(result));
    if (static_cast<size_t>(py::len(values)) != n) {
        vb::raise(PyExc_ValueError,
                  ("expected " + std::to_string(n) + " values to unpack, got " +
                   std::to_string(py::len(values))).c_str());
    }
    return values;
}

// The notice shown instead of a plot when no row has values in both columns.
py::object no_complete_rows_notice(py::handle x, py::handle y) {
    // The column names are data, so they are escaped before they are joined with the fixed text; a
    // column called 'a<b' then reads as that name and not as the start of a tag.
    return G("notification")(
        biv::concat({py::str("There is nothing to plot: no row has a value in both '"),
                     vb::html_escape(biv::text(x)), py::str("' and '"), vb::html_escape(biv::text(y)),
                     py::str("'.")}),
        "type"_a = "warning");
}

// The length of a data frame is its number of rows, so a frame with columns but no rows counts as
// empty.
bool is_empty(py::handle df) { return py::len(df) == 0; }

// ------------------------------------------- numeric to numeric heatmaps ---

// The five heatmap values for the bin counts [nx, ny]; with the predictive
// power plot the cell values are column frequencies rounded to ROUND_DIGITS.
py::tuple numeric_heatmap_data(py::dict state, py::object nx, py::object ny) {
    // The order is fixed: bins of x first, bins of y second.
    py::list n_bins;
    n_bins.append(nx);
    n_bins.append(ny);
    py::object compute = G("compute_numeric_to_numeric_heatmap_data");
    // Only the plain plot passes frequencies=False, which asks for counts; the predictive power
    // plot relies on the helper's default.
    bool augplot = vb::truthy(state["augplot"]);
    py::object result = augplot ? compute(state["df"], state["x"], state["y"], n_bins)
                                : compute(state["df"], state["x"], state["y"], n_bins,
                                          "frequencies"_a = false);
    py::tuple values = unpack(result, 5);
    // The first four values (x bins, x counts, y bins, y counts) pass through unchanged. They are
    // copied to a list because a tuple can't have its last item replaced.
    py::list out;
    for (size_t i = 0; i < 4; ++i) out.append(values[i]);
    py::object z = values[4];
    // ROUND_DIGITS is in the state only when augplot is set, so reading it outside this branch
    // would raise KeyError.
    if (augplot) z = G("np").attr("round")(z, state["ROUND_DIGITS"]);
    out.append(z);
    return py::tuple(out);
}

// Expects z as numeric_heatmap_data returns it, before zeros become NaN, so that an empty cell
// still has its 0 for the hover text.
py::object hovertext_of(py::dict state, py::handle x_bins, py::handle y_bins, py::handle z) {
    return G("heatmap_hovertext")(x_bins, y_bins, z, state["x"], state["y"], state["Z_HOVER_LABEL"]);
}

// Redraws after one slider has moved; x_axis tells which one. All cells depend on both bin counts
// and are replaced, but only the marginal bars of the moved axis are. Moving x from 10 to 20 with
// y at 10 computes [20, 10], then updates the heatmap and the top bars and leaves the right bars
// as they are.
void update_numeric_heatmap(py::dict state, py::object nx, py::object ny, bool x_axis) {
    // Computed before the batch starts, so an error in the binning leaves the figure as it was.
    py::tuple d = numeric_heatmap_data(state, nx, ny);
    py::object x_bins = d[0], x_counts = d[1], y_bins = d[2], y_counts = d[3], z = d[4];
    biv::batch_update(state["fig_widget"], [&]() {
        py::object xs = lower_bounds(x_bins);
        py::object ys = lower_bounds(y_bins);
        py::object z_nan = G("set_zero_to_nan")(z);
        py::object hover = hovertext_of(state, x_bins, y_bins, z);
        G("_update_heatmap_figure_data")(state["heatmap_data"], "x"_a = xs, "y"_a = ys,
                                          "z"_a = z_nan, "hovertext"_a = hover);
        // The top bars stand upright, with bin bounds on x and counts on y. The right bars lie on
        // their side, so the two arguments change places.
        if (x_axis) {
            G("_update_count_figure_data")(state["top_counts_data"], lower_bounds(x_bins), x_counts);
        } else {
            G("_update_count_figure_data")(state["right_counts_data"], y_counts, lower_bounds(y_bins));
        }
    });
}

// The new x count comes from the change itself and the y count from the other slider, which holds
// it at its current value.
void set_x_bin_size(py::dict state, py::object change) {
    update_numeric_heatmap(state, change["new"], state["y_bin_slider"].attr("value"), true);
}

void set_y_bin_size(py::dict state, py::object change) {
    update_numeric_heatmap(state, state["x_bin_slider"].attr("value"), change["new"], false);
}

// Builds the plot for both hexbin and the predictive power plot. The state dict carries the
// columns, the traces and the sliders to the slider callbacks, so each entry they read has to be
// set before the callbacks are registered near the end.
py::object numeric_heatmap(py::object df, py::object x, py::object y, bool augplot) {
    py::dict state;
    state["augplot"] = py::bool_(augplot);
    state["x"] = x;
    state["y"] = y;
    state["Z_HOVER_LABEL"] = py::str(augplot ? "Col. Freq." : "Count");
    if (augplot) state["ROUND_DIGITS"] = py::int_(2);
    // the binning leaves out the rows that miss a value of the pair
    state["df"] = df;
    // Combines the two not-null masks row by row. With x = [1, None] and y = [None, 2] the mask is
    // [False, False] and the notice is returned, although neither column is empty; a single
    // complete row is enough to go on.
    py::object complete = column_of(df, x).attr("notna")().attr("__and__")(column_of(df, y).attr("notna")());
    if (!vb::truthy(complete.attr("any")())) return no_complete_rows_notice(x, y);

    // The same number bins both axes and is the start value of both sliders, so the sliders agree
    // with the first drawing.
    py::object n_bins = G("DEFAULT_N_BINS");
    py::tuple d = numeric_heatmap_data(state, n_bins, n_bins);
    py::object x_bins = d[0], x_counts = d[1], y_bins = d[2], y_counts = d[3], z = d[4];
    py::object x_heatmap = lower_bounds(x_bins);
    py::object y_heatmap = lower_bounds(y_bins);
    py::object hovertext = hovertext_of(state, x_bins, y_bins, z);
    // plotly leaves a NaN cell blank, so bins without rows show the background instead of the
    // lowest colour. The hover text above was already made from z with its zeros.
    py::object z_heatmap = G("heatmap_cells")(G("set_zero_to_nan")(z));

    py::object padding = G("HEATMAP_TILE_PADDING");
    // The traces and the layout are plain values built here, in the form
    // plotly's checks would give them (the colour scale as its steps), so the
    // figure takes them unchecked: checking them is most of its building time.
    py::object reds = vb::attr("plotly.colors", "get_colorscale")("Reds");
    py::dict heatmap("type"_a = "heatmap", "z"_a = z_heatmap, "x"_a = x_heatmap, "y"_a = y_heatmap,
                     "xgap"_a = padding, "ygap"_a = padding, "hovertext"_a = hovertext,
                     "hoverinfo"_a = "text", "colorscale"_a = reds, "showscale"_a = false);
    py::object bars = G("create_marginal_density_bar_chart");
    // The axis names tie each bar trace to its place in the layout and have to match the axes
    // defined there: x2 and y2 for the top bars, x3 and y3 for the right ones.
    py::object top = bars(x_heatmap, x_counts, "v", x, "x2", "y2");
    py::object right = bars(y_counts, y_heatmap, "h", y, "x3", "y3");
    py::object layout = G("create_numeric_heatmap_layout_with_marginal_densities")(x, y);

    // The order matters: the traces are picked out again by position below.
    py::list data;
    data.append(heatmap);
    data.append(top);
    data.append(right);
    // Because nothing is checked here, a misspelled property or a wrong value in the dicts above
    // raises no error at this point.
    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout, "_validate"_a = false);
    state["fig_widget"] = fig;
    // Later updates have to go to the figure's own trace objects; the dicts above were only its
    // input, and changing them would not redraw anything.
    py::object traces = fig.attr("data");
    state["heatmap_data"] = traces[py::int_(0)];
    state["top_counts_data"] = traces[py::int_(1)];
    state["right_counts_data"] = traces[py::int_(2)];

    py::object slider = G("create_bin_slider");
    py::object x_slider = slider("n_bins"_a = n_bins, "n_min_bins"_a = G("MIN_N_BINS"),
                                 "n_max_bins"_a = G("MAX_N_BINS"), "orientation"_a = "horizontal");
    py::object y_slider = slider("n_bins"_a = n_bins, "n_min_bins"_a = G("MIN_N_BINS"),
                                 "n_max_bins"_a = G("MAX_N_BINS"), "orientation"_a = "vertical");
    // Each callback reads the value of the other slider, so both are stored before either is
    // observed.
    state["x_bin_slider"] = x_slider;
    state["y_bin_slider"] = y_slider;
    // Limited to "value", so changes of other slider traits do not start a new binning.
    x_slider.attr("observe")(closure("set_x_bin_size", state, &set_x_bin_size), "names"_a = "value");
    y_slider.attr("observe")(closure("set_y_bin_size", state, &set_y_bin_size), "names"_a = "value");

    py::object widgets = G("widgets");
    py::list row;
    // The vertical slider goes to the left of the figure, beside the y axis it controls; the
    // horizontal one goes below.
    row.append(y_slider);
    row.append(fig);
    py::object slider_with_plot = widgets.attr("HBox")(row);
    py::list children;
    children.append(slider_with_plot);
    children.append(x_slider);
    return widgets.attr("VBox")(children);
}

// Further keyword arguments are accepted and ignored, here and in the other plot functions.
py::object hexbin(py::object df, py::object x, py::object y, py::kwargs) {
    return numeric_heatmap(df, x, y, false);
}

py::object numeric_to_numeric_augplot(py::object df, py::object x, py::object y, py::kwargs) {
    return numeric_heatmap(df, x, y, true);
}

// ------------------------------------------------ numeric to category heatmap ---

void set_cat10_bin_size(py::dict state, py::object change) {
    // Recomputes the plot for the new number of x bins. The counts per category, d[3], are not
    // read: binning x differently moves no row to another category, so the right bars and the
    // category axis stay as drawn.
    py::tuple d = unpack(G("compute_numeric_to_cat_heatmap_data")(state["df_notnull"], state["x"],
                                                                  state["y"], change["new"]),
                         5);
    py::object x_bins = d[0], x_counts = d[1], y_categories = d[2], matrix = d[4];
    py::object x_heatmap = lower_bounds(x_bins);
    // Rounded as in the first drawing, so cells and hover texts keep the same precision after a
    // slider move.
    py::object z = G("np").attr("round")(matrix, state["ROUND_DIGITS"]);
    py::object hover = G("heatmap_hovertext")(x_bins, y_categories, z, state["x"], state["y"],
                                              state["Z_HOVER_LABEL"]);
    py::object heatmap = state["heatmap_data"];
    py::object top = state["top_counts_data"];
    heatmap.attr("x") = x_heatmap;
    heatmap.attr("z") = z;
    heatmap.attr("hovertext") = hover;
    top.attr("x") = x_heatmap;
    top.attr("y") = x_counts;
}

py::object numeric_to_cat10_augplot(py::object df, py::object x, py::object y, py::kwargs) {
    py::dict state;
    state["ROUND_DIGITS"] = py::int_(2);
    state["Z_HOVER_LABEL"] = py::str("Col. Freq.");
    // Incomplete rows are dropped once here, and the slider callback bins this same frame again,
    // so the first drawing and later ones rest on the same rows.
    state["df_notnull"] = biv::two_columns_notnull(df, x, y);
    // Has to come before the binning, which would otherwise be given a frame without rows.
    if (is_empty(state["df_notnull"])) return no_complete_rows_notice(x, y);
    state["x"] = x;
    state["y"] = y;

    py::tuple d = unpack(G("compute_numeric_to_cat_heatmap_data")(state["df_notnull"], x, y,
                                                                  G("DEFAULT_N_BINS")),
                         5);
    py::object x_bins = d[0], x_counts = d[1], y_categories = d[2], y_counts = d[3], matrix = d[4];
    py::object x_heatmap = lower_bounds(x_bins);
    py::object z = G("np").attr("round")(matrix, state["ROUND_DIGITS"]);
    py::object hover = G("heatmap_hovertext")(x_bins, y_categories, z, x, y, state["Z_HOVER_LABEL"]);

    py::object padding = G("HEATMAP_TILE_PADDING");
    py::object opacity = G("BAR_OPACITY");
    // Both bar traces use this one dict: py::dict(marker) below is a second reference to it and
    // not a copy.
    py::dict marker("color"_a = G("MARGINAL_DENSITY_COLOR"));
    py::list data;
    data.append(go("Heatmap")("z"_a = z, "x"_a = x_heatmap, "y"_a = y_categories, "xgap"_a = padding,
                              "ygap"_a = padding, "hoverinfo"_a = "text", "hovertext"_a = hover,
                              "colorscale"_a = "Reds", "showscale"_a = false));
    // No x axis is named, so the bars use the heatmap's own and each stands above its column of
    // cells.
    data.append(go("Bar")("x"_a = x_heatmap, "y"_a = x_counts, "orientation"_a = "v",
                          "opacity"_a = opacity, "showlegend"_a = false, "marker"_a = marker,
                          "name"_a = biv::text(x), "yaxis"_a = "y2"));
    // These bars have their own category axis, y3, whose domain in the layout equals that of the
    // heatmap's y axis, so that bars and rows line up.
    data.append(go("Bar")("x"_a = y_counts, "y"_a = y_categories, "orientation"_a = "h",
                          "opacity"_a = opacity, "showlegend"_a = false,
                          "marker"_a = py::dict(marker), "name"_a = biv::text(y), "xaxis"_a = "x3",
                          "yaxis"_a = "y3"));

    // One empty string for each category: three categories give three empty strings.
    py::list tickvals;
    for (size_t i = 0, n = py::len(y_counts); i < n; ++i) tickvals.append(py::str(""));
    using biv::domain;
    // The heatmap takes 0 to 0.7 of the width and height and the marginal bars 0.73 to 1, which
    // leaves a gap of 0.03 between them. The keywords from background() are merged in last; one
    // that repeated a keyword given here would raise an error.
    py::object layout = go("Layout")(
        "xaxis"_a = py::dict("title"_a = biv::text(x), "domain"_a = domain(0, 0.7), "showline"_a = false,
                             "zeroline"_a = false),
        "yaxis"_a = py::dict("type"_a = "category", "title"_a = biv::text(y), "domain"_a = domain(0, 0.7),
                             "showline"_a = false, "zeroline"_a = false),
        "yaxis2"_a = py::dict("title"_a = "Count", "domain"_a = domain(0.73, 1), "anchor"_a = "x2"),
        "xaxis3"_a = py::dict("title"_a = "Count", "domain"_a = domain(0.73, 1), "anchor"_a = "y3"),
        "yaxis3"_a = py::dict("tickvals"_a = tickvals, "domain"_a = domain(0, 0.7), "anchor"_a = "x3",
                              "side"_a = "right", "type"_a = "category"),
        "bargap"_a = 0.01, "height"_a = G("MULTIPLOT_FIGURE_HEIGHT"), **biv::background());

    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout);
    py::object traces = fig.attr("data");
    // Positions follow the order of the appends above. The right bars are not kept, since the
    // callback never changes them.
    state["heatmap_data"] = traces[py::int_(0)];
    state["top_counts_data"] = traces[py::int_(1)];

    py::object slider = G("create_bin_slider")(
        "n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = 100, "step"_a = 1,
        "description"_a = "Bins", "readout"_a = true, "readout_format"_a = "d",
        "orientation"_a = "horizontal");
    slider.attr("observe")(closure("set_bin_size", state, &set_cat10_bin_size), "names"_a = "value");
    py::list children;
    children.append(fig);
    children.append(slider);
    return G("widgets").attr("VBox")(children);
}

// ------------------------------------------------------------- scatter ---

py::object scatter_figure(py::dict state, py::object df) {
    // The state holds only the two column names; the rows come in as df from whoever calls
    // on_render, so the same closure can draw any sample of the frame.
    py::object numeric1 = state["numeric1"], numeric2 = state["numeric2"];
    py::list data;
    data.append(go("Scatter")("x"_a = column_of(df, numeric1), "y"_a = column_of(df, numeric2),
                              "mode"_a = "markers"));
    py::object margin = G("go").attr("layout").attr("Margin")("l"_a = 50, "r"_a = 20, "b"_a = 40,
                                                             "t"_a = 20);
    py::object layout = go("Layout")("hovermode"_a = "closest",
                                     "xaxis"_a = py::dict("title"_a = biv::text(numeric1)),
                                     "yaxis"_a = py::dict("title"_a = biv::text(numeric2)),
                                     "autosize"_a = false, "width"_a = 500, "height"_a = 300,
                                     "margin"_a = margin, **biv::background());
    return G("FigureWidget")("data"_a = data, "layout"_a = layout);
}

// Fills the outlet and returns it. The outlet must be a widget by the time this body runs, since
// the default None has no children to set.
py::object scatter(py::object df, py::object numeric1, py::object numeric2, py::object outlet,
                   py::object loading, py::kwargs) {
    (void)loading;
    py::int_ max_rows(10000);
    // Formats the limit with thousands separators, so 10000 appears as "10,000" in the text; text
    // and sampler both take it from max_rows and can't drift apart.
    py::str rows = py::str("{:,}").attr("format")(max_rows);
    py::str notification_text = biv::concat(
        {py::str("Plotting scatter plots with more than "), rows,
         py::str(" rows is not recommended because it takes a long time, it might freeze your "
                 "browser and the plot is hardly interpretable due to overplotting. Therefore, we "
                 "randomly sampled "),
         rows, py::str(" rows.")});
    py::dict state;
    state["numeric1"] = numeric1;
    state["numeric2"] = numeric2;
    // No figure is built here: drawing is left to this callback, which the sampler receives
    // together with the whole frame and the row limit.
    py::object on_render = closure("scatter_figure", state, &scatter_figure);
    py::object sampler = G("RowsSampler")("df"_a = df, "max_rows"_a = max_rows,
                                          "notification_text"_a = notification_text,
                                          "on_render"_a = on_render);
    py::list children;
    children.append(sampler);
    // Replaces everything the outlet showed before.
    outlet.attr("children") = children;
    return outlet;
}

}  // namespace
}  // namespace bivariate_parts

// Declared in ovalis itself and not in the unnamed namespace above, where they would name separate
// functions local to this file and the link would fail.
void define_bivariate_histograms(py::module_& m);
void define_bivariate_tables(py::module_& m);

// Registers the plots of this file on the module, then has the histograms and tables add theirs to
// the same module, so one call sets up all of them.
void define_bivariate_plots(py::module_& m) {
    using namespace bivariate_parts;
    define(m, "hexbin", {"embeddable_plain_blocking"},
           "Create kind of an interactive hexbin plot widget with marginal densities, where bins "
           "for x and y\ncan be changed by the user.",
           &hexbin, py::arg("df"), py::arg("x"), py::arg("y"));
    define(m, "numeric_to_numeric_augplot", {"embeddable_plain_blocking"},
           "Display an interactive predictive power plot.", &numeric_to_numeric_augplot,
           py::arg("df"), py::arg("x"), py::arg("y"));
    define(m, "numeric_to_cat10_augplot", {"embeddable_plain_blocking"},
           "Display an interactive predictive power plot for a numeric x and a category y with "
           "few distinct values.",
           &numeric_to_cat10_augplot, py::arg("df"), py::arg("x"), py::arg("y"));
    // Unlike the three plots above, scatter is registered as taking an outlet. Its outlet and
    // loading arguments default to None, so Python code can name just the frame and the two
    // columns.
    define(m, "scatter", {"embeddable_with_outlet_blocking"}, "An interactive scatter plot", &scatter,
           py::arg("df"), py::arg("numeric1"), py::arg("numeric2"), py::arg("outlet") = py::none(),
           py::arg("loading") = py::none());
    define_bivariate_histograms(m);
    define_bivariate_tables(m);
}

}  // namespace ovalis
