"""Time-series views of the exploration module."""
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd

from vireolib._labels import column_of, label_text, same_columns
from vireolib._texts import as_texts, group_order, in_group_order
from vireolib.ovalis.utils import columns_by_label


def _figure(traces, layout):
    from vireolib.ovalis.constants import PLOTLY_BACKGROUND
    from vireolib.widgets.figure import FigureWidget

    layout = dict(layout)
    layout.update(PLOTLY_BACKGROUND)
    return FigureWidget(data=traces, layout=layout)


def _heading(text):
    return widgets.HTML(value=f"<h4>{text}</h4>")


def _time_texts(times):
    """The points in time as ISO texts of their wall-clock time (plotly.js
    reads them as local times), made in one numpy call: plotly would check
    and copy every Timestamp, and sends an array of datetime64 as numbers.
    Held as Python texts, made once: the traces of a figure that share the
    times share them (plotly makes Python texts of a numpy text array for
    each trace it is given to)."""
    times = pd.DatetimeIndex(times)
    if times.tz is not None:
        times = times.tz_localize(None)
    return np.datetime_as_string(times.to_numpy(), unit="auto").astype(object)


# lines drawn of the values of a column that is no number
MAX_LINES = 20


def _counts_over_time(times, values):
    """Rows per point in time (rows: the distinct `times` of the rows with a
    value) of each of the MAX_LINES most frequent values of `values` as text,
    most frequent first (categories in their order), and the number of values left out.  Missing values
    are no value.  Only the rows of the values drawn are counted, so the table
    stays as small as the lines drawn, whatever the number of distinct values
    (a timestamp or a text of thousands of values)."""
    complete = values.notna()
    order = group_order(values)
    times, values = times[complete], as_texts(values[complete])
    # most frequent first; equally frequent values in text order
    frequencies = values.value_counts().rename_axis("value").reset_index(name="rows")
    frequencies = frequencies.sort_values(["rows", "value"], ascending=[False, True], kind="stable")
    # the lines of categories in the order of the categories (see group_order)
    shown = pd.Index(in_group_order(frequencies["value"].iloc[:MAX_LINES], order), dtype=frequencies["value"].dtype)
    drawn = values.isin(shown)
    counts = values[drawn].groupby([times[drawn], values[drawn]]).size().unstack(fill_value=0)  # pd.crosstab, faster
    table = counts.reindex(index=pd.Index(times.drop_duplicates()).sort_values(), columns=shown, fill_value=0)
    return table, len(frequencies) - len(shown)


class UnivariateTimeseriesPlot(widgets.VBox):
    """Number of rows per point in time of one datetime column."""

    def __init__(self, df, column, statistics=None, labels=None, **kwargs):
        import plotly.graph_objs as go

        from vireolib._labels import label_at

        super().__init__()
        # a frame with labels of a view's own comes with the user's labels
        shown = column if labels is None else label_at(labels, column)
        self.add_class("vireolib-timeseries-plot")
        # the value counts of the whole column that a summary's tabs share
        counts = column_of(df, column).dropna().value_counts() if statistics is None else statistics.value_counts()
        counts = counts.sort_index()
        self.figure = _figure(
            [go.Scatter(x=_time_texts(counts.index), y=counts.to_numpy(), mode="lines+markers", name="count")],
            {"xaxis": {"title": {"text": label_text(shown)}}, "yaxis": {"title": {"text": "count of rows"}},
             "height": 350},
        )
        self.children = [_heading(f"Rows over time of {html.escape(label_text(shown))}"), self.figure]


class BivariateTimeseriesPlot(widgets.VBox):
    """Values of column `y` over the datetime column `x`: a line of a numeric
    column, counts per category over time otherwise."""

    def __init__(self, df, x, y, **kwargs):
        import plotly.graph_objs as go
        from pandas.api.types import is_bool_dtype, is_numeric_dtype

        super().__init__()
        self.add_class("vireolib-timeseries-plot")
        # the pair's columns by position (0 and False are two columns)
        one = same_columns(df.columns, x, y)
        frame = columns_by_label(df, [x] if one else [x, y])
        frame = frame[frame.iloc[:, 0].notna().to_numpy()]
        frame = frame.iloc[frame.iloc[:, 0].reset_index(drop=True).sort_values().index]
        times, values = frame.iloc[:, 0], frame.iloc[:, -1]
        if not one and is_numeric_dtype(values) and not is_bool_dtype(values):
            numbers = values.to_numpy(dtype=float, na_value=np.nan)  # NaN travels in a binary buffer
            traces = [go.Scatter(x=_time_texts(times), y=numbers, mode="lines", name=label_text(y))]
            y_title = label_text(y)
            left_out = 0
        else:
            table, left_out = _counts_over_time(times, values)
            times = _time_texts(table.index)
            traces = [go.Scatter(x=times, y=table[column].to_numpy(), mode="lines", name=label_text(column))
                      for column in table.columns]
            y_title = "count of rows"
        self.figure = _figure(
            traces, {"xaxis": {"title": {"text": label_text(x)}}, "yaxis": {"title": {"text": y_title}}, "height": 350}
        )
        children = [_heading(f"{html.escape(label_text(y))} over {html.escape(label_text(x))}")]
        if left_out:
            children.append(widgets.HTML(
                value=f"The {len(traces)} most frequent values are drawn; {left_out:,} other "
                      f"value{'s are' if left_out > 1 else ' is'} left out."))
        self.children = [*children, self.figure]
