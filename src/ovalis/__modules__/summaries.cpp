// Column summaries of the exploration module: lazily loaded tab and accordion
// rows, the glimpse table's rows, the columns list entry, column existence
// checks, and the tabbed summary of one column with its summary frame, small
// summary table and value distributions.
#include "classification_common.hpp"

namespace ovalis {

using namespace views;

namespace {

// ----------------------------------------------------------- lazy collections

void maybe_load_content(py::list loaded_contents, py::list callbacks, py::list placeholders,
                        py::object index) {
    // an accordion reports "no page" when its open page is closed
    if (index.is_none()) return;
    if (!loaded_contents[index].is_none()) return;
    try {
        callbacks[index]();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        // shown (and logged) in the page like any view that fails; selecting
        // the page again tries once more
        py::object error = e.value();
        placeholders[index].attr("children") =
            list_of({vb::attr("vireolib.ovalis.base", "_error_widget")(error, "lazy_collection")});
        return;
    }
    loaded_contents[index] = py::bool_(true);
}

void selected_index_change(py::object maybe_load, py::object change) { maybe_load(change["new"]); }

py::object lazy_collection(py::object collection_object, py::object contents,
                           py::object render_first_content, py::kwargs) {
    py::list initial_contents, loaded_contents, callbacks;
    for (auto descriptor : contents) {
        py::object content = descriptor["content"];
        initial_contents.append(content[py::int_(0)]);
        callbacks.append(content[py::int_(1)]);
        loaded_contents.append(py::none());
    }
    py::object collection = collection_object();
    collection.attr("selected_index") = py::none();
    py::module_ m = vb::import(kModule);
    py::object maybe_load =
        closure(function(m, "maybe_load_content", &maybe_load_content),
                "lazy_collection.<locals>.maybe_load_content",
                py::make_tuple(loaded_contents, callbacks, initial_contents));
    py::object observer =
        closure(function(m, "selected_index_change", &selected_index_change),
                "lazy_collection.<locals>.selected_index_change", py::make_tuple(maybe_load));
    collection.attr("observe")(observer, "names"_a = "selected_index");
    collection.attr("children") = initial_contents;
    py::list titles;  // set at once: one message to the browser, not one per page
    for (auto descriptor : contents) {
        py::object title = descriptor["title"];
        titles.append(title.is_none() ? py::str("") : title);
    }
    collection.attr("titles") = py::tuple(titles);
    if (vb::truthy(render_first_content)) collection.attr("selected_index") = py::int_(0);
    return collection;
}

// ------------------------------------------------------------ existence checks

bool columns_do_not_exist(py::object df, py::object columns_list) {
    try {
        // selected from none of the rows: the same labels, no column copied
        py::object selected = G("columns_by_label")(df.attr("iloc")[py::slice(0, 0, 1)], columns_list);
        (void)selected;
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_KeyError)) return true;
        throw;
    }
    return false;
}

py::object columns_missing_error(py::object df, py::object columns_list, py::object context) {
    for (auto item : columns_list) {
        py::object column = py::reinterpret_borrow<py::object>(item);
        try {
            py::object selected = G("columns_by_label")(df, list_of({column}));
            (void)selected;
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_KeyError)) throw;
            // the lead-in is the caller's own text; the label comes from the data
            std::string message = "<b>" + vb::s(context) + "</b><br>The column '" + html_text(column) +
                                  "' does not exist in the dataframe (anymore).";
            return G("notification")(py::str(message), "type"_a = "error");
        }
    }
    vb::raise(PyExc_Exception, "Could not create the columns_missing_error");
}

// ------------------------------------------------------- tabbed column summary

const char* distribution_for(py::object series) {
    // complex numbers have no order: no histogram, no statistics
    if (vb::truthy(vb::attr("pandas.api.types", "is_complex_dtype")(series)))
        return "unsupported_dtype_distribution";
    if (vb::truthy(G("is_binary")(series)) || vb::truthy(G("is_bool_dtype")(series)))
        return "column_boolean_distribution";
    if (vb::truthy(G("is_datetime64_any_dtype")(series))) return "datetime_column_distribution";
    if (vb::truthy(G("is_numeric")(series))) return "column_numeric_distribution";
    if (vb::truthy(G("is_object")(series)) || vb::truthy(G("is_dtype_timedelta")(series)))
        return "column_object_distribution";
    return "unsupported_dtype_distribution";
}

// The label of the column at `position` of a view's frame as the user gave
// it: `labels` are the user's labels of a frame with labels of the view's
// own (None: the frame's labels are the user's, and `position` is one).
py::object shown_label(py::object labels, py::object position) {
    if (labels.is_none()) return position;
    return vb::attr("vireolib._labels", "label_at")(labels, position);
}

// `frame` with its notes on the columns that `with_hashable_values` changed
// (kept in its attrs by label) naming each column by `rename(label)`, which
// gives the column's labels in the frame relabelled.
template <class Rename>
void rename_changed_columns(py::object frame, Rename rename) {
    py::dict attrs(frame.attr("attrs"));
    py::object texts_key = vb::attr("vireolib.ovalis.utils", "TEXTS_ATTRS_KEY");
    py::object dtypes_key = vb::attr("vireolib.ovalis.utils", "DTYPES_ATTRS_KEY");
    if (!attrs.contains(texts_key) && !attrs.contains(dtypes_key)) return;
    py::dict renamed;
    for (auto item : attrs) {
        py::object key = py::reinterpret_borrow<py::object>(item.first);
        py::object value = py::reinterpret_borrow<py::object>(item.second);
        if (vb::eq(key, texts_key)) {
            py::list named;
            for (auto label : value)
                for (auto now : rename(py::reinterpret_borrow<py::object>(label))) named.append(now);
            value = named;
        } else if (vb::eq(key, dtypes_key)) {
            py::list named;
            for (auto pair : value)
                for (auto now : rename(py::object(pair[py::int_(0)]))) named.append(py::make_tuple(now, pair[py::int_(1)]));
            value = named;
        }
        renamed[key] = value;
    }
    frame.attr("attrs") = renamed;
}

// The user's frame with labels of the view's own (0, 1, ...): a shallow
// frame over the same columns; its notes on changed columns (a frame that
// another view handed on) name them by position too.
py::object inner_frame(py::object df) {
    py::object inner = vb::attr("vireolib._labels", "with_inner_labels")(df);
    py::object columns = df.attr("columns");
    rename_changed_columns(inner, [&](py::object label) {
        return py::list(vb::attr("vireolib._labels", "positions_at_entry")(columns, label));
    });
    return inner;
}

// `inner` (a frame with labels of a view's own) under the user's `labels`
// again, for the views of the user's frame that a summary opens: a shallow
// frame over the same columns.
py::object with_user_labels(py::object inner, py::object labels) {
    py::object frame = inner.attr("copy")("deep"_a = false);
    frame.attr("columns") = labels;
    rename_changed_columns(frame, [&](py::object position) { return list_of({shown_label(labels, position)}); });
    return frame;
}

void column_summary_init_embeddable(py::object self, py::object df, py::object column,
                                    py::object target, py::object position, py::kwargs kwargs) {
    // the one reading of the user's labels (a click gives the position it
    // shows): below, the frame with labels of the view's own and positions
    py::object columns = df.attr("columns");
    py::list at = position.is_none() ? py::list(vb::attr("vireolib._labels", "positions_at_entry")(columns, column))
                                     : list_of({position});
    if (py::len(at) > 0) column = shown_label(columns, at[0]);
    py::list target_at;
    if (!target.is_none()) {
        target_at = vb::attr("vireolib._labels", "positions_at_entry")(columns, target);
        if (py::len(target_at) > 0) target = shown_label(columns, target_at[0]);
    }
    // the target enters the hint as a code literal, like the column
    std::string target_function_hint;
    if (!target.is_none()) target_function_hint = ", target=" + vb::s(code_literal(target));
    // (to vro.plot None is no column: a column labelled None has its summary by name)
    std::string line = std::string(column.is_none() ? "vro.column_summary(" : "vro.plot(") + df_old() + ", " +
                       vb::s(code_literal(column)) + target_function_hint + ")";
    py::object function_hint_ = G("get_function_hint")(py::str(line), **kwargs);
    if (py::len(at) == 0) {
        // the lead-in is the view's own text; the label comes from the data
        std::string message = "<b>Error when trying to show the Column Summary:</b><br>The column '" +
                              html_text(column) + "' does not exist in the dataframe (anymore).";
        self.attr("set_content")(G("notification")(py::str(message), "type"_a = "error"));
        return;
    }
    if (py::len(at) > 1) {  // the label names several columns
        std::string message = "<b>Error when trying to show the Column Summary:</b><br>The label '" +
                              html_text(column) + "' names " + std::to_string(py::len(at)) +
                              " columns of the dataframe: give each column its own name to see its summary.";
        self.attr("set_content")(function_hint_, G("notification")(py::str(message), "type"_a = "error"));
        return;
    }
    position = at[0];
    py::object inner = inner_frame(df);
    // lists, dicts, ... (which cannot be hashed) are counted and shown as
    // their texts, as the glimpse and the pair views show them
    inner = G("with_hashable_values")(inner, list_of({position}));
    py::object series = inner.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()), position)];
    py::object view = G(distribution_for(series));
    py::object summary_function = G("generic_summary")(view, **kwargs);
    // a target that names no column or several is left to the view of the pair
    py::object target_position = py::len(target_at) == 1 ? py::object(target_at[0]) : py::object(py::none());
    py::object tabbed_layout = G("generic_column_summary_tabbed")(
        inner, position, summary_function, "target"_a = target_position, "labels"_a = columns,
        "shown_target"_a = target, **kwargs);
    self.attr("set_content")(function_hint_, tabbed_layout);
}

py::object unsupported_dtype_distribution(py::object df, py::object series_name, py::object,
                                          py::object outlet, py::object, py::object, py::object labels,
                                          py::kwargs) {
    py::object data_type = column_of(df, series_name).attr("dtype");
    std::string t = html_text(data_type);
    std::string message =
        "Column <b>" + html_text(shown_label(labels, series_name)) + "</b> is of data type <b>" + t + "</b>." +
        "\n            We currently don't support the data type <b>" + t + "</b>. If you'd" +
        "\n            like us to support it, please" +
        "\n            <a href=\"mailto:support@vireolib.org?subject=Support of " + t +
        "&body=Please add support for " + t + ". For data type " + t +
        ", I'd like to see [what would you like to see?]\">" +
        "\n                send us an email\n            </a>.";
    py::object final_output = G("notification")(py::str(message), "type"_a = "error");
    outlet.attr("children") = list_of({final_output});
    return outlet;
}

// ----------------------------------------------------------- summary frame

// The number of distinct values of a column: from the view's shared
// statistics of the column when it has them (counted once per view).
py::object distinct_count(py::object statistics, py::object series) {
    if (statistics.is_none()) return G("category_count")(series);
    return statistics.attr("distinct_count")(G("category_count"));
}

py::object generic_summary_frame(py::object column_distribution_function, py::object df,
                                 py::object series_name, py::object target, py::object outlet,
                                 py::object, py::object statistics, py::object labels, py::kwargs kwargs) {
    py::dict shared;  // the view's statistics of the column, handed on when it has them
    if (!statistics.is_none()) shared["statistics"] = statistics;
    // (the user's labels of a frame with labels of the view's own)
    if (!labels.is_none()) shared["labels"] = labels;
    py::object summary = G("column_small_summary")(df, series_name, **shared, **kwargs);
    py::object spacer = G("VSpace")("xxxl");
    py::object series = column_of(df, series_name);
    std::string class_ = vb::s(G("semantic_column_class")(series));
    py::object html = G("widgets").attr("HTML");
    py::object distribution;
    if (class_ == "empty") {
        distribution = html("The column is empty - there are no values<br><br>");
    } else if (class_ == "only_nans") {
        distribution = html("There are only missing values<br><br>");
    } else if (class_ == "constant") {
        py::object value = series.attr("dropna")().attr("iloc")[py::int_(0)];
        distribution = html(py::str("The column only contains a single, constant value:<br><code>" +
                                    html_text(value) + "</code><br><br>"));
    } else {
        distribution = column_distribution_function(df, series_name, "target"_a = target, **shared, **kwargs);
    }
    outlet.attr("children") = list_of({summary, spacer, distribution});
    return outlet;
}

py::object generic_summary(py::object column_distribution_function, py::kwargs) {
    py::module_ m = vb::import(kModule);
    py::object frame = function(m, "generic_summary", &generic_summary_frame,
                                py::arg("column_distribution_function"), py::arg("df"),
                                py::arg("series_name"), py::arg("target") = py::none(),
                                py::arg("outlet") = py::none(), py::arg("loading") = py::none(),
                                py::arg("statistics") = py::none(), py::arg("labels") = py::none());
    py::object bound = closure(frame, "generic_summary", py::make_tuple(column_distribution_function));
    return G("embeddable_with_outlet_blocking")(bound);
}

// ------------------------------------------------------- column summary tabs

long number_of_datetime_columns(py::object df) {
    long n = 0;
    for (auto dtype : df.attr("dtypes"))
        if (vb::s(dtype).rfind("datetime", 0) == 0) ++n;
    return n;
}

// The tabs of the summary of the column `series_name` of `df`. A frame with
// labels of the view's own comes with the user's `labels` (the column and
// the target are positions then, `shown_target` the target as the user gave
// it): the tabs of the column read it by position and show the user's
// labels; the views of pairs and the predictors open on the user's frame,
// from the column's and the target's labels (which name one column each).
py::object generic_column_summary_tabbed(py::object df, py::object series_name,
                                         py::object summary_function, py::object target,
                                         py::object outlet, py::object, py::object labels,
                                         py::object shown_target, py::kwargs kwargs) {
    py::object series = column_of(df, series_name);
    bool is_numeric_column = vb::truthy(G("is_numeric")(series)) && !vb::truthy(G("is_binary")(series));
    bool is_datetime_column = vb::truthy(G("is_datetime64_any_dtype")(series));
    bool show_categoric_overview = is_numeric_column || is_datetime_column;
    py::dict own;  // what the tabs of the column take beside it
    if (!labels.is_none()) own["labels"] = labels;
    py::object frame = labels.is_none() ? df : with_user_labels(df, labels);
    py::object column = shown_label(labels, series_name);
    if (labels.is_none()) shown_target = target;

    py::object lazy = G("new_lazy_widget_decorator");
    // the overview and the categoric overview count the column's values once
    py::object statistics = G("ColumnStatistics")(series);
    py::list tab_contents;
    tab_contents.append(page(py::str("Overview"), lazy(summary_function, df, series_name, "target"_a = target,
                                                       "statistics"_a = statistics, **own, **kwargs)));
    if (show_categoric_overview) {
        py::object categoric_summary_function =
            G("generic_summary")(G("column_object_distribution"), **kwargs);
        tab_contents.append(page(py::str("Categoric overview"),
                                 lazy(categoric_summary_function, df, series_name, "target"_a = target,
                                      "statistics"_a = statistics, **own, **kwargs)));
    }
    if (vb::len(series) - statistics.attr("valid_count")() > py::int_(0))
        tab_contents.append(page(py::str("Missing values"),
                                 lazy(G("missing_values"), df, series_name, **own, **kwargs)));
    bool other_target = !shown_target.is_none() &&
                        (labels.is_none() ? !same_label(df.attr("columns"), target, series_name)
                                          : target.is_none() || !vb::eq(target, series_name));
    if (other_target)
        tab_contents.append(page(py::str("vs Target"),
                                 lazy(G("compare"), frame, column, shown_target, **kwargs)));
    if (number_of_datetime_columns(df) > 0 && !is_datetime_column)
        tab_contents.append(page(py::str("Over time"), lazy(G("over_time"), frame, column, **kwargs)));
    tab_contents.append(page(py::str("Bivariate plots"),
                             lazy(G("bivariate_plot"), frame, column, **kwargs)));
    if (!is_datetime_column)
        tab_contents.append(page(py::str("Predictors"), lazy(G("predictors"), frame, column, **kwargs)));
    py::object tabs_widget = G("lazy_tabs")(tab_contents);
    outlet.attr("children") = list_of({tabs_widget});
    return outlet;
}

// ------------------------------------------------------------ small summary

// a Python int of any size (a share far above 100 is no C int)
py::object percent_of_max(py::object value_list, py::object max_value, py::kwargs) {
    py::object max_count = vb::builtin("max")(value_list);
    py::object max_ratio = max_count / max_value;
    return vb::builtin("int")(max_ratio * py::int_(100));
}

// Values and column titles of a styled table come from the data: shown as
// text, never as markup.
// Their numbers read as pandas shows them.
py::object escaped(py::object style) {
    return style.attr("format")(number_formats(style.attr("data")), "escape"_a = "html")
        .attr("format_index")("escape"_a = "html", "axis"_a = 1);
}

py::dict white_cells() {
    py::dict d;
    d["background-color"] = "white";
    return d;
}

py::object column_small_summary(py::object df, py::object series_name, py::object outlet, py::object,
                                py::object statistics, py::object labels, py::kwargs kwargs) {
    py::object widgets = G("widgets");
    py::object header = widgets.attr("HTML")(py::str("<h4>\"" + html_text(shown_label(labels, series_name)) + "\"</h4>"));
    py::str missing_values_column_name("Missing values"), uniques_column_name("Uniques");

    py::object series = column_of(df, series_name);
    py::object dtype = G("given_dtype")(df, series_name);  // a column of lists is an object column
    py::object unique_n = distinct_count(statistics, series);
    py::object rows = df.attr("shape")[py::int_(0)];
    py::object missing_count = statistics.is_none() ? G("missing_values_count")(df, series_name)
                                                    : rows - statistics.attr("valid_count")();
    py::object valid_count = rows - missing_count;

    py::object pd = G("pd");
    py::list titles = list_of({py::str("Pandas dtype"), py::str("Valid"), uniques_column_name,
                               missing_values_column_name});
    py::dict rename;
    rename[py::int_(0)] = text_of(shown_label(labels, series_name));
    py::object table = pd.attr("Series")(list_of({dtype, valid_count, unique_n, missing_count}),
                                         "index"_a = titles)
                           .attr("to_frame")()
                           .attr("rename")("columns"_a = rename)
                           .attr("T");
    // a frame without rows or a column without values has no shares: no bars
    bool has_rows = rows > py::int_(0);
    bool has_valid = valid_count > py::int_(0);
    py::object missing_width = py::int_(100);
    if (has_rows) missing_width = py::int_(100) - G("percent_of_max")(list_of({missing_count}), rows);
    py::object uniques_width = py::float_(0.0);
    if (has_valid) uniques_width = (unique_n / valid_count) * py::int_(100);

    bool nothing_missing = vb::eq(missing_count, py::int_(0));
    py::object style = table.attr("style").attr("hide")("axis"_a = "index");
    style = escaped(style);
    style = style.attr("bar")("subset"_a = list_of({missing_values_column_name}),
                              "color"_a = G("COLOR_GREEN"), "align"_a = "mid", "width"_a = missing_width);
    style = style.attr("set_properties")(**white_cells());
    // the missing values' cell green or red (set_properties styles the cells
    // of a subset in one step, a row-wise apply calls back for each row)
    py::dict missing_fill;
    missing_fill["background-color"] = nothing_missing ? G("COLOR_GREEN") : G("COLOR_RED");
    style = style.attr("set_properties")("subset"_a = list_of({missing_values_column_name}), **missing_fill);
    style = style.attr("bar")("subset"_a = list_of({uniques_column_name}),
                              "color"_a = G("COLOR_BLUE_LIGHT"), "align"_a = "mid",
                              "width"_a = uniques_width);
    py::object output = G("return_styled_df_as_widget")(style);
    py::list children = list_of({header, G("VSpace")("sm"), output});
    if (missing_count > py::int_(0)) {
        py::object toggle = G("create_toggle_output")(
            "missing values", G("new_lazy_widget_decorator")(G("missing_values"), df, series_name,
                                                             "labels"_a = labels, **kwargs));
        children.append(widgets.attr("VBox")(vb::list_copy(toggle)));
    }
    outlet.attr("children") = children;
    return outlet;
}

// --------------------------------------------------------- value distributions

// value counts of a column (missing values dropped, most frequent first) as a
// frame: the values under `value_title`, their counts under "Count", their
// share of the non-missing values under "%", and, with `running`, the running
// totals of both.  Built in one go (no column set on a frame afterwards).
py::object value_table(py::object series, py::object value_title, bool running, py::object statistics) {
    py::object counts;
    if (statistics.is_none()) {
        counts = series.attr("value_counts")("dropna"_a = true);
        counts = counts[counts.attr("__gt__")(0)];  // a categorical's absent categories
    } else {
        counts = statistics.attr("value_counts")();
    }
    py::object count_values = counts.attr("to_numpy")();
    py::object present = statistics.is_none() ? series.attr("count")() : statistics.attr("valid_count")();
    py::object share = count_values * py::float_(100.0) / present;
    py::dict columns;
    columns[value_title] = counts.attr("index");
    columns[py::str("Count")] = count_values;
    columns[py::str("%")] = share;
    if (running) {
        columns[py::str("Cum. count")] = count_values.attr("cumsum")();
        columns[py::str("Cum. %")] = share.attr("cumsum")();
    }
    return G("pd").attr("DataFrame")(columns);
}

// The grid of every value count of a column, as the summary's table
// counts them: it keeps the values and their counts, and makes the shares
// and running totals of a page when the page is drawn.
py::object all_value_counts(py::object series, py::object value_title, py::kwargs kwargs) {
    return G("preview")(vb::attr("vireolib.ovalis.utils", "value_counts_rows")(series, value_title), **kwargs);
}

py::object column_object_distribution(py::object df, py::object series_name, py::object,
                                      py::object outlet, py::object, py::object statistics, py::object,
                                      py::kwargs kwargs) {
    py::object series = column_of(df, series_name);
    long categories_count_ = py::cast<long>(distinct_count(statistics, series));
    long shown_categories = categories_count_ > 10 ? 10 : categories_count_;
    std::string header = categories_count_ > 10
                             ? "Top " + std::to_string(shown_categories) + " values of column"
                             : "All value counts of column";
    py::object values_df = value_table(series, py::str(header), true, statistics);

    py::object style = values_df.attr("head")(10).attr("style");
    style = style.attr("bar")("subset"_a = list_of({py::str("Count")}), "color"_a = G("COLOR_BLUE_LIGHT"),
                              "align"_a = "mid");
    if (shown_categories > 0) {
        // the last shown running share; rounding can put it a hair above 100
        // (taken from its column: a row of values that are complex numbers is complex)
        double width = py::cast<double>(
            values_df[py::str("Cum. %")].attr("iloc")[py::int_(shown_categories - 1)]);
        if (width > 100.0) width = 100.0;
        style = style.attr("bar")("subset"_a = list_of({py::str("Cum. %")}), "width"_a = width,
                                  "color"_a = G("COLOR_BLUE_LIGHT"), "align"_a = "mid");
    }
    py::dict formats;
    formats["%"] = "{:.1f}";
    formats["Cum. %"] = "{:.1f}";
    style = style.attr("format")(number_formats(values_df, formats), "escape"_a = "html")
                .attr("format_index")("escape"_a = "html", "axis"_a = 1);
    style = style.attr("set_properties")(**white_cells());
    style = style.attr("hide")("axis"_a = "index");
    py::list children = list_of({G("return_styled_df_as_widget")(style)});
    if (categories_count_ > 10) {
        // (counted again when opened: until then the view keeps the rows it
        // shows, not a table of every distinct value)
        py::object toggle = G("create_toggle_output")(
            "all value counts", G("new_lazy_widget_decorator")(G("all_value_counts"), series, py::str(header),
                                                               **kwargs));
        children.append(G("widgets").attr("VBox")(vb::list_copy(toggle)));
    }
    outlet.attr("children") = children;
    return outlet;
}

py::object column_boolean_distribution(py::object df, py::object series_name, py::object,
                                       py::object outlet, py::object, py::object statistics, py::object labels,
                                       py::kwargs) {
    py::object series = column_of(df, series_name);
    py::object values_df = value_table(series, py::str("'" + text(shown_label(labels, series_name)) + "' value"),
                                       false, statistics);
    py::object style = values_df.attr("style");
    style = style.attr("bar")("subset"_a = list_of({py::str("Count")}), "color"_a = G("COLOR_BLUE_LIGHT"),
                              "align"_a = "mid");
    style = style.attr("set_properties")(**white_cells());
    style = escaped(style.attr("hide")("axis"_a = "index"));
    outlet.attr("children") = list_of({G("return_styled_df_as_widget")(style)});
    return outlet;
}

py::object numeric_stats_dense(py::object df, py::object series_name, py::object outlet, py::object,
                               py::kwargs) {
    py::object dist_stats = G("return_styled_df_as_widget")(G("numeric_dist_stats_df")(df, series_name));
    py::object pos_neg_stats = G("return_styled_df_as_widget")(G("numeric_pos_neg_stats_df")(df, series_name));
    outlet.attr("children") = list_of({dist_stats, pos_neg_stats});
    return outlet;
}

// ---------------------------------------------------------------- columns list

py::object open_summary(py::object column_summary, py::object column, py::object framekeeper,
                        py::object parent_tabs, py::object) {
    py::object view = column_summary("column"_a = column, "framekeeper"_a = framekeeper,
                                     "parent_tabs"_a = parent_tabs);
    return view.attr("render_in")(parent_tabs);
}

py::object open_univariate_summary_callback(py::object column, py::object framekeeper,
                                            py::object parent_tabs) {
    py::object column_summary = vb::attr("vireolib.viz", "ColumnSummary");
    py::module_ m = vb::import(kModule);
    return closure(function(m, "<lambda>", &open_summary), "open_univariate_summary_callback.<locals>.<lambda>",
                   py::make_tuple(column_summary, column, framekeeper, parent_tabs));
}

// Outside a frame's interface there are no tabs to open a summary in: a
// click shows the column's summary in the box `details` below the view.
py::object open_summary_below(py::object details, py::object df, py::object column,
                              py::object position, py::object framekeeper, py::object) {
    // a label that several columns carry: the summary of the clicked one, on
    // the frame without the others of that label (compared by position: no
    // label is looked up)
    py::list same = vb::attr("vireolib._labels", "positions_sharing")(df.attr("columns"), position);
    if (py::len(same) > 1) {
        py::list keep;
        Py_ssize_t n = py::len(df.attr("columns"));
        for (Py_ssize_t i = 0; i < n; ++i) {
            py::int_ at(i);
            if (vb::eq(at, position) || !same.contains(at)) keep.append(at);
        }
        // (over the user's columns: pandas 2's df.iloc[:, keep] copies them)
        df = vb::attr("vireolib._labels", "columns_by_position")(df, keep);
        framekeeper = keeper_by_position(framekeeper, df, keep);  // (its hint takes that frame)
        position = keep.attr("index")(position);
    }
    // the summary in place of the one an earlier click showed
    show_view_below(details, [&] {
        return G("column_summary")(df, column, "position"_a = position, "framekeeper"_a = framekeeper);
    });
    return py::none();
}

py::object columns_list_for(py::object df, py::dict kwargs, py::object df_column_indices,
                            py::object df_column_positions) {
    return G("ColumnsList")(df, "df_column_indices"_a = df_column_indices,
                            "df_column_positions"_a = df_column_positions, **kwargs);
}

py::object columns(py::object df, py::object target, py::object outlet, py::object, py::kwargs kwargs) {
    // the one reading of the target's label (a datetime names the column
    // labelled with that Timestamp, as in the other views)
    py::list target_at;
    if (!target.is_none()) {
        target_at = vb::attr("vireolib._labels", "positions_at_entry")(df.attr("columns"), target);
        if (py::len(target_at) > 0) target = shown_label(df.attr("columns"), target_at[0]);
    }
    std::string line = "vro.columns(" + df_old() + ")";
    if (!target.is_none())
        line = "vro.columns(" + df_old() + ", target=" + vb::s(code_literal(target)) + ")";
    py::object hint = G("get_function_hint")(py::str(line), **kwargs);
    if (!target.is_none() && target_at.empty())
        vb::raise(PyExc_Exception, "Target column " + vb::s(target) +
                                       " is not included in the dataframe columns " +
                                       vb::s(df.attr("columns")));
    if (py::len(target_at) > 1) {  // the label names several columns
        std::string message = "<b>Error when trying to show the Columns:</b><br>The label '" +
                              html_text(target) + "' names " + std::to_string(py::len(target_at)) +
                              " columns of the dataframe: give each column its own name to take it as "
                              "the target.";
        outlet.attr("children") = list_of({hint, G("notification")(py::str(message), "type"_a = "error")});
        return outlet;
    }
    py::module_ m = vb::import(kModule);
    py::object on_render = closure(function(m, "<lambda>", &columns_list_for), "columns.<locals>.<lambda>",
                                   py::make_tuple(df, py::dict(kwargs)));
    py::object reducer = G("ColumnsReducer")("df"_a = df, "max_columns"_a = 100, "with_positions"_a = true,
                                             "on_render"_a = on_render, **kwargs);
    outlet.attr("children") = list_of({hint, reducer});
    return outlet;
}

}  // namespace

py::object summary_below_callback(py::object details, py::object df, py::object column,
                                  py::object position, py::object framekeeper) {
    py::module_ m = vb::import(kModule);
    return closure(function(m, "open_summary_below", &open_summary_below), "open_summary_below",
                   py::make_tuple(details, df, column, position, framekeeper));
}

// --------------------------------------------------------------- glimpse rows

py::object glimpse_table_init_embeddable(py::object self, py::object df,
                                         py::object df_column_indices, py::object framekeeper,
                                         py::object parent_tabs, py::object df_column_positions,
                                         py::kwargs) {
    constexpr long SAMPLE_SIZE = 10000;
    // without tabs (outside a frame's interface) a row's summary shows below the rows
    py::object details = py::none();
    if (parent_tabs.is_none()) details = G("widgets").attr("VBox")();
    self.attr("add_class")("vireolib-glimpse-table");
    py::list output = list_of({G("GlimpseHeader")()});
    long n_rows = py::cast<long>(df.attr("shape")[py::int_(0)]);
    bool asymptotic_loading = n_rows > SAMPLE_SIZE;
    py::object init_df = df;
    if (asymptotic_loading) {
        py::object seed = G("get_option")("global.random_seed");
        py::object state = G("np").attr("random").attr("RandomState")(seed);
        py::object positions = state.attr("choice")(n_rows, "size"_a = SAMPLE_SIZE);
        init_df = df.attr("take")(positions);
    }
    // Each row shows the column at its position: a label may name several
    // columns. The chooser hands over the chosen positions; otherwise the
    // labels come in column order and a repeated label stands for its next
    // column not shown yet.
    py::set shown;
    py::list positions, given(df_column_indices);
    py::list each = df_column_positions.is_none() ? label_positions_of_each(df.attr("columns"), given) : py::list();
    if (!df_column_positions.is_none()) positions = py::list(df_column_positions);
    else for (size_t k = 0; k < each.size(); ++k) {
        py::object label = given[k];
        py::object position = py::none();
        for (auto candidate : py::list(each[k])) {
            if (shown.contains(candidate)) continue;
            position = py::reinterpret_borrow<py::object>(candidate);
            break;
        }
        if (position.is_none()) vb::raise(PyExc_KeyError, label);
        shown.add(position);
        positions.append(position);
    }
    // the statistics read a one-column frame of the column at that position,
    // labelled 0, which knows the data type of the user's column
    auto column_at = [](py::object frame, py::object position) { return G("column_frame_at")(frame, position); };
    py::int_ column(0);
    py::list rows;  // in the order of the labels: two labels may print alike
    Py_ssize_t index = 0;
    for (auto item : df_column_indices) {
        py::object position = positions[index++];
        py::str name = label_text(item);
        py::object values = column_at(init_df, position);
        py::str dtype = vb::str(G("given_dtype")(values, column));
        py::tuple uniques = self.attr("uniques")(values, column);
        py::tuple missings = self.attr("missings")(values, column);
        py::object row = G("GlimpseRow")("name"_a = name, "dtype"_a = dtype,
                                         "unique_count"_a = uniques[0], "unique_percent"_a = uniques[1],
                                         "missings_count"_a = missings[0],
                                         "missings_percent"_a = missings[1],
                                         "sample_size"_a = SAMPLE_SIZE,
                                         "loading"_a = asymptotic_loading);
        if (details.is_none())
            row.attr("on_click")(G("open_univariate_summary_callback")(name, framekeeper, parent_tabs));
        else
            row.attr("on_click")(summary_below_callback(details, df, df.attr("columns")[position], position, framekeeper));
        output.append(row);
        rows.append(row);
        self.attr("set_content")(*output);
    }
    if (!details.is_none()) {
        output.append(details);
        self.attr("set_content")(*output);
    }
    if (asymptotic_loading) {
        Py_ssize_t position = 0;
        for (auto item : positions) {
            py::object values = column_at(df, py::reinterpret_borrow<py::object>(item));
            py::object row = rows[position++];
            py::tuple uniques = self.attr("uniques")(values, column);
            py::tuple missings = self.attr("missings")(values, column);
            row.attr("set_unique_and_missings")("unique_count"_a = uniques[0],
                                                "unique_percent"_a = uniques[1],
                                                "missings_count"_a = missings[0],
                                                "missings_percent"_a = missings[1]);
            row.attr("loading") = false;
        }
    }
    return py::none();
}

void define_column_summaries(py::module_& m) {
    m.attr("lazy_collection") =
        function(m, "lazy_collection", &lazy_collection,
                 "A tab or accordion widget whose pages are loaded on their first selection.",
                 py::arg("collection_object"),
                 py::arg("contents"), py::arg("render_first_content"));
    m.attr("percent_of_max") =
        function(m, "percent_of_max", &percent_of_max, py::arg("value_list"), py::arg("max_value"));
    m.attr("open_univariate_summary_callback") =
        function(m, "open_univariate_summary_callback", &open_univariate_summary_callback,
                 py::arg("column"), py::arg("framekeeper"), py::arg("parent_tabs"));
    auto outlet_view = [&m](const char* name, auto fn) {
        bind_decorated(m, name,
                       function(m, name, fn, py::arg("df"), py::arg("series_name"),
                                py::arg("target") = py::none(), py::arg("outlet") = py::none(),
                                py::arg("loading") = py::none(), py::arg("statistics") = py::none(),
                                py::arg("labels") = py::none()),
                       {"embeddable_with_outlet_blocking"});
    };
    outlet_view("column_object_distribution", &column_object_distribution);
    m.attr("all_value_counts") = function(m, "all_value_counts", &all_value_counts, py::arg("series"),
                                          py::arg("value_title"));
    bind_decorated(m, "generic_column_summary_tabbed",
                   function(m, "generic_column_summary_tabbed", &generic_column_summary_tabbed,
                            py::arg("df"), py::arg("series_name"), py::arg("summary_function"),
                            py::arg("target") = py::none(), py::arg("outlet") = py::none(),
                            py::arg("loading") = py::none(), py::arg("labels") = py::none(),
                            py::arg("shown_target") = py::none()),
                   {"embeddable_with_outlet_blocking"});
    bind_decorated(m, "column_small_summary",
                   function(m, "column_small_summary", &column_small_summary, py::arg("df"),
                            py::arg("series_name"), py::arg("outlet") = py::none(),
                            py::arg("loading") = py::none(), py::arg("statistics") = py::none(),
                            py::arg("labels") = py::none()),
                   {"embeddable_with_outlet_blocking"});
    outlet_view("column_boolean_distribution", &column_boolean_distribution);
    outlet_view("unsupported_dtype_distribution", &unsupported_dtype_distribution);
    m.attr("generic_summary") = function(m, "generic_summary", &generic_summary,
                                         py::arg("column_distribution_function"));
    bind_decorated(m, "numeric_stats_dense",
                   function(m, "numeric_stats_dense", &numeric_stats_dense, py::arg("df"),
                            py::arg("series_name"), py::arg("outlet") = py::none(),
                            py::arg("loading") = py::none()),
                   {"embeddable_with_outlet_blocking"});
    m.attr("columns_do_not_exist") = function(m, "columns_do_not_exist", &columns_do_not_exist,
                                              py::arg("df"), py::arg("columns_list"));
    m.attr("columns_missing_error") =
        function(m, "columns_missing_error", &columns_missing_error, py::arg("df"),
                 py::arg("columns_list"), py::arg("context") = "Error:");

    vb::ClassBuilder summary(m, "column_summary_with_tabs", vb::bases(m.attr("Embeddable")));
    summary.def("init_embeddable", &column_summary_init_embeddable, py::arg("self"), py::arg("df"),
                py::arg("column"), py::arg("target") = py::none(), py::arg("position") = py::none());
    summary.finish();

    bind_decorated(m, "columns",
                   function(m, "columns", &columns,
                            "One button per column of df; a click opens the column's summary.",
                            py::arg("df"), py::arg("target") = py::none(),
                            py::arg("outlet") = py::none(), py::arg("loading") = py::none()),
                   {"embeddable_with_outlet_async", "catch_empty_df", "user_exposed_function",
                    "high_level_function"});
}

}  // namespace ovalis
