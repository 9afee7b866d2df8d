import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib.framekeeper as framekeeper_module
from framekeeper_fakes import FakeStep, FakeWrangler, Recorder
from vireolib.config import set_option
from vireolib.framekeeper import Framekeeper
from vireolib.widgets import Button

NOTHING = "Currently, there is nothing to show. Please add some transformations"


def values(box):
    return [child.value if isinstance(child, widgets.HTML) else child.description for child in box.children]


def make(df, undo_levels=5):
    set_option("global.undo_levels", undo_levels)
    fk = Framekeeper(df, {"df": df}, df_name="df")
    fk.register_wrangler(FakeWrangler(Recorder()))
    return fk


def add_steps(fk, *descriptions):
    steps = [FakeStep(pd.DataFrame({"a": [i]}), description=d) for i, d in enumerate(descriptions)]
    for step in steps:
        fk.update_transformation(step)
    return steps


TIDY = pd.DataFrame({"a": [1]})
UNTIDY = pd.DataFrame([[1, 2]], columns=[1, "1"], index=pd.Index([7], name="id"))


def test_nothing_to_show():
    view = make(TIDY).render_steps()
    assert isinstance(view, widgets.HTML) and view.value == NOTHING


def test_normalisation_only():
    assert values(make(UNTIDY).render_steps()) == [
        "<b>Automatic dataframe normalization:</b>",
        "Normalize row index via reset",
        "Normalize column names via converting them into strings",
        "Normalize column names via renaming duplicate names",
    ]


def test_steps_only_and_with_normalisation():
    fk = make(TIDY)
    add_steps(fk, "<i>first</i>", "second")
    assert values(fk.render_steps()) == ["<i>first</i>", "second", "Edit last step"]

    fk = make(UNTIDY)
    add_steps(fk, "first")
    assert values(fk.render_steps()) == [
        "<b>Automatic dataframe normalization:</b>",
        "Normalize row index via reset",
        "Normalize column names via converting them into strings",
        "Normalize column names via renaming duplicate names",
        "<b>Manual user transformations:</b>",
        "first",
        "Edit last step",
    ]


@pytest.mark.parametrize("undo_levels, undos, button", [(0, 0, False), (2, 0, True), (2, 2, False)])
def test_edit_button_only_while_undo_is_possible(undo_levels, undos, button):
    fk = make(TIDY, undo_levels)
    add_steps(fk, "a", "b", "c")
    for _ in range(undos):
        fk.undo()
    shown = values(fk.render_steps())
    assert ("Edit last step" in shown) is button
    # undone steps are not listed; steps with a released frame are
    assert shown[: 3 - undos] == ["a", "b", "c"][: 3 - undos]


def test_edit_button_logs_and_opens_the_last_step(monkeypatch):
    logged = []
    monkeypatch.setattr(framekeeper_module, "log_action", lambda *args: logged.append(args))
    fk = make(TIDY)
    first, last = add_steps(fk, "a", "b")
    button = fk.render_steps().children[-1]
    assert isinstance(button, Button)
    assert (button.description, button.icon, button.button_style) == ("Edit last step", "pencil", "primary")

    button.click()
    assert logged == [("general", "HistoryView", "click edit last transformation button")]
    assert last.added_to == [fk.wrangler.side_window_outlet] and first.added_to == []

    # a button that outlived the history does nothing
    fk.undo()
    fk.undo()
    button.click()
    assert last.added_to == [fk.wrangler.side_window_outlet] and first.added_to == []
