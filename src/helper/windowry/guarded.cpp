// show_loader_and_maybe_error_modal: run an object's action on a timer thread
// behind the loader of its outlet and show failures in the error modal.
#include "windowry.hpp"

namespace windowry {

namespace {

constexpr const char* HYPHENS = "-----------------------------\n";

py::object outlet_of(py::handle self) { return self.attr("outlet"); }

// Whether getattr(obj, name) succeeds; any Exception counts as missing.
bool has(const std::function<py::object()>& lookup) {
    bool ok = false;
    vb::capture_exception([&] {
        lookup();
        ok = true;
    });
    return ok;
}

void raise_error_if_requirements_are_not_met(py::object self) {
    if (!has([&] { return outlet_of(self); }))
        vb::raise(PyExc_Exception, vb::s(self) + " does not have an outlet");
    for (const char* name : {"show_loader", "hide_loader", "show_error_modal"}) {
        if (!has([&] { return outlet_of(self).attr(name); }))
            vb::raise(PyExc_Exception,
                      "The outlet of " + vb::s(self) + " does not support showing loaders and error_modals");
    }
    if (!has([&] { return self.attr("get_exception_message"); }))
        vb::raise(PyExc_Exception, "The object does not have a 'get_exception_message' method");
}

// ---- one action at a time per object
// _running_actions maps id(obj) -> obj from the call until its action ended.
py::object running_key(py::handle self) { return vb::builtin("id")(self); }

bool claim(py::handle self) {
    py::dict running = G("_running_actions");
    py::object key = running_key(self);
    if (running.contains(key)) return false;
    running[key] = self;
    return true;
}

void release(py::handle self) {
    py::dict running = G("_running_actions");
    py::object key = running_key(self);
    if (running.contains(key) && vb::is(running[key], self)) PyDict_DelItem(running.ptr(), key.ptr());
}

// ---- the object's part in the life of its action
// An object may define `_guarded_action_accepted()`, called on the caller's
// thread once a call is accepted and before its timer starts (what it
// raises refuses the call and reaches the caller), and
// `_guarded_action_ended()`, called once for every accepted call when its
// action has ended, failed or could not be started, on whichever thread
// that happens. A transformation holds its frame manager's history between
// the two.
void accept(py::object self) {
    py::object accepted = vb::getattr(self, "_guarded_action_accepted", py::none());
    if (accepted.is_none()) return;
    try {
        accepted();
    } catch (...) {
        release(self);
        throw;
    }
}

py::object logger();
void log_internal_failure(const char* what, py::handle self, py::handle failure);

// The action of an accepted call is over: tell the object, then let a next
// call of it in. A failure of the object's part is logged; it neither keeps
// the object marked as running nor reaches the timer thread's end.
void end_action(py::object self) {
    py::object failure;
    try {
        failure = vb::capture_exception([&] {
            py::object ended = vb::getattr(self, "_guarded_action_ended", py::none());
            if (!ended.is_none()) ended();
        });
    } catch (...) {
        release(self);
        throw;
    }
    release(self);
    if (!failure.is_none()) log_internal_failure("ending a guarded action failed", self, failure);
}

// ---- outputs
py::object create_notification_from_vireoliberror(py::object exception) {
    return G("notification")(vb::str(exception), "type"_a = "error");
}

py::object new_output() {
    py::object output = W("Output")();
    output.attr("add_class")("vireolib-output-wrap-text");
    return output;
}

py::object class_name(py::handle exception) {
    return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())))
        .attr("__name__");
}

py::object create_stacktrace(py::object self, py::object exception) {
    py::object output = new_output();
    py::object append = output.attr("append_stderr");
    append(vb::format("{}: {}", class_name(exception), exception));
    append("\n\n\n\n");
    vb::capture_exception([&] {
        py::object code = self.attr("get_final_code")();
        append("Code that produced the error:\n");
        append(HYPHENS);
        append(code);
        append("\n\n\n\n");
    });
    append("Full stack trace:\n");
    append(HYPHENS);
    // Formatted from the exception itself: the traceback of the failure, also
    // where no exception is being handled on this thread.
    append(vb::format_exception(exception));
    return output;
}

py::object choose_output(py::object self, py::object exception) {
    if (vb::truthy(G("env").attr("SHOW_RAW_EXCEPTIONS"))) return create_stacktrace(self, exception);
    py::object message = self.attr("get_exception_message")(exception);
    if (vb::truthy(message)) return message;
    if (vb::isinstance(exception, G("VireolibError"))) return create_notification_from_vireoliberror(exception);
    return create_stacktrace(self, exception);
}

py::object logger() { return G("logging").attr("getLogger")(MOD); }

void log_internal_failure(const char* what, py::handle self, py::handle failure) {
    vb::capture_exception([&] {
        std::string text = std::string(what) + " (%s)";
        logger().attr("error")(text, vb::repr(self), "exc_info"_a = failure);
    });
}

// Showing the failure as intended failed too: show both in a plain stack
// trace (the second failure carries the first as its context) and make sure
// the loader does not stay up.
void show_failed_failure_handling(py::object self, py::object exception, py::object failure) {
    log_internal_failure("showing the error of a guarded action failed", self, failure);
    if (failure.attr("__context__").is_none() && !vb::is(failure, exception))
        failure.attr("__context__") = exception;
    py::object shown = vb::capture_exception([&] {
        py::object output = new_output();
        py::object append = output.attr("append_stderr");
        py::object only = G("traceback").attr("format_exception_only")(
            py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr()))), exception);
        append(py::str("").attr("join")(only).attr("strip")());
        append("\n\n\n\n");
        append(vb::format("The error could not be shown as intended: {}\n\n\n\n", class_name(failure)));
        append("Full stack trace:\n");
        append(HYPHENS);
        append(vb::format_exception(failure));
        outlet_of(self).attr("show_error_modal")(output);
    });
    if (!shown.is_none()) log_internal_failure("the error modal could not be shown", self, shown);
    py::object hidden = vb::capture_exception([&] { outlet_of(self).attr("hide_loader")(); });
    if (!hidden.is_none()) log_internal_failure("the loader could not be hidden", self, hidden);
}

// The error modal (which also takes the loader away) for the failure.
void show_failure(py::object self, py::object exception) {
    py::object failure = vb::capture_exception([&] {
        py::object output = choose_output(self, exception);
        outlet_of(self).attr("show_error_modal")(output);
    });
    if (!failure.is_none()) show_failed_failure_handling(self, exception, failure);
}

// Every failure of an action that the error window shows is logged alike,
// whatever its class.
void log_failure(py::object self, py::object exception) {
    py::object logged = vb::capture_exception([&] {
        G("log_error")("catched error", self, "show error modal", "error"_a = exception);
    });
    if (!logged.is_none()) log_internal_failure("logging the error of a guarded action failed", self, logged);
}

void handle_failure(py::object self, py::object exception) {
    log_failure(self, exception);
    show_failure(self, exception);
}

// A BaseException that is no Exception (SystemExit from custom code, a
// KeyboardInterrupt) is logged and shown like a failure, so that the loader
// does not stay up for good; it ends there.
void show_interruption(py::object self, py::error_already_set& e) {
    py::object exception = e.value();
    PyObject* tb = PyException_GetTraceback(exception.ptr());
    if (!tb && e.trace() && !e.trace().is_none()) PyException_SetTraceback(exception.ptr(), e.trace().ptr());
    Py_XDECREF(tb);
    log_failure(self, exception);
    show_failure(self, exception);
}

// After a successful action: close the object's window, unless the window
// has meanwhile gone on to show something else (a form chosen in the search
// while the step ran stays open). The look and the closing hold the window's
// view-stack lock, so no view can be opened between them. Outlets without a
// view stack (a tab window shows its view until its tab is closed, stand-ins)
// are closed as they are.
void hide_outlet_after_success(py::object self) {
    py::object outlet = outlet_of(self);
    py::object lock = vb::getattr(outlet, "_view_stack_lock", py::none());
    py::object does_display = vb::getattr(outlet, "does_display", py::none());
    if (lock.is_none() || does_display.is_none()) {
        outlet.attr("hide")();
        return;
    }
    lock.attr("acquire")();
    try {
        if (vb::truthy(does_display(self))) outlet.attr("hide")();
    } catch (...) {
        vb::capture_exception([&] { lock.attr("release")(); });
        throw;
    }
    lock.attr("release")();
}

void run_guarded(py::object execute_function, py::object self, py::tuple call_args, py::kwargs kwargs) {
    try {
        vb::try_except(
            [&] {
                outlet_of(self).attr("show_loader")();
                py::object hide_outlet = execute_function(*call_args, **kwargs);
                outlet_of(self).attr("hide_loader")();
                if (vb::truthy(hide_outlet)) hide_outlet_after_success(self);
            },
            [&](py::object exception) { handle_failure(self, exception); });
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_Exception)) throw;
        // The error window is all the user hears of it: passed on, it would
        // end the timer thread with Python's "Exception in thread ..." report
        // in the cell.
        show_interruption(self, e);
        vb::capture_exception([&] {
            logger().attr("info")("a guarded action of %s ended with %s", vb::repr(self), class_name(e.value()));
        });
    }
}

// _safe_execution(execute_function, self, *args, **kwargs), on the timer thread.
py::object safe_execution(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 2) vb::raise(PyExc_TypeError, "_safe_execution() needs the function and the object");
    py::object execute_function = args[0];
    py::object self = args[1];
    py::tuple call_args = args[py::slice(1, py::len(args), 1)];
    try {
        run_guarded(execute_function, self, call_args, kwargs);
    } catch (...) {
        end_action(self);
        throw;
    }
    end_action(self);
    return py::none();
}

// The action shows its outlet's loader first: while its timer waits, the
// caller's thread makes that loader where the outlet makes it on first use
// (the outlet's lock lets the action wait for it). A failure here is left to
// the action's own show_loader, which reports it.
void prepare_outlet_loader(py::handle self) {
    vb::capture_exception([&] {
        py::object prepare = vb::getattr(outlet_of(self), "_prepare_loader", py::none());
        if (!prepare.is_none()) prepare();
    });
}

// _start_guarded_action(execute_function, self, *args, **kwargs), on the
// caller's thread: check, then start the timer and return at once.
py::object start_guarded_action(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 2) vb::raise(PyExc_TypeError, "a guarded action needs the object it runs for");
    py::object execute_function = args[0];
    py::object self = args[1];
    raise_error_if_requirements_are_not_met(self);

    // A second call while the object's action is still pending or running
    // (a double click on Execute) is ignored: never two runs at once.
    if (!claim(self)) {
        vb::capture_exception([&] {
            logger().attr("info")("ignored a guarded action of %s: its previous action is still running",
                                  vb::repr(self));
        });
        return py::none();
    }
    accept(self);
    bool started = false;
    try {
        py::list timer_args;
        for (size_t i = 1; i < py::len(args); ++i) timer_args.append(args[i]);
        py::object function = vb::partial_of(G("_safe_execution"), execute_function);
        py::object timer = G("Timer")(0.01, function, timer_args, vb::dict_copy(kwargs));
        timer.attr("start")();
        started = true;
        // a wait for background work (vireolib.helper.wait_for_asynchronous_calls) waits for it
        G("_track_thread")(timer);
    } catch (...) {
        // a started timer ends its action itself
        if (!started) end_action(self);
        throw;
    }
    prepare_outlet_loader(self);
    return py::none();
}

// The wrapper is a Python-level function, so it binds as a method wherever
// it is stored (a Python class body included) and names itself in tracebacks.
const char* kWrapperFactory = R"(
def _make_guarded_action(execute_function):
    def async_execution(self, *args, **kwargs):
        return _start_guarded_action(execute_function, self, *args, **kwargs)
    async_execution.__qualname__ = "show_loader_and_maybe_error_modal.<locals>.async_execution"
    return async_execution
)";

py::object show_loader_and_maybe_error_modal(py::object execute_function) {
    return G("_make_guarded_action")(execute_function);
}

}  // namespace

void define_guarded(py::module_& m) {
    m.attr("_running_actions") = py::dict();
    m.def("_raise_error_if_requirements_are_not_met", &raise_error_if_requirements_are_not_met,
          py::arg("self"));
    m.def("_safe_execution", &safe_execution);
    m.def("_start_guarded_action", &start_guarded_action);
    m.def("_create_stacktrace", &create_stacktrace, py::arg("self"), py::arg("exception"));
    m.def("_create_notification_from_vireoliberror", &create_notification_from_vireoliberror,
          py::arg("exception"));
    vb::py_function(kWrapperFactory, "_make_guarded_action", m.attr("__dict__"));
    m.def("show_loader_and_maybe_error_modal", &show_loader_and_maybe_error_modal,
          py::arg("execute_function"),
          "Decorator: the method runs on a timer thread behind the loader of the object's\n"
          "outlet; failures are shown in the outlet's error modal.");
}

}  // namespace windowry
