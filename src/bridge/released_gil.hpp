// A stretch of C++ work without the GIL that ends safely when the
// interpreter is finalised meanwhile (header only: the compiled helpers of
// augurix use it too, without the bridge library).
//
// A thread that takes the GIL back while the interpreter is being finalised
// (a daemon thread still working when the script ended) is ended by Python
// on the spot: PyEval_RestoreThread calls pthread_exit (up to Python 3.13),
// which unwinds the thread's stack. pybind11's gil_scoped_release takes the
// GIL back in its destructor, which may not throw: that unwinding terminates
// the process ("terminate called without an active exception", SIGABRT),
// and through the frames below it would free Python objects (py::object
// destructors) without the GIL. `ReleasedGil` never lets the thread back
// into Python once finalisation has begun: it parks the thread, which
// touches nothing from then on and ends with the process.
#pragma once

#include <Python.h>

#include <chrono>
#include <thread>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace vb {

class ReleasedGil {
public:
    ReleasedGil() : state_(PyEval_SaveThread()) {}
    ReleasedGil(const ReleasedGil&) = delete;
    ReleasedGil& operator=(const ReleasedGil&) = delete;

    ~ReleasedGil() {
        if (finalizing()) park();
#if defined(__GLIBCXX__)
        try {
            PyEval_RestoreThread(state_);
        } catch (abi::__forced_unwind&) {
            // finalisation began between the look above and the take: the
            // unwinding stops here, the thread stays parked in this handler
            park();
        }
#else
        PyEval_RestoreThread(state_);
#endif
    }

private:
    static bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
        return Py_IsFinalizing() != 0;
#else
        return _Py_IsFinalizing() != 0;
#endif
    }

    [[noreturn]] static void park() {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }

    PyThreadState* state_;
};

}  // namespace vb
