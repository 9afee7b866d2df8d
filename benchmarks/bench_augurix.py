"""Cost of one predictive power score, by the kind and cardinality of the
feature and of the target.

A score computes the cross-validated predictions of an unpruned decision
tree on at most 5000 sampled rows with 4-fold cross validation, without
fitting it: from the per-value statistics of each training fold (for texts
unseen in a fold, by following the tree's chain of one-value splits), so
that one score of any cardinality takes well under a second instead of seconds. Printed:
best-of-N times of `augurix.score` on 20,000 rows (5,000 sampled) for a
numeric feature and text features of 10, 200, 300, 1,000 and 4,000 distinct
values, against a numeric target, a two-class target and text targets of
300 and 2,900 classes, next to one plain scikit-learn tree fit on the
numeric feature (the ratio is score / plain fit).

Run:  PYTHONPATH=. python benchmarks/bench_augurix.py [--quick]
"""
import sys

import numpy as np
import pandas as pd
from sklearn.tree import DecisionTreeRegressor

import augurix

from _timing import best


def main(quick=False):
    repeat = 1 if quick else 3
    rng = np.random.default_rng(0)
    rows = 20_000
    df = pd.DataFrame({"number": rng.normal(size=rows), "target": rng.normal(size=rows)})
    df["classes"] = np.where(df["target"] > 0, "pos", "neg")
    for distinct in (10, 200, 300, 1_000, 2_900, 4_000):
        df[f"text{distinct}"] = [f"v{i}" for i in rng.integers(0, distinct, rows)]
    augurix.score(df, "number", "target")  # imports scikit-learn
    sample = df.sample(5000, random_state=0)
    plain = best(lambda: DecisionTreeRegressor(random_state=0).fit(
        sample[["number"]].to_numpy(), sample["target"].to_numpy()), repeat)
    print(f"one plain tree fit on 5,000 rows: {plain * 1e3:.1f} ms")
    slowest = 0.0
    for feature in ("number", "text10", "text200", "text300", "text1000", "text4000"):
        for target in ("target", "classes", "text300", "text2900"):
            if target == feature:
                continue
            seconds = best(lambda: augurix.score(df, feature, target, random_seed=1, catch_errors=False),
                           repeat)
            slowest = max(slowest, seconds)
            print(f"{feature:>9} -> {target:<9} {seconds * 1e3:9.1f} ms  ratio to one plain fit "
                  f"{seconds / plain:8.1f}")
    print(f"slowest score: {slowest * 1e3:.1f} ms")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
