"""Custom code and column formulas never change the user's objects or a frame
of the history, whatever they call.

Without copy-on-write (pandas 2 by default) a step's code runs on a new frame
over its input's columns only where its syntax tree shows that it cannot write
into them: a call through a helper of the user's (on an object, in a dict),
numpy's in-place functions (`put_along_axis`, `copy=False`, `out`), an
array's method with an `out` array by position, and any keyword not known to
leave what it is given as it is (`overwrite_input`, `target`, `kwargs` handed
on to a function) all get a copy, and so does, with copy-on-write too, a frame
of the user's that such code names. With
copy-on-write the write is copied or refused, and the step's frame holds no
array that an object of the user's namespace holds, so that the user writing
into their own arrays in a later cell (`s.array[0] = 99`, `arr[0, 0] = 99`)
leaves the history as the step made it. Each case runs through the wrangler's
forms with the background worker on, then undo, redo and the exported code
run afresh."""
import copy
import pickle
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
from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter, serialize_as_a_kernel_sends, short_id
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
        "other": pd.DataFrame({"x": [1.0, 2.0, 3.0, 4.0, 5.0]}),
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
    # keywords that make numpy sort the array it is given in place
    "median with overwrite_input": (Freeform, IMPORT + "df['m'] = np.median(df['a'].array, overwrite_input=True)"),
    "median with overwrite_input in a column formula": (
        ColumnFormula, IMPORT + "df['new_column'] = np.median(df['a'].array, overwrite_input=True)"),
    "quantile with overwrite_input": (Freeform,
                                      IMPORT + "df['m'] = np.quantile(df['a'].array, 0.5, overwrite_input=True)"),
    "percentile with overwrite_input": (Freeform,
                                        IMPORT + "df['m'] = np.percentile(df['a'].array, 50, overwrite_input=True)"),
    "nanmedian with overwrite_input": (Freeform, IMPORT + "df['m'] = np.nanmedian(df['a'].array, overwrite_input=True)"),
    "median of .values with overwrite_input": (Freeform,
                                               IMPORT + "df['m'] = np.median(df['a'].values, overwrite_input=True)"),
    "overwrite_input from a mapping by **": (Freeform,
                                             IMPORT + "x = np.median(df['a'].array, **{'overwrite_input': True})"),
    # keywords that pandas hands on to the function it calls
    "rolling apply with kwargs": (
        Freeform, IMPORT + "df['m'] = df['a'].rolling(3).apply(np.median, raw=True, kwargs={'overwrite_input': True})"),
    "expanding apply with kwargs": (
        Freeform, IMPORT + "df['m'] = df['a'].expanding().apply(np.median, raw=True, kwargs={'overwrite_input': True})"),
    "apply handing overwrite_input on": (Freeform, IMPORT + "x = df.apply(np.median, raw=True, overwrite_input=True)"),
    "pipe handing overwrite_input on": (Freeform, IMPORT + "x = df.pipe(np.median, overwrite_input=True)"),
    # eval binds the column in the frame it is given as its target
    "eval into a frame of the user's": (Freeform, "x = df.eval('m = a * 2', inplace=True, target=other)"),
}
# what pandas warns of in the code above (eval's inplace, from pandas 3.1)
DEPRECATED = ("Pandas4Warning: The inplace keyword",)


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
def test_code_that_writes_in_place_changes_neither_the_users_objects_nor_the_history(case, namespace,
                                                                                      copy_on_write):
    cls, code = IN_PLACE_CALLS[case]
    # out of order (numpy's median sorts what it may overwrite), a value
    # missing after the first windows of three
    user_frame = pd.DataFrame({"a": [4.0, 3.0, 1.0, 2.0, np.nan]})
    pristine = snapshot(user_frame)
    wrangler = show(user_frame, namespace)
    objects = users_objects()
    namespace.update(objects)
    first = wrangler.framekeeper.get_current_df()
    made = run_steps(wrangler, [(cls, code, None)])
    # with copy-on-write numpy may refuse the write into a read-only view
    assert made or copy_on_write, case
    assert_history_as_made(wrangler, first, made, user_frame, pristine)
    assert_as_it_was(objects["other"], users_objects()["other"])
    if made:
        assert_export_rebuilds_in_a_fresh_interpreter(wrangler.framekeeper, pristine, known_warnings=DEPRECATED,
                                                      **users_objects())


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
    # keywords that only say how to read
    "df['b'] = pd.to_numeric(df['t'], errors='coerce', downcast='float')",
    "df['b'] = pd.to_datetime(df['t'], errors='coerce', format='%Y', utc=True)",
    "df = df.sort_values('a', ascending=False, na_position='first', ignore_index=True)",
    "df = df.rename(columns={'a': 'c'}).drop(columns=['t']).reset_index(drop=True)",
    "df['b'] = df['t'].str.contains('x', case=False, na=False, regex=False)",
    "df['b'] = df['a'].fillna(value=0).clip(lower=0, upper=2).astype('float32', copy=True)",
    "df['b'] = df['a'].rolling(2, min_periods=1, center=True).mean()",
    "df['b'] = df['a'].rolling(2).apply(np.median, raw=True)",
    "df['b'] = df['a'].map(mapping, na_action='ignore')",
    "df['b'] = np.round(np.median(df['a'].array, axis=0, keepdims=False), decimals=1)",
    "df = df.groupby('t', as_index=False, sort=False, dropna=False).agg(total=('a', 'sum'), n=('a', 'count'))",
    "df = df.assign(b=df['a'] * 2, c=lambda d: d['a'] + 1)",
    "df['b'] = sorted(df['t'], key=len, reverse=True)",
    # functions named by a text of a reading method, with no argument handed on
    "df['b'] = df['a'].agg('sum')",
    "df['b'] = df['a'].transform('cumsum', axis=0)",
    "df = df.groupby('t').agg(['sum', 'max'])",
    "df = df.agg({'a': ['min', 'max']})",
    "df = df.pivot_table(index='t', values='a', aggfunc='mean')",
    "f = lambda x: x * 2\ndf['b'] = df['a'].apply(f)",
    "df['b'] = df['t'].apply(str.upper).map(mapping)",
    # expressions whose names of the code only read
    "df = df.query('a > @limits[0] and `t` != \"q\"')",
    "df['b'] = df.eval('a * @limits[1] + sqrt(a)')",
    "df = df.query('a.abs() >= @other[\"a\"].max()')",
]


@pytest.mark.parametrize("code", HARMLESS, ids=short_id)
def test_code_that_only_reads_runs_on_a_frame_over_the_same_columns(code):
    from vireolib.helper.panelry import step_input_frame

    df = pd.DataFrame({"a": [1.0, np.nan, 3.0], "t": ["x", "y", "z"]})
    symbols = {"pd": pd, "np": np, "df": df, "mapping": {1.0: 2.0}, "limits": [0.0, 1.0],
               "other": pd.DataFrame({"a": [1.0]})}
    on = step_input_frame(df, code, "df", symbols)
    assert np.shares_memory(on["a"].to_numpy(), df["a"].to_numpy())


# a function named by text that may write, or gets arguments handed on:
# groupings, windows and resamplers, keywords handed on, a name that is no
# reading method, aggregating functions by position
NAMED_BY_TEXT_ON_COPIES = [
    "x = df.groupby('t')['a'].agg('negative', arr)",
    "x = df.groupby('t')['a'].apply('cumsum', arr)",
    "x = df['a'].rolling(2).agg('sum', arr)",
    "x = df['a'].expanding().aggregate('max', args=(arr,))",
    "x = df.set_index(pd.date_range('2024-01-01', periods=3))['a'].resample('D').apply('fmax', arr)",
    "x = df['a'].agg('clip', lower=arr)",
    "x = df['a'].agg(name)",
    "x = df['a'].transform(names, 0, arr)",
    "x = pd.pivot_table(df[['a', 't']], 'a', 't', None, 'negative')",
    "x = df[['a', 't']].pivot_table(aggfunc={'a': 'negative'})",
    "x = df['a'].agg(pd.NamedAgg('a', 'negative'))",
    "x = df.query(f'a > {name}')",
]


@pytest.mark.parametrize("code", NAMED_BY_TEXT_ON_COPIES)
def test_a_function_named_by_text_that_gets_arguments_runs_on_copies(code, copy_on_write):
    from vireolib.helper.panelry import step_input_frame

    df = pd.DataFrame({"a": [1.0, np.nan, 3.0], "t": ["x", "y", "z"]})
    on = step_input_frame(df, code, "df", {"pd": pd, "np": np, "df": df, "arr": np.zeros(3), "name": "negative",
                                           "names": ["sum"]})
    assert not np.shares_memory(on["a"].to_numpy(), df["a"].to_numpy())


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
        if hasattr(df[label].array, "_pa_array"):
            continue  # held by pyarrow: immutable, so pandas' copy shares it, and no write reaches it
        copied = not copy_on_write or reached is None or label in reached
        assert np.shares_memory(on[label].to_numpy(), df[label].to_numpy()) is not copied, label


PANDAS_3 = int(pd.__version__.split(".")[0]) >= 3
# an extension array's own fillna with its `copy` False by position
FILLNA_COPY_FALSE = "0, None, False" if PANDAS_3 else "0, None, None, False"


def column_kinds():
    """A column of every kind: numpy, nullable, `string`, categorical, zoned
    times, periods, intervals and plain text (pandas 3's default text)."""
    return pd.DataFrame({
        "f": [1.0, np.nan, 3.0],
        "n": pd.array([1, None, 3], dtype="Int64"),
        "x": pd.array([1.5, None, 3.5], dtype="Float64"),
        "b": pd.array([True, None, False], dtype="boolean"),
        "s": pd.array(["p", None, "r"], dtype="string"),
        "c": pd.Categorical(["u", "v", "u"]),
        "z": pd.date_range("2024-01-01", periods=3, tz="Europe/Berlin"),
        "p": pd.period_range("2024-01", periods=3, freq="M"),
        "i": pd.arrays.IntervalArray.from_breaks([0, 1, 2, 3]),
        "t": ["p", "q", "r"],
    })


# Where the labels' private buffer lies: a numpy array (`_ndarray`) for labels
# held as objects; for pandas 3's text held by pyarrow, an immutable pyarrow
# array (`_pa_array`) of the labels' own array (`_data`: `.array` hands out a
# read-only view), which a write replaces.
LABELS_HELD_BY_PYARROW = not hasattr(pd.Index(["a"]).array, "_ndarray")


def rename_first_in_buffer(labels):
    """Code that renames the first of the labels `labels` (code of an Index)
    through their private buffer, bypassing pandas' own checks."""
    if not LABELS_HELD_BY_PYARROW:
        return f"{labels}.array._ndarray[0] = 'renamed'"
    return (f"import pyarrow as pa\na = {labels}._data\n"
            "a._pa_array = pa.chunked_array([['renamed', *a._pa_array.to_pylist()[1:]]], a._pa_array.type)")


# the array written through -> the code (a Freeform step unless a form is
# given); each writes into the arrays of the frame it is given, where pandas
# lets it
WRITES = {
    "numpy .values": "x = df['f'].values\nx[0] = 99.0",
    "numpy .values[:]": "x = df['f'].values[:]\nx[0] = 99.0",
    "numpy .values.base": "x = df['f'].values.base\nx[..., 0] = 99.0",
    "numpy .to_numpy()": "x = df['f'].to_numpy()\nx[0] = 99.0",
    "numpy .array": "x = df['f'].array\nx[0] = 99.0",
    "numpy np.asarray": "import numpy as np\nx = np.asarray(df['f'])\nx[0] = 99.0",
    "numpy in a loop over a list": "for x in [df['f'].values]:\n    x[0] = 99.0",
    "numpy augmented": "x = df['f'].values\nx += 1",
    "numpy a column formula": (ColumnFormula, "x = df['f'].values.base\nx[..., 0] = 99.0\ndf['new_column'] = 1"),
    "Int64 .values": "x = df['n'].values\nx[x.isna()] = 0",
    "Int64 .array": "x = df['n'].array\nx[0] = 0",
    "Int64 .values[:]": "x = df['n'].values[:]\nx[0] = 0",
    "Int64 in a loop over a list": "for x in [df['n'].values]:\n    x[0] = 0",
    "Int64 fillna copy False by position": f"x = df['n'].values.fillna({FILLNA_COPY_FALSE})",
    "Int64 a private buffer": "df['n'].array._data[0] = 0",
    "Int64 a column formula": (ColumnFormula, f"df['new_column'] = df['n'].values.fillna({FILLNA_COPY_FALSE})"),
    "Float64 .values": "x = df['x'].values\nx[x.isna()] = 0.0",
    "boolean .values": "x = df['b'].values\nx[x.isna()] = False",
    "string .values": "x = df['s'].values\nx[0] = 'zz'",
    "string fillna copy False by position": f"x = df['s'].array.fillna({FILLNA_COPY_FALSE.replace('0', repr('zz'), 1)})",
    "categorical .values": "x = df['c'].values\nx[0] = 'v'",
    "categorical codes": "x = df['c'].array.codes.base\nx[0] = 1",
    "categorical categories": "df['c'].cat.categories.values[0] = 'zz'",
    "categorical categories' base": "x = df['c'].cat.categories.values.base\nx[0] = 'zz'",
    "zoned times .array": "import pandas as pd\nx = df['z'].array\nx[0] = pd.Timestamp('2000-01-01', tz='Europe/Berlin')",
    "zoned times .values": "x = df['z'].values\nx[0] = x[2]",
    "periods .array": "import pandas as pd\nx = df['p'].array\nx[0] = pd.Period('2000-01', 'M')",
    "periods asi8": "x = df['p'].array.asi8\nx[0] = 0",
    "intervals .array": "import pandas as pd\nx = df['i'].array\nx[0] = pd.Interval(5, 6)",
    "intervals' bounds": "x = df['i'].array.left.values\nx[0] = -5",
    "text .to_numpy()": "x = df['t'].to_numpy()\nx[0] = 'zz'",
    "text .values": "x = df['t'].values\nx[0] = 'zz'",
    "text .array": "x = df['t'].array\nx[0] = 'zz'",
    "row index .values": "df.index.values[1] = 42",
    "row index .values.base": "x = df.index.values.base\nx[1] = 42",
    "row index .array": "x = df.index.array\nx[1] = 42",
    "row index .to_numpy()": "x = df.index.to_numpy()\nx[1] = 42",
    "row index's buffer": "x = df.index.array._ndarray\nx[1] = 42",
    "column labels .values": "df.columns.values[0] = 'renamed'",
    "column labels .values.base": "x = df.columns.values.base\nx[0] = 'renamed'",
    "column labels .array": "x = df.columns.array\nx[0] = 'renamed'",
    "column labels .to_numpy()": "x = df.columns.to_numpy()\nx[0] = 'renamed'",
    "column labels' buffer": rename_first_in_buffer("df.columns"),
    # pandas' own indexers: copy-on-write copies before the write
    "indexers of every kind": ("import pandas as pd\ndf.loc[0, 'n'] = 7\ndf.iloc[0, 3] = False\ndf.at[0, 's'] = 'zz'\n"
                               "df.loc[0, 'c'] = 'v'\ndf.loc[0, 'z'] = pd.Timestamp('2000-01-01', tz='Europe/Berlin')\n"
                               "df.iat[0, 9] = 'zz'\ndf.loc[0, 'f'] = 99.0"),
    "augmented assignments": "df['x'] += 1.0\ndf.loc[df['f'] > 1, 'n'] += 5",
    "inplace on the frame": "df.fillna(0, inplace=True)",
}


def snapshot(frame):
    """A copy that holds nothing of `frame`, its index and labels included (a
    range index as the values it shows: a write into them is kept in its
    cache, which pickle leaves out)."""
    copied = pickle.loads(pickle.dumps(frame))
    copied.index = pd.Index(frame.index.to_numpy(), name=frame.index.name)
    return copied


def assert_as_it_was(frame, before):
    """`frame` holds what `before` does: values, categories, the values of
    its row index (a range keeps them in a cache) and its labels."""
    pd.testing.assert_frame_equal(frame, before)
    assert list(frame.index.to_numpy()) == list(before.index.to_numpy())
    assert list(frame.columns.to_numpy()) == list(before.columns.to_numpy())


def run_steps(wrangler, steps):
    """Execute `steps` ((form, code, new frame name or None)) one after the
    other; the snapshot of each frame made."""
    fk = wrangler.framekeeper
    made = []
    for cls, code, name in steps:
        wrangler.search.value = [cls]
        form = side_view(wrangler)
        form.input_.value = code
        if name:
            form.new_df_name_input.value = name
        count = len(fk.transformations)
        form.execute_button.click()
        wait_for_asynchronous_calls()
        if len(fk.transformations) == count:
            break
        made.append(snapshot(fk.get_current_df()))
    return made


def assert_history_as_made(wrangler, first, made, user_frame, pristine):
    """Every step's frame as it was made, back through undo and forth through
    redo, and the user's frame as it was."""
    fk = wrangler.framekeeper
    assert_as_it_was(user_frame, pristine)
    assert_as_it_was(first, pristine)
    for step, frame in zip(fk.transformations, made):
        assert_as_it_was(step.result["result_df"], frame)
    for frame in reversed([pristine, *made[:-1]]):
        click(wrangler.history_line.undo_icon_button)
        assert_as_it_was(fk.get_current_df(), frame)
    for frame in made:
        click(wrangler.history_line.redo_icon_button)
        assert_as_it_was(fk.get_current_df(), frame)
    assert_as_it_was(user_frame, pristine)
    serialize_as_a_kernel_sends()


@pytest.mark.filterwarnings("ignore")  # pandas' own notes on chained and in-place writes
@pytest.mark.parametrize("case", WRITES)
def test_a_write_through_any_array_of_the_frame_changes_no_frame_it_was_given(case, namespace, copy_on_write):
    cls, code = WRITES[case] if isinstance(WRITES[case], tuple) else (Freeform, WRITES[case])
    user_frame = column_kinds()
    pristine = snapshot(user_frame)
    wrangler = show(user_frame, namespace)
    first = wrangler.framekeeper.get_current_df()
    made = run_steps(wrangler, [(cls, code, None)])
    assert_history_as_made(wrangler, first, made, user_frame, pristine)
    if made:
        # (pickled back, as the fresh run's frame is: a range index without
        # the values its code wrote into the range's cache)
        expected = pickle.loads(pickle.dumps(wrangler.framekeeper.get_current_df()))
        assert_export_rebuilds_in_a_fresh_interpreter(wrangler.framekeeper, column_kinds(), expected=expected)


# the user's other objects -> steps ((form, code, new frame name)) whose code
# writes through them
NAMED_WRITES = {
    "the user's frame under another name": (
        {"alias": "the frame"}, [(Freeform, rename_first_in_buffer("alias.columns") + "\nalias['n'].array[0] = 0", None)]),
    "the user's frame after a step under a new name": (
        {}, [(ColumnFormula, "df['new_column'] = 1", "df1"),
             (Freeform, "df.index.array._ndarray[1] = 42\ndf['n'].array[0] = 0\ndf1['new_column'] = 2", None)]),
    "a frame of the history by its name": (
        {}, [(Freeform, "df['g'] = 1", "df1"), (Freeform, "df['h'] = 2", "df2"),
             (Freeform, "df1['n'].array[0] = 0\n" + rename_first_in_buffer("df1.columns"), None)]),
    "a reference one step keeps, written through by the next": (
        {"holder": []}, [(Freeform, "holder.append(df['n'].array)\nholder.append(df.columns)", None),
                         (Freeform, "holder[0][0] = 0\n" + rename_first_in_buffer("holder[1]"), None)]),
    "frames kept in a dict": (
        {"kept": {"frame": "the frame"}},
        [(Freeform, "kept['frame']['n'].array[0] = 0\nkept['frame'].index.array._ndarray[1] = 42", None)]),
}


@pytest.mark.filterwarnings("ignore")
@pytest.mark.parametrize("case", NAMED_WRITES)
def test_code_that_may_write_changes_no_frame_of_the_user_or_the_history_that_it_names(case, namespace,
                                                                                       copy_on_write):
    others, steps = NAMED_WRITES[case]
    user_frame = column_kinds()
    pristine = snapshot(user_frame)
    wrangler = show(user_frame, namespace)
    first = wrangler.framekeeper.get_current_df()
    objects = {name: user_frame if value == "the frame" else
               {key: user_frame for key in value} if isinstance(value, dict) else value
               for name, value in others.items()}
    namespace.update(objects)
    made = run_steps(wrangler, steps)
    assert len(made) == len(steps), case
    assert_history_as_made(wrangler, first, made, user_frame, pristine)


# a function named by its text: pandas calls the object's method of that name
# (else numpy's function) with the arguments it hands on, an `out` array among
# them; code -> its form (a Freeform step unless given)
TEXT_NAMED_CALLS = {
    "agg by name, out into a column's array": "df['c'] = df['a'].agg('negative', 0, df['b'].array)",
    "apply by name, args into the user's array": "df['c'] = df['a'].apply('fmax', args=(0, arr))",
    "agg by name into the user's array": "df['c'] = df['a'].agg('negative', 0, arr)",
    "agg of a frame by name into the user's 2-D array": "x = df[['a']].agg('negative', 0, grid)",
    "transform by name in a column formula": (
        ColumnFormula, "df['new_column'] = df['a'].transform('negative', 0, df['b'].array)"),
    "agg by name into a nullable column's array": "df['c'] = df['a'].agg('negative', 0, df['x'].array)",
    "aggregate by name": "df['c'] = df['a'].aggregate('fmax', 0, 0, arr)",
    "apply of update by name": "x = df['a'].apply('update', args=(df['b'],))",
    "apply of __iadd__ by name": "x = df['a'].apply('__iadd__', args=(1.0,))",
    "agg of __setitem__ by name": "x = df['a'].agg('__setitem__', 0, 0, 99.0)",
    "a name kept in the user's text": "x = df['a'].agg(ufunc_name, 0, arr)",
    "names in a list": "x = df['a'].agg(['negative'], 0, df['b'].array)",
    # an expression text whose calls write
    "eval of a text of the user's": "x = df.eval(expression)",
    "eval calling a method that fills": "x = df.eval('a.values.fill(0)')",
    "query through a name of the user's that fills": "x = df.query('a > @arr.fill(0)')",
}


@pytest.mark.filterwarnings("ignore")
@pytest.mark.parametrize("case", TEXT_NAMED_CALLS)
def test_a_function_named_by_text_changes_neither_the_users_objects_nor_the_history(case, namespace,
                                                                                      copy_on_write):
    cls, code = TEXT_NAMED_CALLS[case] if isinstance(TEXT_NAMED_CALLS[case], tuple) else (Freeform,
                                                                                        TEXT_NAMED_CALLS[case])
    user_frame = pd.DataFrame({"a": [1.0, 2.0, 3.0], "b": [10.0, 20.0, 30.0],
                               "x": pd.array([4.0, None, 6.0], dtype="Float64")})
    pristine = snapshot(user_frame)
    wrangler = show(user_frame, namespace)
    arr = np.array([7.0, 8.0, 9.0])
    grid = np.ones((3, 1))
    names = {"arr": arr, "grid": grid, "ufunc_name": "negative", "expression": "a.values.fill(0)"}
    namespace.update(names)
    first = wrangler.framekeeper.get_current_df()
    made = run_steps(wrangler, [(cls, code, None)])
    assert_history_as_made(wrangler, first, made, user_frame, pristine)
    np.testing.assert_array_equal(arr, [7.0, 8.0, 9.0])
    np.testing.assert_array_equal(grid, np.ones((3, 1)))
    if made:
        assert_export_rebuilds_in_a_fresh_interpreter(wrangler.framekeeper, pristine, arr=np.array([7.0, 8.0, 9.0]),
                                                      grid=np.ones((3, 1)), ufunc_name="negative",
                                                      expression="a.values.fill(0)")
