"""`vro.show(df)` on 10^4, 10^6 and 10^7 rows × 20 columns, side by side, and
one step executed in the interface on 10^6 rows next to its pandas operation.

Building the interface must cost a small constant beyond what pandas itself
does for the frame: the frame is neither copied nor serialised into the
widget (the grid ships only the rows in view, on request). For each size it
times, best of several runs:
  - `show(df)` (frame manager, tab section, wrangler with grid, search and
    history line), the time the cell is held; goal: under 0.1 s at every size;
  - next to `df.copy()` (a ratio well below 1 for the large frame shows that
    nothing of the size of the frame is made);
  - and next to `df.head(15).to_dict()`, the rows the grid shows first.
The growth of `show` from the smallest frame to each larger one should stay
close to 1.

The wrangler's grid redraw, its 0.2 s pause and the focus move that follow
the selection of its tab run on a thread of their own, not in `show`: they
are left as they are, and each run waits for them (untimed) before the next.

The step: "To lower case" of a text column, chosen in the search, filled in
and executed with a click on Execute, with the background worker on as in a
notebook. It prints the time the click holds the cell, the time from the
click until the step is in the history and its window has closed (the frame
manager, the copy the step works on, the refresh of the wrangler; not the
pause), the step's own exported code run on a copy of the frame, and the
plain pandas operation (`df[column].str.lower()`).

Run:  python benchmarks/bench_show.py [--quick]   (the 10^7-row frame needs about 2 GB)
"""
import os
import sys
import time

import numpy as np
import pandas as pd

import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best, execute_step, open_step_form

STEP_ROWS = 10**6
STEP_COLUMN = "text_2"


def make_frame(rows):
    rng = np.random.default_rng(0)
    columns = {}
    for i in range(20):
        kind = i % 4
        if kind == 0:
            columns[f"int_{i}"] = rng.integers(0, 1000, rows)
        elif kind == 1:
            columns[f"float_{i}"] = rng.random(rows)
        elif kind == 2:
            words = np.array([f"Item {k}" for k in range(50)], dtype=object)
            columns[f"text_{i}"] = words[rng.integers(0, 50, rows)]
        else:
            columns[f"when_{i}"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), "s")
    return pd.DataFrame(columns)


def best_show(df, repeat, namespace):
    """The shortest wall-clock time of `show(df)` and the shortest processor
    time of the cell's thread in it (less moved by other work on a busy
    machine); the background work that each show starts (the redraw, pause
    and focus of its tab) ends between runs."""
    times, cpu = [], []
    for _ in range(repeat):
        namespace.clear()
        namespace["df"] = df
        start, start_cpu = time.perf_counter(), time.thread_time()
        vireolib.show(df)
        times.append(time.perf_counter() - start)
        cpu.append(time.thread_time() - start_cpu)
        wait_for_asynchronous_calls()
    return min(times), min(cpu)


def run(rows, repeat, namespace):
    """The timings (seconds) of one frame size."""
    df = make_frame(rows)
    namespace.clear()
    namespace["df"] = df
    ui = vireolib.show(df).children[1]
    wrangler = ui.tab_windows[0].tab_viewable
    assert wrangler.framekeeper.get_current_df() is df  # taken as it is, not copied
    wait_for_asynchronous_calls()

    show, show_cpu = best_show(df, repeat, namespace)
    timings = {
        "show": show,
        "show_cpu": show_cpu,
        "copy": best(df.copy, repeat),
        "head": best(lambda: df.head(15).to_dict(), repeat),
    }
    namespace.clear()
    return timings


def time_step(df, namespace):
    """(cell held by the click, click until the step is in and its window
    closed, the step's exported code) of one step in the interface."""
    from vireolib.transformation_plugins.textsmith import ToLowercase

    wrangler, side, form = open_step_form(df, namespace, ToLowercase)
    form.columns_input.value = [STEP_COLUMN]
    held, done = execute_step(wrangler, side, form)
    code = wrangler.framekeeper.get_transformations_code()
    namespace.clear()
    return held, done, code


def run_step(repeat, namespace):
    df = make_frame(STEP_ROWS)
    held, done = [], []
    for _ in range(repeat):
        h, d, code = time_step(df, namespace)
        held.append(h)
        done.append(d)

    def exported():
        namespace_of_code = {"df": copies.pop()}
        start = time.perf_counter()
        exec(code, namespace_of_code)  # noqa: S102
        return time.perf_counter() - start

    copies = [df.copy() for _ in range(repeat)]
    code_time = min(exported() for _ in range(repeat))
    expected = df[STEP_COLUMN].str.lower()
    rebuilt = {"df": df.copy()}
    exec(code, rebuilt)  # noqa: S102
    assert rebuilt["df"][f"{STEP_COLUMN}_lower"].equals(expected)
    return {
        "held": min(held),
        "done": min(done),
        "code": code_time,
        "pandas": best(lambda: df[STEP_COLUMN].str.lower(), repeat),
        "copy": best(df.copy, repeat),
        "code_text": code.strip(),
    }


def main():
    quick = "--quick" in sys.argv
    repeat = 3 if quick else 7
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    namespace["df"] = warm = make_frame(10)
    vireolib.show(warm)  # warm-up: imports and first widget classes
    wait_for_asynchronous_calls()
    sizes = [10**4, 10**6, 10**7]
    results = [run(rows, repeat, namespace) for rows in sizes]

    def row(title, values):
        print(f"{title:<34}" + "".join(f"{v:>14}" for v in values))

    print(f"load average of the machine: {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    row("rows x 20 columns", [f"{rows:,}" for rows in sizes])
    row("vro.show(df)  ms", [f"{r['show'] * 1e3:.2f}" for r in results])
    row("  processor time of the cell  ms", [f"{r['show_cpu'] * 1e3:.2f}" for r in results])
    row("df.copy()  ms", [f"{r['copy'] * 1e3:.2f}" for r in results])
    row("df.head(15).to_dict()  ms", [f"{r['head'] * 1e3:.2f}" for r in results])
    row("show / copy", [f"{r['show'] / r['copy']:.3f}" for r in results])
    row("show / head", [f"{r['show'] / r['head']:.1f}" for r in results])
    row("show / show(10^4 rows)", [f"{r['show'] / results[0]['show']:.2f}" for r in results])
    row("show under 0.1 s", ["yes" if r["show"] < 0.1 else "NO" for r in results])

    step = run_step(3 if quick else 5, namespace)
    print()
    print(f"one step on {STEP_ROWS:,} rows: {step['code_text']}")
    print(f"  click on Execute holds the cell      {step['held'] * 1e3:9.2f} ms")
    print(f"  click until the step is in           {step['done'] * 1e3:9.2f} ms")
    print(f"  its exported code on a copy          {step['code'] * 1e3:9.2f} ms")
    print(f"  pandas: df[{STEP_COLUMN!r}].str.lower()   {step['pandas'] * 1e3:9.2f} ms")
    print(f"  pandas: df.copy()                    {step['copy'] * 1e3:9.2f} ms")
    print(f"  step / exported code                 {step['done'] / step['code']:9.2f}")
    print(f"  step / pandas operation              {step['done'] / step['pandas']:9.2f}")


if __name__ == "__main__":
    main()
