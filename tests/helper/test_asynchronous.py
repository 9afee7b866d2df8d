"""Background execution and the frame-name lookup of the helper package."""
import logging
import threading

import pandas as pd
import pytest

from vireolib import _environment
from vireolib.helper import execute_asynchronously, get_dataframe_variable_names, wait_for_asynchronous_calls


def test_functions_run_in_order_on_one_background_worker():
    release = threading.Event()
    ran = []

    def blocked():
        release.wait(timeout=30)
        ran.append(("first", threading.current_thread()))

    assert execute_asynchronously(blocked) is None  # returns while the job waits
    execute_asynchronously(lambda: ran.append(("second", threading.current_thread())))
    assert ran == []
    release.set()
    wait_for_asynchronous_calls()
    assert [name for name, _ in ran] == ["first", "second"]
    first, second = (thread for _, thread in ran)
    assert first is second and first is not threading.current_thread()


def test_failure_is_logged_with_its_traceback_and_the_worker_goes_on(caplog):
    def broken():
        raise ValueError("cannot build")

    ran = []
    execute_asynchronously(broken)
    execute_asynchronously(lambda: ran.append(True))
    wait_for_asynchronous_calls()
    (record,) = [r for r in caplog.records if r.name == "vireolib" and r.levelno == logging.ERROR]
    assert "broken" in record.getMessage()
    assert record.exc_info[0] is ValueError
    assert ran == [True]


def test_waiting_inside_a_background_task_raises_instead_of_deadlocking(caplog):
    execute_asynchronously(wait_for_asynchronous_calls)
    wait_for_asynchronous_calls()
    (record,) = [r for r in caplog.records if r.name == "vireolib"]
    assert record.exc_info[0] is RuntimeError


def test_synchronous_mode_runs_at_once_and_raises():
    _environment.DEACTIVATE_ASYNC_CALLS = True
    ran = []
    execute_asynchronously(lambda: ran.append(threading.current_thread()))
    assert ran == [threading.current_thread()]
    with pytest.raises(KeyError):
        execute_asynchronously(lambda: {}["missing"])


def test_work_on_a_thread_of_its_own_is_waited_for_with_what_it_starts(caplog):
    from vireolib.helper.asynchronous import run_on_own_thread

    release = threading.Event()
    ran = []

    def waits_then_hands_on():
        release.wait(timeout=30)
        ran.append(("own", threading.current_thread()))
        execute_asynchronously(lambda: ran.append(("worker", threading.current_thread())))
        run_on_own_thread(lambda: ran.append(("another", threading.current_thread())))

    assert run_on_own_thread(waits_then_hands_on) is None
    run_on_own_thread(lambda: {}["missing"])  # logged, and the wait goes on
    assert ran == []
    release.set()
    wait_for_asynchronous_calls()
    assert sorted(name for name, _ in ran) == ["another", "own", "worker"]
    threads = {name: thread for name, thread in ran}
    assert threading.current_thread() not in threads.values()
    assert threads["own"] is not threads["another"]
    (record,) = [r for r in caplog.records if r.name == "vireolib" and r.levelno == logging.ERROR]
    assert record.exc_info[0] is KeyError


def test_work_on_a_thread_of_its_own_runs_at_once_in_the_synchronous_mode():
    from vireolib.helper.asynchronous import run_on_own_thread

    _environment.DEACTIVATE_ASYNC_CALLS = True
    ran = []
    run_on_own_thread(ran.append, threading.current_thread())
    assert ran == [threading.current_thread()]
    with pytest.raises(KeyError):
        run_on_own_thread(lambda: {}["missing"])


frame = pd.DataFrame({"a": [1]})
other = pd.DataFrame({"a": [1]})  # equal, but another object


@pytest.mark.parametrize(
    "symbols, expected",
    [
        ({"df": frame}, ["df"]),
        ({"b": frame, "a": frame, "c": other}, ["b", "a"]),  # namespace order, identity only
        ({"_": frame, "__": frame, "___": frame, "_12": frame, "Out": {12: frame}, "df": frame}, ["df"]),
        ({"_i3": frame, "_oh": frame, "In": frame, "_df": frame}, ["_df"]),
        ({"copy": frame.copy(), 1: frame}, []),
        # names that code cannot name the frame by: Python reads `ｄｆ` as `df`
        ({"ｄｆ": frame, "ﬁg": frame, "ｃｌａｓｓ": frame, "class": frame, "my df": frame, "data": frame},
         ["data"]),
    ],
)
def test_dataframe_variable_names(symbols, expected):
    assert get_dataframe_variable_names(frame, symbols) == expected
