"""Cost of displaying a DataFrame with the display hook, next to pandas' own display.

The hook's display call should add only the widget tree and the name lookup
to what pandas does anyway (text and HTML repr); the interface is built later
in the background and is not part of the timed call. Printed: best-of-N
times and the ratio hook / plain for 10^3 and 10^6 rows, with 10 and 10^4
other names in the user's namespace.

Run:  python benchmarks/bench_notehook.py [--quick]
"""
import sys

import numpy as np
import pandas as pd

import vireolib.helper
from vireolib.setup import notehook
from vireolib.setup import user_symbols

from _timing import best


def main(quick=False):
    repeat = 3 if quick else 7
    notehook.display = lambda *args, **kwargs: None  # no front end: measure the kernel side only
    deferred = []
    vireolib.helper.execute_asynchronously = deferred.append  # the background build is not timed
    for rows in (10**3, 10**6):
        df = pd.DataFrame({"a": np.arange(rows), "b": np.random.default_rng(0).random(rows), "c": "text"})
        for names in (10, 10**4):
            namespace = {f"x{i}": i for i in range(names)}
            namespace["df"] = df
            user_symbols.get_user_symbols = lambda: namespace
            plain = best(lambda: notehook.pandas_display_df(df), repeat)
            hook = best(lambda: notehook.vireolib_display_df(df), repeat)
            deferred.clear()
            print(f"rows={rows:>8} names={names:>6}  plain {plain * 1e3:8.2f} ms  hook {hook * 1e3:8.2f} ms  ratio {hook / plain:5.2f}")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv)
