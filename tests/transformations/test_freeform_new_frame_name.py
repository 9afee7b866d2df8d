"""Custom code and column formula stored under a new frame name: the code that
the interface writes into the notebook cell binds the new name to the step's
frame and leaves the frame under the old name as the step left it, also when
the new name is a module, a builtin or another frame that the code reads."""
import pickle
import tempfile

import pandas as pd
import pytest

from vireolib.helper import wait_for_asynchronous_calls
from vireolib.transformations import freeform as ff

from vro_testing import run_handed_out_code
from wrangler_support import UI, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"a": [1, 2, 3]})
OTHER = pd.DataFrame({"a": [10, 20, 30]})

# case -> (entry, code typed after the entry's prefilled text is cleared, new
# name, the user's other names beside `df`)
CASES = {
    "expression": (ff.Freeform, "df.assign(b=df['a'] * 2)", "df1", {}),
    "expression named like a builtin": (ff.Freeform, "df.assign(b=df['a'] * 2)", "len", {}),
    "expression named like a module it reads": (ff.Freeform, "pd.concat([df, df])", "pd", {"pd": pd}),
    "statements": (ff.Freeform, "df['b'] = df['a'] * 2", "df1", {}),
    "statements rebinding the frame": (ff.Freeform, "df = df.assign(c=1)\ndf['b'] = len(df)", "df1", {}),
    "statements named like a module they read": (ff.Freeform, "df['b'] = pd.to_numeric(df['a']) * 2", "pd",
                                                 {"pd": pd}),
    "statements named like a builtin they read": (ff.Freeform, "df['b'] = df['a'].map(str)", "str", {}),
    "statements reading the frame of the new name": (ff.Freeform, "df['b'] = df['a'] + df1['a']", "df1",
                                                     {"df1": OTHER}),
    "statements with an f-string": (ff.Freeform, 'df["b"] = f"{df.shape[1]}"', "df1", {}),
    "an f-string reading the module of the new name": (ff.Freeform, "df['b'] = f'{pd.__name__}'", "pd",
                                                       {"pd": pd}),
    "statements with a lambda": (ff.Freeform, "df['b'] = df['a'].apply(lambda v: v + len(df))", "frame", {}),
    "column formula": (ff.ColumnFormula, 'df["new_column"] = df["a"] * 2', "df1", {}),
    "column formula named like a builtin it reads": (ff.ColumnFormula, 'df["new_column"] = df["a"].map(str)', "str",
                                                     {}),
}

_CHILD = """
import pickle, sys, warnings
with open(sys.argv[1], "rb") as file:
    names, cell = pickle.load(file)
namespace = {}
for name, value in names.items():
    namespace[name] = __import__("pandas") if isinstance(value, str) else value
warnings.simplefilter("error")
exec(cell, namespace)
with open(sys.argv[1], "wb") as file:
    pickle.dump({k: v for k, v in namespace.items() if k != "__builtins__" and not isinstance(v, type(sys))}, file)
"""


def run_cell(cell, names):
    """Run the cell's code in a fresh interpreter holding only the user's names
    (`pd` as the imported module); return that interpreter's names afterwards."""
    plain = {name: "<module pandas>" if value is pd else value for name, value in names.items()}
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((plain, cell), file)
    done = run_handed_out_code(_CHILD, file.name)
    assert done.returncode == 0, done.stderr + "\n" + cell
    with open(file.name, "rb") as file:
        return pickle.load(file)


def cell_text(ui):
    """The code that the interface last wrote into the notebook cell."""
    sent = [message for message in ui.grid.sent if message.get("type") == "vro_live_code_export"]
    return sent[-1]["code_export"]


@pytest.mark.parametrize("case", CASES)
def test_a_step_under_a_new_name_is_exported_under_that_name(case, wrangler_worker):  # noqa: F811
    from vireolib.wrangler import create_dataframe_ui

    entry, code, new_name, others = CASES[case]
    original = FRAME.copy()
    symbols = {"df": original, **others}
    ui = UI(create_dataframe_ui(original, origin="vro.show", symbols=symbols, df_name="df"))
    ui.wrangler.search.value = [entry]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    assert isinstance(form, entry)
    form.input_.value = code
    form.new_df_name_input.value = new_name
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form], case
    shown = ui.fk.get_current_df()
    assert ui.fk.get_current_df_name() == new_name
    # the interactive step left the user's frame as it was and bound the new name
    pd.testing.assert_frame_equal(symbols["df"], FRAME)
    assert ui.fk._live_export_source(new_name, symbols[new_name]) is ui.fk.transformations[-1].result["result_df"]

    cell = cell_text(ui)
    assert cell.splitlines()[-1] == new_name
    for run in (cell, ui.fk.get_transformations_code()):
        after = run_cell(run, {"df": FRAME.copy(), **others})
        pd.testing.assert_frame_equal(after[new_name], shown)
        pd.testing.assert_frame_equal(after["df"], FRAME)  # as the interactive step left it
        # no other name of the user's changed
        for name, value in others.items():
            if name != new_name and value is not pd:
                pd.testing.assert_frame_equal(after[name], value)


def test_editing_a_step_under_a_new_name_runs_on_a_copy_of_its_input(wrangler_worker):  # noqa: F811
    """The edited step reads its own input (the frame of the old name), not the
    user's frame itself nor its own earlier result."""
    from vireolib.wrangler import create_dataframe_ui

    original = FRAME.copy()
    symbols = {"df": original}
    ui = UI(create_dataframe_ui(original, origin="vro.show", symbols=symbols, df_name="df"))
    ui.wrangler.search.value = [ff.Freeform]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.new_df_name_input.value = "df1"
    for code in ("df['b'] = df['a'] * 2", "df['c'] = df['a'] + 1"):
        form.input_.value = code
        form.execute_button.click()
        wrangler_worker.pop()
        wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    shown = ui.fk.get_current_df()
    assert list(shown.columns) == ["a", "c"]
    pd.testing.assert_frame_equal(symbols["df"], FRAME)
    after = run_cell(cell_text(ui), {"df": FRAME.copy()})
    pd.testing.assert_frame_equal(after["df1"], shown)
    pd.testing.assert_frame_equal(after["df"], FRAME)


def _run(ui, form, code, started):
    form.input_.value = code
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()


@pytest.mark.parametrize("edit", ["small.assign(b=small['a'] * 10)", "small['b'] = small['a'] * 10"],
                         ids=["expression", "statements"])
@pytest.mark.parametrize("live_export", [True, False], ids=["live export", "no live export"])
def test_an_edit_under_a_new_name_sees_the_names_its_code_will_see(edit, live_export, wrangler_worker):  # noqa: F811
    """The exported cell binds the step's name only when the step has run: an
    edit of the step may not read its own earlier result under that name (the
    cell would fail with a NameError, a re-run notebook read the old result).
    Reading its input and the user's names is what the edit does."""
    from vireolib.config import set_option
    from vireolib.wrangler import create_dataframe_ui

    set_option("global.show_live_code_export", live_export)
    symbols = {"df": FRAME.copy(), "factor": 10}
    ui = UI(create_dataframe_ui(symbols["df"], origin="vro.show", symbols=symbols, df_name="df"))
    ui.wrangler.search.value = [ff.Freeform]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.new_df_name_input.value = "small"
    _run(ui, form, "df.head(2)", wrangler_worker)
    assert ui.fk.transformations == [form]
    _run(ui, form, edit, wrangler_worker)
    notice = ui.wrangler.side_window_outlet.__error_modal__.children[-1]
    shown_error = getattr(notice, "value", "") + "".join(
        str(output.get("text", "")) + str(output.get("data", "")) for output in getattr(notice, "outputs", ()))
    assert "NameError" in shown_error and "small" in shown_error
    assert ui.fk.transformations == [form]
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), FRAME.head(2))

    _run(ui, form, edit.replace("small", "df").replace("10", "factor"), wrangler_worker)
    shown = ui.fk.get_current_df()
    pd.testing.assert_frame_equal(shown, FRAME.assign(b=FRAME["a"] * 10))
    after = run_cell(ui.fk.get_transformations_code(), {"df": FRAME.copy(), "factor": 10})
    pd.testing.assert_frame_equal(after["small"], shown)
