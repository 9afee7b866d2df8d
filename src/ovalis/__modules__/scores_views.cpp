// The user views of the predictive power and correlation scores:
// `patterns` (score heatmap), `predictors` (ranked list for one target) and
// `correlations` (Pearson correlation heatmap).
#include "bivariate_common.hpp"

namespace ovalis {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace scores_views_parts {

using biv::closure;
using biv::define;
using biv::text;

namespace {

py::object widgets_attr(const char* name) { return G("widgets").attr(name); }

py::object new_progress_bar() {
    return widgets_attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
}

py::object click_notification() {
    return G("notification")("Click on a heatmap cell to inspect the relationship");
}

py::object code_hint(const char* function_name, py::kwargs kwargs) {
    py::str code = biv::concat({py::str(function_name), text(G("DF_OLD")), py::str(")")});
    return G("get_function_hint")(code, **kwargs);
}

// The positions of the columns that carry the labels `labels`, each column
// taken once in the order given; a label several columns carry stands for
// all of them, in the order of the frame.  Columns are told apart by
// position, not by label: NaN objects are not equal to each other, yet
// pandas gives each of them the columns labelled NaN.  The positions in
// `taken` are left out (and those given are added to it).  A label that
// names no column raises a KeyError.
py::list positions_of(py::handle df, py::handle labels, py::set taken = py::set()) {
    py::list positions;
    py::list each = label_positions_of_each(df.attr("columns"), labels);
    Py_ssize_t index = 0;
    for (auto label : labels) {
        py::list found = each[static_cast<size_t>(index++)];
        if (found.empty())
            vb::raise(PyExc_KeyError, vb::s(vb::format("{!r} is not a column of the DataFrame", label)).c_str());
        for (auto position : found) {
            if (taken.contains(position)) continue;
            taken.add(position);
            positions.append(position);
        }
    }
    return positions;
}

// Whether the column at `position` of `df` holds complex numbers: they have
// no order, so no score (augurix gives such a pair none).
bool is_complex_at(py::handle df, py::handle position) {
    return vb::truthy(vb::attr("pandas.api.types", "is_complex_dtype")(df.attr("dtypes").attr("iloc")[position]));
}

// `positions` without those of complex columns; `unordered` gets the labels
// of those, each once.
py::list ordered_only(py::handle df, py::list positions, py::list& unordered) {
    py::list kept;
    py::object columns = df.attr("columns");
    for (auto position : positions) {
        if (!is_complex_at(df, position)) {
            kept.append(position);
            continue;
        }
        py::object label = columns[position];
        bool named = false;
        for (auto seen : unordered) named = named || seen.is(label);
        if (!named) unordered.append(label);
    }
    return kept;
}

// The notes on columns of complex numbers, which get no score.
py::list complex_notes(py::list labels) {
    py::list notes;
    for (auto label : labels)
        notes.append(G("widgets").attr("HTML")(biv::concat(
            {py::str("The column '"), vb::html_escape(text(label)),
             py::str("' holds complex numbers, which have no order: it gets no score.")})));
    return notes;
}

// The score records of the pairs (feature position, target position) of
// `df`, as augurix yields them (the pairs spread over the machine's cores
// when there are many).
py::object score_pairs(py::handle df, py::list pairs) {
    return G("agx").attr("score_pairs")(df, pairs, "sample"_a = G("SAMPLE_FOR_SCORES"),
                                        "invalid_score"_a = G("PREDICTIVE_POWER_ERROR_SCORE"),
                                        "random_seed"_a = random_seed(), "catch_errors"_a = true);
}

// ------------------------------------------------------------ patterns ---

// The positions `chosen` with the columns of a label that several carry
// side by side, where the first of them is; `same_label` holds, for each
// position, the positions of the columns that carry its label.
py::list side_by_side(py::handle chosen, py::handle same_label) {
    py::list order, all(py::reinterpret_borrow<py::object>(chosen));
    py::list groups(py::reinterpret_borrow<py::object>(same_label));
    py::set taken;
    for (auto p : all) {
        if (taken.contains(p)) continue;
        for (auto same : py::list(groups[p])) {
            if (taken.contains(same) || !all.contains(same)) continue;
            taken.add(same);
            order.append(same);
        }
    }
    return order;
}

// The positions of the chosen columns: those given (the chooser's), else
// the columns of the labels given.
py::list chosen_at(py::handle df, py::handle df_column_indices, py::handle df_column_positions) {
    return df_column_positions.is_none() ? positions_of(df, df_column_indices) : py::list(py::reinterpret_borrow<py::object>(df_column_positions));
}

py::list scores_for_heatmap(py::object df, py::object df_column_indices, py::object progress,
                            py::object df_column_positions, py::kwargs) {
    // Only the shown cells are scored: every chosen column for every chosen
    // column, told apart by position (columns may share a label); columns of
    // complex numbers are left out.
    py::list unordered;
    py::list positions = ordered_only(df, chosen_at(df, df_column_indices, df_column_positions), unordered);
    py::object columns = df.attr("columns");
    py::list pairs;
    for (auto target : positions)
        for (auto feature : positions) pairs.append(py::make_tuple(feature, target));
    py::object records = score_pairs(df, pairs).attr("__iter__")();
    py::list heatmap_scores;
    Py_ssize_t n = py::len(positions);
    for (Py_ssize_t index = 0; index < n; ++index) {
        py::list summary_scores;
        for (auto feature : positions) {
            py::object record = records.attr("__next__")();
            summary_scores.append(py::dict("score"_a = record["augurix"],
                                           "feature"_a = columns[feature]));
        }
        heatmap_scores.append(py::dict("target"_a = columns[positions[index]],
                                       "scores"_a = summary_scores));
        if (!progress.is_none()) {
            progress.attr("value") = py::int_(index).attr("__truediv__")(py::int_(n));
        }
    }
    return heatmap_scores;
}

py::tuple coordinates_for_heatmap(py::object df, py::object heatmap_scores,
                                  py::object df_column_indices, py::kwargs) {
    (void)df;
    (void)df_column_indices;
    py::list rows, x;
    for (auto target_record : heatmap_scores) {
        py::list row;
        for (auto record : target_record["scores"]) row.append(record["score"]);
        rows.append(row);
        x.append(target_record["target"]);  // one label per scored column
    }
    rows.attr("reverse")();
    py::list y = vb::list_copy(x);
    y.attr("reverse")();
    return py::make_tuple(x, y, rows);
}

void augurix_heatmap_init_embeddable(py::object self, py::object df, py::object df_column_indices,
                                     py::object df_column_positions, py::kwargs kwargs) {
    py::object progress = new_progress_bar();
    self.attr("set_content")(progress, self.attr("loading"));
    py::object compare_outlet = widgets_attr("VBox")();
    py::object heatmap_scores = G("_scores_for_augurix_scores_heatmap_")(
        df, "df_column_indices"_a = df_column_indices, "progress"_a = progress,
        "df_column_positions"_a = df_column_positions);
    py::tuple xyz = G("_coordinates_for_augurix_scores_heatmap_")(
        df, heatmap_scores, "df_column_indices"_a = df_column_indices);
    // a click opens the pair by the positions of its columns: the x axis
    // lists the scored columns, the y axis the same from the bottom up
    py::list unordered;
    py::list positions = ordered_only(df, chosen_at(df, df_column_indices, df_column_positions), unordered);
    py::list rows_at = vb::list_copy(positions);
    rows_at.attr("reverse")();
    py::object heatmap = G("bivariate_scores_heatmap")(xyz[0], xyz[1], xyz[2], "df"_a = df,
                                                       "columns_at"_a = positions, "rows_at"_a = rows_at,
                                                       "compare_outlet"_a = compare_outlet,
                                                       **kwargs);
    py::object explanation = widgets_attr("HTML")(biv::concat(
        {py::str("Each cell shows the <b>"),
         text(G("link")(G("AUGURIX_REPO_LINK"), "Predictive Power Score")),
         py::str("</b> of the feature on the x axis for the target on the y axis.")}));
    py::list hint;
    hint.append(click_notification());
    show_below(compare_outlet, hint);  // (closed when a click shows a pair in its place)
    py::list content;
    content.append(explanation);
    content.append(heatmap);
    for (auto note : complex_notes(unordered)) content.append(note);
    content.append(compare_outlet);
    self.attr("set_content")(*content);
}

py::object render_augurix_heatmap(py::dict context, py::object df_column_indices, py::object chosen_positions) {
    py::dict kwargs(context["kwargs"]);
    py::object positions = chosen_positions.is_none() ? chosen_positions
                                                      : py::object(side_by_side(chosen_positions, context["same_label"]));
    return G("AugurixHeatmap")(context["df"], "df_column_indices"_a = df_column_indices,
                               "df_column_positions"_a = positions, **kwargs);
}

py::object patterns(py::object df, py::args, py::kwargs kwargs) {
    py::object hint = code_hint("vro.patterns(", kwargs);
    // (the columns that share a label, read once here: below, positions)
    py::dict context("df"_a = df, "kwargs"_a = py::dict(kwargs),
                     "same_label"_a = vb::attr("vireolib._labels", "same_label_positions")(df.attr("columns")));
    py::object reducer = G("ColumnsReducer")(
        "df"_a = df, "max_columns"_a = 100,
        "with_positions"_a = true,
        "on_render"_a = closure("on_render", context, &render_augurix_heatmap, py::arg("context"),
                                py::arg("df_column_indices"), py::arg("chosen_positions")),
        "render_content_after_init"_a = false, **kwargs);
    return py::make_tuple(hint, reducer);
}

// ---------------------------------------------------------- predictors ---

py::object open_pair_details(py::dict context, py::object button) {
    (void)button;
    if (context["parent_tabs"].is_none()) {
        // Called outside a frame's interface (no tabs to open a tab in): the
        // pair's view opens in the box below the list, and the pair shown
        // there before is closed with all it drew.
        py::object details = context["details_outlet"];
        if (details.is_none()) return py::none();
        show_view_below(details, [&] {
            return G("plot")(context["df"], context["feature"], context["target"],
                             "framekeeper"_a = context["framekeeper"]);
        });
        return py::none();
    }
    py::object view = context["RelateColumns"]("x"_a = context["feature"], "y"_a = context["target"],
                                               "framekeeper"_a = context["framekeeper"],
                                               "parent_tabs"_a = context["parent_tabs"]);
    return view.attr("render_in")(context["parent_tabs"]);
}

py::object create_dt_score_focus_row(py::object df, py::object feature, py::object score,
                                     py::object target, py::object framekeeper,
                                     py::object parent_tabs, py::kwargs kwargs) {
    py::object label = widgets_attr("HTML")(
        biv::concat({py::str(vb::builtin("format")(score, ".3f")), py::str(" using '"),
                     vb::html_escape(text(feature)), py::str("'")}),
        "layout"_a = widgets_attr("Layout")("width"_a = "300px"));
    py::dict context("feature"_a = feature, "target"_a = target, "framekeeper"_a = framekeeper,
                     "parent_tabs"_a = parent_tabs,
                     "RelateColumns"_a = vb::attr("vireolib.viz", "RelateColumns"), "df"_a = df,
                     "details_outlet"_a = kwargs.contains("details_outlet")
                                              ? py::object(kwargs["details_outlet"])
                                              : py::object(py::none()));
    py::object button = G("Button")("description"_a = "show details", "icon"_a = "external-link",
                                     "on_click"_a = closure("open_pair_details", context,
                                                            &open_pair_details));
    py::list children;
    children.append(label);
    children.append(button);
    return widgets_attr("HBox")(children);
}

void predictors_list_init_embeddable(py::object self, py::object df, py::object target,
                                     py::object df_column_indices, py::object df_column_positions,
                                     py::object shared_positions, py::kwargs kwargs) {
    py::object progress = new_progress_bar();
    self.attr("set_content")(progress, self.attr("loading"));
    py::list columns(df_column_indices);
    Py_ssize_t max_calculation_steps = py::len(columns);
    py::list sorted_scores, excluded_features;
    // the pairs of every feature column (by position) with the target, and
    // the entry of the column list each one scores: the target's columns
    // are no features of it, whatever their label (NaN is not equal to
    // itself), and a column is scored once, however many entries name it
    py::list pairs, unordered;
    std::vector<Py_ssize_t> entry_of;
    py::set taken;
    // (the positions given: the target's first, then the features')
    bool by_position = !df_column_positions.is_none();
    py::list given = by_position ? py::list(df_column_positions) : py::list();
    py::object target_position = by_position ? py::object(given[0]) : positions_of(df, py::make_tuple(target), taken)[0];
    if (by_position) taken.add(target_position);
    for (Py_ssize_t index = 0; index < max_calculation_steps; ++index) {
        py::list at;
        if (by_position) {
            if (!taken.contains(given[static_cast<size_t>(index)])) at.append(given[static_cast<size_t>(index)]);
            taken.add(given[static_cast<size_t>(index)]);
        } else {
            at = positions_of(df, py::make_tuple(columns[index]), taken);
        }
        for (auto position : ordered_only(df, at, unordered)) {
            pairs.append(py::make_tuple(position, target_position));
            entry_of.push_back(index);
        }
    }
    py::object records = score_pairs(df, pairs).attr("__iter__")();
    for (size_t k = 0; k < entry_of.size(); ++k) {
        py::dict record = vb::dict_copy(records.attr("__next__")());
        // the feature's column, which a row opens
        record["position"] = pairs[k].cast<py::tuple>()[0];
        if (vb::truthy(record["is_valid_score"])) sorted_scores.append(record);
        else excluded_features.append(record["x"]);
        if (k + 1 == entry_of.size() || entry_of[k + 1] != entry_of[k]) {
            progress.attr("value") =
                py::int_(entry_of[k]).attr("__truediv__")(py::int_(max_calculation_steps));
        }
    }
    sorted_scores.attr("sort")(
        "key"_a = py::module_::import("operator").attr("itemgetter")("augurix"), "reverse"_a = true);

    py::str code = biv::concat({py::str("vro.predictors("), text(G("DF_OLD")), py::str(", target="),
                                text(G("string_to_code")(target)), py::str(")")});
    py::object function_hint = G("get_function_hint")(code, **kwargs);
    py::object HTML = widgets_attr("HTML");
    py::object header;
    if (py::len(sorted_scores) > 0) {
        header = HTML(biv::concat(
            {py::str("<h3>'"), vb::html_escape(text(target)),
             py::str("' is predicted with 1 feature</h3><p>Score metric: <b>"),
             text(G("link")(G("AUGURIX_REPO_LINK"), "Predictive Power Score")),
             py::str("</b></p>")}));
    } else {
        header = HTML(py::str("It was not possible to calculate predictors."));
    }
    // Outside a frame's interface there are no tabs for the detail views:
    // they open in a box below the list instead.
    py::dict row_kwargs = vb::dict_copy(kwargs);
    py::object details_outlet = py::none();
    if (!row_kwargs.contains("parent_tabs") || row_kwargs["parent_tabs"].is_none()) {
        details_outlet = widgets_attr("VBox")();
        row_kwargs["parent_tabs"] = py::none();
        row_kwargs["details_outlet"] = details_outlet;
    }
    if (!row_kwargs.contains("framekeeper")) row_kwargs["framekeeper"] = py::none();
    py::list result_children;
    result_children.append(function_hint);
    result_children.append(header);
    py::object set_content = self.attr("set_content");
    set_content(*result_children);
    py::object make_row = G("create_dt_score_focus_row");
    for (auto record : sorted_scores) {
        py::object frame = df, feature = record["x"], named_target = target;
        py::dict own_kwargs = row_kwargs;
        bool shared = shared_positions.is_none()
                          ? py::len(vb::attr("vireolib._labels", "positions_sharing")(df.attr("columns"),
                                                                                        record["position"])) > 1
                                                 : py::set(shared_positions).contains(record["position"]);
        if (feature.is_none() || target.is_none() || shared) {
            // a label that several columns carry, or None (which the pair's
            // view reads as no column): the row opens its own column with
            // the target, as a frame of that pair (which its code takes
            // from the user's frame by position)
            Py_ssize_t at = py::cast<Py_ssize_t>(record["position"]);
            Py_ssize_t target_at = py::cast<Py_ssize_t>(target_position);
            py::tuple pair = biv::pair_at(df, at, target_at);
            frame = pair[0];
            feature = pair[1];
            named_target = pair[2];
            own_kwargs = vb::dict_copy(row_kwargs);
            own_kwargs["framekeeper"] = biv::pair_keeper(row_kwargs["framekeeper"], df, pair, at, target_at);
        }
        result_children.append(make_row(frame, feature, record["augurix"], named_target, **own_kwargs));
        set_content(*result_children);
    }
    if (py::len(excluded_features) > 0) {
        py::list labels;
        for (auto feature : excluded_features) labels.append(vb::html_escape(text(feature)));
        py::str message = biv::concat(
            {py::str("It was not possible to calculate a score for the following columns: <b>"),
             py::str("</b>, <b>").attr("join")(labels), py::str("</b>")});
        result_children.append(HTML(message));
    }
    for (auto note : complex_notes(unordered)) result_children.append(note);
    if (!details_outlet.is_none() && py::len(sorted_scores) > 0) result_children.append(details_outlet);
    set_content(*result_children);
}

// The reducer's choice: its positions among the features, which are those
// at `features` of the user's frame.
py::object render_list(py::dict context, py::object df_column_indices, py::object chosen_positions) {
    py::list target_and_feature_columns, positions;
    target_and_feature_columns.append(context["target"]);
    positions.append(context["target_position"]);
    for (auto label : df_column_indices) target_and_feature_columns.append(label);
    py::list features(context["features"]);
    if (!chosen_positions.is_none())
        for (auto p : chosen_positions) positions.append(features[py::cast<size_t>(p)]);
    py::dict kwargs(context["kwargs"]);
    return G("PredictorsList")(context["df"], context["target"],
                               "df_column_indices"_a = target_and_feature_columns,
                               "df_column_positions"_a = chosen_positions.is_none() ? py::object(py::none())
                                                                                   : py::object(positions),
                               "shared_positions"_a = context["shared_positions"], **kwargs);
}

py::object predictors(py::object df, py::object target, py::kwargs kwargs) {
    // the one reading of the user's labels: below, positions
    py::list target_positions = vb::attr("vireolib._labels", "positions_at_entry")(df.attr("columns"), target);
    if (!target_positions.empty()) target = df.attr("columns")[target_positions[0]];
    if (target_positions.empty())
        vb::raise(PyExc_KeyError, vb::s(vb::format("{!r} is not a column of the DataFrame", target)).c_str());
    if (py::len(target_positions) > 1)  // the label names several columns
        return G("notification")(
            biv::concat({py::str("<b>Error when trying to show the Predictors:</b><br>The label '"),
                         vb::html_escape(text(target)), py::str("' names "),
                         py::str(py::int_(py::len(target_positions))),
                         py::str(" columns of the dataframe: give each column its own name to rank its "
                                 "predictors.")}),
            "type"_a = "error");
    // complex numbers have no order: a score would measure their real parts only
    if (py::len(target_positions) == 1 && is_complex_at(df, target_positions[0]))
        return G("notification")(
            biv::concat({py::str("The column '"), vb::html_escape(text(target)),
                         py::str("' holds complex numbers, which have no order: no score tells how well "
                                 "other columns predict them.")}),
            "type"_a = "info");
    // the features: every column but the target's, by position
    py::list features;
    for (Py_ssize_t i = 0, n = py::len(df.attr("columns")); i < n; ++i)
        if (!target_positions.contains(py::int_(i))) features.append(py::int_(i));
    py::object features_df = df.attr("head")(10).attr("iloc")[py::make_tuple(
        py::slice(py::none(), py::none(), py::none()), features)];
    // the columns whose label another carries too
    py::list shared;
    Py_ssize_t at = 0;
    for (auto same : vb::attr("vireolib._labels", "same_label_positions")(df.attr("columns"))) {
        if (py::len(same) > 1) shared.append(py::int_(at));
        ++at;
    }
    py::dict context("df"_a = df, "target"_a = target, "target_position"_a = target_positions[0],
                     "features"_a = features, "shared_positions"_a = shared, "kwargs"_a = py::dict(kwargs));
    return G("ColumnsReducer")("df"_a = features_df, "max_columns"_a = 100, "with_positions"_a = true,
                               "on_render"_a = closure("render_list", context, &render_list, py::arg("context"),
                                                       py::arg("df_column_indices"), py::arg("chosen_positions")),
                               **kwargs);
}

// -------------------------------------------------------- correlations ---

py::object maybe_sample_for_scores(py::object df, py::kwargs) { return biv::score_sample(df); }

py::object correlation_heatmap(py::object df, py::object df_column_indices,
                               py::object compare_outlet, py::object outlet, py::object loading,
                               py::object frame_positions, py::kwargs kwargs) {
    (void)loading;
    py::object sample = closure("maybe_sample_for_scores", py::none(), [](py::object, py::object d,
                                                                          py::kwargs k) {
        return maybe_sample_for_scores(d, k);
    });
    py::object chosen = df_column_indices.is_none() ? py::list(df.attr("columns"))
                                                    : py::list(df_column_indices);
    // every column by position: a label that several columns carry selects
    // them all, each with its own row and column of cells (the positions
    // given, when given: no label is looked up)
    py::list positions = frame_positions.is_none() ? positions_of(df, chosen) : py::list(frame_positions);
    py::object np = G("np");
    py::object rows = sample(df).attr("iloc")[py::make_tuple(
        py::slice(py::none(), py::none(), py::none()), positions)];
    py::object values = rows.attr("to_numpy")("dtype"_a = "float64", "na_value"_a = np.attr("nan"));
    // An infinity counts as a missing value, as in the other views.  The
    // coefficient does not depend on a column's unit: columns beyond 1e150,
    // whose squares would overflow, and those below 1e-150, whose squares
    // would vanish, are scaled by a power of two to magnitudes below 1 first.
    values = np.attr("where")(np.attr("isinf")(values), np.attr("nan"), values);
    py::object largest = np.attr("nanmax")(np.attr("abs")(values), "axis"_a = 0, "initial"_a = 0.0);
    py::object exponent = np.attr("frexp")(largest)[py::int_(1)];
    py::object rescaled = np.attr("logical_or")(largest.attr("__gt__")(1e150),
                                                np.attr("logical_and")(largest.attr("__gt__")(0.0),
                                                                       largest.attr("__lt__")(1e-150)));
    py::object shift = np.attr("where")(rescaled, exponent.attr("__neg__")(), 0);
    py::object df_corr = G("pd").attr("DataFrame")(np.attr("ldexp")(values, shift)).attr("corr")();
    // a column without any defined coefficient, not even with itself (a
    // constant column, or one without values), is shown on neither axis
    py::list kept(np.attr("flatnonzero")(df_corr.attr("notna")().attr("any")("axis"_a = 1)));
    py::list kept_positions, labels;
    for (auto k : kept) {
        py::object position = positions[py::cast<size_t>(k)];
        kept_positions.append(position);
        labels.append(df.attr("columns")[position]);
    }
    py::object matrix = df_corr.attr("iloc")[py::make_tuple(kept, kept)].attr("to_numpy")();
    // a click opens the pair by the position of its columns among these
    py::object heatmap = G("bivariate_scores_heatmap")(
        labels, labels, matrix, "zmin"_a = -1, "zmax"_a = 1,
        "colorscale"_a = G("CORRELATION_HEATMAP_COLORSCALE"), "df"_a = df, "columns_at"_a = kept_positions,
        "compare_outlet"_a = compare_outlet, "x_axis_title"_a = "",
        "y_axis_autorange"_a = "reversed", **kwargs);
    py::list children;
    children.append(widgets_attr("HTML")("Pearson correlation"));
    children.append(heatmap);
    outlet.attr("children") = children;
    return outlet;
}

// The reducer's choice: its positions among the numeric columns, which
// are those at `numeric_positions` of the user's frame.
// The columns of a label that several carry are drawn side by side (each
// with its own row and column of cells), where the first of them is.
py::object render_correlations(py::dict context, py::object df_column_indices, py::object chosen_positions) {
    py::dict kwargs(context["kwargs"]);
    py::list numeric(context["numeric_positions"]), positions;
    py::object labels = context["numeric_labels"];
    py::list chosen;
    if (chosen_positions.is_none()) {  // chosen by label: every column of each
        for (auto label : df_column_indices)
            for (auto p : label_positions(labels, label)) chosen.append(p);
    } else {
        chosen = py::list(chosen_positions);
    }
    for (auto p : side_by_side(chosen, context["same_label"])) positions.append(numeric[py::cast<size_t>(p)]);
    return G("correlation_heatmap")(context["df"], "df_column_indices"_a = df_column_indices,
                                    "compare_outlet"_a = context["compare_outlet"],
                                    "frame_positions"_a = positions, **kwargs);
}

py::object correlations(py::object df, py::args, py::kwargs kwargs) {
    py::object function_hint = code_hint("vro.correlations(", kwargs);
    py::object compare_outlet = widgets_attr("VBox")(py::list());
    // the numeric columns, by position (their kinds read from the frame's
    // first row with labels of the view's own, its positions; pandas 2's
    // select_dtypes copies the columns it keeps): the chooser lists their
    // labels, the heatmap and its clicks take them from the user's frame
    py::object frame = df;
    py::object inner = vb::attr("vireolib._labels", "with_inner_labels")(frame.attr("head")(0));
    inner = inner.attr("select_dtypes")("number");
    // complex numbers have no Pearson correlation: such columns are left
    // out, and a note names them (of every width: pandas' "complex" is
    // complex128 alone)
    py::list complex_kinds;
    complex_kinds.append(G("np").attr("complexfloating"));
    py::object complex_columns = inner.attr("select_dtypes")("include"_a = complex_kinds).attr("columns");
    py::object note = py::none();
    if (py::len(complex_columns) > 0) {
        inner = inner.attr("select_dtypes")("exclude"_a = complex_kinds);
        py::list names;
        for (auto position : complex_columns)
            names.append(vb::html_escape(text(vb::attr("vireolib._labels", "label_at")(frame.attr("columns"), position))));
        note = widgets_attr("HTML")(biv::concat(
            {py::str("Columns of complex numbers have no Pearson correlation and are left out: <b>"),
             py::str("</b>, <b>").attr("join")(names), py::str("</b>")}));
    }
    py::list numeric_positions(inner.attr("columns"));
    py::object numeric_head = inner.attr("copy")("deep"_a = false);
    numeric_head.attr("columns") = frame.attr("columns")[numeric_positions];
    py::dict context("df"_a = frame, "compare_outlet"_a = compare_outlet,
                     "numeric_positions"_a = numeric_positions,
                     "numeric_labels"_a = numeric_head.attr("columns"),
                     "same_label"_a = vb::attr("vireolib._labels", "same_label_positions")(numeric_head.attr("columns")),
                     "kwargs"_a = py::dict(kwargs));
    py::object heatmap = G("ColumnsReducer")(
        "df"_a = numeric_head, "max_columns"_a = 100, "columns_name"_a = "numeric columns",
        "with_positions"_a = true,
        "on_render"_a = closure("on_render", context, &render_correlations, py::arg("context"),
                                py::arg("df_column_indices"), py::arg("chosen_positions")),
        **kwargs);
    py::list hint;
    hint.append(click_notification());
    show_below(compare_outlet, hint);  // (closed when a click shows a pair in its place)
    if (!note.is_none()) return py::make_tuple(function_hint, note, heatmap, compare_outlet);
    return py::make_tuple(function_hint, heatmap, compare_outlet);
}

}  // namespace
}  // namespace scores_views_parts

void define_score_views(py::module_& m) {
    using namespace scores_views_parts;
    const std::initializer_list<const char*> user_entry = {
        "embeddable_plain_async", "catch_empty_df", "user_exposed_function", "high_level_function"};
    define(m, "_scores_for_augurix_scores_heatmap_", {},
           "The predictive power scores of every pair of the chosen columns, one record per "
           "target.",
           &scores_for_heatmap, py::arg("df"), py::arg("df_column_indices") = py::none(),
           py::arg("progress") = py::none(), py::arg("df_column_positions") = py::none());
    define(m, "_coordinates_for_augurix_scores_heatmap_", {},
           "The x labels, y labels and cell values of the score heatmap.", &coordinates_for_heatmap,
           py::arg("df"), py::arg("heatmap_scores"), py::arg("df_column_indices") = py::none());
    {
        vb::ClassBuilder c(m, "AugurixHeatmap", vb::bases(m.attr("AsyncEmbeddable")));
        c.doc("Heatmap of the predictive power scores of the chosen columns.");
        c.def("init_embeddable", &augurix_heatmap_init_embeddable, py::arg("self"),
              py::arg("df") = py::none(), py::arg("df_column_indices") = py::none(),
              py::arg("df_column_positions") = py::none());
        c.finish();
    }
    define(m, "patterns", user_entry,
           "Top-level function for displaying the predictive power scores of pairs of columns "
           "as a heatmap: the user selects the columns, then the scores are computed and shown.",
           &patterns, py::arg("df"));
    define(m, "create_dt_score_focus_row", {},
           "Create a button that opens, in a new tab, the details of how the feature predicts the "
           "target with the given score.",
           &create_dt_score_focus_row, py::arg("df"), py::arg("feature"), py::arg("score"),
           py::arg("target"), py::arg("framekeeper"), py::arg("parent_tabs"));
    {
        vb::ClassBuilder c(m, "PredictorsList", vb::bases(m.attr("AsyncEmbeddable")));
        c.doc("The feature columns ranked by their predictive power score for a target.");
        c.def("init_embeddable", &predictors_list_init_embeddable, py::arg("self"),
              py::arg("df") = py::none(), py::arg("target") = py::none(),
              py::arg("df_column_indices") = py::none(), py::arg("df_column_positions") = py::none(),
              py::arg("shared_positions") = py::none());
        c.finish();
    }
    define(m, "predictors",
           {"embeddable_plain_blocking", "catch_empty_df", "user_exposed_function",
            "high_level_function"},
           "Interactive widget that shows a columns selector and the PredictorsList for the given "
           "target and the selected feature columns.",
           &predictors, py::arg("df"), py::arg("target"));
    define(m, "correlation_heatmap", {"embeddable_with_outlet_blocking"},
           "Interactive figure widget showing the pairwise correlations for all columns in "
           "df_column_indices as a heatmap.",
           &correlation_heatmap, py::arg("df"), py::arg("df_column_indices") = py::none(),
           py::arg("compare_outlet") = py::none(), py::arg("outlet") = py::none(),
           py::arg("loading") = py::none(), py::arg("frame_positions") = py::none());
    define(m, "correlations", user_entry,
           "Top-level function for displaying a correlations heatmap: the user selects the "
           "columns, then the heatmap is created and rendered.",
           &correlations, py::arg("df"));
}

}  // namespace ovalis
