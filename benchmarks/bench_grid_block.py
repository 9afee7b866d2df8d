"""The grid's answer to a request for 5,000 rows (values and display texts)
against pandas `to_json` of the same rows, on a mixed frame (7 columns, 2 of
them floats) and on all-float frames (7 float columns, shown with fixed
decimals, or 2 of them in scientific notation).

Run:  python benchmarks/bench_grid_block.py [--rows 100000] [--repeat 7]
"""
import argparse

import numpy as np
import pandas as pd

from _timing import best
from bench_views import BLOCK, make_frame


def float_frame(rows, scientific=False):
    """7 float columns; with `scientific`, two of them (tiny and widely spread
    values) are shown in scientific notation."""
    rng = np.random.default_rng(0)
    columns = {
        "normal": rng.normal(100, 15, rows),
        "uniform": rng.random(rows),
        "cents": np.round(rng.normal(50, 10, rows), 2),
        "whole": rng.integers(0, 1000, rows).astype(float),
        "gaps": np.where(rng.random(rows) < 0.1, np.nan, rng.normal(0, 1, rows)),
        "spread": rng.normal(0, 1e4, rows),
        "signed": rng.normal(-5, 3, rows),
    }
    if scientific:
        columns["spread"] = rng.lognormal(10, 4, rows)
        columns["signed"] = rng.normal(0, 1e-3, rows)
    return pd.DataFrame(columns)


def grid_block(df, repeat):
    from ipylattice import LatticeGrid

    grid = LatticeGrid(df)
    start = len(df) // 2
    ours = best(lambda: grid.get_rows(start, start + BLOCK), repeat)
    floor = best(lambda: df.iloc[start:start + BLOCK].to_json(orient="values"), repeat)
    return ours, floor


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    print(f"{'frame':<28} {'grid ms':>8} {'to_json ms':>10} {'ratio':>6}")
    frames = {
        "mixed (2 of 7 float)": make_frame(args.rows),
        "all float (7 of 7)": float_frame(args.rows),
        "all float, 2 scientific": float_frame(args.rows, scientific=True),
    }
    for name, df in frames.items():
        ours, floor = grid_block(df, args.repeat)
        print(f"{name:<28} {ours * 1e3:8.2f} {floor * 1e3:10.2f} {ours / floor:6.2f}")


if __name__ == "__main__":
    main()
