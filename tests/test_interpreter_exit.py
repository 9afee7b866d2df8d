"""A plain script that opens views and ends while the background worker
still builds them: the interpreter ends with the script's own status, the
script's own output on stderr and nothing from the package, however the
script ends (it runs out, `sys.exit`, an uncaught exception). So does one
whose view computes for long (within seconds), one whose worker feeds
joblib's process pool, one with steps that wait for a step that never
started, and one with a daemon thread of its own inside the package's
compiled code.

Ending is a race between the main thread taking the interpreter apart and the
worker inside the compiled modules, so every case runs many times. The runs
are forked from one interpreter that imported pandas and the package (but
started no thread of it), and the modules that its functions load on their
first call, and then end as a fresh interpreter does: the forked
child runs the script at the top level of the server's code and falls off its
end into the interpreter's real finalisation."""
import os
import pickle
import struct
import subprocess
import sys
import tempfile
import textwrap
import time

import pytest

from vro_testing import _child_environment, repeats

RUNS = repeats(5, 20)
AT_ONCE = 4

# Reads lists of scripts (each pickled, after its length, on stdin) one after
# the other; for each it forks one child per script, at most the number given
# at a time, and writes back (pickled, after its length, on stdout) each
# child's exit status. A child writes its output into the files it was given.
# One server per test process: the import of pandas and the package (and of
# the modules behind its functions), its start, is made once for all the runs
# of this module.
SERVER = r"""
import os, pickle, struct, sys, types, warnings
warnings.filterwarnings("ignore", message=r"\s*pyarrow", category=DeprecationWarning)
warnings.filterwarnings("ignore", message=".*fork", category=DeprecationWarning)
import pandas, vireolib  # noqa: F401 - imported once for every run
# and the modules behind its functions, which load on their first call (and
# import ipywidgets and IPython): none of them starts a thread on import
import vireolib.wrangler, vireolib.ovalis.__modules__  # noqa: F401

requests, replies = sys.stdin.buffer, os.fdopen(os.dup(1), "wb")
job = None
while job is None:
    size = requests.read(4)
    if len(size) < 4:
        sys.exit(0)
    jobs, at_once = pickle.loads(requests.read(struct.unpack(">I", size)[0]))
    statuses, running = {}, {}
    for index, job in enumerate(jobs):
        while len(running) >= at_once:
            pid, status = os.wait()
            statuses[running.pop(pid)] = os.waitstatus_to_exitcode(status)
        pid = os.fork()
        if pid == 0:
            break
        running[pid] = index
        job = None
    if job is None:
        while running:
            pid, status = os.wait()
            statuses[running.pop(pid)] = os.waitstatus_to_exitcode(status)
        reply = pickle.dumps([statuses[i] for i in range(len(jobs))])
        replies.write(struct.pack(">I", len(reply)) + reply)
        replies.flush()

# the child: a fresh interpreter's output, working folder and __main__
replies.close()
code, out_path, err_path = job
for fd, path in ((1, out_path), (2, err_path)):
    os.dup2(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), fd)
os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
sys.stdin = sys.__stdin__ = open(0, closefd=False)
sys.stdout = sys.__stdout__ = open(1, "w", encoding="utf-8", closefd=False)
sys.stderr = sys.__stderr__ = open(2, "w", encoding="utf-8", errors="backslashreplace", closefd=False)
os.chdir(os.path.dirname(out_path))
main = types.ModuleType("__main__")
main.__builtins__ = __builtins__
sys.modules["__main__"] = main
del jobs, job, statuses, running, requests
# an exception or exit of the script leaves the interpreter as one of a script
exec(compile(code, "<script>", "exec"), main.__dict__)
"""

_server = None


def _the_server():
    global _server
    if _server is None or _server.poll() is not None:
        errors = tempfile.TemporaryFile()
        _server = subprocess.Popen([sys.executable, "-c", SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=errors, env=_child_environment(), cwd=tempfile.gettempdir())
        _server.errors = errors
    return _server


def _read(pipe, size, until, timeout):
    """`size` bytes of `pipe` (fewer where it ends), or TimeoutExpired once the time is up."""
    import select

    data = b""
    while len(data) < size:
        if not select.select([pipe], [], [], max(0.0, until - time.monotonic()))[0]:
            raise subprocess.TimeoutExpired("the fork server's runs", timeout)
        chunk = os.read(pipe.fileno(), size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def run_scripts(scripts, timeout=240, at_once=AT_ONCE):
    """(status, stdout, stderr) of each script, each run in its own forked
    interpreter that ends by the interpreter's own finalisation, `at_once`
    of them at a time."""
    until = time.monotonic() + timeout
    with tempfile.TemporaryDirectory() as folder:
        jobs = []
        for i, code in enumerate(scripts):
            os.mkdir(os.path.join(folder, str(i)))
            jobs.append((code, os.path.join(folder, str(i), "out"), os.path.join(folder, str(i), "err")))
        server = _the_server()
        request = pickle.dumps((jobs, at_once))
        try:
            server.stdin.write(struct.pack(">I", len(request)) + request)
            server.stdin.flush()
            size = _read(server.stdout, 4, until, timeout)
            reply = _read(server.stdout, struct.unpack(">I", size)[0], until, timeout) if len(size) == 4 else b""
        except (subprocess.TimeoutExpired, OSError, struct.error):
            server.kill()
            server.wait()
            raise
        if not reply:
            server.wait()
            server.errors.seek(0)
            raise AssertionError(f"the fork server ended: {server.errors.read().decode(errors='replace')[-3000:]}")
        statuses = pickle.loads(reply)
        outputs = []
        for (code, out_path, err_path), status in zip(jobs, statuses):
            with open(out_path, encoding="utf-8") as out, open(err_path, encoding="utf-8") as err:
                outputs.append((status, out.read(), err.read()))
        return outputs


FRAME = """\
import sys
import pandas as pd
import vireolib as vro
df = pd.DataFrame({"a": [1, 2, 3, 4, 5, 6] * 5, "b": [0.5, 1.5, 2.5, 0.5, 7.5, 2.0] * 5,
                   "c": ["x", "y", "z", "x", "x", "y"] * 5})
"""

VIEWS = {
    "show-and-plot": "vro.show(df); vro.plot(df, 'a')\n",
    "explorations": """\
vro.glimpse(df)
vro.columns(df)
vro.column_summary(df, 'c')
vro.plot(df, 'a', 'b')
vro.predictors(df, 'a')
vro.show(df)
""",
}

# how the script ends: the text after the views, its status and its own error output
ENDINGS = {
    "runs-out": ("print('done')", 0, ""),
    "sys-exit": ("print('done'); sys.exit(3)", 3, ""),
    "exception": ("print('done'); raise ValueError('the end')", 1, "ValueError: the end\n"),
}


def ended_as_the_script_says(result, status, error_end):
    returncode, out, err = result
    if (returncode, out) != (status, "done\n"):
        return False
    if not error_end:
        return err == ""
    # the script's traceback and nothing else
    return (err.startswith("Traceback (most recent call last):\n") and err.endswith(error_end)
            and err.count("Traceback") == 1 and all(line.startswith("  ") for line in err.splitlines()[1:-1]))


def assert_all_ended_as_their_scripts_say(cases, results):
    """`cases`: (what, expected status, expected end of the error output) of each result."""
    wrong = [(what, result) for (what, status, error_end), result in zip(cases, results)
             if not ended_as_the_script_says(result, status, error_end)]
    assert not wrong, (f"{len(wrong)} of {len(results)} runs ended otherwise; the first ones:\n"
                       + "\n".join(f"{what}: status {status}, stdout {out[-300:]!r}, stderr {err[-1500:]!r}"
                                    for what, (status, out, err) in wrong[:5]))


@pytest.mark.parametrize("views", list(VIEWS))
def test_a_script_that_ends_while_the_worker_builds_its_views_ends_quietly(views):
    endings = [ending for ending in ENDINGS for _ in range(RUNS)]
    results = run_scripts([FRAME + textwrap.dedent(VIEWS[views]) + ENDINGS[ending][0] + "\n" for ending in endings])
    assert_all_ended_as_their_scripts_say([(ending, *ENDINGS[ending][1:]) for ending in endings], results)


# a column whose every value takes a while to hash: the summary that counts
# its values works for many seconds; the work behind it is never started
SLOW_FRAME = """\
import sys, threading, time
import pandas as pd
import vireolib as vro
from vireolib.helper import execute_asynchronously

hashing = threading.Event()

class Slow:
    def __init__(self, i):
        self.i = i
    def __hash__(self):
        hashing.set()
        time.sleep(0.1)
        return self.i
    def __eq__(self, other):
        return isinstance(other, Slow) and other.i == self.i
    def __repr__(self):
        return f"Slow({self.i})"

df = pd.DataFrame({"slow": [Slow(i) for i in range(600)]})
vro.column_summary(df, "slow")
hashing.wait(60)
execute_asynchronously(print, "late")
"""


def test_a_view_that_computes_long_holds_up_the_end_for_seconds_only():
    started = time.monotonic()
    results = run_scripts([SLOW_FRAME + code + "\n" for code, _, _ in ENDINGS.values()], timeout=120)
    # the summary alone would take a minute
    assert time.monotonic() - started < 30
    assert_all_ended_as_their_scripts_say([(ending, *ENDINGS[ending][1:]) for ending in ENDINGS], results)


# a daemon thread of the script's own that draws samples of rows without the
# GIL (in augurix's compiled helper) again and again: the interpreter ends
# while it is there, and the thread must never come back into Python
DAEMON_DRAWING = """\
import sys, threading, time
import numpy as np, pandas as pd, augurix
df = pd.DataFrame({"x": np.arange(2_000_000) % 7, "y": np.arange(2_000_000) % 5})

def draw():
    while True:
        augurix.score(df, "x", "y", sample=100)

threading.Thread(target=draw, daemon=True).start()
time.sleep(0.3)
"""


def test_a_daemon_thread_in_the_compiled_code_when_the_interpreter_ends_does_not_take_it_down():
    endings = [ending for ending in ENDINGS for _ in range(7)]
    results = run_scripts([DAEMON_DRAWING + ENDINGS[ending][0] + "\n" for ending in endings])
    assert_all_ended_as_their_scripts_say([(ending, *ENDINGS[ending][1:]) for ending in endings], results)


# the same thread's first score, while the script ends at once or a moment
# later: the interpreter may end while that thread loads and first runs the
# compiled helpers (numpy's interface, the seeded draw)
DAEMON_FIRST_SCORE = """\
import sys, threading, time
import numpy as np, pandas as pd, augurix
df = pd.DataFrame({"x": np.arange(1000) % 7, "y": np.arange(1000) % 5})

def draw():
    while True:
        augurix.score(df, "x", "y", sample=10, cross_validation=2)

threading.Thread(target=draw, daemon=True).start()
time.sleep({pause})
"""


def test_a_daemon_threads_first_call_into_the_compiled_code_as_the_interpreter_ends_does_not_take_it_down():
    pauses = [0, 0.0005, 0.001, 0.0015, 0.002, 0.003, 0.004, 0.006]
    cases = [(pause, ending) for pause in pauses for ending in ENDINGS for _ in range(RUNS)]
    results = run_scripts([DAEMON_FIRST_SCORE.replace("{pause}", str(pause)) + ENDINGS[ending][0] + "\n"
                           for pause, ending in cases])
    assert_all_ended_as_their_scripts_say([(f"{ending} after {pause} s", *ENDINGS[ending][1:])
                                           for pause, ending in cases], results)


# scores of many pairs on the worker, in joblib's process pool (started by an
# earlier run, as in a session); the script ends while they are computed
POOL = """\
import sys
import numpy as np, pandas as pd, augurix
from vireolib.helper import execute_asynchronously, wait_for_asynchronous_calls
df = pd.DataFrame(np.random.default_rng(0).normal(size=(6000, 100)))
pairs = [(i, j) for i in range(100) for j in range(100)]
execute_asynchronously(lambda: list(augurix.score_pairs(df, pairs[:400])))
wait_for_asynchronous_calls()
execute_asynchronously(lambda: list(augurix.score_pairs(df, pairs)))
"""


def test_work_in_the_process_pool_when_the_interpreter_ends_stops_quietly():
    # (one run: its pool has a process per core)
    results = run_scripts([POOL + ENDINGS["runs-out"][0] + "\n"], timeout=180, at_once=1)
    assert_all_ended_as_their_scripts_say([("runs-out", *ENDINGS["runs-out"][1:])], results)


# steps clicked one after the other whose first one has not started when the
# script ends (its timer is then cancelled): the others wait for their turn
# behind it and are dropped, as queued work is
STEPS_BEHIND_A_STEP_THAT_NEVER_STARTS = """\
import sys, threading
import pandas as pd
import vireolib as vro
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import windowry
from vireolib.transformations.freeform import Freeform

class Late(threading.Timer):
    first = True
    def __init__(self, interval, *args, **kwargs):
        super().__init__(60 if Late.first else interval, *args, **kwargs)
        Late.first = False

windowry.Timer = Late
df = pd.DataFrame({"n": [1, 2, 3]})
user_symbols.get_user_symbols = lambda: {"df": df}
wrangler = vro.show(df).children[1].tab_windows[0].tab_viewable
outlet = wrangler.side_window_outlet
waiting, show_loader = threading.Semaphore(0), outlet.show_loader
def signalling():
    show_loader()
    waiting.release()
outlet.show_loader = signalling
for code in ["df['a'] = 1", "df['b'] = 2", "df['c'] = 3"]:
    wrangler.search.value = [Freeform]
    form = outlet._view_stack[-1]["view"]
    form.input_.value = code
    form.execute_button.click()
for _ in range(2):
    waiting.acquire()  # (the steps after the first one have started and wait)
"""


def test_steps_waiting_for_a_step_that_never_starts_are_dropped_quietly():
    endings = [ending for ending in ENDINGS for _ in range(RUNS)]
    results = run_scripts([STEPS_BEHIND_A_STEP_THAT_NEVER_STARTS + ENDINGS[ending][0] + "\n" for ending in endings])
    assert_all_ended_as_their_scripts_say([(ending, *ENDINGS[ending][1:]) for ending in endings], results)
