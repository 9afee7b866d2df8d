// vireolib.framekeeper: the frame manager of one displayed DataFrame.
//
// The class `Framekeeper` is assembled from several translation units, one
// per concern; each adds its methods to the one ClassBuilder.  All state is
// kept in the instance __dict__, siblings are called through `self.attr`,
// and module globals (pd, get_option, log_action, ...) are looked up at call
// time so that tests and users can monkeypatch them.
#pragma once

#include "vb.hpp"

namespace fk {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* kModule = "vireolib.framekeeper";

// A global of this module, looked up at call time.
inline py::object G(const char* name) { return vb::G(kModule, name); }

// The result record of a step (its `result` attribute).
inline py::object record_of(py::handle step) { return step.attr("result"); }

// Number of applied steps.
inline Py_ssize_t step_count(py::handle self) { return vb::size(self.attr("transformations")); }

// The step at a (possibly negative) position of the history.
inline py::object step_at(py::handle self, Py_ssize_t pos) {
    return self.attr("transformations")[py::int_(pos)];
}

// Whether a step holds the history: from the Execute click that started it,
// or from its run_step call, until it has ended (it has a place in the queue
// `_step_owners`), or while it runs (`_running_steps`). Undo, redo and
// editing the last step are refused meanwhile.
inline bool step_is_running(py::handle self) {
    return vb::truthy(self.attr("_running_steps")) || vb::truthy(self.attr("_step_owners"));
}

// module-level functions
py::object updates_live_code_export(py::object function);
py::object remove_html_tags(py::object raw_html);

// Whether pandas shares arrays by copy-on-write: pandas 3, or pandas 2 with
// the option switched on (normalization.cpp).
bool copy_on_write_is_on();

// class parts
void add_core(vb::ClassBuilder& c);
void add_history(vb::ClassBuilder& c, py::object decorator);
void add_normalization(vb::ClassBuilder& c);
void add_code_export(vb::ClassBuilder& c);
void add_live_export(vb::ClassBuilder& c);
void add_steps_view(vb::ClassBuilder& c);

}  // namespace fk
