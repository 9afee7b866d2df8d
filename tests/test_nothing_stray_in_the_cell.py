"""Nothing stray reaches the user's cell: no text on sys.stdout or sys.stderr
(an empty output area, a thread's traceback) and no exception in an
ipywidgets callback (the traceback ipywidgets shows in the cell) — for a
column summary drawn as a static image, for late clicks on the history
buttons (also from threads) and for custom code that raises
KeyboardInterrupt; each with the background worker on, as in a notebook."""
import logging
import threading
import time

import numpy as np
import pandas as pd
import pytest

import vireolib as vro
import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls

from vro_testing import find_widgets, repeats, run_back_to_back
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401


class Records(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.records = []

    def emit(self, record):
        self.records.append(record)


@pytest.fixture
def cell(capsys, monkeypatch):
    """What the cell would show: returns a function that gives the text
    written to sys.stdout and sys.stderr and the messages of the callbacks
    ipywidgets caught, since the last call. Call it once before the case:
    from then on a thread's unhandled exception is reported on sys.stderr,
    as Python does by default (pytest's own report is set for the test's
    run, after the fixtures)."""
    records = Records()
    callbacks = logging.getLogger("traitlets")  # ipywidgets' callback log outside a kernel
    callbacks.addHandler(records)

    def shown():
        wait_for_asynchronous_calls()
        monkeypatch.setattr(threading, "excepthook", threading.__excepthook__)
        out, err = capsys.readouterr()
        messages = [record.getMessage() for record in records.records]
        records.records.clear()
        return out, err, messages

    yield shown
    callbacks.removeHandler(records)


NOTHING = ("", "", [])


# ------------------------------------------------------ static histogram ---
def test_a_histogram_drawn_as_a_static_image_writes_nothing_into_the_cell(cell, monkeypatch):
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    cell()
    frame = pd.DataFrame({"wide": np.linspace(0, 5e9, 120_000)})  # a range above 1e9, more than 100,000 values
    view = vro.column_summary(frame, "wide")
    wait_for_asynchronous_calls()
    images = [w for w in find_widgets(view, lambda w: hasattr(w, "outputs"))
              if any("image/svg+xml" in output.get("data", {}) for output in w.outputs)]
    assert len(images) == 1 and len(images[0].outputs) == 1
    assert cell() == NOTHING
    # and each drawing again: a new bin width
    (histogram,) = find_widgets(view, lambda w: hasattr(w, "bin_width_input"))
    histogram.bin_width_input.value = histogram.bin_width_input.value * 2
    assert cell() == NOTHING
    assert images[0].outputs[0]["data"]["image/svg+xml"].startswith("<?xml")
    # the kept figure, shown from another thread: in the view's image, not
    # in the cell
    histogram._create_seaborn_plot()
    shown = threading.Thread(target=histogram._maybe_render_seaborn)
    shown.start()
    shown.join()
    assert cell() == NOTHING
    (output,) = images[0].outputs
    assert output["output_type"] == "display_data" and "Figure" in output["data"]["text/plain"]


# ------------------------------------------------- late history clicks ---
def history_state(ui):
    return list(ui.fk.transformations), list(ui.fk.redo_transformations)


LATE_CLICKS = [
    # (steps, undos before the click, the button clicked)
    (1, 1, "edit_icon_button"),   # the history is empty: nothing to edit
    (1, 1, "undo_icon_button"),
    (1, 1, "undo_button"),
    (1, 0, "redo_icon_button"),   # nothing was undone: nothing to redo
    (1, 0, "redo_button"),
    (0, 0, "edit_icon_button"),
]


@pytest.mark.parametrize("steps, undos, button", LATE_CLICKS)
def test_a_click_on_a_history_button_that_no_longer_applies_does_nothing(wrangler_worker, cell, monkeypatch,
                                                                          steps, undos, button):
    ui = make_ui()
    for i in range(steps):
        ui.step(f"c{i}")
        wait_for_asynchronous_calls()
    for _ in range(undos):
        ui.line.undo_icon_button.click()
    assert len(ui.fk.transformations) == steps - undos
    before = history_state(ui)
    ui.wrangler.side_window_outlet.hide()
    cell()
    changes = []
    monkeypatch.setattr(ui.fk, "_notify_df_did_change", lambda: changes.append("changed"))
    getattr(ui.line, button).click()  # the click that arrives before the button is disabled
    assert cell() == NOTHING
    assert history_state(ui) == before and changes == []
    assert not ui.wrangler.side_window_outlet.is_visible()


def steps_view_edit_button(ui):
    (button,) = find_widgets(ui.fk.render_steps(), lambda w: getattr(w, "description", None) == "Edit last step")
    return button


@pytest.mark.parametrize("edit_button", [lambda ui: ui.line.edit_icon_button, steps_view_edit_button],
                         ids=["history line", "history view"])
def test_edit_and_undo_clicked_at_once_from_threads(wrangler_worker, cell, edit_button):
    ui = make_ui()
    side = ui.wrangler.side_window_outlet
    cell()
    for trial in range(30):
        ui.step(f"c{trial}")
        wait_for_asynchronous_calls()
        assert len(ui.fk.transformations) == 1
        edit = edit_button(ui)
        start = threading.Barrier(2)

        def click(button, delay):
            start.wait()
            time.sleep(delay)
            button.click()

        # the edit arrives with the undo, or up to 10 ms after it
        threads = [threading.Thread(target=click, args=(ui.line.undo_icon_button, 0)),
                   threading.Thread(target=click, args=(edit, (trial % 6) * 0.002))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert cell() == NOTHING, trial
        if ui.fk.transformations:  # the edit came first: its form is open; undo now
            assert side.is_visible()
            ui.line.undo_icon_button.click()
        side.hide()
        ui.fk.redo_transformations.clear()
        assert ui.fk.transformations == []


# ------------------------------------------ custom code that interrupts ---
@pytest.mark.parametrize("code, raised", [("raise KeyboardInterrupt", "KeyboardInterrupt"),
                                         ("import sys; sys.exit(3)", "SystemExit")])
def test_custom_code_that_interrupts_shows_only_the_error_window(wrangler_worker, cell, code, raised):
    from vireolib.transformations.freeform import Freeform

    ui = make_ui(pd.DataFrame({"a": [1, 2]}))
    side = ui.wrangler.side_window_outlet
    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(custom)
    custom.input_.value = code
    cell()
    custom.execute()
    assert cell() == NOTHING
    shown = side.__error_modal__._view_stack[-1]["content"]
    assert shown.outputs[0]["text"].startswith(raised + ": ")
    assert ui.fk.transformations == [] and side.is_visible()
    custom.input_.value = "df.tail(1)"  # the form runs again
    custom.execute()
    assert cell() == NOTHING
    assert len(ui.fk.transformations) == 1


def test_two_undo_or_two_redo_clicks_at_once_from_threads_change_the_history_once(wrangler_worker, cell):
    ui = make_ui()
    ui.step("only")
    wait_for_asynchronous_calls()
    (step,) = ui.fk.transformations
    cell()

    def at_once(*buttons):
        start = threading.Barrier(len(buttons))

        def click(button):
            start.wait()
            button.click()

        threads = [threading.Thread(target=click, args=(button,)) for button in buttons]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    for trial in range(30):
        at_once(ui.line.undo_icon_button, ui.line.undo_button)
        assert (ui.fk.transformations, ui.fk.redo_transformations) == ([], [step]), trial
        at_once(ui.line.redo_icon_button, ui.line.redo_button)
        assert (ui.fk.transformations, ui.fk.redo_transformations) == ([step], []), trial
    assert cell() == NOTHING


# ------------------------------------ a view's work and the next cell ---
# A view builds its pages on the background worker while the kernel runs the
# cells after it ("Run All Cells"): that work writes only into the view's own
# widgets, never into the cell that runs meanwhile, and never to stdout.
FRAME_CELL = (
    "import numpy as np, pandas as pd, vireolib as vro\n"
    "df = pd.DataFrame({'num': np.random.default_rng(0).normal(size=400),\n"
    "                   'txt': [f'k{i}' for i in np.random.default_rng(1).integers(0, 150, 400)],\n"
    "                   'grp': np.random.default_rng(2).choice(['a', 'b', 'c'], 400)})\n"
)
PRINTING_CELL = "import time\nfor i in range(8):\n    print('line', i, flush=True); time.sleep(0.25)"
PRINTED = "".join(f"line {i}\n" for i in range(8))
VIEW_CELLS = [
    "vro.plot(df, 'num', 'txt')",  # the drilldown of the numbers' bins
    "vro.plot(df, 'grp', 'txt')",  # the table of values of a text column
    "vro.plot(df, 'num')",         # the column summary with its histogram
]


@pytest.mark.parametrize("view_cell", VIEW_CELLS)
def test_a_cell_run_right_after_a_view_keeps_all_its_output(kernel, view_cell):
    """Each line the cell after the view prints stays in that cell: the view
    neither clears nor takes that cell's output. The view's work races with
    the cell, so the pair is run several times."""
    _, (reply,), _ = run_back_to_back(kernel, [FRAME_CELL + "from vireolib.helper import wait_for_asynchronous_calls"])
    assert reply["status"] == "ok", reply
    for attempt in range(repeats(3, 10)):
        (_, printing_id), replies, messages = run_back_to_back(kernel, [view_cell, PRINTING_CELL])
        assert [r["status"] for r in replies] == ["ok"] * 2, replies
        printing = [m for m in messages if m["parent_header"].get("msg_id") == printing_id]
        stream = [(m["content"]["name"], m["content"]["text"]) for m in printing if m["msg_type"] == "stream"]
        assert "".join(text for _, text in stream) == PRINTED and {name for name, _ in stream} == {"stdout"}, \
            (attempt, stream)
        # no output of the view goes to the printing cell: no clear_output,
        # display or error there, and no output widget of the view that
        # captures its messages
        foreign = [m["msg_type"] for m in printing if m["msg_type"] in (
            "clear_output", "display_data", "update_display_data", "execute_result", "error")]
        assert foreign == [], (attempt, foreign)
        capturing = [m["content"]["comm_id"] for m in messages if m["msg_type"] == "comm_msg"
                     and m["content"]["data"].get("state", {}).get("msg_id") == printing_id]
        assert capturing == [], attempt
        # the view's work ends before the next attempt starts
        _, (reply,), _ = run_back_to_back(kernel, ["wait_for_asynchronous_calls()"])
        assert reply["status"] == "ok", reply


SCRIPT = FRAME_CELL + """
import ipywidgets as widgets
from vireolib.helper import wait_for_asynchronous_calls


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()) or ():
        yield from walk(child)


for x, y in [("num", "txt"), ("grp", "txt"), ("num", None)]:
    view = vro.plot(df, x) if y is None else vro.plot(df, x, y)
    wait_for_asynchronous_calls()
    # as a user would: every page opened, every bins slider moved, a line of
    # every table selected (each one again after the others)
    for _ in range(2):
        for tabs in [w for w in walk(view) if isinstance(w, widgets.Tab)]:
            for position in range(len(tabs.children)):
                tabs.selected_index = position
                wait_for_asynchronous_calls()
        for slider in [w for w in walk(view) if isinstance(w, widgets.IntSlider)]:
            slider.value = slider.min + 1
            wait_for_asynchronous_calls()
        for grid in [w for w in walk(view) if hasattr(w, "_handle_grid_msg")]:
            grid._handle_grid_msg(grid, {"type": "selection_changed", "rows": [0]})
            wait_for_asynchronous_calls()
"""


def test_a_script_that_shows_views_writes_nothing_to_stdout():
    from vro_testing import run_python

    result = run_python(SCRIPT)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""


# Run All while a view draws: a thread of the view's cell holds Python's
# import lock as the cells after it end (the view's worker imports as it
# draws), and the kernel's IO thread, which sends their text, is busy for a
# moment (a pause scheduled on it stands for the view's messages it sends on
# a loaded machine). Up to ipykernel 6.10 the flush at the end of a cell did
# not wait while any thread held the import lock: the cell's text went out
# when the IO thread came to it, under the header of a later cell.
IMPORTING_WHILE_THE_CELLS_END = """
import _imp, sys, threading, time
def _import_for_a_while(held):
    _imp.acquire_lock()
    held.set()
    time.sleep(0.5)
    _imp.release_lock()
_held = threading.Event()
_importing = threading.Thread(target=_import_for_a_while, args=(_held,))
_importing.start()
_held.wait()
sys.stdout.pub_thread.schedule(lambda: time.sleep(0.2))
"""


def test_cells_run_at_once_after_a_view_keep_each_line_in_its_own_cell(kernel):
    """Run All: a view's cell and printing cells sent at once. Every line a
    cell prints goes out under that cell's header, none under another's."""
    _, (reply,), _ = run_back_to_back(kernel, [FRAME_CELL + "from vireolib.helper import wait_for_asynchronous_calls"])
    assert reply["status"] == "ok", reply
    view_cell = f"from IPython.display import display\ndisplay({VIEW_CELLS[0]})\n" + IMPORTING_WHILE_THE_CELLS_END
    printing = [f"print('cell {n} line 0')\nprint('cell {n} line 1')" for n in range(3)]
    # the last cell waits for the view's work: the next attempt starts after it
    last = "_importing.join(); wait_for_asynchronous_calls()"
    for attempt in range(3):
        ids, replies, messages = run_back_to_back(kernel, [view_cell] + printing + [last])
        assert [r["status"] for r in replies] == ["ok"] * len(ids), replies
        printed = {}
        for message in messages:
            if message["msg_type"] == "stream":
                cell = ids.index(message["parent_header"]["msg_id"])
                printed[cell] = printed.get(cell, "") + message["content"]["text"]
        assert printed == {cell: f"cell {cell - 1} line 0\ncell {cell - 1} line 1\n"
                           for cell in range(1, len(printing) + 1)}, (attempt, printed)


def _printed(kernel, code):
    _, (reply,), messages = run_back_to_back(kernel, [code])
    assert reply["status"] == "ok", reply
    return "".join(m["content"]["text"] for m in messages if m["msg_type"] == "stream")


def test_the_work_a_cell_hands_to_the_worker_starts_once_the_cell_has_ended(kernel):
    """A view shown in a cell does its work after the cell: the worker never
    holds the cell that shows it. It starts without being asked once the
    cell has ended, and a wait in the cell itself still gets the results."""
    handing_over = ("import time\nfrom vireolib.helper import execute_asynchronously, wait_for_asynchronous_calls\n"
                    "_ran = []\nexecute_asynchronously(lambda: _ran.append(1))\n")
    assert _printed(kernel, handing_over + "time.sleep(0.3)\nprint(len(_ran))") == "0\n"
    assert _printed(kernel, "time.sleep(0.3)\nprint(len(_ran))") == "1\n"  # (nothing waited for it)
    assert _printed(kernel, handing_over + "wait_for_asynchronous_calls()\nprint(len(_ran))") == "1\n"
    # a cell that fails lets the work go too
    _, (reply,), _ = run_back_to_back(kernel, [handing_over + "raise ValueError('the cell fails')"])
    assert reply["status"] == "error"
    assert _printed(kernel, "time.sleep(0.3)\nprint(len(_ran))") == "1\n"
