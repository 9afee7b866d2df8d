"""Time-series views of the exploration module."""
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd


def _figure(traces, layout):
    from vireolib.ovalis.constants import PLOTLY_BACKGROUND
    from vireolib.widgets.figure import FigureWidget

    layout = dict(layout)
    layout.update(PLOTLY_BACKGROUND)
    return FigureWidget(data=traces, layout=layout)


def _heading(text):
    return widgets.HTML(value=f"<h4>{text}</h4>")


class UnivariateTimeseriesPlot(widgets.VBox):
    """Number of rows per point in time of one datetime column."""

    def __init__(self, df, column, **kwargs):
        import plotly.graph_objs as go

        super().__init__()
        self.add_class("vireolib-timeseries-plot")
        counts = df[column].dropna().value_counts().sort_index()
        # the points in time as ISO texts (plotly.js reads them as local
        # times): one numpy call instead of plotly checking every Timestamp
        times = counts.index.tz_localize(None) if counts.index.tz is not None else counts.index
        times = np.datetime_as_string(times.to_numpy(), unit="auto")
        self.figure = _figure(
            [go.Scatter(x=times, y=counts.to_numpy(), mode="lines+markers", name="count")],
            {"xaxis": {"title": {"text": str(column)}}, "yaxis": {"title": {"text": "count of rows"}},
             "height": 350},
        )
        self.children = [_heading(f"Rows over time of {html.escape(str(column))}"), self.figure]


class BivariateTimeseriesPlot(widgets.VBox):
    """Values of column `y` over the datetime column `x`: a line of a numeric
    column, counts per category over time otherwise."""

    def __init__(self, df, x, y, **kwargs):
        import plotly.graph_objs as go
        from pandas.api.types import is_bool_dtype, is_numeric_dtype

        super().__init__()
        self.add_class("vireolib-timeseries-plot")
        frame = df[[x, y]].dropna(subset=[x]).sort_values(x) if x != y else df[[x]].dropna().sort_values(x)
        if x != y and is_numeric_dtype(frame[y]) and not is_bool_dtype(frame[y]):
            traces = [go.Scatter(x=frame[x].tolist(), y=frame[y].tolist(), mode="lines", name=str(y))]
            y_title = str(y)
        else:
            values = frame[y].astype(str) if x != y else frame[x].astype(str)
            table = frame.groupby([frame[x], values]).size().unstack(fill_value=0)  # pd.crosstab, faster
            # arrays, not lists: plotly takes them over whole instead of
            # checking and copying each of the (sample's) points
            times = table.index.to_numpy()
            traces = [go.Scatter(x=times, y=table[column].to_numpy(), mode="lines", name=str(column))
                      for column in list(table.columns)[:20]]
            y_title = "count of rows"
        self.figure = _figure(
            traces, {"xaxis": {"title": {"text": str(x)}}, "yaxis": {"title": {"text": y_title}}, "height": 350}
        )
        self.children = [
            _heading(f"{html.escape(str(y))} over {html.escape(str(x))}"),
            self.figure,
        ]
