// The user views of the predictive power and correlation scores:
// `patterns` (score heatmap), `predictors` (ranked list for one target) and
// `correlations` (Pearson correlation heatmap).
#include "bivariate_common.hpp"

namespace ovalis {

namespace {

using biv::closure;
using biv::define;
using biv::text;

py::object widgets_attr(const char* name) { return G("widgets").attr(name); }
py::object random_seed() { return G("get_option")("global.random_seed"); }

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

// ------------------------------------------------------------ patterns ---

py::list scores_for_heatmap(py::object df, py::object df_column_indices, py::object progress,
                            py::kwargs kwargs) {
    py::list heatmap_scores;
    df = biv::score_sample(df);  // drawn once for all targets
    py::list columns(df_column_indices);
    Py_ssize_t n = py::len(columns);
    for (Py_ssize_t index = 0; index < n; ++index) {
        py::object target = columns[index];
        py::list scores = G("augurix_score_features")(df, target, **kwargs);
        py::list summary_scores;
        for (auto column : columns) {
            py::object found = py::none();
            for (auto record : scores) {
                if (vb::eq(record["feature"], column)) {
                    found = py::reinterpret_borrow<py::object>(record);
                    break;
                }
            }
            if (found.is_none()) {
                vb::raise(PyExc_KeyError,
                          vb::s(vb::format("no score for the column {!r}", column)).c_str());
            }
            summary_scores.append(found);
        }
        heatmap_scores.append(py::dict("target"_a = target, "scores"_a = summary_scores));
        if (!progress.is_none()) {
            progress.attr("value") = py::int_(index).attr("__truediv__")(py::int_(n));
        }
    }
    return heatmap_scores;
}

py::tuple coordinates_for_heatmap(py::object df, py::object heatmap_scores,
                                  py::object df_column_indices, py::kwargs) {
    (void)df;
    py::list rows;
    for (auto target_record : heatmap_scores) {
        py::list row;
        for (auto record : target_record["scores"]) row.append(record["score"]);
        rows.append(row);
    }
    rows.attr("reverse")();
    py::list x = vb::list_copy(df_column_indices);
    py::list y = vb::list_copy(df_column_indices);
    y.attr("reverse")();
    return py::make_tuple(x, y, rows);
}

void augurix_heatmap_init_embeddable(py::object self, py::object df, py::object df_column_indices,
                                     py::kwargs kwargs) {
    py::object progress = new_progress_bar();
    self.attr("set_content")(progress, self.attr("loading"));
    py::object compare_outlet = widgets_attr("VBox")();
    py::object heatmap_scores = G("_scores_for_augurix_scores_heatmap_")(
        df, "df_column_indices"_a = df_column_indices, "progress"_a = progress);
    py::tuple xyz = G("_coordinates_for_augurix_scores_heatmap_")(
        df, heatmap_scores, "df_column_indices"_a = df_column_indices);
    py::object heatmap = G("bivariate_scores_heatmap")(xyz[0], xyz[1], xyz[2], "df"_a = df,
                                                       "compare_outlet"_a = compare_outlet,
                                                       **kwargs);
    py::object explanation = widgets_attr("HTML")(biv::concat(
        {py::str("Each cell shows the <b>"),
         text(G("link")(G("AUGURIX_REPO_LINK"), "Predictive Power Score")),
         py::str("</b> of the feature on the x axis for the target on the y axis.")}));
    py::list hint;
    hint.append(click_notification());
    compare_outlet.attr("children") = hint;
    self.attr("set_content")(explanation, heatmap, compare_outlet);
}

py::object render_augurix_heatmap(py::dict context, py::object df_column_indices) {
    py::dict kwargs(context["kwargs"]);
    return G("AugurixHeatmap")(context["df"], "df_column_indices"_a = df_column_indices, **kwargs);
}

py::object patterns(py::object df, py::args, py::kwargs kwargs) {
    py::object hint = code_hint("vro.patterns(", kwargs);
    py::dict context("df"_a = df, "kwargs"_a = py::dict(kwargs));
    py::object reducer = G("ColumnsReducer")(
        "df"_a = df, "max_columns"_a = 100,
        "on_render"_a = closure("on_render", context, &render_augurix_heatmap),
        "render_content_after_init"_a = false, **kwargs);
    return py::make_tuple(hint, reducer);
}

// ---------------------------------------------------------- predictors ---

py::object open_pair_details(py::dict context, py::object button) {
    (void)button;
    if (context["parent_tabs"].is_none()) {
        // Called outside a frame's interface (no tabs to open a tab in): the
        // pair's view opens in the box below the list.
        py::object details = context["details_outlet"];
        if (details.is_none()) return py::none();
        py::list loading;
        loading.append(G("get_loading_widget")());
        details.attr("children") = loading;
        py::list view;
        view.append(G("plot")(context["df"], context["feature"], context["target"],
                              "framekeeper"_a = context["framekeeper"]));
        details.attr("children") = view;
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
                                     py::object df_column_indices, py::kwargs kwargs) {
    py::object progress = new_progress_bar();
    self.attr("set_content")(progress, self.attr("loading"));
    py::list columns(df_column_indices);
    Py_ssize_t max_calculation_steps = py::len(columns);
    py::list sorted_scores, excluded_features;
    py::object score = G("agx").attr("score");
    py::object rows = biv::score_sample(df);
    for (Py_ssize_t index = 0; index < max_calculation_steps; ++index) {
        py::object feature = columns[index];
        if (vb::eq(feature, target)) continue;
        py::dict record = score("df"_a = rows, "x"_a = feature, "y"_a = target,
                                "random_seed"_a = random_seed(), "catch_errors"_a = true);
        if (vb::truthy(record["is_valid_score"])) sorted_scores.append(record);
        else excluded_features.append(feature);
        progress.attr("value") =
            py::int_(index).attr("__truediv__")(py::int_(max_calculation_steps));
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
        result_children.append(make_row(df, record["x"], record["augurix"], target, **row_kwargs));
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
    if (!details_outlet.is_none() && py::len(sorted_scores) > 0) result_children.append(details_outlet);
    set_content(*result_children);
}

py::object render_list(py::dict context, py::object df_column_indices) {
    py::list target_and_feature_columns;
    target_and_feature_columns.append(context["target"]);
    for (auto label : df_column_indices) target_and_feature_columns.append(label);
    py::dict kwargs(context["kwargs"]);
    return G("PredictorsList")(context["df"], context["target"],
                               "df_column_indices"_a = target_and_feature_columns, **kwargs);
}

py::object predictors(py::object df, py::object target, py::kwargs kwargs) {
    py::list drop;
    drop.append(target);
    py::object features_df = df.attr("head")(10).attr("drop")("columns"_a = drop);
    py::dict context("df"_a = df, "target"_a = target, "kwargs"_a = py::dict(kwargs));
    return G("ColumnsReducer")("df"_a = features_df, "max_columns"_a = 100,
                               "on_render"_a = closure("render_list", context, &render_list),
                               **kwargs);
}

// -------------------------------------------------------- correlations ---

py::object maybe_sample_for_scores(py::object df, py::kwargs) { return biv::score_sample(df); }

py::object correlation_heatmap(py::object df, py::object df_column_indices,
                               py::object compare_outlet, py::object outlet, py::object loading,
                               py::kwargs kwargs) {
    (void)loading;
    py::object sample = closure("maybe_sample_for_scores", py::none(), [](py::object, py::object d,
                                                                          py::kwargs k) {
        return maybe_sample_for_scores(d, k);
    });
    py::object chosen = df_column_indices.is_none() ? py::list(df.attr("columns"))
                                                    : py::list(df_column_indices);
    // each label once: a label that several columns carry selects them all
    chosen = py::list(vb::builtin("dict").attr("fromkeys")(chosen));
    py::object df_corr = sample(df)[chosen].attr("corr")();
    df_corr = df_corr.attr("dropna")("axis"_a = 0, "how"_a = "all")
                  .attr("dropna")("axis"_a = 1, "how"_a = "all");
    // plain arrays: plotly refuses a frame whose labels repeat
    py::object labels = df_corr.attr("columns").attr("tolist")();
    py::object heatmap = G("bivariate_scores_heatmap")(
        labels, labels, df_corr.attr("to_numpy")(), "zmin"_a = -1, "zmax"_a = 1,
        "colorscale"_a = G("CORRELATION_HEATMAP_COLORSCALE"), "df"_a = df,
        "compare_outlet"_a = compare_outlet, "x_axis_title"_a = "",
        "y_axis_autorange"_a = "reversed", **kwargs);
    py::list children;
    children.append(widgets_attr("HTML")("Pearson correlation"));
    children.append(heatmap);
    outlet.attr("children") = children;
    return outlet;
}

py::object render_correlations(py::dict context, py::object df_column_indices) {
    py::dict kwargs(context["kwargs"]);
    return G("correlation_heatmap")(context["df"], "df_column_indices"_a = df_column_indices,
                                    "compare_outlet"_a = context["compare_outlet"], **kwargs);
}

py::object correlations(py::object df, py::args, py::kwargs kwargs) {
    py::object function_hint = code_hint("vro.correlations(", kwargs);
    py::object compare_outlet = widgets_attr("VBox")(py::list());
    df = df.attr("select_dtypes")("number");
    py::dict context("df"_a = df, "compare_outlet"_a = compare_outlet,
                     "kwargs"_a = py::dict(kwargs));
    py::object heatmap = G("ColumnsReducer")(
        "df"_a = df, "max_columns"_a = 100, "columns_name"_a = "numeric columns",
        "on_render"_a = closure("on_render", context, &render_correlations), **kwargs);
    py::list hint;
    hint.append(click_notification());
    compare_outlet.attr("children") = hint;
    return py::make_tuple(function_hint, heatmap, compare_outlet);
}

}  // namespace

void define_score_views(py::module_& m) {
    const std::initializer_list<const char*> user_entry = {
        "embeddable_plain_async", "catch_empty_df", "user_exposed_function", "high_level_function"};
    define(m, "_scores_for_augurix_scores_heatmap_", {},
           "The predictive power scores of every pair of the chosen columns, one record per "
           "target.",
           &scores_for_heatmap, py::arg("df"), py::arg("df_column_indices") = py::none(),
           py::arg("progress") = py::none());
    define(m, "_coordinates_for_augurix_scores_heatmap_", {},
           "The x labels, y labels and cell values of the score heatmap.", &coordinates_for_heatmap,
           py::arg("df"), py::arg("heatmap_scores"), py::arg("df_column_indices") = py::none());
    {
        vb::ClassBuilder c(m, "AugurixHeatmap", vb::bases(m.attr("AsyncEmbeddable")));
        c.doc("Heatmap of the predictive power scores of the chosen columns.");
        c.def("init_embeddable", &augurix_heatmap_init_embeddable, py::arg("self"),
              py::arg("df") = py::none(), py::arg("df_column_indices") = py::none());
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
              py::arg("df_column_indices") = py::none());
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
           py::arg("loading") = py::none());
    define(m, "correlations", user_entry,
           "Top-level function for displaying a correlations heatmap: the user selects the "
           "columns, then the heatmap is created and rendered.",
           &correlations, py::arg("df"));
}

}  // namespace ovalis
