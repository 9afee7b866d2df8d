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

// The view stack is read and changed from two threads: the kernel's (a form
// chosen in the search opens in the side window) and a step's timer thread
// (a successful step closes that window). Every operation on the stack holds
// the window's re-entrant lock, so each one sees a whole stack and leaves
// one; callbacks run outside it.
template <typename F>
auto with_stack_lock(py::handle self, F&& body) -> decltype(body()) {
    py::object lock = vb::getattr(self, "_view_stack_lock", py::none());
    if (lock.is_none()) return body();  // a window made without the base constructor
    lock.attr("acquire")();             // waits with the GIL released
    struct Release {
        py::object lock;
        ~Release() {
            // an error of release itself cannot leave a destructor
            PyObject* type;
            PyObject* value;
            PyObject* trace;
            PyErr_Fetch(&type, &value, &trace);
            PyObject* result = PyObject_CallMethod(lock.ptr(), "release", nullptr);
            if (!result) PyErr_WriteUnraisable(lock.ptr());
            Py_XDECREF(result);
            PyErr_Restore(type, value, trace);
        }
    } release{lock};
    return body();
}

void define_window(py::module_& m);
// The modals after the other children of `box`, where it shows anything.
void draw_modals_into(py::object box, py::object modals);
void define_modals(py::module_& m);
void define_tab_window(py::module_& m);
void define_guarded(py::module_& m);

}  // namespace windowry
