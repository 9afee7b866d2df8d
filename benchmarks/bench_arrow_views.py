"""Exploration views of Arrow-backed columns against the same data held in numpy.

The restaurant bills of plotly's tips data, repeated to 10^6 rows, held twice:
as pandas reads them (numpy numbers, texts as objects) and Arrow-backed
(`convert_dtypes(dtype_backend="pyarrow")`: double, int64 and string columns
of pyarrow). For each view it prints the median time of the runs from the
call to the view being complete, the background worker on as users have it,
of each frame, and the ratio Arrow / numpy (the goal: at most 1.5).

Run:  python benchmarks/bench_arrow_views.py [--rows 1000000] [--runs 5]
"""
import argparse
import statistics
import time
import warnings

import pandas as pd
import plotly.express as px

import vireolib
from vireolib.helper import wait_for_asynchronous_calls


def frames(rows):
    tips = px.data.tips()
    numpy_backed = pd.concat([tips] * -(-rows // len(tips)), ignore_index=True).iloc[:rows]
    # texts as Python objects (pandas 3 reads them into pyarrow)
    numpy_backed = numpy_backed.astype({label: object for label in ("sex", "smoker", "day", "time")})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        arrow_backed = numpy_backed.convert_dtypes(dtype_backend="pyarrow")
    return numpy_backed, arrow_backed


VIEWS = {
    "summary of a text column": lambda df: vireolib.column_summary(df, "day"),
    "pair of a text and a number": lambda df: vireolib.plot(df, "day", "tip"),
    "pair of a number and a text": lambda df: vireolib.plot(df, "tip", "sex"),
}


def median_time(call, runs):
    times = []
    for _ in range(runs):
        wait_for_asynchronous_calls()
        start = time.perf_counter()
        view = call()
        wait_for_asynchronous_calls()
        times.append(time.perf_counter() - start)
        shown = [w.value for w in _html(view)]
        assert not [t for t in shown if "could not be shown" in t], shown
        view.close()
    return statistics.median(times)


def _html(widget):
    import ipywidgets as widgets

    found = [widget] if isinstance(widget, widgets.HTML) else []
    for child in getattr(widget, "children", ()) or ():
        found.extend(_html(child))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10**6)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    numpy_backed, arrow_backed = frames(args.rows)
    # the first view of a session loads the exploration module and plotly
    median_time(lambda: VIEWS["summary of a text column"](numpy_backed.head(100)), 1)
    print(f"pandas {pd.__version__}, {args.rows:,} rows, median of {args.runs} runs")
    print(f"{'view':<30} {'numpy s':>8} {'arrow s':>8} {'ratio':>6}")
    for name, view in VIEWS.items():
        numpy_time = median_time(lambda: view(numpy_backed), args.runs)
        arrow_time = median_time(lambda: view(arrow_backed), args.runs)
        print(f"{name:<30} {numpy_time:8.3f} {arrow_time:8.3f} {arrow_time / numpy_time:6.2f}")


if __name__ == "__main__":
    main()
