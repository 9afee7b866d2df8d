// numpy's C interface, loaded when a module that makes arrays is imported
// (header only, like released_gil.hpp: the compiled helpers of augurix use
// it too).
//
// pybind11 loads the interface the first time a module makes or reads an
// array, and lets go of the GIL while it does (to order its lock after the
// GIL's); the scope that takes the GIL back is a destructor, which may not
// throw. A daemon thread whose first array comes as the interpreter is
// finalised is ended by Python right there (pthread_exit unwinds its stack,
// up to Python 3.13), and that unwinding through the destructor terminates
// the process ("terminate called without an active exception", SIGABRT).
// Loaded when the module is imported, the interface is there for every later
// call, on any thread, and nothing lets go of the GIL for it again (augurix
// imports its helpers when it is imported itself).
#pragma once

#include <pybind11/numpy.h>

namespace vb {

inline void load_numpy_api() { pybind11::detail::npy_api::get(); }

}  // namespace vb
