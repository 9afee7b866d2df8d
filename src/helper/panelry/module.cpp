// vireolib.helper.panelry: the bases of every view, tab view, transformation
// and data loader, and the tab section of one frame's interface.
#include "panelry.hpp"

namespace panelry {

// Module globals that the classes use, bound at load under their own names.
static void bind_globals(py::module_& m) {
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("pd") = vb::import("pandas");
    m.attr("np") = vb::import("numpy");
    m.attr("env") = vb::import("vireolib._environment");
    m.attr("display") = vb::attr("IPython.display", "display");
    const char* utils_names[] = {"log_view",  "log_action", "log_error",  "replace_code_placeholder",
                                 "exec_code", "VSpace",     "DEBUG_CODE", "return_free_memory_to_system",
                                 "frame_names_in_reach", "step_code_under_frame_names"};
    for (const char* name : utils_names) m.attr(name) = vb::attr("vireolib.helper.utils", name);
    m.attr("VireolibError") = vb::attr("vireolib.helper.error", "VireolibError");
    const char* window_names[] = {"Window", "WindowToBeOverriden", "WindowWithLoaderAndErrorModal",
                                  "TabWindow", "show_loader_and_maybe_error_modal"};
    for (const char* name : window_names) m.attr(name) = vb::attr("vireolib.helper.windowry", name);
}

}  // namespace panelry

PYBIND11_MODULE(panelry, m) {
    // help texts hold exactly the documented text, without a signature line
    pybind11::options options;
    options.disable_function_signatures();
    m.doc() =
        "The bases of every view (Viewable), tab view (TabViewable), transformation "
        "(Transformation) and data loader (Loader), and the tab section (TabSection) "
        "that holds one frame's interface.";
    panelry::bind_globals(m);
    panelry::define_module_helpers(m);
    panelry::define_viewable(m);
    panelry::define_tab_viewable(m);
    panelry::define_step_input(m);
    panelry::define_transformation(m);
    panelry::define_loader(m);
    panelry::define_tab_section(m);
}
