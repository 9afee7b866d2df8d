// Drilldown views (a per-value table with the rows behind selected values)
// and the reduction of a high-cardinality column to its most common values.
#include <cmath>

#include "bivariate_common.hpp"

namespace ovalis {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace bivariate_tables_parts {

using biv::closure;
using biv::define;
using biv::text;

namespace {

// ------------------------------------------------------- uniques table ---

bool is_instance(py::handle value, py::handle type) {
    return PyObject_IsInstance(value.ptr(), type.ptr()) == 1;
}

// Code that rebuilds `value` where only pandas is imported (as pd).
py::str value_code(py::handle value) { return G("string_to_code")(value); }

// The first column of `df`, by position.
py::object first_column(py::handle df) {
    return df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 0)];
}

// `df` with the columns `a` and `b` first, taken by position: a label such
// as NaN, or None that pandas 3 keeps as NaN, equals no label in a list.
py::object with_columns_first(py::object df, py::object a, py::object b) {
    py::object columns = df.attr("columns");
    py::list at_a = label_positions(columns, a), at_b = label_positions(columns, b);
    if (py::len(at_a) != 1 || py::len(at_b) != 1)  // labels that name several columns
        return G("change_df_column_order")(df, at_a + at_b);
    py::object first = at_a[0], second = at_b[0];
    py::list order;
    order.append(first);
    order.append(second);
    for (size_t position = 0, n = py::len(columns); position < n; ++position) {
        py::int_ p(position);
        if (!vb::eq(p, first) && !vb::eq(p, second)) order.append(p);
    }
    return df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()), order)];
}

void handle_selection_changed(py::dict state, py::object event, py::object qgrid_widget,
                              py::kwargs kwargs) {
    (void)qgrid_widget;
    py::object positions = event["new"];
    if (!vb::truthy(positions)) return;
    py::object df = state["df"], cat300 = state["cat300"], y_any = state["y_any"];
    py::object visible_overview_df = state["qwidget"].attr("get_changed_df")();
    py::object selected_overview_df = visible_overview_df.attr("iloc")[py::list(positions)];
    py::object cat300_uniques = first_column(selected_overview_df).attr("unique")();

    // The pandas expression of the subset, with the label and the values as
    // code, so that it runs where only pandas is imported whatever they hold;
    // of the frame as the user's code names it, after the line that draws the
    // view's random sample of its rows when the view shows one.
    py::list literals;
    py::object values = cat300_uniques.attr("tolist")();
    for (auto value : values) literals.append(value_code(value));
    py::str array_string = biv::concat({py::str("["), py::str(", ").attr("join")(literals), py::str("]")});
    py::tuple sample = G("sample_code")(df, state["frame_name"]);
    py::str drawn = sample[1];
    // a column whose lists, dicts, ... the view holds as texts is compared as texts
    py::tuple column = G("column_as_shown_code")(df, cat300, biv::concat({drawn, G("label_code")(cat300)}));
    py::str sample_line = py::str(column[0]) + py::str(sample[0]);
    py::str subset_df_string =
        biv::concat({drawn, py::str("["), py::str(column[1]), py::str(".isin("), array_string, py::str(")]")});

    py::object HTML = G("widgets").attr("HTML");
    py::object header;
    if (vb::truthy(state["show_df_subset_string_list"][py::int_(0)])) {
        py::str lines = py::len(sample_line) > 0
                            ? biv::concat({py::str(vb::html_escape(sample_line.attr("rstrip")("\n")).attr("replace")("\n", "<br>")),
                                            py::str("<br>")})
                            : py::str("");
        header = HTML(biv::concat({py::str("<h3>Selected subset:</h3><br>"), lines,
                                   vb::html_escape(subset_df_string)}));
    } else {
        header = HTML(py::str("<h3>Selected subset:</h3>"));
    }

    py::object rows = column_of(df, cat300).attr("isin")(cat300_uniques);
    py::object subset_df = with_columns_first(df[rows], cat300, y_any);

    py::object object_overview = G("generic_summary")(G("column_object_distribution"), **kwargs);
    py::object lazy = G("new_lazy_widget_decorator");
    py::list tab_contents;
    tab_contents.append(py::dict("title"_a = biv::concat({py::str("Subset "), text(y_any)}),
                                 "content"_a = lazy(object_overview, subset_df, y_any, **kwargs)));
    tab_contents.append(py::dict("title"_a = "Raw data view",
                                 "content"_a = lazy(G("preview"), G("with_user_labels")(subset_df, vb::list_of({cat300, y_any})),
                                                    **kwargs)));
    py::object tabs = G("lazy_tabs")(tab_contents);
    py::list children;
    children.append(header);
    children.append(tabs);
    state["filter_outlet"].attr("children") = children;
}

// One line per value of cat300: the distinct values of y_any and the row
// count among its rows, in the order of the groups (sorted by value when
// `sort`, else in order of first appearance).
py::object uniques_overview(py::object df, py::object cat300, py::object y_any, bool sort) {
    // The counted column grouped by the values of the grouping column (both
    // taken as series, so that any label works: a tuple, None, a number);
    // pandas groups no float16 numbers, float64 holds each of them exactly.
    py::object keys = column_of(df, cat300);
    if (vb::eq(keys.attr("dtype"), py::str("float16"))) keys = keys.attr("astype")("float64");
    py::object grouped = column_of(df, y_any).attr("groupby")(keys, "observed"_a = false, "sort"_a = sort);
    py::str count_label("Subset row count");
    py::str nunique_label = biv::concat({py::str("Unique values of "), text(y_any)});
    py::list parts;
    parts.append(grouped.attr("nunique")().attr("rename")(nunique_label));
    parts.append(grouped.attr("size")().attr("rename")(count_label));
    py::object overview = G("pd").attr("concat")(parts, "axis"_a = 1).attr("reset_index")();
    // the grouping column keeps its label, whatever it is (None too)
    py::list labels;
    labels.append(vb::attr("vireolib._labels", "user_label")(cat300));
    labels.append(nunique_label);
    labels.append(count_label);
    overview.attr("columns") = G("pd").attr("Index")(labels, "dtype"_a = "object");
    return overview;
}

py::object cat_to_cat_uniques_table(py::object df, py::object cat300, py::object y_any,
                                    py::object show_df_subset_string, py::kwargs kwargs) {
    py::object overview_df;
    // Values that cannot be ordered against each other (numbers and texts in
    // one column: TypeError; periods of different frequencies: ValueError)
    // are listed in order of first appearance.
    vb::try_except(
        [&]() {
            overview_df = uniques_overview(df, cat300, y_any, true);
            overview_df = overview_df.attr("loc")[first_column(overview_df).attr("sort_values")().attr("index")];
        },
        [&](py::object error) {
            if (!is_instance(error, PyExc_TypeError) && !is_instance(error, PyExc_ValueError))
                vb::raise_instance(error);
            overview_df = uniques_overview(df, cat300, y_any, false);
        });

    py::object qwidget = G("qgrid_widget")(overview_df);
    py::object filter_outlet = G("widgets").attr("VBox")();
    py::list hint;
    hint.append(G("notification")(biv::concat(
        {py::str("Click on a row in the interactive table to see the distribution of "),
         vb::html_escape(text(y_any)), py::str(" in the selected subset.")})));
    filter_outlet.attr("children") = hint;

    py::list flag;
    flag.append(show_df_subset_string);
    py::dict state;
    state["df"] = df;
    state["cat300"] = cat300;
    state["y_any"] = y_any;
    state["qwidget"] = qwidget;
    state["filter_outlet"] = filter_outlet;
    state["show_df_subset_string_list"] = flag;
    py::object framekeeper = py::none();
    if (kwargs.contains("framekeeper")) framekeeper = kwargs["framekeeper"];
    state["frame_name"] = framekeeper.is_none() ? py::str("df") : vb::str(framekeeper.attr("get_current_df_name")());
    qwidget.attr("on")("selection_changed",
                       closure("handle_selection_changed", state, &handle_selection_changed,
                               py::arg("state"), py::arg("event"), py::arg("qgrid_widget")));
    return py::make_tuple(qwidget, filter_outlet);
}

// ----------------------------------------------------------- drilldown ---

// The table of the bins of x: the column binned anew into `bins` bins, and
// the uniques table of the binned column shown in the plot outlet.
void drilldown_show_bins(py::dict state, py::object bins) {
    state["bin_size"][py::int_(0)] = bins;
    py::object df = state["df"];
    // Numbers are binned as float64 (float16 cannot hold the edges, and the
    // range of small integers or of the largest floats overflows their type);
    // the bins span the finite values, infinite values fall in no bin.
    df[state["new_x_name"]] = G("cut_by_finite_values")(column_of(df, state["x"]), state["bin_size"][py::int_(0)]);
    py::dict kwargs(state["kwargs"]);
    py::list children;
    children.append(G("cat_to_cat_uniques_table")(df, state["new_x_name"], state["y"],
                                                  "show_df_subset_string"_a = false, **kwargs));
    state["plot_outlet"].attr("children") = children;
}

// The bins slider moved: the table of the new bin count, or the failure to
// make it, in the plot outlet. This runs wherever the slider's change is
// handled, so it writes into the view's own widgets only (an Output widget
// entered there would take the messages of whichever cell runs then).
void drilldown_bins_changed(py::dict state, py::object change) {
    try {
        drilldown_show_bins(state, change["new"]);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        py::object error = e.value();
        py::list children;
        children.append(vb::attr("vireolib.ovalis.base", "_error_widget")(error, "numeric_to_cat_drilldown"));
        state["plot_outlet"].attr("children") = children;
    }
}

py::object numeric_to_cat_drilldown(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    py::dict state;
    state["df"] = df.attr("copy")();
    state["x"] = x;
    state["y"] = y;
    state["kwargs"] = py::dict(kwargs);
    py::list bin_size;
    bin_size.append(py::int_(10));
    state["bin_size"] = bin_size;
    // (a view's own label of the binned column beside those of its frame)
    py::object inner_label = vb::attr("vireolib._labels", "InnerLabel");
    py::str binned = biv::concat({py::str("binned "), text(x)});
    state["new_x_name"] = vb::isinstance(x, inner_label) ? inner_label(py::len(df.attr("columns")), binned)
                                                         : py::object(binned);
    py::object plot_outlet = G("widgets").attr("VBox")();
    state["plot_outlet"] = plot_outlet;

    // A slider in a box, as ipywidgets' `interactive` lays it out, with an
    // observer of its own: `interactive` draws into an Output widget that it
    // enters, and its first drawing would run wherever the view is built
    // (the background worker, while the next cell runs).
    py::object slider = G("widgets").attr("IntSlider")("value"_a = 10, "min"_a = 2, "max"_a = 100,
                                                       "step"_a = 1, "description"_a = "bins");
    slider.attr("observe")(closure("bins_changed", state, &drilldown_bins_changed, py::arg("state"),
                                   py::arg("change")),
                           "names"_a = "value");
    py::list controls;
    controls.append(slider);
    py::object bin_slider = G("widgets").attr("VBox")(controls);
    bin_slider.attr("add_class")("widget-interact");
    // the first table is drawn here: its failure is the view's own
    drilldown_show_bins(state, slider.attr("value"));
    return py::make_tuple(bin_slider, plot_outlet);
}

// ------------------------------------------------- top-N downsampling ---

py::object cat300_downsample_cat10_plot(py::object base_plot, py::object df, py::object x,
                                        py::object y, py::kwargs kwargs) {
    py::str x_html = vb::html_escape(text(x));
    py::str message_html = biv::concat(
        {py::str("The column '"), x_html,
         py::str("' has many unique values. In order to provide a suitable analysis, we filtered "
                 "the "),
         text(G("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT")), py::str(" most common values of '"),
         x_html, py::str("'")});
    py::object top_hint = G("notification")(message_html, "type"_a = "warning");
    py::list all_values = column_of(df, x).attr("value_counts")().attr("index").attr("tolist")();
    py::object top_list =
        all_values[py::slice(py::none(), G("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"), py::none())];
    py::object top_df = df[column_of(df, x).attr("isin")(top_list)];
    py::object plot = base_plot(top_df, x, y, **kwargs);
    return py::make_tuple(top_hint, plot);
}

py::object cat2_to_cat2_augplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return G("cat10_to_cat10_augplot")(df, x, y, **kwargs);
}

}  // namespace
}  // namespace bivariate_tables_parts

void define_bivariate_tables(py::module_& m) {
    using namespace bivariate_tables_parts;
    define(m, "cat_to_cat_uniques_table", {"embeddable_plain_blocking"},
           "An interactive table with one line per value of cat300: its row count and the number "
           "of distinct values of y_any. Selecting lines shows the rows behind them.",
           &cat_to_cat_uniques_table, py::arg("df"), py::arg("cat300"), py::arg("y_any"),
           py::arg("show_df_subset_string") = true);
    define(m, "numeric_to_cat_drilldown", {"embeddable_plain_blocking"},
           "Interactive widget that lets the user bin the values of column x and then see, for "
           "each bin, the row count and the number of distinct values of column y.",
           &numeric_to_cat_drilldown, py::arg("df"), py::arg("x"), py::arg("y"));
    define(m, "cat300_downsample_cat10_plot", {"embeddable_plain_blocking"},
           "Draw base_plot on the rows that carry one of the most common values of column x.",
           &cat300_downsample_cat10_plot, py::arg("base_plot"), py::arg("df"), py::arg("x"),
           py::arg("y"));
    define(m, "cat2_to_cat2_augplot", {"embeddable_plain_blocking"},
           "Display an interactive predictive power plot of two columns with 2 categories each.",
           &cat2_to_cat2_augplot, py::arg("df"), py::arg("x"), py::arg("y"));
}

}  // namespace ovalis
