"""Memory that open views hold: resident memory before and after opening
twelve views of a 10^6 x 20 float frame (153 MB), every tab of each looked at.

The views are four correlation matrices (`vro.correlations(df)`), four
column summaries (`vro.column_summary(df, label)`) and four pair views
(`vro.plot(df, x, y)`), built with the background worker on, as in a
notebook, drawn as they open, and kept open (held in a list) while the
memory is read. Each view is then looked at as a user would: every page of
every tab (or accordion) below it is selected, in turn, the pages that a
page brings along too (the summaries inside a pair view, say), and each one
drawn before the next is selected; two levels deep: a summary's tabs and
those of the pair view that its "Bivariate plots" shows, a pair view's tabs
and those of its columns' summaries (each page of a view opens views with
pages of their own, without end). A view takes the user's frame with
labels of its own without copying a column, and keeps what it shows, not
the column's rows or the per-row objects it computed them from: what the
twelve views add, every tab looked at, must stay within a quarter of the
frame. The frame once with text labels ('c0', ...) and once with pandas'
default integer labels (0, 1, ...).

The script prints, per view, the resident memory (VmRSS) that the view
holds once drawn and what each of its pages adds when selected, then, per
frame, the resident memory with the frame alone and with the twelve views
open, always after a collection and `malloc_trim(0)` (freed buffers of the
views' computations go back to the system, so each figure is what the views
hold), and checks the goal. Run it in a pandas 2 and a pandas 3 environment
for the figures of both.

Run:  PYTHONPATH=. python benchmarks/bench_view_memory.py [--quick] [--quiet]
      (--quick: 10^5 rows; --quiet: the totals only)
"""
import gc
import sys
from pathlib import Path

import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment
from vireolib.helper import return_free_memory_to_system, wait_for_asynchronous_calls

from _timing import resident_mb

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from vro_testing import look_at_every_tab  # noqa: E402 (the tests' own way of looking at a view)


def _settled():
    wait_for_asynchronous_calls()
    gc.collect()
    return_free_memory_to_system()
    return resident_mb()


def measure(df, report=None):
    """(MB with the frame alone, MB with the twelve views open, every tab
    looked at); `report(view name, [(what, MB added), ...])` per view."""
    labels = list(df.columns)
    openers = [(f"correlations #{n + 1}", lambda: vro.correlations(df)) for n in range(4)]
    openers += [(f"column summary {label!r}", lambda label=label: vro.column_summary(df, label))
                for label in labels[:4]]
    openers += [(f"pair view {x!r} x {y!r}", lambda x=x, y=y: vro.plot(df, x, y))
                for x, y in zip(labels[4:8], labels[8:12])]
    before = _settled()
    views = []
    for name, open_view in openers:
        start = _settled()
        views.append(open_view())
        drawn = _settled()
        added = [("drawn", drawn - start)]
        last = [drawn]

        def on_page(names):
            now = _settled()
            added.append((" > ".join(names), now - last[0]))
            last[0] = now

        look_at_every_tab(views[-1], on_page)
        if report is not None:
            report(name, added)
    after = _settled()
    del views
    return before, after


def _print_view(name, added):
    total = sum(mb for _, mb in added)
    print(f"  {name:<32} keeps {total:+7.1f} MB")
    for what, mb in added:
        print(f"      {what:<56} {mb:+7.1f} MB")


def main(quick=False, quiet=False):
    environment.DEACTIVATE_ASYNC_CALLS = False
    rows = 100_000 if quick else 1_000_000
    rng = np.random.default_rng(0)
    # warm up: the modules, plotly's figure classes, matplotlib (the static
    # histogram of more than 10^5 values), scikit-learn (the scores), the
    # worker's thread, and the C heap of that thread: once the worker has
    # freed a buffer of a few MB, glibc raises its thresholds and keeps up to
    # 64 MB of freed memory in the thread's heap for the next computations,
    # which malloc_trim does not hand back (it trims the main heap's top
    # only); a frame of the measured size takes it there before the
    # measurement, so the figures are what the views hold, not that once
    # per process slack (with MALLOC_MMAP_THRESHOLD_=131072, which keeps
    # glibc's thresholds fixed, the first frame measures the same)
    measure(pd.DataFrame(rng.normal(size=(rows, 20))))
    failed = []
    print(f"pandas {pd.__version__}, {rows:,} rows x 20 float columns")
    for name, labels in [("text labels", [f"c{i}" for i in range(20)]), ("default integer labels", None)]:
        df = pd.DataFrame(rng.normal(size=(rows, 20)), columns=labels)
        frame = df.memory_usage(deep=True).sum() / 2**20
        print(f"{name}:")
        before, after = measure(df, report=None if quiet else _print_view)
        added = after - before
        ok = added <= frame / 4
        failed += [] if ok else [name]
        print(f"{name:<24} frame {frame:7.1f} MB   resident {before:8.1f} -> {after:8.1f} MB   "
              f"twelve views add {added:+8.1f} MB   (goal at most {frame / 4:.1f} MB: {'ok' if ok else 'MISSED'})")
        del df
    if failed:
        raise SystemExit(f"the goal is missed with {', '.join(failed)}")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv, quiet="--quiet" in sys.argv)
