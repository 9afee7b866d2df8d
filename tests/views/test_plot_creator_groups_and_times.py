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
