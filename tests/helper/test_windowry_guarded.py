"""The guarded execution decorator show_loader_and_maybe_error_modal."""
import logging
import threading
import types

import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls, windowry
from vireolib.helper.error import VireolibError
from vireolib.helper.windowry import (
    SideWindow,
    Window,
    WindowToBeOverriden,
    show_loader_and_maybe_error_modal,
)

HYPHENS = "-" * 29 + "\n"


class FakeTimer:
    """Stands in for threading.Timer: records the call and runs it when the
    test fires it."""

    started = []

    def __init__(self, interval, function, args=None, kwargs=None):
        self.interval, self.function, self.args, self.kwargs = interval, function, args, kwargs

    def start(self):
        FakeTimer.started.append(self)

    def fire(self):
        self.function(*self.args, **self.kwargs)


@pytest.fixture
def timers(monkeypatch):
    FakeTimer.started = []
    monkeypatch.setattr(windowry, "Timer", FakeTimer)
    return FakeTimer.started


def fire_all(timers):
    while timers:
        timers.pop(0).fire()


@pytest.fixture(autouse=True)
def no_pending_actions():
    """Timers that a test never fires leave their object marked as running."""
    windowry._running_actions.clear()
    yield
    windowry._running_actions.clear()


@pytest.fixture(autouse=True)
def no_sleep(monkeypatch):
    calls = []
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=calls.append))
    return calls


@pytest.fixture
def errors_logged(monkeypatch):
    calls = []
    monkeypatch.setattr(windowry, "log_error", lambda *args, **kwargs: calls.append((args, kwargs)))
    return calls


class RecordingOutlet:
    """An outlet that records the calls of the guarded execution."""

    def __init__(self, events):
        self.events = events

    def show_loader(self):
        self.events.append("show_loader")

    def hide_loader(self):
        self.events.append("hide_loader")

    def show_error_modal(self, output):
        self.events.append(("show_error_modal", output))

    def hide(self):
        self.events.append("hide")


class Action:
    """A small object with an outlet and a guarded method."""

    def __init__(self, result=None, error=None, message=None, code=None, outlet=None):
        self.events = []
        self.outlet = outlet if outlet is not None else RecordingOutlet(self.events)
        self.result, self.error, self.message, self.code = result, error, message, code
        self.messages_asked = []

    def __str__(self):
        return "<my action>"

    def get_exception_message(self, exception):
        self.messages_asked.append(exception)
        return self.message

    def get_final_code(self):
        if self.code is None:
            raise AttributeError("no code")
        return self.code

    def run(self, *args, **kwargs):
        self.events.append(("run", args, kwargs))
        if self.error is not None:
            raise self.error
        return self.result

    execute = show_loader_and_maybe_error_modal(run)


def outputs(widget):
    return [o["text"] for o in widget.outputs if o["name"] == "stderr"]


def shown_output(action):
    shown = [e for e in action.events if isinstance(e, tuple) and e[0] == "show_error_modal"]
    assert len(shown) == 1
    return shown[0][1]


# ---------------------------------------------------------- requirements ---


class NoOutlet:
    def __str__(self):
        return "nothing"

    def get_exception_message(self, exception):
        return None


class BrokenOutlet(NoOutlet):
    @property
    def outlet(self):
        raise RuntimeError("lookup fails")


def with_outlet(outlet, message=True):
    obj = NoOutlet()
    obj.outlet = outlet
    if not message:
        obj = types.SimpleNamespace(outlet=outlet)
    return obj


@pytest.mark.parametrize(
    "make, text",
    [
        (NoOutlet, "nothing does not have an outlet"),
        (BrokenOutlet, "nothing does not have an outlet"),
        (
            lambda: with_outlet(WindowToBeOverriden()),
            "The outlet of nothing does not support showing loaders and error_modals",
        ),
        (lambda: with_outlet(Window()), "The outlet of nothing does not support showing loaders and error_modals"),
        (
            lambda: with_outlet(types.SimpleNamespace(show_loader=1, hide_loader=1)),
            "The outlet of nothing does not support showing loaders and error_modals",
        ),
        (lambda: with_outlet(SideWindow(), message=False), "The object does not have a 'get_exception_message' method"),
    ],
)
def test_unmet_requirements_raise_on_the_callers_thread(make, text, timers, errors_logged):
    guarded = show_loader_and_maybe_error_modal(lambda self: True)
    obj = make()
    with pytest.raises(Exception) as raised:
        guarded(obj)
    assert type(raised.value) is Exception
    assert str(raised.value) == text
    assert timers == [] and errors_logged == []


def test_requirements_are_checked_at_every_call(timers):
    action = Action()
    action.execute()
    fire_all(timers)
    action.outlet = Window()
    with pytest.raises(Exception, match="does not support showing loaders"):
        action.execute()
    action.outlet = SideWindow()
    action.execute()
    assert len(timers) == 1


# -------------------------------------------------------------- success ---


def test_wrapper_returns_none_at_once_and_starts_a_timer(timers):
    action = Action(result="a value")
    assert action.execute(1, 2, key="k") is None
    assert action.events == []  # nothing has run yet
    (timer,) = timers
    assert timer.interval == 0.01
    assert timer.args == [action, 1, 2] and timer.kwargs == {"key": "k"}
    timer.fire()
    assert action.events == ["show_loader", ("run", (1, 2), {"key": "k"}), "hide_loader", "hide"]


@pytest.mark.parametrize("result, hides", [(True, True), (1, True), ("x", True), (False, False),
                                           (None, False), (0, False), ("", False)])
def test_true_result_hides_the_outlet(result, hides, timers):
    action = Action(result=result)
    action.execute()
    fire_all(timers)
    assert action.events[-1] == ("hide" if hides else "hide_loader")


def test_success_with_a_real_side_window(timers):
    hidden = []
    window = SideWindow(on_hide=lambda: hidden.append(list(window._dom_classes)))
    action = Action(result=True, outlet=window)
    window.show_view(action)
    window.show()
    action.execute()
    fire_all(timers)
    assert hidden == [["vireolib-window", "vireolib-side-window"]]
    assert "vireolib-active-modal" not in window.__loader_modal__._dom_classes
    assert window.is_visible() is False


def test_the_loader_is_made_at_the_call_while_the_timer_waits(timers):
    window = SideWindow()
    action = Action(result=True, outlet=window)
    window.show_view(action)
    window.show()
    action.execute()
    loader = vars(window)["__loader_modal__"]  # made on the caller's thread, not shown yet
    assert window._registered_modals == [loader] and "vireolib-active-modal" not in loader._dom_classes
    fire_all(timers)
    assert window.__loader_modal__ is loader and window._registered_modals == [loader]

    class Unmakeable(SideWindow):
        def _prepare_loader(self):
            raise RuntimeError("not now")

    # a loader that cannot be made at the call is left to the action's own show_loader
    action = Action(result=True, outlet=Unmakeable())
    assert action.execute() is None and len(timers) == 1
    fire_all(timers)
    assert "vireolib-active-modal" not in action.outlet.__loader_modal__._dom_classes


def test_decorator_binds_in_a_python_class_and_runs_on_a_timer_thread(monkeypatch):
    started = []

    class JoinableTimer(threading.Timer):
        def start(self):
            started.append(self)
            super().start()

    monkeypatch.setattr(windowry, "Timer", JoinableTimer)
    threads = []

    class Mine(Action):
        @show_loader_and_maybe_error_modal
        def go(self, x):
            threads.append(threading.current_thread())
            return x

    mine = Mine()
    assert mine.go.__name__ == "async_execution"
    assert mine.go(True) is None
    wait_for_asynchronous_calls()
    assert threads and threads[0] is not threading.current_thread()
    assert mine.events == ["show_loader", "hide_loader", "hide"]


# -------------------------------------------------------------- failures ---


def test_result_without_truth_value_is_a_failure(timers, errors_logged):
    action = Action(result=pd.DataFrame({"a": [1, 2]}))
    action.execute()
    fire_all(timers)
    assert action.events[:2] == ["show_loader", ("run", (), {})]
    assert action.events[2] == "hide_loader"
    output = shown_output(action)
    assert outputs(output)[0].startswith("ValueError: The truth value of a DataFrame is ambiguous")
    assert len(errors_logged) == 1


def test_failure_in_show_loader_skips_the_action(timers, errors_logged):
    action = Action(result=True)
    error = RuntimeError("no loader")

    def show_loader():
        raise error

    action.outlet.show_loader = show_loader
    action.execute()
    fire_all(timers)
    assert [e for e in action.events if e == "hide_loader" or (isinstance(e, tuple) and e[0] == "run")] == []
    assert errors_logged == [(("catched error", action, "show error modal"), {"error": error})]
    assert outputs(shown_output(action))[0] == "RuntimeError: no loader"


def _error_content():
    return widgets.HTML("my own message")


@pytest.mark.parametrize(
    "error, message, raw, expected",
    [
        (VireolibError("<b>bad</b> column"), None, False, "notification"),
        (VireolibError("bad"), None, True, "stacktrace"),
        (KeyError("a"), None, False, "stacktrace"),
        (VireolibError("bad"), "content", False, "content"),
        (KeyError("a"), "content", False, "content"),
        (KeyError("a"), "content", True, "stacktrace"),
    ],
)
def test_failure_branches(error, message, raw, expected, timers, errors_logged):
    env.SHOW_RAW_EXCEPTIONS = raw
    content = _error_content() if message == "content" else None
    action = Action(error=error, message=content)
    action.execute()
    fire_all(timers)

    assert errors_logged == [(("catched error", action, "show error modal"), {"error": error})]
    assert "hide_loader" not in action.events  # the error modal takes the loader away
    output = shown_output(action)
    assert action.messages_asked == ([] if raw else [error])
    if expected == "content":
        assert output is content
    elif expected == "notification":
        assert isinstance(output, widgets.HTML)
        assert output.value == str(error)
        assert "vireolib-notification-error" in output._dom_classes
    else:
        assert isinstance(output, widgets.Output)
        assert "vireolib-output-wrap-text" in output._dom_classes
        assert outputs(output)[0] == f"{type(error).__name__}: {error}"


def raise_key_error():
    {}["missing column"]


@pytest.mark.parametrize("code", ["df = df.drop(columns=['a'])", None])
def test_stacktrace_layout_and_real_traceback(code, timers):
    class Failing(Action):
        def run(self):
            raise_key_error()

        execute = show_loader_and_maybe_error_modal(run)

    action = Failing(code=code)
    action.execute()
    fire_all(timers)
    texts = outputs(shown_output(action))
    code_part = ["Code that produced the error:\n", HYPHENS, code, "\n\n\n\n"] if code else []
    assert texts[:-1] == ["KeyError: 'missing column'", "\n\n\n\n", *code_part, "Full stack trace:\n", HYPHENS]
    trace = texts[-1]
    assert trace.startswith("Traceback (most recent call last):")
    assert "in raise_key_error" in trace and "in run" in trace
    assert trace.rstrip().endswith("KeyError: 'missing column'")
    assert "NoneType: None" not in trace


def test_stacktrace_keeps_texts_before_a_failing_code_section():
    class Odd:
        def get_final_code(self):
            return 42  # not text: appending it fails inside the code section

    try:
        raise_key_error()
    except KeyError as error:
        exception = error
    output = windowry._create_stacktrace(Odd(), exception)
    texts = outputs(output)
    assert texts[2:4] == ["Code that produced the error:\n", HYPHENS]
    assert texts[-2:-1] == [HYPHENS]
    assert "KeyError" in texts[-1]


# ---------------------------------------------------------------- mends ---


def test_second_call_while_running_is_ignored(timers):
    action = Action(result=False)
    action.execute()
    action.execute()  # double click before the first run ended
    assert len(timers) == 1
    fire_all(timers)
    assert [e for e in action.events if isinstance(e, tuple)] == [("run", (), {})]
    action.execute()  # afterwards the object runs again
    fire_all(timers)
    assert len([e for e in action.events if isinstance(e, tuple)]) == 2
    assert windowry._running_actions == {}


def test_objects_run_independently(timers):
    first, second = Action(), Action()
    first.execute()
    second.execute()
    assert len(timers) == 2


def test_call_from_inside_the_running_action_is_ignored(timers):
    class Nested(Action):
        def run(self):
            self.events.append("run")
            self.execute()
            return False

        execute = show_loader_and_maybe_error_modal(run)

    action = Nested()
    action.execute()
    fire_all(timers)
    assert action.events.count("run") == 1


def test_failing_timer_start_releases_the_object(monkeypatch):
    class BrokenTimer(FakeTimer):
        def start(self):
            raise RuntimeError("no threads")

    monkeypatch.setattr(windowry, "Timer", BrokenTimer)
    action = Action()
    with pytest.raises(RuntimeError):
        action.execute()
    assert windowry._running_actions == {}


@pytest.mark.parametrize("broken", ["get_exception_message", "show_error_modal_once", "show_error_modal_always"])
def test_failure_inside_failure_handling_hides_the_loader(broken, timers, caplog):
    window = SideWindow()
    action = Action(error=KeyError("a"), outlet=window)
    if broken == "get_exception_message":
        def get_exception_message(exception):
            raise ValueError("message failed")

        action.get_exception_message = get_exception_message
    else:
        original = window.show_error_modal
        calls = []

        def show_error_modal(output):
            calls.append(output)
            if broken == "show_error_modal_always" or len(calls) == 1:
                raise ValueError("modal failed")
            original(output)

        window.show_error_modal = show_error_modal

    with caplog.at_level(logging.ERROR, logger="vireolib.helper.windowry"):
        action.execute()
        fire_all(timers)

    assert "vireolib-active-modal" not in window.__loader_modal__._dom_classes
    assert any("failed" in record.getMessage() for record in caplog.records)
    assert windowry._running_actions == {}
    if broken != "show_error_modal_always":
        texts = outputs(window.__error_modal__._view_stack[-1]["content"])
        assert texts[0] == "KeyError: 'a'"
        assert "ValueError" in texts[2]
        assert "KeyError: 'a'" in texts[-1] and "ValueError" in texts[-1]


def test_failing_log_error_still_shows_the_error(monkeypatch, timers, caplog):
    def log_error(*args, **kwargs):
        raise OSError("log is full")

    monkeypatch.setattr(windowry, "log_error", log_error)
    action = Action(error=VireolibError("bad"))
    with caplog.at_level(logging.ERROR, logger="vireolib.helper.windowry"):
        action.execute()
        fire_all(timers)
    assert shown_output(action).value == "bad"
    assert any("OSError" in (record.exc_text or "") or record.exc_info for record in caplog.records)


@pytest.mark.parametrize("error, first_line", [
    (KeyboardInterrupt(), "KeyboardInterrupt: "),
    (SystemExit("bye"), "SystemExit: bye"),
])
def test_exit_and_interrupt_are_shown_and_end_there(error, first_line, timers, errors_logged):
    window = SideWindow()
    action = Action(error=error, outlet=window)
    action.execute()
    fire_all(timers)  # the timer thread ends as after any shown failure
    assert "vireolib-active-modal" not in window.__loader_modal__._dom_classes
    assert window.__error_modal__.is_visible()
    assert outputs(window.__error_modal__._view_stack[-1]["content"])[0] == first_line
    # logged as any failure that the error window shows
    assert errors_logged == [(("catched error", action, "show error modal"), {"error": error})]
    assert windowry._running_actions == {}
    action.execute()  # the object runs again
    assert len(timers) == 1


def test_error_modal_wait_goes_through_the_modules_sleep(timers, no_sleep):
    window = SideWindow()
    action = Action(error=KeyError("a"), outlet=window)
    action.execute()
    fire_all(timers)
    assert no_sleep == [1]


def test_error_log_prints_nothing_into_the_notebook_without_configured_logging():
    """Without logging set up, the usage log of a caught error must not reach
    logging's last-resort handler (stderr, shown in the notebook cell)."""
    code = (
        "from vireolib.helper.utils import log_error\n"
        "log_error('catched error', object(), 'show error modal', error=KeyError('a'))\n"
    )
    from vro_testing import run_python

    done = run_python(code, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
