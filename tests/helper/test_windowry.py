"""Windows, modals and tab windows of vireolib.helper.windowry."""
import types

import ipywidgets as widgets
import pytest

import vireolib.helper as helper
from vireolib.helper import windowry
from vireolib.helper.windowry import (
    ErrorModal,
    FullParentModal,
    LoaderModal,
    SideWindow,
    TabWindow,
    Window,
    WindowToBeOverriden,
    WindowWithLoaderAndErrorModal,
)


class View:
    """A stand-in view: windows only keep it and compare it by identity."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return f"View({self.name})"


@pytest.fixture
def sleeps(monkeypatch):
    calls = []
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=calls.append))
    return calls


@pytest.fixture
def view_log(monkeypatch):
    calls = []
    monkeypatch.setattr(windowry, "log_view", lambda *args: calls.append(args))
    return calls


def classes(widget):
    return list(widget._dom_classes)


def header_parts(window):
    header = window.children[0]
    assert isinstance(header, widgets.Box)
    return header.children


def click(button):
    button.click()


# ------------------------------------------------------------------ Window ---


def test_new_window_defaults():
    window = Window()
    assert window.children == ()
    assert classes(window) == ["vireolib-window"]
    assert window.is_visible() is False
    assert window.does_display(None) is False
    assert window._view_stack == [] and window._registered_modals == []
    assert window._last_viewable is None
    # the default callbacks are stored on the window and do nothing
    assert "on_show" in vars(window) and "on_hide" in vars(window)
    window.on_show()
    window.on_hide()
    window.show()
    window.hide()


def test_set_title_on_new_window_renders_header_content_and_modals():
    window = Window()
    modal = widgets.HTML("modal")
    window.register_modal(modal)
    window.set_title("Rename")

    assert len(window._view_stack) == 1
    header, content, last = window.children
    start, middle, end = header.children
    assert isinstance(start, widgets.HTML) and start.value == ""
    assert middle.value == "<h4>Rename</h4>"
    assert isinstance(end, widgets.Button) and "vireolib-close-button" in classes(end)
    assert isinstance(content, widgets.VBox) and content.children == ()
    assert last is modal
    layout = header.layout
    assert (layout.align_items, layout.justify_content, layout.width, layout.padding) == (
        "center",
        "space-between",
        "100%",
        "0rem 0rem 1.5rem 0rem",
    )


def test_push_view_and_back_button(view_log):
    window = Window()
    a, b = View("a"), View("b")
    content_a, content_b = widgets.Label("a"), widgets.Label("b")
    window.show_view(a)
    window.set_title("A")
    window.set_content(content_a)
    assert isinstance(header_parts(window)[0], widgets.HTML)  # one entry: no back button

    window.push_view(b)
    assert window.children[1] is content_a  # pushing alone draws nothing
    window.set_title("B")
    window.set_content(content_b)
    back = header_parts(window)[0]
    assert "vireolib-back-button" in classes(back)
    assert window.does_display(b) and not window.does_display(a)

    click(back)
    assert view_log == [("views", b, "click back button")]
    assert window._last_viewable is a
    assert len(window._view_stack) == 1
    assert header_parts(window)[1].value == "<h4>A</h4>"
    assert window.children[1] is content_a
    assert window.does_display(a)
    window._go_back()  # one entry left: nothing happens
    assert len(window._view_stack) == 1


def test_push_view_on_empty_stack_has_no_back_button():
    window = Window()
    window.push_view(View("a"))
    window.set_title("A")
    assert len(window._view_stack) == 1
    assert isinstance(header_parts(window)[0], widgets.HTML)


def test_show_view_replaces_stack_and_sets_last_view():
    window = Window()
    a, b = View("a"), View("b")
    window.show_view(a)
    window.push_view(b)
    window.show_view(a)
    assert [entry["view"] for entry in window._view_stack] == [a]
    assert window._view_stack[0]["title"] == ""
    assert window._last_viewable is a
    assert window.children == ()


def test_close_button_logs_then_runs_subclass_hide(view_log):
    hides = []

    class Closing(Window):
        def hide(self):
            hides.append(len(view_log))
            super().hide()

    window = Closing()
    a = View("a")
    window.show_view(a)
    window.set_title("A")
    window.show()
    close = header_parts(window)[2]
    click(close)
    assert view_log == [("views", a, "click close button")]
    assert hides == [1]
    assert window.is_visible() is False and window.does_display(a) is False
    # the stale header stays; its close button logs and hides again
    assert window.children[0].children[2] is close
    click(close)
    assert hides == [1, 2]


def test_without_header_children_are_content_then_modals():
    window = Window(show_header=False)
    content = widgets.Label("c")
    window.set_content(content)
    modal = widgets.Label("m")
    window.register_modal(modal)
    assert window.children == (content,)  # registering does not render
    window.set_content(content)
    assert window.children == (content, modal)


@pytest.mark.parametrize(
    "css_classes, expected",
    [([], []), (["x", "y"], ["x", "y"]), (["x", "vireolib-window"], ["x", "vireolib-window"])],
)
def test_css_classes_replace_the_default(css_classes, expected):
    assert classes(Window(css_classes=css_classes)) == expected


def test_constructor_takes_positional_arguments_in_order():
    shown, hidden = [], []
    content = widgets.Label()
    window = Window(content, lambda: shown.append(1), lambda: hidden.append(1), "Title", False, ["c"])
    assert classes(window) == ["c"] and window.show_header is False
    window.show()
    window.hide()
    assert shown == hidden == [1]


def test_title_is_shown_in_string_form_as_markup():
    window = Window()
    window.set_title(42)
    assert header_parts(window)[1].value == "<h4>42</h4>"
    window.set_title("<i>x</i>")
    assert header_parts(window)[1].value == "<h4><i>x</i></h4>"


def test_default_view_takes_the_constructor_title():
    window = Window(title="There is a tiny error")
    window.set_content(widgets.Label())
    assert header_parts(window)[1].value == "<h4>There is a tiny error</h4>"


def test_show_and_hide_order_and_repeat():
    seen = []
    window = Window(
        on_show=lambda: seen.append(("show", classes(window), window.is_visible())),
        on_hide=lambda: seen.append(("hide", classes(window), window.is_visible(), list(window._view_stack))),
    )
    window.set_title("t")
    children = window.children
    window.show()
    window.show()
    window.hide()
    assert seen == [
        ("show", ["vireolib-window", "vireolib-active-window"], True),
        ("show", ["vireolib-window", "vireolib-active-window"], True),
        ("hide", ["vireolib-window"], False, []),
    ]
    assert window.children == children  # hiding keeps the last rendering


def test_failing_on_show_leaves_window_shown():
    def boom():
        raise ValueError("x")

    window = Window(on_show=boom)
    with pytest.raises(ValueError):
        window.show()
    assert window.is_visible() is True and "vireolib-active-window" in classes(window)


def test_python_subclass_overrides_render_and_passes_callbacks():
    class Mine(Window):
        def __init__(self, **kwargs):
            self.events = []
            super().__init__(on_show=lambda: self.events.append("on_show"), **kwargs)

        def _render_view(self):
            super()._render_view()
            self.children = self.children + (widgets.Label("footer"),)

    window = Mine(show_header=False)
    content = widgets.Label("c")
    window.set_content(content)
    window.show()
    assert window.events == ["on_show"]
    assert window.children[0] is content and window.children[-1].value == "footer"
    assert isinstance(window, Window) and isinstance(window, widgets.VBox)


def test_placeholder_window_is_a_plain_window():
    window = WindowToBeOverriden()
    assert isinstance(window, Window)
    assert classes(window) == ["vireolib-window"]
    assert not hasattr(window, "show_loader")
    window.set_title("x")  # a view can render into it without failing


def test_helper_hands_on_the_compiled_classes():
    for name in ["Window", "SideWindow", "FullParentModal", "TabWindow", "show_loader_and_maybe_error_modal"]:
        assert getattr(helper, name) is getattr(windowry, name)


# ----------------------------------------------------- loader and error modal ---


def test_loader_modal_classes():
    loader = LoaderModal()
    assert [child.value for child in loader.children] == ["Loading ..."]
    assert classes(loader) == ["vireolib-loader-modal"]
    loader.show()
    assert classes(loader) == ["vireolib-loader-modal", "vireolib-active-modal", "vireolib-active-window"]
    loader.show()
    loader.hide()
    assert classes(loader) == ["vireolib-loader-modal"]


@pytest.mark.parametrize(
    "cls, placement, active",
    [
        (ErrorModal, "vireolib-full-modal", "vireolib-active-modal"),
        (SideWindow, "vireolib-side-window", "vireolib-active-side-window"),
        (FullParentModal, "vireolib-full-modal", "vireolib-active-modal"),
    ],
)
def test_placed_windows_change_their_class_before_the_base(cls, placement, active):
    seen = []
    window = cls(
        on_show=lambda: seen.append(classes(window)),
        on_hide=lambda: seen.append((classes(window), list(window._view_stack), window.is_visible())),
    )
    assert classes(window) == ["vireolib-window", placement]
    window.set_title("t")
    window.show()
    window.hide()
    window.hide()
    assert seen == [
        ["vireolib-window", placement, active, "vireolib-active-window"],
        (["vireolib-window", placement], [], False),
        (["vireolib-window", placement], [], False),
    ]
    custom = cls(css_classes=["mine"])
    assert classes(custom) == ["mine", placement]


def test_window_with_loader_and_error_modal_makes_each_modal_on_first_use():
    window = WindowWithLoaderAndErrorModal()
    assert window._registered_modals == [] and "__loader_modal__" not in vars(window)
    assert window.children == ()  # nothing until the first rendering
    content = widgets.Label()
    window.set_content(content)
    assert window.children[1:] == (content,)
    error_modal = window.__error_modal__  # made now, drawn after what the window shows
    assert isinstance(error_modal, ErrorModal) and window.children[1:] == (content, error_modal)
    loader = window.__loader_modal__  # drawn before the error modal, as when both are made at once
    assert isinstance(loader, LoaderModal) and window.children[1:] == (content, loader, error_modal)
    assert window._registered_modals == [loader, error_modal]
    assert window.__loader_modal__ is loader and window.__error_modal__ is error_modal
    window.set_content(widgets.Label())
    assert window.children[2:] == (loader, error_modal)
    for cls in (SideWindow, FullParentModal):
        made = cls()
        assert made.__loader_modal__ is not made.__error_modal__
        assert [type(m) for m in made._registered_modals] == [LoaderModal, ErrorModal]
    unmade = WindowWithLoaderAndErrorModal()
    unmade.hide_loader()  # a loader never shown has nothing to hide: none is made
    assert unmade._registered_modals == []


def test_show_error_modal_sequence(sleeps):
    window = SideWindow()
    loader, error_modal = window.__loader_modal__, window.__error_modal__
    at_sleep = []
    windowry.time.sleep = lambda seconds: at_sleep.append((seconds, classes(loader), classes(error_modal)))
    window.show_loader()
    output = widgets.Label("failure")
    window.show_error_modal(output)

    assert at_sleep == [
        (
            1,
            ["vireolib-loader-modal", "vireolib-active-modal", "vireolib-active-window"],
            ["vireolib-window", "vireolib-full-modal", "vireolib-active-modal", "vireolib-active-window"],
        )
    ]
    assert classes(loader) == ["vireolib-loader-modal"]
    assert "vireolib-min-height-for-error-modal" in classes(window)
    header, shown = error_modal.children
    assert shown is output
    assert header.children[1].value == "<h4>There is a tiny error</h4>"

    second = widgets.Label("second")
    window.show_error_modal(second)
    assert len(error_modal._view_stack) == 1 and error_modal.children[1] is second
    assert len(at_sleep) == 2


def test_closing_the_error_modal_runs_the_windows_hide_error_modal(sleeps):
    calls = []

    class Owner(WindowWithLoaderAndErrorModal):
        def hide_error_modal(self):
            calls.append("override")
            super().hide_error_modal()

    window = Owner()
    window.show_error_modal(widgets.Label("x"))
    close = window.__error_modal__.children[0].children[2]
    click(close)
    assert calls == ["override"]
    assert "vireolib-min-height-for-error-modal" not in classes(window)
    assert "vireolib-active-modal" not in classes(window.__error_modal__)
    assert window.__error_modal__.is_visible() is False


def test_hide_error_modal_directly_leaves_the_modal_shown(sleeps):
    window = WindowWithLoaderAndErrorModal()
    window.show_error_modal(widgets.Label("x"))
    window.hide_error_modal()
    assert "vireolib-min-height-for-error-modal" not in classes(window)
    assert window.__error_modal__.is_visible() is True


def test_hiding_the_window_keeps_error_modal_state(sleeps):
    window = SideWindow()
    window.show()
    window.show_error_modal(widgets.Label("x"))
    window.hide()
    assert window.__error_modal__.is_visible() is True
    assert "vireolib-min-height-for-error-modal" in classes(window)


# -------------------------------------------------------------- TabWindow ---


class FakeTabSection:
    """Keeps the list of tab windows like the tab section does (no duplicate
    check) and records what the tab windows ask of it."""

    def __init__(self):
        self.tab_windows = []
        self.calls = []

    def register_window(self, window):
        self.calls.append(("register_window", window))
        self.tab_windows.append(window)

    def activate_tab(self, window):
        self.calls.append(("activate_tab", window))
        window.tab_got_selected()

    def remove_tab(self, window):
        self.calls.append(("remove_tab", window))
        window.outlet.children = []
        try:
            self.tab_windows.remove(window)
        except ValueError:
            pass


class FakeTabView:
    def __init__(self):
        self.calls = []

    def df_did_change(self):
        self.calls.append("df_did_change")
        return "ignored"

    def tab_got_selected(self):
        self.calls.append("tab_got_selected")


@pytest.fixture
def tab_parts():
    return FakeTabSection(), FakeTabView(), types.SimpleNamespace(title=None), widgets.VBox()


def test_tab_window_construction(tab_parts):
    section, view, tab, outlet = tab_parts
    window = TabWindow(section, view, tab, outlet)
    assert (window.tab_section, window.tab_viewable, window.tab, window.outlet) == tab_parts
    assert window._registered_modals == [window.__loader_modal__, window.__error_modal__]
    assert outlet.children == () and window.children == ()
    assert isinstance(window, WindowWithLoaderAndErrorModal)
    with pytest.raises(TypeError):
        TabWindow(section, view, tab)


def test_tab_window_forwards_to_tab_outlet_and_section(tab_parts):
    section, view, tab, outlet = tab_parts
    window = TabWindow(*tab_parts)
    loader, error_modal = window.__loader_modal__, window.__error_modal__

    window.show_view(View("a"))
    window.set_title("Wrangler")
    first = widgets.Label("first")
    window.set_content(first)
    window.show()
    assert tab.title == "Wrangler"
    assert outlet.children == (first, loader, error_modal)
    assert window.children == ()  # the tab window itself never shows anything
    assert section.calls == [("register_window", window), ("activate_tab", window)]
    assert view.calls == ["tab_got_selected"]

    extra = widgets.Label("extra modal")
    window.register_modal(extra)
    second = widgets.Label("second")
    window.set_content(second)
    assert outlet.children == (second, loader, error_modal, extra)

    assert window.df_did_change() is None and window.tab_got_selected() is None
    assert view.calls == ["tab_got_selected", "df_did_change", "tab_got_selected"]
    assert window.does_display(None) is True and window.does_display(View("other")) is True
    with pytest.raises(NotImplementedError) as raised:
        window.is_visible()
    assert raised.value.args == ()

    window.hide()
    assert section.calls[-1] == ("remove_tab", window)
    assert outlet.children == ()


def test_tab_window_is_listed_once(tab_parts):
    section = tab_parts[0]
    window = TabWindow(*tab_parts)
    window.show_view(View("a"))
    window.push_view(View("b"))
    window.show_view(None)
    assert section.tab_windows == [window]


def test_tab_window_error_modal_classes_on_outlet(tab_parts, sleeps):
    outlet = tab_parts[3]
    window = TabWindow(*tab_parts)
    seen = []
    windowry.time.sleep = lambda seconds: seen.append(classes(outlet))
    window.show_error_modal(widgets.Label("x"))
    assert seen == [["vireolib-min-height-for-error-modal"]]
    click(window.__error_modal__.children[0].children[2])  # close the error modal
    assert classes(outlet) == []
    assert "vireolib-min-height-for-error-modal" not in classes(window)


def test_removed_tab_window_ignores_late_calls(tab_parts, sleeps):
    section, view, tab, outlet = tab_parts
    window = TabWindow(*tab_parts)
    window.show_view(View("a"))
    window.set_content(widgets.Label("a"))
    section.remove_tab(window)  # the tab's close control

    # the emptied box goes to a new tab
    other = TabWindow(section, FakeTabView(), types.SimpleNamespace(title=None), outlet)
    other.show_view(View("b"))
    other_content = widgets.Label("b")
    other.set_content(other_content)
    other_children = outlet.children

    window.set_content(widgets.Label("late"))
    window.show_loader()
    window.show_error_modal(widgets.Label("late error"))
    window.hide_error_modal()
    window.show()
    window.show_view(View("again"))
    assert outlet.children == other_children
    assert classes(outlet) == []
    assert sleeps == []
    assert section.tab_windows == [other]
    calls = len(section.calls)
    window.hide()
    assert len(section.calls) == calls
    assert "vireolib-active-modal" not in classes(window.__loader_modal__)


def test_tab_window_removed_through_hide_ignores_late_content(tab_parts):
    section, _, _, outlet = tab_parts
    window = TabWindow(*tab_parts)  # never listed: hide still removes it
    window.set_content(widgets.Label("a"))
    window.hide()
    window.set_content(widgets.Label("late"))
    assert outlet.children == ()
    assert section.calls == [("remove_tab", window)]


def test_closed_tab_does_not_write_into_the_box_of_a_later_tab(sleeps):
    import vireolib.framekeeper as framekeeper
    import vireolib.helper.panelry as panelry
    import pandas as pd

    class Tab(panelry.TabViewable):
        def render(self):
            self.set_title("tab")
            self.set_content(widgets.Label(str(id(self))))

    df = pd.DataFrame({"a": [1]})
    section = panelry.TabSection(framekeeper.Framekeeper(df, {"df": df}, df_name="df"))
    first, second = Tab(), Tab()
    section.add_tab(first)
    section.add_tab(second)
    closed = first.outlet
    closed.tab.request_close()
    late = Tab()
    section.add_tab(late)
    assert late.outlet.outlet is closed.outlet  # the freed box was lent again
    shown = closed.outlet.children

    first.render()  # a late re-render of the closed tab's view
    closed.show_error_modal(widgets.Label("late error"))
    assert closed.outlet.children == shown
    assert "vireolib-min-height-for-error-modal" not in classes(closed.outlet)
    closed.show_view(first)
    assert section.tab_windows.count(closed) == 0
    assert [w for w in section.tab_windows].count(late.outlet) == 1


def test_python_subclass_hooks_run_when_no_callback_is_given():
    class Mine(Window):
        def __init__(self, **kwargs):
            self.events = []
            super().__init__(**kwargs)

        def on_show(self):
            self.events.append(("on_show", "vireolib-active-window" in self._dom_classes))

        def on_hide(self):
            self.events.append(("on_hide", self.is_visible()))

    window = Mine()
    window.show()
    window.hide()
    assert window.events == [("on_show", True), ("on_hide", False)]
    # a callback given to the constructor still wins
    calls = []
    given = Mine(on_show=lambda: calls.append("given"))
    given.show()
    assert calls == ["given"] and given.events == []
