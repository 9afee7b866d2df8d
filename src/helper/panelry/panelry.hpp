// Shared declarations of the view, tab and transformation bases.
#pragma once

#include "vb.hpp"

namespace panelry {

namespace py = pybind11;
using namespace pybind11::literals;

// The module's own name: module globals are looked up there at call time, so
// tests and plugins can monkeypatch them.
constexpr const char* kModule = "vireolib.helper.panelry";

// A global of this module (bound when the module is loaded).
inline py::object G(const char* name) { return vb::G(kModule, name); }
// An ipywidgets class.
inline py::object widget(const char* name) { return vb::attr("ipywidgets", name); }
// A name of vireolib.helper.ownership: which view owns each widget.
inline py::object ownership(const char* name) { return vb::attr("vireolib.helper.ownership", name); }

// Raise VireolibError with the invalid-name message unless `name` is a valid
// Python identifier.
void raise_if_invalid_df_name(py::handle name);

// A typed frame name as Python reads it (NFKC for an identifier).
py::object df_name_as_python_reads_it(py::object name);

// The body of execute(): direct on the caller's thread while
// DEACTIVATE_ASYNC_CALLS is set, else the guarded variant.
void dispatch_execute(py::object self, py::args args, py::kwargs kwargs);

void define_module_helpers(py::module_& m);
void define_viewable(py::module_& m);
void define_tab_viewable(py::module_& m);
void define_step_input(py::module_& m);
void define_transformation(py::module_& m);
void define_loader(py::module_& m);
void define_tab_section(py::module_& m);

}  // namespace panelry
