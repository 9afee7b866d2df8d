"""Every figure of every exploration view draws columns of every kind
(`column_kinds.KINDS`: kinds plotly takes no further, kinds JSON cannot hold,
Python objects of every sort, categories, a column without values): opened
as a user opens them, with the background worker on and every tab selected,
each widget's state packed as a kernel packs it."""
import html
import json

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib as vro
from column_kinds import KINDS, frame_with
from vireolib.helper import wait_for_asynchronous_calls
from vro_testing import find_widgets, html_texts, serialize_as_a_kernel_sends

from test_odd_columns_on_the_worker import _render_reducers, assert_shown_cleanly, every_page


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
    "glimpse": lambda df, k: vro.glimpse(df),
    "columns": lambda df, k: vro.columns(df, target=k),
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


@pytest.mark.shares("cases")
@pytest.mark.parametrize("kind, view", CASES)
def test_every_view_draws_its_figures_of_every_column_kind(kind, view):
    df = frame_with(kind)
    shown, texts, caught = opened_whole(lambda: VIEWS[view](df, kind))
    assert_shown_cleanly(texts, caught)
    assert not [t for t in texts if "could not compute" in t]
    if view not in ("glimpse", "columns"):
        assert find_widgets(shown, lambda w: isinstance(w, go.FigureWidget))
    # every widget's state as a kernel packs it for the front end
    messages = []
    assert serialize_as_a_kernel_sends(messages=messages) > 0
    if kind in ("bytes", "byte categories") and view in ("summary", "pair with a number", "pair with texts", "over time"):
        # bytes are written as their repr, wherever they are drawn or counted
        assert any(repr(b"\xff\x00") in html.unescape(text) for message in messages
                   for text in _texts_in(json.loads(message)))


def _texts_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from _texts_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from _texts_in(item)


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
