// The DataFrame display hook: every displayed frame gets a toggle row above
// its static HTML table, and the package's interface is built in the
// background.
#pragma once

#include "vb.hpp"

namespace notehook {

namespace py = pybind11;
using namespace pybind11::literals;

inline constexpr const char* kModule = "vireolib.setup.notehook";

// module global of this module, looked up at call time
inline py::object G(const char* name) { return vb::G(kModule, name); }

// {"text/plain": repr, "text/html": html} of a frame
py::dict static_bundle(py::handle df);

void define_pandas_display_df(py::module_& m);
void define_toggle_row(py::module_& m);
void define_hook_functions(py::module_& m);  // get_df_html_output ... reset_pandas_notehook

}  // namespace notehook
