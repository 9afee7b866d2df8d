"""Every button of the interface has a name a screen reader says and a
tooltip or text shows: its text, else a tooltip (the history line's
pencil, undo and redo icons, the code preview's refresh icon, the close
controls)."""
import json

import ipywidgets as widgets
import pandas as pd
from ipywidgets.widgets.widget import _instances

from vireolib.helper import wait_for_asynchronous_calls
from vireolib.widgets import FocusPoint
from vireolib.widgets.clipboard import CopyButton

from vro_testing import look_at_every_tab, serialize_as_a_kernel_sends
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401


def nameless_buttons(before):
    """The buttons opened since `before` (ids of the widgets open then)
    without text or tooltip, as a kernel sends their states."""
    nameless = []
    for model_id, opened in list(_instances.items()):
        # (a focus point is no control: its own view names it for screen
        # readers, which the browser tests check)
        if model_id in before or not isinstance(opened, (widgets.Button, CopyButton)) \
                or isinstance(opened, FocusPoint):
            continue
        messages = []
        serialize_as_a_kernel_sends([opened], messages)
        state = json.loads(messages[0])["data"]["state"]
        if not (state.get("description", "").strip() or (state.get("tooltip") or "").strip()):
            nameless.append((type(opened).__name__, state.get("icon"), state.get("_dom_classes")))
    return nameless


def test_every_button_of_the_interface_has_a_name(wrangler_worker):  # noqa: F811
    """The interface after a step, with every form of its search opened in
    turn (each with its code preview), and the exploration, plot creator
    and pivot table with their tabs looked at."""
    before = set(_instances)
    df = pd.DataFrame({"num": [1.5, 2.5, 3.5], "text": ["a", "b", "c"], "when": pd.to_datetime(["2020-01-01"] * 3)})
    ui = make_ui(df)
    ui.step("added")
    for option in ui.wrangler.search_options:
        ui.wrangler.search.value = [option["value"]]
        wait_for_asynchronous_calls()
    for tab in ui.tab_section.tab_windows:
        look_at_every_tab(tab.tab_viewable, depth=1)
    assert nameless_buttons(before) == []
