// vireolib.widgets.mainpulse
#include "mainpulse.hpp"

PYBIND11_MODULE(mainpulse, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    m.doc() = "The main-thread trigger widget Mainpulse.";
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("Unicode") = vb::attr("traitlets", "Unicode");
    m.attr("__widgets_version__") = vb::attr("vireolib", "__widgets_version__");
    mainpulse::define_mainpulse(m);
}
