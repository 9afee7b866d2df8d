"""The interface with the background worker on, as a notebook user has it: a
form chosen in the search while a step runs opens and stays open, a wait for
background work waits for a step started by a click, and the grid redraw,
pause and focus of a selected tab never hold the cell's thread."""
import pickle
import sys
import tempfile
import threading
import time

import pandas as pd
import pytest

import vireolib
import vireolib.wrangler as wrangler_module
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.transformation_plugins.textsmith import ToLowercase
from vireolib.transformations.freeform import ColumnFormula, Freeform
from vireolib.transformations.kindshift import Kindshift

from vro_testing import find_widgets, html_texts, run_handed_out_code, run_python
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"s": ["A", "B", "C"], "n": [1, 2, 3]})
SLOW_STEP = "import time; time.sleep({seconds}); df['late'] = 1"


def poll(predicate, limit=60.0):
    """Whether `predicate()` became true within `limit` seconds."""
    deadline = time.monotonic() + limit
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True


def start_slow_step(ui, seconds):
    """Execute a custom-code step that sleeps `seconds` through its Execute
    button; return once it runs (the history controls are switched off)."""
    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(custom)
    custom.input_.value = SLOW_STEP.format(seconds=seconds)
    custom.execute_button.click()
    assert poll(lambda: ui.line.undo_icon_button.disabled and ui.line.redo_icon_button.disabled)
    return custom


def side_view(ui):
    """The view on top of the side window, or None."""
    stack = ui.wrangler.side_window_outlet._view_stack
    return stack[-1]["view"] if stack else None


_CHILD = """
import pickle, sys
with open(sys.argv[1], "rb") as file:
    frame, code, name = pickle.load(file)
namespace = {"df": frame}
exec(code, namespace)
with open(sys.argv[1], "wb") as file:
    pickle.dump(namespace[name], file)
"""


def assert_export_rebuilds_in_fresh_interpreter(ui, original):
    """The exported code, run in a fresh interpreter holding only the user's
    frame (as `df`), gives the frame the grid shows."""
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((original, ui.fk.get_transformations_code(), ui.fk.get_current_df_name()), file)
    done = run_handed_out_code(_CHILD, file.name)
    assert done.returncode == 0, done.stderr
    with open(file.name, "rb") as file:
        rebuilt = pickle.load(file)
    shown = ui.grid.df
    assert shown is ui.fk.get_current_df()
    pd.testing.assert_frame_equal(rebuilt, shown)


def _lower_s(form):
    form.columns_input.value = ["s"]


def _n_to_float(form):
    form.test_set_column_name("n")
    form.test_set_target_dtype("float64")


def _formula(form):
    form.input_.value = "df['twice'] = df['n'] * 2"


# entry chosen in the search -> (how its form is filled, the columns it leaves)
CHOSEN = {
    "lower case": (ToLowercase, _lower_s, ["s", "n", "late", "s_lower"]),
    "data type": (Kindshift, _n_to_float, ["s", "n", "late"]),
    "column formula": (ColumnFormula, _formula, ["s", "n", "late", "twice"]),
}


@pytest.mark.parametrize("chosen", CHOSEN)
def test_a_form_chosen_while_a_step_runs_stays_open_and_works(chosen, wrangler_worker):  # noqa: F811
    entry, fill, columns = CHOSEN[chosen]
    ui = make_ui(FRAME.copy())
    custom = start_slow_step(ui, 1)
    ui.wrangler.search.value = [entry]  # while the step runs
    form = side_view(ui)
    assert isinstance(form, entry) and ui.wrangler.search.value == []
    assert ui.fk.transformations == []  # the step has not ended yet
    wait_for_asynchronous_calls()

    # the step is in, and its success did not close the form chosen meanwhile
    assert ui.fk.transformations == [custom] and "late" in ui.fk.get_current_df()
    side = ui.wrangler.side_window_outlet
    assert side.does_display(form) and side.is_visible()
    assert "vireolib-active-side-window" in side._dom_classes
    # the form reads the frame the step made
    fill(form)
    form.execute_button.click()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [custom, form]
    assert list(ui.fk.get_current_df().columns) == columns
    assert not side.is_visible()  # its own success closes it
    assert_export_rebuilds_in_fresh_interpreter(ui, FRAME)


@pytest.fixture
def fine_thread_switching():
    """Threads take turns every microsecond, so that a step's thread and the
    kernel's thread meet inside each other's window operations."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def test_choosing_forms_over_and_over_while_steps_end(wrangler_worker, fine_thread_switching):  # noqa: F811
    # each step ends (and closes its window) while forms keep opening in that
    # window: no choice fails, and the last one stays open
    for _ in range(6):
        ui = make_ui(FRAME.copy())
        custom = start_slow_step(ui, 0.1)
        side = ui.wrangler.side_window_outlet
        # (a round takes milliseconds: a step that never ends, or is lost,
        # fails the test with what the window says instead of holding it up)
        deadline = time.monotonic() + 60
        while not ui.fk.transformations:
            assert time.monotonic() < deadline, \
                f"no step after 60 s; the error window says {html_texts(side.__error_modal__)}"
            ui.wrangler.search.value = [ToLowercase]
        form = side_view(ui)
        wait_for_asynchronous_calls()
        assert isinstance(form, ToLowercase)
        assert side.does_display(form) and side.is_visible()
        assert [type(entry["view"]) for entry in side._view_stack] == [ToLowercase]
        assert ui.fk.transformations == [custom]


# ------------------------------- a click between Execute and the step's start


class HeldTimers(list):
    """The guarded actions' timers, held back until `go()` starts them;
    while `fail_to_start` is set, a timer cannot start at all."""

    fail_to_start = False

    def go(self):
        """Start the held timers, one after the other, and wait until they
        and the work they started have ended."""
        while self:
            timer = self.pop(0)
            threading.Timer.start(timer)
            timer.join()
        wait_for_asynchronous_calls()


@pytest.fixture
def held_timers(wrangler_worker, monkeypatch):  # noqa: F811
    """The background worker on, but an action's timer starts only when the
    test says so: a click is handled for sure between Execute and the start
    of the step."""
    from vireolib.helper import windowry

    held = HeldTimers()

    class HeldTimer(threading.Timer):
        def start(self):
            if held.fail_to_start:
                raise RuntimeError("can't start new thread")
            held.append(self)

    monkeypatch.setattr(windowry, "Timer", HeldTimer)
    return held


def ui_with_an_undone_step(held):
    """An interface whose first step (a form) binds the frame `upper`, and
    whose second step was undone: undo, redo and edit are all offered."""
    ui = make_ui(FRAME.copy())
    first = ToLowercase(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(first)
    first.columns_input.value = ["s"]
    first.new_df_name_input.value = "upper"
    first.execute()
    held.go()
    ui.step("undone")
    held.go()
    ui.line.undo_icon_button.click()
    assert ui.fk.get_current_df_name() == "upper" and len(ui.fk.redo_transformations) == 1
    assert ui.states() == (True, True)
    return ui, first


def _flag(form):
    form.input_.value = "upper['flag'] = 1"


# the step executed -> (how its form is filled, what it makes of the first step's frame)
HELD_STEPS = {
    "custom code": (Freeform, _flag, lambda frame: frame.assign(flag=1)),
    "data type": (Kindshift, _n_to_float, lambda frame: frame.astype({"n": "float64"})),
}


def _edit_in_the_history_view(ui):
    """The "Edit last step" button of the history's list of steps, as shown
    before the click on Execute."""
    edit = find_widgets(ui.fk.render_steps(), lambda w: getattr(w, "description", None) == "Edit last step")
    assert len(edit) == 1
    return edit[0].click


# what arrives between Execute and the step's start -> how it is done (made before Execute)
CLICKS = {
    **{name: (lambda name: lambda ui: getattr(ui.line, name).click)(name)
       for name in ["undo_icon_button", "undo_button", "redo_icon_button", "redo_button", "edit_icon_button"]},
    "edit in the history view": _edit_in_the_history_view,
    "undo called": lambda ui: ui.fk.undo,
    "redo called": lambda ui: ui.fk.redo,
}


@pytest.mark.parametrize("click", CLICKS)
@pytest.mark.parametrize("step", HELD_STEPS)
def test_a_click_between_execute_and_the_steps_start_is_refused(held_timers, step, click):
    held = held_timers
    ui, first = ui_with_an_undone_step(held)
    first_frame = first.result["result_df"].copy()
    cls, fill, expected = HELD_STEPS[step]
    ui.wrangler.search.value = [cls]
    form = side_view(ui)
    fill(form)
    arrives = CLICKS[click](ui)
    form.execute_button.click()
    assert len(held) == 1 and form not in ui.fk.transformations  # the step has not started yet
    offered = ui.states()  # from the click on, as while the step runs
    arrives()  # is refused
    held.go()

    assert ui.fk.transformations == [first, form] and ui.fk.redo_transformations == []
    assert offered == (False, False)
    # the step read the frame of the first step and left it as it was
    pd.testing.assert_frame_equal(first.result["result_df"], first_frame)
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), expected(first_frame))
    side = ui.wrangler.side_window_outlet
    assert not side.is_visible() and not side.__error_modal__.is_visible()
    assert first not in [entry["view"] for entry in side._view_stack]
    assert_export_rebuilds_in_fresh_interpreter(ui, FRAME)
    # once the step has ended, the history is free again
    assert ui.states() == (True, False)
    ui.line.undo_icon_button.click()
    assert ui.fk.transformations == [first] and ui.fk.get_current_df() is first.result["result_df"]


def _fails(ui, form, held):
    form.input_.value = "raise ValueError('no')"
    form.execute_button.click()
    held.go()
    assert ui.wrangler.side_window_outlet.__error_modal__.is_visible()


def _refused_name(ui, form, held):
    form.input_.value = "upper['flag'] = 1"
    form.new_df_name_input.value = "1st"
    form.execute_button.click()
    held.go()
    assert ui.wrangler.side_window_outlet.__error_modal__.is_visible()


def _loader_fails(ui, form, held):
    def broken():
        raise RuntimeError("no loader")

    form.input_.value = "upper['flag'] = 1"
    ui.wrangler.side_window_outlet.show_loader = broken
    form.execute_button.click()
    held.go()
    del ui.wrangler.side_window_outlet.show_loader


def _timer_does_not_start(ui, form, held):
    form.input_.value = "upper['flag'] = 1"
    held.fail_to_start = True
    with pytest.raises(RuntimeError, match="can't start new thread"):
        form.execute()
    held.fail_to_start = False


def _double_click(ui, form, held):
    form.input_.value = "upper['flag'] = 1"
    form.execute_button.click()
    form.execute_button.click()  # ignored: the first is still pending
    assert len(held) == 1
    held.go()
    assert ui.fk.transformations[-1] is form
    ui.line.undo_icon_button.click()


@pytest.mark.parametrize("end", [_fails, _refused_name, _loader_fails, _timer_does_not_start, _double_click])
def test_a_step_that_fails_or_never_starts_leaves_the_history_free(held_timers, end):
    held = held_timers
    ui, first = ui_with_an_undone_step(held)
    form = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(form)
    end(ui, form, held)
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [first]
    assert ui.states() == (True, True)
    ui.line.redo_icon_button.click()
    assert len(ui.fk.transformations) == 2
    ui.line.undo_icon_button.click()
    ui.line.undo_icon_button.click()
    assert ui.fk.transformations == []


# ------------------------------------------------ waiting for clicked steps


def _custom(form):
    form.input_.value = "df['m'] = df['n'] * 10"


# entry -> (how its form is filled, the frame it makes)
CLICKED = {
    "lower case": (ToLowercase, _lower_s, FRAME.assign(s_lower=["a", "b", "c"])),
    "custom code": (Freeform, _custom, FRAME.assign(m=[10, 20, 30])),
    "data type": (Kindshift, _n_to_float, FRAME.astype({"n": "float64"})),
}


@pytest.mark.parametrize("entry", CLICKED)
def test_waiting_for_background_work_waits_for_a_clicked_step(entry):
    # no stand-ins: the worker, the guarded timer thread and the real pause
    cls, fill, expected = CLICKED[entry]
    ui = make_ui(FRAME.copy())
    ui.wrangler.search.value = [cls]
    form = side_view(ui)
    fill(form)
    form.execute_button.click()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), expected)
    assert not ui.wrangler.side_window_outlet.is_visible()
    assert_export_rebuilds_in_fresh_interpreter(ui, FRAME)


def test_a_script_that_clicks_execute_and_waits_reads_the_new_frame():
    code = """
import pandas as pd
import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.transformation_plugins.textsmith import ToLowercase

df = pd.DataFrame({"s": ["A", "B"]})
user_symbols.get_user_symbols = lambda: {"df": df}
wrangler = vireolib.show(df).children[1].tab_windows[0].tab_viewable
wrangler.search.value = [ToLowercase]
form = wrangler.side_window_outlet._view_stack[-1]["view"]
form.columns_input.value = ["s"]
form.execute_button.click()
wait_for_asynchronous_calls()
print(list(wrangler.framekeeper.get_current_df()["s_lower"]))
"""
    done = run_handed_out_code(code)  # (a fresh interpreter, forked where pandas is imported)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "['a', 'b']"


def test_a_script_that_shows_a_frame_and_ends_at_once_exits_cleanly():
    # the redraw, pause and focus are still to come when the interpreter
    # shuts down: it lets them end instead of stopping them half-way
    code = """
import pandas as pd
import vireolib
import vireolib.setup.user_symbols as user_symbols

df = pd.DataFrame({"n": range(3)})
user_symbols.get_user_symbols = lambda: {"df": df}
vireolib.show(df)
print("shown")
"""
    for _ in range(3):
        done = run_python(code)
        assert done.returncode == 0, done.stderr
        assert done.stdout.splitlines()[-1] == "shown"


def test_a_wait_also_waits_for_work_that_background_work_starts(wrangler_worker):  # noqa: F811
    # a step's thread closes its window, which hands the grid redraw and the
    # focus to a thread of their own: the wait sees that one too
    ui = make_ui(FRAME.copy())
    focused = []
    ui.wrangler.focus_point.focus = lambda: focused.append(threading.current_thread())
    custom = start_slow_step(ui, 0.2)
    before = len(focused)
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [custom]
    assert len(focused) > before and ui.grid.calls[-1] == ("refresh_grid",)


# ------------------------------------------ the pause off the cell's thread


@pytest.fixture
def recorded_selection(wrangler_worker, monkeypatch):  # noqa: F811
    """Record (what, thread) of the grid redraws, focus pauses and focus
    moves after a tab selection."""
    events = []
    monkeypatch.setattr(wrangler_module, "time", type("Pause", (), {
        "sleep": staticmethod(lambda seconds: events.append((("pause", seconds), threading.current_thread())))}))
    grid_class = wrangler_module.show_grid

    class Grid(grid_class):
        def refresh_grid(self):
            events.append((("refresh",), threading.current_thread()))
            super().refresh_grid()

    monkeypatch.setattr(wrangler_module, "show_grid", Grid)
    return events


def selection_work(events, since=0):
    """The recorded redraw, pause and focus, which must run in this order on
    one thread; returns that thread."""
    kinds = [what for what, _ in events[since:] if what[0] in ("refresh", "pause", "focus")]
    assert kinds == [("refresh",), ("pause", 0.2), ("focus",)]
    threads = {thread for _, thread in events[since:]}
    assert len(threads) == 1
    return threads.pop()


def record_focus(wrangler, events):
    wrangler.focus_point.focus = lambda: events.append((("focus",), threading.current_thread()))


def test_show_returns_before_the_redraw_pause_and_focus(recorded_selection, monkeypatch):
    events = recorded_selection
    # the focus point of the wrangler is made during show: record its moves
    # from the moment it exists
    focus_class = wrangler_module.FocusPoint

    class FocusPoint(focus_class):
        def focus(self):
            events.append((("focus",), threading.current_thread()))

    monkeypatch.setattr(wrangler_module, "FocusPoint", FocusPoint)
    df = FRAME.copy()
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": df})
    box = vireolib.show(df)
    # what show itself did on the cell's thread: the focus after the first
    # refresh of the frame, no pause
    on_cell = [what for what, thread in events if thread is threading.current_thread()]
    assert ("pause", 0.2) not in on_cell
    wait_for_asynchronous_calls()
    later = [i for i, (_, thread) in enumerate(events) if thread is not threading.current_thread()]
    assert later, "the redraw, pause and focus of the selected tab did not run"
    assert selection_work(events, later[0]) is not threading.current_thread()
    wrangler = box.children[1].tab_windows[0].tab_viewable
    assert wrangler.grid.calls[-1] == ("refresh_grid",)


def test_a_step_leaves_the_pause_to_a_thread_of_its_own(recorded_selection, wrangler_worker):  # noqa: F811
    events = recorded_selection
    ui = make_ui(FRAME.copy())
    wait_for_asynchronous_calls()
    record_focus(ui.wrangler, events)
    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    custom.input_.value = "df['m'] = 1"
    ui.wrangler.display_transformation(custom)
    since = len(events)
    custom.execute_button.click()
    step_thread = wrangler_worker[-1]
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [custom] and not ui.wrangler.side_window_outlet.is_visible()
    # the focus after the frame's refresh runs on the step's thread; the
    # redraw, pause and focus of the closed side window on one of their own
    after_step = [(what, thread) for what, thread in events[since:] if thread is not step_thread]
    assert selection_work(after_step) not in (step_thread, threading.current_thread())


def test_closing_the_visualization_window_leaves_the_pause_to_a_thread_of_its_own(recorded_selection):
    events = recorded_selection
    ui = make_ui(FRAME.copy())
    wait_for_asynchronous_calls()
    record_focus(ui.wrangler, events)
    ui.wrangler.visualization_window.show()
    since = len(events)
    ui.wrangler.visualization_window.hide()
    assert ui.wrangler.wrangle_window.is_visible()
    assert not [what for what, thread in events[since:] if thread is threading.current_thread()]
    wait_for_asynchronous_calls()
    assert selection_work(events, since) is not threading.current_thread()
