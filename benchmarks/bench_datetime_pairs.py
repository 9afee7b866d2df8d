"""Relation views of a datetime column against another datetime column or a
text column of many values (`vro.plot(df, x, y)` with every tab opened).

Printed for each case: the wall-clock time to build the view and open its
tabs (best of several runs), and the peak memory allocated meanwhile
(tracemalloc, which sees numpy's and pandas' buffers too), next to the size
of the frame itself. The cases: two datetime columns of unique values on
2*10^4 and 10^6 rows (the view samples 10^4 rows), and a datetime column
against a text column of 4,000 values on 2*10^4 rows.

Run:  PYTHONPATH=. python benchmarks/bench_datetime_pairs.py [--quick]
"""
import sys
import tracemalloc

import ipywidgets as widgets
import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment

from _timing import best


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def _view(df, x, y):
    """The view of the pair with each of its tabs opened (not the tabs that
    those pages hold in turn)."""
    view = vro.plot(df, x, y)
    for tabs in [w for w in _walk(view) if isinstance(w, widgets.Tab)]:
        for position in range(len(tabs.children)):
            tabs.selected_index = position
    return view


def _frames(quick):
    rng = np.random.default_rng(0)
    start = pd.Timestamp("2020-01-01")

    def dates(rows):
        created = start + pd.to_timedelta(np.sort(rng.integers(0, 10**9, rows)), unit="s")
        updated = created + pd.to_timedelta(rng.integers(1, 10**7, rows), unit="s")
        return pd.DataFrame({"created": created, "updated": updated})

    yield "2*10^4 rows, datetime x datetime", dates(20_000), "created", "updated"
    if not quick:
        yield "10^6 rows, datetime x datetime", dates(1_000_000), "created", "updated"
    df = dates(20_000)
    df["text"] = [f"value {i}" for i in rng.integers(0, 4_000, len(df))]
    yield "2*10^4 rows, datetime x text of 4,000 values", df, "created", "text"


def main(quick=False):
    environment.DEACTIVATE_ASYNC_CALLS = True
    repeat = 1 if quick else 3
    _view(pd.DataFrame({"when": pd.date_range("2020-01-01", periods=3), "text": list("abc")}), "when", "text")
    for name, df, x, y in _frames(quick):
        seconds = best(lambda: _view(df, x, y), repeat)
        tracemalloc.start()
        _view(df, x, y)
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        frame = df.memory_usage(deep=True).sum()
        print(f"{name:<46} {seconds:7.2f} s   peak {peak / 2**20:8.1f} MiB   (frame {frame / 2**20:6.1f} MiB)")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
