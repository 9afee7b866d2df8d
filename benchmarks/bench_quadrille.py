"""Pivot table view on results of 10^3 and 10^5 groups: time and bytes.

The view shows at most `MAX_SHOWN_ROWS` rows and `MAX_SHOWN_COLUMNS` columns
of a pivot table (with a line saying how many are not shown); its code and
result stay whole. For each size it prints, best of several runs:
  - the view's evaluation (the pivot code run, styled and rendered, as the
    background worker does it), next to the plain `pd.pivot_table` call of
    the same code (the ratio is view / pandas);
  - the bytes of HTML that the view sends to the browser, next to the HTML
    of the whole styled table, which the view sent before it was bounded
    (and the time pandas takes to render that, once).

Run:  PYTHONPATH=. python benchmarks/bench_quadrille.py [--quick]
"""
import sys
import time

import numpy as np
import pandas as pd

import vireolib._environment as env
import vireolib.views.quadrille as q
from vireolib.framekeeper import Framekeeper

from _timing import best


def make_view(groups):
    rng = np.random.default_rng(0)
    rows = 2 * groups
    df = pd.DataFrame({
        "group": [f"g{i:06d}" for i in rng.permutation(rows) % groups],
        "year": rng.integers(2020, 2023, rows),
        "sales": rng.random(rows) * 1000,
    })
    view = q.Quadrille(framekeeper=Framekeeper(df, symbols={"df": df}, df_name="df"))
    view.test_set_rows(["group"])
    view._add_config(q.Columns)
    view.config_items[-1].columns_list.value = ["year"]
    view._add_config(q.Values)
    view.config_items[-1].dropdown.value = "sales"
    return view, df


def shown_bytes(view):
    (output,) = view.pivot_outlet.children
    return len(output.outputs[0]["data"]["text/html"].encode())


def run(groups, repeat):
    view, df = make_view(groups)
    code = view.get_code()
    assert code == "pd.pivot_table(df, index=['group'], columns=['year'], values='sales').style", code
    plain = best(lambda: pd.pivot_table(df, index=["group"], columns=["year"], values="sales"), repeat)
    shown = best(view.update_output, repeat)
    sent = shown_bytes(view)
    whole_styler = eval(code, {"pd": pd, "df": df})  # noqa: S307
    start = time.perf_counter()
    whole_bytes = len(whole_styler.to_html().encode())  # once: seconds for the larger table
    whole = time.perf_counter() - start
    print(f"groups={groups:>9,}")
    print(f"  view evaluation     {shown * 1e3:9.1f} ms   vs pandas pivot_table {plain * 1e3:8.1f} ms"
          f"   ratio {shown / plain:7.2f}")
    print(f"  HTML sent           {sent / 1e3:9.1f} kB   vs the whole table    {whole_bytes / 1e3:8.1f} kB"
          f"   (rendered in {whole * 1e3:.1f} ms)")


def main():
    env.DEACTIVATE_ASYNC_CALLS = True  # the evaluation runs here, where it is timed
    quick = "--quick" in sys.argv
    run(10**3, 3 if quick else 10)
    run(10**5, 1 if quick else 3)


if __name__ == "__main__":
    main()
