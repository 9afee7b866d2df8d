"""Transformation: form, code preview and execution against a real frame
manager, directly and through the guarded execution of the windows."""
import types

import pandas as pd
import pytest

import vireolib._environment as env
import vireolib.helper.panelry as panelry
import vireolib.helper.windowry as windowry
from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_NEW, DF_OLD, wait_for_asynchronous_calls
from vireolib.helper.error import VireolibError
from vireolib.helper.panelry import Transformation
from vireolib.helper.windowry import SideWindow
from vireolib.widgets.focus_box import FocusBox

from vro_testing import assert_export_rebuilds, record_timers

RECORD_KEYS = ["result_df", "description", "code", "type", "old_df_name", "new_df_name",
               "preview_columns_selection"]


class Head(Transformation):
    """Keeps the first rows, as a plugin author would write it."""

    rows = 2

    def render(self):
        self.set_title("Head")
        self.set_content(self.rename_df_group, self.code_preview_group)

    def get_description(self):
        return f"Keep the first {self.rows} rows"

    def get_code(self):
        return f"""
            {DF_NEW} = {DF_OLD}.head({self.rows})
        """


class CodeStep(Head):
    """Runs whatever code it is given."""

    def __init__(self, *args, code="", **kwargs):
        super().__init__(*args, **kwargs)
        self.code = code

    def get_code(self):
        return self.code


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3, 4], "b": ["w", "x", "y", "z"]})


@pytest.fixture
def symbols(df):
    return {"df": df}


@pytest.fixture
def fk(df, symbols):
    return Framekeeper(df, symbols, df_name="df")


@pytest.fixture
def direct():
    env.DEACTIVATE_ASYNC_CALLS = True


@pytest.fixture
def logged(monkeypatch):
    entries = []
    monkeypatch.setattr(panelry, "log_action", lambda *args, **kwargs: entries.append((args, kwargs)))
    return entries


@pytest.fixture
def guarded(monkeypatch):
    """Guarded mode; returns a function that waits for the started timers."""
    env.DEACTIVATE_ASYNC_CALLS = False
    started = record_timers(monkeypatch)
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=lambda seconds: None))

    def join():
        assert started, "no guarded action was started"
        wait_for_asynchronous_calls()
        assert not any(timer.is_alive() for timer in started)

    return join


def placed(transformation):
    transformation.render_in(SideWindow())
    return transformation


class FailingView:
    """A registered view whose refresh fails while `fail` is set."""

    def __init__(self):
        self.fail = True
        self.calls = 0
        # as in a wrangler, the undo, redo and edit controls that follow whether a step runs
        self.history_line = types.SimpleNamespace(render=lambda: None)

    def df_did_change(self):
        self.calls += 1
        if self.fail:
            raise RuntimeError("view refresh failed")


# ------------------------------------------------------------ direct mode


def test_first_execution_appends_a_step_with_its_record(direct, fk, df, symbols, logged):
    step = placed(Head(framekeeper=fk))
    step.new_df_name_input.value = " first_rows "
    assert step.execute() is None
    assert fk.transformations == [step]
    assert list(step.result) == RECORD_KEYS
    assert step.result["code"] == step.get_code()  # placeholders and indentation kept
    assert step.result["type"] == "Head"
    assert (step.result["old_df_name"], step.result["new_df_name"]) == ("df", "first_rows")
    assert fk.get_current_df().equals(df.head(2))
    assert "first_rows = df.head(2)" in fk.get_transformations_code()
    assert logged == [(("transformation", "Head", "execute first time"), {"renamed_df": True})]
    assert step.outlet.is_visible()  # direct mode does not hide the window
    assert symbols["df"] is df  # the step never rebinds the user's input


def test_executing_the_last_step_again_updates_it_in_place(direct, fk, df, logged):
    first = placed(Head(framekeeper=fk))
    first.execute()
    second = placed(Head(framekeeper=fk))
    second.execute()
    record = second.result
    assert second.get_df().equals(df.head(2))  # input: the frame before the step
    assert second.get_name_of_df() == "df"
    second.rows = 1
    second.execute()
    assert fk.transformations == [first, second]
    assert second.result is not record
    assert fk.get_current_df().equals(df.head(1))
    assert logged[-1][0][2] == "execute update"


def test_an_undone_step_executed_again_is_a_new_step_on_the_current_frame(direct, fk, df):
    first = placed(Head(framekeeper=fk))
    first.rows = 3
    first.new_df_name_input.value = "three"
    first.execute()
    second = placed(Head(framekeeper=fk))
    second.new_df_name_input.value = "two"
    second.execute()
    fk.undo()
    fk.undo()
    assert not first._is_update()
    first.rows = 1
    first.execute()  # edits nothing: a new step on the initial frame
    assert fk.transformations == [first]
    assert first.result["old_df_name"] == "df"
    assert fk.get_current_df().equals(df.head(1))


def execute_two_and_undo_one(fk):
    """A first step keeping 3 rows, then a second one that is undone."""
    first = placed(Head(framekeeper=fk))
    first.rows = 3
    first.execute()
    second = placed(Head(framekeeper=fk))
    second.execute()
    fk.undo()
    return first, second


def test_undo_makes_the_step_before_the_last_editable_again(direct, fk, df):
    first, second = execute_two_and_undo_one(fk)
    assert first._is_update() and not second._is_update()
    first.rows = 2
    first.execute()
    assert fk.transformations == [first]
    assert fk.get_current_df().equals(df.head(2))


def test_failed_history_update_changes_nothing_and_a_retry_appends(direct, fk, df):
    done, undone = execute_two_and_undo_one(fk)
    view = FailingView()
    fk.register_wrangler(view)

    step = placed(Head(framekeeper=fk))
    step.new_df_name_input.value = "small"
    with pytest.raises(VireolibError, match="could not be added to the history") as info:
        step.execute()
    assert "view refresh failed" in str(info.value)
    assert isinstance(info.value.__cause__, RuntimeError)
    assert step.result is None
    assert fk.transformations == [done] and fk.redo_transformations == [undone]
    assert fk.get_current_df_name() == "df"

    view.fail = False
    step.execute()
    assert fk.transformations == [done, step]
    assert step.result["old_df_name"] == "df" and fk.get_current_df().equals(df.head(2))


def test_failed_update_of_the_last_step_keeps_its_previous_record(direct, fk):
    step = placed(Head(framekeeper=fk))
    step.execute()
    record = step.result
    fk.register_wrangler(FailingView())
    step.rows = 1
    with pytest.raises(VireolibError):
        step.execute()
    assert step.result is record
    assert fk.transformations == [step] and len(fk.get_current_df()) == 2


@pytest.mark.parametrize("code, type_name", [
    (f"{DF_NEW} = 42", "int"),
    (f"{DF_NEW} = {DF_OLD}.to_dict()", "dict"),
    (f"{DF_NEW} = None", "NoneType"),
])
def test_a_result_that_is_no_frame_is_refused(direct, fk, code, type_name, logged):
    step = placed(CodeStep(framekeeper=fk, code=code))
    with pytest.raises(VireolibError) as info:
        step.execute()
    assert f"<code>{type_name}</code>" in str(info.value)
    assert step.result is None and fk.transformations == [] and logged == []


def test_a_series_result_becomes_a_frame_step(direct, fk):
    step = placed(CodeStep(framekeeper=fk, code=f"{DF_NEW} = {DF_OLD}['a']"))
    step.execute()
    assert isinstance(fk.get_current_df(), pd.DataFrame)


@pytest.mark.parametrize("code", [
    f"\n    {DF_NEW} = {DF_OLD}.assign(c={DF_OLD}['a'] * 2)\n",
    f"\t{DF_NEW} = {DF_OLD}.copy()\n\t{DF_NEW}['c'] = 1\n",
    f"    {DF_NEW} = {DF_OLD}['a']",  # a Series: the step gets a line that makes it a frame
    f"    {DF_NEW} = {DF_OLD}.set_index('b')\n",  # a labelled index: the step gets a reset line
])
def test_indented_step_code_is_exported_as_it_ran(direct, fk, df, code):
    placed(Head(framekeeper=fk)).execute()
    placed(CodeStep(framekeeper=fk, code=code)).execute()
    assert_export_rebuilds(fk, df)


@pytest.mark.parametrize("name", ["two words", "1st", "my-df", "", "   ", "<b>x</b>"])
def test_invalid_new_names_are_refused_with_the_escaped_name(direct, fk, name, monkeypatch):
    step = placed(Head(framekeeper=fk))
    monkeypatch.setattr(step, "is_valid_transformation", lambda: pytest.fail("must not be called"))
    step.new_df_name_input.value = name
    with pytest.raises(VireolibError) as info:
        step.execute()
    message = str(info.value)
    escaped = name.strip().replace("<", "&lt;").replace(">", "&gt;")
    assert message.startswith(f"The name of the new dataframe <b>{escaped}</b> is invalid because")
    assert len(message) == len("The name of the new dataframe <b>") + len(escaped) + 537
    assert step.result is None and fk.transformations == []


@pytest.mark.parametrize("name", ["class", " None ", "lambda"])
def test_a_keyword_is_refused_as_the_new_name_before_anything_runs(direct, fk, name, monkeypatch):
    step = placed(Head(framekeeper=fk))
    monkeypatch.setattr(step, "is_valid_transformation", lambda: pytest.fail("must not be called"))
    step.new_df_name_input.value = name
    with pytest.raises(VireolibError, match=f"^The name of the new dataframe <b>{name.strip()}</b> is a word of "
                                            "Python itself"):
        step.execute()
    assert step.result is None and fk.transformations == []


@pytest.mark.parametrize("answer, executes", [(None, False), (0, False), ("", False),
                                              ("yes", True), (1, True)])
def test_is_valid_transformation_decides_by_truth(direct, fk, answer, executes):
    step = placed(Head(framekeeper=fk))
    step.is_valid_transformation = lambda: answer
    assert step._execute_internal() is executes
    assert (step.result is not None) is executes
    assert len(fk.transformations) == int(executes)


def test_step_code_works_on_a_copy_of_the_input(direct, fk, df, symbols):
    code = f"{DF_OLD}['a'] = 0\nhelper_name = 1"
    step = placed(CodeStep(framekeeper=fk, code=code))  # new name = old name: the copy is the result
    result = step.get_result_df()
    assert (result["a"] == 0).all()
    assert df["a"].tolist() == [1, 2, 3, 4]
    assert "helper_name" not in symbols
    step.new_df_name_input.value = "not_bound"
    with pytest.raises(KeyError, match="not_bound"):
        step.get_result_df()


def test_debug_code_shows_the_final_code_before_it_runs(fk, monkeypatch):
    shown = []
    monkeypatch.setattr(panelry, "DEBUG_CODE", True)
    monkeypatch.setattr(panelry, "display", shown.append)
    step = CodeStep(framekeeper=fk, code=f"{DF_NEW} = undefined_name")
    with pytest.raises(NameError):
        step.get_result_df()
    assert shown == ["df = undefined_name"]


def test_metainfos_are_logged_with_the_actual_rename_flag(direct, fk, logged):
    step = placed(Head(framekeeper=fk))
    step.get_metainfos = lambda: {"rows": 2, "renamed_df": "stale"}
    step.execute()
    assert logged[-1][1] == {"rows": 2, "renamed_df": False}


# -------------------------------------------------------- form and preview


def test_code_preview_is_escaped_and_keeps_line_breaks(fk):
    code = f"{DF_NEW} = {DF_OLD}[{DF_OLD}['b'] < 'y']\n{DF_NEW} = {DF_NEW}.copy()"
    step = placed(CodeStep(framekeeper=fk, code=code))
    step.update_code_preview()  # the code was set after construction
    value = step.code_preview_outlet.value
    assert "df[df[&#x27;b&#x27;] &lt; &#x27;y&#x27;]\ndf = df.copy()" in value
    assert value.startswith("<code") and value.endswith("</code>")


def test_preview_refresh_ignores_errors_but_the_button_surfaces_them(fk, caplog, capsys):
    step = placed(Head(framekeeper=fk))
    before = step.code_preview_outlet.value
    assert "df = df.head(2)" in before
    step.get_code = lambda: 1 / 0
    step.new_df_name_input.value = "other"  # automatic refresh: error swallowed
    step.update()
    assert step.code_preview_outlet.value == before
    with pytest.raises(ZeroDivisionError):
        step.update_code_preview()
    step.code_preview_update_button.click()  # reported by the button's dispatcher
    # ipywidgets logs it, or shows the traceback once an IPython shell exists
    # (an earlier test in the process may have made one)
    captured = capsys.readouterr()
    assert "division by zero" in caplog.text + captured.out + captured.err


def test_name_input_change_refreshes_the_preview(fk):
    step = placed(Head(framekeeper=fk))
    step.new_df_name_input.value = "renamed"
    assert "renamed = df.head(2)" in step.code_preview_outlet.value


def test_set_content_always_ends_with_the_execute_button(fk):
    step = Transformation(framekeeper=fk)
    window = SideWindow()
    step.outlet = window
    window.show_view(step)
    step.set_content()
    content = window._view_stack[-1]["content"]
    assert isinstance(content, FocusBox)
    (box,) = content.children
    assert list(box.children) == [step.spacer, step.execute_button]


def test_set_column_fills_the_column_and_its_input(fk):
    step = Head(framekeeper=fk)
    step.set_column("a")
    assert step.column == "a" and step.new_column_name_input.value == "a"
    assert step.new_column_name_input.description == "New column name"


def test_eval_code_sees_input_frame_pd_np_and_user_names(fk, df, symbols):
    symbols["limit"] = 2
    step = Head(framekeeper=fk)
    assert step.eval_code(f"len({DF_OLD}[{DF_OLD}['a'] > limit]) + np.int64(0)") == 2
    assert step.eval_code("pd.DataFrame").__name__ == "DataFrame"
    assert step.eval_code(f"{DF_OLD}") is fk.get_current_df()


def test_preview_selection_is_passed_on_unless_reset(fk):
    fk.set_preview_columns_selection("chosen")
    step = Head(framekeeper=fk)
    assert step.get_preview_columns_selection() == "chosen"
    step.reset_preview_columns_selection = lambda: True
    assert step.get_preview_columns_selection() is None


def test_enter_in_the_name_input_executes(direct, fk):
    step = placed(Head(framekeeper=fk))
    step.new_df_name_input._handle_submit_message(None, {"event": "submit"}, [])
    assert fk.transformations == [step]


def test_a_transformation_needs_a_frame():
    with pytest.raises(VireolibError, match="Head needs a DataFrame"):
        Head()


def test_hooks_without_override_raise(fk):
    step = Transformation(framekeeper=fk)
    for hook in (step.get_code, step.get_description):
        with pytest.raises(NotImplementedError):
            hook()
    assert step.get_metainfos() == {} and step.get_metainfos() is not step.get_metainfos()


@pytest.mark.parametrize("cls, hook, start", [
    (Transformation, "get_metainfos", "CAN BE OVERRIDEN"),
    (Transformation, "is_valid_transformation", "CAN BE OVERRIDEN"),
    (Transformation, "get_description", "CAN BE OVERRIDEN"),
    (Transformation, "get_code", "SHOULD BE OVERRIDEN"),
    (Transformation, "get_transformation_insight", "CAN BE OVERRIDEN"),
    (panelry.Loader, "get_code", "SHOULD BE OVERRIDEN"),
])
def test_help_of_the_hooks_says_what_to_override(cls, hook, start):
    assert getattr(cls, hook).__doc__.startswith(start)


# ------------------------------------------------------------- guarded mode


def test_guarded_execution_appends_the_step_and_hides_the_window(guarded, fk, df):
    step = placed(Head(framekeeper=fk))
    window = step.outlet
    assert step.execute() is None
    guarded()
    assert fk.transformations == [step]
    assert not window.is_visible()


def test_guarded_edit_of_the_last_step_replaces_it(guarded, fk, df, logged):
    step = placed(Head(framekeeper=fk))
    step.execute()
    guarded()
    step.rows = 3
    step.add_to(SideWindow())  # "Edit last step" opens it again
    step.execute()
    guarded()
    assert fk.transformations == [step]
    assert fk.get_current_df().equals(df.head(3))
    assert [entry[0][2] for entry in logged] == ["execute first time", "execute update"]


def test_guarded_failure_shows_the_error_modal_and_keeps_the_window(guarded, fk):
    step = placed(CodeStep(framekeeper=fk, code=f"{DF_NEW} = {DF_OLD}['missing']"))
    window = step.outlet
    step.execute()
    guarded()
    assert window.is_visible()
    assert "vireolib-min-height-for-error-modal" in window._dom_classes
    assert step.result is None and fk.transformations == []


def test_guarded_invalid_name_shows_the_message(guarded, fk):
    step = placed(Head(framekeeper=fk))
    step.new_df_name_input.value = "bad name"
    shown = []
    window = step.outlet
    original = window.show_error_modal
    window.show_error_modal = lambda content: (shown.append(content), original(content))
    step.execute()
    guarded()
    (content,) = shown
    assert "The name of the new dataframe <b>bad name</b>" in content.value
    assert window.is_visible() and fk.transformations == []


def test_guarded_execution_needs_a_window_with_loader(fk):
    env.DEACTIVATE_ASYNC_CALLS = False
    with pytest.raises(Exception, match="does not support showing loaders"):
        Head(framekeeper=fk).execute()


# ------------------------------------------------------------------ plugins


def test_python_plugin_with_two_bases_builds_once_and_lands_in_the_history(direct, fk, df):
    from vireolib.plugins import TransformationPlugin

    built = []

    class ColumnStep(Transformation):
        register_plugin = False

        def __init__(self, *args, **kwargs):
            built.append("ColumnStep")
            super().__init__(*args, **kwargs)

    class AddOne(ColumnStep, TransformationPlugin):
        name = "Add one"
        description = "Add 1 to column a"

        def render(self):
            self.set_title(self.name)
            self.set_content(self.rename_df_group)

        def get_description(self):
            return "Add 1 to a"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.assign(a={DF_OLD}['a'] + 1)"

    assert AddOne in TransformationPlugin.get_plugins()
    assert ColumnStep not in TransformationPlugin.get_plugins()
    plugin = AddOne(framekeeper=fk, parent_tabs=None)
    assert built == ["ColumnStep"]
    assert plugin.kwargs == {"parent_tabs": None}
    placed(plugin).execute()
    assert fk.transformations == [plugin]
    assert fk.get_current_df()["a"].tolist() == [2, 3, 4, 5]
    assert "df = df.assign(a=df['a'] + 1)" in fk.get_transformations_code()


def test_displaying_a_transformation_opens_it_next_to_a_wrangler(fk, monkeypatch):
    shown = []
    monkeypatch.setattr(panelry, "display", shown.append)
    step = Head(framekeeper=fk)
    step._ipython_display_()
    (section,) = shown
    (tab_window,) = section.tab_windows
    assert type(tab_window.tab_viewable).__name__ == "Wrangler"
    assert tab_window.tab.close_button is None
    assert step.outlet is tab_window.tab_viewable.side_window_outlet
    assert step.is_displayed()
