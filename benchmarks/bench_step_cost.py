"""One step costs what its own work costs: a one-column step in the interface
next to the same pandas operation, at 2 x 10^6 rows x 10 columns.

The step is "Change data type" of one integer column to float32, chosen in the
wrangler's search, filled in and executed with a click on Execute, with the
background worker on as in a notebook. The script times, best of several runs
on a fresh interface each, the time from the click until the step is in the
history and its window has closed (the step's checks, its code on its own
frame, the frame manager and the wrangler's refresh), next to pandas'
`df.assign(column=df[column].astype('float32'))`, the plain operation that
leaves the input frame as it is.

The same for custom code, `df['n1'] = df['int_3'] + 1` typed into "Custom
code", next to `df.assign(n1=df['int_3'] + 1)`, and for custom code that
passes keywords that only say how to read (`clip(lower=0, upper=500)`,
`astype('float32', copy=True)`), which shares the columns it leaves alone as
the plain one does, next to the same in `assign`; and for custom code whose
result may hold arrays of the user's own objects, which the interface cannot
tell from arrays the code made and so copies whole without copy-on-write: a
filter next to pandas' filter, `df = dfs['train']` next to
`dfs['train'].copy()`, a frame over the user's 2-D array next to
`pd.DataFrame(values, columns=labels, copy=True)`, a column from a helper of
the user's (which may write into what it gets: the step runs on a copy
without copy-on-write) next to `df.assign(n1=tools.twice(df['float_0']))`,
and code that writes through a column's `.array` or passes a keyword that
writes (numpy's median with `overwrite_input`: it runs on a frame over
buffers of its own) next to pandas' copy and the same write; and custom code
whose `query` or `eval` text reads names of the user's (`@limit`) that only
read, which runs on a frame over the same columns, next to pandas' own
`query` and `eval`.

Each run's interface is closed before the next one opens, so that the frames
of its history are freed, as pandas' result is between its timings: without
copy-on-write a step's frame is as large as pandas' result, and the memory of
a process that only grows (every interface kept) is memory new to it, which
costs the step alone its first touch of every page (on a virtual machine, up
to several ms per MB), not pandas' `assign` that reuses what it just freed.

Last, for information (no goal): eight custom-code steps one after another
on one interface, as a notebook has them, next to eight assigns whose results
are kept as the history keeps the steps' frames. Once the process grows beyond
the memory it has held before, both pay for pages new to it alike.

Goal, all: step <= 3 x pandas + 30 ms. Where pandas shares by copy-on-write
(pandas 3, or pandas 2 with it switched on: --copy-on-write) the columns the
step leaves alone are shared with the frame before it, not copied; without it
(pandas 2 by default) the step's frame holds columns of its own, as pandas 2's
own `assign` gives it (both checked). Run it in a pandas 2 and a pandas 3
environment for the figures of both.

Run:  python benchmarks/bench_step_cost.py [--quick] [--copy-on-write] [--own-cost]
      (--quick: 2 x 10^5 rows)

With --own-cost, instead: a step's own cost at 10^6 rows x 10 columns, the
custom-code step and the data type change above, each run interleaved with
pandas' same operation: the time from the click on Execute (worker on) until
the grid shows the step's frame, minus pandas' time; median (and shortest)
of 7. Goal: at most 15 ms on every setting (pandas 2 with copy-on-write off
and on, pandas 3).
"""
import functools
import gc
import os
import sys
import time
import types

import ipywidgets
import numpy as np
import pandas as pd

import vireolib.setup.user_symbols as user_symbols
from vireolib.transformations.freeform import Freeform
from vireolib.transformations.kindshift import Kindshift
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best, click_until_hidden, execute_step, open_step_form

COLUMN = "int_3"


def make_frame(rows):
    rng = np.random.default_rng(0)
    data = {}
    for i in range(10):
        if i % 5 == 4:
            words = np.array([f"Item {k}" for k in range(50)], dtype=object)
            data[f"text_{i}"] = words[rng.integers(0, 50, rows)]
        elif i % 2:
            data[f"int_{i}"] = rng.integers(0, 1000, rows)
        else:
            data[f"float_{i}"] = rng.random(rows)
    return pd.DataFrame(data)


CUSTOM_CODE = f"df['n1'] = df[{COLUMN!r}] + 1"
KEYWORDS_CODE = f"df['n1'] = df[{COLUMN!r}].clip(lower=0, upper=500).astype('float32', copy=True)"


def with_keywords(df):
    return df[COLUMN].clip(lower=0, upper=500).astype("float32", copy=True)


# custom code whose result may hold arrays of the user's own objects (the
# interface copies every column of it without copy-on-write) -> pandas' own
# operation, given the user's objects: the filter, and a frame of the user's
# own, as `.copy()` makes it
HELD_CODES = {
    f"df = df[df[{COLUMN!r}] > 500]": lambda held: held["df"][held["df"][COLUMN] > 500],
    "df = dfs['train']": lambda held: held["dfs"]["train"].copy(),
    "df = pd.DataFrame(values, columns=labels)": lambda held: pd.DataFrame(held["values"], columns=held["labels"],
                                                                            copy=True),
    # a helper of the user's, which may write into what it gets: the step
    # runs on a copy without copy-on-write, as pandas 2's `assign` copies
    "df['n1'] = tools.twice(df['float_0'])": lambda held: held["df"].assign(
        n1=held["tools"].twice(held["df"]["float_0"])),
    # code that writes through an array pandas does not guard: it runs on a
    # frame over buffers of its own (its index and labels too), as pandas
    # needs a copy to leave the frame as it was
    "x = df['float_0'].array\nx[0] = 0.5": lambda held: written_copy(held["df"]),
    "df['n1'] = np.median(df['float_0'].array, overwrite_input=True)": lambda held: median_copy(held["df"]),
}


# custom code with an expression text whose `@names` only read (it runs on a
# frame over the same columns, as code that only reads does) -> pandas' own
# query and eval, the name looked up as pandas looks it up
EXPRESSION_CODES = {
    f"df = df.query('{COLUMN} > @limit')": lambda held: query_with(held["df"], held["limit"]),
    f"df['n1'] = df.eval('{COLUMN} * @factor')": lambda held: held["df"].assign(
        n1=eval_with(held["df"], held["factor"])),
}


def query_with(df, limit):
    return df.query(f"{COLUMN} > @limit")


def eval_with(df, factor):
    return df.eval(f"{COLUMN} * @factor")


def written_copy(df):
    own = df.copy()
    own["float_0"].array[0] = 0.5
    return own


def median_copy(df):
    own = df.copy()
    own["n1"] = np.median(own["float_0"].array, overwrite_input=True)
    return own


def time_step(df, namespace, custom=False, held=None):
    """Seconds from the click on Execute until the step is in the history and
    its window has closed; the frames before and after. `custom`: True for
    CUSTOM_CODE, or other custom code; `held`: the user's other objects."""
    wrangler, side, form = open_step_form(df, namespace, Freeform if custom else Kindshift)
    namespace.update(held or {})
    if custom:
        form.input_.value = CUSTOM_CODE if custom is True else custom
    else:
        form.test_set_column_name(COLUMN)
        form.test_set_target_dtype("float32")
    _, done = execute_step(wrangler, side, form)
    framekeeper = wrangler.framekeeper
    return done, framekeeper.df, framekeeper.get_current_df()


def close_interfaces():
    """Close every interface shown so far, so that the frames they hold are freed."""
    ipywidgets.Widget.close_all()
    gc.collect()


def steps_in_a_row(df, namespace, count):
    """Milliseconds of `count` custom-code steps one after another on one
    interface, whose history keeps their frames (up to its undo limit)."""
    wrangler, side, form = open_step_form(df, namespace, Freeform)
    times = []
    for i in range(count):
        if i:
            wrangler.search.value = [Freeform]
            form = side._view_stack[-1]["view"]
        form.input_.value = CUSTOM_CODE
        times.append(click_until_hidden(form.execute_button, side)[1] * 1e3)
        wait_for_asynchronous_calls()
    return times


def assigns_in_a_row(df, count):
    """Milliseconds of `count` of pandas' `assign`, each result kept."""
    kept, times = [], []
    for _ in range(count):
        start = time.perf_counter()
        kept.append(df.assign(n1=df[COLUMN] + 1))
        times.append((time.perf_counter() - start) * 1e3)
    return times


def shared_columns(df, before, after):
    return [c for c in df.columns if c != COLUMN and np.shares_memory(before[c].to_numpy(), after[c].to_numpy())]


def own_cost(namespace, rows=10**6, repeat=7):
    """A step's time beyond pandas' for the same operation (see the module's
    text, --own-cost), printed beside pandas' time."""
    import statistics

    df = make_frame(rows)
    plain = {False: lambda: df.assign(**{COLUMN: df[COLUMN].astype("float32")}),
             True: lambda: df.assign(n1=df[COLUMN] + 1)}
    print(f"{rows:,} rows x {df.shape[1]} columns; ms, median (shortest) of {repeat}, each step beside pandas")
    for custom, title in ((True, f"custom code: {CUSTOM_CODE}"), (False, f"data type: {COLUMN} to float32")):
        steps, pandas = [], []
        for _ in range(repeat):
            close_interfaces()
            steps.append(time_step(df, namespace, custom)[0])
            pandas.append(best(plain[custom], 1))
        own = [s - p for s, p in zip(steps, pandas)]
        median = statistics.median(own)
        print(f"  {title}")
        print(f"    step, click until the grid shows it {statistics.median(steps) * 1e3:8.2f} ({min(steps) * 1e3:7.2f})")
        print(f"    pandas, the same operation           {statistics.median(pandas) * 1e3:8.2f} ({min(pandas) * 1e3:7.2f})")
        print(f"    the step's own cost                  {median * 1e3:8.2f} ({min(own) * 1e3:7.2f})   "
              f"goal 15 ms: {'ok' if median <= 0.015 else 'MISSED'}")
    namespace.clear()
    close_interfaces()


def main():
    quick = "--quick" in sys.argv
    if "--copy-on-write" in sys.argv:
        pd.set_option("mode.copy_on_write", True)
    copy_on_write = int(pd.__version__.split(".")[0]) >= 3 or pd.get_option("mode.copy_on_write") is True
    rows = 2 * 10**5 if quick else 2 * 10**6
    repeat = 3 if quick else 7
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    warm = make_frame(10)
    namespace["df"] = warm
    time_step(warm, namespace)  # imports and first widget classes
    time_step(warm, namespace, custom=True)
    if "--own-cost" in sys.argv:
        print(f"pandas {pd.__version__}, copy-on-write {'on' if copy_on_write else 'off'}; "
              f"load average {os.getloadavg()[0]:.1f}")
        own_cost(namespace)
        return 0

    df = make_frame(rows)
    made = {False: lambda after: after[COLUMN].dtype == "float32",
            True: lambda after: (after["n1"] == df[COLUMN] + 1).all(),
            KEYWORDS_CODE: lambda after: after["n1"].equals(with_keywords(df))}
    results = {}
    for custom, right in made.items():
        steps = []
        for _ in range(repeat):
            close_interfaces()
            done, before, after = time_step(df, namespace, custom)
            steps.append(done)
            assert df[COLUMN].dtype == "int64" and "n1" not in df
            assert right(after), custom
            shared = shared_columns(df, before, after)
            del before, after
        results[custom] = (min(steps), shared)
    namespace.clear()
    close_interfaces()
    pandas = {
        False: best(lambda: df.assign(**{COLUMN: df[COLUMN].astype("float32")}), repeat),
        True: best(lambda: df.assign(n1=df[COLUMN] + 1), repeat),
        KEYWORDS_CODE: best(lambda: df.assign(n1=with_keywords(df)), repeat),
    }
    copy = best(df.copy, repeat)
    print(f"pandas {pd.__version__}, numpy {np.__version__}, copy-on-write {'on' if copy_on_write else 'off'}; "
          f"load average {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    print(f"{rows:,} rows x {df.shape[1]} columns ({df.memory_usage(deep=True).sum() / 2**20:.0f} MB); "
          f"pandas df.copy() {copy * 1e3:.2f} ms")
    ok = True
    for custom, title, plain in ((False, f"data type: {COLUMN} to float32", "df.assign(...astype)"),
                                 (True, f"custom code: {CUSTOM_CODE}", "df.assign(n1=...)"),
                                 (KEYWORDS_CODE, f"custom code with keywords: {KEYWORDS_CODE}", "df.assign(n1=...)")):
        step, shared = results[custom]
        bound = 3 * pandas[custom] + 0.030
        # with copy-on-write the others are shared; without it none is
        expected = df.shape[1] - 1 if copy_on_write else 0
        ok = ok and step <= bound and len(shared) == expected
        print(f"  {title}")
        print(f"    click until the step is in          {step * 1e3:9.2f} ms")
        print(f"    pandas {plain:<28} {pandas[custom] * 1e3:9.2f} ms")
        print(f"    step / pandas                       {step / pandas[custom]:9.2f}")
        print(f"    goal 3 x pandas + 30 ms             {bound * 1e3:9.2f} ms   {'ok' if step <= bound else 'MISSED'}")
        print(f"    columns shared with the frame before: {len(shared)} of {df.shape[1] - 1} "
              f"(expected {expected})")
    # Custom code whose result the interface cannot tell from the user's own
    # arrays (a frame they keep in a dict, a frame over their 2-D array)
    held = {"dfs": {"train": df.copy()}, "pd": pd, "np": np, "labels": [f"c{i}" for i in range(df.shape[1])],
            "values": np.random.default_rng(1).random((rows, df.shape[1])),
            "tools": types.SimpleNamespace(twice=functools.partial(np.multiply, 2.0))}
    print("  custom code that may hand back the user's arrays (copied without copy-on-write) or writes")
    first = df["float_0"].to_numpy().copy()
    for code, plain in HELD_CODES.items():
        times = []
        for _ in range(repeat):
            close_interfaces()
            times.append(time_step(df, namespace, code, held)[0])
            assert np.array_equal(df["float_0"].to_numpy(), first), code
        step, own = min(times), best(lambda: plain({"df": df, **held}), repeat)
        bound = 3 * own + 0.030
        ok = ok and step <= bound
        print(f"    {code.replace(chr(10), '; '):<44} {step * 1e3:8.2f} ms, pandas {own * 1e3:8.2f} ms, "
              f"step / pandas {step / own:5.2f}   {'ok' if step <= bound else 'MISSED'}")
    print("  custom code with an expression text whose @names only read (shares the columns)")
    expression_names = {"limit": 500, "factor": 2.0}
    for code, plain in EXPRESSION_CODES.items():
        times = []
        for _ in range(repeat):
            close_interfaces()
            times.append(time_step(df, namespace, code, expression_names)[0])
        step, own = min(times), best(lambda: plain({"df": df, **expression_names}), repeat)
        bound = 3 * own + 0.030
        ok = ok and step <= bound
        print(f"    {code:<44} {step * 1e3:8.2f} ms, pandas {own * 1e3:8.2f} ms, "
              f"step / pandas {step / own:5.2f}   {'ok' if step <= bound else 'MISSED'}")
    namespace.clear()
    # As a notebook has it: steps one after another on one interface, whose
    # frames the history keeps, next to assigns whose results are kept (both
    # write into memory new to the process; no goal)
    close_interfaces()
    steps = steps_in_a_row(df, namespace, 8)
    close_interfaces()
    assigns = assigns_in_a_row(df, 8)
    print(f"  {len(steps)} custom-code steps in a row on one interface, ms: {' '.join(f'{t:.0f}' for t in steps)}")
    print(f"  {len(assigns)} assigns in a row, each result kept, ms:     {' '.join(f'{t:.0f}' for t in assigns)}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
