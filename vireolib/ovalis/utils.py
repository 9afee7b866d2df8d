"""Plotting utilities of the exploration views: binning, heatmap data, bar
traces, sliders and small texts."""
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd

from vireolib._labels import column_of, columns_at, label_text, positions_of, same_columns, same_label
from vireolib._texts import as_texts


def value_counts(series):
    """Counts of the distinct values of `series` (missing values included),
    indexed by value, in the order of the groups (sorted values; values that
    cannot be ordered against each other keep the order of first appearance)."""
    counts = series.value_counts(dropna=False, sort=False)
    try:
        return counts.sort_index()
    except TypeError:  # e.g. texts mixed with numbers
        return counts


class ColumnStatistics:
    """The statistics of one whole column that several tabs of a view show,
    each computed once for the view: the number of distinct values, the
    number of values present and the value counts (missing values dropped,
    most frequent first, only values present).

    A column of texts, objects or categories, whose summary shows its value
    counts, reads all three from its value counts (one pass over the column);
    the distinct values of another column are counted by the counting
    function the first caller hands over, its values present by `count`."""

    def __init__(self, series):
        self.series = series
        self._distinct = None
        self._counts = None
        self._valid = None

    def _counted_values(self):
        """The value counts, when the column is one whose statistics come
        from them (None for the others and for values that cannot be
        hashed, which the callers' own counting reports)."""
        if self._counts is None:
            from vireolib.ovalis.data_types import is_object

            if not is_object(self.series):
                return None
            try:
                self.value_counts()
            except TypeError:
                return None
        return self._counts

    def distinct_count(self, count):
        if self._distinct is None:
            counts = self._counted_values()
            self._distinct = count(self.series) if counts is None else len(counts)
        return self._distinct

    def valid_count(self):
        """The number of values present (not missing)."""
        if self._valid is None:
            counts = self._counted_values()
            self._valid = self.series.count() if counts is None else counts.sum()
        return self._valid

    def value_counts(self):
        if self._counts is None:
            if self.series.dtype == object:  # (counted in pieces: the count holds the interpreter)
                from vireolib._pieces import value_counts

                counts = value_counts(self.series)
            else:
                counts = self.series.value_counts(dropna=True)
            self._counts = counts[counts > 0]  # a categorical's absent categories
        return self._counts


def value_counts_rows(series, value_title):
    """Every value count of `series` (missing values dropped, most frequent
    first) as a grid shows them, a page at a time: the values under
    `value_title`, their counts under "Count", their share of the values
    present under "%" and the running totals of both. Only the values and
    their counts are kept; the other columns of a page follow from them when
    it is drawn (the running totals from the counts before it)."""
    from ipylattice import PagedRows

    counts = series.value_counts(dropna=True)
    counts = counts[counts > 0]  # a categorical's absent categories
    values, numbers = counts.index, counts.to_numpy()
    present = series.count()
    del counts
    if len(numbers) and numbers.dtype.kind in "iu":
        # kept in the least integer type that holds them (the counts of many
        # distinct values are mostly small); a page counts in 64 bits
        numbers = numbers.astype(np.min_scalar_type(int(numbers.max())))

    def page(start, end):
        counted = numbers[:end].astype(np.int64)
        shares = counted * 100.0 / present
        return pd.DataFrame({value_title: values[start:end], "Count": counted[start:],
                             "%": shares[start:end], "Cum. count": counted.cumsum()[start:],
                             "Cum. %": shares.cumsum()[start:]},
                            index=pd.RangeIndex(start, max(start, end)))

    first = page(0, 0)
    return PagedRows(first.columns, first.dtypes, len(numbers), page)


def rows_at(df, rows, first_columns=()):
    """The rows of `df` at the positions `rows`, with its columns at the
    positions `first_columns` first, as a grid shows them, a page at a time:
    the grid keeps the frame and the positions, never a copy of the rows."""
    from ipylattice import PagedRows

    count = df.shape[1]
    first = [p for p in dict.fromkeys(int(p) for p in first_columns) if 0 <= p < count]
    order = first + [p for p in range(count) if p not in set(first)]
    rows = np.asarray(rows, dtype=np.intp)

    def page(start, end):
        return df.iloc[rows[start:end], order]

    head = page(0, 0)
    return PagedRows(head.columns, head.dtypes, len(rows), page, df.index.names)


def columns_by_label(df, labels):
    """The columns `labels` of `df` as a frame, each label all of its
    columns, taken by position (`vireolib._labels`): to `df[...]` a list of
    only True and False is a row mask, and pandas 3 reads None beside texts
    as NaN. A label that names no column raises a KeyError."""
    return columns_at(df, list(labels))


def label_code(label):
    """The code that takes the column of `label` from the user's frame: for
    a view's own label (an `InnerLabel`), that of the column at its position
    there; else `[label]`."""
    from vireolib._labels import InnerLabel, column_code_at
    from vireolib.helper import string_to_code

    if isinstance(label, InnerLabel) and label.columns is not None:
        return column_code_at(label.columns, label.at)
    return f"[{string_to_code(label)}]"


def with_user_labels(frame, labels):
    """`frame` (a view's frame, labelled by the positions the view gave its
    columns) as a user sees it: the columns of the view's own `labels`
    under the user's labels (none copied)."""
    from vireolib._labels import InnerLabel

    by_position = {int(label): label.label for label in labels if isinstance(label, InnerLabel)}
    if not by_position:
        return frame
    shown = frame.copy(deep=False)
    shown.columns = pd.Index([by_position.get(column, column) for column in frame.columns], dtype=object,
                             tupleize_cols=False)
    return shown


def pair_of(sample, x, y):
    """The columns of the view's own labels `x` and `y` (`InnerLabel`s) in
    the rows `sample` of the user's frame as the view's own frame of the
    pair: labelled 0 and 1, none copied, with the sample's record of how its
    rows were drawn (from the pair of the whole frame) and of the columns
    it holds as texts (those of the pair, under the view's labels)."""
    from vireolib._labels import columns_by_position, same_label, with_inner_labels
    from vireolib.ovalis.base import SAMPLE_ATTRS_KEY, WholeFrame

    inner = with_inner_labels(columns_by_position(sample, [x.at, y.at]))
    attrs = dict(sample.attrs)
    drawn = attrs.get(SAMPLE_ATTRS_KEY)
    if isinstance(drawn, dict) and isinstance(drawn.get("frame"), WholeFrame):
        whole = with_inner_labels(columns_by_position(drawn["frame"].frame, [x.at, y.at]))
        attrs[SAMPLE_ATTRS_KEY] = {**drawn, "frame": WholeFrame(whole)}

    def own(label):
        return next((mine for mine in (x, y) if same_label(label, mine.label)), None)

    if TEXTS_ATTRS_KEY in attrs:
        attrs[TEXTS_ATTRS_KEY] = [own(label) for label in attrs[TEXTS_ATTRS_KEY] if own(label) is not None]
    if DTYPES_ATTRS_KEY in attrs:
        attrs[DTYPES_ATTRS_KEY] = [(own(label), dtype) for label, dtype in attrs[DTYPES_ATTRS_KEY]
                                   if own(label) is not None]
    inner.attrs = attrs
    return inner


def shown_as_pair(sample, pair):
    """The rows `sample` of the user's frame with the columns of the view's
    frame `pair` (of `pair_of`, labelled by `InnerLabel`s) as the pair holds
    them (lists, dicts, ... as texts, sparse columns dense), under the
    user's labels: what the summaries of a pair's columns read."""
    changed = [label for label, _ in pair.attrs.get(DTYPES_ATTRS_KEY, ())
               if not any(same_label(label.label, c) for c, _ in sample.attrs.get(DTYPES_ATTRS_KEY, ()))]
    if not changed:
        return sample
    shown = sample.copy(deep=False)
    for label in changed:
        shown.isetitem(label.at, pair.iloc[:, int(label)])
    attrs = dict(sample.attrs)
    for key in (TEXTS_ATTRS_KEY, DTYPES_ATTRS_KEY):
        entries = [entry for entry in pair.attrs.get(key, ())
                   if any((entry[0] if key == DTYPES_ATTRS_KEY else entry) is label for label in changed)]
        attrs[key] = [*sample.attrs.get(key, ()), *((label.label, *rest) if key == DTYPES_ATTRS_KEY else label.label
                                                     for label, *rest in ((e if key == DTYPES_ATTRS_KEY else (e,))
                                                                           for e in entries))]
    shown.attrs = attrs
    return shown


def with_hashable_values(df, labels):
    """`df`, or a copy of it in which the columns `labels` hold each value
    that cannot be hashed (a list, a dict, a set, an array) as its text, so
    that such columns are counted, grouped and compared like texts; the other
    values, missing ones too, stay as they are. A sparse column holds its
    dense values there (pandas computes no median or quantile of a sparse
    column)."""
    from augurix._score import hashable_values  # (the scores read such columns so too)

    texts, dense = {}, {}
    for label in labels:
        column = column_of(df, label)
        if isinstance(column, pd.Series) and isinstance(column.dtype, pd.SparseDtype):
            dense[label] = column.sparse.to_dense()
        elif isinstance(column, pd.Series):
            as_texts = hashable_values(column)
            if as_texts is not column:
                texts[label] = as_texts
    if not texts and not dense:
        return df
    given = [(label, column_of(df, label).dtype) for label in {**dense, **texts}]
    df = df.copy(deep=False)
    for label, column in {**dense, **texts}.items():
        df.isetitem(positions_of(df.columns, label)[0], column)
    # the frames derived from this one (samples, subsets) carry its attrs
    attrs = {**df.attrs, DTYPES_ATTRS_KEY: [*df.attrs.get(DTYPES_ATTRS_KEY, ()), *given]}
    if texts:
        attrs[TEXTS_ATTRS_KEY] = [*df.attrs.get(TEXTS_ATTRS_KEY, ()), *texts]
    df.attrs = attrs
    return df


def given_dtype(df, label):
    """The data type of column `label` of the user's frame: that of `df`'s
    column, or, for a column that `with_hashable_values` changed, the one it
    had before."""
    attrs = getattr(df, "attrs", None)
    for changed, dtype in (attrs.get(DTYPES_ATTRS_KEY, ()) if isinstance(attrs, dict) else ()):
        if same_label(label, changed):
            return dtype
    return column_of(df, label).dtype


def column_frame_at(df, position):
    """The column at `position` of `df` as a frame of one column labelled 0,
    which records the data type the user's frame gives it (`given_dtype`)."""
    label = df.columns[position]
    column = df.iloc[:, position].to_frame(name=0)
    attrs = getattr(df, "attrs", None)
    given = [dtype for changed, dtype in (attrs.get(DTYPES_ATTRS_KEY, ()) if isinstance(attrs, dict) else ())
             if same_label(label, changed)]
    column.attrs = {**column.attrs, DTYPES_ATTRS_KEY: [(0, given[0])] if given else []}
    return column


# The key of a frame's `attrs` that lists the columns that `with_hashable_values`
# turned into texts.
TEXTS_ATTRS_KEY = "vireolib_unhashable_as_texts"
# The key of a frame's `attrs` that holds the (label, data type) pairs of the
# columns that `with_hashable_values` or `data_types.numpy_backed` changed, as
# the user's frame has them.
DTYPES_ATTRS_KEY = "vireolib_dtypes_as_given"


def column_as_shown_code(df, label, column_code):
    """How code selects by the values of column `label` of `df` as a view
    shows them, given `column_code`, the code of the user's column: the
    import line it needs (with a newline, or empty) and the code. A column
    whose lists, dicts, ... `with_hashable_values` turned into texts is
    turned so again in the code."""
    attrs = getattr(df, "attrs", None)
    converted = attrs.get(TEXTS_ATTRS_KEY, ()) if isinstance(attrs, dict) else ()
    if not any(label is c or (type(label) is type(c) and label == c) for c in converted):
        return "", column_code
    return ("from collections.abc import Hashable\n",
            f"{column_code}.map(lambda value: value if isinstance(value, Hashable) else str(value))")


def number_text(value):
    """A number of a styled table as pandas writes it in a frame's repr: a
    float or complex value with `display.precision` digits, in scientific
    notation where fixed decimals would hide its digits (5e-09 reads
    5.000000e-09, not 0.000000); any other value is left as it is."""
    if not isinstance(value, (float, complex, np.floating, np.complexfloating)):
        return value
    from pandas.io.formats.format import format_array

    return format_array(np.array([value]), None)[0].strip()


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
        f"The column <b>{html.escape(label_text(column))}</b> seems to be an ID column: every value is unique, "
        "so it cannot predict or be predicted by another column.",
        type="info",
    )


def _as_floats(series):
    """The values of `series` as a float64 array (any float width; NaN where
    a value is missing or not a number)."""
    return pd.to_numeric(series, errors="coerce").to_numpy(dtype=float, na_value=np.nan)


def _edges_of(values, n_bins):
    """`n_bins` + 1 equally spaced edges over the finite `values` (infinite
    values would make the bins infinitely wide)."""
    finite = values[np.isfinite(values)]
    if finite.size == 0:
        return np.linspace(0.0, 1.0, int(n_bins) + 1)
    low, high = float(finite.min()), float(finite.max())
    if low == high:
        low, high = low - 0.5, high + 0.5
    if np.isinf(high - low):
        # the range overflows a float: the edges are computed in halves,
        # 2 * (low / 2 + i * width / 2), exact as halving and doubling are
        return 2 * np.linspace(low / 2, high / 2, int(n_bins) + 1)
    edges = np.linspace(low, high, int(n_bins) + 1)
    width = high - low
    while not (np.diff(edges) > 0).all():
        # bins narrower than the floats can tell apart at this size (the
        # values 10**18 + i differ by less than the float spacing 128): the
        # range is widened until every edge is a float of its own
        width = max(2 * width, np.spacing(max(abs(low), abs(high))))
        if np.isfinite(low + width):
            edges = np.linspace(low, low + width, int(n_bins) + 1)
        else:
            edges = np.linspace(high - width, high, int(n_bins) + 1)
    return edges


def _bin_width(edges):
    """The width of the equal bins between `edges` (in halves where the
    range overflows a float)."""
    n = max(len(edges) - 1, 1)
    first, last = float(edges[0]), float(edges[-1])
    if np.isinf(last - first):
        return 2 * ((last / 2 - first / 2) / n)
    return (last - first) / n


def _bin_edges(series, n_bins):
    return _edges_of(_as_floats(series), n_bins)


# pandas.cut rounds the edges of its labels to up to 20 digits, which
# overflows a float beyond this size (where they have no fraction digits)
_LARGEST_ROUNDED_EDGE = np.finfo(float).max / 1e20
# and to 3 significant digits, whose scale factor overflows for an edge this
# close to zero (a missing edge then, e.g. for 5e-324)
_SMALLEST_ROUNDED_EDGE = 1e-300


def _cut(values, edges, **options):
    """pandas.cut of `values` by `edges`; labels of edges too large or too
    close to zero to round keep their exact numbers."""
    magnitudes = np.abs(edges)
    if magnitudes.max() > _LARGEST_ROUNDED_EDGE or ((magnitudes > 0) & (magnitudes < _SMALLEST_ROUNDED_EDGE)).any():
        closed = "right" if options.get("right", True) else "left"
        options["labels"] = pd.IntervalIndex.from_breaks(edges, closed=closed)
    return pd.cut(values, bins=edges, **options)


def _rounded_edges(edges, precision):
    """The edges rounded as pandas.cut rounds them for its labels: to
    `precision` digits after the point, or to `precision` significant digits
    for an edge between -1 and 1 (zero and infinities stay)."""
    rounded = np.array(edges, dtype=float)
    rounding = np.isfinite(rounded) & (rounded != 0)
    fraction, whole = np.modf(rounded[rounding])
    digits = np.full(fraction.shape, precision)
    below_one = whole == 0
    digits[below_one] = -np.floor(np.log10(np.abs(fraction[below_one]))).astype(int) - 1 + precision
    values = rounded[rounding]
    for count in np.unique(digits):
        values[digits == count] = np.around(values[digits == count], count)
    rounded[rounding] = values
    return rounded


def _bin_labels(edges):
    """The bins between `edges` as pandas.cut(..., include_lowest=True)
    labels them (intervals closed on the right, the first one's left end
    lowered by the rounding precision), without cutting any values: the
    labels of every bin rounded to the fewest digits (3 or more) that keep
    them apart."""
    magnitudes = np.abs(edges)
    if magnitudes.max() > _LARGEST_ROUNDED_EDGE or ((magnitudes > 0) & (magnitudes < _SMALLEST_ROUNDED_EDGE)).any():
        return list(_cut(edges, edges, include_lowest=True).categories)
    precision = 3
    for candidate in range(3, 20):
        if np.unique(_rounded_edges(edges, candidate)).size == len(edges):
            precision = candidate
            break
    breaks = _rounded_edges(edges, precision)
    breaks[0] = breaks[0] - 10 ** (-precision)
    return list(pd.IntervalIndex.from_breaks(breaks, closed="right"))


def cut_by_finite_values(series, n_bins):
    """`series` cut into `n_bins` bins of equal width closed on the left,
    over its finite values (the last bin reaches a little beyond the largest,
    as pandas.cut makes it); infinite values fall in no bin."""
    values = _as_floats(series)
    edges = _edges_of(values, n_bins)
    last = float(edges[-1])
    # (at least the next float: at 10**16 and beyond the 0.1 % can round away)
    edges[-1] = max(last + _bin_width(edges) * (len(edges) - 1) * 0.001, np.nextafter(last, np.inf))
    return _cut(pd.Series(values, index=series.index), edges, right=False)


def get_lower_bounds_of_bins(bins):
    """The lower bound of each bin (interval or edge pair), in order."""
    bounds = []
    for item in bins:
        left = getattr(item, "left", None)
        bounds.append(item if left is None else left)
    return bounds


def _bin_positions(edges, values):
    """`numpy.searchsorted(edges, values, side="left") - 1` for edges of equal
    width: each value's bin told from its distance to the first edge, then
    checked against the edges (the values it misses are searched)."""
    n = len(edges) - 1
    with np.errstate(invalid="ignore", over="ignore", divide="ignore"):
        guess = (values - edges[0]) * (n / (edges[-1] - edges[0]))
    guess = np.where(np.isfinite(guess), guess, -1.0)
    positions = np.floor(np.clip(guess, -1, n)).astype(np.intp)
    bounds = np.concatenate(([-np.inf], edges, [np.inf]))
    with np.errstate(invalid="ignore"):
        missed = ~((bounds[positions + 1] < values) & (values <= bounds[positions + 2]))
    if missed.any():
        positions[missed] = np.searchsorted(edges, values[missed], side="left") - 1
    return positions


def _binned(series, n_bins):
    """`n_bins` bins of equal width over the finite values of `series` (or of
    an array of floats): the bins (intervals closed on the right, the first
    also on the left, as pandas.cut labels them) and the position of each
    value's bin, -1 for a value in no bin (missing, infinite)."""
    values = series if isinstance(series, np.ndarray) else _as_floats(series)
    edges = _edges_of(values, n_bins)
    bins = _bin_labels(edges)
    positions = _bin_positions(edges, values)
    positions[values == edges[0]] = 0
    positions[~((values >= edges[0]) & (values <= edges[-1]))] = -1
    return bins, positions


def _counts(positions, n):
    return np.bincount(positions[positions >= 0], minlength=n)


def _cell_counts(row_positions, n_rows, column_positions, n_columns):
    """Rows per (row bin, column bin) cell, as numpy.histogram2d counts them."""
    both = (row_positions >= 0) & (column_positions >= 0)
    cells = row_positions[both] * n_columns + column_positions[both]
    return np.bincount(cells, minlength=n_rows * n_columns).reshape(n_rows, n_columns).astype(float)


def compute_numeric_to_numeric_heatmap_data(df, x, y, n_bins, frequencies=True):
    """Bins of `x` and `y` (`n_bins` is the list [x bins, y bins]) with their
    counts, and the cell matrix (rows: y bins): with `frequencies` (the
    default) the share of each cell within its x bin, else row counts.
    Infinite values count in no bin."""
    one = same_columns(df.columns, x, y)
    x_series = column_of(df, x)
    y_series = x_series if one else column_of(df, y)
    # the rows with both values (an infinite one counts in no bin)
    complete = x_series.notna().to_numpy() & y_series.notna().to_numpy()
    x_values = _as_floats(x_series)[complete]
    y_values = x_values if one else _as_floats(y_series)[complete]
    x_bins, x_positions = _binned(x_values, n_bins[0])
    y_bins, y_positions = _binned(y_values, n_bins[1])
    x_counts = _counts(x_positions, len(x_bins)).tolist()
    y_counts = _counts(y_positions, len(y_bins)).tolist()
    matrix = _cell_counts(y_positions, len(y_bins), x_positions, len(x_bins))
    if frequencies:
        totals = matrix.sum(axis=0)
        with np.errstate(invalid="ignore", divide="ignore"):
            matrix = np.where(totals > 0, matrix / np.where(totals == 0, 1, totals), 0.0)
    return x_bins, x_counts, y_bins, y_counts, matrix


def compute_numeric_to_cat_heatmap_data(df, numeric, category, n_bins):
    """Bins of the numeric column with their counts, the categories with their
    counts, and the cell matrix (rows: categories): the share of each bin's
    rows that have the category (column frequencies)."""
    frame = columns_by_label(df, [numeric, category]).dropna(subset=[numeric])
    bins, positions = _binned(frame[numeric], n_bins)
    bin_counts = _counts(positions, len(bins)).tolist()
    categories_series = as_texts(frame[category])
    category_counts = value_counts(categories_series)
    categories = list(category_counts.index)
    category_positions = pd.Index(categories).get_indexer(categories_series)
    matrix = _cell_counts(category_positions, len(categories), positions, len(bins))
    totals = matrix.sum(axis=0)
    with np.errstate(invalid="ignore", divide="ignore"):
        matrix = np.where(totals > 0, matrix / np.where(totals == 0, 1, totals), 0.0)
    return bins, bin_counts, categories, category_counts.tolist(), matrix


def heatmap_hovertext(x_bins, y_bins, matrix, x, y, value_label):
    """One hover text per heatmap cell (rows: y bins)."""
    # each label and bin is written once, not once per cell
    x_texts = [f"{html.escape(label_text(x))}: {html.escape(str(x_bin))}<br>" for x_bin in x_bins]
    y_texts = [f"{html.escape(label_text(y))}: {html.escape(str(y_bin))}<br>{html.escape(str(value_label))}: "
               for y_bin in y_bins]
    return [
        [f"{x_text}{y_text}{value}" for x_text, value in zip(x_texts, matrix[row_index])]
        for row_index, y_text in enumerate(y_texts)
    ]


def create_marginal_density_bar_chart(xs, ys, orientation, column_name, xaxis, yaxis):
    """A bar trace of the counts of one column beside a heatmap, as the dict
    that the figure checks once (a trace object would be checked twice)."""
    from vireolib.ovalis.constants import BAR_OPACITY, MARGINAL_DENSITY_COLOR

    return {
        "type": "bar", "x": list(xs), "y": list(ys), "orientation": orientation, "name": label_text(column_name),
        "xaxis": xaxis, "yaxis": yaxis, "marker": {"color": MARGINAL_DENSITY_COLOR}, "opacity": BAR_OPACITY,
        "showlegend": False,
    }


def create_numeric_heatmap_layout_with_marginal_densities(x, y):
    """A layout with the heatmap axes x/y, the axes x2/y2 above and x3/y3 to
    the right for the marginal bar charts."""
    from vireolib.ovalis.constants import PLOTLY_BACKGROUND

    return {
        "xaxis": {"domain": [0, 0.85], "title": {"text": label_text(x)}},
        "yaxis": {"domain": [0, 0.85], "title": {"text": label_text(y)}},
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
    size = float(_bin_width(edges))
    # plotly's bins include their lower edge only: the largest value, on the
    # last edge, would fall out of the last bin (and, where adding up the
    # sizes rounds beyond the last edge, that bin out of the figure). Bins a
    # millionth wider hold it, still `n_bins` of them.
    wider = size * (1 + 1e-6)
    return {"start": float(edges[0]), "end": float(edges[-1]), "size": wider if np.isfinite(wider) else size}


def heatmap_cells(z):
    """The rows of the cell matrix `z` as lists for a heatmap trace, a missing
    value (an empty cell) as None: the browser receives JSON, which has null
    but no NaN."""
    return [[None if np.isnan(value) else value for value in row.tolist()]
            for row in np.asarray(z, dtype=float)]


def _update_heatmap_figure_data(trace, x, y, z, hovertext):
    trace.x = list(x)
    trace.y = list(y)
    trace.z = heatmap_cells(z)
    trace.hovertext = hovertext


def _update_count_figure_data(trace, xs, ys):
    trace.x = list(xs)
    trace.y = list(ys)
