"""Viewable, TabViewable, TabSection and OutletManager with real windows and
a real frame manager."""
import pandas as pd
import pytest

import vireolib.helper.panelry as panelry
from vireolib.framekeeper import Framekeeper
from vireolib.helper.error import VireolibError
from vireolib.helper.panelry import Loader, TabSection, TabViewable, Transformation, Viewable
from vireolib.helper.windowry import SideWindow, Window

from vro_testing import make_framekeeper


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


@pytest.fixture
def fk(df):
    return make_framekeeper(df)


class Recording(Viewable):
    """A view that records every render with its arguments."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.renders = []

    def render(self, *args, **kwargs):
        self.renders.append((args, kwargs))
        self.set_title(f"title {len(self.renders)}")
        self.set_content()


class RecordingTab(TabViewable):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.renders = 0

    def render(self):
        self.renders += 1
        self.set_title(f"tab {self.renders}")
        self.set_content()


class Plain(Transformation):
    def render(self):
        self.set_content()


class PlainLoader(Loader):
    def render(self):
        self.set_content()


# ------------------------------------------------------------- construction


@pytest.mark.parametrize("cls", [Recording, RecordingTab, Plain, PlainLoader])
def test_positional_arguments_are_rejected_naming_the_concrete_class(cls, df):
    with pytest.raises(ValueError) as info:
        cls(df)
    name = cls.__name__
    assert str(info.value) == f"{name} only accepts keyword arguments, e.g. {name}(df=df)"


def test_df_creates_a_new_frame_manager_and_drops_a_given_one(df, fk):
    view = Recording(df=df, framekeeper=fk, symbols={"df": df}, color="red")
    assert isinstance(view.framekeeper, Framekeeper)
    assert view.framekeeper is not fk
    assert view.get_df().equals(df)
    assert view.kwargs == {"color": "red"}


def test_df_of_another_type_is_rejected():
    with pytest.raises(ValueError) as info:
        Recording(df=[1, 2])
    assert str(info.value) == (
        "The df keyword-argument needs to be a pandas.DataFrame or None but it is a <class 'list'>"
    )


def test_view_without_frame_manager_works_but_get_df_raises():
    view = Recording()
    assert view.framekeeper is None
    with pytest.raises(VireolibError, match="does not have a DataframeManager"):
        view.get_df()
    window = Window()
    view.render_in(window)
    assert view.is_displayed()


# ---------------------------------------------------------------- placement


def test_unplaced_view_is_not_displayed_and_update_renders_nothing():
    view = Recording()
    assert not view.is_displayed()
    assert not view.is_visible()
    view.update()
    assert view.renders == []


def test_render_in_replaces_and_add_to_covers_the_earlier_view():
    window = Window()
    first, second, third = Recording(), Recording(), Recording()
    first.render_in(window, 1, flag=True)
    assert first.renders == [((1,), {"flag": True})]
    assert first.outlet is window and first.is_displayed() and first.is_visible()

    second.add_to(window)
    assert not first.is_displayed()
    first.update()
    assert len(first.renders) == 1
    assert second.is_displayed()

    third.render_in(window)
    assert not second.is_displayed()
    assert len(window._view_stack) == 1


def test_push_keyword_is_consumed_and_duplicate_push_is_an_error():
    window = Window()
    base, pushed = Recording(), Recording()
    base.render_in(window)
    pushed.render_in(window, push=True)
    assert pushed.renders == [((), {})]
    assert len(window._view_stack) == 2
    with pytest.raises(TypeError, match="push"):
        Recording().add_to(window, push=False)


def test_update_renders_again_without_showing_the_outlet(monkeypatch):
    window = SideWindow()
    view = Recording()
    view.render_in(window)
    shown = []
    monkeypatch.setattr(window, "show", lambda: shown.append(True))
    view.update()
    assert len(view.renders) == 2
    assert shown == []
    view.hide()
    assert not view.is_displayed()
    view.update()
    assert len(view.renders) == 2


# -------------------------------------------------------- render life cycle


def test_life_cycle_logs_and_runs_callbacks_in_order_once_each(monkeypatch):
    logged, calls = [], []
    monkeypatch.setattr(panelry, "log_view", lambda *args: logged.append(args))
    view = Recording()

    def first(v):
        calls.append(("first", v))

    def second(v):
        calls.append(("second", v))

    view.on_did_render(first)
    view.on_did_render(first)
    view.on_did_render(second)
    view.on_did_render(lambda v: None, remove=True)  # never registered: no effect
    view.render_in(Window())
    assert logged == [("views", view, "render view")]
    assert calls == [("first", view), ("second", view)]

    view.on_did_render(first, remove=True)
    view.update()
    assert calls[-1] == ("second", view) and len(calls) == 3


def test_raising_callback_does_not_stop_other_callbacks_or_the_placement():
    window = SideWindow()
    view, calls = Recording(), []

    def broken(v):
        raise RuntimeError("callback failed")

    view.on_did_render(broken)
    view.on_did_render(lambda v: calls.append(v))
    view.render_in(window)
    assert calls == [view]
    assert window.is_visible()


def test_render_error_leaves_view_on_stack_and_outlet_hidden(monkeypatch):
    class Broken(Viewable):
        def render(self):
            self.set_title("half")
            raise KeyError("render failed")

    logged, calls = [], []
    monkeypatch.setattr(panelry, "log_view", lambda *args: logged.append(args))
    window = SideWindow()
    view = Broken()
    view.on_did_render(calls.append)
    with pytest.raises(KeyError):
        view.render_in(window)
    assert view.is_displayed()
    assert not window.is_visible()
    assert window._view_stack[-1]["title"] == "half"
    assert logged == [] and calls == []


def test_render_not_overridden_raises_not_implemented():
    with pytest.raises(NotImplementedError):
        Viewable().render_in(Window())


def test_set_content_of_plain_and_tab_views():
    window = Window()
    view = Recording()
    view.render_in(window)
    content = window._view_stack[-1]["content"]
    assert content._dom_classes == ()

    tab_view = RecordingTab()
    tab_view.render_in(window)
    assert "vireolib-min-height-for-tab-viewables" in window._view_stack[-1]["content"]._dom_classes


# --------------------------------------------------------------- tab views


def test_outdated_flag_renders_once_on_next_selection(monkeypatch):
    calls = []
    view = RecordingTab()
    view.on_did_render(calls.append)
    view.tab_got_selected()
    assert view.renders == 0
    view.df_did_change()
    view.df_did_change()
    assert view._df_is_outdated
    view.tab_got_selected()
    view.tab_got_selected()
    assert view.renders == 1
    assert calls == []  # not the life cycle: no callbacks


def test_flag_is_cleared_before_a_failing_render():
    class Failing(TabViewable):
        def render(self):
            raise RuntimeError("boom")

    view = Failing(parent_tabs="section")
    assert view.parent_tabs == "section"
    view.df_did_change()
    with pytest.raises(RuntimeError):
        view.tab_got_selected()
    assert view._df_is_outdated is False


def test_tab_view_render_in_takes_exactly_one_outlet():
    with pytest.raises(TypeError):
        RecordingTab().render_in(Window(), 1)


# -------------------------------------------------------------- tab section


def tab_titles(section):
    return [tab.title for tab in section.header.children]


def test_new_section_is_empty_with_hidden_header(fk):
    section = TabSection(fk)
    assert fk.tab_section is section
    assert "vireolib-ui" in section._dom_classes
    assert section.children[1] is section.header and section.children[2] is section.main_outlet
    assert section.tab_windows == [] and section.active_window is None
    assert "vireolib-hidden" in section.header._dom_classes
    section.show_ui()
    section.df_did_change()


def test_tabs_are_added_activated_and_shown_in_the_header(fk):
    section = TabSection(fk)
    first, second = RecordingTab(), RecordingTab()
    section.add_tab(first, closable=False)
    assert section.active_window is first.outlet
    assert "vireolib-hidden" in section.header._dom_classes
    assert first.outlet.tab.title == "tab 1"

    second.render_in(section)  # a section as outlet: a closable tab
    a, b = section.tab_windows
    assert section.active_window is b
    assert "vireolib-hidden" not in section.header._dom_classes
    assert "vireolib-tab-active" in b.tab._dom_classes and "vireolib-tab-active" not in a.tab._dom_classes
    assert "vireolib-hidden" in a.outlet._dom_classes and "vireolib-hidden" not in b.outlet._dom_classes
    assert a.tab.close_button is None and b.tab.close_button is not None
    # the content went into the tab's box, followed by the window's modals
    assert "vireolib-min-height-for-tab-viewables" in a.outlet.children[0]._dom_classes

    a.tab.click()
    assert section.active_window is a
    assert "vireolib-hidden" in b.outlet._dom_classes


def test_tab_view_in_tab_window_updates_when_inactive_and_is_visible_raises(fk):
    section = TabSection(fk)
    first, second = RecordingTab(), RecordingTab()
    section.add_tab(first)
    section.add_tab(second)
    first.update()
    assert first.renders == 2
    with pytest.raises(NotImplementedError):
        first.is_visible()


@pytest.mark.parametrize("closed, expected_active", [(0, 1), (1, 2), (2, 1)])
def test_closing_the_active_tab_activates_a_neighbour(fk, closed, expected_active):
    section = TabSection(fk)
    views = [RecordingTab() for _ in range(3)]
    for view in views:
        section.add_tab(view)
    windows = list(section.tab_windows)
    section.activate_tab(windows[closed])
    windows[closed].tab.request_close()  # the tab's close control
    assert section.active_window is windows[expected_active]
    assert windows[closed] not in section.tab_windows
    assert windows[closed].outlet.children == ()
    assert len(section.header.children) == 2


def test_closing_an_inactive_tab_keeps_the_active_one_and_frees_its_box(fk):
    section = TabSection(fk)
    views = [RecordingTab() for _ in range(3)]
    for view in views:
        section.add_tab(view)
    a, b, c = section.tab_windows
    freed = a.outlet
    section.remove_tab(a)
    assert section.active_window is c
    new = RecordingTab()
    section.add_tab(new)
    assert new.outlet.outlet is freed


def test_removing_the_only_tab_fails_and_changes_nothing(fk):
    section = TabSection(fk)
    section.add_tab(RecordingTab())
    (only,) = section.tab_windows
    with pytest.raises(IndexError):
        section.remove_tab(only)
    assert section.tab_windows == [only] and section.active_window is only


def test_clicking_the_active_tab_selects_it_again(fk):
    section = TabSection(fk)
    view = RecordingTab()
    section.add_tab(view)
    view.df_did_change()
    view.outlet.tab.click()
    assert view.renders == 2
    assert "vireolib-tab-active" in view.outlet.tab._dom_classes


def test_frame_change_reaches_every_tab_and_show_ui_the_active_one(fk):
    section = TabSection(fk)
    views = [RecordingTab() for _ in range(3)]
    for view in views:
        section.add_tab(view)
    fk._notify_df_did_change()
    assert all(view._df_is_outdated for view in views)
    section.show_ui()
    assert [view.renders for view in views] == [1, 1, 2]


def test_outlet_pool_nests_a_new_batch_into_its_last_free_box(fk):
    section = TabSection(fk)
    pool = section.main_outlet
    # made in advance: the first tab's box and the one the next batch nests in
    assert len(pool.outlets) == 2 and list(pool.children) == pool.outlets
    views = [RecordingTab() for _ in range(11)]
    for view in views:
        section.add_tab(view)
    assert len(pool.outlets) == 22
    assert list(pool.outlets[1].children) == pool.outlets[2:12]
    assert list(pool.outlets[11].children) == pool.outlets[12:22]
    assert views[1].outlet.outlet is pool.outlets[2] and views[10].outlet.outlet is pool.outlets[12]
    assert pool._get_index_of_empty_outlet() == 13


def test_boxes_without_content_are_handed_out_again(fk):
    class Empty(TabViewable):
        def render(self):
            pass

    section = TabSection(fk)
    first, second = Empty(), Empty()
    section.add_tab(first)
    section.add_tab(second)
    assert first.outlet.outlet is second.outlet.outlet
