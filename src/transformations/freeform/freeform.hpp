// Custom code and column formula: the user's own pandas code as one step of
// the frame's history.  `FreeformBase` does the work; `Freeform` and
// `ColumnFormula` open it prefilled.
#pragma once

#include "vb.hpp"

namespace freeform {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.transformations.freeform";

// A global of this module, looked up when used (tests may rebind it).
inline py::object g(const char* name) { return vb::G(MOD, name); }

extern const char* const DEFAULT_TITLE;
extern const char* const DEFAULT_DESCRIPTION_TEMPLATE;
extern const char* const FREEFORM_HELP_TEXT;
extern const char* const FORMULA_HELP_TEXT;
extern const char* const NOT_A_FRAME_MESSAGE;

void define_base(py::module_& m);
void define_entries(py::module_& m);

}  // namespace freeform
