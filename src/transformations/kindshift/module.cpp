/*
 * Builds the Python module for changing one column's data type and gives the other sources their
 * shared lookup of names. Loading first binds the pandas type tests, the helper names and the
 * widget classes, then runs the define_* functions, which add panels, handlers, table, selector
 * and transformation. At run time g() reads names back from the module's dictionary, so a name
 * rebound in Python takes effect at the next lookup.
 */
#include "kindshift.hpp"

#include <cstring>

namespace kindshift {

static const char* const kWidgetNames[] = {"Singleselect", "Text"};
static const char* const kHelperNames[] = {"Transformation", "DF_OLD",       "log_error",
                                           "notification",   "VSpace",       "string_to_code"};

static bool is_widget_name(const char* name) {
    for (const char* w : kWidgetNames)
        if (std::strcmp(w, name) == 0) return true;
    return false;
}

py::object g(const char* name) {
    py::dict d = vb::import(MOD).attr("__dict__");
    if (d.contains(name)) return d[name];
    // When the name is not bound here, a widget name goes straight to vireolib.widgets; other
    // names try vireolib.helper and then its utils.
    if (is_widget_name(name)) return vb::attr("vireolib.widgets", name);
    py::object helper = vb::import("vireolib.helper");
    if (py::hasattr(helper, name)) return helper.attr(name);
    return vb::attr("vireolib.helper.utils", name);
}

std::string text(py::handle o) { return vb::s(o); }

py::object html_widget(py::object value) {
    return g("widgets").attr("HTML")("value"_a = value);
}

py::object escaped(py::handle o) { return vb::html_escape(vb::str(o)); }

// Bind `name` of `module` in this module when the package provides it.
static void bind_from(py::module_& m, py::object module, const char* name) {
    // A name that the module lacks stays unbound without an error here; g() looks for it again
    // when it is used.
    if (py::hasattr(module, name)) m.attr(name) = module.attr(name);
}

}  // namespace kindshift

PYBIND11_MODULE(kindshift, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    using namespace kindshift;
    m.doc() = "Change the data type of a single column.";

    m.attr("widgets") = vb::import("ipywidgets");
    py::object types = vb::import("pandas.api.types");
    m.attr("is_datetime64_any_dtype") = types.attr("is_datetime64_any_dtype");
    m.attr("is_bool_dtype") = types.attr("is_bool_dtype");

    py::object helper = vb::import("vireolib.helper");
    py::object utils = vb::import("vireolib.helper.utils");
    for (const char* name : kHelperNames) {
        if (py::hasattr(helper, name))
            m.attr(name) = helper.attr(name);
        else
            bind_from(m, utils, name);
    }
    py::object widgets = vb::import("vireolib.widgets");
    for (const char* name : kWidgetNames) bind_from(m, widgets, name);

    define_panels(m);
    define_handlers(m);
    // define_table reads the handler classes as attributes of the module, so define_handlers has
    // to run before it.
    define_table(m);
    define_has_na(m);
    define_checked_cast(m);
    define_selector(m);
    define_transformation(m);
}
