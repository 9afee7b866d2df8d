"""`vro.show(df)` on 10^4 and 10^6 rows × 20 columns, side by side.

Building the interface must cost a small constant beyond what pandas itself
does for the frame: the frame is neither copied nor serialised into the
widget (the grid ships only the rows in view, on request). For each size it
times, best of several runs:
  - `show(df)` (frame manager, tab section, wrangler with grid, search and
    history line), next to `df.copy()` (a ratio well below 1 for the large
    frame shows that nothing of the size of the frame is made);
  - the same next to `df.head(15).to_dict()`, the rows the grid shows first.
The growth of `show` from the small to the large frame is printed last: it
should stay close to 1.

The wrangler pauses 0.2 s before it moves the keyboard focus when its tab is
selected (also once while `show` builds it); that fixed pause is switched off
here so that the widget work itself is measured.

Run:  python benchmarks/bench_show.py [--quick]
"""
import sys

import numpy as np
import pandas as pd

import vireolib
import vireolib.setup.user_symbols as user_symbols

from _timing import best


def make_frame(rows):
    rng = np.random.default_rng(0)
    columns = {}
    for i in range(20):
        kind = i % 4
        if kind == 0:
            columns[f"int_{i}"] = rng.integers(0, 1000, rows)
        elif kind == 1:
            columns[f"float_{i}"] = rng.random(rows)
        elif kind == 2:
            columns[f"text_{i}"] = pd.Series(rng.integers(0, 50, rows)).map("item {}".format)
        else:
            columns[f"when_{i}"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), "s")
    return pd.DataFrame(columns)


def run(rows, repeat, namespace):
    df = make_frame(rows)
    namespace.clear()
    namespace["df"] = df
    ui = vireolib.show(df).children[1]
    wrangler = ui.tab_windows[0].tab_viewable
    assert wrangler.framekeeper.get_current_df() is df  # taken as it is, not copied

    show = best(lambda: vireolib.show(df), repeat)
    copy = best(df.copy, repeat)
    head = best(lambda: df.head(15).to_dict(), repeat)
    print(f"rows={rows:>10,} x 20 columns")
    print(f"  vro.show(df)               {show * 1e3:9.2f} ms")
    print(f"  df.copy()                  {copy * 1e3:9.2f} ms   show/copy  {show / copy:8.3f}")
    print(f"  df.head(15).to_dict()      {head * 1e3:9.2f} ms   show/head  {show / head:8.1f}")
    return show


def main():
    quick = "--quick" in sys.argv
    repeat = 3 if quick else 7
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    import vireolib.wrangler as wrangler_module

    wrangler_module.time = type("NoPause", (), {"sleep": staticmethod(lambda seconds: None)})
    vireolib.show(make_frame(10))  # warm-up: imports and first widget classes
    small = run(10**4, repeat, namespace)
    large = run(10**6, repeat, namespace)
    print(f"show(10^6 rows) / show(10^4 rows): {large / small:.2f}  (100x the rows)")


if __name__ == "__main__":
    main()
