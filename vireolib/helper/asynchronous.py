"""Background execution of the package.

`execute_asynchronously(fn, *args)` hands `fn` (with the given positional
arguments) to one background worker thread and returns at once. The worker runs the functions
one after another, in the order in which they were handed over. An exception
of a function is never lost: it is written to the logger "vireolib" with its
stack trace (shown on stderr when logging is not configured) and the worker
goes on with the next function.

With `vireolib._environment.DEACTIVATE_ASYNC_CALLS` set, the function runs at
once on the calling thread and its exceptions propagate to the caller (the
synchronous mode of tests).

A task runs under the widget owner of the view that handed it over (see
`vireolib.helper.ownership`), and is dropped when that view is closed
before its turn.

`wait_for_asynchronous_calls()` blocks until every function handed over so
far has finished (tests and scripts that need the result).

In a kernel, what a cell hands over (a view it shows, the interface of
`vro.show`) starts once the cell has ended and the kernel is idle again: the
worker would otherwise take turns with the cell's own thread for the
interpreter, and the cell would end later by as much. The cell gets the
results earlier by waiting for them (`wait_for_asynchronous_calls`).

When the interpreter ends (the script runs out, `sys.exit`, an uncaught
exception, a kernel's shutdown), the background work stops before the
interpreter takes itself apart: no more work is taken (what waits in the
queue, timers that have not fired and steps that wait for their turn are
dropped), the functions given to
`call_at_stop` end what the work waits for outside, the work that runs gets
`EXIT_WAIT` seconds to finish, and what still runs then is stopped:
`_Stopped` is raised in its thread (again each `STOP_AGAIN` seconds, should
the code it arrives in catch it) until the thread has ended. Python raises
it when the thread next runs Python code, so a thread inside one long call
that Python cannot interrupt (a `time.sleep`, a numpy operation without the
GIL) ends once that call returns, and the interpreter waits for it: a thread
left inside the compiled modules while the interpreter is finalised would be
ended by Python in the middle of their frames, whose clean-up then frees
Python objects without the interpreter, a segmentation fault or an abort
instead of the script's own exit status.
"""
import logging
import os
import queue
import sys
import threading
import time

_log = logging.getLogger("vireolib")

_queue = queue.Queue()
_worker = None
_worker_lock = threading.Lock()
# threads of background work besides the worker, until a wait sees them ended
_threads = []
_threads_lock = threading.Lock()

# seconds the running background work gets to finish when the interpreter
# ends; then it is stopped, again each STOP_AGAIN seconds until it has ended
EXIT_WAIT = 3.0
STOP_AGAIN = 1.0
# set when the interpreter ends: no more work is taken
_stopping = False
# what ends the worker's loop
_END = object()
# open unless a kernel's cell that handed work over still runs
_gate = threading.Event()
_gate.set()


class _Stopped(SystemExit):
    """Raised in a background thread that still runs when the interpreter
    ends. A SystemExit, so wherever in the thread it arrives, the thread ends
    without a report."""


def _describe(function):
    name = getattr(function, "__qualname__", None) or getattr(function, "__name__", None)
    if name is None:
        inner = getattr(function, "func", None)  # functools.partial
        name = getattr(inner, "__qualname__", None) or getattr(inner, "__name__", None)
    return name or repr(function)


def _run_reported(function):
    try:
        function()
    except BaseException:  # reported, never lost
        # a KeyboardInterrupt or SystemExit of a task (raised by the code it
        # runs) ends that task, not the worker with the tasks behind it, and
        # is no "Exception in thread ..." report in the user's cell; as the
        # interpreter ends, a task fails because it is stopped or because
        # what it uses is shut down: logged, but not shown on stderr
        _log.log(logging.DEBUG if _stopping else logging.ERROR, "vireolib: background task %s failed",
                 _describe(function), exc_info=True)


def _run_worker():
    try:
        while True:
            function = _queue.get()
            try:
                if function is _END:
                    return
                _wait_at_the_gate()
                if not _stopping:
                    _stop_runs_first()  # (the last task may have started a library that registered its own)
                    _run_reported(function)
            finally:
                del function
                _queue.task_done()
    except _Stopped:  # (arrived between two tasks)
        pass


def _ensure_worker():
    global _worker
    with _worker_lock:
        if _stopping:
            return
        if _worker is None or not _worker.is_alive():
            _worker = threading.Thread(target=_run_worker, name="vireolib-background", daemon=True)
            _worker.start()


def _unless_run_at_once(function, args):
    """`function(*args)` as one callable to run in the background; in the
    synchronous mode (`DEACTIVATE_ASYNC_CALLS`) it runs at once instead, and
    None is returned."""
    from vireolib import _environment

    if args:
        import functools

        function = functools.partial(function, *args)
    if _environment.DEACTIVATE_ASYNC_CALLS:
        function()
        return None
    return function


def execute_asynchronously(function, *args):
    """Run `function(*args)` on the package's background worker; return at once."""
    function = _unless_run_at_once(function, args)
    if function is None or _stopping:
        return None
    # the view that hands the task over owns what it makes, and drops it once closed
    from vireolib.helper.ownership import carry_owner

    function = carry_owner(function)
    _ensure_worker()
    _stop_runs_first()
    _wait_for_the_cell()
    _queue.put(function)
    return None


class _Cells:
    """Whether a kernel's cell runs on the main thread: the IPython shell's
    events mark its start and end, and the kernel's "idle" status the end of
    its request."""

    watched = False
    running = False
    # the gate opens when the kernel is idle again, or this many seconds
    # after the cell's end at the latest (a kernel that reports otherwise)
    LATEST = 0.2

    @classmethod
    def watch(cls):
        """Follow the cells of the running kernel, if there is one; whether a
        cell runs now."""
        if cls.watched:
            return cls.running
        cls.watched = True
        kernel_base = sys.modules.get("ipykernel.kernelbase")
        if kernel_base is None or not kernel_base.Kernel.initialized():
            return False
        kernel = kernel_base.Kernel.instance()
        shell = getattr(kernel, "shell", None)
        if shell is None or not hasattr(kernel, "_publish_status"):
            return False
        try:
            parent = kernel.get_parent("shell")
        except Exception:  # noqa: BLE001 (a kernel that keeps no parent: none is taken to run)
            parent = {}
        cls.running = (parent or {}).get("header", {}).get("msg_type") == "execute_request"
        shell.events.register("pre_run_cell", cls.started)
        shell.events.register("post_run_cell", cls.ended)
        publish_status = kernel._publish_status

        def publish_status_and_open(status, *args, **kwargs):
            try:
                return publish_status(status, *args, **kwargs)
            finally:
                if status == "idle" and not cls.running:
                    _gate.set()

        kernel._publish_status = publish_status_and_open
        return cls.running

    @classmethod
    def started(cls, *args):
        cls.running = True

    @classmethod
    def ended(cls, *args):
        cls.running = False


def _wait_at_the_gate():
    while not _gate.wait(_Cells.LATEST):
        if not _Cells.running:
            _gate.set()


def _wait_for_the_cell():
    """Work handed over by a running cell waits until the cell has ended."""
    if threading.current_thread() is threading.main_thread() and _Cells.watch():
        _gate.clear()


def background_work_stops():
    """Whether the background work stops because the interpreter ends: work
    that still waits for its turn (a step behind another) is dropped then,
    as the worker's queue is."""
    return _stopping


def track_thread(thread):
    """Count `thread` (a started `threading.Thread`) as background work:
    `wait_for_asynchronous_calls()` waits until it has ended. Anything else
    (a stand-in of a test) is not tracked."""
    if isinstance(thread, threading.Thread):
        with _threads_lock:
            _threads[:] = [t for t in _threads if t.is_alive()]
            _threads.append(thread)
        if _stopping and isinstance(thread, threading.Timer):
            thread.cancel()  # (the interpreter ends: it would start work)
    return thread


def run_on_own_thread(function, *args):
    """Run `function(*args)` on a thread of its own; return at once."""
    function = _unless_run_at_once(function, args)
    if function is None or _stopping:
        return None
    # not a daemon: the interpreter lets it end before it shuts down (a daemon
    # thread stopped inside the compiled modules' frames at exit crashes it)
    thread = threading.Thread(target=_run_reported, args=(function,), name="vireolib-thread", daemon=False)
    del function
    thread.start()
    track_thread(thread)
    return None


def _running_threads(current):
    # a thread is tracked by whoever started it, before that one goes on: a
    # wait that joins the starter finds it on its next look
    with _threads_lock:
        _threads[:] = [t for t in _threads if t.is_alive()]
        return [t for t in _threads if t is not current]


def wait_for_asynchronous_calls():
    """Block until all background work has finished: the worker's functions
    and the package's other background threads (a step started by a click),
    including the work they start meanwhile."""
    current = threading.current_thread()
    if current is _worker:
        raise RuntimeError("wait_for_asynchronous_calls() cannot wait inside a background task")
    _gate.set()  # (a cell that waits for the work it handed over)
    while not _stopping:
        _queue.join()
        threads = _running_threads(current)
        if not threads and not _queue.unfinished_tasks:
            return
        for thread in threads:
            thread.join()
    # the interpreter ends (an `atexit` function waits): the work was dropped
    # or stopped, and its threads end
    for thread in [_worker, *_running_threads(current)]:
        if thread is not None and thread is not current:
            thread.join()


def _raise_in(thread, exception):
    """Raise `exception` in `thread` when it next runs Python code."""
    import ctypes

    ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread.ident), ctypes.py_object(exception))


def call_at_stop(function):
    """Call `function()` as the interpreter ends, first when the background
    work stops: it ends at once what that work waits for outside this
    process (a program of its own), so the work is not left waiting."""
    if function not in _at_stop:
        _at_stop.append(function)


_at_stop = []


def _stop_background_work():
    """Called as the interpreter ends, before it joins its threads: stop
    taking work, call the `call_at_stop` functions, give the running work
    `EXIT_WAIT` seconds, then stop what still runs and join it."""
    global _stopping
    with _worker_lock:
        _stopping = True
        worker = _worker
    _gate.set()
    for function in list(_at_stop):
        _run_reported(function)
    current = threading.current_thread()
    with _threads_lock:
        threads = [t for t in _threads if t.is_alive() and t is not current]
    for thread in threads:
        if isinstance(thread, threading.Timer):
            thread.cancel()
    if worker is not None and worker.is_alive() and worker is not current:
        _queue.put(_END)  # (it drops the work before it)
        threads.append(worker)

    def running(threads, until):
        for thread in threads:
            thread.join(max(0.0, until - time.monotonic()))
        return [t for t in threads if t.is_alive()]

    threads = running(threads, time.monotonic() + EXIT_WAIT)
    while threads:
        for thread in threads:
            _raise_in(thread, _Stopped)
        threads = running(threads, time.monotonic() + STOP_AGAIN)


def _stop_runs_first():
    """Register `_stop_background_work` to run when the interpreter ends,
    before it joins its threads (and before the `atexit` functions, which run
    after that join), unless it is the last one registered there: the
    interpreter calls them in reverse order, and the stop must come before
    the ones of the libraries that the work uses. joblib's process pool, for
    one, registers a function that shuts the pool down each time it starts
    it (from a task): run first, it would leave the task feeding a pool that
    refuses its work, with the pool's complaints on stderr."""
    global _stopping, _registered
    registered = getattr(threading, "_threading_atexits", None)
    if _stopping or _registered is not None and (registered is None or registered[-1:] == [_registered]):
        return
    register = getattr(threading, "_register_atexit", None)
    if register is None:  # (a Python without it: at least before the finalisation)
        import atexit

        atexit.register(_stop_background_work)
        _registered = _stop_background_work
        return
    try:
        register(_stop_background_work)
    except RuntimeError:  # the interpreter ends already: no work is taken now
        _stopping = True
        return
    # what the list holds for it (a partial or a lambda, by Python version)
    _registered = registered[-1] if registered else _stop_background_work


_registered = None


def _start_afresh():
    """In a child forked from this process: none of the parent's threads run
    here, and a lock that one of them held at the fork stays held; the
    child's background work starts afresh (and its end does not wait for
    a lock no thread will release)."""
    global _queue, _worker, _worker_lock, _threads, _threads_lock, _gate
    _queue, _worker, _worker_lock = queue.Queue(), None, threading.Lock()
    _threads, _threads_lock = [], threading.Lock()
    _gate = threading.Event()
    _gate.set()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_start_afresh)
_stop_runs_first()
