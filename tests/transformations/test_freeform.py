"""Custom code and column formula: the form, expression and statement steps,
values that are no frame, errors, editing the last step, hostile labels and
the exported code."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib.helper import DF_OLD, VireolibError, wait_for_asynchronous_calls
from vireolib.transformations import freeform as ff
from vireolib.views.display_output import DisplayOutput
from vireolib.widgets import VroAutocompleteTextV0

from vro_testing import RecordingOutlet, make_framekeeper, record_timers, run_exported_code
from wrangler_support import make_ui, wrangler_env  # noqa: F401

AGES = pd.DataFrame({"Name": ["Ann", "Bob", "Cid"], "Age": [12, 40, 17]})


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True


def make(cls=ff.Freeform, df=None, name="df", **extra_symbols):
    df = AGES.copy() if df is None else df
    fk = make_framekeeper(df, name, **extra_symbols)
    return fk, cls(framekeeper=fk)


def run(transformation, code):
    transformation.input_.value = code
    transformation.execute()


def assert_export_rebuilds(fk, original, name="df", **extra_symbols):
    """The exported code, run in a fresh namespace (without `pd`) on the
    original frame, gives the frame the interface shows."""
    namespace = run_exported_code(fk, original, name, with_pandas=False, **extra_symbols)
    result = namespace[name]
    if isinstance(result, pd.Series):
        result = result.to_frame()
    pd.testing.assert_frame_equal(result, fk.get_current_df())


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


# ------------------------------------------------------------------ the form
@pytest.mark.parametrize(
    "cls, code, title, help_start, template",
    [
        (ff.Freeform, "df", "Custom Python Code", "All pandas operations are possible.",
         "<b>Python code:</b> <code>%s</code>"),
        (ff.ColumnFormula, 'df["new_column"] = ', "Create new column from formula",
         "Write any valid formula (including lambdas).<br>", "<b>Create column</b> via formula <code>%s</code>"),
    ],
)
def test_entries_open_prefilled(cls, code, title, help_start, template):
    fk, t = make(cls, pd_module=pd)
    assert isinstance(t, ff.FreeformBase) and cls.__bases__ == (ff.FreeformBase,)
    assert isinstance(t.input_, VroAutocompleteTextV0)
    assert t.input_.value == code and t.title == title and t.description_template == template
    assert t.notification_text.startswith(help_start)
    assert t.code_is_expression is False
    assert "vireolib-focus-after-init" in t.input_._dom_classes
    assert t.input_.column_names == ["Name", "Age"] and t.input_.show_symbol_completions is True
    # the input completes the namespace's names; it holds none of their objects
    assert {"df", "pd_module"} <= set(t.input_.symbols) and not any(t.input_.symbols.values())

    outlet = RecordingOutlet()
    t.render_in(outlet)
    assert outlet.title == title
    (form,) = outlet.content.children
    children = list(form.children)
    assert children[0] is t.input_
    assert isinstance(children[1], widgets.HTML) and children[1].value == "<br>"
    assert any(help_start in getattr(w, "value", "") for w in walk(children[2]))
    assert children[-1] is t.execute_button


def test_help_texts_are_the_documented_lines():
    freeform_lines = ff.Freeform(framekeeper=make()[0]).notification_text.split("\n")
    assert [len(line) - len(line.lstrip(" ")) for line in freeform_lines] == [0, 24, 28, 28, 24, 24, 24]
    assert freeform_lines[2].strip() == '<li><code>df[df["Age"] < 18]</code></li>'
    formula_lines = ff.ColumnFormula(framekeeper=make()[0]).notification_text.split("\n")
    assert [len(line) - len(line.lstrip(" ")) for line in formula_lines] == [0, 36, 36]


def test_the_wrangler_offers_both_entries(wrangler_env):
    from vireolib import transformations

    assert transformations.Freeform is ff.Freeform
    assert transformations.ColumnFormulaTransformation is ff.ColumnFormula
    ui = make_ui(AGES.copy())
    for label in ["Add Python Code", "New column formula"]:
        row = next(o for o in ui.wrangler.search_options if o["label"] == label)
        ui.wrangler.search.value = [row["value"]]
        form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
        assert isinstance(form, ff.FreeformBase) and form.framekeeper is ui.fk


def test_column_argument_is_accepted_and_ignored():
    fk = make()[0]
    t = ff.ColumnFormula(framekeeper=fk, column="Age")
    assert t.input_.value == 'df["new_column"] = '
    with pytest.raises(ValueError, match="only accepts keyword arguments"):
        ff.Freeform(AGES)


def test_submitting_the_input_executes_the_step():
    fk, t = make()
    t.input_.value = "df.head(1)"
    t.input_.submit()
    assert len(fk.transformations) == 1 and len(fk.get_current_df()) == 1


# ------------------------------------------------------ expressions and statements
def test_frame_expression_is_evaluated_once_and_becomes_the_step():
    calls = []

    def young(frame):
        calls.append(1)
        return frame[frame["Age"] < 18]

    fk, t = make(young=young)
    run(t, "young(df)")
    assert calls == [1]
    assert t.code_is_expression is True
    pd.testing.assert_frame_equal(fk.get_current_df(), AGES[AGES["Age"] < 18])
    record = fk.transformations[-1].result
    assert record["code"] == DF_OLD + " = young(df)"
    assert record["description"] == "<b>Python code:</b> <code>young(df)</code>"
    assert fk.get_transformations_code().strip().splitlines()[-1] == "df = young(df)"


def test_filter_expression_exports_runnable_code_and_escapes_its_description():
    fk, t = make()
    code = 'df[df["Age"] < 18]'
    run(t, code)
    assert t.get_description() == '<b>Python code:</b> <code>df[df["Age"] &lt; 18]</code>'
    assert_export_rebuilds(fk, AGES)


def test_series_expression_is_a_step():
    fk, t = make()
    run(t, 'df["Age"] * 2')
    assert list(fk.get_current_df().iloc[:, 0]) == [24, 80, 34]
    assert_export_rebuilds(fk, AGES)


def test_statement_runs_on_a_copy_and_its_code_is_the_text_as_typed():
    original = AGES.copy()
    fk, t = make(df=original)
    code = 'df.loc[df["Age"] < 18, "is_adult"] = False'
    run(t, code)
    assert t.code_is_expression is False
    assert fk.transformations[-1].result["code"] == code
    assert list(fk.get_current_df().columns) == ["Name", "Age", "is_adult"]
    assert "is_adult" not in original.columns  # the user's frame is untouched
    assert_export_rebuilds(fk, AGES)


def test_column_formula_adds_a_column():
    fk, t = make(ff.ColumnFormula)
    run(t, t.input_.value + 'df["Age"] + 1')
    assert list(fk.get_current_df()["new_column"]) == [13, 41, 18]
    assert fk.transformations[-1].result["description"].startswith("<b>Create column</b> via formula <code>df[")
    assert_export_rebuilds(fk, AGES)


def test_statements_binding_only_a_new_name_leave_the_namespace_alone():
    fk, t = make()
    run(t, "other = df.head(1)")
    pd.testing.assert_frame_equal(fk.get_current_df(), AGES)
    assert "other" not in fk.symbols


@pytest.mark.parametrize(
    "code",
    [
        'df.assign(older=lambda d: d["Age"] + offset)',  # expression
        'df["older"] = df["Age"].apply(lambda age: age + offset)',  # statement
        'df["older"] = [age + offset for age in df["Age"]]',  # statement with a comprehension
    ],
)
def test_notebook_names_are_seen_inside_lambdas_and_comprehensions(code):
    fk, t = make(offset=100)
    run(t, code)
    assert list(fk.get_current_df()["older"]) == [112, 140, 117]
    assert_export_rebuilds(fk, AGES, offset=100)


def test_editing_an_expression_step_into_statements():
    fk, t = make()
    run(t, "df.head(2)")
    assert t.code_is_expression is True
    t.input_.value = 'df["Age"] = 0'
    t.execute()  # the same object again: an update of the last step
    assert len(fk.transformations) == 1 and t.code_is_expression is False
    pd.testing.assert_frame_equal(fk.get_current_df(), AGES.assign(Age=0))
    assert fk.get_transformations_code().strip().splitlines()[-1] == 'df["Age"] = 0'


@pytest.mark.parametrize("code, exported", [
    ("# first rows\ndf.head(2)", "# first rows\ndf = df.head(2)"),
    ("\n\ndf.head(2)", "\n\ndf = df.head(2)"),
    ("  # the young\r\n\r\ndf[\n  df['Age'] < 18\n]  # two rows\n",
     "  # the young\r\n\r\ndf = df[\n  df['Age'] < 18\n]  # two rows\n"),
])
def test_expression_after_comments_or_blank_lines_exports_code_that_runs(code, exported):
    fk, t = make()
    run(t, code)
    assert t.code_is_expression is True
    assert exported in fk.get_transformations_code()
    assert_export_rebuilds(fk, AGES)


# ------------------------------------------------------------- no frame, errors
@pytest.mark.parametrize("code, shown", [("len(df)", "3"), ("df.shape", "(3, 2)"), ("None", "None")])
def test_value_that_is_no_frame_is_shown_in_the_full_size_modal(wrangler_env, code, shown):
    ui = make_ui(AGES.copy())
    t = ff.Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(t)
    t.input_.value = code
    t.execute()
    assert ui.fk.transformations == [] and t.result is None
    modal = ui.wrangler.full_parent_modal_outlet
    view = modal._view_stack[-1]["view"]
    assert isinstance(view, DisplayOutput) and view.output == (eval(code, {"df": AGES}))  # noqa: S307
    texts = [w.value for w in walk(modal._view_stack[-1]["content"]) if isinstance(w, widgets.HTML)]
    assert any("Your Python code did not return a pd.DataFrame or a pd.Series." in x for x in texts)
    assert any(f"<pre>{shown}</pre>" in x for x in texts)
    assert "vireolib-active-modal" in modal._dom_classes
    assert ui.wrangler.side_window_outlet._view_stack[-1]["view"] is t  # the form stays open


def test_value_that_is_no_frame_without_a_wrangler_is_an_error():
    fk, t = make()
    with pytest.raises(VireolibError, match="did not return a pd.DataFrame") as error:
        run(t, '"<script>x</script>"')
    assert "&lt;script&gt;" in str(error.value) and "<script>" not in str(error.value)
    assert fk.transformations == []


@pytest.mark.parametrize(
    "cls, code",
    [(ff.Freeform, ""), (ff.Freeform, "   \n\t"), (ff.ColumnFormula, "")],
)
def test_empty_input_is_refused(cls, code):
    fk, t = make(cls)
    with pytest.raises(VireolibError, match=r"The input is empty.<br>Please insert Python code"):
        run(t, code)
    assert fk.transformations == []


@pytest.mark.parametrize(
    "code, error",
    [
        ("pd.DataFrame()", NameError),  # the module adds no names of its own
        ('df["missing"]', KeyError),
        ('   df["Age"] = 1', IndentationError),  # passes the validation, fails when it runs
        ("del df", KeyError),
    ],
)
def test_errors_of_the_code_reach_the_caller_and_add_no_step(code, error):
    fk, t = make()
    with pytest.raises(error):
        run(t, code)
    assert fk.transformations == [] and fk.symbols["df"] is not None


def test_statements_leaving_no_frame_add_no_step():
    fk, t = make()
    with pytest.raises(VireolibError):
        run(t, "df = 5")
    assert fk.transformations == []


def test_guarded_execution_shows_an_error_and_keeps_the_form(wrangler_env, monkeypatch):
    started = record_timers(monkeypatch)
    ui = make_ui(AGES.copy())
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    side = ui.wrangler.side_window_outlet
    t = ff.Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(t)
    t.input_.value = "   "
    assert t.execute() is None
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [] and side.is_visible()
    texts = [w.value for w in walk(side) if isinstance(w, widgets.HTML)]
    assert any("The input is empty.<br>Please insert Python code" in x for x in texts)

    t.input_.value = "df.tail(1)"
    t.execute()
    wait_for_asynchronous_calls()
    assert len(ui.fk.transformations) == 1 and not side.is_visible()


@pytest.mark.parametrize("code, raised, logged", [
    ("import sys; sys.exit()", SystemExit, "SystemExit()"),
    ("raise KeyboardInterrupt", KeyboardInterrupt, "KeyboardInterrupt()"),
    ("raise ValueError('no')", ValueError, "ValueError('no')"),
])
def test_guarded_execution_logs_and_recovers_from_exit_and_interrupt(wrangler_env, monkeypatch, caplog, code,
                                                                      raised, logged):
    import logging
    import threading

    from vireolib.helper import windowry

    started = record_timers(monkeypatch)
    caplog.set_level(logging.WARNING, logger="vireolib.usage")
    passed_on = []
    monkeypatch.setattr(threading, "excepthook", lambda args: passed_on.append(args.exc_type))
    monkeypatch.setattr(windowry, "time", type("NoPause", (), {"sleep": staticmethod(lambda seconds: None)}))
    ui = make_ui(AGES.copy())
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    side = ui.wrangler.side_window_outlet
    t = ff.Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(t)
    t.input_.value = code
    t.execute()
    wait_for_asynchronous_calls()
    assert passed_on == []  # the error window is all: it does not end the action's thread as a failure
    assert "vireolib-active-modal" not in side.__loader_modal__._dom_classes
    shown = side.__error_modal__._view_stack[-1]["content"]
    assert shown.outputs[0]["text"].startswith(raised.__name__ + ": ")
    assert ui.fk.transformations == [] and side.is_visible()
    # logged as any failure that the error window shows
    assert [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "vireolib.usage"] == [
        ("WARNING", f"catched error | Freeform | show error modal | {logged}")]

    t.input_.value = "df.tail(1)"  # the form runs again
    t.execute()
    wait_for_asynchronous_calls()
    assert len(ui.fk.transformations) == 1 and not side.is_visible()


# ------------------------------------------------------------- hostile labels
HOSTILE = ["it's", 'say "hi"', "back\\slash", "new\nline", "<script>alert(1)</script>"]


def test_completions_of_hostile_labels_are_literals_that_run():
    df = pd.DataFrame({label: [i, i + 1] for i, label in enumerate(HOSTILE)})
    fk, t = make(df=df)
    t.input_.value = 'df[df["'
    completions = t.input_.options
    assert len(completions) == len(HOSTILE)
    for label, completion in zip(HOSTILE, completions):
        # every completion evaluates to exactly the column of its label
        assert completion.startswith("df[df[")
        pd.testing.assert_series_equal(eval(completion[len("df["):], {"df": df}), df[label])  # noqa: S307


def test_completions_offer_only_names_that_code_reads_as_written():
    """Python reads `mａp` as `map` and `mｉｎｅ` as `mine`: completed, they
    would read the builtin or another variable."""
    fk, t = make(**{"mａp": {"a": 1}, "mｉｎｅ": 3, "mine": 2})
    t.input_.value = "df.head(m"
    assert list(t.input_.options) == ["df.head(mine"]


def test_code_on_hostile_labels_runs_and_its_description_is_escaped():
    df = pd.DataFrame({label: [1, 2] for label in HOSTILE})
    fk, t = make(df=df)
    label = "<script>alert(1)</script>"
    code = "df[" + repr(label) + "] = df[" + repr("it's") + "] * 10"
    run(t, code)
    description = fk.transformations[-1].result["description"]
    assert "<script>" not in description and "&lt;script&gt;" in description
    assert list(fk.get_current_df()[label]) == [10, 20]
    assert_export_rebuilds(fk, df)


def test_completions_offer_notebook_names():
    fk, t = make(numbers=np.arange(3), _hidden=1)
    t.input_.value = "df.assign(n=num"
    assert t.input_.options == ("df.assign(n=numbers",)
    t.input_.value = "df._h"
    assert t.input_.options == ()
