"""A cell that displays `vro.show(df)` next to one that displays
`itables.show(df)`, in a real kernel, as a user runs them.

One IPython kernel (this interpreter's, started with jupyter_client) builds
frames of 10^4, 10^6 and 10^7 rows x 7 kinds of columns (integers, floats,
text, dates, booleans, a category, durations), then runs, interleaved and
after a warm-up of each, the two cells below --repeat times per size:
    display(vro.show(df))        itables.show(df)
Printed per size, in ms, the median (and the shortest) of the time the cell
holds the kernel, from the execute request until the kernel is idle again
as the client sees it, and below it ("kernel CPU") the processor time of the
kernel's thread in the cell (its own work: on a loaded machine the wall
time also counts the waits for a core); between runs the background work
each cell leaves (vireolib's worker) ends, untimed.

itables is a benchmark-only comparison (not a dependency of vireolib): when
it is not installed the script says so and prints vireolib's figures alone.

Goal: vireolib's cell no slower than itables' at every size.

With --summary, the cell that displays `vro.column_summary(df, 'text')` of
10^7 rows (a text column of Python objects, which the background worker
counts after the cell) and the cells a user runs meanwhile (`pass`, one
after another until the worker is done): the time each holds the kernel,
with the worker counting in pieces (`vireolib._pieces`) next to the same
work in one pass (PIECE_ROWS set beyond the column's length: one pandas
call over the whole column), and next to the floor, the same cell with the
worker idle. Goal: the displaying cell at most 20 ms.

Run on two cores:  taskset -c 0,1 python benchmarks/bench_show_kernel.py [--repeat 7] [--rows 10000,1000000] [--summary]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

from jupyter_client.manager import start_new_kernel

from _timing import kernel_cell

SETUP = """
import warnings
warnings.filterwarnings("ignore", message=r"\\s*pyarrow", category=DeprecationWarning)
import json, time
import numpy as np
import pandas as pd

def make_frame(rows):
    rng = np.random.default_rng(0)
    words = np.array([f"Item {k}" for k in range(50)], dtype=object)
    return pd.DataFrame({
        "int": rng.integers(0, 1000, rows),
        "float": rng.random(rows),
        "text": words[rng.integers(0, 50, rows)],
        "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), "s"),
        "flag": rng.random(rows) < 0.5,
        "cat": pd.Categorical.from_codes(rng.integers(0, 4, rows), ["a", "b", "c", "d"]),
        "span": pd.to_timedelta(rng.integers(0, 10**6, rows), "s"),
    })

try:
    import itables
except ImportError:
    itables = None
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
print("RESULT" + json.dumps({"itables": None if itables is None else itables.__version__,
                             "pandas": pd.__version__, "python": __import__("sys").version.split()[0]}))
"""

CELLS = {
    "vro.show(df)": "display(vro.show(df))",
    "itables.show(df)": "itables.show(df)",
}


def summary(client, repeat):
    """The text summary's cells, in pieces and in one pass, interleaved."""
    kernel_cell(client, "df = make_frame(10**7); from vireolib import _pieces; "
                       "from vireolib.helper import asynchronous as _asynchronous; _PIECE_ROWS = _pieces.PIECE_ROWS")
    kernel_cell(client, "display(vro.column_summary(df, 'text')); wait_for_asynchronous_calls()")  # warm-up
    floor = [kernel_cell(client, "pass")[0] for _ in range(repeat * 3)]
    shown, meanwhile = {}, {}
    for _ in range(repeat):
        for pieces, rows in (("in pieces", "_PIECE_ROWS"), ("one pass", 10**9)):
            kernel_cell(client, f"_pieces.PIECE_ROWS = {rows}")
            shown.setdefault(pieces, []).append(kernel_cell(client, "display(vro.column_summary(df, 'text'))")[0])
            while True:
                held, printed = kernel_cell(client, "print(_asynchronous._queue.unfinished_tasks)")
                if printed.strip() == "0":
                    break
                meanwhile.setdefault(pieces, []).append(held)
    kernel_cell(client, "del df; import gc; gc.collect()")
    print(f"text summary of 10^7 rows: ms the cell holds the kernel, median (longest)")
    print(f"  floor: an empty cell, the worker idle          {statistics.median(floor) * 1e3:7.1f} ({max(floor) * 1e3:7.1f})")
    for pieces in shown:
        cells = meanwhile.get(pieces, [0])
        print(f"  {pieces:>9}: display(vro.column_summary(...)) {statistics.median(shown[pieces]) * 1e3:7.1f} "
              f"({max(shown[pieces]) * 1e3:7.1f});  {len(cells)} empty cells meanwhile "
              f"{statistics.median(cells) * 1e3:7.1f} ({max(cells) * 1e3:7.1f})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--rows", default="10000,1000000,10000000")
    parser.add_argument("--summary", action="store_true", help="the text summary's cells instead")
    args = parser.parse_args()
    sizes = [int(r) for r in args.rows.split(",")]
    manager, client = start_new_kernel(kernel_name="python3", stderr=subprocess.DEVNULL)
    try:
        _, printed = kernel_cell(client, SETUP)
        info = json.loads(next(l for l in printed.splitlines() if l.startswith("RESULT"))[6:])
        if args.summary:
            summary(client, args.repeat)
            return
        cells = dict(CELLS)
        if info["itables"] is None:
            print("itables is NOT installed: vireolib's figures alone (pip install itables to compare)")
            del cells["itables.show(df)"]
        cores = len(os.sched_getaffinity(0))
        print(f"python {info['python']}, pandas {info['pandas']}, itables {info['itables']}, {cores} cores, "
              f"load average {os.getloadavg()[0]:.1f}; ms, median (shortest) of {args.repeat}")
        print(f"{'rows x 7 kinds':>16}" + "".join(f"{name:>24}" for name in cells) + f"{'ratio':>8}")
        for rows in sizes:
            kernel_cell(client, f"df = make_frame({rows})")
            times = {name: [] for name in cells}
            cpu = {name: [] for name in cells}
            for i in range(args.repeat + 1):
                for name, code in cells.items():
                    held, printed = kernel_cell(client, f"_cpu = time.thread_time()\n{code}\n"
                                                       "print('CPU', time.thread_time() - _cpu)")
                    kernel_cell(client, "wait_for_asynchronous_calls(); import gc; gc.collect()")
                    if i:  # the first of each is a warm-up
                        times[name].append(held)
                        cpu[name].append(float(printed.split()[-1]))
            for label, readings in ((f"{rows:>16,}", times), (f"{'kernel CPU':>16}", cpu)):
                medians = {name: statistics.median(t) for name, t in readings.items()}
                line = label + "".join(f"{medians[n] * 1e3:>14.1f} ({min(t) * 1e3:6.1f})" for n, t in readings.items())
                if len(cells) == 2:
                    line += f"{medians['vro.show(df)'] / medians['itables.show(df)']:>8.2f}"
                print(line, flush=True)
            kernel_cell(client, "del df; import gc; gc.collect()")
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=True)
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
