"""`vro.show(df)` on 10^4, 10^6 and 10^7 rows × 20 columns, side by side.

Building the interface must cost a small constant beyond what pandas itself
does for the frame: the frame is neither copied nor serialised into the
widget (the grid ships only the rows in view, on request). For each size it
times, best of several runs:
  - `show(df)` (frame manager, tab section, wrangler with grid, search and
    history line), next to `df.copy()` (a ratio well below 1 for the large
    frame shows that nothing of the size of the frame is made);
  - the same next to `df.head(15).to_dict()`, the rows the grid shows first.
The growth of `show` from the smallest frame to each larger one is printed
last: it should stay close to 1.

The wrangler pauses 0.2 s before it moves the keyboard focus when its tab is
selected (also once while `show` builds it); that fixed pause is switched off
here so that the widget work itself is measured.

Run:  python benchmarks/bench_show.py [--quick]   (the 10^7-row frame needs about 2 GB)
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
            words = np.array([f"item {k}" for k in range(50)], dtype=object)
            columns[f"text_{i}"] = words[rng.integers(0, 50, rows)]
        else:
            columns[f"when_{i}"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**6, rows), "s")
    return pd.DataFrame(columns)


def run(rows, repeat, namespace):
    """The timings (seconds) of one frame size."""
    df = make_frame(rows)
    namespace.clear()
    namespace["df"] = df
    ui = vireolib.show(df).children[1]
    wrangler = ui.tab_windows[0].tab_viewable
    assert wrangler.framekeeper.get_current_df() is df  # taken as it is, not copied

    timings = {
        "show": best(lambda: vireolib.show(df), repeat),
        "copy": best(df.copy, repeat),
        "head": best(lambda: df.head(15).to_dict(), repeat),
    }
    namespace.clear()
    return timings


def main():
    quick = "--quick" in sys.argv
    repeat = 3 if quick else 7
    namespace = {}
    user_symbols.get_user_symbols = lambda: namespace
    import vireolib.wrangler as wrangler_module

    wrangler_module.time = type("NoPause", (), {"sleep": staticmethod(lambda seconds: None)})
    vireolib.show(make_frame(10))  # warm-up: imports and first widget classes
    sizes = [10**4, 10**6, 10**7]
    results = [run(rows, repeat, namespace) for rows in sizes]

    def row(title, values):
        print(f"{title:<28}" + "".join(f"{v:>14}" for v in values))

    row("rows x 20 columns", [f"{rows:,}" for rows in sizes])
    row("vro.show(df)  ms", [f"{r['show'] * 1e3:.2f}" for r in results])
    row("df.copy()  ms", [f"{r['copy'] * 1e3:.2f}" for r in results])
    row("df.head(15).to_dict()  ms", [f"{r['head'] * 1e3:.2f}" for r in results])
    row("show / copy", [f"{r['show'] / r['copy']:.3f}" for r in results])
    row("show / head", [f"{r['show'] / r['head']:.1f}" for r in results])
    row("show / show(10^4 rows)", [f"{r['show'] / results[0]['show']:.2f}" for r in results])


if __name__ == "__main__":
    main()
