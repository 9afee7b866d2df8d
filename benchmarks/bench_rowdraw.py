"""The seeded row sample of the relation views and the scores: numpy's
`RandomState(seed).choice(n, size, replace=False)` (what
`DataFrame.sample(n=size, random_state=seed)` calls) against the compiled
`augurix._sampling` (the compiled `augurix._rowdraw`), which draws the same
positions.

Run:  python benchmarks/bench_rowdraw.py [--rows 1000000 10000000 ...]
"""
import argparse

import numpy as np

from augurix._sampling import sample_positions

from _timing import best

SIZE = 10_000
SEED = 42


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, nargs="*", default=[10**6, 10**7])
    args = parser.parse_args()
    print(f"{'rows':>10} {'numpy ms':>9} {'rowdraw ms':>10} {'speed-up':>8}")
    for rows in args.rows:
        assert np.array_equal(sample_positions(rows, SIZE, SEED),
                              np.random.RandomState(SEED).choice(rows, SIZE, replace=False))
        numpy = best(lambda: np.random.RandomState(SEED).choice(rows, SIZE, replace=False), 5)
        ours = best(lambda: sample_positions(rows, SIZE, SEED), 5)
        print(f"{rows:>10} {numpy * 1e3:9.1f} {ours * 1e3:10.1f} {numpy / ours:7.1f}x")


if __name__ == "__main__":
    main()
