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

`wait_for_asynchronous_calls()` blocks until every function handed over so
far has finished (tests and scripts that need the result).
"""
import logging
import queue
import threading

_log = logging.getLogger("vireolib")

_queue = queue.Queue()
_worker = None
_worker_lock = threading.Lock()
# threads of background work besides the worker, until a wait sees them ended
_threads = []
_threads_lock = threading.Lock()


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
        # is no "Exception in thread ..." report in the user's cell
        _log.error("vireolib: background task %s failed", _describe(function), exc_info=True)


def _run_worker():
    while True:
        function = _queue.get()
        try:
            _run_reported(function)
        finally:
            del function
            _queue.task_done()


def _ensure_worker():
    global _worker
    with _worker_lock:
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
    if function is None:
        return None
    _ensure_worker()
    _queue.put(function)
    return None


def track_thread(thread):
    """Count `thread` (a started `threading.Thread`) as background work:
    `wait_for_asynchronous_calls()` waits until it has ended. Anything else
    (a stand-in of a test) is not tracked."""
    if isinstance(thread, threading.Thread):
        with _threads_lock:
            _threads[:] = [t for t in _threads if t.is_alive()]
            _threads.append(thread)
    return thread


def run_on_own_thread(function, *args):
    """Run `function(*args)` on a thread of its own; return at once."""
    function = _unless_run_at_once(function, args)
    if function is None:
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
    while True:
        _queue.join()
        threads = _running_threads(current)
        if not threads and not _queue.unfinished_tasks:
            return
        for thread in threads:
            thread.join()
