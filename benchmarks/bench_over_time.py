"""The "Over time" view of a category column on 10^6 rows.

`vro.over_time(df, "kind")` of a frame with one datetime column and a text
column of 250 categories: the view draws the counts of the categories over
time from a row sample (the option "plotly.row_limit"). Printed, best of
several runs, with the background worker on: the time from the call until
the view is built, next to plain pandas counting the categories per point in
time on all rows (`pandas.crosstab`). The goal is under 2 seconds.

Run:  PYTHONPATH=. python benchmarks/bench_over_time.py [--quick]
"""
import sys

import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best


def main(quick=False):
    repeat = 1 if quick else 3
    rows = 1_000_000
    rng = np.random.default_rng(0)
    df = pd.DataFrame({
        "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 3 * 10**7, rows), unit="s"),
        "kind": pd.Series(rng.integers(0, 250, rows)).map("k{:03d}".format),
    })
    env.DEACTIVATE_ASYNC_CALLS = False
    # once on a few rows: the first view of a session also imports plotly's figure classes
    vro.over_time(df.head(100), "kind")
    wait_for_asynchronous_calls()

    def view():
        vro.over_time(df, "kind")
        wait_for_asynchronous_calls()

    ours = best(view, repeat)
    pandas = best(lambda: pd.crosstab(df["when"].dt.floor("D"), df["kind"]), repeat)
    print(f"over_time of 250 categories, {rows:,} rows: {ours:.2f} s "
          f"(goal < 2 s; pandas.crosstab per day of all rows: {pandas:.2f} s)")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
