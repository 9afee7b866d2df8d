"""The histogram counts exactly the values within its limits: after every
control (typed limits, bin width typed or slid, zoom, undo, reset) the bars
that plotly.js draws from the figure's trace, and from the copied code run in
a fresh interpreter, hold the values within [Min, Max], the value equal to
Max too, and none beyond. plotly.js's binning is emulated (plotly_js_bins);
the browser tests read the bars it draws."""
import json
import pickle
import warnings
from fractions import Fraction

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
from plotly_js_bins import js_increment, plotly_js_bars  # noqa: E402
from vro_testing import find_widgets, run_handed_out_code  # noqa: E402


def trace_bars(trace):
    bins = trace.xbins
    return plotly_js_bars(trace.x if trace.x is not None else [], bins.start, bins.end, bins.size)


def filled(edges, counts):
    """The bars that hold values: (left edge, count)."""
    return [(edge, count) for edge, count in zip(edges, counts) if count]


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


def page_zoom(view, lower, upper):
    # the page's relayout message of a drag over lower to upper
    view.fig_widget._js2py_relayout = {"relayout_data": {"xaxis.range[0]": lower, "xaxis.range[1]": upper},
                                       "source_view_id": "page"}


def undo(view):
    view.undo_zoom_button.click()


def reset(view):
    view.reset_zoom_button.click()


def every_slider_width(view):
    """Each width the slider offers at the current limits, one after the other."""
    slider = view.bin_width_slider
    steps = int(round((slider.max - slider.min) / slider.step))
    return [(slide_width, float(f"{slider.min + i * slider.step:.12g}")) for i in range(steps + 1)]


GAPMINDER = px.data.gapminder()[["lifeExp"]]
NUMBERS = pd.DataFrame({"v": np.arange(100)})
ODD = pd.DataFrame({"v": np.random.default_rng(3).normal(50, 20, 700).round(3)})

# values a few float steps apart, at the float spacing of their size: the
# same 0.3 three ways, 1 + k*eps, times in nanoseconds 300 ns apart (a
# datetime column reaches the histogram as its int64 nanoseconds: the column
# summary of the datetime itself shows it over time) and int64 ids near 2**62
EPS = np.finfo(float).eps
POINT_THREE = [0.7 - 0.4, 0.3, 0.1 + 0.2]  # 0.3 less a step, 0.3, 0.3 and a step
FINE = {
    "0.3 three ways": pd.DataFrame({"v": [0.3, 0.1 + 0.2, 0.7 - 0.4, 0.3]}),
    "1 + k*eps": pd.DataFrame({"v": [1 + k * EPS for k in range(5)]}),
    "nanosecond times": pd.DataFrame(
        {"v": pd.Series(pd.date_range("2024-01-01", periods=6, freq="300ns")).astype("int64")}),
    "int64 ids near 2**62": pd.DataFrame({"v": np.array([2**62 + k for k in (0, 1, 700, 1500, 2049, 3000)])}),
}
NS = FINE["nanosecond times"]["v"].tolist()
IDS = FINE["int64 ids near 2**62"]["v"].tolist()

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
    "0.3 three ways": (FINE["0.3 three ways"], "v", [
        (type_min, POINT_THREE[1]), (type_width, 1e-17), (page_zoom, *POINT_THREE[:2]), "sweep", (undo,),
        (type_max, POINT_THREE[1]), (reset,)]),
    "1 + k*eps": (FINE["1 + k*eps"], "v", [
        (type_min, 1 + EPS), (type_max, 1 + 3 * EPS), (type_width, 1e-17), (page_zoom, 1.0, 1 + 2 * EPS),
        (reset,), "sweep"]),
    "nanosecond times": (FINE["nanosecond times"], "v", [
        (type_min, float(NS[2])), (type_max, float(NS[4])), (type_width, 1.0),
        (page_zoom, float(NS[1]), float(NS[3])), (reset,), "sweep"]),
    "int64 ids near 2**62": (FINE["int64 ids near 2**62"], "v", [
        (type_min, float(IDS[2])), (type_width, 1.0), (page_zoom, float(IDS[1]), float(IDS[4])), (reset,),
        (type_max, float(IDS[3])), "sweep"]),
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
        # (the inputs hold floats: an int64 limit as the float nearest to it)
        assert (view.min_value_input.value, view.max_value_input.value) == (float(lower), float(upper))
        expected = within(values, lower, upper)
        edges, counts = trace_bars(view.histogram_trace)
        where = (step, lower, upper, state["bin_width_value"])
        assert sum(counts) == expected, where
        # bars of some width, one after the other
        assert all(left < right for left, right in zip(edges, edges[1:])), where
        # no bar starts beyond Max, and the last bar holds the values on Max
        assert all(edge <= upper for edge, count in zip(edges, counts) if count), where
        # each bar that holds rows shows within the x range (a bar leaves a
        # gap of 5 % of the bin width to either side)
        shown = view.fig_widget.layout.xaxis.range
        if shown is not None:
            gap = 0.025 * (edges[1] - edges[0])
            assert all(left + gap < shown[1] and right - gap > shown[0]
                       for left, right, count in zip(edges, edges[1:], counts) if count), (where, shown)
        code = view.copy_code_button.copy_string
        assert code == state["code_export"]
        copied_edges, copied_counts = trace_bars(copied_figure(code, df).data[0])
        assert all(left < right for left, right in zip(copied_edges, copied_edges[1:])), (where, code)
        bars = filled(copied_edges, copied_counts)
        width = state["bin_width_value"]
        if step is None and Fraction(edges[0]) + Fraction(width) != lower:
            # as first built, the bins start a bin width below Min, an edge
            # that the floats round here: the same rows, split elsewhere
            assert sum(copied_counts) == expected, (where, code)
        else:
            # (as first built, the bins start a bin width below the limits)
            assert step is None or edges[0] == lower, where
            assert bars == filled(edges, counts), (where, code)
        copied.append((code, bars))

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
    # its edges step in units of the width and round a long sum to 12 digits
    assert (0.1 + 0.2, js_increment(0.1, 0.2), js_increment(0.47, 0.007)) == (0.30000000000000004, 0.3, 0.477)
    # which rounds a width below the 12th digit away: one bin, and the rows
    # beyond it are dropped
    assert js_increment(1, 1.2e-14) == 1
    assert plotly_js_bars([1, 1 + 2e-14, 1 + 4e-14], 1, 1 + 5e-14, 1.2e-14) == ([1, 1], [1])
    # as does adding a width below the float spacing
    assert js_increment(2.0**62, 150.0) == 2.0**62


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


def image_bars(ax):
    """The bars of a matplotlib histogram: (left edge, width, rows)."""
    return [(bar.get_x(), bar.get_width(), bar.get_height()) for bar in ax.patches]


@pytest.mark.parametrize("case", list(FINE))
def test_the_static_image_of_values_a_few_float_steps_apart_draws_every_row(case, tmp_path):
    env.DEACTIVATE_ASYNC_CALLS = False
    # more than 100,000 values: drawn as a static image
    df = pd.DataFrame({"v": np.resize(FINE[case]["v"].to_numpy(), 100_003)})
    view = column_histogram(df, "v")
    assert view._state["plotting_backend"] == "seaborn"
    distinct = sorted(set(df["v"]))
    drawn = []
    for control in [None, (type_min, float(distinct[1])), (type_max, float(distinct[-2])), (reset,)]:
        if control is not None:
            control[0](view, *control[1:])
            helper.wait_for_asynchronous_calls()
        state = view._state
        lower, upper = state["limit_min"], state["limit_max"]
        view._create_seaborn_plot()  # the drawing of the view's image, kept as a figure
        helper.wait_for_asynchronous_calls()
        (shown,) = view.seaborn_figure.axes
        bars = image_bars(shown)
        where = (control, lower, upper, state["bin_width_value"])
        assert all(width > 0 for _, width, _ in bars), (where, bars)
        assert sum(rows for *_, rows in bars) == within(df["v"], lower, upper), (where, bars)
        drawn.append((view.copy_code_button.copy_string, bars))
        plt.close("all")

    # the copied code in a fresh interpreter that holds only the user's frame
    stored = tmp_path / "codes.pickle"
    stored.write_bytes(pickle.dumps((df, [code for code, _ in drawn])))
    result = run_handed_out_code(FRESH_IMAGE_RUN, str(stored), timeout=300)
    assert result.returncode == 0, result.stderr
    for (code, bars), copied in zip(drawn, json.loads(result.stdout)):
        assert [tuple(bar) for bar in copied] == bars, code


FRESH_IMAGE_RUN = """
import json, pickle, sys, warnings
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
with open(sys.argv[1], "rb") as stored:
    df, codes = pickle.load(stored)
drawn = []
for code in codes:
    plt.figure()
    namespace = {"df": df}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # distplot's deprecation notice
        exec(code.replace("sns.distplot(", "ax = sns.distplot(", 1), namespace)
    drawn.append([(bar.get_x(), bar.get_width(), bar.get_height()) for bar in namespace["ax"].patches])
print(json.dumps(drawn))
"""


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
