// vireolib.setup.notehook
#include "notehook.hpp"

PYBIND11_MODULE(notehook, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    m.doc() =
        "The DataFrame display hook: `extend_pandas_notehook()` shows every DataFrame\n"
        "that the notebook displays with a toggle row between its static table and\n"
        "the vireolib interface; `reset_pandas_notehook()` switches back.";
    // The C++ functions fetch these names through G when they run, so rebinding one of them
    // affects later calls.
    m.attr("display") = vb::attr("IPython.display", "display");
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("pd") = vb::import("pandas");
    m.attr("log_jupyter_action") = vb::attr("vireolib.helper", "log_jupyter_action");
    m.attr("log_action") = vb::attr("vireolib.helper", "log_action");
    m.attr("get_dataframe_variable_names") =
        vb::attr("vireolib.helper", "get_dataframe_variable_names");
    // Holds the module itself, not its values: a click writes SHOW_VIREOLIB_UI there, and the next
    // display reads it back.
    m.attr("_config") = vb::import("vireolib.config");
    m.attr("Button") = vb::attr("vireolib.widgets", "Button");

    notehook::define_pandas_display_df(m);
    // Needs `widgets` to be set already, because ToggleRow takes its HBox base from `m` during
    // this call.
    notehook::define_toggle_row(m);
    notehook::define_hook_functions(m);
}
