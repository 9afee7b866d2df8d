/*
 * Builds the Python extension module chartrig. Loading it first binds the Python modules, widgets,
 * helpers and constants as module attributes, then defines the framework, the keyword
 * configurations and the style configurations on the same module object. The class code looks
 * these names up on the module, so the order of the steps matters. If one of the imports fails,
 * importing chartrig fails with it.
 */
#include "chartrig.hpp"

namespace chartrig {

void bind_imports_and_constants(py::module_& m) {
    m.attr("inspect") = vb::import("inspect");
    m.attr("textwrap") = vb::import("textwrap");
    m.attr("traceback") = vb::import("traceback");
    m.attr("Markdown") = vb::attr("IPython.display", "Markdown");
    m.attr("attr") = vb::import("attr");
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("go") = vb::import("plotly.graph_objs");
    m.attr("FigureWidget") = vb::attr("vireolib.widgets.figure", "FigureWidget");
    m.attr("env") = vb::import("vireolib._environment");
    m.attr("get_option") = vb::attr("vireolib.config", "get_option");
    py::object helper = vb::import("vireolib.helper");
    for (const char* name : {"DF_OLD", "execute_asynchronously", "exec_code", "notification", "string_to_code"})
        m.attr(name) = helper.attr(name);
    m.attr("Block") = vb::attr("vireolib.widgets.block_manager", "Block");
    py::object widget_module = vb::import("vireolib.widgets");
    for (const char* name : {"Singleselect", "Multiselect", "CopyButton", "Button", "CloseButton", "Text"})
        m.attr(name) = widget_module.attr(name);
    py::object combinations = vb::import("vireolib.widget_combinations");
    for (const char* name : {"ListInput", "DictInput", "IndentationDictItem", "SideBySideDictItem"})
        m.attr(name) = combinations.attr(name);
    // from vireolib.views import plotly_color_themes / plotly_marker_options
    vb::import("vireolib.views.plotly_color_themes");
    vb::import("vireolib.views.plotly_marker_options");
    py::object views = vb::import("vireolib.views");
    // Importing a submodule also sets it as an attribute of its package, so the two imports above
    // must come before these lookups.
    m.attr("plotly_color_themes") = views.attr("plotly_color_themes");
    m.attr("plotly_marker_options") = views.attr("plotly_marker_options");

    py::list line_styles;
    for (const char* style : {"solid", "dot", "dash", "longdash", "dashdot", "longdashdot"}) line_styles.append(style);
    m.attr("PLOTLY_LINESTYLE_OPTIONS") = line_styles;
    m.attr("SHOW_CODE") = py::bool_(false);
    m.attr("LABEL_WIDTH") = "180px";
    m.attr("ALL_COLUMNS") = "vireolib_all_columns_placeholder";
    // Name that stands for the figure in generated code, as in the update_traces call of
    // LineAddMarkers.
    m.attr("FIGURE") = "figure__vireolib_template_name";
}

// Removes the key from the caller's own dict, so the remaining entries can be passed on without
// it; a missing key gives default_value.
py::object pop_kwarg(py::dict& kwargs, const char* key, py::object default_value) {
    return kwargs.attr("pop")(key, default_value);
}

}  // namespace chartrig

PYBIND11_MODULE(chartrig, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    // Applies while vb_doc_options is alive, so it must precede the definitions below.
    vb_doc_options.disable_function_signatures();
    chartrig::bind_imports_and_constants(m);
    chartrig::define_framework(m);
    chartrig::define_kwarg_configs(m);
    chartrig::define_style_configs(m);
}
