"""Steps executed while another step runs land in the order of their Execute
clicks, each on the result of the step clicked before it, whatever the
timing: a first step held in its run, timers that fire in another order,
clicks from other threads, a step that fails or never starts, undo, redo
and edit clicked in between, the background worker on or off."""
import threading

import pandas as pd
import pytest

from vireolib.helper import wait_for_asynchronous_calls, windowry
from vireolib.transformation_plugins.textsmith import ToUppercase
from vireolib.transformations.freeform import Freeform

from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter, repeats, serialize_as_a_kernel_sends
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"n": [1, 2, 3], "s": ["a", "b", "c"]})
# the frame of the step in the history before the clicks (what an undo would take away)
BEFORE = FRAME.assign(added=1)
WAIT = 30  # seconds: only reached when a step never comes


def custom(code):
    def fill(form):
        form.input_.value = code

    return Freeform, fill


def upper(column):
    def fill(form):
        form.columns_input.value = [column]

    return ToUppercase, fill


# the steps clicked one after the other -> (which of them land, the frame they make)
SCENARIOS = {
    "all land": (
        [custom("df['a'] = 1"), upper("s"), custom("df['c'] = df['s_upper'] + '!'")],
        [0, 1, 2],
        BEFORE.assign(a=1, s_upper=["A", "B", "C"], c=["A!", "B!", "C!"]),
    ),
    "the first fails": (
        [custom("df['a'] = 1\nraise ValueError('no a')"), upper("s"), custom("df['c'] = df['s_upper'] + '!'")],
        [1, 2],
        BEFORE.assign(s_upper=["A", "B", "C"], c=["A!", "B!", "C!"]),
    ),
    "one in the middle fails": (
        [custom("df['a'] = 1"), custom("df['b'] = df['missing']"), custom("df['c'] = df['a'] + 1"),
         custom("df['d'] = df['c'] * 2")],
        [0, 2, 3],
        BEFORE.assign(a=1, c=2, d=4),
    ),
}


def side_view(ui):
    return ui.wrangler.side_window_outlet._view_stack[-1]["view"]


def hold(form):
    """Hold `form` in its run (it holds the history then) until `go` is set;
    `running` is set once it is held."""
    running, go = threading.Event(), threading.Event()
    compute = form.get_result_df

    def held():
        running.set()
        assert go.wait(WAIT)
        return compute()

    form.get_result_df = held
    return running, go


def from_another_thread(click):
    thread = threading.Thread(target=click)
    thread.start()
    thread.join()


def clicks_in_between(ui):
    """Undo, redo and edit clicked from another thread and from this one
    while steps hold the history: each is refused."""
    line = ui.line
    from_another_thread(line.undo_icon_button.click)
    line.redo_icon_button.click()
    from_another_thread(line.edit_icon_button.click)
    ui.fk.undo()


@pytest.fixture
def failures(monkeypatch):
    """The steps whose failure the error window reported, in order."""
    reported = []
    log_error = windowry.log_error

    def record(*args, **kwargs):
        reported.append(args[1])
        return log_error(*args, **kwargs)

    monkeypatch.setattr(windowry, "log_error", record)
    return reported


def ui_with_a_step(held_timers=None):
    """An interface with one step in its history and one undone after it
    (undo, redo and edit offered); returns it and the step."""
    ui = make_ui(FRAME.copy())
    before = ui.step()
    undone = ui.step("undone")
    if held_timers is not None:
        for timer in held_timers:
            threading.Timer.start(timer)
            timer.join()
        held_timers.clear()
    wait_for_asynchronous_calls()
    ui.line.undo_icon_button.click()
    assert ui.fk.transformations == [before] and ui.fk.redo_transformations == [undone]
    assert ui.states() == (True, True)
    return ui, before


def click_steps(ui, steps, held_timers=None):
    """Open each step's form in the search, fill it and click Execute, the
    second and every other one from another thread, the others from this
    one, with undo, redo and edit clicked after the second. With real timers
    the first step is held in its run until every click is done; with
    `held_timers` no step starts until then, and the timers then start the
    last clicked first. Returns the forms once every step has ended."""
    forms = []
    go = None
    for i, (cls, fill) in enumerate(steps):
        ui.wrangler.search.value = [cls]
        form = side_view(ui)
        assert isinstance(form, cls)
        fill(form)
        if i == 0 and held_timers is None:
            running, go = hold(form)
        (from_another_thread if i % 2 else lambda click: click())(form.execute_button.click)
        if i == 0 and held_timers is None:
            assert running.wait(WAIT)
        if i == 1:
            clicks_in_between(ui)
        forms.append(form)
    assert len(ui.fk.transformations) == 1 and ui.states() == (False, False)
    if go is not None:
        go.set()
    else:
        held_timers.start_last_first(ui)
    wait_for_asynchronous_calls()
    return forms


class HeldTimers(list):
    """The guarded actions' timers, held until `start_last_first`."""

    def start_last_first(self, ui):
        """Start the timers, the last one first, each once the one before
        has shown its loader (so it has reached the history before the next
        one starts); return once they have ended."""
        outlet = ui.wrangler.side_window_outlet
        shown = threading.Semaphore(0)
        show_loader = outlet.show_loader

        def signalling():
            show_loader()
            shown.release()

        outlet.show_loader = signalling
        started = []
        try:
            while self:
                started.append(self.pop())
                threading.Timer.start(started[-1])
                assert shown.acquire(timeout=WAIT)
        finally:
            del outlet.show_loader
        for timer in started:
            timer.join(WAIT)


@pytest.fixture
def held_timers(wrangler_worker, monkeypatch):  # noqa: F811
    held = HeldTimers()

    class HeldTimer(threading.Timer):
        def start(self):
            held.append(self)

    monkeypatch.setattr(windowry, "Timer", HeldTimer)
    return held


def assert_landed(ui, before, forms, landed, expected, failures):
    assert ui.fk.transformations == [before] + [forms[i] for i in landed] and ui.fk.redo_transformations == []
    assert failures == [form for i, form in enumerate(forms) if i not in landed]
    shown = ui.fk.get_current_df()
    assert ui.grid.df is shown
    pd.testing.assert_frame_equal(shown, expected)
    assert ui.states() == (True, False)  # the history is free again
    assert serialize_as_a_kernel_sends() > 0


@pytest.mark.parametrize("scenario", SCENARIOS)
def test_steps_clicked_while_the_first_runs_land_in_click_order(scenario, wrangler_worker, failures):  # noqa: F811
    steps, landed, expected = SCENARIOS[scenario]
    for _ in range(repeats(4, 40)):
        failures.clear()
        ui, before = ui_with_a_step()
        forms = click_steps(ui, steps)
        assert_landed(ui, before, forms, landed, expected, failures)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME)


@pytest.mark.parametrize("scenario", SCENARIOS)
def test_steps_whose_timers_start_last_first_land_in_click_order(scenario, held_timers, failures):
    steps, landed, expected = SCENARIOS[scenario]
    ui, before = ui_with_a_step(held_timers)
    forms = click_steps(ui, steps, held_timers)
    assert_landed(ui, before, forms, landed, expected, failures)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME)


def test_a_step_whose_action_cannot_start_holds_up_no_other(wrangler_worker, monkeypatch):  # noqa: F811
    ui, before = ui_with_a_step()
    first, refused, last = (Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section) for _ in range(3))
    first.input_.value, refused.input_.value, last.input_.value = "df['a'] = 1", "df['r'] = 1", "df['z'] = df['a']"
    ui.wrangler.display_transformation(first)
    running, go = hold(first)
    first.execute_button.click()
    assert running.wait(WAIT)

    class NoThread(threading.Timer):
        def start(self):
            raise RuntimeError("can't start new thread")

    with monkeypatch.context() as patched:
        patched.setattr(windowry, "Timer", NoThread)
        ui.wrangler.display_transformation(refused)
        with pytest.raises(RuntimeError, match="can't start new thread"):
            refused.execute()  # said at once, while the first step runs
    ui.wrangler.display_transformation(last)
    last.execute_button.click()
    go.set()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [before, first, last]
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), BEFORE.assign(a=1, z=1))
    assert ui.states() == (True, False)


def test_direct_executions_from_other_threads_wait_for_the_running_step(wrangler_env):  # noqa: F811
    # the worker off: each step runs on the thread that executes it, in turn
    ui, before = ui_with_a_step()
    first, second = (Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section) for _ in range(2))
    first.input_.value, second.input_.value = "df['a'] = 1", "df['b'] = df['a'] + 1"
    running, go = hold(first)
    failed = []

    def execute(form):
        try:
            form.execute()
        except Exception as error:  # noqa: BLE001 (the test says which)
            failed.append(error)

    threads = [threading.Thread(target=execute, args=(form,)) for form in (first, second)]
    threads[0].start()
    assert running.wait(WAIT)
    threads[1].start()
    threads[1].join(0.1)
    assert threads[1].is_alive()  # waits for its turn
    clicks_in_between(ui)
    go.set()
    for thread in threads:
        thread.join(WAIT)
    assert failed == []
    assert ui.fk.transformations == [before, first, second]
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), BEFORE.assign(a=1, b=2))
    assert ui.states() == (True, False)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME)
