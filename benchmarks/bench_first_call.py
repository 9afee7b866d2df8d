"""The first exploration call of a session, each view in a fresh kernel.

For each case a new IPython kernel (this interpreter's, started with
jupyter_client) builds its frames, imports vireolib and then runs the case's
first call (or click) in a cell of its own. Printed per case, in seconds (the
shortest of the --repeat kernels, and for the content also the median):
  - held: how long the call (and the display of what it returns) holds the
    cell;
  - content: from the call until the view's content is complete (the
    background worker has finished; for a case of two steps, such as a
    section's tab and then its "Show" button, until the second one's content
    is complete);
  - 2nd held, 2nd content: the same for the same call made again in that
    kernel (the view's own work, without what a session's first call loads);
  - figures: the figures (plotly figure widgets and static images) the view
    shows then; "FAILED" where it shows an error instead;
  - heavy: which of statsmodels, seaborn, kaleido, scikit-learn, matplotlib,
    scipy, nbformat, jsonschema and plotly.express the session has loaded by
    then (a module that is only named in sys.modules, to load when it is
    first used, is not counted).
The "floor" rows time, each in a fresh kernel, an import that the views which
need it cannot avoid: plotly's figure widget (as vireolib imports it, without
nbformat and kaleido), matplotlib's pyplot (the static histogram, drawn
without seaborn) and plotly.express (the plot creator's figures are
plotly-express code). The predictive power scores need none (neither
scikit-learn nor scipy).

The frames: `df`, 1,000 rows (--rows) of numbers and a text column; `gap`,
plotly's gapminder (1,704 rows), and `stocks` (dates and prices), read from
the files that plotly bundles (without importing plotly).

Once the cell that imports vireolib has ended, what the interface needs loads
in the background: the first `vro.show(df)` is timed right after that cell
(as "Run All Cells" runs them) and a second later (as a user runs them).

Goals: held under 0.1 s for each call; each view's content in a fresh kernel
within 1 s on two quiet cores, or, where it needs a floor import, within
0.2 s of that floor (the 2nd content tells how much of the rest is the
view's own work); a glimpse's content of 1,000 rows under 1 s; no heavy
library for the import, `vro.show`, a glimpse and a text column's summary,
and for a figure none but the ones it draws with.

With --import-and-show, instead: the import and content of the first show
of a session, each in a fresh kernel that has built the frames but imported
neither tool, `import vireolib as vro; display(vro.show(df))` next to
`import itables; itables.show(df)` (itables is a benchmark-only comparison,
not a dependency: when it is missing the script says so and prints
vireolib's figures alone), interleaved. Goal: vireolib within 2x itables.

Run on two cores, as the goals are set:
    taskset -c 0,1 python benchmarks/bench_first_call.py [--rows 1000] [--repeat 3] [--case NAME]
    taskset -c 0,1 python benchmarks/bench_first_call.py --import-and-show [--repeat 5]
The machine's load average is printed before and after: on a busy machine,
take more repeats (the shortest run is the one least disturbed). A first
call imports modules: time it with their bytecode compiled, as an installed
wheel has it (from a source tree where PYTHONDONTWRITEBYTECODE is set, each
fresh kernel compiles every module it imports, some 40 ms more; run
`python -m compileall -q vireolib ipylattice augurix` and the script without
that variable).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

from jupyter_client.manager import start_new_kernel

from _timing import kernel_cell

SETUP = """
import warnings
warnings.filterwarnings("ignore", message=r"\\s*pyarrow", category=DeprecationWarning)
import importlib.util, json, os, sys, time
import numpy as np
import pandas as pd
_rng = np.random.default_rng(0)
df = pd.DataFrame({{"price": _rng.normal(100, 15, {rows}), "carat": _rng.random({rows}),
                   "cut": np.array(["Ideal", "Premium", "Good", "Fair"], dtype=object)[_rng.integers(0, 4, {rows})],
                   "count": _rng.integers(0, 50, {rows})}})
# plotly's bundled data, read without importing plotly (as plotly.express.data reads it)
_datasets = os.path.join(importlib.util.find_spec("plotly").submodule_search_locations[0], "package_data", "datasets")
gap = pd.read_csv(os.path.join(_datasets, "gapminder.csv.gz")).drop(columns=["centroid_lat", "centroid_lon"])
stocks = pd.read_csv(os.path.join(_datasets, "stocks.csv.gz"), parse_dates=["date"])
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()) or ():
        yield from _walk(child)


def _first(widget, predicate):
    return next(w for w in _walk(widget) if predicate(w))


def _named(widget, name):
    return _first(widget, lambda w: type(w).__name__ == name)
"""

# the wrangler's interface of `gap`
UI = """
from vireolib.wrangler import create_dataframe_ui
_ui = create_dataframe_ui(gap, origin="vro.show", symbols={"gap": gap}, df_name="gap")
display(_ui)
wait_for_asynchronous_calls()
"""

# ... with its "Explore DataFrame" view open
EXPLORE = UI + """
_ui.tab_windows[0].tab_viewable.explore_df_button.click()
wait_for_asynchronous_calls()
_explore = _ui.tab_windows[-1].tab_viewable
_sections = _explore.sections
"""

PLOT_CREATOR = """
from vireolib.framekeeper import Framekeeper
from vireolib.views.plot_creator import PlotCreator
_creator = PlotCreator(framekeeper=Framekeeper(gap, symbols={"gap": gap}, df_name="gap"))
_creator.render()  # (the first of a session is built by the background worker)
wait_for_asynchronous_calls()
display(_creator.result_renderer)
wait_for_asynchronous_calls()
_x = next(c for c in _creator.configs if type(c).__name__ == "XAxis")
_y = next(c for c in _creator.configs if type(c).__name__ == "YAxisWithSingleColumn")
"""

# name: (code run before the timed call; the call: an expression, whose
# value is shown, or a statement (a click or choice in a view shown before);
# code run once the call's content is complete, timed with it; the widget
# whose figures are counted; whether the call is timed a second time)
CASES = {
    "import vireolib": ("", "None", "", "None", False),
    "vro.show(df)": ("", "vro.show(df)", "", "_shown", True),
    # (the user reads the cell that imported vireolib: the interface loads meanwhile)
    "vro.show(df), a second after the import cell": ("time.sleep(1)", "vro.show(df)", "", "_shown", False),
    "vro.glimpse(df)": ("", "vro.glimpse(df)", "", "_shown", True),
    "text column summary": ("", "vro.column_summary(df, 'cut')", "", "_shown", True),
    "numeric column summary": ("", "vro.column_summary(df, 'price')", "", "_shown", True),
    "vro.plot(df, 'price', target='carat')": ("", "vro.plot(df, 'price', target='carat')", "", "_shown", True),
    "Explore DataFrame click": (UI, "_ui.tab_windows[0].tab_viewable.explore_df_button.click()", "", "_ui", False),
    # the views that draw, on gapminder
    "vro.bivariate_plot(gap)": ("", "vro.bivariate_plot(gap)", "", "_shown", True),
    "plot of a column: vro.plot(gap, 'lifeExp')": ("", "vro.plot(gap, 'lifeExp')", "", "_shown", True),
    "column summary: vro.column_summary(gap, 'continent')": (
        "", "vro.column_summary(gap, 'continent')", "", "_shown", True),
    "static histogram: vro.column_summary(gap, 'pop')": ("", "vro.column_summary(gap, 'pop')", "", "_shown", True),
    "pair: vro.plot(gap, 'lifeExp', 'continent')": ("", "vro.plot(gap, 'lifeExp', 'continent')", "", "_shown", True),
    "vro.predictors(gap, 'lifeExp')": ("", "vro.predictors(gap, 'lifeExp')", "", "_shown", True),
    "vro.patterns(gap), Show": (
        "", "vro.patterns(gap)", "_named(_shown, 'ColumnsReducer').render_button.click()", "_shown", True),
    "vro.correlations(gap)": ("", "vro.correlations(gap)", "", "_shown", True),
    "vro.over_time(stocks, 'GOOG')": ("", "vro.over_time(stocks, 'GOOG')", "", "_shown", True),
    "Create plot click": (UI, "_ui.tab_windows[0].tab_viewable.plot_button.click()", "", "_ui", False),
    "plot creator figure": (
        PLOT_CREATOR, "_x.singleselect.value = 'year'; _y.singleselect.value = 'lifeExp'", "",
        "_creator.result_renderer", False),
    "Explore: Bivariate plots": (EXPLORE, "_sections.selected_index = 2", "", "_sections", False),
    "Explore: Predictor patterns, Show": (
        EXPLORE, "_sections.selected_index = 4",
        "_named(_sections.children[4], 'ColumnsReducer').render_button.click()", "_sections", False),
}

# The imports that set a floor for some views: each is timed in a fresh
# kernel after the set-up (vireolib imported).
FLOORS = {
    "floor: plotly's figure widget, as vireolib imports it": "import vireolib.widgets.figure",
    "floor: import matplotlib.pyplot (a static histogram)": "import matplotlib.pyplot",
    "floor: import plotly.express (the plot creator)": "import plotly.express",
}

TIMED = """
_start = time.perf_counter()
_shown = {call}
display(_shown)
_held = time.perf_counter() - _start
"""

TIMED_STATEMENT = """
_start = time.perf_counter()
{call}
_held = time.perf_counter() - _start
"""

CONTENT = """
wait_for_asynchronous_calls()
{then}
wait_for_asynchronous_calls()
_content = time.perf_counter() - _start
"""

REPORT = """
_read = {read}
_figures = 0 if _read is None else sum(
    any(c.__name__ == "BaseFigureWidget" for c in type(w).__mro__)
    or (type(w).__name__ == "Output" and any("image/svg+xml" in o.get("data", {{}}) for o in w.outputs))
    for w in _walk(_read))
_failed = _read is not None and any("could not be shown" in str(getattr(w, "value", "")) for w in _walk(_read))
# loaded, not only named (a module put in sys.modules to load when first used)
_heavy = sorted(n for n in ("statsmodels", "seaborn", "kaleido", "sklearn", "matplotlib", "scipy", "nbformat",
                            "jsonschema", "plotly.express")
                if n in sys.modules and type(sys.modules[n]).__name__ == "module")
print("RESULT" + json.dumps({{"held": _held, "content": _content, "heavy": _heavy, "figures": _figures,
                             "failed": _failed}}))
"""

SECOND = """
print("RESULT" + json.dumps({"held": _held, "content": _content}))
"""


def run_cell(client, code, timeout=300):
    """Run `code`; the text it prints. Fails on an error of the cell."""
    return kernel_cell(client, code, timeout)[1]


def _result(printed):
    line = next(line for line in printed.splitlines() if line.startswith("RESULT"))
    return json.loads(line[len("RESULT"):])


def _start_kernel(tries=3):
    # on a busy machine a kernel now and then dies before it answers: another one
    for attempt in range(tries):
        try:
            return start_new_kernel(kernel_name="python3", stderr=subprocess.DEVNULL)
        except RuntimeError:
            if attempt == tries - 1:
                raise


def one_session(case, rows):
    """The readings of `case` (a name of CASES or FLOORS) in a fresh kernel."""
    manager, client = _start_kernel()
    try:
        before, call, then, read, again = CASES.get(case) or ("", FLOORS[case], "", "None", False)
        run_cell(client, SETUP.format(rows=rows))
        if before:
            run_cell(client, before)
        timed = TIMED_STATEMENT if call.startswith(("_", "import ")) else TIMED
        run_cell(client, timed.format(call=call))
        run_cell(client, CONTENT.format(then=then or "pass"))
        result = _result(run_cell(client, REPORT.format(read=read)))
        if again:
            run_cell(client, timed.format(call=call))
            run_cell(client, CONTENT.format(then=then or "pass"))
            second = _result(run_cell(client, SECOND))
            result.update(second_held=second["held"], second_content=second["content"])
        return result
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=True)


# the first show of a session with its tool's import: (set-up, the cell)
FIRST_SHOWS = {
    "import vireolib; vro.show(df)": (
        "import vireolib as vro\ndisplay(vro.show(df))",
        "from vireolib.helper import wait_for_asynchronous_calls; wait_for_asynchronous_calls()"),
    "import itables; itables.show(df)": ("import itables\nitables.show(df)", "pass"),
}

FIRST_SHOW_SETUP = SETUP.split("import vireolib as vro")[0] + """
def _has(name):
    return importlib.util.find_spec(name) is not None
"""


def first_show(code, then, rows):
    """(held, content) of `code` in a fresh kernel, seconds."""
    manager, client = _start_kernel()
    try:
        run_cell(client, FIRST_SHOW_SETUP.format(rows=rows))
        run_cell(client, "_start = time.perf_counter()\n" + code + "\n_held = time.perf_counter() - _start")
        run_cell(client, then + "\n_content = time.perf_counter() - _start")
        return _result(run_cell(client, SECOND))
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=True)


def import_and_show(rows, repeat):
    manager, client = _start_kernel()
    try:
        run_cell(client, FIRST_SHOW_SETUP.format(rows=rows))
        has_itables = "True" in run_cell(client, "print(_has('itables'))")
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=True)
    shows = dict(FIRST_SHOWS)
    if not has_itables:
        print("itables is NOT installed: vireolib's figures alone (pip install itables to compare)")
        shows.pop("import itables; itables.show(df)")
    results = {name: [] for name in shows}
    for _ in range(repeat):
        for name, (code, then) in shows.items():
            results[name].append(first_show(code, then, rows))
    print(f"{'first show of a fresh kernel, with its import':54} {'held':>6} {'content':>8} {'(median)':>9}")
    for name, readings in results.items():
        print(f"{name:54} {min(r['held'] for r in readings):6.3f} {min(r['content'] for r in readings):8.3f} "
              f"{statistics.median(r['content'] for r in readings):9.3f}")
    if len(results) == 2:
        vro, other = (statistics.median(r["content"] for r in readings) for readings in results.values())
        print(f"content, vireolib / itables (medians): {vro / other:.2f} (goal: at most 2)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--case", action="append", help="run only these cases (names as printed)")
    parser.add_argument("--import-and-show", action="store_true",
                        help="the first show with its import, vireolib next to itables, instead")
    args = parser.parse_args()
    if args.import_and_show:
        print(f"python {sys.version.split()[0]}, {args.rows:,} rows, {args.repeat} fresh kernels each, "
              f"load average {os.getloadavg()[0]:.1f}; times in s, the shortest (and the median)")
        import_and_show(args.rows, args.repeat)
        return
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print(f"python {sys.version.split()[0]}, {args.rows:,} rows, {args.repeat} fresh kernels per case, "
          f"{cores} cores, load average {os.getloadavg()[0]:.1f}; times in s, the shortest (and the median)")
    print(f"{'case':54} {'held':>6} {'content':>8} {'(median)':>9} {'2nd held':>9} {'2nd content':>12} "
          f"{'figures':>8}  heavy libraries loaded")
    for case in args.case or [*CASES, *FLOORS]:
        results = [one_session(case, args.rows) for _ in range(args.repeat)]
        held = min(r["held"] for r in results)
        content = min(r["content"] for r in results)
        median = statistics.median(r["content"] for r in results)
        if "second_held" in results[0]:
            second = f"{min(r['second_held'] for r in results):9.3f} {min(r['second_content'] for r in results):12.3f}"
        else:
            second = f"{'-':>9} {'-':>12}"
        figures = "FAILED" if any(r["failed"] for r in results) else str(max(r["figures"] for r in results))
        heavy = sorted(set().union(*(r["heavy"] for r in results)))
        print(f"{case:54} {held:6.3f} {content:8.3f} {median:9.3f} {second} {figures:>8}  "
              f"{', '.join(heavy) or '-'}", flush=True)
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
