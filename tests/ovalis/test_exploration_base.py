"""The exploration base: embeddable decorators, lazy widgets, function hint,
column reducer, row sampler and the glimpse row widget."""
import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib import config
from vireolib.helper import DF_OLD
from vireolib.ovalis import base


@pytest.fixture(autouse=True)
def _synchronous():
    env.DEACTIVATE_ASYNC_CALLS = True


@pytest.mark.parametrize("decorator", [base.embeddable_plain_blocking, base.embeddable_plain_async])
def test_plain_decorators_show_what_the_body_returns(decorator):
    first, second = widgets.HTML("1"), widgets.HTML("2")

    @decorator
    def view(df, border_seen=None, **kwargs):
        assert "border" not in kwargs
        return first, second

    box = view(pd.DataFrame(), border=False)
    assert box.children == (first, second) and "vireolib-embeddable-border" not in box._dom_classes
    assert "vireolib-embeddable-border" in view(None)._dom_classes
    assert view.__name__ == "view"


@pytest.mark.parametrize("decorator", [base.embeddable_with_outlet_blocking, base.embeddable_with_outlet_async])
def test_outlet_decorators_supply_outlet_and_loading(decorator):
    seen = {}

    @decorator
    def view(df, outlet=None, loading=None, **kwargs):
        seen.update(outlet=outlet, loading=loading, kwargs=kwargs)
        outlet.children = [widgets.HTML("done")]
        return outlet

    result = view("df", framekeeper="fk")
    assert result is seen["outlet"] and result.children[0].value == "done"
    assert isinstance(seen["loading"], widgets.Widget) and seen["kwargs"] == {"framekeeper": "fk"}
    given = widgets.VBox()
    assert view("df", outlet=given) is given


def test_views_share_a_loading_indicator_until_it_is_closed():
    seen = []

    @base.embeddable_with_outlet_blocking
    def view(df, outlet=None, loading=None):
        seen.append(loading)
        return outlet

    view("df")
    view("df")
    assert seen[0] is seen[1] and "Loading" in seen[0].value
    seen[0].close()  # e.g. by Widget.close_all(): the next view gets a live one
    view("df")
    assert seen[2] is not seen[0] and seen[2].comm is not None


@pytest.mark.parametrize("decorator", [base.embeddable_plain_blocking, base.embeddable_with_outlet_async])
def test_errors_are_shown_escaped_in_the_view(decorator):
    @decorator
    def view(df, outlet=None, loading=None):
        raise ValueError("<script>bad</script>")

    box = view(None)
    (notice,) = box.children
    assert "ValueError" in notice.value and "<script>" not in notice.value and "&lt;script&gt;" in notice.value


def test_catch_empty_df_and_pass_through_decorators():
    calls = []

    @base.high_level_function
    @base.user_exposed_function
    @base.catch_empty_df
    def view(df, **kwargs):
        calls.append(df)
        return "built"

    assert "empty" in view(pd.DataFrame({"a": []})).value
    assert "empty" in view(df=pd.DataFrame(index=[1, 2])).value
    assert view(pd.DataFrame({"a": [1]})) == "built" and len(calls) == 1


def test_lazy_widget_calls_its_function_only_when_loaded():
    calls = []

    def build(*args, **kwargs):
        calls.append((args, kwargs))
        return widgets.HTML("a"), widgets.HTML("b")

    placeholder, load = base.new_lazy_widget_decorator(build, 1, 2, key="v")
    assert calls == [] and placeholder.children == ()
    load()
    assert calls == [((1, 2), {"key": "v"})] and [w.value for w in placeholder.children] == ["a", "b"]


def test_function_hint_names_the_frame_and_escapes():
    class FakeFramekeeper:
        def get_current_df_name(self):
            return "sales"

    hint = base.get_function_hint(f"vro.glimpse({DF_OLD}, '<b>')", framekeeper=FakeFramekeeper(), other=1)
    assert "vro.glimpse(sales, &#x27;&lt;b&gt;&#x27;)" in hint.value
    assert "vro.plot(df)" in base.get_function_hint(f"vro.plot({DF_OLD})").value


def test_columns_reducer_limits_and_lets_the_user_choose():
    df = pd.DataFrame({f"c{i}": [i] for i in range(5)})
    seen = []

    def render(labels):
        seen.append(labels)
        return widgets.HTML(",".join(labels))

    reducer = base.ColumnsReducer(df=df, max_columns=3, on_render=render, extra="ignored")
    assert seen == [["c0", "c1", "c2"]] and reducer.output.children[0].value == "c0,c1,c2"
    reducer.selector.value = (4, 1)
    reducer.render_button.click()
    assert seen[-1] == ["c1", "c4"]

    deferred = base.ColumnsReducer(df=df, max_columns=10, on_render=render, render_content_after_init=False)
    assert len(seen) == 2 and deferred.output.children == ()
    deferred.render_button.click()
    assert seen[-1] == list(df.columns)


def test_rows_sampler_samples_above_its_limit_reproducibly():
    df = pd.DataFrame({"a": range(100)})
    frames = []
    sampler = base.RowsSampler(df=df, max_rows=10, on_render=lambda frame: frames.append(frame) or widgets.HTML())
    again = base.RowsSampler(df=df, max_rows=10, on_render=lambda frame: frames.append(frame) or widgets.HTML())
    assert len(frames[0]) == 10 and frames[0].index.is_monotonic_increasing
    assert frames[0].equals(frames[1]) and "sample" in sampler.children[0].value
    small = base.RowsSampler(df=df, max_rows=1000, on_render=lambda frame: frames.append(frame) or widgets.HTML())
    assert frames[-1] is df and len(small.children) == 1
    config.set_option("global.random_seed", 7)
    base.RowsSampler(df=df, max_rows=10, on_render=lambda frame: frames.append(frame) or widgets.HTML())
    assert not frames[-1].equals(frames[0])
    assert isinstance(again, widgets.VBox)


def test_glimpse_row_shows_figures_and_reports_clicks():
    from vireolib.widgets import GlimpseHeader, GlimpseRow

    GlimpseHeader()
    row = GlimpseRow(name="<b>x", dtype="object", unique_count=1234, unique_percent=12.34, missings_count=0,
                     missings_percent=0.0, sample_size=10000, loading=True)
    assert row._uniques_cell.value.startswith("1,234 (12.3%)") and "~" in row._uniques_cell.value
    assert row._dtype_cell.value == "object"
    clicked = []
    row.on_click(clicked.append)
    row.click()
    assert clicked == [row]
    row.set_unique_and_missings(unique_count=5, unique_percent=50.0, missings_count=1, missings_percent=10.0)
    row.loading = False
    assert row._uniques_cell.value == "5 (50.0%)" and row._missings_cell.value == "1 (10.0%)"
