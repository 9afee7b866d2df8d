// The module's imports and constants, bound in the module namespace in the
// order the rest of the module (and code that patches it) relies on.
#include "modules.hpp"

namespace ovalis {

namespace {

// from <module> import *: the names of __all__, else every public name.
void star_import(py::module_& m, const char* module_name) {
    py::object module = vb::import(module_name);
    py::object names;
    if (vb::hasattr(module, "__all__")) {
        names = module.attr("__all__");
    } else {
        py::list public_names;
        py::dict d = module.attr("__dict__");
        for (auto item : d) {
            std::string key = vb::s(item.first);
            if (!key.empty() && key[0] != '_') public_names.append(item.first);
        }
        names = public_names;
    }
    for (py::handle name : names) m.attr(name) = module.attr(name);
}

void import_names(py::module_& m, const char* module_name, std::initializer_list<const char*> names) {
    py::object module = vb::import(module_name);
    for (const char* name : names) m.attr(name) = module.attr(name);
}

}  // namespace

void bind_imports_and_constants(py::module_& m) {
    m.doc() = "Exploration views: column summaries, glimpse and overview, bivariate plots, "
              "predictive power and correlations.";

    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("np") = vb::import("numpy");
    m.attr("pd") = vb::import("pandas");
    m.attr("go") = vb::import("plotly.graph_objs");
    import_names(m, "ipywidgets", {"interactive"});
    import_names(m, "pandas.api.types", {"is_numeric_dtype", "is_bool_dtype", "is_datetime64_any_dtype"});
    star_import(m, "vireolib.ovalis.base");
    star_import(m, "vireolib.ovalis.constants");
    star_import(m, "vireolib.ovalis.plots");
    import_names(m, "vireolib.helper",
                 {"return_styled_df_as_widget", "DF_OLD", "notification", "VSpace", "string_to_code"});
    import_names(m, "vireolib.config", {"get_option"});
    import_names(m, "vireolib.widgets", {"GlimpseRow", "GlimpseHeader", "Singleselect", "Button"});
    import_names(m, "vireolib.ovalis.binscope", {"Binscope"});
    import_names(m, "vireolib.widgets.plotly_columns", {"for_plotly"});
    import_names(m, "vireolib.ovalis.timeseries_plot", {"UnivariateTimeseriesPlot", "BivariateTimeseriesPlot"});
    import_names(m, "vireolib.ovalis.utils",
                 {"ColumnStatistics", "_get_bin_settings", "_user_info_when_one_column_is_id", "_update_count_figure_data",
                  "_update_heatmap_figure_data", "create_bin_slider", "create_marginal_density_bar_chart",
                  "create_numeric_heatmap_layout_with_marginal_densities",
                  "compute_numeric_to_cat_heatmap_data", "compute_numeric_to_numeric_heatmap_data",
                  "columns_by_label", "cut_by_finite_values", "label_code", "pair_of", "shown_as_pair", "with_user_labels", "heatmap_cells", "with_hashable_values", "column_as_shown_code", "given_dtype", "column_frame_at",
                  "get_lower_bounds_of_bins", "heatmap_hovertext", "link", "number_text", "set_zero_to_nan", "value_counts"});
    import_names(m, "vireolib.ovalis.data_types",
                 {"count_distinct_up_to", "is_dtype_timedelta", "is_binary", "is_numeric", "is_object"});

    // plotly's figure widget loads when a view first draws a figure, the
    // scores (augurix) when a view first scores, the grid when a preview
    // first shows one: a session's first view waits only for what it shows
    vb::lazy_names(m, {{"FigureWidget", "vireolib.widgets.figure", "FigureWidget"},
                       {"agx", "augurix", nullptr},
                       {"ipylattice", "ipylattice", nullptr}});

    m.attr("SAMPLE_FOR_SCORES") = py::int_(5000);
    m.attr("PREDICTIVE_POWER_ERROR_SCORE") = py::int_(0);
    m.attr("EXCLUDE_ID_TYPE") = py::bool_(false);
}

}  // namespace ovalis
