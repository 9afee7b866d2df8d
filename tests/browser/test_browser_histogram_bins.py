"""plotly.js in Chromium bins a histogram trace as the tests' emulation of it
(plotly_js_bins) does: the same bars holding the same rows, for the bins that
the histogram draws of values a few float steps apart (all of them) and for
bins whose edges plotly.js rounds away (rows left out)."""
from pathlib import Path

import numpy as np
import pandas as pd
import plotly

import vireolib as vro
import vireolib._environment as environment
from plotly_js_bins import plotly_js_bars
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.ovalis.binscope import Binscope
from vro_testing import find_widgets

PLOTLY_JS = Path(plotly.__file__).parent / "package_data" / "plotly.min.js"

# each trace drawn on its own: [middle, rows] of its bars, from the first
# that holds rows to the last
BARS = """async traces => {
    const drawn = [];
    for (const [x, start, end, size] of traces) {
        const div = document.createElement('div');
        document.body.appendChild(div);
        await Plotly.newPlot(div, [{type: 'histogram', x, xbins: {start, end, size}}]);
        drawn.push(div.calcdata[0].map(bar => [bar.p, bar.s]));
        Plotly.purge(div);
        div.remove();
    }
    return drawn;
}"""

EPS = np.finfo(float).eps
COLUMNS = {
    "0.3 three ways": [0.3, 0.1 + 0.2, 0.7 - 0.4, 0.3],
    "1 + k*eps": [1 + k * EPS for k in range(5)],
    "nanosecond times": pd.Series(pd.date_range("2024-01-01", periods=6, freq="300ns")).astype("int64"),
    "int64 ids near 2**62": np.array([2**62 + k for k in (0, 1, 700, 1500, 2049, 3000)]),
}
# bins plotly.js cannot step: a width below the floats' spacing at 0.3 and
# at 2**62, one below the 12th digit of 1 (each drops rows), and widths whose
# sums it rounds back to the decimals (0.47 + 73 * 0.007)
ROUNDED = [
    ([0.3, 0.1 + 0.2, 0.7 - 0.4, 0.3], 0.29999999999999993, 0.30000000000000004, 6e-18),
    ([2**62 + k for k in (0, 700, 1500, 3000)], 2**62, 2**62 + 3075, 150.0),
    ([1, 1 + 2e-14, 1 + 4e-14], 1, 1 + 5e-14, 1.2e-14),
    ([0.47 + 0.007 * k for k in range(74)], 0.47, 0.9845, 0.007),
]


def emulated(x, start, end, size):
    edges, counts = plotly_js_bars(x, start, end, size)
    filled = [i for i, count in enumerate(counts) if count]
    return [[(edges[i] + edges[i + 1]) / 2, counts[i]] for i in range(filled[0], filled[-1] + 1)]


def test_plotly_js_draws_the_emulated_bars(browser_context):
    environment.DEACTIVATE_ASYNC_CALLS = False
    traces, rows = [], []
    for values in COLUMNS.values():
        df = pd.DataFrame({"v": values})
        summary = vro.column_summary(df, "v")
        wait_for_asynchronous_calls()
        (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
        # as first built, then with Min typed (the bins of the limits)
        for typed in [None, float(sorted(set(df["v"]))[1])]:
            if typed is not None:
                view.min_value_input.value = typed
                wait_for_asynchronous_calls()
            trace = view.histogram_trace
            traces.append([[float(v) for v in trace.x], trace.xbins.start, trace.xbins.end, trace.xbins.size])
            rows.append(int(df["v"].between(view._state["limit_min"], view._state["limit_max"]).sum()))
    traces += [[[float(v) for v in x], start, end, size] for x, start, end, size in ROUNDED]
    page = browser_context.new_page()
    try:
        page.set_content("<html><body></body></html>")
        page.add_script_tag(path=str(PLOTLY_JS))
        drawn = page.evaluate(BARS, traces)
    finally:
        page.close()
    # (a whole number comes back as an int: its text, read as a float)
    drawn = [[[float(middle), rows] for middle, rows in bars] for bars in drawn]
    for trace, bars in zip(traces, drawn):
        assert bars == emulated(*trace), trace
    # the histogram's bins hold every row within its limits; the rounded ones lose rows
    assert [sum(count for _, count in bars) for bars in drawn[:len(rows)]] == rows
    assert [sum(count for _, count in bars) for bars in drawn[len(rows):]] == [1, 1, 1, 74]
