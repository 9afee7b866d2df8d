"""Frames share the columns they have in common where copy-on-write keeps a
write to one frame from the others, and no frame that the interface was given
or made ever changes.

`vro.show` of a frame that needs normalising (a datetime or named index,
labels that are not texts or repeat, a two-level index, a Series) builds the
tidy frame over the user's own column arrays; a step that binds columns runs
on a new frame over the same arrays as its input, so that the history holds
only what each step changed. Neither may ever change the user's frame or a
frame of the history: not a step of any kind, custom code that writes in
place, an undo, a redo or an edit of the last step, with the background
worker on as a notebook user has it. Nor is a frame of the history ever an
object the user holds (a frame a step's code handed back, the frame they
showed, a frame the live export bound): with copy-on-write it is a new frame
over the same columns. Without copy-on-write (pandas 2 by
default) a write of the user's into a frame they hold (the frame they showed,
a frame the live export bound) would reach every frame that shares its
columns: there every frame holds columns of its own, as pandas' own
operations would give it."""
import copy
import types

import numpy as np
import pandas as pd
import pytest

import vireolib
import vireolib.setup.user_symbols as user_symbols
from vireolib.helper import DF_NEW, DF_OLD, Transformation, wait_for_asynchronous_calls
from vireolib.transformation_plugins import textsmith as ts
from vireolib.transformation_plugins.masskind import Masskind
from vireolib.transformations.freeform import ColumnFormula, Freeform
from vireolib.transformations.kindshift import Kindshift
from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter

PANDAS_3 = int(pd.__version__.split(".")[0]) >= 3


@pytest.fixture(params=[True] if PANDAS_3 else [False, True],
                ids=lambda on: "copy-on-write" if on else "no copy-on-write")
def copy_on_write(request):
    """Whether pandas shares by copy-on-write: always on pandas 3, switched
    off (the default) and on on pandas 2."""
    if PANDAS_3:
        yield True
        return
    before = pd.get_option("mode.copy_on_write")
    pd.set_option("mode.copy_on_write", request.param)
    yield request.param
    pd.set_option("mode.copy_on_write", before)


def shares(a, b):
    """Whether two columns (or a column and an index) hold the same memory:
    the same numpy buffer, or, for values pyarrow holds (pandas 3's text),
    the same pyarrow buffers."""
    def buffer(values):
        values = getattr(values, "array", values)
        if hasattr(values, "_ndarray"):
            return values._ndarray
        if hasattr(values, "_pa_array"):
            return {buffer.address for chunk in values._pa_array.chunks for buffer in chunk.buffers()
                    if buffer is not None and buffer.size}
        return np.asarray(values)

    a, b = buffer(a), buffer(b)
    if isinstance(a, set) or isinstance(b, set):
        return isinstance(a, set) and isinstance(b, set) and bool(a & b)
    return np.shares_memory(a, b)


@pytest.fixture
def namespace(monkeypatch):
    import vireolib.wrangler as wrangler_module

    names = {}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: names)
    # no pause before the grid takes the focus (each show waited for it)
    monkeypatch.setattr(wrangler_module, "time", types.SimpleNamespace(sleep=lambda seconds: None))
    return names


def show(df, namespace):
    namespace.clear()
    namespace["df"] = df
    wrangler = vireolib.show(df).children[1].tab_windows[0].tab_viewable
    wait_for_asynchronous_calls()
    return wrangler


# ------------------------------------------------------------ vro.show

ROWS = 6
VALUES = {"a": np.arange(ROWS, dtype="int64"), "b": np.linspace(0, 1, ROWS), "c": np.array(list("uvwxyz"), dtype=object)}


def _datetime_index():
    df = pd.DataFrame(VALUES, index=pd.date_range("2024-01-01", periods=ROWS, freq="D"))
    return df, df.reset_index(), {"a": "a", "b": "b", "c": "c"}


def _named_index():
    df = pd.DataFrame(VALUES, index=pd.Index(np.arange(10, 10 + ROWS), name="id"))
    return df, df.reset_index(), {"a": "a", "b": "b", "c": "c"}


def _integer_labels():
    df = pd.DataFrame({0: VALUES["a"], 1: VALUES["b"], 2: VALUES["c"]})
    return df, df.set_axis(["0", "1", "2"], axis=1), {0: "0", 1: "1", 2: "2"}


def _two_level_index():
    index = pd.MultiIndex.from_arrays([np.arange(ROWS) % 2, np.arange(ROWS)], names=["g", "k"])
    df = pd.DataFrame(VALUES, index=index)
    return df, df.reset_index(), {"a": "a", "b": "b", "c": "c"}


def _duplicate_labels():
    df = pd.DataFrame(np.arange(3 * ROWS).reshape(ROWS, 3), columns=["a", "a", "b"])
    return df, df.set_axis(["a", "a_2", "b"], axis=1), {0: "a", 1: "a_2", 2: "b"}


def _column_levels():
    df = pd.DataFrame(VALUES)
    df.columns = pd.MultiIndex.from_tuples([("x", 1), ("x", 2), ("y", 1)])
    return df, df.set_axis(["x_1", "x_2", "y_1"], axis=1), {("x", 1): "x_1", ("x", 2): "x_2", ("y", 1): "y_1"}


def _datetime_index_and_integer_labels():
    df = pd.DataFrame({5: VALUES["a"], 6: VALUES["b"]}, index=pd.date_range("2024", periods=ROWS, tz="UTC"))
    expected = df.reset_index()
    expected.columns = ["index", "5", "6"]
    return df, expected, {5: "5", 6: "6"}


UNTIDY = {
    "datetime index": _datetime_index,
    "named index": _named_index,
    "integer labels": _integer_labels,
    "two-level index": _two_level_index,
    "duplicate labels": _duplicate_labels,
    "column levels": _column_levels,
    "datetime index and integer labels": _datetime_index_and_integer_labels,
}


def column(df, label):
    """The column `label` of `df`, by position where labels repeat."""
    if isinstance(label, int) and not isinstance(df.columns, pd.RangeIndex) and label not in df.columns:
        return df.iloc[:, label]
    return df[label]


@pytest.mark.parametrize("case", UNTIDY)
def test_show_of_an_untidy_frame_builds_the_tidy_frame_over_the_users_columns(case, namespace, copy_on_write):
    df, expected, renamed = UNTIDY[case]()
    before = df.copy()
    fk = show(df, namespace).framekeeper
    pd.testing.assert_frame_equal(fk.df, expected)
    for label, tidy_label in renamed.items():
        # without copy-on-write a write into the user's column would reach it
        assert shares(column(df, label), fk.df[tidy_label]) is copy_on_write, (label, tidy_label)
    if not isinstance(df.index, (pd.RangeIndex, pd.MultiIndex)):
        assert shares(df.index, fk.df.iloc[:, 0])  # the index column is the index's own values
    # the user's frame keeps its labels, index and values
    pd.testing.assert_frame_equal(df, before)
    assert fk._original_df is df
    # the exported code still rebuilds the tidy frame from the user's frame
    rebuilt = {"df": df.copy()}
    exec(fk._maybe_add_initial_normalization_code("").replace(DF_OLD, "df"), rebuilt)  # noqa: S102
    pd.testing.assert_frame_equal(rebuilt["df"], fk.df)


# row index -> the frame's other columns
INDEXES = {
    "two levels with a missing value": pd.MultiIndex.from_arrays([[1.0, np.nan, 2.0, 2.0, 1.0, 3.0], list("pqrstu")],
                                                                 names=["x", "y"]),
    "categories": pd.CategoricalIndex(list("aabbcc"), name="cat"),
    "periods": pd.period_range("2020", periods=ROWS, freq="M"),
    "time zone": pd.date_range("2020", periods=ROWS, tz="Europe/Berlin"),
    "intervals": pd.interval_range(0, ROWS),
    "numbers as objects": pd.Index([1, 2, 3, 4, 5, 6], dtype=object),
    "texts": pd.Index(list("klmnop"), name="key"),
    "named like a column": pd.Index(np.arange(ROWS), name="a"),
    "nullable integers": pd.Index(pd.array([1, None, 3, 4, 5, 6], dtype="Int64"), name="id"),
    "floats": pd.Index(np.linspace(0, 1, ROWS)),
}


@pytest.mark.parametrize("index", INDEXES)
def test_the_tidy_frame_is_the_one_the_exported_code_makes(index, namespace):
    df = pd.DataFrame(VALUES, index=INDEXES[index])
    df.attrs["source"] = "test"
    before = df.copy()
    fk = show(df, namespace).framekeeper
    rebuilt = {"df": df.copy()}
    exec(fk._maybe_add_initial_normalization_code("").replace(DF_OLD, "df"), rebuilt)  # noqa: S102
    pd.testing.assert_frame_equal(fk.df, rebuilt["df"])
    assert fk.df.attrs == {"source": "test"}
    pd.testing.assert_frame_equal(df, before)
    assert df.index.equals(INDEXES[index])
    # the user's columns follow the index's (their own arrays where pandas
    # shares by copy-on-write)
    for position, label in enumerate(VALUES, start=fk.df.shape[1] - len(VALUES)):
        assert shares(df[label], fk.df.iloc[:, position]) is copy_on_write_is_on()


def copy_on_write_is_on():
    return PANDAS_3 or pd.get_option("mode.copy_on_write") is True


def test_the_levels_of_a_long_index_come_out_as_pandas_makes_them(namespace):
    # long enough to be gathered in parts; levels of every kind, some that
    # pandas must make itself (texts, a time zone, a missing value)
    rows = 400_003
    rng = np.random.default_rng(1)
    pick = rng.integers(0, 3, rows)
    levels = {
        "small": rng.integers(-5, 5, rows).astype("int8"),
        "many": np.arange(rows, dtype="int64") * 7,  # wider codes
        "unsigned": np.array([0, 1, 2**64 - 1], dtype="uint64")[pick],
        "float32": rng.random(rows).round(2).astype("float32"),
        "flag": pick == 1,
        "second": pd.DatetimeIndex(pd.to_datetime(rng.integers(0, 10**6, rows), unit="s")).as_unit("s"),
        "duration": pd.to_timedelta(pick, unit="min"),
        "zoned": pd.date_range("2024-03-31", periods=3, freq="h", tz="Europe/Berlin")[pick],
        "text": np.array(["x", "y", "z"], dtype=object)[pick],
        "missing": np.array([1.5, np.nan, 2.5])[pick],
    }
    index = pd.MultiIndex.from_arrays(list(levels.values()), names=list(levels))
    df = pd.DataFrame({"v": np.arange(rows)}, index=index)
    fk = show(df, namespace).framekeeper
    pd.testing.assert_frame_equal(fk.df, df.reset_index())
    assert shares(df["v"], fk.df["v"]) is copy_on_write_is_on()
    assert not any(shares(index.levels[i], fk.df[name]) for i, name in enumerate(levels))
    assert df.index.equals(index)


def test_show_of_a_series_builds_its_frame_over_the_series_values(namespace):
    series = pd.Series(np.arange(ROWS, dtype="float64"), name="v", index=pd.Index(list("abcdef"), name="key"))
    before = series.copy()
    fk = show(series, namespace).framekeeper
    pd.testing.assert_frame_equal(fk.df, series.to_frame().reset_index())
    assert shares(series, fk.df["v"]) is copy_on_write_is_on()
    pd.testing.assert_series_equal(series, before)


def test_an_untidy_frame_shown_twice_is_held_once(namespace, copy_on_write):
    df, _, _ = _datetime_index()
    first = show(df, namespace).framekeeper
    second = show(df, namespace).framekeeper
    assert first.df is not second.df
    assert shares(first.df["a"], second.df["a"]) is copy_on_write
    assert shares(first.df["b"], df["b"]) is copy_on_write


# a text index or level (pandas' `string` array) -> how the frame gets it
TEXT_INDEXES = {
    "index": ["s"],
    "level": ["s", "k"],
    "second level": ["k", "s"],
}


@pytest.mark.parametrize("levels", TEXT_INDEXES)
def test_a_text_index_becomes_the_column_that_reset_index_gives(levels, namespace):
    df = pd.DataFrame({"s": pd.array(["p", None, "qq"], dtype="string"), "k": [1, 2, 3], "v": [1.5, 2.5, 3.5]})
    df = df.set_index(TEXT_INDEXES[levels])
    wrangler = show(df, namespace)
    fk = wrangler.framekeeper
    pd.testing.assert_frame_equal(fk.df, df.reset_index())
    # a later step gives what its exported code gives
    execute(wrangler, *text_step(ts.LengthOfString))
    assert_no_error(wrangler)
    assert fk.get_current_df()["s_length"].dtype == "Int64"
    assert_export_rebuilds_in_a_fresh_interpreter(fk, df)


# ------------------------------------------------------------- steps

FRAME = pd.DataFrame({
    "n": [1, 2, 3, 4],
    "f": [1.5, np.nan, 3.0, 4.5],
    "s": ["A b", " c,d ", "e,f", "gh"],
    "w": pd.to_datetime(["2024-01-01", "2024-02-01", "2024-03-01", "2024-04-01"]),
})


class PluginCode(Transformation):
    """A step of a plugin that writes its pandas code itself and runs it
    through the base class (`code` with DF_OLD and DF_NEW)."""

    code = ""

    def render(self):
        self.set_title("Plugin step")
        self.set_content()

    def get_description(self):
        return "plugin step"

    def get_code(self):
        return self.code


def kind(target, column="n"):
    def fill(form):
        form.test_set_column_name(column)
        form.test_set_target_dtype(target)
    return Kindshift, fill


def bulk(target, columns, suffix=""):
    def fill(form):
        form.test_set_column_names(columns)
        form.test_set_target_dtype(target)
        form.new_column_name_suffix_input.value = suffix
    return Masskind, fill


def text_step(cls):
    def fill(form):
        form.columns_input.value = ["s"]
    return cls, fill


def split():
    def fill(form):
        form.column_input.value = "s"
        form.pattern_input.value = ","
    return ts.SplitString, fill


def find_and_replace():
    def fill(form):
        form.column_input.value = "s"
        form.find_input.value = "c"
        form.replace_input.value = "C"
    return ts.FindAndReplaceText, fill


def extract():
    def fill(form):
        form.column_input.value = "s"
        form.start_position.value, form.stop_position.value = "0", "1"
    return ts.ExtractText, fill


def custom(code, cls=Freeform):
    def fill(form):
        form.input_.value = code
    return cls, fill


def plugin(code):
    def fill(form):
        form.code = code
    return PluginCode, fill


# step kind -> (form class, how its form is filled)
STEP_KINDS = {
    "to float": kind("float64"),
    "to float32": kind("float32", "n"),
    "to integer": kind("int32"),
    "to text": kind("string"),
    "to category": kind("category", "s"),
    "to boolean": kind("bool"),
    "to datetime": kind("datetime64[ns]", "n"),
    "to object": kind("object", "w"),
    "bulk change": bulk("float32", ["n", "f"]),
    "bulk change into new columns": bulk("string", ["n", "w"], "_text"),
    "lower case": text_step(ts.ToLowercase),
    "upper case": text_step(ts.ToUppercase),
    "title": text_step(ts.ToTitle),
    "capitalize": text_step(ts.Capitalize),
    "strip": text_step(ts.RemoveLeadingAndTrailingWhitespaces),
    "length": text_step(ts.LengthOfString),
    "split": split(),
    "find and replace": find_and_replace(),
    "extract": extract(),
    "column formula": custom("df['twice'] = df['n'] * 2", ColumnFormula),
    "custom: new column": custom("df['m'] = df['n'] * 10"),
    "custom: expression": custom("df.assign(m=1)"),
    "custom: loc write": custom("df.loc[0, 'n'] = 99"),
    "custom: iloc write": custom("df.iloc[0, 0] = 77"),
    "custom: at write": custom("df.at[1, 'f'] = -1.0"),
    "custom: chained write": custom("df['n'].iloc[0] = 1"),
    "custom: fillna in place": custom("df['f'].fillna(0, inplace=True)\npass"),
    "custom: frame fillna in place": custom("df.fillna({'f': 0}, inplace=True)\npass"),
    "custom: augmented assignment": custom("df['n'] += 5"),
    "custom: series write": custom("s = df['f']\ns[2] = 100.0"),
    "custom: drop in place": custom("df.drop(columns=['f'], inplace=True)\npass"),
    "custom: rename in place": custom("df.rename(columns={'n': 'number'}, inplace=True)\npass"),
    "custom: delete column": custom("del df['w']"),
    "custom: new index": custom("df = df.set_index('s')"),
    "plugin: loc write": plugin(f"{DF_OLD}.loc[0, 'n'] = 99\n{DF_NEW} = {DF_OLD}"),
    "plugin: chained write": plugin(f"{DF_OLD}['n'].iloc[1] = 98\n{DF_NEW} = {DF_OLD}"),
    "plugin: series write": plugin(f"s = {DF_OLD}['f']\ns.iloc[0] = -1.0\n{DF_NEW} = {DF_OLD}"),
    "plugin: fillna in place": plugin(f"{DF_OLD}['f'].fillna(0, inplace=True)\n{DF_NEW} = {DF_OLD}"),
    "plugin: augmented assignment": plugin(f"{DF_OLD}['n'] += 1\n{DF_NEW} = {DF_OLD}"),
    "plugin: column assignment": plugin(f"{DF_OLD}['n'] = {DF_OLD}['n'] * 2\n{DF_NEW} = {DF_OLD}"),
    "plugin: new frame": plugin(f"{DF_NEW} = {DF_OLD}.assign(m={DF_OLD}['n'] + 1)"),
}


class Frames:
    """Every frame the interface was given or made, each with a deep copy
    taken when it was first seen."""

    def __init__(self, fk):
        self.fk = fk
        self.seen = []
        self.take()

    def take(self):
        frames = [self.fk._original_df, self.fk.df]
        frames += [step.result["result_df"] for step in self.fk.transformations + self.fk.redo_transformations]
        for frame in frames:
            if frame is not None and not any(frame is known for known, _ in self.seen):
                self.seen.append((frame, frame.copy(deep=True)))

    def assert_unchanged(self, when):
        for frame, copy in self.seen:
            pd.testing.assert_frame_equal(frame, copy, obj=f"a frame after {when}")
        self.take()


def side_view(wrangler):
    stack = wrangler.side_window_outlet._view_stack
    return stack[-1]["view"] if stack else None


def execute(wrangler, cls, fill):
    """Open the form of `cls` as the search opens it, fill and execute it
    with the background worker on; return the form."""
    if issubclass(cls, PluginCode):
        form = PluginCode(framekeeper=wrangler.framekeeper, parent_tabs=wrangler.parent_tabs)
        wrangler.display_transformation(form)
    else:
        wrangler.search.value = [cls]
        form = side_view(wrangler)
    fill(form)
    form.execute_button.click()
    wait_for_asynchronous_calls()
    return form


def assert_no_error(wrangler):
    modal = wrangler.side_window_outlet.__error_modal__
    shown = [getattr(child, "value", "") for child in modal.children]
    assert not any("vireolib-notification-error" in getattr(c, "_dom_classes", ()) for c in modal.children), shown


@pytest.mark.filterwarnings("ignore")  # pandas' own chained-assignment and dtype warnings
@pytest.mark.parametrize("step_kind", STEP_KINDS)
def test_no_step_undo_redo_or_edit_changes_the_users_frame_or_a_history_frame(step_kind, namespace):
    cls, fill = STEP_KINDS[step_kind]
    user_frame = FRAME.copy()
    wrangler = show(user_frame, namespace)
    fk = wrangler.framekeeper
    frames = Frames(fk)
    # a step before, so that the step under test reads a frame of the history
    execute(wrangler, *kind("float32", "f"))
    frames.assert_unchanged("a first step")
    form = execute(wrangler, cls, fill)
    assert fk.transformations[-1] is form, step_kind
    frames.assert_unchanged(step_kind)
    # the same kind once more, on the frame it made (a step that drops a
    # column fails there, and a failed step must leave every frame too)
    execute(wrangler, cls, fill)
    frames.assert_unchanged(f"{step_kind} twice")
    steps = len(fk.transformations)
    wrangler.history_line.undo_icon_button.click()
    wait_for_asynchronous_calls()
    frames.assert_unchanged("undo")
    wrangler.history_line.redo_icon_button.click()
    wait_for_asynchronous_calls()
    frames.assert_unchanged("redo")
    # edit the last step and execute it again
    wrangler.history_line.edit_icon_button.click()
    edited = side_view(wrangler)
    assert edited is fk.transformations[-1]
    edited.execute_button.click()
    wait_for_asynchronous_calls()
    assert len(fk.transformations) == steps
    frames.assert_unchanged("an edit")
    wrangler.history_line.undo_icon_button.click()
    wait_for_asynchronous_calls()
    wrangler.history_line.undo_icon_button.click()
    wait_for_asynchronous_calls()
    frames.assert_unchanged("two undos")
    pd.testing.assert_frame_equal(user_frame, FRAME)


# step kind -> the columns it changes (the others stay shared with its input
# where pandas shares by copy-on-write)
# (pandas 2's `assign` copies every column: the steps whose code calls it
# share only on pandas 3)
ONE_COLUMN_STEPS = {
    "to float": ["n"],
    "to float32": ["n"],
    "to text": ["n"],
    "bulk change": ["n", "f"],
    "bulk change into new columns": [],
    "lower case": [],
    "find and replace": ["s"],
    "extract": ["s"],
    "plugin: column assignment": ["n"],
    "column formula": [],
    "custom: new column": [],
    "custom: loc write": ["n"],
    "custom: augmented assignment": ["n"],
    **({"split": [], "plugin: new frame": []} if PANDAS_3 else {}),
}


@pytest.mark.parametrize("step_kind", ONE_COLUMN_STEPS)
def test_a_step_that_binds_columns_shares_the_others_with_its_input(step_kind, namespace, copy_on_write):
    cls, fill = STEP_KINDS[step_kind]
    user_frame = FRAME.copy()
    wrangler = show(user_frame, namespace)
    fk = wrangler.framekeeper
    execute(wrangler, *kind("float32", "f"))
    before = fk.get_current_df()
    execute(wrangler, cls, fill)
    assert_no_error(wrangler)
    after = fk.get_current_df()
    assert after is not before and fk.transformations[-1].result["result_df"] is after
    for label in before.columns:
        # without copy-on-write a frame of the history shares no column
        # with another (the live export hands each to the user)
        expect_shared = copy_on_write and label not in ONE_COLUMN_STEPS[step_kind]
        assert shares(before[label], after[label]) is expect_shared, label
        assert not shares(after[label], user_frame[label]) or copy_on_write, label


@pytest.mark.parametrize("code", [
    "df.loc[0, 'n'] = 99",
    "df['m'] = df['n'].pipe(double)",
    "df['n'].values.sort()",
    "df['n'].array[0] = 5",
    "np.negative(df['n'].to_numpy(), df['n'].to_numpy())",
])
def test_a_plugin_step_whose_code_may_write_into_shared_columns_runs_on_a_copy(code, namespace):
    from vireolib.helper.panelry import step_input_frame

    def double(series):
        return series * 2

    df = FRAME.copy()
    on = step_input_frame(df, code, "df", {"pd": pd, "np": np, "double": double})
    expect_shared = PANDAS_3 and code.startswith("df.loc")  # copy-on-write guards the indexers
    assert shares(on["n"], df["n"]) is expect_shared
    pd.testing.assert_frame_equal(on, df)


# a write of the user's in the cell after the steps, as pandas users write
USER_WRITES = {
    "loc": "df.loc[0, 'b'] = 5",
    "augmented assignment": "df['b'] *= 2",
    "fillna in place": "df.fillna(0, inplace=True)",
    "iloc": "df.iloc[1, 1] = -7",
}


def undo(wrangler):
    wrangler.history_line.undo_icon_button.click()
    wait_for_asynchronous_calls()


def redo(wrangler):
    wrangler.history_line.redo_icon_button.click()
    wait_for_asynchronous_calls()


@pytest.mark.filterwarnings("ignore")  # pandas' own notes on chained and in-place writes
@pytest.mark.parametrize("through", ["exported variable", "original"])
@pytest.mark.parametrize("write", USER_WRITES)
def test_a_write_of_the_user_reaches_no_other_frame(write, through, namespace, copy_on_write):
    from vireolib.config import set_option

    original = pd.DataFrame({"a": [1, 2, 3], "b": [np.nan, 2.0, 3.0], "s": ["X", "Y", "Z"]})
    pristine = original.copy()
    if through == "original":
        set_option("global.show_live_code_export", False)
    wrangler = show(original, namespace)
    fk = wrangler.framekeeper
    execute(wrangler, *kind("float64", "a"))
    execute(wrangler, *text_step(ts.ToLowercase))
    assert_no_error(wrangler)
    first, second = (step.result["result_df"] for step in fk.transformations)
    written = namespace["df"]
    if through == "original":
        assert written is original
    else:
        # with copy-on-write the live export binds a new frame over the
        # history's columns: the user's writes into it stay there
        assert (written is second) is not copy_on_write
        pd.testing.assert_frame_equal(written, second)
    frames = Frames(fk)
    untouched, first_made = written.copy(), first.copy()

    exec(USER_WRITES[write], {"df": written})  # noqa: S102 - the user's next cell

    assert not written.equals(untouched)
    for frame, copy in frames.seen:
        if frame is not written:
            pd.testing.assert_frame_equal(frame, copy)
    # an edit of the last step runs on the frame before it, as it was made
    wrangler.history_line.edit_icon_button.click()
    side_view(wrangler).execute_button.click()
    wait_for_asynchronous_calls()
    assert_no_error(wrangler)
    pd.testing.assert_frame_equal(fk.get_current_df(), second if written is not second else untouched)
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine)
    # undo to the start, and redo
    undo(wrangler)
    assert fk.get_current_df() is first
    pd.testing.assert_frame_equal(first, first_made)
    undo(wrangler)
    # the history starts from the user's own frame only without copy-on-write
    assert fk.get_current_df() is fk.df and (fk.df is original) is not copy_on_write
    if fk.df is not written:
        pd.testing.assert_frame_equal(fk.df, pristine)
    if written is not original:
        pd.testing.assert_frame_equal(original, pristine)
    assert namespace["df"] is original
    redo(wrangler)
    assert fk.get_current_df() is first
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine)
    redo(wrangler)
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine)
    for frame, copy in frames.seen:
        if frame is not written:
            pd.testing.assert_frame_equal(frame, copy)


# ------------------------------------------- frames the user holds

class ReturnsInput(PluginCode):
    """A plugin step whose result is its input frame, unchanged."""

    def get_result_df(self):
        return self.get_df()


def named(step, name):
    """`step` stored under the new frame name `name`."""
    cls, fill = step

    def fill_named(form):
        fill(form)
        form.new_df_name_input.value = name
    return cls, fill_named


# case -> the steps, the last of which hands back a frame that is held
# elsewhere: a frame of the user's (`other`), the frame they showed under
# another name of theirs (`shown`), the step's input, an earlier step's frame
HANDED_BACK = {
    "custom code binds a frame of the user's": [custom("df = other")],
    "custom expression of a frame of the user's": [custom("other")],
    "column formula binds a frame of the user's": [custom("df = other", ColumnFormula)],
    "custom code binds the shown frame": [custom("df = shown")],
    "custom code binds a frame of the user's after a step": [kind("float64", "a"), custom("df = other")],
    "plugin step returns its input": [(ReturnsInput, lambda form: None)],
    "plugin step returns its input after a data-type change": [kind("float64", "a"),
                                                               (ReturnsInput, lambda form: None)],
    "custom code binds an earlier step's frame": [named(kind("float64", "a"), "first"),
                                                  named(text_step(ts.ToLowercase), "second"),
                                                  custom("second = first")],
    # the code finds the earlier frames as the user's namespace holds them;
    # without copy-on-write that is the history's frame itself
    "custom code writes into an earlier step's frame": [named(kind("float64", "a"), "first"),
                                                        named(text_step(ts.ToLowercase), "second"),
                                                        custom("first.loc[1, 'a'] = 99\nsecond = first")],
    # frames and arrays that the user keeps in their own objects, where no
    # frame of the namespace shows them
    "custom code binds a frame the user keeps in a dict": [custom("df = dfs['train']")],
    "custom code binds a frame the user keeps in a list": [custom("df = frames[0]")],
    "custom code binds a frame the user keeps as an attribute": [custom("df = holder.frame")],
    "custom expression of a frame the user keeps in a dict": [custom("dfs['train']")],
    "custom code builds a frame over the user's array": [custom("df = pd.DataFrame(arr, columns=['a', 'b'])")],
    "custom code builds a frame over the user's array, index and labels": [
        custom("df = pd.DataFrame(arr, index=idx, columns=labels)")],
    "custom code puts its frame into a list of the user's": [custom("frames.append(df)\npass")],
    "custom expression of a column the user keeps in a dict": [custom("dfs['train']['a']")],
    "column formula binds a frame the user keeps in a dict": [custom("df = dfs['train']", ColumnFormula)],
    "column formula takes a column of the user's array": [custom("df['b'] = arr[:, 1]", ColumnFormula)],
}


def users_objects():
    """The user's own objects beside the frame they show: a frame, frames
    kept in a dict, a list and an attribute, and NumPy arrays (values, row
    labels, column labels)."""
    return {
        "other": pd.DataFrame({"a": [10, 20, 30], "s": ["P", "Q", "R"]}),
        "dfs": {"train": pd.DataFrame({"a": [10, 20, 30]})},
        "frames": [pd.DataFrame({"a": [10, 20, 30], "t": [0.5, 1.5, 2.5]})],
        "holder": types.SimpleNamespace(frame=pd.DataFrame({"a": [10, 20, 30]})),
        "arr": np.array([[10, 1], [20, 2], [30, 3]]),
        "idx": np.array([5, 6, 7]),
        "labels": np.array(["a", "b"], dtype=object),
    }


def write_into(frames):
    for frame in frames:
        frame.loc[0, "a"] = -1
    return frames


def users_next_cell(objects):
    """The user writes into every frame and array of `users_objects` (and
    other frames of `objects`), as their next cell would; returns the frames
    written into."""
    frames = [value for value in objects.values() if isinstance(value, pd.DataFrame)]
    frames += [*objects["dfs"].values(), *objects["frames"], objects["holder"].frame]
    objects["arr"][0, :] = -1
    objects["idx"][0] = -1
    objects["labels"][0] = "written"
    return write_into(frames)


@pytest.mark.parametrize("case", HANDED_BACK)
def test_a_frame_held_elsewhere_never_becomes_a_frame_of_the_history(case, namespace, copy_on_write):
    """Whatever object a step hands back, the history records a frame of its
    own: the user going on with their frames (the ones they hold, the one
    they showed, the ones the live export bound, the frames and arrays they
    keep in a dict, a list, an attribute) leaves every frame of the history
    as it was made, through a later step and undo to the start.
    Without copy-on-write (pandas 2 by default) the frame the user showed and
    the frames the live export binds are the history's own by design: a write
    of the user's into one of them reaches it there."""
    if "writes into" in case and not copy_on_write:
        pytest.skip("without copy-on-write the code writes into the frame the live export bound, as the cell does")
    shown = pd.DataFrame({"a": [1, 2, 3], "s": ["X", "Y", "Z"]})
    pristine = shown.copy()
    wrangler = show(shown, namespace)
    namespace.update(users_objects(), shown=shown)
    as_they_were = copy.deepcopy({name: value for name, value in namespace.items() if name != "df"})
    namespace["pd"] = pd
    fk = wrangler.framekeeper
    history, made = [], []  # every frame of the history, and a copy as it was made

    def take():
        for frame in [fk.df] + [step.result["result_df"] for step in fk.transformations]:
            if not any(frame is known for known in history):
                history.append(frame)
                made.append(frame.copy(deep=True))

    take()
    for cls, fill in HANDED_BACK[case]:
        execute(wrangler, cls, fill)
        assert_no_error(wrangler)
        take()
    assert len(fk.transformations) == len(HANDED_BACK[case])
    assert len(history) == len(fk.transformations) + 1

    held = []  # the frames the user wrote into

    def assert_history_unchanged(when):
        for position, (frame, as_made) in enumerate(zip(history, made)):
            if not copy_on_write and any(frame is written for written in held):
                continue
            pd.testing.assert_frame_equal(frame, as_made, obj=f"frame {position} of the history after {when}")

    assert_history_unchanged("the steps")
    # the user's next cell writes into every frame and array of their own,
    held += users_next_cell({name: namespace[name] for name in as_they_were})
    assert_history_unchanged("the user's writes into their objects")
    # and into the frames the live export bound
    held += write_into([value for name, value in namespace.items()
                        if name not in as_they_were and isinstance(value, pd.DataFrame)])
    assert_history_unchanged("the user's writes into the exported frames")
    # another step, and undo it: the step before is current as it was made
    execute(wrangler, *kind("float32", "a"))
    assert_no_error(wrangler)
    undo(wrangler)
    assert fk.get_current_df() is history[-1]
    assert_history_unchanged("a step and its undo")
    # the exported code, run afresh on the user's objects as they were, makes
    # the frame as the step made it (without copy-on-write the live export
    # bound the current frame itself, which the user wrote into)
    assert_export_rebuilds_in_a_fresh_interpreter(fk, pristine, expected=made[-1], **as_they_were)
    while fk.transformations:
        undo(wrangler)
    if copy_on_write or fk.df is not shown:
        pd.testing.assert_frame_equal(fk.get_current_df(), pristine)
    assert_history_unchanged("undo to the start")
