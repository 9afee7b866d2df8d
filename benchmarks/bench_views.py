"""The exploration views on 10^6 and 10^7 rows × 7 mixed columns.

For each view it prints:
  - time: from the call to the view being complete (the background worker
    on, as in a notebook; best of the runs);
  - floor: the least pandas/numpy work for the same content (e.g. `describe`
    + `value_counts` + `np.histogram` for a numeric column's summary,
    `describe` + `value_counts` for a text column's; for the
    relation plots, which show a sample of "plotly.row_limit" rows, pandas'
    `sample` of those rows and their 2-d histogram), and time / floor (goal
    for the pair plots of numbers: at most 2);
  - blocked: how long the call holds the cell (the rest runs on the worker);
  - bytes: what the view sends to the browser, every widget's state (JSON and
    binary buffers) plus the display data of the cell.
The grid's answer for a block of 5,000 rows is timed against pandas
`to_json` of the same rows.

Run:  python benchmarks/bench_views.py [--quick] [--rows 1000000 ...] [--view "text summary" ...]
(--quick: one run per view and 10^6 rows only; 10^7 rows need about 2 GB)
"""
import argparse
import json
import time

import numpy as np
import pandas as pd
from ipywidgets.widgets.widget import _instances, _remove_buffers

import vireolib
from vireolib.config import get_option
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best

BLOCK = 5000


def make_frame(rows):
    rng = np.random.default_rng(0)
    words = np.array([f"item {k}" for k in range(50)], dtype=object)
    return pd.DataFrame({
        "count": rng.integers(0, 1000, rows),
        "price": rng.normal(100, 15, rows),
        "ratio": rng.random(rows),
        "kind": words[rng.integers(0, 50, rows)],
        "flag": rng.random(rows) < 0.3,
        "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), "s"),
        "group": words[rng.integers(0, 5, rows)],
    })


def sent_bytes(before, shown):
    """Bytes of every widget made since `before` plus the display data of `shown`."""
    total = len(json.dumps(shown._repr_mimebundle_() if hasattr(shown, "_repr_mimebundle_") else {}))
    for model_id, widget in list(_instances.items()):
        if model_id in before:
            continue
        state, _paths, buffers = _remove_buffers(widget.get_state())
        total += len(json.dumps(state, default=str)) + sum(memoryview(b).nbytes for b in buffers)
    return total


def floors(df):
    """The pandas/numpy work of each view's content."""

    def numeric_summary():
        s = df["price"]
        s.describe()
        s.value_counts()
        np.histogram(s.dropna().to_numpy(), bins=50)

    def text_summary():
        s = df["kind"]
        s.describe()
        s.value_counts()

    def datetime_summary():
        s = df["when"]
        s.describe()
        s.value_counts()
        np.histogram(s.dropna().to_numpy().view("i8"), bins=50)

    # the relation plots draw a random sample of "plotly.row_limit" rows, as
    # their exported code does with DataFrame.sample
    def sample(columns):
        rows = get_option("plotly.row_limit")
        if len(df) <= rows:
            return df[columns]
        return df[columns].sample(n=rows, random_state=get_option("global.random_seed"))

    def number_by_number():
        pair = sample(["price", "ratio"]).dropna()
        np.histogram2d(pair["price"].to_numpy(), pair["ratio"].to_numpy(), bins=40)

    def number_by_category():
        pair = sample(["price", "kind"]).dropna()
        codes, kinds = pd.factorize(pair["kind"])
        edges = np.histogram_bin_edges(pair["price"].to_numpy(), bins=40)
        bins = np.clip(np.searchsorted(edges, pair["price"].to_numpy(), side="right") - 1, 0, 39)
        np.bincount(codes * 40 + bins, minlength=40 * len(kinds))

    return {
        "numeric summary": numeric_summary,
        "text summary": text_summary,
        "datetime summary": datetime_summary,
        "plot number x number": number_by_number,
        "plot number x category": number_by_category,
        "correlations": lambda: df.corr(numeric_only=True),
    }


def views(df):
    return {
        "numeric summary": lambda: vireolib.column_summary(df, "price"),
        "text summary": lambda: vireolib.column_summary(df, "kind"),
        "datetime summary": lambda: vireolib.column_summary(df, "when"),
        "plot number x number": lambda: vireolib.plot(df, "price", "ratio"),
        "plot number x category": lambda: vireolib.plot(df, "price", "kind"),
        "correlations": lambda: vireolib.correlations(df),
    }


def time_view(call, repeat):
    best_total = best_blocked = float("inf")
    for _ in range(repeat):
        wait_for_asynchronous_calls()
        before = set(_instances)
        start = time.perf_counter()
        shown = call()
        blocked = time.perf_counter() - start
        wait_for_asynchronous_calls()
        total = time.perf_counter() - start
        best_total, best_blocked = min(best_total, total), min(best_blocked, blocked)
        size = sent_bytes(before, shown)
    return best_total, best_blocked, size


def grid_block(df, repeat):
    """The grid's answer to a request for 5,000 rows (JSON-safe columns)."""
    from ipylattice import LatticeGrid

    grid = LatticeGrid(df)
    start = len(df) // 2
    ours = best(lambda: grid.get_rows(start, start + BLOCK), repeat)
    floor = best(lambda: df.iloc[start:start + BLOCK].to_json(orient="values"), repeat)
    return ours, floor


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rows", type=int, nargs="*")
    parser.add_argument("--view", action="append", help="time only these views (names as printed)")
    args = parser.parse_args()
    sizes = args.rows or ([10**6] if args.quick else [10**6, 10**7])
    repeat = 1 if args.quick else 3
    print(f"{'rows':>9} {'view':<24} {'time s':>8} {'floor s':>8} {'ratio':>6} {'blocked s':>9} {'bytes':>10}")
    for rows in sizes:
        df = make_frame(rows)
        floor_of = floors(df)
        for name, call in views(df).items():
            if args.view and name not in args.view:
                continue
            total, blocked, size = time_view(call, repeat)
            floor = best(floor_of[name], repeat)
            goal = ""
            if name.startswith("plot number"):
                goal = f"   goal <= 2 x floor: {'ok' if total <= 2 * floor else 'MISSED'}"
            print(f"{rows:>9} {name:<24} {total:8.3f} {floor:8.3f} {total / floor:6.2f} {blocked:9.3f} {size:>10}{goal}")
        if args.view and "grid" not in args.view:
            continue
        ours, floor = grid_block(df, repeat)
        print(f"{rows:>9} {'grid 5,000-row block':<24} {ours:8.3f} {floor:8.3f} {ours / floor:6.2f}")
        del df, floor_of


if __name__ == "__main__":
    main()
