"""Memory that open views hold: resident memory before and after opening
twelve views of a 10^6 x 20 float frame (153 MB).

The views are four correlation matrices (`vro.correlations(df)`), four
column summaries (`vro.column_summary(df, label)`) and four pair views
(`vro.plot(df, x, y)`), built with the background
worker on, as in a notebook, drawn as they open (the pages shown first), and
kept open (held in a list) while the memory is read. A view takes the user's frame with labels of
its own without copying a column, and keeps no copy of the frame's columns
once drawn: what the twelve views add must stay within a quarter of the frame.
The frame once with text labels ('c0', ...) and once with pandas' default
integer labels (0, 1, ...).

The script prints the resident memory (VmRSS) with the frame alone and with
the twelve views open, after `malloc_trim(0)` both times (freed buffers of the
views' computations go back to the system, so the figure is what the views
hold), and checks the goal. Run it in a pandas 2 and a pandas 3 environment
for the figures of both.

Run:  PYTHONPATH=. python benchmarks/bench_view_memory.py [--quick]
      (--quick: 10^5 rows)
"""
import gc
import sys

import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment
from vireolib.helper import return_free_memory_to_system, wait_for_asynchronous_calls

from _timing import resident_mb


def _opened(view):
    """`view` once the background worker has drawn it (its first pages)."""
    wait_for_asynchronous_calls()
    return view


def _settled():
    gc.collect()
    return_free_memory_to_system()
    return resident_mb()


def measure(df):
    """(MB with the frame alone, MB with the twelve views open)."""
    labels = list(df.columns)
    before = _settled()
    views = [_opened(vro.correlations(df)) for _ in range(4)]
    views += [_opened(vro.column_summary(df, label)) for label in labels[:4]]
    views += [_opened(vro.plot(df, x, y)) for x, y in zip(labels[4:8], labels[8:12])]
    after = _settled()
    del views
    return before, after


def main(quick=False):
    environment.DEACTIVATE_ASYNC_CALLS = False
    rows = 100_000 if quick else 1_000_000
    rng = np.random.default_rng(0)
    # warm up: the modules, plotly's figure classes, matplotlib (the static
    # histogram of more than 10^5 values), the worker's thread
    measure(pd.DataFrame(rng.normal(size=(200_000, 4))))
    failed = []
    print(f"pandas {pd.__version__}, {rows:,} rows x 20 float columns")
    for name, labels in [("text labels", [f"c{i}" for i in range(20)]), ("default integer labels", None)]:
        df = pd.DataFrame(rng.normal(size=(rows, 20)), columns=labels)
        frame = df.memory_usage(deep=True).sum() / 2**20
        before, after = measure(df)
        added = after - before
        ok = added <= frame / 4
        failed += [] if ok else [name]
        print(f"{name:<24} frame {frame:7.1f} MB   resident {before:8.1f} -> {after:8.1f} MB   "
              f"twelve views add {added:+8.1f} MB   (goal at most {frame / 4:.1f} MB: {'ok' if ok else 'MISSED'})")
        del df
    if failed:
        raise SystemExit(f"the goal is missed with {', '.join(failed)}")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
