// vireolib.ovalis.__modules__: the exploration module (column summaries,
// bivariate plots, predictive power and correlations).  Each part lives in
// its own translation unit and adds its functions and classes to the module
// in the order the module init below calls them.
#pragma once

#include "vb.hpp"

namespace ovalis {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* kModule = "vireolib.ovalis.__modules__";

// A global of this module, looked up at call time.
inline py::object G(const char* name) { return vb::G(kModule, name); }

void bind_imports_and_constants(py::module_& m);  // imports.cpp
void define_scaffolding(py::module_& m);          // scaffolding*.cpp: entry views, lazy tabs, overview, glimpse
void define_column_summaries(py::module_& m);     // summaries*.cpp: column summary views
void define_classification(py::module_& m);       // classification*.cpp: semantic kinds, plot/compare dispatch
void define_bivariate_plots(py::module_& m);      // bivariate*.cpp: relation views
void define_scores(py::module_& m);               // scores*.cpp: predictive power and correlation

}  // namespace ovalis
