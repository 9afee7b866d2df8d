"""Custom code and column formulas never change the user's objects or a frame
of the history, whatever they call.

Without copy-on-write (pandas 2 by default) a step's code runs on a new frame
over its input's columns only where its syntax tree shows that it cannot write
into them: a call through a helper of the user's (on an object, in a dict),
numpy's in-place functions (`put_along_axis`, `copy=False`, `out`) and an
array's method with an `out` array by position all get a copy. With
copy-on-write the write is copied or refused, and the step's frame holds no
array that an object of the user's namespace holds, so that the user writing
into their own arrays in a later cell (`s.array[0] = 99`, `arr[0, 0] = 99`)
leaves the history as the step made it. Each case runs through the wrangler's
forms with the background worker on, then undo, redo and the exported code
run afresh."""
import copy
import functools
import types

import numpy as np
import pandas as pd
import pytest

import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.transformations.freeform import ColumnFormula, Freeform

from test_shared_columns import copy_on_write  # noqa: F401 - pandas 2.2 with copy-on-write off and on, and pandas 3
from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter
from wrangler_support import wrangler_worker, wrangler_env  # noqa: F401

IMPORT = "import numpy as np\n"




@pytest.fixture
def namespace(monkeypatch, wrangler_worker):
    names = {}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: names)
    return names


def in_place_helper():
    """A helper of the user's that writes into what it is given, as
    `np.nan_to_num(x, copy=False)` does (picklable for the fresh run)."""
    return functools.partial(np.nan_to_num, copy=False)


def users_objects():
    return {
        "tools": types.SimpleNamespace(f=in_place_helper(), h=in_place_helper()),
        "cleaners": {"f": in_place_helper()},
    }


# code -> the form it is typed into; every one writes into the arrays it is
# given, where pandas lets it
IN_PLACE_CALLS = {
    "numpy function with copy=False": (ColumnFormula, IMPORT + "df['new_column'] = np.nan_to_num(df['a'], copy=False)"),
    "numpy function with copy=False by position": (Freeform, IMPORT + "df['b'] = np.nan_to_num(df['a'], False)"),
    "numpy function with out=": (Freeform, IMPORT + "x = np.negative(df['a'].values, out=df['a'].values)"),
    "ufunc with its out array by position": (Freeform, IMPORT + "x = np.fmax(df['a'].values, 0, df['a'].values)"),
    "put_along_axis into .values": (Freeform,
                                    IMPORT + "x = np.put_along_axis(df['a'].values, np.array([1]), 0.0, axis=0)"),
    "an array's method with its out array by position": (Freeform,
                                                         "x = df['a'].values.clip(0, 1, df['a'].values)"),
    "a helper on an object": (ColumnFormula, "df['b'] = tools.f(df['a'])"),
    "pipe to a helper kept in a dict": (Freeform, "x = df.pipe(cleaners['f'])"),
    "pipe of a column to a helper on an object": (Freeform, "x = df['a'].pipe(tools.h)"),
    "pipe to a helper bound first": (Freeform, "f = cleaners['f']\nx = df['a'].pipe(f)"),
    "pipe to numpy with copy=False": (Freeform, IMPORT + "x = df['a'].pipe(np.nan_to_num, copy=False)"),
    "apply of numpy's function with copy=False by args": (Freeform,
                                                         IMPORT + "x = df.apply(np.nan_to_num, args=(False,))"),
    "numpy's function bound to a name, called with copy=False": (
        Freeform, IMPORT + "f = np.nan_to_num\nx = list(map(f, [df['a']], [False]))"),
}


def side_view(wrangler):
    stack = wrangler.side_window_outlet._view_stack
    return stack[-1]["view"] if stack else None


def execute(wrangler, cls, code):
    wrangler.search.value = [cls]
    form = side_view(wrangler)
    form.input_.value = code
    form.execute_button.click()
    wait_for_asynchronous_calls()
    return form


def click(button):
    button.click()
    wait_for_asynchronous_calls()


def show(df, namespace):
    namespace["df"] = df
    wrangler = vireolib.show(df).children[1].tab_windows[0].tab_viewable
    wait_for_asynchronous_calls()
    return wrangler


@pytest.mark.filterwarnings("ignore")  # pandas' own notes on in-place writes
@pytest.mark.parametrize("case", IN_PLACE_CALLS)
def test_code_that_writes_in_place_changes_neither_the_users_frame_nor_the_history(case, namespace,
                                                                                     copy_on_write):
    cls, code = IN_PLACE_CALLS[case]
    user_frame = pd.DataFrame({"a": [1.0, np.nan, 3.0]})
    pristine = user_frame.copy()
    wrangler = show(user_frame, namespace)
    namespace.update(users_objects())
    fk = wrangler.framekeeper
    first = fk.get_current_df()
    execute(wrangler, cls, code)
    pd.testing.assert_frame_equal(user_frame, pristine)
    pd.testing.assert_frame_equal(first, pristine)
    if not fk.transformations:
        # with copy-on-write numpy may refuse the write into a read-only view
        assert copy_on_write, case
        return
    made = fk.get_current_df().copy(deep=True)
    click(wrangler.history_line.undo_icon_button)
    pd.testing.assert_frame_equal(fk.get_current_df(), pristine)
    click(wrangler.history_line.redo_icon_button)
    pd.testing.assert_frame_equal(fk.get_current_df(), made)
    pd.testing.assert_frame_equal(user_frame, pristine)
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine, **users_objects())


def objects_with_arrays():
    return {
        "s": pd.Series([1.0, 2.0, 3.0]),
        "arr": np.array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]]),
        "names": np.array(["x", "y", 7], dtype=object),
        "texts": np.array(["x", "y", "w"], dtype=object),
        "kept": {"s": pd.Series([1.0, 2.0, 3.0])},
    }


def write_s(objects):
    objects["s"].array[0] = 99.0


def write_arr(objects):
    objects["arr"][0, 0] = 99.0


def write_names(objects):
    objects["names"][0] = "zz"


def write_texts(objects):
    objects["texts"][0] = "zz"


def write_kept(objects):
    objects["kept"]["s"].array[0] = 99.0


# code -> (its form, the user's write into their own object in a later cell)
HELD_ARRAYS = {
    "a Series as a frame": (Freeform, "df = s.to_frame()", write_s),
    "a frame over the user's 2-D array without a copy": (Freeform, "df = pd.DataFrame(arr, copy=False)", write_arr),
    "a frame over an object array": (Freeform, "df = pd.DataFrame({'name': names})", write_names),
    "a frame over an object array of texts": (Freeform, "df = pd.DataFrame({'name': texts})", write_texts),
    "a column formula of the user's Series": (ColumnFormula, "df['new_column'] = s", write_s),
    "an expression of a Series kept in a dict": (Freeform, "kept['s'].to_frame('b')", write_kept),
}


@pytest.mark.filterwarnings("ignore")
@pytest.mark.parametrize("case", HELD_ARRAYS)
def test_a_step_holds_no_array_of_the_users_objects(case, namespace, copy_on_write):
    cls, code, write = HELD_ARRAYS[case]
    user_frame = pd.DataFrame({"a": [1.0, 2.0, 3.0]})
    pristine = user_frame.copy()
    wrangler = show(user_frame, namespace)
    objects = objects_with_arrays()
    as_they_were = copy.deepcopy(objects)
    namespace.update(objects, pd=pd)
    fk = wrangler.framekeeper
    execute(wrangler, cls, code)
    assert len(fk.transformations) == 1, case
    step_frame = fk.transformations[0].result["result_df"]
    made = step_frame.copy(deep=True)
    # the user's next cell writes into their own object
    write(objects)
    pd.testing.assert_frame_equal(fk.get_current_df(), made)
    pd.testing.assert_frame_equal(step_frame, made)
    click(wrangler.history_line.undo_icon_button)
    pd.testing.assert_frame_equal(fk.get_current_df(), pristine)
    click(wrangler.history_line.redo_icon_button)
    pd.testing.assert_frame_equal(fk.get_current_df(), made)
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine, **as_they_were)


# code that reads the frame's columns only, with pandas and numpy and the
# user's plain data: it runs on a new frame over the same columns
HARMLESS = [
    "df['b'] = df['a'].apply(np.sqrt)",
    "df['b'] = df['a'].astype(np.float32)",
    "df['b'] = np.where(df['a'] > 1, np.nan, df['a'])",
    "df['b'] = df['a'].round(2).clip(0, 5)",
    "df['b'] = df['a'].map(mapping).fillna(limits[0])",
    "df = df[df['a'].isin(other['a'])]",
]


@pytest.mark.parametrize("code", HARMLESS)
def test_code_that_only_reads_runs_on_a_frame_over_the_same_columns(code):
    from vireolib.helper.panelry import step_input_frame

    df = pd.DataFrame({"a": [1.0, np.nan, 3.0], "t": ["x", "y", "z"]})
    symbols = {"pd": pd, "np": np, "df": df, "mapping": {1.0: 2.0}, "limits": [0.0, 1.0],
               "other": pd.DataFrame({"a": [1.0]})}
    on = step_input_frame(df, code, "df", symbols)
    assert np.shares_memory(on["a"].to_numpy(), df["a"].to_numpy())


# code that passes columns to a helper of the user's -> the columns the
# helper may write into (None: every one)
HELPER_REACHES = {
    "df['b'] = tools.f(df['a'])": ["a"],
    "x = tools.f(df[['a', 't']])": ["a", "t"],
    "x = tools.f(df)": None,
    "d = df\nx = tools.f(d['t'])": None,
}


@pytest.mark.parametrize("code", HELPER_REACHES)
def test_a_helper_of_the_users_gets_a_copy_of_what_it_may_write_into(code, copy_on_write):
    """Without copy-on-write the code runs on a copy of the frame; with it,
    on a copy of the columns the code passes on by label (pandas shares the
    others and copies them before a write through the frame)."""
    from vireolib.helper.panelry import step_input_frame

    df = pd.DataFrame({"a": [1.0, np.nan, 3.0], "t": ["x", "y", "z"], "n": [1, 2, 3]})
    on = step_input_frame(df, code, "df", {"pd": pd, "df": df, **users_objects()})
    pd.testing.assert_frame_equal(on, df)
    reached = HELPER_REACHES[code]
    for label in df.columns:
        copied = not copy_on_write or reached is None or label in reached
        assert np.shares_memory(on[label].to_numpy(), df[label].to_numpy()) is not copied, label
