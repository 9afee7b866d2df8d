"""The histogram counts exactly the values within its limits: after every
control (typed limits, bin width typed or slid, zoom, undo, reset) the bars
that plotly.js draws from the figure's trace, and from the copied code run in
a fresh interpreter, hold the values within [Min, Max], the value equal to
Max too, and none beyond. plotly.js's binning is emulated here; the browser
tests read the bars it draws."""
import json
import math
import pickle
import warnings

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import plotly.express as px  # noqa: E402
import pytest  # noqa: E402

import vireolib as vro  # noqa: E402
import vireolib._environment as env  # noqa: E402
import vireolib.helper as helper  # noqa: E402
from vireolib.ovalis.binscope import Binscope  # noqa: E402
from vro_testing import find_widgets, run_handed_out_code  # noqa: E402


def plotly_js_bars(x, start, end, size):
    """The bars plotly.js draws of a histogram trace with xbins {start, end,
    size}: bins from `start`, one added while its left edge lies below
    `end - size / 1e6`; a value goes to bin floor((v - start) / size + 1e-9)
    (half-open bins, with plotly.js's allowance for rounding) and is dropped
    when that bin does not exist. Returns the edges and the counts."""
    start, end, size = float(start), float(end), float(size)
    stop = end + (start - (start + size)) / 1e6
    edges, edge = [], start
    while edge < stop and len(edges) < 1e6:
        following = edge + size
        edges.append(edge)
        if following <= edge:
            break
        edge = following
    edges.append(edge)
    counts = [0] * (len(edges) - 1)
    for value in np.asarray(x, dtype=float):
        position = (value - start) / size + 1e-9
        if not math.isfinite(position):
            continue
        index = math.floor(position)
        if 0 <= index < len(counts):
            counts[index] += 1
    return edges, counts


def trace_bars(trace):
    bins = trace.xbins
    return plotly_js_bars(trace.x if trace.x is not None else [], bins.start, bins.end, bins.size)


def filled(edges, counts):
    """The bars that hold values: (left edge, count)."""
    return [(round(edge, 9), count) for edge, count in zip(edges, counts) if count]


def within(series, lower, upper):
    return int(series.between(lower, upper).sum())


def column_histogram(df, column):
    """The histogram of the column summary, with the background worker on."""
    summary = vro.column_summary(df, column)
    helper.wait_for_asynchronous_calls()
    (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
    return view


def copied_figure(code, df):
    namespace = {"df": df}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        exec(code.replace("go.Figure(", "fig = go.Figure(", 1), namespace)  # noqa: S102
    return namespace["fig"]


# the controls, as the user moves them
def type_min(view, value):
    view.min_value_input.value = value


def type_max(view, value):
    view.max_value_input.value = value


def type_width(view, value):
    view.bin_width_input.value = value


def slide_width(view, value):
    view.bin_width_slider.value = value


def zoom(view, lower, upper):
    # what the figure does when the browser reports a dragged x range
    view.fig_widget.layout.xaxis.range = (lower, upper)


def undo(view):
    view.undo_zoom_button.click()


def reset(view):
    view.reset_zoom_button.click()


def every_slider_width(view):
    """Each width the slider offers at the current limits, one after the other."""
    slider = view.bin_width_slider
    steps = int(round((slider.max - slider.min) / slider.step))
    return [(slide_width, round(slider.min + i * slider.step, 12)) for i in range(steps + 1)]


GAPMINDER = px.data.gapminder()[["lifeExp"]]
NUMBERS = pd.DataFrame({"v": np.arange(100)})
ODD = pd.DataFrame({"v": np.random.default_rng(3).normal(50, 20, 700).round(3)})

# (frame, column, controls): after each control the view is checked
CASES = {
    "zero-to-99, Max 50 then 52": (NUMBERS, "v", [
        (type_max, 50.0), (type_width, 5.0), (type_max, 52.0), (type_width, 3.0), (type_min, 7.0),
        "sweep", (reset,)]),
    "gapminder, 40 to 70, width 5, zoom 41-59": (GAPMINDER, "lifeExp", [
        (type_min, 40.0), (type_max, 70.0), (type_width, 5.0), (zoom, 41.2, 58.7), (zoom, 44.0, 52.3),
        (undo,), "sweep", (undo,), (type_width, 1.3), (reset,), "sweep"]),
    "fractional values, limits within bins": (ODD, "v", [
        (type_min, 12.345), (type_max, 61.7), "sweep", (zoom, 20.01, 40.07), (type_width, 0.7),
        (undo,), (type_max, 200.0), (type_min, -100.0), (reset,)]),
}


@pytest.mark.parametrize("case", list(CASES))
def test_every_control_draws_the_values_within_the_limits(case, tmp_path):
    env.DEACTIVATE_ASYNC_CALLS = False  # the figure updates on the background worker
    df, column, controls = CASES[case]
    view = column_histogram(df, column)
    values = df[column]
    copied = []
    steps = []
    for control in controls:
        steps += every_slider_width(view) if control == "sweep" else [control]
    for step in [None, *steps]:
        if step is not None:
            step[0](view, *step[1:])
            helper.wait_for_asynchronous_calls()
        state = view._state
        lower, upper = state["limit_min"], state["limit_max"]
        assert (view.min_value_input.value, view.max_value_input.value) == (lower, upper)
        expected = within(values, lower, upper)
        edges, counts = trace_bars(view.histogram_trace)
        where = (step, lower, upper, state["bin_width_value"])
        assert sum(counts) == expected, where
        # no bar starts beyond Max, and the last bar holds the values on Max
        assert all(edge <= upper for edge, count in zip(edges, counts) if count), where
        # (as first built, the bins start a bin width below the limits)
        assert step is None or edges[0] == lower, where
        code = view.copy_code_button.copy_string
        assert code == state["code_export"]
        figure = copied_figure(code, df)
        assert filled(*trace_bars(figure.data[0])) == filled(edges, counts), (where, code)
        copied.append((code, filled(edges, counts)))

    # the copied code in a fresh interpreter that holds only the user's frame
    stored = tmp_path / "codes.pickle"
    stored.write_bytes(pickle.dumps((df, [code for code, _ in copied])))
    result = run_handed_out_code(FRESH_RUN, str(stored), timeout=300)
    assert result.returncode == 0, result.stderr
    for (code, bars), trace in zip(copied, json.loads(result.stdout)):
        assert filled(*plotly_js_bars(trace["x"], *trace["xbins"])) == bars, code


FRESH_RUN = """
import json, pickle, sys
with open(sys.argv[1], "rb") as stored:
    df, codes = pickle.load(stored)
traces = []
for code in codes:
    namespace = {"df": df}
    exec(code.replace("go.Figure(", "fig = go.Figure(", 1), namespace)
    trace = namespace["fig"].data[0]
    bins = trace.xbins
    traces.append({"x": [float(v) for v in trace.x], "xbins": [bins.start, bins.end, bins.size]})
print(json.dumps(traces))
"""


def test_the_emulated_binning_is_plotly_js_rule():
    # the example: bins from 0 to 52.5 of width 5 hold 0..54
    assert sum(plotly_js_bars(range(100), 0, 52.5, 5)[1]) == 55
    # a value on `end` lies in no bin when `end` is an edge
    assert plotly_js_bars([0, 1, 2, 3, 4, 5], 1, 5, 0.2)[1][-1] == 0
    assert sum(plotly_js_bars([1, 2, 3, 4, 5], 1, 5, 0.2)[1]) == 4


@pytest.mark.parametrize("lower, upper, width", [
    (0.0, 50.0, 5.0),
    # Max on the last bin edge, which the floats put a rounding error below it
    (56.013, 182.013, 0.7),
    (0.47, 0.981, 0.007),
])
def test_the_static_image_and_its_code_draw_the_values_within_the_limits(lower, upper, width):
    env.DEACTIVATE_ASYNC_CALLS = False
    # more than 100,000 values: drawn as a static image
    df = pd.DataFrame({"v": np.round(np.linspace(0, 200, 200_001), 3)})
    view = column_histogram(df, "v")
    assert view._state["plotting_backend"] == "seaborn"
    for control, value in [(type_min, lower), (type_max, upper), (type_width, width)]:
        control(view, value)
        helper.wait_for_asynchronous_calls()
    assert (view._state["limit_min"], view._state["limit_max"], view._state["bin_width_value"]) == (
        lower, upper, width)
    expected = within(df["v"], lower, upper)
    view._create_seaborn_plot()  # the drawing of the view's image, kept as a figure
    helper.wait_for_asynchronous_calls()
    (shown,) = view.seaborn_figure.axes
    assert sum(bar.get_height() for bar in shown.patches) == expected
    code = view.copy_code_button.copy_string
    namespace = {"df": df}
    plt.figure()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # distplot's deprecation notice
        exec(code.replace("sns.distplot(", "ax = sns.distplot(", 1), namespace)  # noqa: S102
    assert [bar.get_height() for bar in namespace["ax"].patches] == [bar.get_height() for bar in shown.patches]
    plt.close("all")


def test_a_range_wider_than_the_floats_is_drawn_from_its_smallest_value():
    env.DEACTIVATE_ASYNC_CALLS = False
    values = np.concatenate([[-1e307, 1.7e308], np.random.default_rng(0).normal(size=48) * 1e306])
    df = pd.DataFrame({"v": values})
    view = column_histogram(df, "v")
    state = view._state
    assert (state["limit_min"], state["limit_max"]) == (-1e307, 1.7e308)
    view._create_seaborn_plot()
    helper.wait_for_asynchronous_calls()
    (shown,) = view.seaborn_figure.axes
    assert sum(bar.get_height() for bar in shown.patches) == len(values)
    # the axis is labelled in the column's numbers: the first bar starts at
    # the smallest value
    scale = shown.xaxis.get_major_formatter()(1.0, 0)
    assert float(scale) * min(bar.get_x() for bar in shown.patches) == -1e307
    plt.close("all")


@pytest.mark.parametrize("values, note", [
    # what np.linspace(-1e307, 1.7e308, 50) gives: its step overflows
    (np.linspace(-1e307, 1.7e308, 50), "48 infinite values are not drawn"),
    ([1.0, np.inf, 2.0, 3.0], "1 infinite value is not drawn"),
    ([1.0, 2.0, 3.0], None),
])
def test_the_histogram_says_how_many_infinite_values_it_leaves_out(values, note):
    from vireolib.framekeeper import Framekeeper

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"v": values})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # np.linspace's own overflow
        view = Binscope(df, "v", framekeeper=Framekeeper(df, symbols={"df": df}, df_name="df"))
    helper.wait_for_asynchronous_calls()
    title = view.children[0].value
    assert title.startswith("<h4>Histogram</h4>")
    assert (note in title) if note else title == "<h4>Histogram</h4>"
    plt.close("all")
