"""The figures of the views: drawn by the extension's figure view (plotly.js
once per page, not in every figure's state), with plotly's Python interface."""
import datetime
import json
from decimal import Decimal

import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest
from ipywidgets.widgets.widget import _instances, _remove_buffers

import vireolib
import vireolib._environment as environment
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.widgets import plotly_columns
from vireolib.widgets.figure import FigureWidget


@pytest.fixture
def worker():
    environment.DEACTIVATE_ASYNC_CALLS = False
    yield
    wait_for_asynchronous_calls()


def new_widgets(before):
    return [w for model_id, w in list(_instances.items()) if model_id not in before]


def state_bytes(widget):
    state, _paths, buffers = _remove_buffers(widget.get_state())
    return len(json.dumps(state, default=str)) + sum(memoryview(b).nbytes for b in buffers)


@pytest.fixture
def frame():
    rng = np.random.default_rng(1)
    n = 2000
    return pd.DataFrame({"a": rng.normal(size=n), "b": rng.normal(size=n), "c": rng.choice(list("xyz"), n),
                         "d": pd.date_range("2020-01-01", periods=n, freq="h")})


@pytest.mark.parametrize("view", [
    lambda df: vireolib.plot(df, "a", "b"),
    lambda df: vireolib.plot(df, "a", "c"),
    lambda df: vireolib.column_summary(df, "a"),
    lambda df: vireolib.correlations(df),
], ids=["plot number x number", "plot number x category", "numeric summary", "correlations"])
def test_views_send_their_figures_without_plotly_js(worker, frame, view):
    before = set(_instances)
    view(frame)
    wait_for_asynchronous_calls()
    shown = new_widgets(before)
    figures = [w for w in shown if isinstance(w, go.FigureWidget)]
    assert figures and all(isinstance(f, FigureWidget) for f in figures)
    assert {(f._model_module, f._view_name) for f in figures} == {("vireolib", "VroFigureView")}
    # the whole view is about its content (a few hundred kB here), not 5 MB per figure
    assert sum(state_bytes(w) for w in shown) < 1_000_000


def test_figure_keeps_plotlys_callbacks_and_edits():
    fig = FigureWidget(data=[go.Bar(x=["p", "q"], y=[1, 3])], layout={"height": 300})
    assert fig._esm == "" and fig.get_state()["_model_name"] == "VroFigureModel"
    clicks, ranges, sent = [], [], []
    fig.data[0].on_click(lambda trace, points, state: clicks.append((points.xs, points.ys, state.ctrl)))
    fig.layout.xaxis.on_change(lambda axis, xrange: ranges.append(xrange), "range")
    fig.observe(lambda change: sent.append(change["new"]), "_py2js_update")
    # a click in the browser
    fig._js2py_pointsCallback = {
        "event_type": "plotly_click",
        "points": {"trace_indexes": [0], "point_indexes": [1], "xs": ["q"], "ys": [3]},
        "device_state": {"alt": False, "ctrl": True, "meta": False, "shift": False, "button": 0, "buttons": 1},
    }
    assert clicks == [(["q"], [3], True)]
    # a zoom in the browser
    fig._js2py_relayout = {"relayout_data": {"xaxis.range[0]": -0.5, "xaxis.range[1]": 0.5},
                           "source_view_id": "view-1"}
    assert ranges == [(-0.5, 0.5)]
    # an edit in Python goes to the browser as one message
    with fig.batch_update():
        fig.data[0].y = [2, 4]
        fig.layout.title = "t"
    assert [m["style_data"] for m in sent if m] == [{"y": [[2, 4]]}]


def test_figure_takes_plotlys_default_template_as_a_copy():
    import plotly.io as pio

    fig = FigureWidget(data=[go.Bar(y=[1, 2])])
    assert fig._widget_layout["template"] == go.FigureWidget()._widget_layout["template"]
    fig.layout.template.layout.font.color = "red"
    assert pio.templates[pio.templates.default].layout.font.color != "red"


def test_figure_holds_copies_of_its_arrays_of_objects_as_plotly_makes_them():
    """A figure's trace records (and the data its state sends first) hold
    arrays of Python objects equal to plotly's own copies, of their own: not
    the arrays given, whose later changes the figure does not see."""
    texts = np.array(["a", None, 1.5, "a"], dtype=object)
    given = [dict(type="bar", x=texts, y=[1, 2, 3, 4], text=texts,
                  marker=dict(color=np.array(["red", "blue", "red", "red"], dtype=object)))]
    ours, plotlys = FigureWidget(given), go.Figure(given)
    ((record,), (sent,), (plain,)) = ours._data, ours._widget_data, plotlys._data
    for key in ("x", "text"):
        assert record[key].dtype == plain[key].dtype == object
        assert record[key].tolist() == plain[key].tolist() == texts.tolist()
        assert record[key] is not texts and record[key] is not plain[key] and sent[key] is record[key]
    assert record["marker"]["color"].tolist() == plain["marker"]["color"].tolist()
    texts[0] = "changed"
    assert record["x"][0] == plain["x"][0] == "a"


def test_figure_takes_the_default_template_as_it_is_now():
    """A template changed in place, or another default, shows in the next figure."""
    import plotly.io as pio

    default = pio.templates.default
    template = pio.templates[default]
    family = template.layout.font.family
    FigureWidget()
    try:
        template.layout.font.family = "Courier New"
        assert FigureWidget()._widget_layout["template"]["layout"]["font"]["family"] == "Courier New"
        pio.templates.default = "plotly_dark"
        dark = FigureWidget()
        assert dark._widget_layout["template"] == go.FigureWidget()._widget_layout["template"]
        assert dark.layout.template.layout.paper_bgcolor == pio.templates["plotly_dark"].layout.paper_bgcolor
    finally:
        template.layout.font.family = family
        pio.templates.default = default


# values plotly writes no JSON of -> the texts a figure draws them as
WITHOUT_JSON = {
    "durations": (pd.to_timedelta([73, 5, 73], unit="s"), ["0 days 00:01:13", "0 days 00:00:05", "0 days 00:01:13"]),
    "periods": (pd.period_range("2020-01", periods=3, freq="M"), ["2020-01", "2020-02", "2020-03"]),
    "intervals": (pd.interval_range(0, 3), ["(0, 1]", "(1, 2]", "(2, 3]"]),
}


@pytest.mark.parametrize("given", ["column in a dictionary", "index in a dictionary", "column in a trace",
                                   "index in a trace"])
@pytest.mark.parametrize("kind", WITHOUT_JSON)
def test_a_figure_draws_values_plotly_cannot_write_as_their_text(kind, given):
    """Whichever code builds a figure's traces, and however it gives them."""
    from vro_testing import serialize_as_a_kernel_sends

    values, texts = WITHOUT_JSON[kind]
    values = pd.Series(values) if given.startswith("column") else pd.Index(values)
    trace = {"type": "bar", "x": values, "y": [1, 2, 3]}
    if given.endswith("trace"):
        trace = go.Bar(x=values, y=[1, 2, 3])
    figure = FigureWidget(data=[trace], layout={"title": "t"})
    if kind == "durations" and given.endswith("trace") and pd.__version__ < "3":
        # plotly's own check of a trace made its numbers already (nanoseconds)
        texts = list(values.to_numpy().astype("int64"))
    assert list(figure.data[0].x) == texts and list(figure.data[0].y) == [1, 2, 3]
    assert serialize_as_a_kernel_sends([figure]) == 1


# values a figure's data may hold -> what the browser gets of them where
# plotly's JSON encoder writes none (None: it writes them as plotly's encoder does)
SENT_VALUES = {
    "NA": (pd.NA, None), "NaT": (pd.NaT, None), "NaN": (np.nan, None), "infinity": (-np.inf, None),
    "None": (None, None), "Decimal": (Decimal("0.25"), None), "numpy integer": (np.int64(3), None),
    "numpy float": (np.float32(0.5), None), "zoned time": (pd.Timestamp("2020-01-02 03:04", tz="Europe/Berlin"), None),
    "time": (pd.Timestamp("2020-01-02 03:04"), None), "date": (datetime.date(2020, 1, 2), None),
    "text": ("t", None), "interval": (pd.Interval(0, 1), "(0, 1]"), "period": (pd.Period("2020-01", "M"), "2020-01"),
    "bytes": (b"\xff\x00", "b'\\xff\\x00'"), "UTF-8 bytes": (b"ok", "b'ok'"), "complex": (1 + 2j, "(1+2j)"),
}


def _sent_text(value):
    """The text plotly's JSON encoder writes of `value`."""
    import plotly.io as pio

    return json.loads(pio.json.to_json_plotly([value], engine="json"))[0]


def test_every_value_of_a_figure_leaves_for_the_browser_as_json_holds_it(monkeypatch):
    """A figure's state, whole (as the widget opens) and each change of it,
    holds only what JSON holds, written as plotly's JSON encoder writes a
    figure; what that encoder does not know as its text, bytes as their
    repr. Arrays of numbers still travel as binary buffers."""
    import warnings

    import ipywidgets.comm
    from comm.base_comm import BaseComm
    from jupyter_client.session import json_packer

    sent = []

    class KernelComm(BaseComm):
        """Packs each message as a kernel does; its fallback for a message
        that is no valid JSON (a warning, NaN as the text 'nan') fails."""

        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            with warnings.catch_warnings():
                warnings.filterwarnings("error", "Message serialization failed")
                sent.append((json.loads(json_packer(data or {})), [memoryview(b).nbytes for b in buffers or ()]))

    monkeypatch.setattr(ipywidgets.comm, "create_comm", KernelComm)
    # the values as they are, without the views' preparation of a column for plotly
    monkeypatch.setattr(plotly_columns, "for_plotly", lambda values: values)
    values = np.array([value for value, _ in SENT_VALUES.values()] + [None], dtype=object)[:-1]
    expected = [_sent_text(value) if text is None else text for value, text in SENT_VALUES.values()]
    figure = FigureWidget(data=[{"type": "scatter", "x": values, "y": np.arange(len(values), dtype="float64")}])
    ((opened, buffers),) = sent
    (trace,) = opened["state"]["_widget_data"]
    assert trace["x"] == expected
    assert buffers == [8 * len(values)]  # the y values
    # a change of the data, and one of the layout, leave as JSON holds them too
    figure.data[0].customdata = values[::-1]
    figure.layout.xaxis.range = [values[5], values[6]]  # a Decimal and a numpy integer
    changes = [message["state"] for message, _ in sent[1:] if "state" in message]
    assert [change["_py2js_restyle"]["restyle_data"]["customdata"] for change in changes
            if change.get("_py2js_restyle")] == [[expected[::-1]]]
    assert [change["_py2js_relayout"]["relayout_data"]["xaxis.range"] for change in changes
            if change.get("_py2js_relayout")] == [[0.25, 3]]
