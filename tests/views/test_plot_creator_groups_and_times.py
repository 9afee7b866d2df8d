"""The plot creator draws a categorical column's groups in the order of its
categories (intervals in their bounds' order) in the figure shown and in its
copied code; it draws categories of bytes as their reprs; and times with a
zone reach the browser as times."""
import json

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

from test_plot_creator import CopiedCodes, open_plot_creator, pick, shown  # noqa: F401
from vro_testing import serialize_as_a_kernel_sends
from wrangler_support import wrangler_env, wrangler_worker  # noqa: F401


def test_times_with_a_zone_reach_the_browser_as_times(open_plot_creator):  # noqa: F811
    df = pd.DataFrame({"when": pd.date_range("2021-03-28", periods=4, freq="D", tz="Europe/Berlin"),
                       "n": [1.0, 3.0, 2.0, 4.0]})
    ui, creator = open_plot_creator(df.copy())
    pick(creator, "XAxis", "when")
    pick(creator, "YAxisWithSingleColumn", "n")
    ui.settle()
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget)
    messages = []
    serialize_as_a_kernel_sends([figure], messages=messages)
    (state,) = [json.loads(message)["data"]["state"] for message in messages]
    (trace,) = state["_widget_data"]
    # as plotly's own JSON writes them (the times of the zone, without it)
    assert [x[:19] for x in trace["x"]] == ["2021-03-28T00:00:00", "2021-03-29T00:00:00",
                                            "2021-03-30T00:00:00", "2021-03-31T00:00:00"]
    assert pd.to_datetime(trace["x"]).equals(pd.to_datetime(json.loads(figure.to_json())["data"][0]["x"]))
    codes = CopiedCodes(df)
    codes.add(creator, "zoned times on x")
    codes.check()


_rng = np.random.default_rng(0)
GROUPS = pd.DataFrame({
    "lvl": pd.Categorical(_rng.choice(["low", "mid", "high"], 60), categories=["low", "mid", "high"], ordered=True),
    "bin": pd.cut(_rng.normal(size=60) * 100, [-1000, -50, 5, 10, 100, 1000]),
    # (a category that no row holds is drawn nowhere)
    "size": pd.Categorical(_rng.choice(["S", "M", "XL", None], 60), categories=["XL", "S", "XXL", "M"]),
    "n": _rng.normal(size=60), "m": _rng.normal(size=60),
})
ORDERS = {
    "lvl": ["low", "mid", "high"],
    "bin": ["(-1000, -50]", "(-50, 5]", "(5, 10]", "(10, 100]", "(100, 1000]"],
    "size": ["XL", "S", "M", "<NA>"],
}
# (figure type, properties): a categorical on x, as the colour and as facets
ORDERED_FIGURES = {
    "bars of levels by bins": ("Bar chart", [("XAxis", "lvl", "singleselect"),
                                             ("YAxisWithMultipleColumns", ["n"], "columns"),
                                             ("Color", "bin", "singleselect")]),
    "boxes of bins": ("Box plot", [("XAxis", "bin", "singleselect"), ("YAxisWithSingleColumn", "n", "singleselect"),
                                   ("Color", "size", "singleselect")]),
    "facets of levels": ("Scatter plot", [("XAxis", "n", "singleselect"), ("YAxisWithSingleColumn", "m", "singleselect"),
                                          ("FacetColumn", "lvl", "singleselect"), ("FacetRow", "size", "singleselect")]),
    "histogram of bins": ("Histogram", [("XAxis", "bin", "singleselect"), ("Color", "lvl", "singleselect")]),
}


def drawn_in_order(figure):
    """Whether every order the figure shows (trace names in legend order,
    categories along each axis, facet titles left to right and top to
    bottom) keeps the order of each column's groups."""
    shown = [[trace.name for trace in figure.data]]
    shown += [list(axis.categoryarray) for name, axis in figure.layout.to_plotly_json().items()
              if name.startswith(("xaxis", "yaxis")) and axis.get("categoryarray") is not None
              for axis in [figure.layout[name]]]
    notes = [(note.x, -note.y, note.text.split("=", 1)[-1]) for note in figure.layout.annotations]
    shown += [[text for *_, text in sorted(notes)], [text for _, _, text in sorted(notes, key=lambda n: (n[1], n[0]))]]
    for texts in shown:
        texts = list(dict.fromkeys(str(text) for text in texts))
        for order in ORDERS.values():
            found = [text for text in texts if text in order]
            if found != sorted(found, key=order.index):
                return False
    return True


@pytest.mark.parametrize("case", ORDERED_FIGURES)
def test_the_groups_of_categories_are_drawn_in_their_order_and_so_is_the_copied_code(open_plot_creator, case):  # noqa: F811
    figure_type, choices = ORDERED_FIGURES[case]
    ui, creator = open_plot_creator(GROUPS.copy())
    creator.set_figure_type(figure_type)
    for name, value, widget in choices:
        pick(creator, name, value, widget)
    ui.settle()
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget), case
    assert drawn_in_order(figure), case
    assert "XXL" not in figure.to_json()
    codes = CopiedCodes(GROUPS)
    codes.add(creator, case)
    codes.check()  # the copied code, run fresh, draws the same traces
    assert "category_orders=" in codes.pieces[0][2]
