"""The history line (undo, redo, edit, history, export, live code export)
and the history view."""
import time
import types

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env
import vireolib.helper.windowry as windowry
from vireolib.config import get_option
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.helper.error import VireolibError
from vireolib.wrangler import HistoryView

from vro_testing import assert_export_rebuilds, html_texts, record_timers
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


def test_a_step_an_undo_and_a_redo_redraw_the_interface_once(wrangler_env, monkeypatch):
    ui = make_ui()
    drawn = []
    monkeypatch.setattr(ui.grid, "update_df", lambda **frame: drawn.append(list(frame["df"].columns)))
    ui.step("a")
    ui.line.undo_icon_button.click()
    ui.line.redo_icon_button.click()
    assert drawn == [["num", "text", "when", "a"], ["num", "text", "when"], ["num", "text", "when", "a"]]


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


# ------------------------------------------- steps executed again, namespace
FRAME = pd.DataFrame({"num": [1, 2, 3]})


@pytest.fixture(params=["direct", "guarded"])
def run(request, wrangler_env, monkeypatch):
    """Executes a transformation as the user's setting does (directly, or on
    the guarded background thread) and returns the texts of the errors it
    showed (direct mode: the message of the raised VireolibError)."""
    if request.param == "direct":
        def run_directly(transformation):
            try:
                transformation.execute()
            except VireolibError as error:
                return [str(error)]
            return []

        return run_directly

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=lambda seconds: None))
    started = record_timers(monkeypatch)

    def run_guarded(transformation):
        shown = []
        window = transformation.outlet
        show = window.show_error_modal
        monkeypatch.setattr(window, "show_error_modal", lambda content: (shown.append(content), show(content)))
        transformation.execute()
        wait_for_asynchronous_calls()
        return [" ".join(html_texts(content)) for content in shown]

    return run_guarded


def add_column(ui, run, column, name=None):
    """Open an AddColumn form in the side window and execute it."""
    step = AddColumn(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    step.new_column = column
    if name is not None:
        step.new_df_name_input.value = name
    ui.wrangler.display_transformation(step)
    assert run(step) == []
    return step


def assert_user_namespace_rebuilds(ui):
    """The cell's code, run in the user's namespace as it is now, gives the
    frame that the grid shows; so does the export run on the starting frame."""
    namespace = {"pd": pd, **ui.fk.symbols}
    exec(ui.fk.get_transformations_code(), namespace)  # noqa: S102
    pd.testing.assert_frame_equal(namespace[ui.fk.get_current_df_name()], ui.fk.get_current_df())
    assert_export_rebuilds(ui.fk, FRAME)


def test_an_earlier_step_executed_again_is_refused(run):
    ui = make_ui(FRAME)
    first = add_column(ui, run, "a")
    second = add_column(ui, run, "b")
    record = first.result
    first.new_column = "c"
    ui.wrangler.display_transformation(first)  # its form, shown again
    (error,) = run(first)
    assert "is no longer the last step" in error
    assert ui.fk.transformations == [first, second] and first.result is record
    # every state that undo reaches is what the exported code rebuilds
    for columns in (["num", "a", "b"], ["num", "a"], ["num"]):
        assert list(ui.fk.get_current_df().columns) == columns
        assert_export_rebuilds(ui.fk, FRAME)
        ui.line.undo_icon_button.click()
    for columns in (["num", "a"], ["num", "a", "b"]):
        ui.line.redo_icon_button.click()
        assert list(ui.fk.get_current_df().columns) == columns
        assert_export_rebuilds(ui.fk, FRAME)
    # once the steps after it are undone it is the last step again: an edit
    ui.line.undo_icon_button.click()
    assert run(first) == []
    assert ui.fk.transformations == [first] and list(ui.fk.get_current_df().columns) == ["num", "c"]
    assert_export_rebuilds(ui.fk, FRAME)


def test_an_edited_step_that_no_longer_writes_the_starting_name(run):
    ui = make_ui(FRAME)
    step = add_column(ui, run, "a")
    assert ui.fk._live_export_source("df", ui.fk.symbols["df"]) is ui.fk.get_current_df()
    step.new_column = "b"
    step.new_df_name_input.value = "small"
    assert run(step) == []
    assert ui.fk.symbols["df"] is FRAME and ui.fk._live_export_source("small", ui.fk.symbols["small"]) is ui.fk.get_current_df()
    assert_user_namespace_rebuilds(ui)


def test_undoing_a_step_that_wrote_back_to_the_starting_name(run):
    ui = make_ui(FRAME)
    add_column(ui, run, "a", name="small")
    add_column(ui, run, "b", name="df")
    assert ui.fk._live_export_source("df", ui.fk.symbols["df"]) is ui.fk.get_current_df()
    ui.line.undo_icon_button.click()
    assert ui.fk.symbols["df"] is FRAME
    assert_user_namespace_rebuilds(ui)
    ui.line.redo_icon_button.click()
    assert ui.fk._live_export_source("df", ui.fk.symbols["df"]) is ui.fk.get_current_df()
    assert_export_rebuilds(ui.fk, FRAME)


# ------------------------------------------- history changes while a step runs
def wait_until(predicate, timeout=60.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


@pytest.mark.parametrize("click", ["undo_icon_button", "undo_button", "redo_icon_button", "redo_button"])
def test_undo_and_redo_are_refused_while_a_step_runs(wrangler_env, monkeypatch, click):
    from vireolib.transformation_plugins.textsmith import ToLowercase
    from vireolib.transformations.freeform import Freeform

    started = record_timers(monkeypatch)
    original = pd.DataFrame({"s": ["A", "B"]})
    ui = make_ui(original)
    lower = ToLowercase(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    lower.columns_input.value = ["s"]
    lower.execute()
    if click.startswith("redo"):
        ui.step("undone")
        ui.line.undo_icon_button.click()
    before = ui.states()

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(custom)
    custom.input_.value = "import time; time.sleep(1); df['late'] = 1"
    custom.execute()
    # while the step runs, undo and redo are offered nowhere
    buttons = [ui.line.undo_button, ui.line.undo_icon_button, ui.line.edit_icon_button,
               ui.line.redo_button, ui.line.redo_icon_button]
    disabled_while_running = wait_until(lambda: all(button.disabled for button in buttons))
    getattr(ui.line, click).click()  # a click that still arrives is refused
    wait_for_asynchronous_calls()

    assert disabled_while_running and before != (False, False)
    assert ui.fk.transformations == [lower, custom] and ui.fk.redo_transformations == []
    assert list(ui.fk.get_current_df().columns) == ["s", "s_lower", "late"]
    assert [c for c in ui.grid.calls if c[0] == "update_df"][-1][1] is ui.fk.get_current_df()
    assert ui.fk._live_export_source("df", ui.fk.symbols["df"]) is ui.fk.get_current_df()
    assert_export_rebuilds(ui.fk, original)
    assert ui.states() == (True, False)
    ui.line.undo_icon_button.click()  # once the step has ended, undo works again
    assert ui.fk.transformations == [lower] and list(ui.fk.get_current_df().columns) == ["s", "s_lower"]


@pytest.mark.parametrize("levels", [np.uint8(2), np.int64(2)])
def test_numpy_undo_levels_are_used_as_python_ints(run, levels):
    from vireolib.config import set_option

    set_option("global.undo_levels", levels)
    assert type(get_option("global.undo_levels")) is int
    ui = make_ui(FRAME)
    for i in range(6):
        add_column(ui, run, f"c{i}")
    assert [step.result["result_df"] is None for step in ui.fk.transformations] == [True] * 3 + [False] * 3
    assert_export_rebuilds(ui.fk, FRAME)


# ------------------------------------------- frames released by the undo limit
def to_float(ui):
    from vireolib.transformations.kindshift import ToFloatTransformer

    return ToFloatTransformer(framekeeper=ui.fk, parent_tabs=ui.tab_section, column="n")


def data_type(ui):
    from vireolib.transformations.kindshift import Kindshift

    form = Kindshift(framekeeper=ui.fk, parent_tabs=ui.tab_section, column="n")
    form.test_set_target_dtype("float64")
    return form


def bulk_data_type(ui):
    from vireolib.transformation_plugins.masskind import Masskind

    form = Masskind(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    form.test_set_column_names(["n"])
    form.test_set_target_dtype("float64")
    return form


def code(cls_name, text):
    def make(ui):
        import vireolib.transformations.freeform as freeform

        form = getattr(freeform, cls_name)(framekeeper=ui.fk, parent_tabs=ui.tab_section)
        form.input_.value = text
        return form

    return make


def lowercase(ui):
    from vireolib.transformation_plugins.textsmith import ToLowercase

    form = ToLowercase(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    form.test_set_to_lowercase_input(["s"])
    return form


@pytest.mark.parametrize("make_form", [
    to_float, data_type, bulk_data_type, lowercase,
    code("Freeform", "df['n'] = df['n'] + 1"),
    code("Freeform", "df.assign(n=df['n'] + 1)"),
    code("ColumnFormula", "df['f'] = df['n'] * 2"),
], ids=["to float", "data type", "bulk data type", "lowercase", "custom code", "custom expression", "formula"])
def test_frames_released_by_the_undo_limit_are_freed(run, make_form):
    import gc
    import weakref

    original = pd.DataFrame({"n": [1, 2, 3], "s": ["A", "B", "C"]})
    ui = make_ui(original)
    frames = []
    for _ in range(9):
        form = make_form(ui)
        ui.wrangler.display_transformation(form)
        assert run(form) == []
        frames.append(weakref.ref(ui.fk.get_current_df()))
        del form
    ui.grid.calls.clear()  # the test's record of the grid's frames
    gc.collect()
    # the default limit of 5 undos holds the last 6 step frames; nothing of
    # the interface holds the older ones
    assert [frame() is None for frame in frames] == [True] * 3 + [False] * 6
    assert_export_rebuilds(ui.fk, original)



def test_the_pages_of_released_frames_go_back_to_the_system(run, monkeypatch):
    import weakref

    import vireolib.helper.panelry as panelry

    ui = make_ui(pd.DataFrame({"n": [1, 2, 3]}))
    frames, trims = [], []
    # each call records which step frames are freed by then
    monkeypatch.setattr(panelry, "return_free_memory_to_system",
                        lambda: trims.append([frame() is None for frame in frames]))
    for _ in range(8):
        form = to_float(ui)
        ui.wrangler.display_transformation(form)
        assert run(form) == []
        frames.append(weakref.ref(ui.fk.get_current_df()))
        ui.grid.calls.clear()  # the test's record of the grid's frames
        del form
    # one call per frame released by the default limit of 5 undos, after it is freed
    assert trims == [[True] + [False] * 5, [True] * 2 + [False] * 5]
