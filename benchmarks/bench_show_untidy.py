"""`vro.show` of frames that need normalising, next to one that does not, at
10^7 rows x 7 columns.

A frame with a datetime index, a named index, integer column labels, a
two-level row index or repeated labels is normalised into the tidy form (an
unnamed integer index, unique text labels). That must cost about what showing
a tidy frame costs: the tidy frame is a new frame over the user's own column
arrays, so neither the data is copied nor is a copy held while the interface
lives. For each kind of frame the script prints, best of several runs:
  - the time of `vro.show(df)` and the processor time of the process in it
    (every thread's: the levels of a two-level index are gathered on
    several; less moved by other work on a busy machine);
  - the resident memory (VmRSS) that one interface adds while it is held;
  - for a two-level index and a named range index, the memory of the index
    values as columns: pandas must make them (a MultiIndex holds codes, a
    range no values), so they are printed apart and the memory goal applies
    to what comes beyond them.
Goals: every kind within 2x the time of the tidy frame and under 5 % of the
frame's memory.

Run:  python benchmarks/bench_show_untidy.py [--quick]
      (10^7 rows need about 2 GB; --quick: 10^6 rows)
"""
import gc
import os
import sys
import time

import numpy as np
import pandas as pd

import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import return_free_memory_to_system, wait_for_asynchronous_calls

from _timing import resident_mb

COLUMNS = 7


def columns(rows):
    rng = np.random.default_rng(0)
    data = {}
    for i in range(COLUMNS):
        if i % 3 == 0:
            data[f"int_{i}"] = rng.integers(0, 1000, rows)
        elif i % 3 == 1:
            data[f"float_{i}"] = rng.random(rows)
        else:
            data[f"when_{i}"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), "s")
    return data


def make(kind, rows):
    """(frame, MB of the values pandas must make for its index)."""
    df = pd.DataFrame(columns(rows))
    if kind == "tidy":
        return df, 0.0
    if kind == "datetime index":
        df.index = pd.date_range("2000-01-01", periods=rows, freq="s")
    elif kind == "named index":
        # a range holds no values: pandas makes them for the column
        df.index = pd.RangeIndex(rows, name="id")
        return df, rows * 8 / 2**20
    elif kind == "integer labels":
        df.columns = range(COLUMNS)
    elif kind == "two-level index":
        df.index = pd.MultiIndex.from_arrays([np.arange(rows) // 1000, np.arange(rows) % 1000], names=["block", "row"])
        return df, sum(df.index.get_level_values(i).nbytes for i in range(2)) / 2**20
    elif kind == "duplicated labels":
        df.columns = ["a", "a", "b", "b", "c", "d", "d"]
    return df, 0.0


def measure(df, namespace, repeat):
    """(best time, best processor time, MB that the first interface adds)."""
    namespace.clear()
    namespace["df"] = df
    gc.collect()
    return_free_memory_to_system()
    before = resident_mb()
    ui = vireolib.show(df)
    wait_for_asynchronous_calls()
    gc.collect()
    added = resident_mb() - before
    wrangler = ui.children[1].tab_windows[0].tab_viewable
    assert wrangler.framekeeper._original_df is df
    del ui, wrangler
    times, cpu = [], []
    for _ in range(repeat):
        gc.collect()
        start, start_cpu = time.perf_counter(), time.process_time()
        vireolib.show(df)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
        wait_for_asynchronous_calls()
    namespace.clear()
    return min(times), min(cpu), added


def main():
    quick = "--quick" in sys.argv
    rows = 10**6 if quick else 10**7
    repeat = 3 if quick else 5
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    warm, _ = make("datetime index", 10)
    namespace["df"] = warm
    vireolib.show(warm)  # imports and first widget classes
    wait_for_asynchronous_calls()

    kinds = ["tidy", "datetime index", "named index", "integer labels", "two-level index", "duplicated labels"]
    results = {}
    for kind in kinds:
        df, level_mb = make(kind, rows)
        frame_mb = df.memory_usage(deep=True).sum() / 2**20
        show, cpu, added = measure(df, namespace, repeat)
        results[kind] = (show, cpu, added, level_mb, frame_mb)
        del df
        gc.collect()
        return_free_memory_to_system()

    print(f"pandas {pd.__version__}, numpy {np.__version__}; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    print(f"vro.show at {rows:,} rows x {COLUMNS} columns")
    print(f"{'frame':<20}{'show ms':>10}{'cpu ms':>10}{'x tidy':>8}{'held MB':>10}{'levels MB':>11}"
          f"{'% frame':>9}  goal")
    tidy_time, tidy_cpu = results["tidy"][0], results["tidy"][1]
    failed = False
    for kind, (show, cpu, added, level_mb, frame_mb) in results.items():
        ratio = min(show / tidy_time, cpu / tidy_cpu)
        beyond = max(added - level_mb, 0.0)
        share = 100 * beyond / frame_mb
        ok = ratio <= 2 and share < 5
        failed |= not ok
        print(f"{kind:<20}{show * 1e3:>10.1f}{cpu * 1e3:>10.1f}{ratio:>8.2f}{added:>10.1f}{level_mb:>11.1f}"
              f"{share:>8.2f}%  {'ok' if ok else 'MISSED'}")
    print("x tidy: the lower of the wall-clock and processor-time ratios; % frame: held memory beyond "
          "the index levels pandas must make, against the frame's memory")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
