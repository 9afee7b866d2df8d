"""Texts become numbers at pandas' cost: "Change data type" of a column of
2 x 10^6 texts of integers to a sized integer type or a float, next to pandas'
own cast.

Five steps, each chosen in the wrangler's search, filled in and executed with
a click on Execute, with the background worker on as in a notebook; the
script times, best of several runs on a fresh interface each, the time from
the click until the step is in the history and its window has closed (the
step's checks, its code on its own frame, the frame manager and the
wrangler's refresh):

- texts with missing values (pandas' default type of texts) to int16, next
  to `s.astype('Int16')`;
- texts of numbers over the whole range of uint64 to uint64, next to
  `s.astype('uint64')`;
- pandas' `string` type with missing values to int16, next to
  `s.astype('Int16')`;
- categorical texts to int8, next to `s.astype('int8')` (pandas casts the
  categories and takes them by the codes);
- categorical texts with a category that is no number and unused to
  float64, next to `s.cat.remove_categories(['x']).astype('float64')` (pandas
  casts every category, so the one that is no number must go first).

pandas' own casts do not refuse what the step refuses (on numpy 1 they wrap
'300' round to 44 in int8 and '-1' to 2**64 - 1 in uint64), so the step does
more than they do; the goal is that it costs little more.

Goal, each: step <= 3 x pandas + 30 ms. Run it in a pandas 2 and a pandas 3
environment for the figures of both.

Run:  python benchmarks/bench_text_casts.py [--quick]     (--quick: 2 x 10^5 rows)
"""
import gc
import os
import sys

import ipywidgets
import numpy as np
import pandas as pd

import vireolib.setup.user_symbols as user_symbols
from vireolib.transformations.kindshift import Kindshift

from _timing import best, execute_step, open_step_form


def cases(rows):
    """(title, column, target, pandas' own cast, dtype of the step's result)."""
    rng = np.random.default_rng(0)
    small = rng.integers(-30000, 30000, rows).astype(str).astype(object)
    small[rng.random(rows) < 0.1] = None
    large = rng.integers(0, 2**64 - 1, rows, dtype=np.uint64, endpoint=True).astype(str).astype(object)
    categories = np.array([str(k) for k in range(-100, 100)], dtype=object)
    return [
        ("texts with missing values -> int16", pd.Series(small), "int16", lambda s: s.astype("Int16"), "Int16"),
        ("texts -> uint64", pd.Series(large), "uint64", lambda s: s.astype("uint64"), "uint64"),
        ("`string` with missing values -> int16", pd.Series(small, dtype="string"), "int16",
         lambda s: s.astype("Int16"), "Int16"),
        ("categorical texts -> int8", pd.Series(pd.Categorical(categories[rng.integers(0, 200, rows)])), "int8",
         lambda s: s.astype("int8"), "int8"),
        ("categorical texts, 'x' unused -> float64",
         pd.Series(pd.Categorical(categories[rng.integers(0, 200, rows)], categories=[*categories, "x"])), "float64",
         lambda s: s.cat.remove_categories(["x"]).astype("float64"), "float64"),
    ]


def time_step(df, namespace, target):
    """Seconds from the click on Execute until the step is in the history
    and its window has closed; the frame after it."""
    wrangler, side, form = open_step_form(df, namespace, Kindshift)
    form.test_set_column_name("c")
    form.test_set_target_dtype(target)
    _, done = execute_step(wrangler, side, form)
    return done, wrangler.framekeeper.get_current_df()


def close_interfaces():
    """Close every interface shown so far, so that the frames they hold are freed."""
    ipywidgets.Widget.close_all()
    gc.collect()


def main():
    quick = "--quick" in sys.argv
    rows = 2 * 10**5 if quick else 2 * 10**6
    repeat = 3 if quick else 5
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    print(f"pandas {pd.__version__}, numpy {np.__version__}; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores; {rows:,} rows")
    ok = True
    for title, column, target, own, dtype in cases(rows):
        warm = pd.DataFrame({"c": column.iloc[:20]})
        time_step(warm, namespace, target)  # imports, first widget classes, the cast's first run
        df = pd.DataFrame({"c": column})
        steps = []
        for _ in range(repeat):
            close_interfaces()
            done, after = time_step(df, namespace, target)
            steps.append(done)
            assert str(after["c"].dtype) == dtype, after["c"].dtype
            pd.testing.assert_series_equal(after["c"], own(column).astype(dtype), check_names=False)
            del after
        close_interfaces()
        step, plain = min(steps), best(lambda: own(column), repeat)
        bound = 3 * plain + 0.030
        ok = ok and step <= bound
        print(f"  {title:<40} step {step * 1e3:8.1f} ms, pandas {plain * 1e3:8.1f} ms, "
              f"step / pandas {step / plain:5.2f}; goal 3 x pandas + 30 ms = {bound * 1e3:7.1f} ms "
              f"{'ok' if step <= bound else 'MISSED'}")
    namespace.clear()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
