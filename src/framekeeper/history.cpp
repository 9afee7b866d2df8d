// Step history: new and edited steps, the retention limit of step frames,
// undo and redo.
#include "framekeeper.hpp"

namespace fk {

namespace {

bool released(py::handle step) { return record_of(step)["result_df"].is_none(); }

// Would moving the last step to the redo list make a released frame current?
// (With one step left the initial frame becomes current, which is always held.)
bool undo_reaches_released_frame(py::object self) {
    Py_ssize_t n = step_count(self);
    return n >= 2 && released(step_at(self, n - 2));
}

// A step is one object with one result record: a transformation that is in
// the history but not its last step can be neither appended a second time
// nor edited in place.
void if_earlier_step_raise_error(py::object self, py::object transformation) {
    py::list steps = vb::list_copy(self.attr("transformations"));
    Py_ssize_t n = static_cast<Py_ssize_t>(steps.size());
    for (Py_ssize_t i = 0; i + 1 < n; ++i) {
        if (!vb::is(steps[static_cast<size_t>(i)], transformation)) continue;
        vb::raise(G("VireolibError"),
                  py::str("This step is already in the history and is no longer the last step, so it "
                          "cannot be executed again.<br>To change it, undo the steps after it first. To "
                          "apply it once more, choose the transformation again in the search box."));
    }
}

// A step that the history can show no more (its frame released, or a redo
// that a new step ended) has its form closed, unless an outlet shows it.
void update_transformation(py::object self, py::object transformation) {
    self.attr("_if_earlier_step_raise_error")(transformation);

    // any new or edited step ends the possibility of redo
    py::list gone;
    for (auto step : self.attr("redo_transformations"))
        if (!vb::is(step, transformation)) gone.append(step);
    self.attr("redo_transformations") = py::list();

    self.attr("_maybe_normalize_transformation")(transformation.attr("result"));

    if (vb::truthy(self.attr("is_new_transformation")(transformation))) {
        py::object transformations = self.attr("transformations");
        py::object undo_levels = self.attr("undo_levels");
        py::object count = vb::len(transformations);
        if (count > undo_levels) {
            // release the frame that has left the undo range
            py::object position = py::int_(0) - (undo_levels + py::int_(1));
            py::object released_step = transformations[position];
            record_of(released_step)["result_df"] = py::none();
            gone.append(released_step);
        }
        transformations.attr("append")(transformation);
    }
    self.attr("_notify_df_did_change")();
    py::object close_form = vb::attr("vireolib.helper.ownership", "close_view_unless_shown");
    for (auto step : gone)
        if (!vb::is(step, transformation)) close_form(step);
}

bool is_new_transformation(py::object self, py::object transformation) {
    py::object transformations = self.attr("transformations");
    if (vb::size(transformations) == 0) return true;
    py::object last = transformations[G("LAST_LIST_ITEM")];
    return !vb::is(last, transformation);
}

void undo(py::object self) {
    // The undo controls are offered only while undo_is_possible; a direct
    // call never makes a released frame current either.
    if (!undo_reaches_released_frame(self)) {
        self.attr("_try_to_move_last_item_to_another_list")(
            "origin"_a = self.attr("transformations"), "target"_a = self.attr("redo_transformations"));
    }
    self.attr("_notify_df_did_change")();
}

void redo(py::object self) {
    self.attr("_try_to_move_last_item_to_another_list")(
        "origin"_a = self.attr("redo_transformations"), "target"_a = self.attr("transformations"));
    self.attr("_notify_df_did_change")();
}

void try_to_move_last_item_to_another_list(py::object /*self*/, py::object origin, py::object target) {
    vb::try_except(
        [&] {
            py::object item = origin[py::int_(-1)];
            if (PyObject_DelItem(origin.ptr(), py::int_(-1).ptr()) < 0) throw py::error_already_set();
            target.attr("append")(item);
        },
        [](py::object) { /* nothing to move */ });
}

bool undo_is_possible(py::object self) {
    if (step_is_running(self)) return false;
    if (!vb::truthy(self.attr("_user_added_transformations")())) return false;
    py::object undo_levels = self.attr("undo_levels");
    if (!(undo_levels > vb::len(self.attr("redo_transformations")))) return false;
    // the frame that an undo makes current (and that an edit of the last step
    // reads as its input) must still be held
    return !undo_reaches_released_frame(self);
}

bool redo_is_possible(py::object self) {
    return !step_is_running(self) && vb::size(self.attr("redo_transformations")) > 0;
}

// ------------------------------------------------ steps on another thread

// The undo, redo and edit controls of the wrangler's history line follow
// whether a step runs.
void notify_history_state_did_change(py::object self) {
    py::object wrangler = self.attr("wrangler");
    if (!wrangler.is_none()) wrangler.attr("history_line").attr("render")();
}

// ------------------------------------------------------ the queue of steps
//
// Steps change the history one after the other, in the order in which they
// were started: a step takes its place in the queue `_step_owners` at its
// Execute click (_hold_history_for_step), or when it is run without one
// (run_step, a direct execution), and runs once it is first in the queue,
// on the result of the step before it. A step leaves the queue when its
// action has ended, whether it ran, failed or never started
// (_release_history_of_step), and the next one goes on. The order is that
// of the queue, never that in which the steps' threads happen to wake.

// How long a step that waits for its turn sleeps before it looks again
// unwoken: a wake-up comes with every change of the queue; this is for the
// end of the interpreter, when the steps that wait are dropped (the step
// before them may be one whose timer was cancelled, which never comes).
constexpr double kLookAgainAfter = 0.25;

Py_ssize_t place_in_queue(py::handle owners, py::handle ticket) {
    Py_ssize_t n = vb::size(owners);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (vb::is(PyList_GET_ITEM(owners.ptr(), i), ticket)) return i;
    return -1;
}

// Takes `ticket` out of the queue; whether it was there. (Identity only, no
// Python code runs: no other thread comes between the look and the change.)
bool leave_queue(py::handle owners, py::handle ticket) {
    Py_ssize_t i = place_in_queue(owners, ticket);
    if (i < 0) return false;
    if (PySequence_DelItem(owners.ptr(), i) < 0) throw py::error_already_set();
    return true;
}

py::object owners_of(py::handle self) {
    py::object owners = self.attr("_step_owners");
    if (!PyList_Check(owners.ptr())) vb::raise(PyExc_TypeError, "the queue of steps must be a list");
    return owners;
}

// The controls are set again once no step holds the history.
py::object set_controls_if_free(py::object self) {
    return vb::capture_exception([&] {
        if (!step_is_running(self)) self.attr("_notify_history_state_did_change")();
    });
}

// function(*call_args, **kwargs) as the step `ticket`, in its turn. The
// history lock is held from the turn's start to its end; the wait for the
// turn lets go of it. A step that runs another one on its own thread (the
// only way to hold the lock while a step runs) runs it at once, as its part.
// A step that still waits when the interpreter ends is dropped: None, and
// nothing runs.
py::object run_in_turn(py::object self, py::object ticket, py::object function, py::tuple call_args,
                       py::dict kwargs) {
    py::object lock = self.attr("_history_lock");
    py::object turn = self.attr("_history_turn");
    lock.attr("acquire")();  // waits with the GIL released
    bool part_of_running_step = vb::truthy(self.attr("_running_steps"));
    bool own_ticket = false;  // taken here, given back at the end
    bool dropped = false;     // by the end of the interpreter, or by a failure of the wait
    std::exception_ptr wait_failure;
    auto give_back_ticket = [&] {
        if (own_ticket && leave_queue(owners_of(self), ticket)) turn.attr("notify_all")();
    };
    if (!part_of_running_step) {
        try {
            while (true) {
                py::object owners = owners_of(self);
                Py_ssize_t place = place_in_queue(owners, ticket);
                if (place < 0) {
                    owners.attr("append")(ticket);
                    own_ticket = true;
                    place = vb::size(owners) - 1;
                }
                if (place == 0) break;
                if (vb::truthy(G("background_work_stops")())) {
                    dropped = true;
                    break;
                }
                turn.attr("wait")(kLookAgainAfter);  // lets go of the lock meanwhile
            }
        } catch (...) {
            wait_failure = std::current_exception();
            dropped = true;
        }
        if (dropped) {
            vb::capture_exception(give_back_ticket);
            vb::capture_exception([&] { set_controls_if_free(self); });
            lock.attr("release")();
            if (wait_failure) std::rethrow_exception(wait_failure);
            return py::none();
        }
    }
    self.attr("_running_steps") = py::object(self.attr("_running_steps")) + py::int_(1);
    // the controls are set again before another change of the history can start
    auto finish = [&] {
        self.attr("_running_steps") = py::object(self.attr("_running_steps")) - py::int_(1);
        py::object failure = vb::capture_exception(give_back_ticket);
        // while the step's action (or another step) still holds the history,
        // the controls stay off: whoever lets go of it last sets them again
        py::object controls = set_controls_if_free(self);
        lock.attr("release")();
        if (!failure.is_none()) vb::raise_instance(failure);
        if (!controls.is_none()) vb::raise_instance(controls);
    };
    py::object result;
    try {
        self.attr("_notify_history_state_did_change")();
        result = function(*call_args, **kwargs);
    } catch (...) {
        // the step's own failure is what the caller hears of
        vb::capture_exception(finish);
        throw;
    }
    finish();
    return result;
}

// run_step(function, *args, **kwargs): run one step that reads the current
// frame and adds its result to the history, on whatever thread executes it:
// it takes the last place in the queue of steps and runs in its turn, while
// nothing else changes the history; meanwhile undo and redo are neither
// offered nor done.
py::object run_step(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 2) vb::raise(PyExc_TypeError, "run_step() needs the function to run");
    py::object ticket = vb::builtin("object")();
    return run_in_turn(args[0], ticket, args[1], args[py::slice(2, py::len(args), 1)], kwargs);
}

// _run_step_in_turn(step, function, *args, **kwargs): as run_step, for
// `step`, which waits for the place it took at its Execute click (or takes
// the last one now, if it holds none).
py::object run_step_in_turn(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 3) vb::raise(PyExc_TypeError, "_run_step_in_turn() needs the step and the function to run");
    return run_in_turn(args[0], args[1], args[2], args[py::slice(3, py::len(args), 1)], kwargs);
}

// _hold_history_for_step(step): from the Execute click of `step` on, the
// history is the step's: its place in the queue of steps is taken, and undo,
// redo and editing are refused until _release_history_of_step(step), when
// its action has ended, whether it ran, failed or never started. (The click
// never waits for the history lock: a step may be running.)
void hold_history_for_step(py::object self, py::object step) {
    owners_of(self).attr("append")(step);
    // the controls go off at the click
    try {
        self.attr("_notify_history_state_did_change")();
    } catch (...) {
        vb::capture_exception([&] { self.attr("_release_history_of_step")(step); });
        throw;
    }
}

void release_history_of_step(py::object self, py::object step) {
    // A step behind others in the queue leaves it at once: the steps before
    // it still hold the history (so the controls stay off), and none waits
    // for it. The click of a step whose action could not start ends here
    // too, and never waits for a running step.
    py::object owners = owners_of(self);
    if (place_in_queue(owners, step) > 0) {
        leave_queue(owners, step);
        return;
    }
    py::object lock = self.attr("_history_lock");
    lock.attr("acquire")();  // waits with the GIL released
    // the next step in the queue goes on, and the controls are set again, as
    // after a step, before another change of the history can start
    py::object failure = vb::capture_exception([&] {
        if (leave_queue(owners_of(self), step)) self.attr("_history_turn").attr("notify_all")();
    });
    py::object controls = set_controls_if_free(self);
    lock.attr("release")();
    if (!failure.is_none()) vb::raise_instance(failure);
    if (!controls.is_none()) vb::raise_instance(controls);
}

// The undo and redo of the user: refused, with nothing changed or exported,
// while a step holds the history (from its Execute click until it ended).
py::object refuse_while_a_step_runs_call(py::object function, py::object self, py::args args, py::kwargs kwargs) {
    py::object lock = self.attr("_history_lock");
    if (!vb::truthy(lock.attr("acquire")("blocking"_a = false))) {
        G("log_action")("general", "Framekeeper", "refused undo or redo while a step runs");
        return py::none();
    }
    if (step_is_running(self)) {
        lock.attr("release")();
        G("log_action")("general", "Framekeeper", "refused undo or redo while a step runs");
        return py::none();
    }
    py::object result;
    try {
        result = function(self, *args, **kwargs);
    } catch (...) {
        lock.attr("release")();
        throw;
    }
    lock.attr("release")();
    return result;
}

// The decorator of undo and redo, around updates_live_code_export.
py::object refused_while_a_step_runs(py::object function) {
    py::cpp_function impl(&refuse_while_a_step_runs_call, py::name("history_change_refused_while_a_step_runs"),
                          py::arg("function"), py::arg("self"), py::pos_only());
    py::object wrapper = vb::partial_of(impl, function);
    for (const char* name : {"__name__", "__qualname__", "__doc__"})
        wrapper.attr(name) = vb::getattr(function, name, py::none());
    wrapper.attr("__module__") = py::str(kModule);
    wrapper.attr("__wrapped__") = function;
    return vb::as_method(wrapper);
}

py::object refused_while_a_step_runs_after(py::object decorator, py::object function) {
    return refused_while_a_step_runs(decorator(function));
}

}  // namespace

void add_history(vb::ClassBuilder& c, py::object decorator) {
    c.decorated("update_transformation", decorator, &update_transformation, py::arg("self"),
                py::arg("transformation"));
    c.def("_if_earlier_step_raise_error", &if_earlier_step_raise_error, py::arg("self"),
          py::arg("transformation"));
    c.def("is_new_transformation", &is_new_transformation, py::arg("self"), py::arg("transformation"));
    py::object user_change = vb::partial_of(
        py::cpp_function(&refused_while_a_step_runs_after, py::name("refused_while_a_step_runs")), decorator);
    c.decorated("undo", user_change, &undo, py::arg("self"));
    c.decorated("redo", user_change, &redo, py::arg("self"));
    c.def("undo_is_possible", &undo_is_possible, py::arg("self"));
    c.def("redo_is_possible", &redo_is_possible, py::arg("self"));
    c.def("_try_to_move_last_item_to_another_list", &try_to_move_last_item_to_another_list,
          py::arg("self"), py::arg("origin"), py::arg("target"));
    c.def("run_step", &run_step,
          "Run function(*args, **kwargs), a step that reads the current frame and adds its result\n"
          "to the history, as the only change of the history: it runs after the steps started\n"
          "before it and waits for an undo or redo in progress, and undo and redo are refused\n"
          "until it has ended.");
    c.def("_run_step_in_turn", &run_step_in_turn,
          "_run_step_in_turn(step, function, *args, **kwargs): run_step for `step`, in the place in\n"
          "the queue of steps that it took at its Execute click.");
    c.def("_notify_history_state_did_change", &notify_history_state_did_change, py::arg("self"));
    c.def("_hold_history_for_step", &hold_history_for_step, py::arg("self"), py::arg("step"),
          "From the Execute click of `step` until its action ended: undo, redo and editing the last\n"
          "step are refused.");
    c.def("_release_history_of_step", &release_history_of_step, py::arg("self"), py::arg("step"),
          "The action of `step` has ended (it ran, failed or never started): the history is free again\n"
          "unless another step holds it.");
}

}  // namespace fk
