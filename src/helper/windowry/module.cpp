/*
 * Importing the module first stores the Python objects its functions fetch by name, then registers
 * the window classes, each base before its subclasses, and the guarded execution.
 */
#include "windowry.hpp"

using namespace windowry;

PYBIND11_MODULE(windowry, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    m.doc() = "Windows, modals and guarded execution of actions behind a loader.";

    // Module globals that the code below looks up at call time.
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("threading") = vb::import("threading");
    m.attr("Timer") = vb::attr("threading", "Timer");
    m.attr("_track_thread") = vb::attr("vireolib.helper.asynchronous", "track_thread");
    m.attr("time") = vb::import("time");
    m.attr("traceback") = vb::import("traceback");
    m.attr("logging") = vb::import("logging");
    m.attr("env") = vb::import("vireolib._environment");
    py::object utils = vb::import("vireolib.helper.utils");
    // A name that utils lacks raises here, so the import fails rather than a later call.
    for (const char* name : {"log_view", "log_error", "notification", "CloseButton", "BackButton"})
        m.attr(name) = utils.attr(name);
    m.attr("VireolibError") = vb::attr("vireolib.helper.error", "VireolibError");

    // The order matters: define_modals looks up Window as a base class, and define_tab_window
    // needs the WindowWithLoaderAndErrorModal that define_modals creates.
    define_window(m);
    define_modals(m);
    define_tab_window(m);
    define_guarded(m);
}
