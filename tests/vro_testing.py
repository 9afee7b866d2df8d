"""Helpers shared by the tests of transformations and views: a frame manager
over a user namespace, synchronous quiet execution, the exported code run
again on the original frame, a window that records what it shows, and timers
of the guarded mode that a test can join, and where the built browser
extension is."""
import contextlib
import hashlib
import os
import subprocess
import sys
import threading
import time
import warnings
from pathlib import Path

import pandas as pd
import pytest

from vireolib.framekeeper import Framekeeper
from vireolib.helper import windowry


# VIREOLIB_LONG_TESTS=1: checks that race threads or processes run as often
# as measured, and the largest tables of cases run whole
LONG_TESTS = os.environ.get("VIREOLIB_LONG_TESTS") == "1"


def repeats(few, many):
    """How often a check that races threads or processes runs: `few` times
    in the test command, `many` with VIREOLIB_LONG_TESTS=1 set."""
    return many if LONG_TESTS else few


# which half of each large table this run takes: tools/test.sh runs the
# floor with VIREOLIB_TEST_SHARE=0 and the newest with 1 (0 when run by hand)
SHARE = int(os.environ.get("VIREOLIB_TEST_SHARE", "0"))
if SHARE not in (0, 1):
    raise ValueError(f"VIREOLIB_TEST_SHARE must be 0 or 1, not {SHARE}")
# the test that runs (tests/conftest.py sets it), for `a_share` called in a test
RUNNING = {}


def share_of(case_id):
    """The share (0: the floor, 1: the newest) that runs the case named
    `case_id`: a hash of its text, the same in every interpreter and process
    (Python's own `hash` of a text changes with each process), so that the
    two environments agree on every case whatever else each collects."""
    return hashlib.sha256(case_id.encode("utf-8", "surrogatepass")).digest()[0] & 1


def case_id(case):
    """The text that names a case of a table given without ids: its repr,
    where that is the same in every environment (texts, numbers, truth
    values, None and tuples or lists of them)."""
    if type(case) in (tuple, list):
        return "(" + ", ".join(case_id(part) for part in case) + ")"
    if case is None or type(case) in (str, int, float, bool):
        return repr(case)
    raise TypeError(f"give the cases of the table ids: {type(case).__name__} has no text the same in every "
                    "environment")


def short_id(value):
    """An id for pytest of a case's long text: its start and a hash of the
    whole (pytest writes a text longer than 100 characters as its position
    in some versions and whole in others: the environments would not agree
    on the case's id); None (pytest's own) for any other value."""
    if not isinstance(value, str) or len(value) <= 60:
        return None
    digest = hashlib.sha256(value.encode("utf-8", "surrogatepass")).hexdigest()[:8]
    return f"{value[:40]}...{digest}"


def a_share(cases, index=0, ids=None):
    """The cases of `cases` a large table runs in this run of the test
    command: those whose id (`ids`, else the case's own text, see
    `case_id`), with `index` (so that tables of the same cases split them
    apart), hashes to this run's share (`share_of`): the floor and the newest
    run complementary halves, each case in the same environment whatever
    else the list holds there; all of them with VIREOLIB_LONG_TESTS=1.
    A test that runs a share carries the `shares` mark (on its case where
    one case of a table holds the share): the environment that runs the
    browser tests as a smoke set runs those marked too, with its share.
    Called while a test runs, this checks the mark. The cases of such a
    list are the same in both environments: a table whose cases differ
    between them is a parametrized test marked `shares("cases")`, whose
    cases each environment collects (tests/conftest.py)."""
    item = RUNNING.get("item")
    if item is not None and item.get_closest_marker("shares") is None:
        raise AssertionError(f"{item.nodeid} runs a share of a table: mark it @pytest.mark.shares")
    cases = list(cases)
    ids = [case_id(case) for case in cases] if ids is None else [str(name) for name in ids]
    if len(ids) != len(cases) or len(set(ids)) != len(ids):
        raise ValueError(f"the cases of a table need one id each, all different: {ids}")
    if LONG_TESTS:
        return cases
    return [case for case, name in zip(cases, ids) if share_of(f"{index}:{name}") == SHARE]


def make_framekeeper(df, name="df", **extra_symbols):
    """A frame manager for `df`, known as `name` in the user's namespace."""
    return Framekeeper(df, symbols={name: df, **extra_symbols}, df_name=name)


def execute_quietly(transformation):
    """Execute `transformation`; any warning fails the test."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        transformation.execute()


def run_exported_code(fk, original, name="df", *, with_pandas=True, warnings_as_errors=True, **extra_symbols):
    """Run the frame manager's exported code in a fresh namespace holding a
    copy of the original frame as `name` (and `pd` unless `with_pandas` is
    off); return the namespace."""
    namespace = {"pd": pd} if with_pandas else {}
    namespace.update({name: original.copy(), **extra_symbols})
    with warnings.catch_warnings():
        if warnings_as_errors:
            warnings.simplefilter("error")
        exec(fk.get_transformations_code(), namespace)  # noqa: S102
    return namespace


def assert_export_rebuilds(fk, original, name="df"):
    """The exported code, run in a fresh namespace on the original frame,
    gives the frame the interface shows (under the current frame's name),
    without any warning. Returns the namespace for further checks."""
    namespace = run_exported_code(fk, original, name)
    pd.testing.assert_frame_equal(namespace[fk.get_current_df_name()], fk.get_current_df())
    return namespace


class RecordingOutlet:
    """Just enough of a window to place a view in it and see what it shows."""

    def __init__(self):
        self.title = None
        self.content = None

    def show_view(self, view):
        pass

    push_view = show_view

    def show(self):
        pass

    def set_title(self, title):
        self.title = title

    def set_content(self, content):
        self.content = content


def record_timers(monkeypatch):
    """Let the guarded mode's timers start as usual, but remember them so the
    test can join them; returns the list of started timers."""
    started = []

    class JoinableTimer(threading.Timer):
        def start(self):
            started.append(self)
            super().start()

    monkeypatch.setattr(windowry, "Timer", JoinableTimer)
    return started


def open_widgets_as_a_kernel_does(monkeypatch):
    """Widgets opened from now on (while the test runs) open with their whole
    state, as a kernel sends it: the `layout` and `style` that each one
    makes on first use are made, and open, as in a notebook."""
    import ipywidgets.comm
    from comm.base_comm import BaseComm

    class KernelComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            pass

    monkeypatch.setattr(ipywidgets.comm, "create_comm", KernelComm)


def open_widgets_where_no_one_listens():
    """A widget opened from now on in this process (a test process) opens its
    comm without serializing its state: no kernel and no front end are there,
    so the comm package's default comm drops what it is given, and the
    serialization of every widget's whole state took a fifth of the time of
    the test processes. Changes are still
    serialized as they are made, the browser tests serialize every state in
    a real kernel, and a test that records the messages (by patching
    ipywidgets' `create_comm`) gets the widget's state as a kernel does.
    The scripts that run handed-out code in a fresh interpreter and read back
    the views it builds open them so too."""
    import comm
    import ipywidgets.comm
    from ipywidgets.widgets import widget

    kernel_less_comm = ipywidgets.comm.create_comm
    open_with_state = widget.Widget.open

    def open_where_no_one_listens(self):
        if self.comm is not None or ipywidgets.comm.create_comm is not kernel_less_comm:
            open_with_state(self)
            return
        args = {"target_name": "jupyter.widget", "data": {"state": {}, "buffer_paths": []},
                "metadata": {"version": widget.__protocol_version__}}
        if self._model_id is not None:
            args["comm_id"] = self._model_id
        # the comm package's own (a kernel-less comm of ipykernel before 6.18,
        # which ipywidgets takes there once ipykernel is imported, drops all
        # the same, but skips every change and is a configurable object ten
        # times as slow to make)
        self.comm = comm.create_comm(**args)

    widget.Widget.open = open_where_no_one_listens


def run_python(code, *args, timeout=120):
    """Run `code` in a child interpreter that imports vireolib from the same
    place as the tests (the installed package in CI, the in-place build when
    developing), started away from the source tree."""
    import os
    import subprocess
    import sys
    import tempfile

    return subprocess.run(
        [sys.executable, "-c", code, *args],
        capture_output=True, text=True, env=_child_environment(), cwd=tempfile.gettempdir(), timeout=timeout,
    )


def _child_environment():
    return dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))


# A fresh interpreter spends most of its start importing pandas, which every
# piece of handed-out code starts with. `run_handed_out_code` forks each run
# from one waiting interpreter (per test process) that has imported pandas and
# nothing else: the child gets a new __main__, its own argv, output files and
# working folder, and ends as `python -c` does (atexit, threads joined).
_FORK_SERVER = r"""
import importlib, os, pickle, struct, sys, types
import pandas  # noqa: F401 - imported once for every run
for module in sys.argv[1:]:  # and what the runs of this server all import
    importlib.import_module(module)
# what is imported stays for good: a run's garbage collections pass it by and
# leave its memory shared with this server (no page copied for them)
import gc
gc.freeze()

requests, replies = sys.stdin.buffer, sys.stdout.buffer
while True:
    size = requests.read(4)
    if len(size) < 4:
        break
    code, args, folder, out_path, err_path = pickle.loads(requests.read(struct.unpack(">I", size)[0]))
    pid = os.fork()
    if pid:
        replies.write(struct.pack(">i", pid))
        replies.flush()
        replies.write(struct.pack(">i", os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])))
        replies.flush()
        continue
    os.setpgid(0, 0)  # a group of its own: a run that outlives its time is ended with what it started
    for fd, path in ((1, out_path), (2, err_path)):
        os.dup2(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), fd)
    os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
    sys.stdin = sys.__stdin__ = open(0, closefd=False)
    sys.stdout = sys.__stdout__ = open(1, "w", encoding="utf-8", closefd=False)
    sys.stderr = sys.__stderr__ = open(2, "w", encoding="utf-8", errors="backslashreplace", closefd=False)
    import faulthandler, signal
    faulthandler.register(signal.SIGUSR1, all_threads=True)  # where a run that outlives its time stands
    os.chdir(folder)
    sys.argv = ["-c", *args]
    main = types.ModuleType("__main__")
    main.__builtins__ = __builtins__
    sys.modules["__main__"] = main
    # tracebacks quote this code's lines where Python quotes those of `-c` code
    import linecache
    linecache.cache.pop("<string>", None)
    if sys.version_info >= (3, 13):
        linecache.cache["<string>"] = (len(code), None, code.splitlines(True), "<string>")
    status = 0
    try:
        exec(compile(code, "<string>", "exec"), main.__dict__)
    except SystemExit as stop:
        status = stop.code if stop.code is None or isinstance(stop.code, int) else (print(stop.code, file=sys.stderr) or 1)
    except BaseException as error:
        import traceback
        traceback.print_exception(type(error), error, error.__traceback__.tb_next)
        status = 1
    # the ending of the interpreter, without taking its modules apart
    import atexit, threading
    threading._shutdown()
    atexit._run_exitfuncs()
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status or 0)
"""


class _ForkServer:
    def __init__(self, preload=()):
        import subprocess
        import tempfile

        self.process = subprocess.Popen(
            [sys.executable, "-c", _FORK_SERVER, *preload], bufsize=0, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, env=_child_environment(), cwd=tempfile.gettempdir())
        self.lock = threading.Lock()

    def run(self, code, args, timeout):
        import contextlib
        import pickle
        import select
        import signal
        import struct
        import subprocess
        import tempfile

        with self.lock, tempfile.TemporaryDirectory() as folder:
            out_path, err_path = Path(folder) / "out", Path(folder) / "err"
            request = pickle.dumps((code, list(args), tempfile.gettempdir(), str(out_path), str(err_path)))
            unsent = memoryview(struct.pack(">I", len(request)) + request)
            while unsent:  # the pipe is unbuffered: a write may take part of it
                unsent = unsent[self.process.stdin.write(unsent):]
            replies = self.process.stdout
            (pid,) = struct.unpack(">i", replies.read(4))
            timed_out = not select.select([replies], [], [], timeout)[0]
            if timed_out:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGUSR1)  # its threads' stacks into its error output
                    time.sleep(1)
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(pid, signal.SIGKILL)
            (returncode,) = struct.unpack(">i", replies.read(4))
            text = {path: path.read_bytes().decode("utf-8", "replace") if path.exists() else ""
                    for path in (out_path, err_path)}
        if timed_out:
            raise _TimeoutExpired(code, timeout, text[out_path], text[err_path])
        return subprocess.CompletedProcess(["python", "-c", code, *args], returncode, text[out_path],
                                           text[err_path])


class _TimeoutExpired(subprocess.TimeoutExpired):
    """A run that outlived its time, with the end of its error output (the
    stacks of its threads when it was stopped)."""

    def __str__(self):
        return f"{super().__str__()}\n--- its error output ends with:\n{(self.stderr or '')[-6000:]}"


_fork_servers = {}


def run_handed_out_code(code, *args, timeout=120, retries=0, preload=()):
    """`run_python` for code the product hands out (and the script around it
    that feeds it the user's frames and reads back what it made): a fresh
    interpreter's namespace, argv and output, with pandas already imported
    (and the modules `preload` names: copied figure code runs where plotly
    is imported, its import spared as pandas' is; the code still binds every
    name it reads).
    `retries`: how many more times a run that outlives `timeout` is tried
    (for code whose time is another program's, such as a static image drawn
    by a browser that kaleido starts)."""
    preload = tuple(preload)
    for attempt in range(retries + 1):
        server = _fork_servers.get(preload)
        if server is None or server.process.poll() is not None:
            server = _fork_servers[preload] = _ForkServer(preload)
        try:
            return server.run(code, args, timeout)
        except subprocess.TimeoutExpired as expired:
            if attempt == retries:
                raise
            print(f"a run of handed-out code outlived {timeout} s and is tried again:\n{expired}", file=sys.stderr)


def find_widgets(widget, predicate):
    """All widgets below `widget` (inclusive) for which predicate holds."""
    found = [widget] if predicate(widget) else []
    for child in getattr(widget, "children", ()) or ():
        found.extend(find_widgets(child, predicate))
    return found


def html_texts(widget):
    """The values of every HTML widget below `widget`."""
    import ipywidgets as widgets

    return [w.value for w in find_widgets(widget, lambda w: isinstance(w, widgets.HTML))]


def missing(reason):
    """A prerequisite of the tests of the browser side is missing: skip on a developer machine,
    fail in CI (which installs everything), so the suite is never lost silently."""
    if os.environ.get("CI"):
        pytest.fail(reason)
    pytest.skip(reason)


def find_labextension():
    """Where the built browser extension is: built in the source tree that vireolib
    is imported from (a developer's in-place build), or installed with the package."""
    import vireolib

    package = Path(vireolib.__file__).resolve().parent
    built = package / "labextension"
    in_site_packages = Path(sys.prefix).resolve() in package.parents
    if not in_site_packages and (built / "package.json").exists():
        return built, True
    installed = Path(sys.prefix) / "share" / "jupyter" / "labextensions" / "vireolib"
    if (installed / "package.json").exists():
        return installed, False
    if (built / "package.json").exists():
        return built, True
    return None, False


_FRESH_EXPORT_RUN = """
import pickle, sys, warnings
with open(sys.argv[1], "rb") as file:
    name, frame, others, code, result_name, copy_on_write = pickle.load(file)
import pandas as pd  # the notebook's own import: exported code reads pd
if copy_on_write:
    pd.set_option("mode.copy_on_write", True)
namespace = {"pd": pd, **others, name: frame}
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    exec(code, namespace)
with open(sys.argv[1], "wb") as file:
    pickle.dump((namespace[result_name], [f"{w.category.__name__}: {w.message}" for w in caught]), file)
"""


def assert_export_rebuilds_in_a_fresh_interpreter(fk, original, name="df", *, expected=None, known_warnings=(),
                                                  **others):
    """The frame manager's exported code, run in a fresh interpreter that
    holds only the user's frame `original` as `name` (and pandas as pd, and
    the user's objects `others` that the code reads, all pickled), gives the
    frame that the interface shows (or `expected`), without any warning but
    those that start with a text of `known_warnings` ("Category: message",
    a user's code that pandas warns of); with pandas 2's copy-on-write
    switched on where it is on here, as the user's notebook has it."""
    import pickle
    import tempfile

    code = fk.get_transformations_code()
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "frames.pickle"
        copy_on_write = int(pd.__version__.split(".")[0]) < 3 and pd.get_option("mode.copy_on_write") is True
        path.write_bytes(pickle.dumps((name, original, others, code, fk.get_current_df_name(), copy_on_write)))
        done = run_handed_out_code(_FRESH_EXPORT_RUN, str(path))
        assert done.returncode == 0, done.stderr + "\n" + code
        rebuilt, heard = pickle.loads(path.read_bytes())
    assert [text for text in heard if not text.startswith(tuple(known_warnings))] == [], code
    pd.testing.assert_frame_equal(rebuilt, fk.get_current_df() if expected is None else expected)


UNMADE_REFERENCE = "IPY_MODEL_" + "0" * 32  # (the form of a widget's reference)


def _state_as_sent(widget):
    """`widget.get_state()`, but a part of the widget that is a widget of its
    own and that nothing has asked for yet (a `layout` or `style`, made on
    first use) is sent as the reference that a new one gets, without making
    it: a kernel makes it when it opens the widget, with its class's
    defaults only, and here, made in the loop below, it was never sent
    itself either. (Making those took half of the time of the sending.)"""
    from ipywidgets.widgets.widget import Widget
    from traitlets import Instance

    traits = widget.traits()
    keys = widget.keys
    unmade = {key for key in keys if key not in widget._trait_values and isinstance(traits[key], Instance)
              and isinstance(traits[key].klass, type) and issubclass(traits[key].klass, Widget)}
    state = widget.get_state([key for key in keys if key not in unmade])
    state.update((key, UNMADE_REFERENCE) for key in unmade)
    return state


def serialize_as_a_kernel_sends(widgets=None, messages=None):
    """Every widget's whole state made into the message a kernel sends its
    front end (ipykernel cleans a comm message for JSON, jupyter_client packs
    it as strict JSON: no NaN, only what JSON holds); raises what a kernel
    would raise, naming the widget, and fails where the packer falls back to
    cleaning the message itself (it warns, and writes NaN as the text 'nan').
    `widgets`: those to send (default: every widget open in this process,
    which here are those the running test opened); `messages`: a list that
    gets each message's JSON text (what the front end reads)."""
    from ipykernel.jsonutil import json_clean
    from ipywidgets.widgets.widget import _instances, _remove_buffers
    from jupyter_client.session import json_packer

    sent = 0
    for widget in list(_instances.values()) if widgets is None else widgets:
        if getattr(widget, "comm", None) is None and widgets is None:
            continue
        try:
            state, _paths, _buffers = _remove_buffers(_state_as_sent(widget))
            with warnings.catch_warnings():
                warnings.filterwarnings("error", "Message serialization failed")
                message = json_packer(json_clean({"data": {"state": state}})).decode("utf-8", "surrogateescape")
        except Exception as error:
            raise AssertionError(f"{type(widget).__name__} cannot be sent: {type(error).__name__}: {error}") from error
        if messages is not None:
            messages.append(message)
        sent += 1
    return sent


def _pages_below(widget, depth, path=(), seen=None):
    """(tab or accordion, page index, titles of the pages above and of this
    one) of every page below `widget`, outer ones first, at most `depth`
    pages deep."""
    import ipywidgets as widgets

    seen = set() if seen is None else seen
    if id(widget) in seen:  # a widget shown in several places (a loading indicator)
        return []
    seen.add(id(widget))
    found = []
    if isinstance(widget, (widgets.Tab, widgets.Accordion)):
        if depth == 0:
            return []
        titles = list(widget.titles)
        for index, page in enumerate(widget.children):
            title = str(titles[index]) if index < len(titles) and titles[index] else f"page {index + 1}"
            found.append((widget, index, (*path, title)))
            found.extend(_pages_below(page, depth - 1, (*path, title), seen))
        return found
    for child in getattr(widget, "children", ()) or ():
        found.extend(_pages_below(child, depth, path, seen))
    return found


def look_at_every_tab(view, on_page=None, depth=2):
    """Select every page of every tab and accordion below `view` in turn, as
    a user looks at them, each drawn (the background worker done) before the
    next; the pages a selected page brings along too, at most `depth` pages
    deep: a summary's tabs and those of the pair view its "Bivariate plots"
    shows, a pair view's tabs and those of its columns' summaries (a view's
    pages open views with pages of their own without end). `on_page(titles)`
    after each selection. Returns how many pages were looked at."""
    from vireolib.helper import wait_for_asynchronous_calls

    wait_for_asynchronous_calls()
    looked = set()
    while True:
        pending = [(collection, index, titles) for collection, index, titles in _pages_below(view, depth)
                   if (id(collection), index) not in looked]
        if not pending:
            return len(looked)
        collection, index, titles = pending[0]
        looked.add((id(collection), index))
        collection.selected_index = index
        wait_for_asynchronous_calls()
        if on_page is not None:
            on_page(titles)


def press_every_button(view, on_press=None, rounds=3):
    """Press every button below `view` once, as a user does, each press's
    work (the background worker) done before the next; the buttons that a
    press brings along too (a toggle's content), for `rounds` rounds. Close
    controls (of tabs and windows) are left alone. `on_press(button)` after
    each press. Returns how many buttons were pressed."""
    import ipywidgets as widgets

    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.widgets import CloseButton

    wait_for_asynchronous_calls()
    pressed, held = set(), []  # (held: the ids stay those of the pressed buttons)
    for _ in range(rounds):
        buttons = [b for b in find_widgets(view, lambda w: isinstance(w, widgets.Button))
                   if id(b) not in pressed and not isinstance(b, CloseButton)
                   and "vireolib-tab-close" not in b._dom_classes]
        if not buttons:
            break
        for button in buttons:
            pressed.add(id(button))
            held.append(button)
            button.click()
            wait_for_asynchronous_calls()
            if on_press is not None:
                on_press(button)
    return len(pressed)


def mixed_frame(rows, floats=16, seed=0):
    """A frame of the kinds of columns users explore: `floats` float
    columns, a float column with a tenth of its values missing, a text
    column, dates and a categorical column."""
    import numpy as np

    rng = np.random.default_rng(seed)
    frame = pd.DataFrame(rng.normal(size=(rows, floats)), columns=[f"f{i}" for i in range(floats)])
    frame["gappy"] = np.where(rng.random(rows) < 0.1, np.nan, rng.normal(size=rows))
    frame["text"] = np.array([f"item {n}" for n in range(1000)], dtype=object)[rng.integers(0, 1000, rows)]
    frame["when"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), unit="min")
    frame["kind"] = pd.Categorical.from_codes(rng.integers(0, 4, rows), ["north", "east", "south", "west"])
    return frame


def custom_code_round(wrangler, name, first, edits):
    """One round of custom code as a user has it: the form opened from the
    search and executed (`df[name] = first`), its step undone, redone and
    opened again with the pencil, then executed twice (`df[name] = edit`
    each, the edit replacing its step)."""
    from vireolib.helper import wait_for_asynchronous_calls

    line, side = wrangler.history_line, wrangler.side_window_outlet
    (custom_code,) = [o["value"] for o in wrangler.search_options if o["label"] == "Add Python Code"]

    def execute(form, code):
        form.input_.value = code
        form.execute()
        wait_for_asynchronous_calls()

    wrangler.search.value = [custom_code]
    execute(side._view_stack[-1]["view"], f"df[{name!r}] = {first!r}")
    for button in (line.undo_icon_button, line.redo_icon_button, line.edit_icon_button):
        button.click()
        wait_for_asynchronous_calls()
    edited = side._view_stack[-1]["view"]
    for edit in edits:
        execute(edited, f"df[{name!r}] = {edit!r}")


def explore_and_close_every_tab(tab_section):
    """One round as a user has it in a frame's interface: "Explore
    DataFrame" opened, every section looked at and every button in it
    pressed (a row of the overview or a column's button opens that column's
    summary in a tab of its own), each tab so opened looked at, then every
    tab but the wrangler's closed with its close control, clicked as the
    browser sends the click. Returns how many tabs were closed."""
    from vireolib.helper import wait_for_asynchronous_calls

    tab_section.tab_windows[0].tab_viewable.explore_df_button.click()
    explore = tab_section.tab_windows[-1]
    look_at_every_tab(explore.outlet)
    press_every_button(explore.outlet, rounds=1)
    for opened in tab_section.tab_windows[2:]:
        tab_section.activate_tab(opened)
        look_at_every_tab(opened.outlet, depth=1)
    opened = list(tab_section.tab_windows[1:])
    for window in opened:
        window.tab.close_button._handle_msg(
            {"content": {"data": {"method": "custom", "content": {"event": "click"}}}, "buffers": []})
    wait_for_asynchronous_calls()
    return len(opened)


@contextlib.contextmanager
def real_kernel(cwd):
    """A real IPython kernel (this interpreter, this vireolib) started in
    `cwd`, and its client."""
    from jupyter_client.manager import start_new_kernel

    import vireolib

    root = str(Path(vireolib.__file__).resolve().parent.parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [root, os.environ.get("PYTHONPATH")])))
    km, kc = start_new_kernel(kernel_name="python3", env=env, cwd=str(cwd))
    try:
        yield kc
    finally:
        kc.stop_channels()
        km.shutdown_kernel(now=True)


def run_back_to_back(kc, cells, timeout=120):
    """Send the cells at once, as "Run All Cells" does; the ids of their
    requests, their replies and every iopub message until the last is done."""
    import queue

    ids = [kc.execute(cell) for cell in cells]
    replies = {}
    while len(replies) < len(ids):
        reply = kc.get_shell_msg(timeout=timeout)
        # (a kernel slow to start answers the client's repeated kernel_info
        # requests late: those replies are no cell's)
        if reply["parent_header"].get("msg_id") in ids:
            replies[reply["parent_header"]["msg_id"]] = reply["content"]
    messages = []
    idle = set()
    while not idle >= set(ids):
        try:
            message = kc.get_iopub_msg(timeout=timeout)
        except queue.Empty:
            break
        messages.append(message)
        if message["msg_type"] == "status" and message["content"]["execution_state"] == "idle":
            idle.add(message["parent_header"].get("msg_id"))
    return ids, [replies[i] for i in ids], messages
