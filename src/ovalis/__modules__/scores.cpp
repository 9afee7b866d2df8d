// Predictive power scores: per-feature scores of a target, score sentences,
// the shared clickable score heatmap and the correlation heatmap.
#include "bivariate_common.hpp"

namespace ovalis {

namespace biv {

// The pair of columns at two positions of `df` as a frame of its own, with
// the labels the pair's view names them by (`df` itself where each label
// names its own column alone).  One column with itself is that column alone.  Labels that would not name the pair's columns one each are
// replaced by their texts: a label the two columns share (NaN and NaN too)
// and None (which names no column); two columns that share a label are told
// apart by their rank among the columns of that label ("a" and "a (2)").
// (0 and False stay as they are: the views tell them apart.)
py::tuple pair_at(py::handle df, Py_ssize_t feature, Py_ssize_t target) {
    py::object columns = df.attr("columns");
    py::object x = columns[py::int_(feature)], y = columns[py::int_(target)];
    // labels that name their own columns alone name them in `df` itself,
    // which the code of the pair's view names (its positions are the frame's)
    py::object positions_sharing = vb::attr("vireolib._labels", "positions_sharing");
    auto alone = [&](py::handle label, Py_ssize_t position) {
        return !label.is_none() && py::len(positions_sharing(columns, py::int_(position))) == 1;
    };
    if (alone(x, feature) && alone(y, target)) return py::make_tuple(py::reinterpret_borrow<py::object>(df), x, y);
    auto all_rows = py::slice(py::none(), py::none(), py::none());
    // (taken by position: the frame keeps the kind of the labels' index, an
    // object index of tuples is no MultiIndex)
    py::list positions;
    positions.append(py::int_(feature));
    if (feature != target) positions.append(py::int_(target));
    py::object frame = df.attr("iloc")[py::make_tuple(all_rows, positions)];
    // (the labels compared as they stand at the two positions: none is looked up)
    py::object same_label_as = vb::attr("vireolib._labels", "same_label");
    bool shared = feature != target && vb::truthy(same_label_as(x, y));  // (NaN and NaN too)
    if (!shared && !x.is_none() && !y.is_none()) return py::make_tuple(frame, x, y);
    // the rank of a column among those of the label the pair shares (of two
    // labels that read alike and that pandas tells apart, None and 'None',
    // the target is the second)
    py::object label = x;
    auto rank_of = [&](Py_ssize_t position) -> Py_ssize_t {
        if (!shared) return position == target ? 1 : 0;
        py::list same = vb::attr("vireolib._labels", "positions_sharing")(columns, py::int_(feature));
        Py_ssize_t rank = 0;
        while (rank < static_cast<Py_ssize_t>(same.size()) &&
               py::cast<Py_ssize_t>(same[static_cast<size_t>(rank)]) != position)
            ++rank;
        return rank;
    };
    bool alike = feature != target && vb::eq(text(x), text(y));
    auto named = [&](py::handle own, Py_ssize_t position) -> py::object {
        Py_ssize_t rank = alike ? rank_of(position) : 0;
        if (rank == 0) return text(own);
        return biv::concat({text(own), py::str(" ("), py::str(py::int_(rank + 1)), py::str(")")});
    };
    x = named(x, feature);
    y = named(y, target);
    py::list labels;
    labels.append(x);
    if (feature != target) labels.append(y);
    frame.attr("columns") = labels;
    return py::make_tuple(frame, x, y);
}

// The frame manager of the view of the pair `pair` (from `pair_at`) at
// `feature` and `target` of `df`, which the frame manager `keeper` names:
// `keeper` itself when each label names its own column of `df` alone (the
// view's code names `df` then); otherwise one that names the pair as taken
// from `df` by position, labelled as the view labels it
// (`df.iloc[:, [0, 2]].set_axis(['a', 'a (2)'], axis=1)`), so that the
// view's code runs as written on the user's frame.
py::object pair_keeper(py::object keeper, py::handle df, py::tuple pair, Py_ssize_t feature, Py_ssize_t target) {
    if (keeper.is_none()) return keeper;
    py::object columns = df.attr("columns"), x = pair[1], y = pair[2];
    py::object same = vb::attr("vireolib._labels", "same_label");
    // the label of the view is the column's own, which no other column carries
    auto names_its_own = [&](py::handle label, Py_ssize_t position) {
        return !label.is_none() && vb::truthy(same(label, columns[py::int_(position)])) &&
               py::len(vb::attr("vireolib._labels", "positions_sharing")(columns, py::int_(position))) == 1;
    };
    if (names_its_own(x, feature) && names_its_own(y, target)) return keeper;
    py::list positions, labels;
    positions.append(py::int_(feature));
    labels.append(x);
    if (feature != target) {
        positions.append(py::int_(target));
        labels.append(y);
    }
    bool relabelled = !vb::truthy(same(x, columns[py::int_(feature)])) ||
                      !vb::truthy(same(y, columns[py::int_(target)]));
    return keeper_by_position(keeper, pair[0], positions,
                              relabelled ? py::object(labels) : py::object(py::none()));
}

}  // namespace biv

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace scores_parts {

using biv::closure;
using biv::define;
using biv::pair_at;
using biv::pair_keeper;
using biv::text;

namespace {

py::str fixed3(py::handle value) { return vb::builtin("format")(value, ".3f"); }

// ------------------------------------------------ shared score heatmap ---

// The column that a clicked axis label names: the label itself when it is a
// column of `df` (labels that are not texts, such as integers, stay what
// they are), otherwise its text form.
py::object column_of(py::handle df, py::handle label) {
    bool is_column = false;
    vb::try_except([&]() { is_column = vb::truthy(df.attr("columns").attr("__contains__")(label)); },
                   [&](py::object) { is_column = false; });
    if (is_column) return py::reinterpret_borrow<py::object>(label);
    return text(label);
}

// The texts that plotly.js cannot keep as categories: it finds a category's
// place by its text in a plain JavaScript object, where these names are
// already taken (the properties of Object.prototype), so their rows and
// columns would not be drawn.
const char* const kTakenCategoryTexts[] = {
    "constructor",      "__defineGetter__", "__defineSetter__",     "hasOwnProperty",
    "__lookupGetter__", "__lookupSetter__", "isPrototypeOf",        "propertyIsEnumerable",
    "toString",         "valueOf",          "__proto__",            "toLocaleString"};

bool is_taken_category_text(py::handle label) {
    for (const char* taken : kTakenCategoryTexts)
        if (vb::eq(label, py::str(taken))) return true;
    return false;
}

// Whether an axis of these labels is drawn at the positions 0, 1, ...
// rather than as categories: plotly.js holds a category by its text, and
// hands back what the figure's JSON made of it, so only labels that are
// texts, each another one and none that it cannot keep as a category, come
// back as the label drawn (a repeated label would share one row; 0 and '0',
// or 1 and 1.0, one category; NaN and None are no category; a tuple comes
// back as a list).
bool needs_positions(py::list labels) {
    py::list texts;
    for (auto label : labels) {
        if (!py::isinstance<py::str>(label) || is_taken_category_text(label)) return true;
        texts.append(label);
    }
    return vb::size(vb::builtin("set")(texts)) != vb::size(labels);
}

// The place on an axis of `labels` of the clicked value `sent` (what the
// figure hands back): the value itself on an axis drawn at positions, else
// the place of the text label equal to it; -1 when it is neither.
Py_ssize_t place_on_axis(py::list labels, bool positioned, py::handle sent) {
    Py_ssize_t n = static_cast<Py_ssize_t>(labels.size());
    Py_ssize_t at = -1;
    if (positioned) {
        if (!py::isinstance<py::str>(sent))
            vb::try_except([&]() { at = py::cast<Py_ssize_t>(vb::builtin("int")(sent)); },
                           [&](py::object) { at = -1; });
        return 0 <= at && at < n ? at : -1;
    }
    for (Py_ssize_t i = 0; i < n && at < 0; ++i)
        if (py::isinstance<py::str>(sent) && vb::eq(labels[static_cast<size_t>(i)], sent)) at = i;
    return at;
}

void handle_click(py::dict context, py::object trace, py::object points, py::object state) {
    (void)trace;
    (void)state;
    py::object compare_outlet = context["compare_outlet"];
    py::object df = context["df"];
    if (compare_outlet.is_none() || df.is_none()) return;  // nothing to show the pair in
    bool positioned = vb::truthy(context["positioned"]);
    py::list x_labels(context["x_labels"]), y_labels(context["y_labels"]);
    py::object sent_x = points.attr("xs")[py::int_(0)], sent_y = points.attr("ys")[py::int_(0)];
    Py_ssize_t x_at = place_on_axis(x_labels, positioned, sent_x);
    Py_ssize_t y_at = place_on_axis(y_labels, positioned, sent_y);
    py::object columns_at = context["columns_at"], rows_at = context["rows_at"];
    py::object target, feature;
    // (a copy: each click names its own pair)
    py::dict kwargs = py::dict(context["kwargs"]).attr("copy")();
    if (x_at >= 0 && y_at >= 0 && !columns_at.is_none()) {
        // the cell's places on the axes name the two columns by their
        // positions in `df`, as the heatmap was drawn: no label is looked up
        Py_ssize_t x_column = py::cast<Py_ssize_t>(py::list(columns_at)[static_cast<size_t>(x_at)]);
        Py_ssize_t y_column = py::cast<Py_ssize_t>(py::list(rows_at)[static_cast<size_t>(y_at)]);
        py::tuple pair = pair_at(df, x_column, y_column);
        if (kwargs.contains("framekeeper"))
            kwargs["framekeeper"] = pair_keeper(kwargs["framekeeper"], df, pair, x_column, y_column);
        df = pair[0];
        feature = pair[1];
        target = pair[2];
    } else {
        // a heatmap drawn without the positions of its columns: the labels
        target = column_of(df, y_at >= 0 ? py::object(y_labels[static_cast<size_t>(y_at)]) : sent_y);
        feature = column_of(df, x_at >= 0 ? py::object(x_labels[static_cast<size_t>(x_at)]) : sent_x);
    }
    // the pair's view in place of the one an earlier click showed
    show_view_below(compare_outlet, [&] { return G("plot")(df, feature, target, **kwargs); });
}

// An axis drawn at the positions 0, 1, ..., each shown with its label's text.
void place_at_positions(py::dict axis, py::list labels) {
    py::list positions, texts;
    for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(labels.size()); ++i) {
        positions.append(py::int_(i));
        texts.append(text(labels[static_cast<size_t>(i)]));
    }
    axis["type"] = "linear";
    axis["tickmode"] = "array";
    axis["tickvals"] = positions;
    axis["ticktext"] = texts;
}

py::object bivariate_scores_heatmap(py::object x, py::object y, py::object heatmap_z,
                                    py::object colorscale, py::object zmin, py::object zmax,
                                    py::object df, py::object columns_at, py::object rows_at,
                                    py::object compare_outlet,
                                    py::object outlet, py::object loading, py::object x_axis_title,
                                    py::object y_axis_autorange, py::kwargs kwargs) {
    (void)loading;
    py::dict context;
    context["df"] = df;
    // the positions in `df` of the columns of the x axis and of the rows of
    // the y axis (the same as the x axis's when not given), in the order
    // drawn: a click opens the pair at the cell's places (the two columns
    // are taken from the frame then, not copied before)
    context["columns_at"] = columns_at;
    context["rows_at"] = rows_at.is_none() ? columns_at : rows_at;
    context["compare_outlet"] = compare_outlet;
    context["kwargs"] = py::dict(kwargs);
    py::list x_labels(x), y_labels(y);
    bool positioned = needs_positions(x_labels) || needs_positions(y_labels);
    context["positioned"] = py::bool_(positioned);
    context["x_labels"] = x_labels;
    context["y_labels"] = y_labels;
    py::dict xaxis("title"_a = x_axis_title, "type"_a = "category");
    py::dict yaxis("autorange"_a = y_axis_autorange, "type"_a = "category");
    py::dict trace_kwargs;
    if (positioned) {
        place_at_positions(xaxis, x_labels);
        place_at_positions(yaxis, y_labels);
        x = xaxis["tickvals"];
        y = yaxis["tickvals"];
        // the hover names the labels, not the positions
        // (each label's text written once, not once per cell)
        py::list hover, x_texts;
        for (auto x_label : x_labels) x_texts.append(biv::concat({py::str("x: "), vb::html_escape(text(x_label))}));
        for (auto y_label : y_labels) {
            py::list row;
            py::str y_text = biv::concat({py::str("<br>y: "), vb::html_escape(text(y_label))});
            for (auto x_text : x_texts) row.append(py::reinterpret_borrow<py::str>(x_text) + y_text);
            hover.append(row);
        }
        trace_kwargs["text"] = hover;
        trace_kwargs["hovertemplate"] = "%{text}<br>z: %{z}<extra></extra>";
    }
    py::object trace = go("Heatmap")("x"_a = x, "y"_a = y, "z"_a = heatmap_z,
                                     "colorscale"_a = colorscale, "zmin"_a = zmin, "zmax"_a = zmax,
                                     "reversescale"_a = false, **trace_kwargs);
    py::object layout = go("Layout")(
        "xaxis"_a = xaxis,
        "yaxis"_a = yaxis,
        "autosize"_a = true, "height"_a = 300,
        "margin"_a = G("go").attr("layout").attr("Margin")("t"_a = 30), **biv::background());
    py::list data;
    data.append(trace);
    py::object fig = G("FigureWidget")("data"_a = data, "layout"_a = layout);
    fig.attr("data")[py::int_(0)].attr("on_click")(
        closure("handle_click", context, &handle_click, py::arg("context"), py::arg("trace"),
                py::arg("points"), py::arg("state")));
    py::list children;
    children.append(fig);
    outlet.attr("children") = children;
    return outlet;
}

// ------------------------------------------------------ score records ---

py::list augurix_score_features(py::object df, py::object target, py::object progress, py::kwargs) {
    py::list records;
    py::object score = G("agx").attr("score");
    py::object columns = df.attr("columns");
    Py_ssize_t index = 0;
    for (auto label : columns) {
        // the whole frame: the score samples among the pair's complete rows
        py::dict record = score(df, "x"_a = label, "y"_a = target,
                                "invalid_score"_a = G("PREDICTIVE_POWER_ERROR_SCORE"),
                                "random_seed"_a = random_seed(), "catch_errors"_a = true);
        py::dict feature_record;
        feature_record["score"] = record["augurix"];
        feature_record["feature"] = label;
        records.append(feature_record);
        if (vb::truthy(progress)) {
            progress.attr("value") =
                py::int_(index).attr("__truediv__")(py::len(df.attr("columns")));
        }
        ++index;
    }
    records.attr("sort")("key"_a = py::module_::import("operator").attr("itemgetter")("score"),
                         "reverse"_a = true);
    return records;
}

py::str model_score_sentence(py::object score) {
    py::object case_ = score["case"];
    auto is = [&](const char* value) { return vb::eq(case_, py::str(value)); };
    auto label = [&](const char* key) { return vb::html_escape(text(score[key])); };
    auto agx_link = []() { return G("link")(G("AUGURIX_REPO_LINK"), "AGX"); };
    if (is("regression") || is("classification")) {
        return biv::concat({label("x"), py::str(" predicts "), label("y"), py::str(" with "),
                            fixed3(score["augurix"]), py::str(" "), agx_link(), py::str(" ("),
                            fixed3(score["model_score"]), py::str(" "), label("metric"),
                            py::str(" with "), fixed3(score["baseline_score"]),
                            py::str(" baseline) ")});
    }
    if (is("predict_itself")) return py::str("");
    if (is("feature_is_id")) {
        return biv::concat({label("x"), py::str(" cannot predict "), label("y"),
                            py::str(" because "), label("x"), py::str(" is an ID column")});
    }
    if (is("target_is_id")) {
        return biv::concat({label("x"), py::str(" cannot predict "), label("y"),
                            py::str(" because "), label("y"), py::str(" is an ID column")});
    }
    if (is("target_is_constant")) {
        return biv::concat({label("y"), py::str(" can always be predicted perfectly because it "
                                                "only has a single value")});
    }
    return biv::concat({label("x"), py::str(" predicts "), label("y"), py::str(" with "),
                        fixed3(score["augurix"]), py::str(" "), agx_link(), py::str(" ("),
                        vb::html_escape(text(case_)), py::str(") ")});
}

py::object model_score_html_statement(py::object df, py::object target, py::object feature,
                                      py::kwargs) {
    // a view's row sample holding few of the pair's complete rows (a column
    // present in few rows): the pair is scored on the whole frame
    df = vb::attr("vireolib.ovalis.base", "frame_for_scores")(df, feature, target,
                                                               G("SAMPLE_FOR_SCORES"));
    py::dict record = G("agx").attr("score")(df, "x"_a = feature, "y"_a = target,
                                             "random_seed"_a = random_seed(),
                                             "catch_errors"_a = true);
    py::object HTML = G("widgets").attr("HTML");
    if (vb::truthy(record["is_valid_score"])) return HTML(G("model_score_sentence")(record));
    return HTML(biv::concat({py::str("<p>We could not compute a score for '"),
                             vb::html_escape(text(feature)), py::str("' predicting '"),
                             vb::html_escape(text(target)), py::str("'</p>")}));
}

}  // namespace
}  // namespace scores_parts

void define_score_views(py::module_& m);

void define_scores(py::module_& m) {
    using namespace scores_parts;
    define(m, "bivariate_scores_heatmap", {"embeddable_with_outlet_blocking"},
           "A heatmap of pairwise values of columns; a click on a cell shows the bivariate view "
           "of that pair in compare_outlet.",
           &bivariate_scores_heatmap, py::arg("x"), py::arg("y"), py::arg("heatmap_z"),
           py::arg("colorscale") = m.attr("PATTERNS_HEATMAP_COLORSCALE"),
           py::arg("zmin") = py::none(), py::arg("zmax") = py::none(), py::arg("df") = py::none(),
           py::arg("columns_at") = py::none(), py::arg("rows_at") = py::none(),
           py::arg("compare_outlet") = py::none(), py::arg("outlet") = py::none(),
           py::arg("loading") = py::none(), py::arg("x_axis_title") = "features",
           py::arg("y_axis_autorange") = py::none());
    define(m, "augurix_score_features", {},
           "For a given target, compute the predictive power score of all columns in df.",
           &augurix_score_features, py::arg("df"), py::arg("target"),
           py::arg("progress") = py::none());
    define(m, "model_score_sentence", {},
           "The sentence that describes a predictive power score record.", &model_score_sentence,
           py::arg("score"));
    define(m, "_model_score_html_statement", {"embeddable_plain_async"},
           "Returns the model score sentence as HTML.", &model_score_html_statement, py::arg("df"),
           py::arg("target"), py::arg("feature"));
    define_score_views(m);
}

}  // namespace ovalis
