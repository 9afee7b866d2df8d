"""Loader and the notebook display of tab views: a new frame's interface."""
import types

import pandas as pd
import pytest

import vireolib._environment as env
import vireolib.helper.panelry as panelry
import vireolib.helper.windowry as windowry
from vireolib.helper import DF_NEW, wait_for_asynchronous_calls
from vireolib.helper.error import VireolibError
from vireolib.helper.panelry import Loader, TabViewable
from vireolib.helper.windowry import WindowWithLoaderAndErrorModal

from vro_testing import make_framekeeper, record_timers


class RangeLoader(Loader):
    """Loads a small frame; records each run of its code in the namespace."""

    def render(self):
        self.set_title("Load range")
        self.set_content(self.new_df_name_group, self.execute_button)

    def get_code(self):
        return f"""
            runs.append(1)
            {DF_NEW} = pd.DataFrame({{"n": range(3)}})
        """


@pytest.fixture
def namespace():
    return {"pd": pd, "runs": []}


@pytest.fixture
def direct():
    env.DEACTIVATE_ASYNC_CALLS = True


def load(loader):
    loader.render_in(WindowWithLoaderAndErrorModal())
    loader.execute()
    (section,) = loader._parent_outlet.children
    return section


def test_a_loaded_frame_is_named_as_python_reads_its_name(direct, namespace):
    """Full-width letters and ligatures are read by Python as plain ones: the
    frame is bound under the name the code binds."""
    loader = RangeLoader(symbols=namespace, parent_outlet=WindowWithLoaderAndErrorModal())
    loader.new_df_name_input.value = " ｎｕｍﬁ "
    load(loader)
    assert loader.framekeeper.get_current_df_name() == "numfi"
    assert namespace["numfi"] is loader.framekeeper._original_df and "ｎｕｍﬁ" not in namespace


def test_load_opens_the_frame_with_loader_and_wrangler_tabs(direct, namespace):
    outlet = WindowWithLoaderAndErrorModal()
    loader = RangeLoader(symbols=namespace, parent_outlet=outlet, framekeeper="ignored")
    assert loader.framekeeper is None
    assert loader.new_df_name_input.value == "data"
    loader.new_df_name_input.value = "  numbers "
    section = load(loader)
    assert section.framekeeper is loader.framekeeper
    fk = loader.framekeeper
    assert fk.get_current_df_name() == "numbers"
    assert fk.get_current_df()["n"].tolist() == [0, 1, 2]
    assert namespace["numbers"] is fk._original_df  # the load ran in the namespace itself
    loader_window, wrangler_window = section.tab_windows
    assert loader_window.tab_viewable is loader and loader.outlet is loader_window
    assert type(wrangler_window.tab_viewable).__name__ == "Wrangler"
    assert section.active_window is wrangler_window
    assert loader_window.tab.close_button is None and wrangler_window.tab.close_button is None
    assert "numbers = pd.DataFrame" in loader.get_final_code()


def test_repeated_load_replaces_the_interface_and_keeps_the_initial_user_code(direct, namespace):
    loader = RangeLoader(symbols=namespace, parent_outlet=WindowWithLoaderAndErrorModal())
    first = load(loader)
    first_fk = loader.framekeeper
    first_fk.set_initial_user_code("vro.show(data)")
    second = load(loader)
    assert second is not first and loader._parent_outlet.children == (second,)
    assert loader.framekeeper is not first_fk
    assert loader.framekeeper.get_initial_user_code() == "vro.show(data)"
    assert namespace["runs"] == [1, 1]


@pytest.mark.parametrize("name", ["my data", "1data", "x;import os"])
def test_invalid_name_is_refused_before_any_code_runs(direct, namespace, name):
    loader = RangeLoader(symbols=namespace, parent_outlet=WindowWithLoaderAndErrorModal())
    loader.new_df_name_input.value = name
    with pytest.raises(VireolibError, match="is invalid because"):
        loader.execute()
    assert namespace["runs"] == [] and loader.framekeeper is None


def test_placeholder_name_and_shared_defaults():
    class Csv(RangeLoader):
        new_df_name_placeholder = "sales"

    first, second = Csv(), RangeLoader()
    assert first.new_df_name_input.value == "sales"
    assert first.symbols is second.symbols and first._parent_outlet is second._parent_outlet
    assert first.get_final_code().count("sales") == 1


def test_code_is_required():
    loader = Loader()
    with pytest.raises(NotImplementedError):
        loader.get_final_code()


def test_display_hook_shows_the_loader_in_its_own_window(monkeypatch, namespace):
    shown = []
    monkeypatch.setattr(panelry, "display", shown.append)
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: namespace)
    loader = RangeLoader()
    loader._ipython_display_()
    (window,) = shown
    assert loader.symbols is namespace
    assert loader._parent_outlet is window and loader.outlet is window
    assert window.is_visible() and loader.is_displayed()


def test_guarded_load_failure_shows_the_error_in_the_first_window(monkeypatch, namespace):
    env.DEACTIVATE_ASYNC_CALLS = False
    started = record_timers(monkeypatch)
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=lambda seconds: None))

    class Broken(RangeLoader):
        def get_code(self):
            return f"{DF_NEW} = missing_name"

    window = WindowWithLoaderAndErrorModal()
    loader = Broken(symbols=namespace, parent_outlet=window)
    loader.render_in(window)
    loader.execute()
    assert started
    wait_for_asynchronous_calls()
    assert "vireolib-min-height-for-error-modal" in window._dom_classes
    assert loader.framekeeper is None and loader.outlet is window


class Summary(TabViewable):
    def render(self):
        self.set_title("Summary")
        self.set_content()


def test_displaying_a_tab_view_opens_it_next_to_a_wrangler(monkeypatch):
    shown = []
    monkeypatch.setattr(panelry, "display", shown.append)
    df = pd.DataFrame({"a": [1, 2]})
    fk = make_framekeeper(df)
    view = Summary(framekeeper=fk)
    view._ipython_display_("ignored", include=None)
    view._ipython_display_()
    first, second = shown
    assert first is not second and fk.tab_section is second
    wrangler_window, view_window = second.tab_windows
    assert type(wrangler_window.tab_viewable).__name__ == "Wrangler"
    assert view.outlet is view_window and second.active_window is view_window
    assert view_window.tab.title == "Summary" and view_window.tab.close_button is None


def test_failing_interface_leaves_the_loader_in_its_first_window(direct, namespace, monkeypatch):
    class BrokenWrangler:
        def __init__(self, **kwargs):
            raise RuntimeError("wrangler failed")

    window = WindowWithLoaderAndErrorModal()
    loader = RangeLoader(symbols=namespace, parent_outlet=window)
    loader.render_in(window)
    before = window.children
    monkeypatch.setattr("vireolib.wrangler.Wrangler", BrokenWrangler)
    with pytest.raises(RuntimeError, match="wrangler failed"):
        loader.execute()
    assert loader.outlet is window and window.children == before
    # the frame was loaded: its frame manager stays, ready for the next load
    assert loader.framekeeper.get_current_df()["n"].tolist() == [0, 1, 2]
