"""Every figure of every exploration view draws columns of every kind that
plotly takes no further (durations, periods, intervals, zoned times with
missing values, nullable numbers and truth values with missing values,
categories, mixed objects, a column without values): opened as a user opens
them, with the background worker on and every tab selected, each widget's
state sent as a kernel sends it."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
from vro_testing import a_share, find_widgets, html_texts, serialize_as_a_kernel_sends

from test_odd_columns_on_the_worker import _render_reducers, assert_shown_cleanly, every_page

ROWS = 200
_rng = np.random.default_rng(0)
_missing = _rng.random(ROWS) < 0.1


def _with_missing(values):
    values = pd.Series(values)
    return values.where(~_missing)


def _picked(values):
    return np.asarray(values, dtype=object)[_rng.integers(0, len(values), ROWS)]


KINDS = {
    "durations": _with_missing(pd.to_timedelta(_rng.integers(0, 1000, ROWS), unit="s")),
    "periods": _with_missing(pd.Series(pd.period_range("2020-01", periods=12, freq="M")).take(
        _rng.integers(0, 12, ROWS)).reset_index(drop=True)),
    "intervals": _with_missing(pd.Series(pd.interval_range(0, 50, periods=10)).take(
        _rng.integers(0, 10, ROWS)).reset_index(drop=True)),
    "zoned times": _with_missing(pd.Series(pd.date_range("2021-03-20", periods=ROWS, freq="5h",
                                                         tz="Europe/Berlin"))),
    "nullable integers": _with_missing(pd.array(_rng.integers(0, 30, ROWS), dtype="Int64")),
    "nullable floats": _with_missing(pd.array(_rng.normal(size=ROWS), dtype="Float64")),
    "truth values": _with_missing(pd.array(_rng.random(ROWS) < 0.4, dtype="boolean")),
    "ordered categories": _with_missing(pd.Categorical(_picked(["low", "mid", "high"]),
                                                       categories=["low", "mid", "high"], ordered=True)),
    "categories": _with_missing(pd.Categorical(_picked(["red", "green", "blue", "grey"]))),
    "mixed objects": pd.Series(list(_picked([1, "a", 2.5, "b", None, 7])), dtype=object),
    "all missing": pd.Series([None] * ROWS, dtype=object),
}
for _kind, _values in KINDS.items():
    assert len(_values) == ROWS and _values.isna().any(), _kind

OTHERS = pd.DataFrame({
    "count": _rng.integers(0, 100, ROWS),
    "group": _picked(["u", "v", "w"]).astype(str),
    "when": pd.date_range("2022-01-01", periods=ROWS, freq="D"),
})


def frame_with(kind):
    df = OTHERS.copy()
    df[kind] = KINDS[kind].to_numpy() if kind == "mixed objects" else KINDS[kind].array
    return df


# the views of one column kind: (name, call on the frame and the kind's label)
VIEWS = {
    "summary": lambda df, k: vro.column_summary(df, k),
    "pair with a number": lambda df, k: vro.plot(df, "count", k),
    "pair with a number, the other way": lambda df, k: vro.plot(df, k, "count"),
    "pair with texts": lambda df, k: vro.plot(df, k, "group"),
    "over time": lambda df, k: vro.over_time(df, k),
    "predictors": lambda df, k: vro.predictors(df, k),
    "heatmaps": lambda df, k: vro.patterns(df),
    "correlations": lambda df, k: vro.correlations(df),
}

CASES = [(kind, view) for kind in KINDS for view in VIEWS]


def opened_whole(make_view):
    """The view `make_view()` gives with all it draws on request: every tab
    selected, the heatmap of the chosen columns shown, toggles and a
    predictor's details opened (the first of each list: every predictor
    opens the same pair view) and their tabs selected; its texts and the
    warnings given."""
    view, texts, caught = every_page(make_view, depth=3)
    _render_reducers(view)
    # a view of toggles only (values over several date columns): each toggle
    # opened, then its tabs
    toggles = [] if find_widgets(view, lambda w: isinstance(w, go.FigureWidget)) else find_widgets(
        view, lambda w: isinstance(w, widgets.Button) and w.description.startswith("show "))
    for toggle in toggles:
        toggle.click()
        wait_for_asynchronous_calls()
    opened = [view] if toggles else []
    for listing in find_widgets(view, lambda w: type(w).__name__ == "PredictorsList"):
        details = find_widgets(listing, lambda w: isinstance(w, widgets.Button) and w.description == "show details")
        if details:
            details[0].click()
            wait_for_asynchronous_calls()
            opened.append(listing)
    for part in opened:
        caught += every_page(lambda: part, depth=3)[2]
    return view, html_texts(view), caught


@pytest.mark.shares
@pytest.mark.parametrize("kind, view", a_share(CASES))
def test_every_view_draws_its_figures_of_every_column_kind(kind, view):
    df = frame_with(kind)
    shown, texts, caught = opened_whole(lambda: VIEWS[view](df, kind))
    assert_shown_cleanly(texts, caught)
    assert find_widgets(shown, lambda w: isinstance(w, go.FigureWidget))
    # every widget's state as a kernel sends it to the front end
    assert serialize_as_a_kernel_sends() > 0


@pytest.mark.parametrize("kind", ["durations", "periods", "intervals"])
def test_groups_plotly_cannot_write_are_drawn_as_their_text(kind):
    """A number split by the groups of such a column: each box is named and
    placed by the group's text, and its count above it at the same place."""
    df = frame_with(kind)
    shown, texts, caught = opened_whole(lambda: vro.plot(df, "count", kind))
    assert_shown_cleanly(texts, caught)
    (figure,) = [f for f in find_widgets(shown, lambda w: isinstance(w, go.FigureWidget))
                 if any(trace.type == "box" for trace in f.data)][:1]
    boxes = [trace for trace in figure.data if trace.type == "box" and trace.xaxis in (None, "x")]
    (counts,) = [trace for trace in figure.data if trace.type == "bar"]
    groups = df[kind].dropna().astype("string")
    assert sorted(trace.name for trace in boxes) == sorted(counts.x)
    assert boxes and set(counts.x) <= set(groups)
    for trace in boxes:
        assert set(trace.x) == {trace.name}
        assert sorted(trace.y) == sorted(df["count"][groups.reindex(df.index) == trace.name])
    serialize_as_a_kernel_sends([figure])


@pytest.mark.parametrize("number", ["int8", "uint16", "int64", "float32", "float64", "Int64", "Float64"])
def test_a_number_beside_a_duration_is_drawn_both_ways(number):
    rng = np.random.default_rng(0)
    df = pd.DataFrame({"count": pd.Series(rng.integers(0, 100, 300)).astype(number),
                       "wait": pd.to_timedelta(rng.integers(0, 1000, 300), unit="s")})
    for x, y in [("count", "wait"), ("wait", "count")]:
        shown, texts, caught = every_page(lambda: vro.plot(df, x, y), depth=2)
        assert_shown_cleanly(texts, caught)
        assert any(trace.type == "box" for figure in find_widgets(shown, lambda w: isinstance(w, go.FigureWidget))
                   for trace in figure.data)
    assert serialize_as_a_kernel_sends() > 0
