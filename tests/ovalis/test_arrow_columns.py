"""Columns that pyarrow holds (`convert_dtypes(dtype_backend="pyarrow")`,
`read_parquet`, `pd.ArrowDtype`, "string[pyarrow]") in the exploration
views: each view shows of them what it shows of the same values held in
numpy (its texts, figures, scores and correlations), only their data types
named as the user's frame has them. Opened as a user opens them: through the
public functions, with the background worker on and every tab selected."""
import html
import json
import re
import warnings

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pyarrow as pa
import pytest

import vireolib as vro
from column_kinds import ARROW_KINDS, OTHERS
from vro_testing import a_share, find_widgets, serialize_as_a_kernel_sends

from test_odd_columns_on_the_worker import assert_shown_cleanly, every_page

# the kind of numpy (or pandas' own) that holds the values of each kind of pyarrow
COUNTERPARTS = {
    "arrow texts": pd.StringDtype("python"),
    "arrow large texts": pd.StringDtype("python"),
    "arrow truth values": "boolean",
    "arrow integers": "Int64",
    "arrow small unsigned": "UInt8",
    "arrow floats": "float64",
    "arrow times": "datetime64[ns]",
    "arrow zoned times": "datetime64[ns, Europe/Berlin]",
    "arrow dates": "datetime64[ns]",
    "arrow times of day": object,
    "arrow durations": "timedelta64[ns]",
    "arrow decimals": object,
    "arrow bytes": object,
    "arrow lists": object,
    "arrow structs": object,
    "arrow dictionary": "category",
}


def held_in_numpy(values):
    """The values of the pyarrow-held Series `values`, as numpy holds them."""
    kind = next(kind for kind, column in ARROW_KINDS.items() if column is values)
    dtype = COUNTERPARTS[kind]
    python_values = pd.Series(values.tolist(), dtype=object).where(values.notna().to_numpy(), None)
    if dtype is object:
        return python_values
    if dtype == "category":  # the dictionary's values, in its order
        dictionary = values.array.__arrow_array__().unify_dictionaries().chunk(0).dictionary
        dtype = pd.CategoricalDtype(dictionary.to_pylist())
    return python_values.astype(dtype)


def frames(columns):
    """The frame of `OTHERS` and the pyarrow-held `columns` (label: Series),
    and the same with those columns held in numpy."""
    arrow, numpy_held = OTHERS.copy(), OTHERS.copy()
    for label, values in columns.items():
        arrow[label] = values.array
        numpy_held[label] = held_in_numpy(values).array
    return arrow, numpy_held


def as_shown(make_view, df):
    """The texts and figures of the view `make_view(df)`, every tab
    selected: the texts with the data types and the Styler's random table
    ids left out, the figures' traces as JSON."""
    view, texts, caught = every_page(lambda: make_view(df), depth=3)
    assert_shown_cleanly(texts, caught)
    for dtype in {str(dtype) for dtype in df.dtypes}:
        texts = [text.replace(html.escape(dtype), "<dtype>") for text in texts]
    texts = [re.sub(r"T_[0-9a-f_]+", "T_", text) for text in texts]
    figures = [json.dumps([{**trace.to_plotly_json(), "uid": None} for trace in figure.data], sort_keys=True,
                          default=_plain)
               for figure in find_widgets(view, lambda w: isinstance(w, go.FigureWidget))]
    return texts, figures, view


def _plain(value):
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, np.generic):
        return value.item()
    return str(value)


def assert_same(shown, expected):
    """`shown` == `expected`, or a failure that shows where they differ first."""
    assert len(shown) == len(expected)
    for one, other in zip(shown, expected):
        if one != other:
            at = next(k for k, (a, b) in enumerate(zip(one + "\0", other + "\0")) if a != b)
            assert one[max(0, at - 200):at + 200] == other[max(0, at - 200):at + 200]


def assert_shown_alike(make_view, columns):
    arrow, numpy_held = frames(columns)
    arrow_texts, arrow_figures, view = as_shown(make_view, arrow)
    numpy_texts, numpy_figures, _ = as_shown(make_view, numpy_held)
    assert_same(arrow_texts, numpy_texts)
    assert_same(arrow_figures, numpy_figures)
    return arrow_texts, view


@pytest.mark.shares
@pytest.mark.parametrize("kind", a_share([kind for kind in COUNTERPARTS if kind in ARROW_KINDS]))
def test_summary_of_a_column_pyarrow_holds_is_that_of_its_values_held_in_numpy(kind):
    """Every tab of the summary (statistics, distribution, the column
    against the others, its predictors) three levels deep."""
    texts, view = assert_shown_alike(lambda df: vro.column_summary(df, kind), {kind: ARROW_KINDS[kind]})
    assert not [text for text in texts if "support" in text]  # times and durations too
    assert serialize_as_a_kernel_sends() > 0


SCORED = ["arrow integers", "arrow small unsigned", "arrow floats", "arrow truth values", "arrow durations",
          "arrow times", "arrow decimals", "arrow texts", "arrow dictionary"]


@pytest.mark.parametrize("target", ["count", "arrow truth values", "arrow dictionary", "arrow texts"])
def test_predictors_of_columns_pyarrow_holds_score_as_their_values_held_in_numpy(target):
    """The predictive power of each column, for a number and for targets of
    two values (truth values, dictionaries) and of three."""
    texts, view = assert_shown_alike(lambda df: vro.predictors(df, target),
                                     {kind: ARROW_KINDS[kind] for kind in SCORED})
    assert any("arrow floats" in text for text in texts)


def test_correlations_of_columns_pyarrow_holds_are_those_of_their_values_held_in_numpy():
    texts, view = assert_shown_alike(lambda df: vro.correlations(df), {kind: ARROW_KINDS[kind] for kind in SCORED})
    (figure,) = [f for f in find_widgets(view, lambda w: isinstance(w, go.FigureWidget))
                 if any(trace.type == "heatmap" for trace in f.data)]
    (heatmap,) = figure.data
    assert {"arrow integers", "arrow floats", "arrow durations"} <= set(heatmap.x)


def tips(**convert):
    import plotly.express as px

    data = px.data.tips()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # pandas 2.2 warns of pyarrow's future text kind
        return data, data.convert_dtypes(**convert)


@pytest.mark.parametrize("convert", [{}, {"dtype_backend": "pyarrow"}], ids=["convert_dtypes", "pyarrow"])
@pytest.mark.parametrize("make_view", [lambda df: vro.column_summary(df, "sex"), lambda df: vro.plot(df, "tip", "sex"),
                                       lambda df: vro.plot(df, "day", "tip")], ids=["summary", "pair", "pair other way"])
def test_restaurant_bills_with_converted_kinds_are_shown_as_read(convert, make_view):
    """plotly's tips data after `convert_dtypes()` (pandas 3: texts of
    pyarrow, truth values of pyarrow where compared) and held by pyarrow:
    shown as the data as read."""
    as_read, converted = tips(**convert)
    converted_texts, converted_figures, _ = as_shown(make_view, converted)
    text = pd.StringDtype("python")
    texts, figures, _ = as_shown(make_view, as_read.astype({"sex": text, "smoker": text, "day": text, "time": text}))
    assert_same(converted_texts, texts)
    assert_same(converted_figures, figures)


def test_the_glimpse_names_the_data_types_as_the_user_holds_them():
    arrow = OTHERS.assign(**{kind: values.array for kind, values in ARROW_KINDS.items()})
    view, texts, caught = every_page(lambda: vro.glimpse(arrow), depth=1)
    assert_shown_cleanly(texts, caught)
    rows = find_widgets(view, lambda w: type(w).__name__ == "GlimpseRow")
    assert {row.name: row.dtype for row in rows if row.name in ARROW_KINDS} == {
        kind: str(values.dtype) for kind, values in ARROW_KINDS.items()}
