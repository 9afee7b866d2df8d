"""Shared plots of the exploration views: plots of two category columns.

Each plot is called with a frame, a first and a second column label and
further keyword arguments (ignored), and returns a widget.
"""
import html

import ipywidgets as widgets

from vireolib._labels import label_text
from vireolib.ovalis.constants import BAR_OPACITY, MULTIPLOT_FIGURE_HEIGHT, PLOTLY_BACKGROUND


def _labels(values):
    return [str(value) for value in values]


def _crosstab(df, x, y):
    """The counts of the groups of `y` (columns) within those of `x` (rows),
    each written as its text: sorted by text, categories in their order and
    intervals by their bounds."""
    import pandas as pd

    from vireolib._labels import column_of
    from vireolib._texts import as_texts, group_order, in_group_order

    x_values, y_values = column_of(df, x), column_of(df, y)
    table = pd.crosstab(as_texts(x_values), as_texts(y_values))
    try:
        table = table.sort_index().sort_index(axis=1)
    except TypeError:  # texts mixed with other labels: as they come
        pass
    return table.reindex(index=in_group_order(table.index, group_order(x_values)),
                         columns=in_group_order(table.columns, group_order(y_values)))


def _figure(traces, layout):
    from vireolib.widgets.figure import FigureWidget

    layout = dict(layout)
    layout.update(PLOTLY_BACKGROUND)
    return FigureWidget(data=traces, layout=layout)


def _title(x, y):
    return f"{html.escape(label_text(x))} and {html.escape(label_text(y))}"


def stacked_bar_chart_sorted_by_x(df, x, y, **kwargs):
    """Bars of the values of `x` (in their sorted order, categories in
    theirs), each stacked by the values of `y`."""
    import plotly.graph_objs as go

    table = _crosstab(df, x, y)
    traces = [
        go.Bar(x=_labels(table.index), y=table[column].tolist(), name=label_text(column), opacity=BAR_OPACITY)
        for column in table.columns
    ]
    layout = {
        "barmode": "stack",
        "height": MULTIPLOT_FIGURE_HEIGHT,
        "xaxis": {"title": {"text": label_text(x)}, "type": "category"},
        "yaxis": {"title": {"text": "count"}},
        "legend": {"title": {"text": label_text(y)}},
    }
    return _figure(traces, layout)


def mosaic_plot(df, x, y, **kwargs):
    """Shares of the values of `y` within each value of `x` (stacked to 100%)."""
    import plotly.graph_objs as go

    table = _crosstab(df, x, y)
    shares = table.div(table.sum(axis=1).where(lambda total: total != 0), axis=0).fillna(0) * 100
    traces = [
        go.Bar(x=_labels(shares.index), y=shares[column].tolist(), name=label_text(column), opacity=BAR_OPACITY)
        for column in shares.columns
    ]
    layout = {
        "barmode": "stack",
        "height": MULTIPLOT_FIGURE_HEIGHT,
        "xaxis": {"title": {"text": label_text(x)}, "type": "category"},
        "yaxis": {"title": {"text": f"share of {label_text(y)} (%)"}, "range": [0, 100]},
        "legend": {"title": {"text": label_text(y)}},
    }
    return _figure(traces, layout)


def _count_heatmap(df, x, y):
    import plotly.graph_objs as go

    table = _crosstab(df, y, x)
    trace = go.Heatmap(
        x=_labels(table.columns), y=_labels(table.index), z=table.values.tolist(), colorscale="Blues"
    )
    layout = {
        "height": MULTIPLOT_FIGURE_HEIGHT,
        "xaxis": {"title": {"text": label_text(x)}, "type": "category"},
        "yaxis": {"title": {"text": label_text(y)}, "type": "category"},
    }
    return _figure([trace], layout)


def _augplot(df, x, y, heading):
    box = widgets.VBox(
        [widgets.HTML(value=f"<b>{heading}</b>: {_title(x, y)}"), mosaic_plot(df, x, y), _count_heatmap(df, x, y)]
    )
    box.add_class("vireolib-augplot")
    return box


def cat2_to_cat10_augplot(df, x, y, **kwargs):
    """Plots of a two-value column against a column of few categories."""
    return _augplot(df, x, y, "Shares and counts")


def cat10_to_cat2_augplot(df, x, y, **kwargs):
    """Plots of a column of few categories against a two-value column."""
    return _augplot(df, x, y, "Shares and counts")


def cat10_to_cat10_augplot(df, x, y, **kwargs):
    """Plots of two columns of few categories."""
    return _augplot(df, x, y, "Shares and counts")


__all__ = [
    "stacked_bar_chart_sorted_by_x",
    "mosaic_plot",
    "cat2_to_cat10_augplot",
    "cat10_to_cat2_augplot",
    "cat10_to_cat10_augplot",
]
