// Relation plots of a numeric column split by the classes of another
// column: share and class histograms with bin sliders, stacked and
// overlaid histograms, box and violin plots.
#include "bivariate_common.hpp"

namespace ovalis {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace bivariate_histograms_parts {

using biv::closure;
using biv::define;
using biv::domain;
using biv::text;

namespace {

// The classes `values` in their order; values that cannot be ordered against
// each other (texts and numbers, timestamps with and without a time zone)
// keep the order of their first appearance.
py::list sorted_list(py::handle values) {
    // `sorted` builds a new list and raises at the first pair it cannot compare, so `classes`
    // never holds a half-sorted result; the fallback then copies the values in the order given.
    // Duplicates are not removed here: the callers pass the result of `unique()`.
    py::list classes;
    vb::try_except([&]() { classes = vb::builtin("sorted")(values); },
                   [&](py::object) { classes = vb::builtin("list")(values); });
    return classes;
}

// The counts of `table` for each class, in class order.  Looked up by label
// (reindex), so boolean classes are labels and never a mask.
py::object counts_in_class_order(py::handle table, py::handle classes) {
    // The result has one entry per class even where the table lacks one, which then comes out as
    // NaN instead of raising. The bars therefore match the class list position by position.
    return table.attr("reindex")(classes);
}

// ------------------------------------------ numeric to two-class plots ---

void set_share_bin_size(py::dict state, py::object change) {
    // Runs when the slider's value changes, with `state` already bound by `closure` and the new
    // bin count in `change["new"]`. The traces in the state belong to the displayed figure, so
    // setting `xbins` redraws it. The bins are computed from the whole numeric series for each
    // trace, which keeps the share columns and the count histogram above them on the same edges.
    py::object settings = G("_get_bin_settings");
    for (auto histogram : state["histograms"]) {
        histogram.attr("xbins") = settings(state["numeric_series"], change["new"]);
    }
}

// Builds three linked plots from one set of rows: the share of each class per bin, the row count
// per bin above it, and the class sizes at the right. Rows that miss either value are dropped
// first, so all three count the same rows. The slider later changes the bins of the histograms
// through a state dict; the class bars do not depend on bins.
py::object numeric_to_cat2_augplot(py::object df, py::object numeric, py::object cat, py::kwargs) {
    py::object df_notnull = biv::two_columns_notnull(df, numeric, cat);
    py::object numeric_series = column_of(df_notnull, numeric);
    py::object cat_series = column_of(df_notnull, cat);
    py::list cat_classes = sorted_list(cat_series.attr("unique")());
    py::object bin_settings = G("_get_bin_settings")(numeric_series, G("DEFAULT_N_BINS"));
    py::object cat_table = G("value_counts")(cat_series);
    py::object opacity = G("BAR_OPACITY");
    py::object color = G("MARGINAL_DENSITY_COLOR");

    py::list data;
    for (auto cat_class : cat_classes) {
        // Each row becomes 100 if it belongs to the class and 0 if not, so the average over a bin
        // is the percentage of the class. A bin of 4 rows with 1 of the class gives (100 + 0 + 0 +
        // 0) / 4 = 25. Every remaining row has exactly one class, so the stacked shares of a
        // filled bin add up to 100.
        py::object share = cat_series.attr("__eq__")(cat_class).attr("__mul__")(100);
        data.append(go("Histogram")("x"_a = numeric_series, "y"_a = share, "histfunc"_a = "avg",
                                    "xbins"_a = bin_settings, "name"_a = text(cat_class),
                                    "orientation"_a = "v", "opacity"_a = opacity,
                                    "showlegend"_a = true));
    }
    // Without an `xaxis` entry this trace uses the same x axis as the shares, and it takes the
    // same bins, so each count stands directly above its share column.
    data.append(go("Histogram")("x"_a = numeric_series, "xbins"_a = bin_settings, "yaxis"_a = "y2",
                                "name"_a = text(numeric), "hoverinfo"_a = "x", "opacity"_a = opacity,
                                "showlegend"_a = false, "marker"_a = py::dict("color"_a = color)));
    // This has to stay the last trace: the loop that collects the histograms for the slider leaves
    // out the last entry.
    data.append(go("Bar")("y"_a = cat_classes, "x"_a = counts_in_class_order(cat_table, cat_classes),
                          "xaxis"_a = "x3", "yaxis"_a = "y3", "orientation"_a = "h",
                          "opacity"_a = opacity, "name"_a = text(cat), "showlegend"_a = false,
                          "hoverinfo"_a = "none", "marker"_a = py::dict("color"_a = color)));

    const double BAR_GAP = 0.1;
    // Domains are fractions of the figure's plotting area. The shares end at 0.73 in height and
    // the counts start at 0.75, leaving a gap of 0.02; across, the shares end at 0.7 and the class
    // bars start at 0.73. The background is unpacked as keywords, so a key that repeats one of
    // those above raises a TypeError instead of replacing it.
    py::object layout = go("Layout")(
        "yaxis"_a = py::dict("title"_a = biv::concat({text(cat), py::str(" (share in %)")}),
                             "domain"_a = domain(0, 0.73), "ticksuffix"_a = "%",
                             "hoverformat"_a = ".1f"),
        "xaxis"_a = py::dict("title"_a = text(numeric), "domain"_a = domain(0, 0.7)),
        "yaxis2"_a = py::dict("title"_a = "Count", "anchor"_a = "x2", "domain"_a = domain(0.75, 1)),
        "xaxis3"_a = py::dict("title"_a = "Count", "domain"_a = domain(0.73, 1), "anchor"_a = "y3"),
        "yaxis3"_a = py::dict("title"_a = text(cat), "domain"_a = domain(0, 0.7), "anchor"_a = "x3",
                              "side"_a = "right", "type"_a = "category"),
        "barmode"_a = "stack", "bargap"_a = BAR_GAP,
        "legend"_a = py::dict("orientation"_a = "h"), "height"_a = G("MULTIPLOT_FIGURE_HEIGHT"),
        "margin"_a = G("go").attr("layout").attr("Margin")("t"_a = 30), **biv::background());
    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout);

    py::list histograms;
    py::object traces = fig.attr("data");
    // The traces are read back from the figure because changes to the entries of `data` would not
    // reach what is displayed. The condition `i + 1 < n` skips the class bars, which have no
    // `xbins`: two classes give 4 traces, of which 0, 1 and 2 are kept.
    for (size_t i = 0, n = py::len(data); i + 1 < n; ++i) histograms.append(traces[py::int_(i)]);
    py::dict state;
    state["numeric_series"] = numeric_series;
    state["histograms"] = histograms;

    py::object slider = G("create_bin_slider")(
        "n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = G("MAX_N_BINS"), "step"_a = 1,
        "description"_a = "Bins", "orientation"_a = "horizontal", "readout"_a = true,
        "readout_format"_a = "d");
    // Observing the name "value" keeps changes to other slider properties, such as its limits,
    // from calling the handler.
    slider.attr("observe")(closure("set_bin_size", state, &set_share_bin_size), "names"_a = "value");
    py::list children;
    children.append(fig);
    children.append(slider);
    return G("widgets").attr("VBox")(children);
}

// Both sides get bins computed from the whole numeric series, not from their own half. With
// separate bins, bars at the same height would cover different ranges and could not be compared.
void set_class_bin_size(py::dict state, py::object change) {
    py::object settings = G("_get_bin_settings");
    state["left_histogram_data"].attr("ybins") = settings(state["numeric_series"], change["new"]);
    state["right_histogram_data"].attr("ybins") = settings(state["numeric_series"], change["new"]);
}

// Draws the numeric distribution of two classes side by side on one vertical axis, with the class
// sizes above. Rows missing either value are dropped first, and at least two classes must remain
// after that, since the second one is fetched by position and its absence raises an IndexError.
// The slider handler reaches the two histograms through the state dict.
py::object cat2_to_numeric_augplot(py::object df, py::object cat2, py::object numeric,
                                   py::object same_y_axis, py::kwargs) {
    py::object df_notnull = biv::two_columns_notnull(df, cat2, numeric);
    py::object numeric_series = column_of(df_notnull, numeric);
    py::object cat2_series = column_of(df_notnull, cat2);
    py::list cat2_classes = sorted_list(cat2_series.attr("unique")());
    // The class order decides the sides: for a boolean column, False sorts before True and so
    // stands at the left.
    py::object left_cat2 = cat2_classes[py::int_(0)];
    py::object right_cat2 = cat2_classes[py::int_(1)];
    // The mask and the numbers come from the same reduced frame, so their indexes agree and the
    // selection picks matching rows.
    py::object left_num = numeric_series[cat2_series.attr("__eq__")(left_cat2)];
    py::object right_num = numeric_series[cat2_series.attr("__eq__")(right_cat2)];
    py::object bin_settings = G("_get_bin_settings")(numeric_series, G("DEFAULT_N_BINS"));
    py::object cat2_table = G("value_counts")(cat2_series);
    py::object opacity = G("BAR_OPACITY");

    py::list data;
    // The values lie on the y axis and the bars run horizontally, hence `ybins` and `autobiny`
    // where an upright histogram has `xbins` and `autobinx`. This trace uses the default x axis
    // and the next one "x2", while both share the default y axis, so equal values sit at equal
    // heights.
    data.append(go("Histogram")("y"_a = left_num, "ybins"_a = bin_settings, "autobiny"_a = false,
                                "orientation"_a = "h", "hoverinfo"_a = "none",
                                "opacity"_a = opacity, "name"_a = text(left_cat2)));
    data.append(go("Histogram")("y"_a = right_num, "ybins"_a = bin_settings, "autobiny"_a = false,
                                "xaxis"_a = "x2", "orientation"_a = "h", "hoverinfo"_a = "none",
                                "name"_a = text(right_cat2), "opacity"_a = opacity));
    data.append(go("Bar")("x"_a = cat2_classes,
                          "y"_a = counts_in_class_order(cat2_table, cat2_classes), "xaxis"_a = "x3",
                          "yaxis"_a = "y2", "opacity"_a = opacity, "hoverinfo"_a = "y",
                          "marker"_a = py::dict("color"_a = G("MARGINAL_DENSITY_COLOR")),
                          "name"_a = ""));

    py::dict left_xaxis("title"_a = text(left_cat2), "domain"_a = domain(0, 0.5));
    // Reversing the left count axis makes its bars grow leftwards from the middle of the figure,
    // at 0.5, so the two histograms stand back to back on a common base line. Without it, both
    // sets of bars grow to the right.
    if (vb::truthy(same_y_axis)) left_xaxis["autorange"] = "reversed";
    py::list two_empty;
    two_empty.append(py::str(""));
    two_empty.append(py::str(""));
    py::object layout = go("Layout")(
        "xaxis"_a = left_xaxis,
        "yaxis"_a = py::dict("title"_a = text(numeric), "domain"_a = domain(0, 0.7)),
        "xaxis2"_a = py::dict("title"_a = text(right_cat2), "domain"_a = domain(0.5, 1)),
        "yaxis2"_a = py::dict("title"_a = "Count", "domain"_a = domain(0.73, 1), "anchor"_a = "x3"),
        "xaxis3"_a = py::dict("title"_a = text(cat2), "side"_a = "top", "domain"_a = domain(0, 1),
                              "anchor"_a = "y2", "tickvals"_a = two_empty),
        "bargap"_a = 0.1, "showlegend"_a = false, "height"_a = G("MULTIPLOT_FIGURE_HEIGHT"),
        **biv::background());
    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout);
    py::object traces = fig.attr("data");
    py::dict state;
    state["numeric_series"] = numeric_series;
    // These positions follow the order in which the traces were appended: 0 is the left class and
    // 1 the right one. Inserting a trace before them would make the slider change the wrong plots.
    state["left_histogram_data"] = traces[py::int_(0)];
    state["right_histogram_data"] = traces[py::int_(1)];

    py::object slider = G("create_bin_slider")(
        "n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = 100, "step"_a = 1,
        "description"_a = "Bins", "readout"_a = true, "readout_format"_a = "d",
        "orientation"_a = "vertical");
    slider.attr("observe")(closure("set_bin_size", state, &set_class_bin_size), "names"_a = "value");
    py::list children;
    children.append(slider);
    children.append(fig);
    return G("widgets").attr("HBox")(children);
}

// ---------------------------------------------- histograms split by class ---

// The classes of `column` in their order (see sorted_list), its missing
// values left out: a missing value equals nothing, so no class of its own
// could select its rows.
py::list present_classes(py::handle column) {
    return sorted_list(column.attr("dropna")().attr("unique")());
}

// One histogram of column `numeric` per class of column `cat`, and, when
// `cat` has missing values, one more of their rows, named as missing (None,
// NaN, NaT and <NA> alike), so that the histograms together hold every row.
py::list class_histograms(py::object df, py::object numeric, py::object cat, py::list classes,
                          py::object bin_settings) {
    // The rows are chosen by masks made from another column of the same frame, so the indexes of
    // mask and values agree. The traces follow the order of `classes`, with the one for missing
    // values last. `classes` must hold no missing value itself, as `present_classes` ensures.
    py::list traces;
    py::object values = column_of(df, numeric);
    py::object classes_column = column_of(df, cat);
    auto add = [&](py::object rows, py::str name) {
        // Without bin settings plotly chooses the bins. With them, automatic binning is switched
        // off so that every class is drawn on the given edges; stacked bars need this, because
        // counts can be added up only over the same range.
        if (bin_settings.is_none()) {
            traces.append(go("Histogram")("x"_a = rows, "name"_a = name,
                                          "opacity"_a = G("BAR_OPACITY")));
        } else {
            traces.append(go("Histogram")("x"_a = rows, "autobinx"_a = false,
                                          "xbins"_a = bin_settings, "name"_a = name,
                                          "opacity"_a = G("BAR_OPACITY")));
        }
    };
    for (auto cat_class : classes) {
        py::object rows = values.attr("loc")[classes_column.attr("__eq__")(cat_class)];
        // The column label goes in front of the class, so class "x" of a column "kind" is listed
        // as "kind x".
        add(rows, biv::concat({text(cat), py::str(" "), text(cat_class)}));
    }
    py::object missing = classes_column.attr("isna")();
    // The check keeps an empty "(missing)" entry out of the legend when every row has a class.
    if (vb::truthy(missing.attr("any")()))
        add(values.attr("loc")[missing], biv::concat({text(cat), py::str(" (missing)")}));
    return traces;
}

py::object stacked_histogram(py::object df, py::object col_a, py::object col_b, py::object outlet,
                             py::object loading, py::kwargs) {
    (void)loading;
    // Missing numbers are left out for the computation of the bins alone. The frame passed to
    // `class_histograms` stays unfiltered, since dropping rows here would also affect the
    // histogram of the rows without a class.
    py::object series_col_a = column_of(df, col_a).attr("dropna")();
    py::object bin_settings = G("_get_bin_settings")(series_col_a, G("DEFAULT_N_BINS"));
    py::list cat_classes = present_classes(column_of(df, col_b));
    py::list traces = class_histograms(df, col_a, col_b, cat_classes, bin_settings);
    py::object layout = go("Layout")(
        "barmode"_a = "stack", "xaxis"_a = py::dict("title"_a = text(col_a)),
        "yaxis"_a = py::dict("title"_a = "Count", "fixedrange"_a = true), "bargap"_a = 0.05,
        **biv::background());
    py::list children;
    children.append(G("FigureWidget")("data"_a = traces, "layout"_a = layout));
    // Assigning `children` replaces whatever the outlet displayed before. A real widget has to be
    // in `outlet` by now, because None, the default in the definition below, accepts no such
    // attribute.
    outlet.attr("children") = children;
    return outlet;
}

py::object compare_numeric_split_by_cat2(py::object df, py::object numeric, py::object cat2,
                                         py::object outlet, py::object loading, py::kwargs) {
    (void)loading;
    // (this figure, which no tab shows, takes the classes strictly sorted)
    py::list cat_classes = vb::builtin("sorted")(column_of(df, cat2).attr("dropna")().attr("unique")());
    // Passing None leaves the binning to plotly, unlike the stacked plot, where common edges are
    // required.
    py::list traces = class_histograms(df, numeric, cat2, cat_classes, py::none());
    py::object layout = go("Layout")("barmode"_a = "overlay", "hovermode"_a = "closest",
                                     **biv::background());
    py::object fig = G("FigureWidget")("data"_a = traces, "layout"_a = layout);
    // Labels may hold characters such as "<" or "&", which an HTML widget would read as markup.
    // The escaped forms are used for the sentences alone; the trace names are built from the plain
    // labels.
    py::object numeric_html = vb::html_escape(text(numeric));
    py::object cat2_html = vb::html_escape(text(cat2));
    py::object HTML = G("widgets").attr("HTML");
    py::object title = HTML(biv::concat({py::str("Answers the question: How do the "), numeric_html,
                                         py::str(" distributions compare if you split them by the "),
                                         cat2_html, py::str(" class?")}));
    py::object subtitle = HTML(biv::concat({py::str("For example: for a given "), numeric_html,
                                            py::str(" bin, which is the most frequent "), cat2_html,
                                            py::str(" class?")}));
    py::list children;
    children.append(title);
    children.append(subtitle);
    children.append(fig);
    outlet.attr("children") = children;
    return outlet;
}

// ------------------------------------------------------- box and violin ---

// The entries of one distribution trace for `plot_type`.  plotly's violin
// trace names its point setting `points` (the box trace `boxpoints`).
py::dict distribution_trace(py::object plot_type) {
    // A plain dict with a "type" entry lets the same code fill a box or a violin trace; the figure
    // turns it into the matching trace object.
    py::dict trace;
    trace["type"] = plot_type;
    return trace;
}

void no_points(py::dict trace, bool violin) {
    // The key must fit the trace type, since plotly rejects properties that a trace does not know.
    // False hides the single observations and leaves the box or violin shape.
    if (violin) trace["points"] = py::bool_(false);
    else trace["boxpoints"] = py::bool_(false);
}

// Draws one box or violin per group of `x`, the group sizes above them, and the distribution over
// all groups at the right. The row count of each group and the order of the groups come from one
// value count, so names, shapes and bars agree.
py::object box_or_violin_plot(py::object df, py::object x, py::object y, py::object plot_type,
                              py::kwargs) {
    // Dropping incomplete rows at the start means that each row belongs to a group, and that the
    // total at the right covers exactly the rows of the groups together.
    df = biv::two_columns_notnull(df, x, y);
    // the groups as plotly draws them (spans of time, periods and intervals
    // as their text), their names and counts alike
    py::object x_series = G("for_plotly")(column_of(df, x));
    py::object y_series = G("for_plotly")(column_of(df, y));
    py::object x_counts = G("value_counts")(x_series);
    // Any other plot type gets the box settings, while its name is passed on to plotly unchanged.
    bool violin = vb::eq(plot_type, py::str("violin"));
    py::dict violin_extra_elements("box"_a = py::dict("visible"_a = true),
                                   "meanline"_a = py::dict("visible"_a = true));
    py::object color = G("MARGINAL_DENSITY_COLOR");

    py::list data;
    // Traces are added in the order of the count table's index, the same index that supplies the x
    // values of the bars below.
    for (auto group : x_counts.attr("index")) {
        py::object mask = x_series.attr("__eq__")(group);
        py::dict trace = distribution_trace(plot_type);
        // This is the group's value repeated once per row, which places the whole trace at that
        // one position on the category axis.
        trace["x"] = x_series[mask];
        trace["y"] = y_series[mask];
        trace["name"] = text(group);
        no_points(trace, violin);
        if (violin) trace.attr("update")(violin_extra_elements);
        data.append(trace);
    }
    // The bars keep the default x axis and change only the y axis, so each size stands above the
    // box or violin of its group.
    data.append(go("Bar")("x"_a = x_counts.attr("index"), "y"_a = x_counts, "yaxis"_a = "y2",
                          "hoverinfo"_a = "y", "showlegend"_a = false,
                          "marker"_a = py::dict("color"_a = color), "opacity"_a = G("BAR_OPACITY")));
    py::dict marginal = distribution_trace(plot_type);
    // With no `x` entry, all values form a single shape. It has an x axis of its own but shares
    // the default y axis with the groups, so its quartiles can be read across at the same height.
    marginal["y"] = y_series;
    marginal["xaxis"] = "x2";
    marginal["name"] = biv::concat({text(y), py::str(" (total)")});
    marginal["showlegend"] = py::bool_(false);
    no_points(marginal, violin);
    marginal["marker"] = py::dict("color"_a = color);
    if (violin) marginal.attr("update")(violin_extra_elements);
    data.append(marginal);

    py::dict layout(
        "xaxis"_a = py::dict("title"_a = text(x), "type"_a = "category", "domain"_a = domain(0, 0.8)),
        "yaxis"_a = py::dict("title"_a = text(y), "zeroline"_a = true, "domain"_a = domain(0, 0.7)),
        "xaxis2"_a = py::dict("title"_a = "", "domain"_a = domain(0.83, 1)),
        "yaxis2"_a = py::dict("title"_a = "Count", "domain"_a = domain(0.73, 1)));
    py::dict background = biv::background();
    for (auto item : background) {
        // In a dict, a repeated key would silently replace the axis settings above. The check
        // raises a TypeError instead, as a repeated keyword does in the plots that unpack the
        // background into a call.
        if (layout.contains(item.first)) {
            vb::raise(PyExc_TypeError, "the plot background repeats a layout keyword");
        }
        layout[item.first] = item.second;
    }
    return G("FigureWidget")("data"_a = data, "layout"_a = layout);
}

py::object boxplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    // The call goes through the Python-level function, looked up at each call, and not straight to
    // the C++ one, so it includes that function's decorator. A `plot_type` among the caller's
    // keywords would repeat the one given here and raise a TypeError.
    return G("box_or_violin_plot")(df, x, y, "plot_type"_a = "box", **kwargs);
}

// Differs from `boxplot` in the plot type alone; the same rule on repeated keywords holds.
py::object violin_plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return G("box_or_violin_plot")(df, x, y, "plot_type"_a = "violin", **kwargs);
}

}  // namespace
}  // namespace bivariate_histograms_parts

// Binds the plots as Python functions of the module. Each handler ends in `py::kwargs`, so callers
// may pass further keywords that a plot does not use. The argument names are part of the
// interface: the box and violin wrappers pass `plot_type` by name, so a renamed argument must be
// changed there as well.
void define_bivariate_histograms(py::module_& m) {
    using namespace bivariate_histograms_parts;
    define(m, "numeric_to_cat2_augplot", {"embeddable_plain_blocking"},
           "Display an interactive predictive power plot for x being a numeric column and y being "
           "a column with 2 categories.",
           &numeric_to_cat2_augplot, py::arg("df"), py::arg("numeric"), py::arg("cat"));
    // The default False for `same_y_axis` lets both histograms grow to the right; True puts them
    // back to back.
    define(m, "cat2_to_numeric_augplot", {"embeddable_plain_blocking"},
           "Display an interactive predictive power plot for x being a column with 2 categories "
           "and y being a numeric column (like an integer or float).",
           &cat2_to_numeric_augplot, py::arg("df"), py::arg("cat2"), py::arg("numeric"),
           py::arg("same_y_axis") = false);
    // Functions with this decorator fill a given outlet and return it, whereas the plain ones
    // return a new widget. Their bodies assign to the outlet without testing for None.
    define(m, "stacked_histogram", {"embeddable_with_outlet_blocking"},
           "Histograms of a numeric column, one per class of a category column, stacked on "
           "common bins.",
           &stacked_histogram, py::arg("df"), py::arg("col_a"), py::arg("col_b"),
           py::arg("outlet") = py::none(), py::arg("loading") = py::none());
    define(m, "compare_numeric_split_by_cat2", {"embeddable_with_outlet_blocking"},
           "Overlaid histograms of a numeric column for each class of a two-class column.",
           &compare_numeric_split_by_cat2, py::arg("df"), py::arg("numeric"), py::arg("cat2"),
           py::arg("outlet") = py::none(), py::arg("loading") = py::none());
    // The two wrappers below look this function up when they are called, so it must be bound by
    // then, but the order of these definitions does not matter.
    define(m, "box_or_violin_plot", {"embeddable_plain_blocking"},
           "Box or violin plots of a numeric column y for each group of column x, with the group "
           "sizes above and the overall distribution at the right.",
           &box_or_violin_plot, py::arg("df"), py::arg("x"), py::arg("y"),
           py::arg("plot_type") = "violin");
    define(m, "boxplot", {"embeddable_plain_blocking"},
           "Box plots of a numeric column y for each group of column x.", &boxplot, py::arg("df"),
           py::arg("x"), py::arg("y"));
    define(m, "violin_plot", {"embeddable_plain_blocking"},
           "Violin plots of a numeric column y for each group of column x.", &violin_plot,
           py::arg("df"), py::arg("x"), py::arg("y"));
}

}  // namespace ovalis
