"""A frame's interface owns all it makes: closing it (what `vro.show`
returns, or the interface of a displayed frame) closes every tab, view,
form and window in it; a cell run again closes the interface its output
showed, unless another output still shows it; an error window closed by
the user closes what it showed. A view owns what the product makes for
it, never what the user's own callbacks make."""
import sys
import types

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest
from IPython.core.displaypub import DisplayPublisher

import vireolib as vro
import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls
from vro_testing import (custom_code_round, find_widgets, look_at_every_tab, open_widgets_as_a_kernel_does,
                         serialize_as_a_kernel_sends)


@pytest.fixture
def worker(monkeypatch):
    from vireolib.helper import windowry

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=lambda seconds: None))  # the error modal's pause
    yield
    wait_for_asynchronous_calls()


def open_widgets():
    from ipywidgets.widgets.widget import _instances

    wait_for_asynchronous_calls()
    return {model_id for model_id, widget in list(_instances.items()) if widget.comm is not None}


def frame():
    """A small frame, held by the variable `df` of the user's namespace
    while the test runs."""
    from vireolib.setup.user_symbols import get_user_symbols

    rng = np.random.default_rng(0)
    df = pd.DataFrame({"a": rng.normal(size=300), "b": rng.integers(0, 5, 300),
                       "t": rng.choice(["x", "y", "z"], 300)})
    get_user_symbols()["df"] = df
    return df


@pytest.fixture(autouse=True)
def _users_namespace_restored():
    from vireolib.setup.user_symbols import get_user_symbols

    had = get_user_symbols().get("df", None)
    yield
    get_user_symbols().pop("df", None)
    if had is not None:
        get_user_symbols()["df"] = had


def warm_up():
    """What a process makes once (the shared loading indicator, the
    placeholders of the view classes), made before a count starts."""
    from vireolib.ovalis.base import passing_loading_widget

    passing_loading_widget()
    df = frame()
    vro.show(df).close()
    vro.column_summary(df, "a").close()
    wait_for_asynchronous_calls()


def explore(tab_section):
    tab_section.tab_windows[0].tab_viewable.explore_df_button.click()
    wait_for_asynchronous_calls()
    look_at_every_tab(tab_section.tab_windows[-1].outlet)


# ------------------------------------------------------------------ close ---
def the_box_of_vro_show(df):
    box = vro.show(df)
    wait_for_asynchronous_calls()
    return box, box.children[1]


def the_interface_of_a_displayed_frame(df):
    from vireolib.wrangler import create_dataframe_ui

    tab_section = create_dataframe_ui(df, origin="notehook", symbols={"df": df}, df_name="df")
    wait_for_asynchronous_calls()
    return tab_section, tab_section


@pytest.mark.parametrize("made", [the_box_of_vro_show, the_interface_of_a_displayed_frame])
def test_closing_the_interface_closes_every_tab_view_and_window_in_it(worker, made):
    warm_up()
    df = frame()
    before = open_widgets()
    interface, tab_section = made(df)
    explore(tab_section)  # "Explore DataFrame" and its sections
    assert len(tab_section.tab_windows) == 2
    assert len(open_widgets() - before) > 100
    interface.close()
    assert open_widgets() - before == set()


def test_closing_the_interface_drops_its_pending_work(worker):
    import threading

    from vireolib.helper import execute_asynchronously

    warm_up()
    df = frame()
    interface, tab_section = the_box_of_vro_show(df)
    busy = threading.Event()
    before = open_widgets() - {interface.model_id}
    execute_asynchronously(busy.wait, 10)  # the worker is busy while Explore opens and the interface closes
    tab_section.tab_windows[0].tab_viewable.explore_df_button.click()
    interface.close()
    busy.set()
    assert open_widgets() - before == set()


def test_an_error_window_closed_by_the_user_closes_what_it_showed(worker):
    from vireolib.transformations import freeform as ff
    from vireolib.wrangler import create_dataframe_ui

    df = frame()
    tab_section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    wrangler = tab_section.tab_windows[0].tab_viewable
    side = wrangler.side_window_outlet
    form = ff.Freeform(framekeeper=wrangler.framekeeper, parent_tabs=tab_section)
    wrangler.display_transformation(form)
    counts = []
    for _ in range(4):
        form.input_.value = "raise ValueError('no')"
        form.execute()
        wait_for_asynchronous_calls()
        assert "vireolib-active-modal" in side.__error_modal__._dom_classes
        (close,) = find_widgets(side.__error_modal__, lambda w: "vireolib-close-button" in w._dom_classes)
        close.click()  # the user closes the error window
        counts.append(len(open_widgets()))
    assert counts[1:] == counts[:1] * 3
    serialize_as_a_kernel_sends()


def test_custom_code_steps_executed_undone_redone_and_edited_leave_no_widget_behind(worker, monkeypatch):
    """Each round opens a custom-code form from the search, executes it,
    undoes, redoes, edits it and executes it again twice: once the undo
    limit has let go of the first steps (their forms can be edited no
    more), a round leaves no widget more."""
    from vireolib import config
    from vireolib.wrangler import create_dataframe_ui

    open_widgets_as_a_kernel_does(monkeypatch)
    config.set_option("global.undo_levels", 2)
    df = frame()
    tab_section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    wrangler = tab_section.tab_windows[0].tab_viewable
    counts = []
    for round_ in range(7):
        custom_code_round(wrangler, f"y{round_}", round_, [2, 3])
        counts.append(len(open_widgets()))
    assert list(wrangler.framekeeper.get_current_df().columns[-2:]) == ["y5", "y6"]  # (an edit replaces its step)
    assert counts[4:] == [counts[3]] * 3, counts
    serialize_as_a_kernel_sends()


def test_a_view_closed_closes_the_layout_of_its_box(worker):
    warm_up()
    df = frame()
    before = open_widgets()
    shown = [vro.column_summary(df, "a"), vro.glimpse(df), vro.show(df)]
    wait_for_asynchronous_calls()
    layouts = [view.layout for view in shown]  # (made at once where a kernel sends the state)
    for view in shown:
        view.close()
    assert [layout for layout in layouts if layout.comm is not None] == []
    assert open_widgets() - before == set()


# ------------------------------------------------------------ cells run again
class FrontEnd(DisplayPublisher):
    def publish(self, data, metadata=None, *args, **kwargs):
        pass


class Kernel:
    """The kernel as the display hook asks it: the request it runs now,
    with the id of the cell the front end sends with it."""

    def __init__(self):
        self.cell = None

    def get_parent(self, channel=None):
        return {"header": {"msg_id": f"request-{self.cell}"}, "metadata": {"cellId": self.cell}}


@pytest.fixture
def notebook(worker, monkeypatch):
    from IPython.core.interactiveshell import InteractiveShell
    from traitlets.config import Config

    saved = sys.modules["__main__"], sys.displayhook, sys.excepthook
    had_a_shell = InteractiveShell.initialized()  # (the tests' own shell, which later tests display in)
    config = Config()
    config.HistoryManager.hist_file = ":memory:"
    shell = InteractiveShell.instance(config=config)
    kernel = Kernel()
    monkeypatch.setattr(shell, "display_pub", FrontEnd())
    monkeypatch.setattr(shell, "kernel", kernel, raising=False)
    shell.user_ns.update(vro=vro, df=frame())

    def run(cell, source):
        kernel.cell = cell
        result = shell.run_cell(source)
        result.raise_error()
        wait_for_asynchronous_calls()

    run.ns = shell.user_ns
    yield run
    vro.disable()
    if not had_a_shell:
        InteractiveShell.clear_instance()
    sys.modules["__main__"], sys.displayhook, sys.excepthook = saved


@pytest.mark.parametrize("cell", ["vro.enable()\ndf", "vro.show(df)"])
def test_a_cell_run_again_closes_the_interface_its_output_showed(notebook, cell):
    warm_up()
    counts = []
    for _ in range(6):
        notebook("cell-1", cell)
        counts.append(len(open_widgets()))
    assert counts[1] > counts[0] - 20 and counts[2:] == [counts[1]] * 4


def test_an_interface_shown_in_two_outputs_stays_open_while_either_shows_it(notebook):
    notebook("cell-1", "w = vro.show(df)\nw")
    shown = notebook.ns["w"]
    notebook("cell-2", "w")
    notebook("cell-1", "w = vro.show(df)\nw")  # the first output shows another interface now
    assert shown.comm is not None and shown.children[1].comm is not None
    notebook("cell-2", "1")  # and the second none
    assert shown.comm is None


def test_a_displayed_frame_is_closed_when_its_cell_runs_again_after_disable(notebook):
    warm_up()
    notebook("cell-1", "1")
    before = open_widgets()
    notebook("cell-1", "vro.enable()\ndf")
    assert len(open_widgets() - before) > 10
    notebook("cell-2", "vro.disable()")
    notebook("cell-1", "df")
    assert open_widgets() - before == set()


# ------------------------------------------------------ the user's callbacks
def observer_of_a_tab(tab, made):
    tab.observe(lambda change: made.append(widgets.HTML("my own")), "selected_index")


def link_to_my_slider(tab, made):
    slider = widgets.IntSlider()
    made.append(slider)
    slider.observe(lambda change: made.append(widgets.Label(f"page {change.new}")), "value")
    widgets.dlink((tab, "selected_index"), (slider, "value"))


@pytest.mark.parametrize("callback", [observer_of_a_tab, link_to_my_slider])
def test_what_the_users_callbacks_on_a_views_widgets_make_is_not_the_views(worker, callback):
    df = frame()
    view = vro.column_summary(df, "a")
    wait_for_asynchronous_calls()
    tab = find_widgets(view, lambda w: isinstance(w, widgets.Tab))[0]
    made = []
    callback(tab, made)
    tab.selected_index = 1
    wait_for_asynchronous_calls()
    assert len(made) >= 1
    view.close()
    assert [widget for widget in made if widget.comm is None] == []


def test_closing_keeps_working_when_other_code_sets_the_construction_callback(worker, monkeypatch):
    seen = []
    monkeypatch.setattr(widgets.Widget, "_widget_construction_callback", None)
    widgets.Widget.on_widget_constructed(seen.append)  # as a widget library may
    warm_up()
    df = frame()
    before = open_widgets()
    view = vro.column_summary(df, "a")
    look_at_every_tab(view)
    view.close()
    assert open_widgets() - before == set()
    assert len(seen) > 10  # (that callback is still called)
