/*
 * Fills the Python module for the bulk data-type change. Names from the plugin, helper and
 * kindshift modules are bound first, because the code behind the three define calls reads them
 * back through g. Handlers, selector and plugin class are then added to the same module.
 */
#include "masskind.hpp"

namespace masskind {

// Indexes the module's dictionary, so an unknown name raises KeyError.
py::object g(const char* name) { return vb::import(MOD).attr("__dict__")[name]; }

std::string text(py::handle o) { return vb::s(o); }

}  // namespace masskind

PYBIND11_MODULE(masskind, m) {
    using namespace masskind;
    m.doc() = "Change the data type of several columns at once.";
    // docstrings hold exactly their text
    py::options options;
    options.disable_function_signatures();

    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("is_datetime64_any_dtype") = vb::attr("pandas.api.types", "is_datetime64_any_dtype");
    py::object plugins = vb::import("vireolib.plugins");
    for (const char* name : {"TransformationPlugin", "DF_OLD", "Singleselect", "Text"})
        m.attr(name) = plugins.attr(name);
    py::object helper = vb::import("vireolib.helper");
    for (const char* name : {"log_error", "string_to_code", "VireolibError", "notification",
                             "keep_apart_from_frames", "suffixed_columns_notice"})
        m.attr(name) = helper.attr(name);
    m.attr("ColumnsSelector") = vb::attr("vireolib.transformations.columns_selector", "ColumnsSelector");

    // the options panels, the format help and the separator's key are the
    // single-column data-type change's own
    py::object kindshift = vb::import(KINDSHIFT);
    m.attr("kindshift") = kindshift;
    m.attr("DATETIME_FORMAT_HELP_TEXT") = kindshift.attr("DATETIME_FORMAT_HELP_TEXT");
    m.attr("COLUMN_NAME_PLACEHOLDER") = py::str("column_name");
    for (const char* name : {"NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable",
                             "DatetimeToStringOptionsEmbeddable", "ADVANCED_SECTION_SEPARATOR"})
        m.attr(name) = kindshift.attr(name);

    define_handlers(m);
    define_selector(m);
    // Reads its base class TransformationPlugin through g at once, so the plugin names must be
    // bound by now.
    define_transformation(m);
}
