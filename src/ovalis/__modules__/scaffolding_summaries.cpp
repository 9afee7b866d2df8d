// Column summaries of the scaffolding: the summary entries and their
// dispatch, the missing-values summary, the numeric and datetime
// distributions, the columns list and values over time.
#include "scaffolding.hpp"

namespace ovalis {
namespace scaffolding {

namespace {

// A function whose __doc__ is exactly its documentation text (no generated
// signature line in front of it).
template <class F, class... Extra>
py::object documented(py::module_& m, const char* name, F&& f, const Extra&... extra) {
    // pybind11 options last as long as this object, so it must stay alive while fn builds the
    // function. Once it is destroyed the earlier setting returns, and other functions keep their
    // signature lines.
    py::options options;
    options.disable_function_signatures();
    return fn(m, name, std::forward<F>(f), extra...);
}

using vb::list_of;

// ------------------------------------------------------- missing values ---

py::object missing_values_count(py::object df, py::object series_name, py::kwargs kwargs) {
    (void)kwargs;
    // pandas count() skips missing values, so rows minus count is the number missing: 10 rows with
    // a count of 7 give 3.
    py::object rows = py::tuple(df.attr("shape"))[0];
    return rows - column_of(df, series_name).attr("count")();
}

// Takes a fraction, not a percentage: 0.125 becomes 12.5 and prints as "12.50%".
py::object percent_string(py::object ratio) {
    return py::str("{:2.2f}%").attr("format")(ratio * py::float_(100.0));
}

// Summing the boolean mask counts its true entries. An empty column sums to 0 and so counts as
// having none missing.
bool has_missing_values(py::object series) {
    py::object count = series.attr("isnull")().attr("sum")();
    return count > py::int_(0);
}

// The rows of `df` where the column `series_name` is missing. A frame with
// labels of a view's own (0, 1, ...) comes with the user's `labels`: the
// column is at the position its label is, and the rows show the user's labels.
py::object missing_values_rows(py::object df, py::object series_name, py::object labels, py::kwargs kwargs) {
    (void)kwargs;
    // the column by position: its rows are shown with it first
    py::list at = labels.is_none() ? label_positions(df.attr("columns"), series_name) : list_of({series_name});
    // This must come after the column position is taken: until here series_name is the view's own
    // label, which doubles as the position. From here on it is the user's label and serves the
    // message text.
    if (!labels.is_none()) series_name = vb::attr("vireolib._labels", "label_at")(labels, series_name);
    py::object column = py::len(at) == 1
        ? df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()), at[0])]
        : column_of(df, series_name);
    // The counts are taken from the column picked by position, so they describe the same data as
    // the rows listed below.
    py::object valid_values_count = column.attr("count")();
    py::object total_length = vb::len(column);
    py::object n_missing = total_length - valid_values_count;
    py::object details;
    // A column without rows also takes this branch, which keeps the division by total_length in
    // the other branch from ever seeing zero.
    if (!has_missing_values(column)) {
        // the label is data: escaped for the HTML widget
        details = W("HTML")(add(vb::html_escape(text(series_name)), py::str(" has no missing values!")));
    } else {
        // With 3 missing of 8 rows the ratio is 0.375, and the statement reads "3 missing values -
        // 37.50% of all rows are missing", with the count in bold.
        py::object p_missing = (n_missing * py::float_(1.0)) / total_length;
        py::object statement = py::str("<b>{}</b> missing values - {} of all rows are missing")
                                   .attr("format")(n_missing, percent_string(p_missing));
        py::object count = W("HTML")(statement);
        // the grid keeps the frame and the positions of the rows, and takes
        // a page of them when it is drawn (never a copy of every such row)
        py::object shown = df;
        if (!labels.is_none()) {  // (a shallow frame: no column is copied)
            // Assigning the labels changes the frame object itself, so it is done on a new one;
            // the caller's df keeps its positional labels. pandas raises if the number of labels
            // differs from the number of columns.
            shown = df.attr("copy")("deep"_a = false);
            shown.attr("columns") = labels;
        }
        // Gives row positions, not index labels: a mask of false, true, false, true yields 1 and
        // 3. A repeated or unsorted index therefore makes no difference to which rows are picked.
        py::object rows = vb::attr("numpy", "flatnonzero")(column.attr("isna")().attr("to_numpy")("dtype"_a = "bool"));
        py::object preview_widget = G("preview")(vb::attr("vireolib.ovalis.utils", "rows_at")(shown, rows, at));
        details = W("VBox")(list_of({count, preview_widget}));
    }
    return W("VBox")(list_of({details}));
}

// Fills the outlet twice: first with a progress bar and the loading widget, then with the finished
// rows, and returns that same outlet. The outlet must be a widget by the time this body runs,
// since its children are assigned straight away.
py::object missing_values(py::object df, py::object series_name, py::object outlet, py::object loading,
                          py::object labels, py::kwargs kwargs) {
    // The bar is a placeholder that stays at 0; nothing here advances it before it is replaced.
    py::object progress = W("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    outlet.attr("children") = list_of({progress, loading});
    py::object rows = G("missing_values_rows")(df, series_name, "labels"_a = labels, **kwargs);
    outlet.attr("children") = list_of({rows});
    return outlet;
}

// ---------------------------------------------------- numeric columns ---

py::object style_table(py::object table, const char* value_column) {
    // Expects a table from two_column_table: one column of row labels and one named value_column.
    // Each styling step returns the styler that the next one continues from, and only the value
    // column gets bars.
    py::object styler = table.attr("style");
    py::list subset;
    subset.append(value_column);
    styler = styler.attr("bar")("subset"_a = subset, "color"_a = G("COLOR_BLUE_LIGHT"), "align"_a = "mid");
    py::dict labels;
    // This key has to match the name two_column_table gives the label column; the format prints
    // the row labels in bold.
    labels[py::str("")] = "<b>{}</b>";
    styler = styler.attr("format")(number_formats(table, labels));
    py::dict properties;
    properties["background-color"] = "white";
    styler = styler.attr("set_properties")(**properties);
    // pandas 2 replaced hide_index() by hide(axis="index")
    if (vb::hasattr(styler, "hide_index")) return styler.attr("hide_index")();
    return styler.attr("hide")("axis"_a = "index");
}

// Builds the table through a Series whose index holds the row labels, then turns that index into
// an ordinary column. Values and labels pair up by order and must have the same length, or pandas
// raises.
py::object two_column_table(py::list values, py::list labels, const char* value_column) {
    py::object series = G("pd").attr("Series")(values, "index"_a = labels);
    py::dict names;
    names["index"] = "";
    // An unnamed Series becomes a frame column called 0, the integer, so the key must be an
    // integer and not the text "0". The former index arrives from reset_index under the name
    // "index".
    names[py::int_(0)] = value_column;
    py::object table = series.attr("to_frame")().attr("reset_index")().attr("rename")("columns"_a = names);
    return style_table(table, value_column);
}

py::object numeric_dist_stats_df(py::object df, py::object series_name, py::kwargs kwargs) {
    (void)kwargs;
    py::list labels = list_of({py::str("Min"), py::str("Q1"), py::str("Median"), py::str("Q3"), py::str("Max"),
                               py::str("Mean"), py::str("StdDev")});
    // The appends below must keep the order of the labels above, since only the position ties a
    // number to its name.
    py::list values;
    py::object series = column_of(df, series_name);
    values.append(series.attr("min")());
    // pandas interpolates between neighbours by default: for 1, 2, 3, 4 the lower quartile is 1.75
    // and the upper one 3.25. Missing values are skipped by all of these statistics.
    values.append(series.attr("quantile")(0.25));
    values.append(series.attr("median")());
    values.append(series.attr("quantile")(0.75));
    values.append(series.attr("max")());
    values.append(series.attr("mean")());
    // This is the sample deviation, dividing by n - 1, so a column with a single value gives NaN.
    values.append(series.attr("std")());
    return two_column_table(values, labels, "Statistics");
}

// Calls the comparison method named by op with 0 and counts the matches. A missing value matches
// none of the three comparisons, so -1, 0, 2, NaN gives one negative, one zero and one positive,
// which add up to 3 and not to the 4 rows.
py::object sign_count(py::object df, py::object series_name, const char* op) {
    py::object column = column_of(df, series_name);
    // (the mask's count: the rows it selects would be a copy of the column)
    return column.attr(op)(0).attr("sum")();
}

py::object numeric_pos_neg_stats_df(py::object df, py::object series_name, py::kwargs kwargs) {
    (void)kwargs;
    py::object zero = sign_count(df, series_name, "__eq__");
    py::object negative = sign_count(df, series_name, "__lt__");
    py::object positive = sign_count(df, series_name, "__gt__");
    py::list labels = list_of({py::str("Positive values"), py::str("Zero values"), py::str("Negative values")});
    // The values follow the order of the labels (positive, zero, negative), not the order in which
    // they were counted.
    return two_column_table(list_of({positive, zero, negative}), labels, "Value counts");
}

py::object column_numeric_distribution(py::object df, py::object series_name, py::object target,
                                       py::object outlet, py::object loading, py::object statistics,
                                       py::object labels, py::kwargs kwargs) {
    (void)target;
    (void)loading;
    (void)statistics;  // the view's shared statistics: the histogram and table read none of them
    // The table and the histogram are both built before the outlet is touched, so an exception in
    // either leaves its earlier children in place.
    py::object stats = G("numeric_stats_dense")(df, series_name);
    py::dict own;  // the user's labels of a frame with labels of the view's own, which the histogram shows
    // The key is added only when there are labels; otherwise the histogram is called without the
    // argument instead of with None.
    if (!labels.is_none()) own["labels"] = labels;
    py::object histogram = G("Binscope")(df, series_name, **own, **kwargs);
    py::object box = W("HBox")(list_of({stats, histogram}));
    outlet.attr("children") = list_of({box});
    return outlet;
}

// ------------------------------------------------- column summary entry ---

py::object column_summary(py::args args, py::kwargs kwargs) { return G("_column_summary")(*args, **kwargs); }

// Chooses the summary by the type of the first positional argument, so the frame or series cannot
// be passed by keyword: without positional arguments args[0] raises an IndexError. Any other type
// returns None.
py::object column_summary_dispatch(py::args args, py::kwargs kwargs) {
    py::object first = args[0];
    py::object pd = G("pd");
    if (vb::isinstance(first, pd.attr("DataFrame"))) return G("df_column_summary")(*args, **kwargs);
    if (vb::isinstance(first, pd.attr("Series"))) return G("series_column_summary")(*args, **kwargs);
    return py::none();
}

// Frames and, by way of series_column_summary, single series both end up here, so the tabbed
// summary has one entry for the two.
py::object df_column_summary(py::args args, py::kwargs kwargs) {
    return G("column_summary_with_tabs")(*args, **kwargs);
}

py::object series_column_summary(py::object series, py::kwargs kwargs) {
    py::object frame = series.attr("to_frame")();
    // The label is read back from the frame, not from the series: an unnamed series has the name
    // None, but its frame column is called 0.
    py::object label = frame.attr("columns")[py::int_(0)];
    return G("df_column_summary")(frame, label, **kwargs);
}

// ------------------------------------------------- datetime columns ---

py::object datetime_content(py::object series_name, py::dict kwargs, py::object df) {
    // The frame comes last because the first two parameters are bound in advance by
    // datetime_column_distribution, which leaves df as the one still to be supplied.
    return G("UnivariateTimeseriesPlot")(df, series_name, **kwargs);
}

py::object datetime_column_distribution(py::object df, py::object series_name, py::object statistics,
                                        py::object labels, py::kwargs kwargs) {
    py::object max_rows = G("get_option")("plotly.row_limit");
    // This is the same dict object as kwargs, not a copy, so the entries added below appear in
    // both. kwargs is not read again after this.
    py::dict content_kwargs(kwargs);
    // The statistics describe the whole column, so they go along only while the frame is within
    // the row limit: with a limit of 100, a frame of 100 rows passes them and one of 101 does not.
    // No limit (None) always allows them, and must be tested first because a number cannot be
    // compared with None.
    if (!labels.is_none()) content_kwargs["labels"] = labels;  // the user's labels, which the plot shows
    // the plot counts the rows per point in time of the whole column (not of a
    // sample of its rows): the view's shared value counts
    if (!statistics.is_none() && (max_rows.is_none() || !(vb::len(df) > max_rows)))
        content_kwargs["statistics"] = statistics;
    // Binds the name and the options, leaving a callable that needs only the frame to draw. The
    // sampler receives it as on_render, so the plot is made from the frame handed to it then.
    py::object content = vb::partial_of(
        py::cpp_function(&datetime_content, py::name("content"), py::arg("series_name"), py::arg("kwargs"),
                         py::arg("df")),
        series_name, content_kwargs);
    return G("RowsSampler")("df"_a = df, "max_rows"_a = max_rows, "on_render"_a = content);
}

// --------------------------------------------------------- columns list ---

py::object columns_list_init(py::object self, py::object df, py::object df_column_indices, py::object framekeeper,
                             py::object parent_tabs, py::object df_column_positions, py::kwargs kwargs) {
    (void)kwargs;
    // without tabs (outside a frame's interface) a button's summary shows below the buttons
    py::object details = py::none();
    // From here on details also tells the two modes apart: None means buttons open their summary
    // through parent_tabs, a box means summaries are shown below the buttons.
    if (parent_tabs.is_none()) details = W("VBox")();
    py::object progress = W("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    // Shows the bar before the first button is built; the calls in the loop and at the end replace
    // this content.
    self.attr("set_content")(progress, self.attr("loading"));
    py::list buttons;
    // No labels given means an empty list and thus no buttons. The loop is then skipped, so the
    // progress division by n = 0 is not reached.
    py::list labels = df_column_indices.is_none() ? py::list() : py::list(vb::list_copy(df_column_indices));
    py::object n = vb::len(labels);
    Py_ssize_t i = 0;
    // the positions that have a button: those given (the chooser's), else a
    // repeated label stands for its next column (taken by position: NaN
    // objects are not equal to each other)
    py::set taken;
    // Runs parallel to labels: entry i belongs to label i, so there must be at least as many
    // positions as labels when positions are given.
    py::list given = df_column_positions.is_none() ? py::list() : py::list(df_column_positions);
    for (py::handle label : labels) {
        py::object description = add(add(py::str("show '"), text(label)), py::str("'"));
        py::object on_click = py::none();
        if (details.is_none()) {
            on_click = G("open_univariate_summary_callback")(label, framekeeper, parent_tabs);
        } else {
            py::object position = py::none();
            if (!df_column_positions.is_none()) position = given[static_cast<size_t>(i)];
            else for (auto candidate : label_positions(df.attr("columns"), label)) {
                // With columns a, b, a and the labels a, a, the first button takes position 0; the
                // second finds 0 taken and gets 2. A further a would find no candidate left and
                // keep the position None.
                if (taken.contains(candidate)) continue;
                position = py::reinterpret_borrow<py::object>(candidate);
                taken.add(position);
                break;
            }
            // The position goes along with the label because a label alone cannot tell columns of
            // the same name apart.
            on_click = summary_below_callback(details, df, py::reinterpret_borrow<py::object>(label), position,
                                              framekeeper);
        }
        py::object button = G("Button")("description"_a = description, "icon"_a = "external-link",
                                        "layout"_a = W("Layout")("width"_a = "200px"), "on_click"_a = on_click);
        buttons.append(button);
        // Set before i is increased, so the bar shows the buttons finished earlier: with 20 labels
        // it goes from 0 to 0.95 and does not reach 1.
        progress.attr("value") = py::int_(i) / n;
        // Shows the buttons made so far after the 10th, 20th and so on, which avoids a redraw for
        // every button. The box gets a copy, as the list goes on growing.
        if (i % 10 == 9) self.attr("set_content")(progress, W("VBox")(vb::list_copy(buttons)));
        ++i;
    }
    // The last call drops the progress bar and shows every button, including those since the last
    // multiple of ten. In the mode without tabs the details box must be part of the content, or a
    // clicked summary would have nowhere to appear.
    if (details.is_none())
        self.attr("set_content")(W("VBox")(vb::list_copy(buttons)));
    else
        self.attr("set_content")(W("VBox")(vb::list_copy(buttons)), details);
    return py::none();
}

// ------------------------------------------------------- over time ---

py::object over_time(py::object df, py::object x, py::kwargs kwargs) {
    // Works out which columns hold datetimes and pairs each with x. One such column returns its
    // plot directly; none or several return a tuple of the function hint and a box of toggles,
    // which is empty when there are none.
    py::object columns = df.attr("columns");
    // the one reading of the user's label: below, positions
    py::list at = vb::attr("vireolib._labels", "positions_at_entry")(columns, x);
    if (at.empty()) {
        vb::raise(vb::builtin("Exception"),
                  py::str(add(add(add(py::str("Column "), text(x)), py::str(" is not included in the dataframe columns ")),
                              vb::str(columns))));
    }
    // Replaces what the user passed with the frame's own label, which the hint at the end prints.
    x = columns[at[0]];
    // a label of several columns: the pair view refuses it, saying so
    bool by_label = py::len(at) > 1;
    // The two functions take their columns differently: plot by label, _compare_at by position.
    // x_arg and time_arg follow the same flag, so both columns of a call are always named in the
    // same way.
    py::object pair = by_label ? G("plot") : G("_compare_at");
    py::object x_arg = by_label ? x : py::object(at[0]);
    py::list datetime_columns;
    py::object is_datetime = G("is_datetime64_any_dtype");
    Py_ssize_t position = 0;
    for (py::handle label : columns) {  // (by position: a label may name several columns)
        (void)label;
        py::object column = df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                                           py::int_(position))];
        // Goes by the dtype, with or without a time zone; an object column that merely contains
        // datetime values is not found.
        if (vb::truthy(is_datetime(column))) datetime_columns.append(py::int_(position));
        ++position;
    }
    // Turns a stored position into the form that pair expects: for columns t, x and position 0 it
    // gives the label t in label mode and 0 otherwise.
    auto time_arg = [&](py::handle at_time) {
        return by_label ? py::object(columns[at_time]) : py::reinterpret_borrow<py::object>(at_time);
    };
    // The border is fixed here, so kwargs must not contain one as well: a repeated keyword raises
    // a TypeError.
    if (py::len(datetime_columns) == 1)
        return pair(df, time_arg(datetime_columns[0]), x_arg, "border"_a = false, **kwargs);
    py::list column_buttons;
    for (py::handle at_time : datetime_columns) {
        // Passes pair and its arguments on without calling it in this loop; the toggle below
        // receives the result.
        py::object lazy = G("new_lazy_widget_decorator")(pair, df, time_arg(at_time), x_arg, "border"_a = false,
                                                         **kwargs);
        py::object toggle = G("create_toggle_output")(text(columns[at_time]), lazy);
        column_buttons.append(W("VBox")(vb::list_copy(toggle)));
    }
    // Uses x, the label, and not x_arg, which is usually a position and would mean nothing to the
    // user in the printed call.
    py::object hint_text = add(add(add(add(py::str("vro.over_time("), text(G("DF_OLD"))), py::str(", ")),
                                   text(G("string_to_code")(x))),
                               py::str(")"));
    py::object function_hint_ = G("get_function_hint")(hint_text, **kwargs);
    return py::make_tuple(function_hint_, W("VBox")(column_buttons));
}

}  // namespace

// Decorators named in any of these bind calls must already exist in the module when the define
// function runs. An empty list, as here, binds the function undecorated.
void define_missing_values(py::module_& m) {
    py::object count = documented(m, "missing_values_count", &missing_values_count, py::arg("df"), py::arg("series_name"),
                          "Count the number of missing values for a column in df.");
    bind(m, "missing_values_count", count, {});
}

void define_numeric_distribution(py::module_& m) {
    // Lists run from the innermost decorator outwards, so the outlet handling wraps the function
    // first and high_level_function wraps the result. Swapping the names changes the nesting.
    bind(m, "missing_values",
         documented(m, "missing_values", &missing_values, py::arg("df"), py::arg("series_name"),
            py::arg("outlet") = py::none(), py::arg("loading") = py::none(), py::arg("labels") = py::none(),
            "Show the subset of df to the user where values in column df[series_name] are missing values."),
         {"embeddable_with_outlet_async", "high_level_function"});
    // Bound under its own name because missing_values reaches it through G. It needs no outlet
    // decorator, as it returns a widget that missing_values places itself.
    bind(m, "missing_values_rows",
         fn(m, "missing_values_rows", &missing_values_rows, py::arg("df"), py::arg("series_name"),
            py::arg("labels") = py::none()), {});
    bind(m, "column_numeric_distribution",
         documented(m, "column_numeric_distribution", &column_numeric_distribution, py::arg("df"), py::arg("series_name"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
            py::arg("statistics") = py::none(), py::arg("labels") = py::none(),
            "Summary statistics and univariate plot for numeric column series_name."),
         {"embeddable_with_outlet_blocking"});
    bind(m, "numeric_dist_stats_df",
         documented(m, "numeric_dist_stats_df", &numeric_dist_stats_df, py::arg("df"), py::arg("series_name"),
            "Create a styled table containing summary statistics for column series_name in df."),
         {});
    bind(m, "numeric_pos_neg_stats_df",
         documented(m, "numeric_pos_neg_stats_df", &numeric_pos_neg_stats_df, py::arg("df"), py::arg("series_name"),
            "Create a styled table with number of positive, negative, and zero values"),
         {});
}

void define_column_summary_entries(py::module_& m) {
    // A call passes from column_summary to _column_summary, which picks the frame or series entry;
    // the series entry forwards to the frame one. Each step goes through the bound name, so these
    // names and the ones in the G calls must change together.
    bind(m, "column_summary", fn(m, "column_summary", &column_summary), {"embeddable_plain_async"});
    bind(m, "_column_summary", fn(m, "_column_summary", &column_summary_dispatch),
         {"embeddable_plain_blocking", "high_level_function"});
    bind(m, "df_column_summary", fn(m, "df_column_summary", &df_column_summary), {"embeddable_plain_blocking"});
    bind(m, "series_column_summary", fn(m, "series_column_summary", &series_column_summary, py::arg("series")), {});
}

void define_datetime_distribution(py::module_& m) {
    // The statistics and labels come after kw_only and so must be passed by keyword; a third
    // positional argument is rejected.
    bind(m, "datetime_column_distribution",
         fn(m, "datetime_column_distribution", &datetime_column_distribution, py::arg("df"), py::arg("series_name"),
            py::kw_only(), py::arg("statistics") = py::none(), py::arg("labels") = py::none()),
         {"embeddable_plain_blocking"});
}

void define_columns_list(py::module_& m) {
    // The base class is fetched with the decorator lookup, so it must be in the module before this
    // runs; if it is absent, the import stops with a NameError.
    vb::ClassBuilder c(m, "ColumnsList", vb::bases(decorator(m, "AsyncEmbeddable")));
    c.doc("\n    Create a list of buttons, one button for each column. With a click on a button, a summary\n"
          "    for that column opens up.\n    ");
    // The defaults allow any argument to be left out, and columns_list_init reads None as a
    // choice: no labels gives no buttons, no parent_tabs shows summaries below, and no positions
    // means they are worked out from the labels.
    c.def("init_embeddable", &columns_list_init, py::arg("self"), py::arg("df") = py::none(),
          py::arg("df_column_indices") = py::none(), py::arg("framekeeper") = py::none(),
          py::arg("parent_tabs") = py::none(), py::arg("df_column_positions") = py::none());
    c.finish();
}

void define_over_time(py::module_& m) {
    bind(m, "over_time",
         documented(m, "over_time", &over_time, py::arg("df"), py::arg("x"),
            "Display the values in column x over time: a bivariate plot with column x on the y-axis and the\n"
            "values of a datetime column on the x-axis, for each datetime column that exists in df."),
         {"embeddable_plain_async", "high_level_function"});
}

}  // namespace scaffolding
}  // namespace ovalis
