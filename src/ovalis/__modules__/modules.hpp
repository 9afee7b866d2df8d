// vireolib.ovalis.__modules__: the exploration module (column summaries,
// bivariate plots, predictive power and correlations).  Each part lives in
// its own translation unit and adds its functions and classes to the module
// in the order the module init below calls them.
#pragma once

#include "vb.hpp"

namespace ovalis {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* kModule = "vireolib.ovalis.__modules__";

// A global of this module, looked up at call time.
inline py::object G(const char* name) { return vb::G(kModule, name); }

// The formats of a styled table of `frame`: every column's numbers as
// pandas writes them (`number_text`), then the formats of `overrides`
// (column -> format). Styler.format with a dict resets every column it does
// not name to the fixed six decimals, so the tables pass the whole map.
inline py::dict number_formats(py::handle frame, py::dict overrides = py::dict()) {
    py::dict formats;
    py::object number_text = G("number_text");
    for (auto column : frame.attr("columns")) formats[column] = number_text;
    for (auto item : overrides) formats[item.first] = item.second;
    return formats;
}

// Show `children` in the box `outlet` (below a view shown outside a frame's
// interface) in place of what `show_below` showed there before, which is
// closed with every widget in it (but for any shown again and the widgets
// that views share): the box keeps the widgets of what it shows.
inline void show_below(py::handle outlet, py::list children) {
    vb::attr("vireolib.helper.ownership", "show_drawing")(outlet, "view", outlet, children);
}

// `show_below` of the view that `make_view()` builds, the shared loading
// indicator while it is built.
template <class Make>
void show_view_below(py::handle outlet, Make&& make_view) {
    show_below(outlet, vb::list_of({G("passing_loading_widget")()}));
    py::object view = make_view();
    show_below(outlet, vb::list_of({view}));
}

// The text of a column label wherever a user reads it (titles, tabs, axes,
// legends, ticks, notes, choices): vireolib._labels.label_text, the one
// writer of a label's text (a tuple's numbers as Python writes them, a
// view's own label as the user's). The views write any value shown beside
// a label by it too.
inline py::str label_text(py::handle label) { return vb::attr("vireolib._labels", "label_text")(label); }

// From a label to its columns, for every view and click: the positions
// (Python ints, in column order) of the columns of the index `columns` that
// carry `label`, by the rule of vireolib._labels (pandas reads a tuple in a
// list as a key of several levels, None as NaN, 0 as False); empty when no
// column carries it.
inline py::list label_positions(py::handle columns, py::handle label) {
    return vb::attr("vireolib._labels", "positions_of")(columns, label);
}

// `label_positions` of each of `labels`, with one pass over the columns.
inline py::list label_positions_of_each(py::handle columns, py::handle labels) {
    return vb::attr("vireolib._labels", "positions_of_each")(columns, labels);
}

// The columns of `df` that carry `labels` (each label all of its columns),
// taken by position; a label that no column carries raises a KeyError.
inline py::object columns_at(py::handle df, py::handle labels) {
    return vb::attr("vireolib._labels", "columns_at")(df, labels);
}

// `df[label]` by the same rule (vireolib._labels.column_of): the column that
// carries `label` as a Series, the columns of a label several carry as a
// frame. Every view reads its columns so (0, False and 0.0 are three labels).
inline py::object column_of(py::handle df, py::handle label) {
    return vb::attr("vireolib._labels", "column_of")(df, label);
}

// The frame manager of `frame`, the columns at `positions` of the frame that
// `keeper` names (relabelled `labels` unless None), named by the code that
// takes them by position (vireolib.ovalis.base.framekeeper_by_position).
inline py::object keeper_by_position(py::handle keeper, py::handle frame, py::handle positions,
                                     py::handle labels = py::none()) {
    return vb::attr("vireolib.ovalis.base", "framekeeper_by_position")(keeper, frame, positions, labels);
}

// The index's own object of `label` (see vireolib._labels.own_label): the
// views look the label up with pandas too.
inline py::object own_label(py::handle columns, py::handle label) {
    return vb::attr("vireolib._labels", "own_label")(columns, label);
}

// Whether the labels `a` and `b` name the same columns of the index
// `columns` (NaN and NaN of another object too; 0 and False do not).
inline bool same_label(py::handle columns, py::handle a, py::handle b) {
    return vb::truthy(vb::attr("vireolib._labels", "same_columns")(columns, a, b));
}

void bind_imports_and_constants(py::module_& m);  // imports.cpp
void define_scaffolding(py::module_& m);          // scaffolding*.cpp: entry views, lazy tabs, overview, glimpse
void define_column_summaries(py::module_& m);     // summaries*.cpp: column summary views
void define_classification(py::module_& m);       // classification*.cpp: semantic kinds, plot/compare dispatch
void define_bivariate_plots(py::module_& m);      // bivariate*.cpp: relation views
void define_scores(py::module_& m);               // scores*.cpp: predictive power and correlation


// Names defined by the column-summary and classification part (engineer B),
// so that each name has one definition:
//   summaries*.cpp: lazy_collection (with its inner maybe_load_content and
//     selected_index_change), columns_do_not_exist, columns_missing_error,
//     column_summary_with_tabs, unsupported_dtype_distribution, generic_summary
//     (the factory), generic_column_summary_tabbed, column_small_summary,
//     percent_of_max, column_object_distribution, column_boolean_distribution,
//     numeric_stats_dense, columns, open_univariate_summary_callback.
//   GlimpseTable: scaffolding creates the class with missings and uniques and
//     stores glimpse_table_init_embeddable (below, summaries*.cpp) as its
//     init_embeddable.
//   classification*.cpp: category_count, is_*_for_plot, semantic_column_class,
//     plot, compare, _datetime_bivariate_plot, get_compare_functions, every
//     relation_* / _relation_* function, bivariate_plot.
// Everything else of subsystem 12 (lazy_tabs, lazy_accordion, overview,
// glimpse, ColumnsList, preview, missing_values*, create_toggle_output,
// change_df_column_order, *_column_summary, over_time, the numeric and datetime
// distributions and statistics tables) is scaffolding's.
// GlimpseTable.init_embeddable(self, df, df_column_indices, framekeeper=None,
// parent_tabs=None, df_column_positions=None, **kwargs); bind with those py::arg names.
py::object glimpse_table_init_embeddable(py::object self, py::object df,
                                         py::object df_column_indices, py::object framekeeper,
                                         py::object parent_tabs, py::object df_column_positions,
                                         py::kwargs kwargs);
// The click callback that shows the summary of `column` of `df` in `details`
// (a box below the view), for views shown outside a frame's interface; a
// label that several columns carry shows the one at `position`.
py::object summary_below_callback(py::object details, py::object df, py::object column,
                                  py::object position, py::object framekeeper);

}  // namespace ovalis
