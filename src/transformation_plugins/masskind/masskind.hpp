// The bulk data-type change: `Masskind` changes the data type of several
// columns in one step, through a generated loop over the chosen columns.
// Its cast handlers are the data-type change's own (module kindshift),
// taken over as variants that read the current column through the loop
// variable, and its target-type selector is a variant of that module's.
#pragma once

#include "vb.hpp"

#include <string>

namespace masskind {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.transformation_plugins.masskind";
constexpr const char* KINDSHIFT = "vireolib.transformations.kindshift";

// A global of this module, looked up when called (tests and users may rebind it).
py::object g(const char* name);

std::string text(py::handle o);  // str(o) as UTF-8

void define_handlers(py::module_& m);
void define_selector(py::module_& m);
void define_transformation(py::module_& m);

}  // namespace masskind
