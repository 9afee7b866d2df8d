"""The history line (undo, redo, edit, history, export, live code export)
and the history view."""
import ipywidgets as widgets
import pytest

from vireolib.config import get_option
from vireolib.wrangler import HistoryView

from wrangler_support import AddColumn, make_ui, wrangler_env  # noqa: F401


def test_header_controls(wrangler_env):
    line = make_ui().line
    assert line.children == (line.header,)
    assert list(line.header.children) == [
        line.edit_icon_button, line.undo_icon_button, line.redo_icon_button,
        line.show_steps_button, line.export_button, line.live_code_export_checkbox]
    assert [line.show_steps_button.description, line.export_button.description,
            line.live_code_export_checkbox.description] == ["History", "Export", "Live Code Export"]
    assert (line.undo_button.description, line.redo_button.description) == ("Undo last step", "Recover last step")
    assert [b.icon for b in (line.edit_icon_button, line.undo_icon_button, line.redo_icon_button)] == [
        "pencil", "undo", "repeat"]


def test_enabled_states_follow_steps_undos_and_redos(wrangler_env):
    ui = make_ui()
    assert ui.states() == (False, False)
    ui.step("a")
    assert ui.states() == (True, False)
    ui.line.undo_icon_button.click()
    assert ui.states() == (False, True) and len(ui.fk.transformations) == 0
    ui.line.redo_icon_button.click()
    assert ui.states() == (True, False) and len(ui.fk.transformations) == 1
    ui.line.undo_button.click()  # the labelled buttons do the same
    assert ui.states() == (False, True)
    ui.step("b")  # a new step empties the redo list
    assert ui.states() == (True, False)
    assert list(ui.fk.get_current_df().columns)[-1] == "b" and "a" not in ui.fk.get_current_df()


@pytest.mark.parametrize("undo_levels, steps, undos, expected", [
    (2, 3, 2, (False, True)),   # the undo limit is reached although a step remains
    (2, 3, 1, (True, True)),
    (0, 2, 0, (False, False)),  # no undo at all
])
def test_undo_limit(wrangler_env, undo_levels, steps, undos, expected):
    ui = make_ui()
    ui.fk.undo_levels = undo_levels
    for i in range(steps):
        ui.step(f"c{i}")
    for _ in range(undos):
        ui.fk.undo()
    assert ui.states() == expected
    if undos:
        ui.fk.redo()
        assert ui.states()[0] is (undo_levels > 0)


@pytest.mark.parametrize("attr, source", [
    ("undo_button", "HistoryView"), ("undo_icon_button", "Wrangler"),
])
def test_undo_sources_in_the_usage_log(wrangler_env, attr, source):
    ui = make_ui()
    ui.step()
    getattr(ui.line, attr).click()
    assert wrangler_env[-1] == ("general", source, "click undo button")
    ui.line.redo_icon_button.click()
    assert wrangler_env[-1] == ("general", "Wrangler", "click redo button")


def test_edit_puts_the_last_step_on_top_of_the_side_window(wrangler_env):
    ui = make_ui()
    t = ui.step()
    side = ui.wrangler.side_window_outlet
    ui.line.show_steps_button.click()
    assert isinstance(side._view_stack[-1]["view"], HistoryView)
    ui.line.edit_icon_button.click()
    assert [e["view"] for e in side._view_stack][-1] is t
    assert isinstance(side._view_stack[-2]["view"], HistoryView)  # back returns to the history
    assert wrangler_env[-1] == ("general", "Wrangler", "click edit button")
    # executing the edited step again replaces it instead of adding one
    t.new_column = "renamed"
    t.execute()
    assert len(ui.fk.transformations) == 1 and "renamed" in ui.fk.get_current_df()


def test_history_view_lists_the_steps_and_follows_changes(wrangler_env):
    ui = make_ui()
    side = ui.wrangler.side_window_outlet
    ui.line.show_steps_button.click()
    assert wrangler_env[-1] == ("general", "Wrangler", "click history button")
    entry = side._view_stack[-1]
    assert entry["title"] == "Transformations history"

    def texts():
        content = side._view_stack[-1]["content"]
        steps, buttons = content.children
        assert list(buttons.children) == [ui.line.undo_button, ui.line.redo_button]
        return [w.value for w in _walk(steps) if isinstance(w, widgets.HTML)]

    assert texts() == ["Currently, there is nothing to show. Please add some transformations"]
    ui.step("a", display=False)
    ui.step("b", display=False)
    assert texts() == ["add column a", "add column b"]
    ui.line.undo_icon_button.click()
    assert texts() == ["add column a"] and not ui.line.redo_button.disabled
    # a covered history view is not re-rendered; opening it again brings it up to date
    ui.line.edit_icon_button.click()
    covered = side._view_stack[0]
    ui.fk.undo()
    assert covered["view"] is ui.line.history_view and side._view_stack[0] is covered
    steps, _buttons = covered["content"].children
    assert [w.value for w in _walk(steps) if isinstance(w, widgets.HTML)] == ["add column a"]
    ui.line.show_steps_button.click()
    assert texts() == ["Currently, there is nothing to show. Please add some transformations"]


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def test_export_opens_a_new_export_view_each_time(wrangler_env):
    ui = make_ui()
    ui.line.export_button.click()
    first = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    ui.line.export_button.click()
    second = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    assert type(first).__name__ == "ExportOptionsView" and first is not second
    assert second.args == (ui.wrangler.full_parent_modal_outlet, ui.wrangler.side_window_outlet)
    assert second.framekeeper is ui.fk
    assert wrangler_env[-1] == ("general", "Wrangler", "click export button")


def test_live_code_export_checkbox(wrangler_env):
    ui = make_ui()
    ui.step("x")
    checkbox = ui.line.live_code_export_checkbox
    assert checkbox.value is True and ui.fk.show_live_code_export is True
    ui.grid.sent.clear()
    checkbox.value = False
    assert wrangler_env[-1] == ("general", "Wrangler", "disable live code export")
    assert get_option("global.show_live_code_export") is False and ui.fk.show_live_code_export is False
    assert ui.grid.sent[-1]["type"] == "vro_live_code_export" and ui.grid.sent[-1]["code_export"] == ""
    checkbox.value = True
    assert wrangler_env[-1] == ("general", "Wrangler", "enable live code export")
    assert get_option("global.show_live_code_export") is True and ui.fk.show_live_code_export is True
    assert "'x'" in ui.grid.sent[-1]["code_export"]
    # later interfaces start with the option's value
    from vireolib.config import set_option

    set_option("global.show_live_code_export", False)
    assert make_ui().line.live_code_export_checkbox.value is False
