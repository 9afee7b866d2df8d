// vireolib.views.chartrig: the plot creator's configurations.  The framework
// (configuration base, blocks, code record, renderer, selector) and the
// families of configurations live in separate translation units; the module
// init below adds them in order.
#pragma once

#include "vb.hpp"

namespace chartrig {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* kModule = "vireolib.views.chartrig";

// A global of this module, looked up at call time.
inline py::object G(const char* name) { return vb::G(kModule, name); }

void define_framework(py::module_& m);        // framework*.cpp
void define_kwarg_configs(py::module_& m);    // kwargs*.cpp: text, select, range, column kwargs; axes; layout
void define_style_configs(py::module_& m);    // style*.cpp: colours, line types, marks, labels, shapes, sampling, export, candlestick

}  // namespace chartrig
