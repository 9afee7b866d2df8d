"""Interactive histogram: bin width and count, limits and zoom history, the
render cycle, both figure back ends, the controls and the exported code."""
import io
import warnings

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import plotly.graph_objs as go  # noqa: E402
import pytest  # noqa: E402
import seaborn as sns  # noqa: E402

import vireolib._environment as env  # noqa: E402
import vireolib.helper as helper  # noqa: E402
from vireolib.framekeeper import Framekeeper  # noqa: E402
from vireolib.ovalis import binscope  # noqa: E402
from vireolib.ovalis.binscope import Binscope  # noqa: E402
from vro_testing import run_handed_out_code  # noqa: E402

HOSTILE_LABELS = ['say "hi"', "it's\\ \n<script>alert(1)</script>", 7]


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True
    yield
    plt.close("all")


def make(values, column="a", symbols=None):
    df = pd.DataFrame({column: values})
    fk = Framekeeper(df, symbols={"df": df} if symbols is None else symbols, df_name="df")
    return Binscope(df, column, framekeeper=fk)


def static_view(column="a", symbols=None):
    # a range above 1e9 draws the static image, however few the values
    return make(np.linspace(0, 2e9, 41), column=column, symbols=symbols)


def state(view):
    return view._state


def derive(view, lower, upper, number_of_bins=20):
    view._state.update(limit_min=lower, limit_max=upper, number_of_bins=number_of_bins)
    view._calculate_and_set_new_derived_state()
    s = view._state
    return s["bin_width_max"], s["bin_width_step"], s["bin_width_value"], s["number_of_bins"]


def type_limits(view, lower, upper):
    view.min_value_input.value = lower
    view.max_value_input.value = upper


def zoom(view, lower, upper):
    # what the figure does when the browser reports a dragged x range
    view.fig_widget.layout.xaxis.range = (lower, upper)


@pytest.fixture
def view():
    return make(np.arange(101))  # limits 0 to 100


# ------------------------------------------------------------ bin width ---
@pytest.mark.parametrize(
    "range_size, expected",
    [(100, 10), (50, 10), (49.9, 5.0), (12.4, 1.0), (12.6, 2.5), (1, 0.1), (1000, 100)],
)
def test_maximum_bin_width(view, range_size, expected):
    assert view._get_max_bin_width(range_size) == expected
    assert view._get_min_bin_width(range_size) == pytest.approx(expected / 10)
    assert isinstance(view._get_min_bin_width(10), float)


@pytest.mark.parametrize(
    "lower, upper, expected",
    [
        (0, 100, (10, 1.0, 5.0, 20)),
        (3, 40, (5.0, 0.5, 2.0, 19)),
        (0, 11, (1.0, 0.1, 0.6, 19)),
        (0, 2, (0.25, 0.025, 0.1, 20)),
        (0, 1, (0.1, 0.01, 0.05, 20)),
        (0.1, 0.4, (0.05, 0.005, 0.02, 16)),  # a rough width with noise rounds up a step
        (0, 120, (10.0, 1.0, 6.0, 20)),
        (0, 1e-12, (1e-13, 1e-14, 5e-14, 20)),
        (-5, 5, (1, 0.1, 0.5, 20)),
    ],
)
def test_derived_state_follows_the_limits(view, lower, upper, expected):
    maximum, step, width, bins = derive(view, lower, upper)
    assert (maximum, width, bins) == pytest.approx((expected[0], expected[2], expected[3]))
    assert step == pytest.approx(expected[1])
    assert view._state["bin_width_min"] == step


@pytest.mark.parametrize(
    "target, relative, expected",
    [
        (0.123, 1, 0.12),
        (0.123, 10, 0.1),
        (125.0, None, 120.0),
        (135.0, None, 140.0),
        (2.675, None, 2.7),
        (0.30000000000000004, None, 0.3),
        (7, 1000, 10),
        (0.12345, 0, 0.12),
        (np.float64(12.3456), 35.5456, 12.0),
    ],
)
def test_round_relatively(view, target, relative, expected):
    result = view.round_relatively(target, relative)
    assert result == expected and type(result) is type(expected)


def test_bin_width_handler(view):
    view.bin_width_input.value = 2.5
    assert (state(view)["bin_width_value"], state(view)["number_of_bins"]) == (2.5, 40)
    assert view.bin_width_slider.value == 2.5
    for rejected in (0.0, -3.0):
        view.bin_width_input.value = rejected
        assert (state(view)["bin_width_value"], view.bin_width_input.value) == (2.5, 2.5)
    view.bin_width_input.value = 250.0  # above the slider's maximum, taken as it is
    assert (state(view)["bin_width_value"], state(view)["number_of_bins"]) == (250.0, 1)
    assert view.bin_width_slider.max == 10


def test_typed_widths_that_give_too_many_bins_are_refused_with_a_notice():
    view = static_view()  # range 2e9, width 1e8
    view.bin_width_input.value = 1.0
    s = state(view)
    assert (s["bin_width_value"], s["number_of_bins"], view.bin_width_input.value) == (1e8, 20, 1e8)
    (notice,) = [w for w in view.bin_width_box.children if w not in (view.bin_width_input, view.bin_width_slider)]
    assert "2,000,000,000 bins" in notice.value and "at least 2000000" in notice.value
    view.bin_width_input.value = 2e6  # the finest width allowed
    assert (s["bin_width_value"], s["number_of_bins"]) == (2e6, 1000)
    assert list(view.bin_width_box.children) == [view.bin_width_input, view.bin_width_slider]


def test_a_typed_width_on_a_range_wider_than_the_floats_is_refused_with_a_notice():
    view = make([-1e308, 0.0, 1e308])
    width = state(view)["bin_width_value"]
    view.bin_width_input.value = 1.0
    assert (state(view)["bin_width_value"], view.bin_width_input.value) == (width, width)
    (notice,) = [w for w in view.bin_width_box.children if w not in (view.bin_width_input, view.bin_width_slider)]
    assert "Choose a bin width of at least 2e+305." in notice.value


@pytest.mark.parametrize("width", [1e-300, 1e-308, 5e-324])
def test_typed_widths_whose_bins_are_beyond_the_floats_are_refused_with_a_notice(view, width):
    """100 / 1e-308 is beyond the floats: the count of bins is still found
    (exactly), and the width refused like any that gives too many bins."""
    s = state(view)
    before = (s["bin_width_value"], s["number_of_bins"])
    view.bin_width_input.value = width
    assert (s["bin_width_value"], s["number_of_bins"]) == before and view.bin_width_input.value == before[0]
    (notice,) = [w for w in view.bin_width_box.children if w not in (view.bin_width_input, view.bin_width_slider)]
    assert f"A bin width of {width:.15g} would give " in notice.value and "at least 0.1." in notice.value


POINT_THREE = [0.3, 0.1 + 0.2, 0.7 - 0.4]  # 0.3, and a float step above and below it


@pytest.mark.parametrize("rows, backend, least", [
    # the figure: a unit in the 11th digit of 0.30000000000000004
    (3, "plotly", 1e-11),
    # the image: four float steps there (5.55e-17 each), up to two digits
    (100_002, "seaborn", 2.3e-16),
])
def test_widths_finer_than_the_floats_step_are_refused_with_a_notice(rows, backend, least, monkeypatch):
    monkeypatch.setattr(Binscope, "_create_seaborn_svg", lambda self, rendering_id: None)
    view = make(np.resize(POINT_THREE, rows))
    s = state(view)
    assert s["plotting_backend"] == backend
    # the first width, and the slider's, are the finest one
    assert s["bin_width_value"] == s["bin_width_min"] == s["bin_width_max"] == s["bin_width_step"] == least
    view.bin_width_input.value = least / 2
    assert (s["bin_width_value"], view.bin_width_input.value) == (least, least)
    (notice,) = [w for w in view.bin_width_box.children if w not in (view.bin_width_input, view.bin_width_slider)]
    assert f"A bin width of {least / 2:.15g} is finer than the histogram can draw" in notice.value
    assert f"Choose a bin width of at least {least:.15g}." in notice.value
    view.bin_width_input.value = least * 3
    assert (s["bin_width_value"], s["number_of_bins"]) == (least * 3, 1)
    assert list(view.bin_width_box.children) == [view.bin_width_input, view.bin_width_slider]


@pytest.mark.parametrize("upper, width, bins", [(40.0, 1.0, 40), (50.0, 2.0, 25)])
def test_a_limit_change_aims_at_the_chosen_number_of_bins(view, upper, width, bins):
    view.bin_width_slider.value = 2.5
    type_limits(view, 0.0, upper)
    assert (state(view)["bin_width_value"], state(view)["number_of_bins"]) == (width, bins)


# ------------------------------------------------------------ backend -----
@pytest.mark.parametrize(
    "values, backend",
    [
        (np.arange(100000), "plotly"),
        (np.append(np.arange(100000.0), [np.nan] * 5), "plotly"),
        (np.arange(100001), "seaborn"),
        ([0, 1_000_000_000], "plotly"),
        ([0, 1_000_000_001], "seaborn"),
    ],
)
def test_backend_choice(values, backend, monkeypatch):
    # only the choice matters here: skip drawing the big static pictures
    monkeypatch.setattr(Binscope, "_create_seaborn_svg", lambda self, rendering_id: None)
    assert make(values)._state["plotting_backend"] == backend


def test_constant_column_widens_its_range_by_one():
    view = make([3, 3, np.nan])
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (3, 4)
    assert state(view)["zoom_history"] == [[3, 4]]
    zoom(view, 3.2, 3.6)
    view.reset_zoom_button.click()
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (3, 4)


INT64 = np.iinfo(np.int64)


@pytest.mark.parametrize(
    "values, dtype, limits, width, bins",
    [
        ([-100, 0, 100], "int8", (-100, 100), 10.0, 20),
        ([-20000, 20000], "int16", (-20000, 20000), 2000.0, 20),
        ([255, 255], "uint8", (255, 256), 0.05, 20),  # constant: widened by one
        ([INT64.min, 0, INT64.max], "int64", (INT64.min, INT64.max), 1e18, 19),
    ],
)
def test_sized_integer_columns_get_their_true_range(values, dtype, limits, width, bins, monkeypatch):
    monkeypatch.setattr(Binscope, "_create_seaborn_svg", lambda self, rendering_id: None)
    view = make(pd.Series(values, dtype=dtype))
    s = state(view)
    assert (s["limit_min"], s["limit_max"]) == limits
    assert all(type(limit) is int for limit in limits)
    assert (s["bin_width_value"], s["number_of_bins"]) == (width, bins)
    assert s["bin_width_min"] < s["bin_width_max"]
    # the exported code draws the same range
    assert f"{limits[0]}" in s["code_export"] and f"{width}" in s["code_export"]


FLOAT_MAX = np.finfo(float).max


@pytest.mark.parametrize(
    "values",
    [[-1e308, 0.0, 1e308], [-FLOAT_MAX, FLOAT_MAX], [1e17, 1e17], [-1e20, -1e20], [1e300] * 3, [FLOAT_MAX] * 2,
     [5e15] * 2, [2**62] * 3],  # the figure and the image bin in floats, also a constant of large integers
)
def test_huge_floats_show_a_histogram(values):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # an overflow warning would end the build
        warnings.filterwarnings("ignore", "(?s).*`distplot` is a deprecated")
        view = make(values)
    assert len(view.children) == 6, view.children[0].value
    s = state(view)
    assert s["limit_min"] < s["limit_max"]
    lower, upper, width = float(s["limit_min"]), float(s["limit_max"]), s["bin_width_value"]
    assert lower + width > lower and upper - width < upper  # bins that floats can tell apart
    assert 5 <= s["number_of_bins"] <= 20
    if s["plotting_backend"] == "seaborn":
        assert "<svg" in svg_of(view)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.filterwarnings("ignore", "(?s).*`distplot` is a deprecated")
        exec(s["code_export"], {"df": view.df})  # noqa: S102


@pytest.mark.parametrize("values, limits", [
    ([-8e307, 8e307, 0.0], None),
    ([-7.5e307, 1.0, 7.5e307], None),
    ([0.0, 8.5e307, -8.5e307], None),
    ([-1e308, 0.0, 1e308], (-8e307, 8e307)),  # typed limits, the picture redrawn
])
def test_numbers_near_the_float_limit_draw_in_the_column_summary(values, limits):
    import vireolib as vro
    from vro_testing import find_widgets, html_texts

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"x": values})
    summary = vro.column_summary(df, "x")
    helper.wait_for_asynchronous_calls()
    (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
    if limits is not None:
        type_limits(view, *limits)
        helper.wait_for_asynchronous_calls()
        assert (state(view)["limit_min"], state(view)["limit_max"]) == limits
    assert not [t for t in html_texts(summary) if "could not be shown" in t]
    assert "<svg" in svg_of(view) and view.loader_outlet.children == ()  # drawn, no loading note left
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "(?s).*`distplot` is a deprecated")
        exec(state(view)["code_export"], {"df": df})  # noqa: S102


def test_infinite_values_are_left_out_like_missing_ones():
    view = make([np.inf, -np.inf, np.nan, 0.0, 10.0])
    assert list(state(view)["series"]) == [0.0, 10.0]
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (0.0, 10.0)


# ---------------------------------------------------- limits and zoom -----
@pytest.mark.parametrize("lower", [100.0, 150.0])
def test_invalid_typed_limits_change_nothing(view, lower):
    before = {k: v for k, v in state(view).items() if k not in ("series", "rendering_id")}
    view.min_value_input.value = lower
    after = {k: v for k, v in state(view).items() if k not in ("series", "rendering_id")}
    assert after == before
    assert (view.min_value_input.value, view.max_value_input.value) == (0, 100)


def test_typed_limits_go_onto_the_zoom_history(view):
    view.max_value_input.value = 80.0
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (0.0, 80.0)
    type_limits(view, 12.3456, 47.8912)  # kept unrounded
    assert state(view)["zoom_history"][-1] == [12.3456, 47.8912]
    assert view.undo_zoom_button.disabled is False
    view.undo_zoom_button.click()
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (12.3456, 80.0)
    # the figure reporting the unrounded range it shows is no zoom
    history = [list(pair) for pair in state(view)["zoom_history"]]
    view._zoom_histogram(view.fig_widget.layout.xaxis, view.fig_widget.layout.xaxis.range)
    assert state(view)["zoom_history"] == history
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (12.3456, 80.0)


@pytest.mark.parametrize(
    "lower, upper, expected",
    [((12.3456, 47.8912), None, (12.0, 48.0)), ((0.2048, 0.7391), None, (0.2, 0.74)),
     ((1003.2, 1234.5), None, (1000.0, 1230.0))],
)
def test_zoom_rounds_the_dragged_range(view, lower, upper, expected):
    zoom(view, *lower)
    assert (state(view)["limit_min"], state(view)["limit_max"]) == expected
    assert state(view)["zoom_history"] == [[0, 100], list(expected)]


def test_the_figure_reporting_its_own_range_is_no_zoom():
    # in a notebook the figure update runs on the background worker, after the
    # rendering flag is cleared, and the figure reports back the range it got
    import plotly.express as px

    env.DEACTIVATE_ASYNC_CALLS = False
    gapminder = px.data.gapminder()
    fk = Framekeeper(gapminder, symbols={"df": gapminder}, df_name="df")
    view = Binscope(gapminder, "lifeExp", framekeeper=fk)
    helper.wait_for_asynchronous_calls()
    view.bin_width_input.value = 2.0
    helper.wait_for_asynchronous_calls()
    s = state(view)
    assert (s["limit_min"], s["limit_max"], s["bin_width_value"]) == (23.599, 82.603, 2.0)
    assert s["zoom_history"] == [[23.599, 82.603]] and view.undo_zoom_button.disabled
    assert tuple(view.fig_widget.layout.xaxis.range) == (23.599, 82.603)
    zoom(view, 30.3, 60.7)  # a drag still zooms
    helper.wait_for_asynchronous_calls()
    assert (s["limit_min"], s["limit_max"]) == (30.0, 61.0) and not view.undo_zoom_button.disabled


def test_zoom_to_the_shown_range_adds_no_history(view):
    zoom(view, 20.4, 60.2)
    zoom(view, 20.3, 59.9)  # rounds to the same limits
    assert state(view)["zoom_history"] == [[0, 100], [20.0, 60.0]]
    zoom(view, 30.0, 30.0)  # a range of no width is ignored
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (20.0, 60.0)


def test_undo_and_reset_walk_the_zoom_history(view):
    zoom(view, 10.0, 90.0)
    zoom(view, 20.0, 50.0)
    view.undo_zoom_button.click()
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (10.0, 90.0)
    view.undo_zoom_button.click()
    view._undo_zoom(view.undo_zoom_button)  # a third undo changes nothing
    assert state(view)["zoom_history"] == [[0, 100]]
    assert (state(view)["limit_min"], state(view)["limit_max"]) == (0, 100)
    assert view.undo_zoom_button.disabled is True
    zoom(view, 10.0, 90.0)
    zoom(view, 20.0, 50.0)
    view.reset_zoom_button.click()
    assert state(view)["zoom_history"] == [[0, 100]]
    assert view.undo_zoom_button.disabled is True


def test_reset_on_the_full_range_recomputes_a_hand_set_width(view):
    view.bin_width_input.value = 2.5
    view.reset_zoom_button.click()
    assert (state(view)["bin_width_value"], state(view)["number_of_bins"]) == (3.0, 34)
    assert state(view)["limit_min"] == 0 and state(view)["limit_max"] == 100


def test_slider_bounds_never_cross(view):
    # new minimum above the slider's current maximum: the maximum moves first
    type_limits(view, 0.0, 1e6)
    assert (view.bin_width_slider.min, view.bin_width_slider.max) == (1e4, 1e5)
    view.undo_zoom_button.click()  # and back down: the minimum moves first
    assert (view.bin_width_slider.min, view.bin_width_slider.max) == (1.0, 10.0)


# -------------------------------------------------------- render cycle -----
def test_events_while_rendering_are_dropped(view):
    state(view)["rendering"] = True
    view.max_value_input.value = 50.0
    view.reset_zoom_button.click()
    assert state(view)["rendering_id"] == 0 and state(view)["limit_max"] == 100
    state(view)["rendering"] = False
    view.max_value_input.value = 60.0
    view.bin_width_input.value = 4.0
    assert state(view)["rendering_id"] == 2  # each handled event one id; sync writes none


def test_superseded_gui_update_starts_no_figure_update(view, monkeypatch):
    started = []
    monkeypatch.setattr(helper, "execute_asynchronously", lambda fn, *args: started.append(args))
    view.max_value_input.value = 60.0
    view.max_value_input.value = 70.0
    assert started == [(1,), (2,)]
    view._update_gui(1)
    assert started == [(1,), (2,)] and state(view)["rendering"] is False
    view.max_value_input.value = 80.0  # later events are handled
    assert started[-1] == (3,)


# an interrupt is no Exception: what was opened is still closed
FAILURES = [RuntimeError, KeyboardInterrupt]


@pytest.mark.parametrize("failure", FAILURES)
def test_a_failing_gui_update_leaves_the_view_responsive(view, monkeypatch, failure):
    def broken(fn, *args):
        raise failure("no worker")

    monkeypatch.setattr(helper, "execute_asynchronously", broken)
    with pytest.raises(failure):
        view.max_value_input.value = 60.0
    assert state(view)["rendering"] is False


# --------------------------------------------------- interactive figure -----
def test_interactive_figure_bins_and_range(view):
    trace = view.histogram_trace
    assert trace is view.fig_widget.data[0]
    assert (trace.xbins.start, trace.xbins.end, trace.xbins.size) == (-5.0, 105.0, 5.0)
    assert view.fig_widget.layout.xaxis.range is None
    assert view.fig_widget.layout.yaxis.fixedrange is True
    view.max_value_input.value = 40.0
    # plotly's bins hold their left edge only: the value 40 lies in the bin
    # [40, 42), which the bins and the range take in
    assert tuple(view.fig_widget.layout.xaxis.range) == (0.0, 42.0)
    assert (trace.xbins.start, trace.xbins.end, trace.xbins.size) == (0.0, 41.0, 2.0)
    assert view.copy_code_button.copy_string == state(view)["code_export"]


def test_late_figure_update_draws_the_newest_state(view, monkeypatch):
    queued = []
    monkeypatch.setattr(helper, "execute_asynchronously", lambda fn, *args: queued.append((fn, args)))
    view.max_value_input.value = 60.0
    view.max_value_input.value = 40.0
    fn, args = queued[0]
    fn(*args)
    assert tuple(view.fig_widget.layout.xaxis.range) == (0.0, 42.0)


def test_failed_figure_update_keeps_the_copy_text_and_closes_the_batch(view):
    class BrokenTrace:
        @property
        def xbins(self):
            return None

        @xbins.setter
        def xbins(self, value):
            raise ValueError("bad bins")

    previous = view.copy_code_button.copy_string
    view.histogram_trace = BrokenTrace()
    state(view)["code_export"] = "changed"
    with pytest.raises(ValueError):
        view._update_figure_widget(state(view)["rendering_id"])
    assert view.copy_code_button.copy_string == previous
    assert not view.fig_widget._in_batch_mode


# --------------------------------------------------------- static image -----
def svg_of(view):
    (record,) = view.fig_widget.outputs
    assert set(record) == {"output_type", "data"} and record["output_type"] == "display_data"
    return record["data"]["image/svg+xml"]


def test_static_image_is_drawn_at_creation_and_after_each_event():
    view = static_view()
    assert not hasattr(view, "histogram_trace")
    first = svg_of(view)
    assert first.lstrip().startswith("<?xml") and "<svg" in first
    assert view.loader_outlet.children == ()
    assert view.copy_code_button.copy_string == state(view)["code_export"]
    view.max_value_input.value = 1e9
    assert svg_of(view) != first and view.loader_outlet.children == ()


class RecordingSeaborn:
    def __init__(self, on_draw=None):
        self.calls = []
        self.on_draw = on_draw

    def distplot(self, values, **kwargs):
        self.calls.append((list(values), kwargs))
        if self.on_draw:
            self.on_draw()


def test_static_image_draws_the_values_within_the_limits(monkeypatch):
    view = static_view()
    recorder = RecordingSeaborn()
    monkeypatch.setattr(binscope, "distplot", recorder.distplot)
    type_limits(view, 5e8, 1e9)
    values, kwargs = recorder.calls[-1]
    assert values == [v for v in np.linspace(0, 2e9, 41) if 5e8 <= v <= 1e9]  # both ends included
    s = state(view)
    assert kwargs["kde"] is False
    assert kwargs["bins"] == [s["limit_min"] + i * s["bin_width_value"] for i in range(s["number_of_bins"] + 1)]
    view.reset_zoom_button.click()  # the full range draws the series whole
    assert recorder.calls[-1][0] == list(s["series"])


def _svg_without_date(svg):
    import re

    return re.sub(r"<dc:date>.*?</dc:date>", "", svg)


@pytest.mark.parametrize("values, column, limits", [
    (np.linspace(0, 2e9, 41), "a", None),
    (np.append(np.linspace(0, 2e9, 41), np.nan), 7, (5e8, 1e9)),
    (np.random.default_rng(2).lognormal(20, 2, 300), 'say "hi"', None),
    (np.array([-1.5e308, 0.0, 1.0, 1.6e308]), "wide", None),
], ids=["whole", "within-limits", "skewed", "beyond-the-floats"])
def test_static_image_is_the_picture_of_seaborns_distplot(monkeypatch, values, column, limits):
    """The view draws its image with matplotlib alone, as the exported code
    draws it with seaborn: the same picture, bar for bar and label for label."""
    calls = []

    def recorded(values, **kwargs):
        calls.append((values.copy(), kwargs))
        return drawn(values, **kwargs)

    drawn = binscope.distplot
    monkeypatch.setattr(binscope, "distplot", recorded)
    with matplotlib.rc_context({"svg.hashsalt": "same ids"}):
        view = make(values, column=column)
        if limits:
            type_limits(view, *limits)
        shown = svg_of(view)
        values, kwargs = calls[-1]
        figure = plt.figure(figsize=(5.12, 3.84))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)  # distplot's notice of its deprecation
            ax = sns.distplot(values, **kwargs)
        if column == "wide":  # drawn scaled down by 16, ticked in the column's numbers
            ax.xaxis.set_major_formatter(lambda x, pos: format(16.0 * float(x), "g"))
        plt.tight_layout()
        plt.close(figure)
        buffer = io.BytesIO()
        figure.savefig(buffer, format="svg")
    assert _svg_without_date(shown) == _svg_without_date(buffer.getvalue().decode("utf-8"))


def test_superseded_static_renders_are_dropped(monkeypatch):
    view = static_view()
    first = svg_of(view)
    queued = []
    monkeypatch.setattr(helper, "execute_asynchronously", lambda fn, *args: queued.append((fn, args)))
    view.max_value_input.value = 1e9
    view.max_value_input.value = 1.5e9
    assert [args for _, args in queued] == [(1,), (2,)]
    queued[0][0](*queued[0][1])  # superseded before it starts: nothing changes
    assert svg_of(view) == first and view.loader_outlet.children == ()
    queued[1][0](*queued[1][1])
    assert svg_of(view) != first

    # superseded while drawing: the picture is dropped, the loading note stays
    shown = svg_of(view)

    def newer_request():
        state(view)["rendering_id"] += 1

    monkeypatch.setattr(binscope, "distplot", RecordingSeaborn(on_draw=newer_request).distplot)
    view._create_seaborn_svg(state(view)["rendering_id"])
    assert svg_of(view) == shown
    assert "Loading ..." in view.loader_outlet.children[0].value


@pytest.mark.parametrize("failure", FAILURES)
def test_a_failed_drawing_restores_the_warning_filters(monkeypatch, failure):
    view = static_view()

    def broken():
        raise failure("no picture")

    filters = list(warnings.filters)
    monkeypatch.setattr(binscope, "distplot", RecordingSeaborn(on_draw=broken).distplot)
    with pytest.raises(failure):
        view._create_seaborn_svg(state(view)["rendering_id"])
    assert warnings.filters == filters


def test_seaborn_plot_is_kept_and_announced_through_the_trigger():
    view = static_view()
    fired = []

    class Trigger:
        def trigger(self):
            fired.append(True)

    view.trigger = Trigger()
    view._create_seaborn_plot()
    assert isinstance(view.seaborn_figure, matplotlib.figure.Figure) and fired == [True]
    plotly_view = make(np.arange(10))
    plotly_view._maybe_render_seaborn()
    assert plotly_view.fig_widget.data[0] is plotly_view.histogram_trace


# ------------------------------------------------------------ controls -----
def test_controls_after_initialisation(view):
    title, top, trigger, loader, figure, bottom = view.children
    assert title.value == "<h4>Histogram</h4>"
    assert top is view.top_buttons and top.layout.margin == "0 0 0 42px"
    assert list(top.children) == [view.copy_code_button, view.undo_zoom_button, view.reset_zoom_button]
    assert trigger is view.trigger and type(trigger).__name__ == "Mainpulse"
    assert loader is view.loader_outlet and figure is view.fig_widget
    assert list(bottom.children) == [view.limit_box, view.bin_width_box]
    assert view.undo_zoom_button.disabled and not view.reset_zoom_button.disabled
    assert (view.min_value_input.value, view.max_value_input.value, view.bin_width_input.value) == (0, 100, 5)
    slider = view.bin_width_slider
    assert (slider.min, slider.max, slider.step, slider.value) == (1.0, 10.0, 1.0, 5.0)
    assert slider.readout is False and slider.continuous_update is False
    assert state(view)["rendering_id"] == 0 and state(view)["rendering"] is False


# ---------------------------------------------------------- code export -----
def test_seaborn_code_filters_rows_only_away_from_the_full_range():
    view = static_view()
    assert state(view)["code_export"] == (
        "import seaborn as sns\n"
        "sns.distplot(df['a'],\n"
        "             bins=[0.0 + i*100000000.0 for i in range(21)], kde=False)"
    )
    view.max_value_input.value = 1e9  # lower end still the data's minimum
    assert ".loc[(df['a'] >= 0.0) & (df['a'] <= 1000000000.0)]['a']" in state(view)["code_export"]


def test_plotly_code_text(view):
    code = view.copy_code_button.copy_string
    assert code == (
        "import plotly.graph_objs as go\n"
        "go.Figure(\n"
        "    data=[go.Histogram(x=df['a'], xbins={\"start\": 0, \"end\": 102.5, \"size\": 5.0})],\n"
        "    layout=go.Layout(title='Histogram of a', yaxis={\"title\": \"Count\"}, bargap=0.05),\n"
        "    )"
    )
    view.bin_width_input.value = 2.5
    view.max_value_input.value = 60.0
    assert '{"start": 0.0, "end": 61.0, "size": 2.0}' in state(view)["code_export"]


def test_tiny_widths_print_as_python_floats():
    view = make(np.linspace(0, 1e-12, 11))
    assert '"size": 5e-14' in state(view)["code_export"]


@pytest.mark.parametrize(
    "symbols, has_import",
    [
        ({}, True),
        ({"sns": sns, "go": go}, False),
        # bound under another name only: the code says sns/go, so it imports
        ({"sb": sns, "graph": go}, True),
    ],
)
def test_import_line_only_when_the_user_lacks_the_library(symbols, has_import):
    for view in (static_view(symbols=symbols), make(np.arange(5), symbols=symbols)):
        first_line = state(view)["code_export"].splitlines()[0]
        assert first_line.startswith("import ") is has_import


def run_export(code, df, name="df"):
    namespace = {name: df}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # distplot's deprecation notice
        exec(code, namespace)  # noqa: S102
    return namespace


@pytest.mark.parametrize("label", HOSTILE_LABELS)
def test_exported_code_runs_with_hostile_labels(label):
    values = np.arange(101.0)
    interactive = make(values, column=label)
    type_limits(interactive, 10.0, 50.0)
    code = interactive._state["code_export"]
    namespace = run_export(code.replace("go.Figure(", "fig = go.Figure(", 1), interactive.df)
    figure = namespace["fig"]
    assert list(figure.data[0].x) == list(values[10:51])  # the values within the limits
    assert figure.layout.title.text == f"Histogram of {label}"
    assert (figure.data[0].xbins.start, figure.data[0].xbins.end) == (10.0, 51.25)

    static = static_view(column=label)
    type_limits(static, 5e8, 1e9)
    code = static._state["code_export"]
    ax = run_export(code.replace("sns.distplot(", "ax = sns.distplot(", 1), static.df)["ax"]
    assert sum(p.get_height() for p in ax.patches) == 11  # the values from 5e8 to 1e9


def bin_counts(trace):
    """The bar heights of a plotly histogram between its first and last bar."""
    bins = trace.xbins
    edges = bins.start + bins.size * np.arange(int(np.ceil((bins.end - bins.start) / bins.size)) + 1)
    return np.trim_zeros(np.histogram(np.asarray(trace.x, dtype=float), edges)[0]).tolist()


@pytest.mark.parametrize("name", ["df", "sales"])
@pytest.mark.parametrize("scale, backend, other", [
    (1.0, "plotly", "number"), (1e10, "seaborn", "number"), (1.0, "plotly", "datetime")])
def test_histograms_of_a_sampled_pair_view_export_code_that_draws_the_sample(scale, backend, other, name,
                                                                             monkeypatch):
    import ipywidgets as widgets

    import vireolib as vro
    from vro_testing import find_widgets

    env.DEACTIVATE_ASYNC_CALLS = False
    rows = np.random.default_rng(1)
    df = pd.DataFrame({"x": rows.normal(size=20_000) * scale, "y": rows.normal(size=20_000)})
    if other == "datetime":
        df["y"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rows.integers(0, 10**7, 20_000), unit="s")
    # the notebook's namespace: the frame's name is found there, and "df" may name it or not
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"other": 1, name: df})
    view = vro.plot(df, "x", "y")
    helper.wait_for_asynchronous_calls()
    for tabs in find_widgets(view, lambda w: isinstance(w, widgets.Tab)):
        for position in range(len(tabs.children)):
            tabs.selected_index = position
            helper.wait_for_asynchronous_calls()
    (histogram,) = [w for w in find_widgets(view, lambda w: isinstance(w, Binscope)) if w.label == "x"]
    assert len(histogram.df) == 10_000 and state(histogram)["plotting_backend"] == backend
    code = state(histogram)["code_export"]
    assert (f"{name}_sample = {name}.sample(n=10000, random_state=42)"
            "  # the view shows a random sample of 10,000 of the 20,000 rows") in code
    # a fresh kernel that holds the user's frame only
    namespace = run_export(code.replace("go.Figure(", "fig = go.Figure(").replace("sns.distplot(", "ax = sns.distplot("),
                           df, name=name)
    assert namespace[name] is df
    if backend == "plotly":
        drawn, shown = bin_counts(namespace["fig"].data[0]), bin_counts(histogram.histogram_trace)
        assert drawn == shown and sum(drawn) == 10_000
    else:
        histogram._create_seaborn_plot()  # the drawing of the view's image, kept as a figure
        helper.wait_for_asynchronous_calls()
        (shown,) = histogram.seaborn_figure.axes
        drawn = [bar.get_height() for bar in namespace["ax"].patches]
        assert drawn == [bar.get_height() for bar in shown.patches] and sum(drawn) == 10_000


FRESH_IMAGE = """
import json, pickle, sys, warnings
import matplotlib
matplotlib.use("Agg")
with open(sys.argv[1], "rb") as stored:
    df, code = pickle.load(stored)
namespace = {"df": df, "__name__": "__main__"}
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # distplot's notice of its deprecation
    exec(code.replace("sns.distplot(", "ax = sns.distplot(", 1), namespace)
print(json.dumps([bar.get_height() for bar in namespace["ax"].patches]))
"""


@pytest.mark.parametrize("limits", [None, (1e8, 1e9)], ids=["whole column", "typed limits"])
def test_the_copied_image_code_of_a_nullable_column_with_missing_values_draws_its_bars(limits, tmp_path,
                                                                                        monkeypatch):
    """gapminder's population as Int64 with every 50th row missing, whose
    range draws the static image: the copied code, run fresh, draws the
    bars of the view's image (seaborn cannot make floats of pandas' missing
    value)."""
    import json
    import pickle

    import plotly.express as px

    import vireolib as vro
    from vro_testing import find_widgets

    env.DEACTIVATE_ASYNC_CALLS = False
    df = px.data.gapminder()
    df["pop"] = df["pop"].astype("Int64")
    df.loc[::50, "pop"] = pd.NA
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": df})
    summary = vro.column_summary(df, "pop")
    helper.wait_for_asynchronous_calls()
    (view,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
    assert state(view)["plotting_backend"] == "seaborn"
    if limits is not None:
        type_limits(view, *limits)
        helper.wait_for_asynchronous_calls()
    view._create_seaborn_plot()  # the drawing of the view's image, kept as a figure
    helper.wait_for_asynchronous_calls()
    (shown,) = view.seaborn_figure.axes
    stored = tmp_path / "image.pickle"
    stored.write_bytes(pickle.dumps((df, view.copy_code_button.copy_string)))
    result = run_handed_out_code(FRESH_IMAGE, str(stored), timeout=120)
    assert result.returncode == 0, result.stderr
    drawn = json.loads(result.stdout.strip().splitlines()[-1])
    assert drawn == [bar.get_height() for bar in shown.patches]
    assert sum(drawn) == (df["pop"].count() if limits is None else df["pop"].between(*limits).sum())


FRESH_RUN = """
import json, pickle, sys, warnings
import matplotlib
matplotlib.use("Agg")
with open(sys.argv[1], "rb") as stored:
    frames, codes = pickle.load(stored)
heard = []
for df, code in zip(frames, codes):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        # as in a notebook, deprecation notices show only for the cell's own
        # code (not those of one library about another, e.g. matplotlib's use
        # of pyparsing)
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="(?!__main__)")
        exec(code, {"df": df, "__name__": "__main__"})
    heard.append([str(w.message).strip().splitlines()[0] for w in caught])
print(json.dumps(heard))
"""


def test_exported_code_runs_warning_light_in_a_fresh_interpreter(tmp_path):
    import json
    import pickle

    label = HOSTILE_LABELS[1]
    interactive = make(np.append(np.arange(101.0), np.nan), column=label)
    type_limits(interactive, 10.0, 50.0)
    static = make(np.append(np.linspace(0, 2e9, 41), np.nan), column=label)
    type_limits(static, 5e8, 1e9)
    views = [interactive, static]
    data = tmp_path / "views.pickle"
    data.write_bytes(pickle.dumps(([v.df for v in views], [v.copy_code_button.copy_string for v in views])))
    result = run_handed_out_code(FRESH_RUN, str(data), timeout=120)
    assert result.returncode == 0, result.stderr
    # only seaborn's own notice that distplot is deprecated
    distplot_notice = "`distplot` is a deprecated function and will be removed in seaborn v0.14.0."
    assert json.loads(result.stdout) == [[], [distplot_notice]]


# ---------------------------------------------------- exploration base -----
def test_build_failure_is_shown_in_the_view():
    df = pd.DataFrame({"a": [1, 2]})
    view = Binscope(df, "missing", framekeeper=Framekeeper(df, symbols={"df": df}, df_name="df"))
    (notice,) = view.children
    assert "could not be shown" in notice.value and "KeyError" in notice.value


def test_asynchronous_build_and_own_frame_manager():
    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"<b>": np.arange(11)})
    view = Binscope(df, "<b>")
    assert view.children == (view.loading,)
    helper.wait_for_asynchronous_calls()
    assert len(view.children) == 6
    assert view.framekeeper is not None
    assert "['<b>']" in view.copy_code_button.copy_string


# ------------------------------------------------- quick limit changes -----
def _life_expectancy_histogram():
    """The histogram of gapminder's lifeExp as `vro.column_summary` shows it,
    with the background worker on."""
    import ipywidgets as widgets
    import plotly.express as px

    import vireolib as vro

    env.DEACTIVATE_ASYNC_CALLS = False
    view = vro.column_summary(px.data.gapminder(), "lifeExp")
    helper.wait_for_asynchronous_calls()
    pending = [view]
    while pending:
        widget = pending.pop()
        if isinstance(widget, Binscope):
            return widget
        pending.extend(getattr(widget, "children", ()) or ())
        if isinstance(widget, widgets.Tab):
            widget.selected_index = 0
    raise AssertionError("no histogram shown")


def _report_from_the_page(view, lower, upper):
    """The page's relayout message of a figure that shows the x range
    lower to upper."""
    view.fig_widget._js2py_relayout = {"relayout_data": {"xaxis.range[0]": lower, "xaxis.range[1]": upper},
                                       "source_view_id": "page"}


@pytest.mark.parametrize("late", ["page", "figure update", "within the figure update"])
def test_an_update_that_answers_earlier_limits_moves_nothing(late, monkeypatch):
    """Limits typed within a few milliseconds: the figure's report of the
    range it was given for the earlier limits (from the page, or from the
    figure update of those limits that the later ones overtook on the
    worker) is no zoom: the view stays on the later limits, with nothing
    added to the zoom history, and the figure draws them."""
    view = _life_expectancy_histogram()
    figure = view.fig_widget
    if late == "page":
        view.min_value_input.value = 40.0
        helper.wait_for_asynchronous_calls()
        earlier = tuple(figure.layout.xaxis.range)
        view.max_value_input.value = 70.0
        helper.wait_for_asynchronous_calls()
        _report_from_the_page(view, *earlier)
    elif late == "within the figure update":
        # Max 70 is typed while the figure update of Min 40 chooses the
        # values to draw (the worker's thread lets the event in there)
        import threading

        series = state(view)["series"]
        smallest, typed = series.min, []

        def interrupted(*args, **kwargs):
            if threading.current_thread() is not threading.main_thread() and not typed:
                typed.append(70.0)
                view.max_value_input.value = 70.0
            return smallest(*args, **kwargs)

        series.min = interrupted
        view.min_value_input.value = 40.0
    else:
        # the figure update of Min 40 sends its range while Max 70 is typed:
        # its report of that range comes after the new limits
        update = figure.plotly_update

        def overtaken(*args, **kwargs):
            monkeypatch.setattr(figure, "plotly_update", update)
            view.max_value_input.value = 70.0
            return update(*args, **kwargs)

        monkeypatch.setattr(figure, "plotly_update", overtaken)
        view.min_value_input.value = 40.0
    helper.wait_for_asynchronous_calls()
    s = state(view)
    assert (s["limit_min"], s["limit_max"]) == (40.0, 70.0)
    assert s["zoom_history"] == [[23.599, 82.603], [40.0, 82.603], [40.0, 70.0]]
    assert (view.min_value_input.value, view.max_value_input.value) == (40.0, 70.0)
    lower, upper = figure.layout.xaxis.range
    assert lower == 40.0 and 70.0 <= upper <= 70.0 + s["bin_width_value"]
    # and its bars hold the values within the limits, no others
    values = view.df[view.column]
    assert sorted(figure.data[0].x) == sorted(values[(values >= 40.0) & (values <= 70.0)])
    # a drag is still a zoom
    _report_from_the_page(view, 45.3, 61.7)
    helper.wait_for_asynchronous_calls()
    assert (s["limit_min"], s["limit_max"]) == (45.0, 62.0)
    assert s["zoom_history"][-1] == [45.0, 62.0]


FRESH_DRAW = """
import json, pickle, sys
with open(sys.argv[1], "rb") as stored:
    df, codes = pickle.load(stored)
drawn = []
for code in codes:
    namespace = {"df": df}
    exec(code.replace("go.Figure(", "fig = go.Figure(", 1), namespace)
    drawn.append(list(namespace["fig"].data[0].x))
print(json.dumps(drawn))
"""


@pytest.mark.parametrize("labels", [
    [0, False, 0.0, "b"], [1, True, 1.0], [float("nan"), "b"], [None, "b"], [("a", None), ("a", np.nan), "c"],
    pd.MultiIndex.from_tuples([("g", 1), ("g", 2), ("h", 1)]), ["a", 7, "c"],
], ids=["0-False-0.0", "1-True-1.0", "NaN", "None", "tuples holding None or NaN", "two levels", "plain"])
def test_the_histogram_of_each_column_hands_out_code_that_draws_that_column(labels, tmp_path):
    """Labels that pandas reads as other columns or none (0 beside False,
    NaN, None, tuples holding None) are taken by position in the copied
    code, run on the user's frame in a fresh interpreter; a plain label
    stays a label."""
    import pickle

    import vireolib as vro
    from vro_testing import find_widgets

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({position: np.arange(20.0) + 100 * position for position in range(len(labels))})
    df.columns = labels if isinstance(labels, pd.MultiIndex) else pd.Index(labels, dtype=object, tupleize_cols=False)
    codes = []
    for position in range(df.shape[1]):
        summary = vro.column_summary(df, df.columns[position])
        helper.wait_for_asynchronous_calls()
        (histogram,) = find_widgets(summary, lambda w: isinstance(w, Binscope))
        codes.append(histogram.copy_code_button.copy_string)
    if list(labels) == ["a", 7, "c"]:
        assert "df['a']" in codes[0] and "df[7]" in codes[1]
    data = tmp_path / "frame.pickle"
    data.write_bytes(pickle.dumps((df, codes)))
    result = run_handed_out_code(FRESH_DRAW, str(data))
    assert result.returncode == 0, result.stderr
    import json
    assert json.loads(result.stdout) == [df.iloc[:, p].tolist() for p in range(df.shape[1])]
