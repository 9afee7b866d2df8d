"""Time and peak memory of the predictive power score views on wide and long
frames.

- patterns of a 10,000-row x 200-column frame, 100 columns chosen (the
  column chooser's limit): the heatmap scores only the 100 x 100 shown
  cells, spread over one process per core (joblib's loky pool); scored
  here (1 process), then in pools of 2 and 8 processes (all cores with
  --cores), each with its speed-up against 1 and whether its scores are
  those of 1 (goals: 1.7 times with 2 processes, 5 times with 8);
- predictors of one target on the same frame, all 199 other columns;
- patterns of a 1,000,000-row x 20-column frame (every pair is scored on a
  seeded sample of 5,000 of its complete rows).

The frames mix numbers (some with missing values), small integers and
texts. Printed per case: the wall time, the number of scores, the number of
worker processes, and the peak resident memory of this process and of this
process with its pool processes (sampled every 20 ms), their processor
time (on a machine that others share, processor time / cores is what the
wall time would be without them) and the load average.

Run:  PYTHONPATH=. python benchmarks/bench_scores.py [--quick] [--cores]
(--quick: 40 of the 200 columns and 100,000 of the 1,000,000 rows. Without
psutil, the memory and processor times are not measured.)
"""
import os
import sys
import threading
import time

import numpy as np
import pandas as pd

import vireolib._environment as environment
import vireolib.ovalis.__modules__ as M
from augurix import _score

try:
    import psutil
except ImportError:  # the floor's environment has none
    psutil = None


class PeakMemory:
    """Peak resident memory of this process, alone and with its children,
    and the processor time they spend (children that end in between are
    not counted)."""

    def __init__(self):
        self.own = self.total = 0
        self.cpu, self.sampling = {}, 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)

    def _sample(self):
        me = psutil.Process()
        start = time.thread_time()
        while not self._stop.is_set():
            own = me.memory_info().rss
            total = own
            for process in [me, *me.children(recursive=True)]:
                try:
                    if process is not me:
                        total += process.memory_info().rss
                    times = process.cpu_times()
                    first, _ = self.cpu.get(process.pid, (times.user + times.system, None))
                    self.cpu[process.pid] = (first, times.user + times.system)
                except psutil.Error:
                    pass
            self.own, self.total = max(self.own, own), max(self.total, total)
            # this sampling (which reads every process of the machine) is not
            # counted as this process's time
            self.sampling = time.thread_time() - start
            time.sleep(0.02)

    def __enter__(self):
        if psutil is not None:
            self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        if psutil is not None:
            self._thread.join()

    def cpu_seconds(self):
        """Processor seconds of this process and of all, during the run."""
        spent = {pid: last - first for pid, (first, last) in self.cpu.items()}
        spent[os.getpid()] = spent.get(os.getpid(), 0.0) - self.sampling
        return spent[os.getpid()], sum(spent.values())


def frame(rows, columns, seed=0):
    rng = np.random.default_rng(seed)
    base = rng.normal(size=rows)
    data = {}
    for i in range(columns):
        kind = i % 10
        if kind < 7:
            values = base * rng.normal() + rng.normal(size=rows)
            if kind == 6:
                values[rng.random(rows) < 0.1] = np.nan
            data[f"num{i}"] = values
        elif kind < 9:
            data[f"int{i}"] = rng.integers(0, 12, rows)
        else:
            data[f"text{i}"] = pd.Categorical.from_codes(
                rng.integers(0, 40, rows), [f"v{j}" for j in range(40)]).astype(str)
    return pd.DataFrame(data)


def measure(name, scores, build, processes=None):
    """Runs `build` (with `processes` processes for many scores: the pool's
    size that augurix takes, one per core when None); its result and wall
    time."""
    from joblib import cpu_count

    real_cores = _score._cores
    if processes is not None:
        _score._cores = lambda: processes
    try:
        with PeakMemory() as memory:
            start = time.perf_counter()
            result = build()
            seconds = time.perf_counter() - start
    finally:
        _score._cores = real_cores
    own_cpu, all_cpu = memory.cpu_seconds()
    measure.cpu = (own_cpu, all_cpu)
    pool = f"{processes or cpu_count()} processes"
    if psutil is None:
        print(f"{name}: {seconds:7.1f} s  {scores:6d} scores  {pool}")
    else:
        print(f"{name}: {seconds:7.1f} s  {scores:6d} scores  {pool}  "
              f"processor time {own_cpu:6.1f} s here, {all_cpu:6.1f} s with the pool  "
              f"peak memory {memory.own / 2**20:6.0f} MB here, {memory.total / 2**20:6.0f} MB with the pool")
    print(f"    load average after the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    return result, seconds


def heatmap_scores(view):
    """The scores of a patterns heatmap, row by row."""
    import plotly.graph_objs as go

    def walk(widget):
        yield widget
        for child in getattr(widget, "children", ()):
            yield from walk(child)

    figure = next(w for w in walk(view) if isinstance(w, go.FigureWidget))
    return np.asarray(figure.data[0].z, dtype=float)


def main(quick=False, all_cores=False):
    environment.DEACTIVATE_ASYNC_CALLS = True  # the view's body runs here, to the end
    columns = 40 if quick else 200
    wide = frame(10_000, columns)
    chosen = list(wide.columns[: columns // 2])
    from joblib import cpu_count

    # the same scores in 1, 2 and 8 processes (or every core); each pool is
    # started before its run, and each of its processes has scored (imported
    # scikit-learn), so that no run pays for starting them: a view after the
    # first finds them so
    # the first view pays for importing plotly, scikit-learn, ...
    M.AugurixHeatmap(wide.iloc[:500], df_column_indices=chosen[:3])
    results = {}
    for processes in (1, 2, cpu_count() if all_cores else 8):
        if processes > 1:
            list(M.agx.score_pairs(wide, [(0, 1), (1, 0)] * 8 * processes, n_jobs=processes))
        view, seconds = measure(f"patterns, 10,000 rows x {columns} columns, {len(chosen)} chosen",
                                len(chosen) ** 2, lambda: M.AugurixHeatmap(wide, df_column_indices=chosen),
                                processes=processes)
        results[processes] = (heatmap_scores(view), seconds, measure.cpu)
        scores, first, (first_cpu, _) = results[1]
        if processes > 1:
            print(f"    {processes} processes: {first / seconds:.2f} times as fast as 1, "
                  f"the same scores: {np.array_equal(results[processes][0], scores, equal_nan=True)}")
            if psutil is not None:
                # on a machine that others share, wall times say little: the
                # run's processor time (this process's and its pool's) spread
                # evenly over the processes, unless this process alone takes
                # longer (it hands out the pairs and takes in the scores)
                here, total = measure.cpu
                print(f"    by processor time: at most {total / max(here, total / processes):.2f} times as fast "
                      f"as 1 on {processes} free cores (this process {here:.1f} s, all {total:.1f} s; "
                      f"1 process: {first_cpu:.1f} s)")
    target = wide.columns[0]
    measure(f"predictors, 10,000 rows x {columns} columns", columns - 1,
            lambda: M.PredictorsList(wide, target, df_column_indices=list(wide.columns)))
    rows = 100_000 if quick else 1_000_000
    long = frame(rows, 20, seed=1)
    measure(f"patterns, {rows:,} rows x 20 columns", 400,
            lambda: M.AugurixHeatmap(long, df_column_indices=list(long.columns)))


if __name__ == "__main__":
    main(quick="--quick" in sys.argv, all_cores="--cores" in sys.argv)
