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

void bind_imports_and_constants(py::module_& m);  // module.cpp
void define_framework(py::module_& m);        // framework*.cpp
void define_kwarg_configs(py::module_& m);    // kwargs*.cpp: text, select, range, column kwargs; axes; layout
void define_style_configs(py::module_& m);    // style*.cpp: colours, line types, marks, labels, shapes, sampling, export, candlestick

// framework parts, called by define_framework in this order
void define_plot_creator_block(py::module_& m);    // framework.cpp
void define_result_renderer(py::module_& m);       // framework_renderer.cpp
void define_note_and_selector(py::module_& m);     // framework_selector.cpp
void define_code_record(py::module_& m);           // framework_code.cpp
void define_families(py::module_& m);              // framework_code.cpp
void define_configuration(py::module_& m);         // framework_config.cpp

// kwargs.pop(key, default) on a copied keyword map
py::object pop_kwarg(py::dict& kwargs, const char* key, py::object default_value);

}  // namespace chartrig
