"""The grid's answer to a request for 5,000 rows (values and display texts)
against pandas `to_json` of the same rows, on a mixed frame (7 columns, 2 of
them floats) and on all-float frames (7 float columns, shown with fixed
decimals, or 2 of them in scientific notation). "grid ms" is building the
answer; "sent ms" adds what the kernel does to send it as a comm message (the
JSON encoding of the message and the copy of its buffers into the socket).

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


def sent_message(reply, buffers):
    """The bytes the kernel writes for a comm message carrying `reply`."""
    from jupyter_client.session import json_packer

    content = {"data": {"method": "custom", "content": reply}, "comm_id": "0" * 32}
    return [json_packer(content), *(bytes(b) for b in buffers)]


def grid_block(df, repeat):
    from ipylattice import LatticeGrid

    grid = LatticeGrid(df)
    start = len(df) // 2
    ours = best(lambda: grid._rows(start, start + BLOCK, binary=True), repeat)
    sent = best(lambda: sent_message(*grid._rows(start, start + BLOCK, binary=True)), repeat)
    floor = best(lambda: df.iloc[start:start + BLOCK].to_json(orient="values"), repeat)
    return ours, sent, floor


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    print(f"{'frame':<28} {'grid ms':>8} {'sent ms':>8} {'to_json ms':>10} {'ratio':>6} {'sent ratio':>10}")
    frames = {
        "mixed (2 of 7 float)": make_frame(args.rows),
        "all float (7 of 7)": float_frame(args.rows),
        "all float, 2 scientific": float_frame(args.rows, scientific=True),
    }
    for name, df in frames.items():
        ours, sent, floor = grid_block(df, args.repeat)
        print(f"{name:<28} {ours * 1e3:8.2f} {sent * 1e3:8.2f} {floor * 1e3:10.2f} {ours / floor:6.2f} {sent / floor:10.2f}")


if __name__ == "__main__":
    main()
