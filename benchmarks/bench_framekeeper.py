"""Frame manager overhead next to plain pandas, on 10^5 and 10^7 rows.

For each size it times, best of several runs:
  - Framekeeper construction of a tidy frame, next to `df.copy()` (a ratio far
    below 1 shows that the frame is taken as it is, not copied);
  - construction + one step + code export, next to the same pandas operation
    alone (the frame manager's own work should vanish: ratio close to 1);
  - construction of an untidy frame (named index), next to the pandas calls
    that normalise it by hand (`copy` + `reset_index`).

Run:  python benchmarks/bench_framekeeper.py [--quick]
"""
import sys

import numpy as np
import pandas as pd

from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_NEW, DF_OLD

from _timing import best

STEP_CODE = f"{DF_NEW} = {DF_OLD}.assign(c={DF_OLD}['a'] * 2)"


class Step:
    """An executed step as the frame manager sees it."""

    def __init__(self, result_df):
        self.result = {
            "result_df": result_df,
            "description": "Add column c",
            "code": STEP_CODE,
            "type": "Step",
            "old_df_name": "df",
            "new_df_name": "df",
            "preview_columns_selection": None,
        }


def pandas_step(df):
    return df.assign(c=df["a"] * 2)


def framekeeper_step(df, symbols):
    fk = Framekeeper(df, symbols, df_name="df")
    fk.update_transformation(Step(pandas_step(fk.get_current_df())))
    return fk.get_transformations_code()


def run(rows, repeat):
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"a": rng.integers(0, 1000, rows), "b": rng.random(rows)})
    symbols = {"df": df}
    assert Framekeeper(df, symbols, df_name="df").df is df  # no copy

    construct = best(lambda: Framekeeper(df, symbols, df_name="df"), repeat)
    copy = best(df.copy, repeat)
    full = best(lambda: framekeeper_step(df, symbols), repeat)
    plain = best(lambda: pandas_step(df), repeat)

    untidy = df.set_index(pd.Index(np.arange(rows), name="id"))
    untidy_fk = best(lambda: Framekeeper(untidy, {"untidy": untidy}, df_name="untidy"), repeat)
    untidy_pd = best(lambda: untidy.copy().reset_index(), repeat)

    print(f"rows={rows:>11,}")
    print(f"  construct tidy frame      {construct * 1e3:9.3f} ms   vs df.copy() {copy * 1e3:9.3f} ms"
          f"   ratio {construct / copy:8.4f}")
    print(f"  construct + step + export {full * 1e3:9.3f} ms   vs pandas    {plain * 1e3:9.3f} ms"
          f"   ratio {full / plain:8.3f}")
    print(f"  construct untidy frame    {untidy_fk * 1e3:9.3f} ms   vs pandas    {untidy_pd * 1e3:9.3f} ms"
          f"   ratio {untidy_fk / untidy_pd:8.3f}")


def main():
    quick = "--quick" in sys.argv
    run(10**5, 20)
    if not quick:
        run(10**7, 3)


if __name__ == "__main__":
    main()
