"""The groups of a categorical column are drawn in the order of its
categories (ordered or not), pd.cut's intervals in the order of their
bounds: every axis, legend, crosstab and heatmap of every tab of a pair view
and of a column summary, opened as a user opens them with the background
worker on, each state packed as a kernel packs it."""
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib as vro
from vro_testing import find_widgets, serialize_as_a_kernel_sends

from test_odd_columns_on_the_worker import _render_reducers, assert_shown_cleanly, every_page

_rng = np.random.default_rng(0)
GROUPS = pd.DataFrame({
    "lvl": pd.Categorical(_rng.choice(["low", "mid", "high"], 200), categories=["low", "mid", "high"], ordered=True),
    "bin": pd.cut(_rng.normal(size=200) * 100, [-1000, -50, 5, 10, 100, 1000]),
    "size": pd.Categorical(_rng.choice(["S", "M", "XL"], 200), categories=["XL", "S", "M"]),
    "g": _rng.choice(list("uvw"), 200), "n": _rng.normal(size=200),
    "when": pd.date_range("2021-01-01", periods=200, freq="D"),
})
ORDERS = {
    "lvl": ["low", "mid", "high"],
    "bin": ["(-1000, -50]", "(-50, 5]", "(5, 10]", "(10, 100]", "(100, 1000]"],
    "size": ["XL", "S", "M"],
}


def orders_kept(texts):
    """Whether the groups among `texts` of each column come in its order."""
    texts = list(dict.fromkeys(str(text) for text in texts))
    for order in ORDERS.values():
        found = [text for text in texts if text in order]
        if len(found) > 1 and found != sorted(found, key=order.index):
            return False
    return True


def drawn_orders(figure):
    """What a figure shows in an order: each trace's categories along x and
    y, and the trace names in legend order."""
    shown = [[trace.name for trace in figure.data]]
    for trace in figure.data:
        for axis in ("x", "y"):
            values = getattr(trace, axis, None)
            if values is not None and trace.type in ("bar", "box", "violin", "heatmap"):
                shown.append(list(np.asarray(values, dtype=object).ravel()))
    for axis in ("xaxis", "yaxis"):
        array = figure.layout[axis].categoryarray
        if array is not None:
            shown.append(list(array))
    return shown


@pytest.mark.parametrize("x, y", [("lvl", "g"), ("g", "lvl"), ("bin", "n"), ("n", "bin"), ("lvl", "bin"),
                                  ("size", "n"), ("size", "lvl"), ("lvl", None), ("bin", None),
                                  ("when", "lvl"), ("when", "bin")])
def test_the_groups_of_categories_are_drawn_in_their_order(x, y):
    view, texts, caught = every_page(lambda: vro.plot(GROUPS, x) if y is None else vro.plot(GROUPS, x, y),
                                     depth=3)
    _render_reducers(view)
    assert_shown_cleanly(texts, caught)
    figures = find_widgets(view, lambda w: isinstance(w, go.FigureWidget))
    assert figures
    for figure in figures:
        for shown in drawn_orders(figure):
            assert orders_kept(shown), shown
    assert serialize_as_a_kernel_sends() > 0
