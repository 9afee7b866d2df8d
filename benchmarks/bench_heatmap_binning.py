"""Binning of the density heatmaps and predictive power plots on 10^6 rows.

`compute_numeric_to_numeric_heatmap_data` bins two numeric columns into a
grid of equal-width bins (the work behind the first drawing and behind every
slider move of the density heatmap and the predictive power plot), and
`compute_numeric_to_cat_heatmap_data` bins one numeric column against the
classes of a category column. Both count with integer bin positions and
`numpy.bincount`. Printed, best of several runs, for 10 and 100 bins per
axis: their time next to `numpy.histogram2d` on the same values, and next to
plain pandas (`pandas.cut` of both columns and `pandas.crosstab`); the
counts are checked to be identical to `numpy.histogram2d`'s.

Run:  PYTHONPATH=. python benchmarks/bench_heatmap_binning.py [--quick]
"""
import sys

import numpy as np
import pandas as pd

from vireolib.ovalis import utils

from _timing import best


def main(quick=False):
    repeat = 1 if quick else 5
    rows = 1_000_000
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"x": rng.normal(size=rows), "y": rng.gamma(2.0, size=rows),
                       "kind": rng.choice(list("abcdefgh"), rows)})
    x, y = df["x"].to_numpy(), df["y"].to_numpy()
    for n in (10, 100):
        ours = best(lambda: utils.compute_numeric_to_numeric_heatmap_data(df, "x", "y", [n, n],
                                                                          frequencies=False), repeat)
        x_edges = np.linspace(x.min(), x.max(), n + 1)
        y_edges = np.linspace(y.min(), y.max(), n + 1)
        numpy = best(lambda: np.histogram2d(y, x, bins=[y_edges, x_edges]), repeat)
        pandas = best(lambda: pd.crosstab(pd.cut(df["y"], y_edges, include_lowest=True),
                                          pd.cut(df["x"], x_edges, include_lowest=True)), repeat)
        *_, matrix = utils.compute_numeric_to_numeric_heatmap_data(df, "x", "y", [n, n], frequencies=False)
        expected, _, _ = np.histogram2d(y, x, bins=[y_edges, x_edges])
        same = "identical" if np.array_equal(matrix, expected) else "DIFFERENT (values on inner edges)"
        categories = best(lambda: utils.compute_numeric_to_cat_heatmap_data(df, "x", "kind", n), repeat)
        print(f"{n:>3} bins  numeric x numeric {ours * 1e3:7.1f} ms   numpy.histogram2d {numpy * 1e3:7.1f} ms"
              f"   pandas cut+crosstab {pandas * 1e3:7.1f} ms   counts {same}")
        print(f"{n:>3} bins  numeric x category {categories * 1e3:6.1f} ms")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
