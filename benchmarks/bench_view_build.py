"""CPU time to build every page of the exploration views of a mid-size
mixed frame (20,000 rows × 8 columns of different kinds).

Each view is opened as a user opens it, with the background worker on, and
then every tab is selected (down to two levels of tabs, so the sections that
load when their tab is first shown are built too), as the tests of the views
do. It prints, per view, the CPU seconds of this process (all threads, the
worker's included) from the call until the last page is complete, and the
total. Best of `--repeat` runs.

Run:  python benchmarks/bench_view_build.py [--repeat 3] [--rows 20000]
"""
import argparse
import time

import ipywidgets as widgets
import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best


def make_frame(rows):
    rng = np.random.default_rng(0)
    words = np.array([f"item {k}" for k in range(40)], dtype=object)
    price = rng.normal(100, 15, rows)
    price[rng.random(rows) < 0.05] = np.nan
    return pd.DataFrame({
        "count": rng.integers(0, 1000, rows),
        "price": price,
        "kind": words[rng.integers(0, 40, rows)],
        "group": pd.Categorical(words[rng.integers(0, 5, rows)]),
        "flag": rng.random(rows) < 0.3,
        "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), "s"),
        "score": rng.random(rows),
        "small": rng.integers(0, 4, rows),
    })


def tabs_below(widget, found=None):
    found = [] if found is None else found
    if isinstance(widget, widgets.Tab):
        found.append(widget)
    for child in getattr(widget, "children", ()) or ():
        if isinstance(child, widgets.Widget):
            tabs_below(child, found)
    return found


def every_page(make_view, depth=2):
    """Build the view and select each of its tabs, down to `depth` levels."""
    view = make_view()
    wait_for_asynchronous_calls()
    opened = set()
    for _ in range(depth):
        for tabs in [t for t in tabs_below(view) if id(t) not in opened]:
            opened.add(id(tabs))
            for position in range(len(tabs.children)):
                tabs.selected_index = position
                wait_for_asynchronous_calls()
    return view


def views(df):
    return {
        "plot(df)": lambda: vro.plot(df),
        "plot(df, number)": lambda: vro.plot(df, "price"),
        "plot(df, text)": lambda: vro.plot(df, "kind"),
        "plot(df, datetime)": lambda: vro.plot(df, "when"),
        "plot(df, bool)": lambda: vro.plot(df, "flag"),
        "plot(df, number, number)": lambda: vro.plot(df, "price", "score"),
        "plot(df, number, text)": lambda: vro.plot(df, "price", "kind"),
        "plot(df, text, category)": lambda: vro.plot(df, "kind", "group"),
        "plot(df, datetime, number)": lambda: vro.plot(df, "when", "count"),
        "columns(df)": lambda: vro.columns(df),
        "correlations(df)": lambda: vro.correlations(df),
        "predictors(df, number)": lambda: vro.predictors(df, "price"),
        "glimpse(df)": lambda: vro.glimpse(df),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--rows", type=int, default=20_000)
    args = parser.parse_args()
    environment.DEACTIVATE_ASYNC_CALLS = False
    df = make_frame(args.rows)
    every_page(lambda: vro.plot(df, "price"))  # imports and first-call set-up, untimed
    print(f"{'view':<28} {'CPU s':>7}")
    total = 0.0
    for name, make in views(df).items():
        seconds = best(lambda: every_page(make), args.repeat, clock=time.process_time)
        total += seconds
        print(f"{name:<28} {seconds:7.3f}")
    print(f"{'total':<28} {total:7.3f}")


if __name__ == "__main__":
    main()
