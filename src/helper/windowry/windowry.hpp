// windowry — windows, modals and the guarded execution of actions.
#pragma once

#include "vb.hpp"

namespace windowry {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.helper.windowry";

// A global of this module, looked up at call time (tests monkeypatch them).
inline py::object G(const char* name) { return vb::G(MOD, name); }
// A name of the widget library (ipywidgets), as bound in this module.
inline py::object W(const char* name) { return G("widgets").attr(name); }

void define_window(py::module_& m);
// The modals after the other children of `box`, where it shows anything.
void draw_modals_into(py::object box, py::object modals);
void define_modals(py::module_& m);
void define_tab_window(py::module_& m);
void define_guarded(py::module_& m);

}  // namespace windowry
