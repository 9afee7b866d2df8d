/*
 * Sets up the module that holds the pivot-table view. Pandas, ipywidgets and the vireolib helpers
 * are put on the module first, and then the define_ steps add the constants, items, catalogue and
 * view. The C++ code reads these names back through g(), and define_view already does so during
 * setup to get the base class TabViewable, so the imports have to come before it.
 */
#include "quadrille.hpp"

namespace quadrille {

py::object g(const char* name) {
    // Reading the module dict rather than an attribute makes an unknown name end in a NameError,
    // as a missing global does in Python.
    py::dict d = vb::import(MOD).attr("__dict__");
    if (d.contains(name)) return d[name];
    vb::raise(PyExc_NameError, std::string("name '") + name + "' is not defined");
}

py::object cls_attr(py::handle self, const char* name) {
    return py::type::handle_of(self).attr(name);
}

py::object label_widget(py::object text) {
    py::object widgets = g("widgets");
    return widgets.attr("HTML")("value"_a = text,
                                "layout"_a = widgets.attr("Layout")("width"_a = g("LABEL_WIDTH")));
}

static const char* const kHelperNames[] = {"string_to_code",         "TabViewable", "log_action",
                                           "log_error", "execute_asynchronously", "notification",
                                           "keep_apart_from_frames", "replace_code_placeholder", "DF_OLD"};
static const char* const kWidgetNames[] = {"Multiselect", "Singleselect", "Text",
                                           "CloseButton", "CopyButton",   "Button"};

}  // namespace quadrille

PYBIND11_MODULE(quadrille, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    using namespace quadrille;
    m.doc() = "The pivot-table view: properties that build one pandas pivot table, its code and result.";

    m.attr("pd") = vb::import("pandas");
    m.attr("traceback") = vb::import("traceback");
    m.attr("textwrap") = vb::import("textwrap");
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("Markdown") = vb::attr("IPython.display", "Markdown");
    py::object helper = vb::import("vireolib.helper");
    // Copied once at import: rebinding a name in vireolib.helper later does not reach g(),
    // rebinding it on this module does. A listed name the helper lacks makes the whole import
    // fail.
    for (const char* name : kHelperNames) m.attr(name) = helper.attr(name);
    py::object widget_module = vb::import("vireolib.widgets");
    for (const char* name : kWidgetNames) m.attr(name) = widget_module.attr(name);

    define_constants(m);
    define_items(m);
    define_choice_items(m);
    define_catalogue(m);
    define_view(m);
}
