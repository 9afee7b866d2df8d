"""The copied code of a column's histogram draws the bars that the view draws,
counted by plotly.js itself in Chromium: every value within the limits, those
on the upper limit too, and none above it."""
import json
import os
import subprocess
import sys

import pandas as pd
import plotly
import pytest

import vireolib as vro
import vireolib.helper as helper
from vireolib.ovalis.binscope import Binscope
from vro_testing import find_widgets

PLOTLY_JS = os.path.join(os.path.dirname(plotly.__file__), "package_data", "plotly.min.js")

# the bars plotly.js draws within the figure's x range (the whole bar or the
# part up to the range's end): (centre, count) of each bar that holds values
DRAWN_BARS = """async (figure) => {
    const plot = document.getElementById('plot');
    await Plotly.newPlot(plot, figure.data, figure.layout);
    const [low, high] = plot._fullLayout.xaxis.range;
    const half = plot._fullData[0].xbins.size / 2;
    return plot.calcdata[0].filter(bar => bar.s > 0 && bar.p - half < high && bar.p + half > low)
                           .map(bar => [Math.round(bar.p * 1e6) / 1e6, bar.s]);
}"""

# a fresh interpreter that holds the user's frame only runs the copied code
FRESH_RUN = """
import pickle, sys
with open(sys.argv[1], "rb") as stored:
    df, code = pickle.load(stored)
namespace = {"df": df}
exec(code.replace("go.Figure(", "fig = go.Figure(", 1), namespace)
print(namespace["fig"].to_json())
"""


@pytest.fixture(scope="module")
def plotly_page(browser_context):
    page = browser_context.new_page()
    page.set_content("<div id='plot' style='width:500px;height:300px'></div>")
    page.add_script_tag(path=PLOTLY_JS)
    yield page
    page.close()


def drawn_bars(page, figure_json):
    return page.evaluate(DRAWN_BARS, json.loads(figure_json))


def run_fresh(tmp_path, df, code):
    import pickle

    stored = tmp_path / "code.pickle"
    stored.write_bytes(pickle.dumps((df, code)))
    result = subprocess.run([sys.executable, "-c", FRESH_RUN, str(stored)], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


def set_bin_width(view, width):
    view.bin_width_input.value = width


def set_limits(view, lower, upper):
    view.min_value_input.value = lower
    view.max_value_input.value = upper


@pytest.mark.parametrize("values, event, drawn", [
    # the largest value lies on the last bin edge
    ([1, 2, 3, 4, 5] * 10, None, 50),
    ([0.5, 1, 1, 2.5, 2.5, 2.5], None, 6),
    (list(range(101)), None, 101),
    # after the user changes the bins, the largest value is still drawn
    ([1, 2, 3, 4, 5] * 10, (set_bin_width, 0.5), 50),
    (list(range(101)), (set_bin_width, 10), 101),
    # limits within the column: the bins (of width 2.5) from 10 up to the one
    # that holds 50, [50, 52.5), which holds 50 only: the values 10 to 50
    (list(range(101)), (set_limits, 10.0, 50.0), 41),
    # Max inside a bin: its bin holds the values up to Max, none above
    (list(range(101)), (set_limits, 0.0, 52.0), 53),
    # the largest value inside a bin, not on an edge
    ([0.1 * i for i in range(37)], None, 37),
])
def test_copied_histogram_code_draws_the_bars_of_the_view(plotly_page, tmp_path, values, event, drawn):
    df = pd.DataFrame({"x": values})
    summary = vro.column_summary(df, "x")
    helper.wait_for_asynchronous_calls()
    (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
    if event is not None:
        event[0](view, *event[1:])
        helper.wait_for_asynchronous_calls()
    code = view.copy_code_button.copy_string
    shown = drawn_bars(plotly_page, view.fig_widget.to_json())
    copied = drawn_bars(plotly_page, run_fresh(tmp_path, df, code))
    assert sum(count for _, count in shown) == drawn, shown
    assert copied == shown
