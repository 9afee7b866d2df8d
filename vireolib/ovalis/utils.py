"""Plotting utilities of the exploration views: binning, heatmap data, bar
traces, sliders and small texts."""
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd


def value_counts(series):
    """Counts of the distinct values of `series` (missing values included),
    indexed by value, in the order of the groups (sorted values; values that
    cannot be ordered against each other keep the order of first appearance)."""
    counts = series.value_counts(dropna=False, sort=False)
    try:
        return counts.sort_index()
    except TypeError:  # e.g. texts mixed with numbers
        return counts


def set_zero_to_nan(values):
    """A float array of `values` whose zeros are NaN (empty heatmap tiles)."""
    array = np.array(values, dtype=float)
    array[array == 0] = np.nan
    return array


def link(address, label):
    """HTML text of a link that opens in a new browser tab."""
    return (
        f'<a href="{html.escape(str(address), quote=True)}" target="_blank" rel="noopener noreferrer">'
        f"{html.escape(str(label))}</a>"
    )


def _user_info_when_one_column_is_id(column):
    """A note that `column` identifies rows, so it predicts nothing."""
    from vireolib.helper import notification

    return notification(
        f"The column <b>{html.escape(str(column))}</b> seems to be an ID column: every value is unique, "
        "so it cannot predict or be predicted by another column.",
        type="info",
    )


def _bin_edges(series, n_bins):
    values = pd.to_numeric(series, errors="coerce").dropna()
    if values.empty:
        return np.linspace(0.0, 1.0, int(n_bins) + 1)
    low, high = float(values.min()), float(values.max())
    if low == high:
        low, high = low - 0.5, high + 0.5
    return np.linspace(low, high, int(n_bins) + 1)


def get_lower_bounds_of_bins(bins):
    """The lower bound of each bin (interval or edge pair), in order."""
    bounds = []
    for item in bins:
        left = getattr(item, "left", None)
        bounds.append(item if left is None else left)
    return bounds


def _binned(series, n_bins):
    edges = _bin_edges(series, n_bins)
    return pd.cut(series, bins=edges, include_lowest=True), edges


def compute_numeric_to_numeric_heatmap_data(df, x, y, n_bins, frequencies=True):
    """Bins of `x` and `y` (`n_bins` is the list [x bins, y bins]) with their
    counts, and the cell matrix (rows: y bins): with `frequencies` (the
    default) the share of each cell within its x bin, else row counts."""
    frame = df[[x, y]].dropna() if x != y else df[[x]].dropna()
    x_values = frame[x]
    y_values = frame[y] if x != y else frame[x]
    x_binned, _ = _binned(x_values, n_bins[0])
    y_binned, _ = _binned(y_values, n_bins[1])
    x_bins = list(x_binned.cat.categories)
    y_bins = list(y_binned.cat.categories)
    x_counts = x_binned.value_counts(sort=False).reindex(x_bins, fill_value=0).tolist()
    y_counts = y_binned.value_counts(sort=False).reindex(y_bins, fill_value=0).tolist()
    table = pd.crosstab(y_binned, x_binned, dropna=False).reindex(index=y_bins, columns=x_bins, fill_value=0)
    matrix = table.to_numpy(dtype=float)
    if frequencies:
        totals = matrix.sum(axis=0)
        with np.errstate(invalid="ignore", divide="ignore"):
            matrix = np.where(totals > 0, matrix / np.where(totals == 0, 1, totals), 0.0)
    return x_bins, x_counts, y_bins, y_counts, matrix


def compute_numeric_to_cat_heatmap_data(df, numeric, category, n_bins):
    """Bins of the numeric column with their counts, the categories with their
    counts, and the cell matrix (rows: categories): the share of each bin's
    rows that have the category (column frequencies)."""
    frame = df[[numeric, category]].dropna(subset=[numeric])
    binned, _ = _binned(frame[numeric], n_bins)
    bins = list(binned.cat.categories)
    bin_counts = binned.value_counts(sort=False).reindex(bins, fill_value=0).tolist()
    categories_series = frame[category].astype(str)
    category_counts = value_counts(categories_series)
    categories = list(category_counts.index)
    table = pd.crosstab(categories_series, binned, dropna=False).reindex(
        index=categories, columns=bins, fill_value=0
    )
    matrix = table.to_numpy(dtype=float)
    totals = matrix.sum(axis=0)
    with np.errstate(invalid="ignore", divide="ignore"):
        matrix = np.where(totals > 0, matrix / np.where(totals == 0, 1, totals), 0.0)
    return bins, bin_counts, categories, category_counts.tolist(), matrix


def heatmap_hovertext(x_bins, y_bins, matrix, x, y, value_label):
    """One hover text per heatmap cell (rows: y bins)."""
    texts = []
    for row_index, y_bin in enumerate(y_bins):
        row = []
        for column_index, x_bin in enumerate(x_bins):
            row.append(
                f"{html.escape(str(x))}: {html.escape(str(x_bin))}<br>"
                f"{html.escape(str(y))}: {html.escape(str(y_bin))}<br>"
                f"{html.escape(str(value_label))}: {matrix[row_index][column_index]}"
            )
        texts.append(row)
    return texts


def create_marginal_density_bar_chart(xs, ys, orientation, column_name, xaxis, yaxis):
    """A bar trace of the counts of one column beside a heatmap."""
    import plotly.graph_objs as go

    from vireolib.ovalis.constants import BAR_OPACITY, MARGINAL_DENSITY_COLOR

    return go.Bar(
        x=list(xs), y=list(ys), orientation=orientation, name=str(column_name), xaxis=xaxis, yaxis=yaxis,
        marker={"color": MARGINAL_DENSITY_COLOR}, opacity=BAR_OPACITY, showlegend=False,
    )


def create_numeric_heatmap_layout_with_marginal_densities(x, y):
    """A layout with the heatmap axes x/y, the axes x2/y2 above and x3/y3 to
    the right for the marginal bar charts."""
    from vireolib.ovalis.constants import PLOTLY_BACKGROUND

    return {
        "xaxis": {"domain": [0, 0.85], "title": {"text": str(x)}},
        "yaxis": {"domain": [0, 0.85], "title": {"text": str(y)}},
        "xaxis2": {"domain": [0, 0.85], "anchor": "y2", "showticklabels": False},
        "yaxis2": {"domain": [0.87, 1], "anchor": "x2"},
        "xaxis3": {"domain": [0.87, 1], "anchor": "y3"},
        "yaxis3": {"domain": [0, 0.85], "anchor": "x3", "showticklabels": False},
        "bargap": 0.05,
        "hovermode": "closest",
        "showlegend": False,
        **PLOTLY_BACKGROUND,
    }


def create_bin_slider(n_bins, n_min_bins, n_max_bins, orientation="horizontal", step=1,
                      description="Bins", readout=True, readout_format="d"):
    """An integer slider of the bin count."""
    return widgets.IntSlider(
        value=n_bins, min=n_min_bins, max=n_max_bins, step=step, orientation=orientation,
        description=description, readout=readout, readout_format=readout_format,
        continuous_update=False,
    )


def _get_bin_settings(series, n_bins):
    """A plotly bin setting (`xbins` / `ybins`) of `n_bins` equal bins over the values of `series`."""
    edges = _bin_edges(series, n_bins)
    size = (edges[-1] - edges[0]) / max(int(n_bins), 1)
    return {"start": float(edges[0]), "end": float(edges[-1]), "size": float(size)}


def _update_heatmap_figure_data(trace, x, y, z, hovertext):
    trace.x = list(x)
    trace.y = list(y)
    trace.z = [list(row) for row in z]
    trace.hovertext = hovertext


def _update_count_figure_data(trace, xs, ys):
    trace.x = list(xs)
    trace.y = list(ys)
