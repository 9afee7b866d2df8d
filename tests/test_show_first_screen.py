"""What `vro.show` makes while its cell runs: the widgets of the first screen,
each sent to the browser as a kernel sends it; the parts that screen does
not show (the loader and error windows, the boxes of later tabs) are made on
their first use, and work when they are the first thing used."""
import collections

import ipywidgets as widgets
import ipywidgets.comm
import pandas as pd
import pytest

import vireolib
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.helper.windowry import ErrorModal, LoaderModal

from vro_testing import serialize_as_a_kernel_sends
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"num": [1, 2, 3], "text": ["a", "b", "c"], "when": pd.to_datetime(["2020-01-01"] * 3)})

# The widgets that showing a frame's interface opens (each a message to the
# browser while the cell runs): the first screen's own. Before the loader and
# error windows, the pool's boxes, the preview's column chooser, the views'
# spacers and the history view's buttons were made on first use, 168.
FIRST_SCREEN_AT_MOST = 120


@pytest.fixture
def opened(monkeypatch):
    """The classes of the widgets opened from now on, in order; each opens
    with its whole state, as a kernel sends it."""
    from comm.base_comm import BaseComm

    classes = []

    class KernelComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            pass

    open_widget = widgets.Widget.open

    def open_and_record(self):
        if self.comm is None:
            classes.append(type(self))
        open_widget(self)

    monkeypatch.setattr(ipywidgets.comm, "create_comm", KernelComm)
    monkeypatch.setattr(widgets.Widget, "open", open_and_record)
    return classes


def test_show_opens_only_the_widgets_of_the_first_screen(wrangler_worker, monkeypatch, opened):
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": FRAME})
    shown = vireolib.show(FRAME)
    wait_for_asynchronous_calls()
    counted = collections.Counter(cls.__name__ for cls in opened)
    assert len(opened) <= FIRST_SCREEN_AT_MOST, counted
    assert not any(issubclass(cls, (LoaderModal, ErrorModal)) for cls in opened), counted
    assert counted["Multiselect"] == 1, counted  # the search box's; the preview's column chooser waits
    ui = shown.children[-1]
    assert len(ui.main_outlet.outlets) == 2  # the interface's own tab's box, and the one later ones nest in
    serialize_as_a_kernel_sends()


@pytest.fixture
def sent(monkeypatch):
    """The comm messages sent from now on, in order, as a kernel's comms
    publish them, with the widgets' whole states; an interface built on this
    thread holds them as it does in a kernel's cell."""
    import threading

    from comm.base_comm import BaseComm

    from vireolib.helper import held_messages

    messages = []

    class KernelComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            state = (data or {}).get("state")
            messages.append((msg_type, self.comm_id, (data or {}).get("method"), state and dict(state)))

    if threading.current_thread() is not threading.main_thread():
        pytest.skip("an interface holds its messages when built on the main thread, as a kernel's cells run")
    monkeypatch.setattr(held_messages, "_patched", {})
    held_messages.hold_messages_of(KernelComm)
    monkeypatch.setattr(ipywidgets.comm, "create_comm", KernelComm)
    return messages


def test_the_browser_gets_each_widget_of_the_first_screen_once_with_its_state(wrangler_worker, monkeypatch, sent):
    """The browser's models, built from the messages in their order, show
    what the widgets hold: after the first screen (each widget opened once,
    no change sent before the display; layouts and styles as their class
    makes them shared), after layouts and styles of its widgets changed; and
    its close sends nothing to a model the browser lacks."""
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": FRAME})
    shown = vireolib.show(FRAME)
    built = len(sent)
    wait_for_asynchronous_calls()
    models = _browser_models(sent)
    opened_by_show = {comm_id for msg_type, comm_id, _, _ in sent[:built] if msg_type == "comm_open"}
    assert not [m for m in sent[:built] if m[0] != "comm_open" and m[1] in opened_by_show and m[2] != "custom"]
    assert len(opened_by_show) < 70  # (each of ~60 layouts and styles as made would be a message of its own)
    assert _walk_ids(shown) <= set(models)
    _assert_the_browser_shows(shown, models)
    # later changes of the layouts and styles of what is shown, a layout
    # given to another widget
    buttons = [w for w in _walk(shown) if isinstance(w, widgets.Button)]
    buttons[0].layout.display = "none"
    buttons[1].style.button_color = "red"
    buttons[2].layout = buttons[3].layout
    buttons[3].layout.width = "70px"
    buttons[4].layout = widgets.Layout(width="80px")
    models = _browser_models(sent)
    _assert_the_browser_shows(shown, models)
    assert _resolved(models[buttons[0].model_id], models)["layout"]["display"] == "none"
    assert _resolved(models[buttons[2].model_id], models)["layout"]["width"] == "70px"
    shown.close()
    # (what stays: the one shared layout or style of each class, still open)
    from ipywidgets.widgets.widget import _instances
    from ipywidgets.widgets.widget_style import Style

    left = [_instances.get(comm_id) for comm_id in set(_browser_models(sent)) & opened_by_show]
    assert len(left) <= 10 and all(isinstance(model, (widgets.Layout, Style)) for model in left)


def _browser_models(sent):
    """The browser's models as it builds them from the messages in their
    order; no message names a model that the browser lacks."""
    models = {}
    for msg_type, comm_id, method, state in sent:
        if msg_type == "comm_open":
            named = {name[len("IPY_MODEL_"):] for name in _model_names(state)}
            assert named <= set(models), f"{state['_model_name']} names a widget the browser does not have yet"
            models[comm_id] = state
        else:
            assert comm_id in models, (msg_type, method)
            if msg_type == "comm_close":
                del models[comm_id]
            elif method == "update":
                named = {name[len("IPY_MODEL_"):] for name in _model_names(state)}
                assert named <= set(models), f"an update names a widget the browser does not have: {state}"
                models[comm_id] = {**models[comm_id], **state}
    return models


def _resolved(state, lookup):
    """`state` with each widget it names replaced by that widget's state, so
    on down."""
    if isinstance(state, str) and state.startswith("IPY_MODEL_"):
        return _resolved(lookup[state[len("IPY_MODEL_"):]], lookup)
    if isinstance(state, dict):
        return {key: _resolved(value, lookup) for key, value in state.items()}
    if isinstance(state, (list, tuple)):
        return [_resolved(value, lookup) for value in state]
    return state


def _assert_the_browser_shows(shown, models):
    from ipywidgets.widgets.widget import _instances, _remove_buffers

    class KernelStates(dict):
        def __missing__(self, model_id):
            return _remove_buffers(_instances[model_id].get_state())[0]

    for widget in _walk(shown):
        assert _resolved(models[widget.model_id], models) == _resolved(KernelStates()[widget.model_id],
                                                                        KernelStates()), widget


def _model_names(value):
    if isinstance(value, str):
        return [value] if value.startswith("IPY_MODEL_") else []
    if isinstance(value, dict):
        value = list(value.values())
    if isinstance(value, (list, tuple)):
        return [name for item in value for name in _model_names(item)]
    return []


def _walk_ids(widget):
    return {w.model_id for w in _walk(widget)}


def _window_shows(window, modal):
    """Whether `modal` is drawn in what `window` shows (a tab's window draws
    into its tab's box)."""
    box = getattr(window, "outlet", window)
    return any(child is modal for child in box.children)


def _step_fails(ui, started):
    from vireolib.transformations.freeform import Freeform

    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(custom)
    custom.input_.value = "raise ValueError('no')"
    custom.execute()
    for timer in started:
        timer.join()
    wait_for_asynchronous_calls()
    side = ui.wrangler.side_window_outlet
    assert side.__error_modal__.is_visible() and _window_shows(side, side.__error_modal__)
    assert "ValueError" in side.__error_modal__._view_stack[-1]["content"].outputs[0]["text"]
    assert ui.fk.transformations == []
    # the loader it showed before was made first: drawn before the error window
    modals = [child for child in side.children if isinstance(child, (LoaderModal, ErrorModal))]
    assert modals == [side.__loader_modal__, side.__error_modal__]


def _open_tab(button_name):
    def open_it(ui, started):
        getattr(ui.wrangler, button_name).click()
        wait_for_asynchronous_calls()
        windows = ui.tab_section.tab_windows
        assert len(windows) == 2 and ui.tab_section.active_window is windows[1]
        outlet = windows[1].outlet
        assert outlet.children and outlet is not windows[0].outlet
        # the new tab's box is part of what the interface shows
        pool = ui.tab_section.main_outlet
        assert any(outlet is child for box in (pool, *pool.outlets) for child in box.children)
        # a tab opened after it goes into a box of its own
        getattr(ui.wrangler, button_name).click()
        wait_for_asynchronous_calls()
        assert len({id(window.outlet) for window in windows}) == 3

    return open_it


def _error_in_a_tab(ui, started):
    window = ui.tab_section.tab_windows[0]
    shown = window.outlet.children
    notice = widgets.HTML("failed")
    window.show_error_modal(notice)
    assert window.__error_modal__.is_visible() and _window_shows(window, window.__error_modal__)
    assert window.outlet.children[: len(shown)] == shown  # what the tab showed stays, the error window after it
    window.show_loader()
    assert window.outlet.children[-2:] == (window.__loader_modal__, window.__error_modal__)


def _loader_in_the_side_window(ui, started):
    side = ui.wrangler.side_window_outlet
    ui.wrangler.search.value = [next(o["value"] for o in ui.wrangler.search_options
                                     if o["label"] == "Sort rows")]
    assert side.is_visible() and "__loader_modal__" not in vars(side)
    side.show_loader()
    assert "vireolib-active-modal" in side.__loader_modal__._dom_classes
    assert side.children[-1] is side.__loader_modal__
    side.hide_loader()
    assert "vireolib-active-modal" not in side.__loader_modal__._dom_classes


def _column_chooser(ui, started):
    selector = ui.wrangler.preview_columns
    assert list(selector.children) == [selector.toggle]
    assert selector.value == [0, 1, 2] and selector.toggle.description == "3 of 3 columns"
    selector.toggle.click()  # shows the chooser
    chooser = selector.multiselect
    assert list(selector.children) == [selector.toggle, chooser] and chooser.layout.display is None
    assert [o["label"] for o in chooser.options] == ["num", "text", "when"] and chooser.value == [0, 1, 2]
    chooser.value = [1]
    assert selector.value == [1] and selector.toggle.description == "1 of 3 columns"
    ui.step()  # the frame changes: the same chooser shows the new frame's columns
    for timer in started:
        timer.join()
    wait_for_asynchronous_calls()
    assert selector.multiselect is chooser and chooser.layout.display == "none"
    assert [o["label"] for o in chooser.options] == ["num", "text", "when", "added"]


def _history_view(ui, started):
    line = ui.line
    assert "undo_button" not in vars(line) and "redo_button" not in vars(line)
    ui.step()
    for timer in started:
        timer.join()
    wait_for_asynchronous_calls()
    line.show_steps_button.click()  # the history view shows its buttons, made now as the history allows
    side = ui.wrangler.side_window_outlet
    shown = list(_walk(side))
    assert any(w is line.undo_button for w in shown) and any(w is line.redo_button for w in shown)
    assert (line.undo_button.disabled, line.redo_button.disabled) == (False, True)
    line.undo_button.click()
    assert ui.fk.transformations == [] and ui.states() == (False, True)
    assert (line.undo_button.disabled, line.redo_button.disabled) == (True, False)


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()) or ():
        yield from _walk(child)


FIRST_USES = {
    "a step fails: the side window's error window": _step_fails,
    "Explore DataFrame": _open_tab("explore_df_button"),
    "Create plot": _open_tab("plot_button"),
    "an error window in a tab": _error_in_a_tab,
    "the side window's loader": _loader_in_the_side_window,
    "the preview's column chooser": _column_chooser,
    "the history view's undo and redo buttons": _history_view,
}


@pytest.mark.shares("cases")
@pytest.mark.parametrize("use", list(FIRST_USES))
def test_a_part_made_on_first_use_works_when_it_is_the_first_thing_used(wrangler_worker, use):
    ui = make_ui(FRAME)
    FIRST_USES[use](ui, wrangler_worker)
    serialize_as_a_kernel_sends()


def test_a_part_made_late_belongs_to_its_tab_and_closes_with_it(wrangler_worker):
    ui = make_ui(FRAME)
    ui.wrangler.explore_df_button.click()
    wait_for_asynchronous_calls()
    window = ui.tab_section.tab_windows[1]
    window.show_loader()  # made now, after the tab
    loader = window.__loader_modal__
    assert loader.comm is not None
    window.tab.close_button.click()  # the user closes the tab
    assert loader.comm is None
    # the interface's own parts, made late, belong to no tab: closing one leaves them open
    side = ui.wrangler.side_window_outlet
    side.show_loader()
    assert side.__loader_modal__.comm is not None


def test_a_cell_in_a_real_kernel_sends_each_widget_of_the_first_screen_once(kernel):
    """In the kernel's own comms (whichever class its version makes for
    widgets): the cell that shows a frame opens each widget with its state
    and sends no change of it before the display."""
    from vro_testing import run_back_to_back

    setup = ("import numpy as np, pandas as pd, vireolib as vro\nfrom IPython.display import display\n"
             "from vireolib.helper import wait_for_asynchronous_calls\n"
             "df = pd.DataFrame({'a': np.arange(1000), 't': ['x'] * 1000})\n"
             "display(vro.show(df)); wait_for_asynchronous_calls()")
    _, (reply,), _ = run_back_to_back(kernel, [setup])
    assert reply["status"] == "ok", reply
    _, (reply,), messages = run_back_to_back(kernel, ["display(vro.show(df))"])
    assert reply["status"] == "ok", reply
    kinds = [m["msg_type"] for m in messages]
    shown = kinds.index("display_data")
    opened = {m["content"]["comm_id"] for m in messages[:shown] if m["msg_type"] == "comm_open"}
    assert len(opened) > 10
    changed = [m["content"]["data"].get("state") for m in messages[:shown] if m["msg_type"] == "comm_msg"
               and m["content"]["comm_id"] in opened and m["content"]["data"].get("method") == "update"]
    assert changed == []


def test_a_browser_that_asks_for_the_widgets_states_gets_each_layout_as_it_is(tmp_path):
    """A page loaded again builds every comm that the kernel lists and asks
    each for its state: a layout that the first screen named by a shared
    model answers with its state, and is not opened a second time."""
    import queue

    from vro_testing import real_kernel, run_back_to_back

    with real_kernel(tmp_path) as kernel:
        _, (reply,), messages = run_back_to_back(kernel, [
            "import numpy as np, pandas as pd, vireolib as vro\nfrom IPython.display import display\n"
            "df = pd.DataFrame({'a': np.arange(1000), 't': ['x'] * 1000})\ndisplay(vro.show(df))\n"
            # (the grid's redraw and the focus after their pause go with this cell)
            "from vireolib.helper import wait_for_asynchronous_calls\nwait_for_asynchronous_calls()"])
        assert reply["status"] == "ok", reply
        opened = {m["content"]["comm_id"] for m in messages if m["msg_type"] == "comm_open"}
        kernel.comm_info(target_name="jupyter.widget")
        listed = kernel.get_shell_msg(timeout=60)["content"]["comms"]
        unsent = sorted(set(listed) - opened)
        assert len(unsent) > 20  # (layouts and styles as made, named by one shared model each)
        answers = []
        for comm_id in unsent:
            request = kernel.session.msg("comm_msg", {"comm_id": comm_id, "data": {"method": "request_state"}})
            kernel.shell_channel.send(request)
            while True:
                try:
                    message = kernel.get_iopub_msg(timeout=60)
                except queue.Empty:
                    break
                if message["parent_header"].get("msg_id") != request["header"]["msg_id"]:
                    continue
                if message["msg_type"] == "status" and message["content"]["execution_state"] == "idle":
                    break
                if message["msg_type"].startswith("comm"):
                    answers.append((message["msg_type"], message["content"]["comm_id"],
                                    message["content"]["data"].get("method")))
        assert answers == [("comm_msg", comm_id, "update") for comm_id in unsent]


def test_the_cell_that_imports_vireolib_leaves_what_the_first_show_needs_loaded(tmp_path):
    """`import vireolib` stays light in its cell; once that cell has ended,
    what the interface needs loads in the background, so the user's first
    `vro.show(df)` loads no module of its own."""
    from vro_testing import real_kernel, run_back_to_back

    with real_kernel(tmp_path) as kernel:
        _, replies, messages = run_back_to_back(kernel, [
            "import sys, threading, time\nimport numpy as np, pandas as pd\n"
            "df = pd.DataFrame({'a': np.arange(1000), 't': ['x'] * 1000})\n"
            "_before = set(sys.modules)\nimport vireolib as vro\n"
            "print(sorted(m for m in set(sys.modules) - _before if m.split('.')[0] in ('ipywidgets', 'ipylattice')))",
            "[t.join() for t in threading.enumerate() if t.name == 'vireolib-loader']\n"
            "_before = set(sys.modules)\ndisplay(vro.show(df))\n"
            "print(sorted(m for m in set(sys.modules) - _before if m.split('.')[0] in ('vireolib', 'ipylattice', 'ipywidgets')))"])
        assert all(reply["status"] == "ok" for reply in replies), replies
        printed = [m["content"]["text"] for m in messages if m["msg_type"] == "stream"]
        assert printed == ["[]\n", "[]\n"]


def test_the_shared_layouts_outlive_the_view_under_which_an_interface_was_built(wrangler_worker, monkeypatch, sent):
    """An interface built while a view is at work (a frame displayed inside
    it) names the shared layouts and styles like any other: closing that view
    leaves them open, for every other interface the browser shows."""
    from ipywidgets.widgets.widget import _instances

    from vireolib.helper import held_messages
    from vireolib.helper.ownership import interface_owner, run_as

    monkeypatch.setattr(held_messages, "_shared", {})
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": FRAME})
    view = interface_owner()
    run_as(view, vireolib.show, FRAME)
    wait_for_asynchronous_calls()
    shared = [model for model, _ in held_messages._shared.values()]
    assert shared
    view.close()
    assert all(model.comm is not None and model.model_id in _instances for model in shared)
