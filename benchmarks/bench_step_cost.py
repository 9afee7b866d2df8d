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

Goal: step <= 3 x pandas + 30 ms. The columns the step leaves alone are shared
with the frame before it, not copied (checked).

Run:  python benchmarks/bench_step_cost.py [--quick]   (--quick: 2 x 10^5 rows)
"""
import os
import sys

import numpy as np
import pandas as pd

import vireolib.setup.user_symbols as user_symbols
from vireolib.transformations.kindshift import Kindshift

from _timing import best, execute_step, open_step_form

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


def time_step(df, namespace):
    """Seconds from the click on Execute until the step is in the history and
    its window has closed; the frames before and after."""
    wrangler, side, form = open_step_form(df, namespace, Kindshift)
    form.test_set_column_name(COLUMN)
    form.test_set_target_dtype("float32")
    _, done = execute_step(wrangler, side, form)
    framekeeper = wrangler.framekeeper
    return done, framekeeper.df, framekeeper.get_current_df()


def main():
    quick = "--quick" in sys.argv
    rows = 2 * 10**5 if quick else 2 * 10**6
    repeat = 3 if quick else 7
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    warm = make_frame(10)
    namespace["df"] = warm
    time_step(warm, namespace)  # imports and first widget classes

    df = make_frame(rows)
    steps = []
    for _ in range(repeat):
        done, before, after = time_step(df, namespace)
        steps.append(done)
    assert after[COLUMN].dtype == "float32" and df[COLUMN].dtype == "int64"
    shared = [c for c in df.columns if c != COLUMN and np.shares_memory(before[c].to_numpy(), after[c].to_numpy())]
    namespace.clear()
    pandas = best(lambda: df.assign(**{COLUMN: df[COLUMN].astype("float32")}), repeat)
    copy = best(df.copy, repeat)
    step = min(steps)
    bound = 3 * pandas + 0.030
    print(f"pandas {pd.__version__}, numpy {np.__version__}; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    print(f"one-column step on {rows:,} rows x {df.shape[1]} columns ({df.memory_usage(deep=True).sum() / 2**20:.0f} MB): "
          f"{COLUMN} to float32")
    print(f"  click until the step is in          {step * 1e3:9.2f} ms")
    print(f"  pandas df.assign(...astype)         {pandas * 1e3:9.2f} ms")
    print(f"  pandas df.copy()                    {copy * 1e3:9.2f} ms")
    print(f"  step / pandas                       {step / pandas:9.2f}")
    print(f"  goal 3 x pandas + 30 ms             {bound * 1e3:9.2f} ms   {'ok' if step <= bound else 'MISSED'}")
    print(f"  columns shared with the frame before: {len(shared)} of {df.shape[1] - 1}")
    return 0 if step <= bound else 1


if __name__ == "__main__":
    sys.exit(main())
