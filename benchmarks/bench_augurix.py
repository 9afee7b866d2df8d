"""Cost of one predictive power score, by the kind and cardinality of the feature.

A score fits a decision tree on at most 5000 sampled rows with 4-fold cross
validation. Text features are one-hot encoded as a sparse matrix, so a
column of thousands of distinct values costs seconds, not minutes. Printed:
best-of-N times of `augurix.score` for a numeric feature and for text
features of 10, 1,000 and 4,000 distinct values, against a numeric and a
two-class target, next to one plain scikit-learn tree fit on the numeric
feature (the ratio is score / plain fit).

Run:  python benchmarks/bench_augurix.py [--quick]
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
    for distinct in (10, 1_000, 4_000):
        df[f"text{distinct}"] = [f"v{i}" for i in rng.integers(0, distinct, rows)]
    sample = df.sample(5000, random_state=0)
    plain = best(lambda: DecisionTreeRegressor(random_state=0).fit(
        sample[["number"]].to_numpy(), sample["target"].to_numpy()), repeat)
    for feature in ("number", "text10", "text1000", "text4000"):
        for target in ("target", "classes"):
            seconds = best(lambda: augurix.score(df, feature, target, random_seed=1, catch_errors=False), repeat)
            print(f"{feature:>9} -> {target:<8} {seconds * 1e3:9.1f} ms  ratio to one plain fit {seconds / plain:8.1f}")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
