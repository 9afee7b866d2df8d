"""The static image of a column's histogram, as Chromium draws it: a column
of subnormal numbers (too narrow an axis for plotly.js) shows a bar of the
right height for every bin that holds values."""
import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.ovalis.binscope import Binscope
from vro_testing import find_widgets

# the heights on screen of the patches of a matplotlib SVG after the figure's
# and the axes' backgrounds: the bars, then the axes' four spines
BAR_HEIGHTS = """() => [...document.querySelectorAll('g[id^="patch_"]')].slice(2)
    .map(bar => bar.getBoundingClientRect().height)"""


def test_subnormal_numbers_show_their_bars(browser_context):
    environment.DEACTIVATE_ASYNC_CALLS = False
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"tiny": rng.integers(1, 50, 400) * 5e-324})
    summary = vro.column_summary(df, "tiny")
    wait_for_asynchronous_calls()
    (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
    (output,) = view.fig_widget.outputs
    page = browser_context.new_page()
    try:
        page.set_content(output["data"]["image/svg+xml"])
        heights = page.evaluate(BAR_HEIGHTS)
    finally:
        page.close()
    # the counts of the view's bins, from its own drawing
    view._create_seaborn_plot()
    wait_for_asynchronous_calls()
    (axes,) = view.seaborn_figure.axes
    counts = [bar.get_height() for bar in axes.patches]
    assert sum(counts) == len(df) and len(heights) == len(counts) + 4
    heights = heights[:len(counts)]
    tallest = max(heights)
    assert tallest > 50
    assert np.allclose(np.asarray(heights) / tallest, np.asarray(counts) / max(counts), atol=0.02)
