"""The tips data (plotly's `px.data.tips()`, 7 columns: numbers, texts, a
day and a time of day) repeated to 10^6 rows, held by pyarrow
(`convert_dtypes(dtype_backend="pyarrow")`, as parquet files and pandas 3's
text give it) beside the same frame held by numpy, in the same run:

  - `vro.show(df)`, the time the cell is held (best of several runs; the
    background work each show starts ends between runs);
  - a block of 5,000 rows of the grid from the middle of the frame, as the
    browser asks for it (values and display texts), and with what the kernel
    does to send it as a comm message.

Goal: the Arrow-backed figures within 1.5x the numpy ones.

Run:  python benchmarks/bench_arrow_grid.py [--rows 1000000] [--repeat 7]
"""
import argparse
import os
import time

import pandas as pd
import plotly.express as px

import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import wait_for_asynchronous_calls

from _timing import best
from bench_grid_block import sent_message
from bench_views import BLOCK

GOAL = 1.5


def tips(rows):
    """plotly's tips repeated to `rows` rows, held by numpy (texts as Python
    objects) and by pyarrow."""
    base = px.data.tips()
    numpy_held = base.iloc[[k % len(base) for k in range(rows)]].reset_index(drop=True)
    numpy_held = numpy_held.astype({column: object for column in numpy_held.columns
                                    if numpy_held[column].dtype.kind not in "biufcmM"})
    return numpy_held, numpy_held.convert_dtypes(dtype_backend="pyarrow")


def best_show(df, repeat, namespace):
    times = []
    for _ in range(repeat):
        namespace.clear()
        namespace["df"] = df
        start = time.perf_counter()
        vireolib.show(df)
        times.append(time.perf_counter() - start)
        wait_for_asynchronous_calls()
    return min(times)


def grid_block(df, repeat):
    from ipylattice import LatticeGrid

    grid = LatticeGrid(df)
    start = len(df) // 2
    block = best(lambda: grid._rows(start, start + BLOCK, binary=True), repeat)
    sent = best(lambda: sent_message(*grid._rows(start, start + BLOCK, binary=True)), repeat)
    return block, sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    numpy_held, arrow_held = tips(args.rows)
    for df in tips(10):  # warm-up: imports and the first widget classes, of both kinds
        namespace["df"] = df
        vireolib.show(df)
        wait_for_asynchronous_calls()
    figures = {}
    for name, df in (("numpy", numpy_held), ("Arrow", arrow_held)):
        show = best_show(df, args.repeat, namespace)
        block, sent = grid_block(df, args.repeat)
        figures[name] = {"vro.show(df)": show, f"grid block of {BLOCK:,} rows": block, "  and sent": sent}
    print(f"load average of the machine: {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    print(f"tips repeated to {args.rows:,} rows; pandas {pd.__version__}")
    print("dtypes held by pyarrow: " + ", ".join(sorted({str(t) for t in arrow_held.dtypes})))
    print(f"{'':<28} {'numpy ms':>10} {'Arrow ms':>10} {'Arrow/numpy':>12} {'within ' + str(GOAL) + 'x':>11}")
    for what in figures["numpy"]:
        ours, theirs = figures["Arrow"][what], figures["numpy"][what]
        ratio = ours / theirs
        print(f"{what:<28} {theirs * 1e3:10.2f} {ours * 1e3:10.2f} {ratio:12.2f} {'yes' if ratio <= GOAL else 'NO':>11}")


if __name__ == "__main__":
    main()
