// Mainpulse: runs callbacks on the kernel's main thread by an echo through
// the browser side of a widget.
#pragma once

#include "vb.hpp"

namespace mainpulse {

namespace py = pybind11;
using namespace pybind11::literals;

inline constexpr const char* kModule = "vireolib.widgets.mainpulse";

// Defines the class Mainpulse in `m` and registers it with ipywidgets.
void define_mainpulse(py::module_& m);

}  // namespace mainpulse
