import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from framekeeper_fakes import FakeStep, run_step
from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_NEW, DF_OLD

FLAGS = (
    "_converted_to_frame",
    "_flattened_columns",
    "_did_reset_index",
    "_turned_column_names_into_strings",
    "_renamed_duplicate_columns",
)
F, T = False, True

FLATTEN_LINE = (
    'df.columns = ["_".join([str(index) for index in multi_index]) '
    "for multi_index in df.columns.ravel()]\n"
)
STRINGIFY_LINE = "df.columns = [str(column) for column in df.columns]\n"


def _multiindex_columns():
    return pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("sales", 2020), ("sales", 2021)]))


def _numpy_string_labels():
    df = pd.DataFrame([[1, 2]])
    df.columns = pd.Index([np.str_("a"), np.str_("a")], dtype=object)
    return df


# name, frame factory, flags, resulting labels, initial code (frame named "df")
NORMALIZATION_CASES = [
    ("tidy", lambda: pd.DataFrame({"a": [1, 2]}), (F, F, F, F, F), ["a"], ""),
    (
        "duplicate labels",
        lambda: pd.DataFrame([[1, 2, 3]], columns=["a", "a", "a_2"]),
        (F, F, F, F, T),
        ["a", "a_2", "a_2_2"],
        "df.columns = ['a', 'a_2', 'a_2_2']\n",
    ),
    (
        "number and text label",
        lambda: pd.DataFrame([[1, 2]], columns=[1, "1"]),
        (F, F, F, T, T),
        ["1", "1_2"],
        STRINGIFY_LINE + "df.columns = ['1', '1_2']\n",
    ),
    ("multiindex columns", _multiindex_columns, (F, T, F, F, F), ["sales_2020", "sales_2021"], FLATTEN_LINE),
    (
        "named integer index",
        lambda: pd.DataFrame({"a": [1, 2, 3]}, index=pd.Index([10, 20, 30], name="id")),
        (F, F, T, F, F),
        ["id", "a"],
        "df = df.reset_index()\n",
    ),
    ("named series", lambda: pd.Series([1, 2], name="x"), (T, F, F, F, F), ["x"], "df = df.to_frame()\n"),
    (
        "unnamed series with text index",
        lambda: pd.Series([1, 2], index=["r", "s"]),
        (T, F, T, T, F),
        ["index", "0"],
        "df = df.to_frame()\ndf = df.reset_index()\n" + STRINGIFY_LINE,
    ),
    (
        "index named like a column",
        lambda: pd.DataFrame({"a": [1, 2]}, index=pd.Index(["x", "y"], name="a")),
        (F, F, T, F, T),
        ["a", "a_2"],
        "df = df.reset_index(allow_duplicates=True)\ndf.columns = ['a', 'a_2']\n",
    ),
    (
        "index named like a column on a frame that forbids repeated labels",
        lambda: pd.DataFrame({"a": [1, 2]}, index=pd.Index(["x", "y"], name="a")).set_flags(
            allows_duplicate_labels=False),
        (F, F, T, F, T),
        ["a", "a_2"],
        "df = df.set_flags(allows_duplicate_labels=True).reset_index(allow_duplicates=True)\n"
        "df.columns = ['a', 'a_2']\n",
    ),
    (
        "index column and text index",
        lambda: pd.DataFrame({"index": [1, 2]}, index=["r", "s"]),
        (F, F, T, F, F),
        ["level_0", "index"],
        "df = df.reset_index()\n",
    ),
    (
        "index and level_0 columns taken",
        lambda: pd.DataFrame({"index": [1], "level_0": [2]}, index=["r"]),
        (F, F, T, F, T),
        ["level_0", "index", "level_0_2"],
        "df = df.reset_index(allow_duplicates=True)\ndf.columns = ['level_0', 'index', 'level_0_2']\n",
    ),
    ("numpy string labels", _numpy_string_labels, (F, F, F, F, T), ["a", "a_2"], "df.columns = ['a', 'a_2']\n"),
]


@pytest.mark.parametrize(
    "make, flags, labels, code", [c[1:] for c in NORMALIZATION_CASES], ids=[c[0] for c in NORMALIZATION_CASES]
)
def test_initial_normalization_and_its_code_rebuild_the_same_frame(make, flags, labels, code):
    original = make()
    untouched = original.copy()
    fk = Framekeeper(original, {"df": original}, df_name="df")

    assert tuple(getattr(fk, f) for f in FLAGS) == flags
    assert fk._df_was_normalized() == any(flags)
    assert list(fk.df.columns) == labels
    assert fk._original_df is original
    # the caller's frame is never changed
    if isinstance(original, pd.Series):
        pd.testing.assert_series_equal(original, untouched)
    else:
        assert_frame_equal(original, untouched)
        assert list(original.columns) == list(untouched.columns)

    exported = fk.get_transformations_code()
    assert exported == code
    assert "np.str_" not in exported
    namespace = {"df": untouched.copy(), "pd": pd}
    exec(exported, namespace)
    assert_frame_equal(namespace["df"], fk.df)
    assert fk._df_needs_normalization(fk.df) is False


def test_tidy_frame_is_not_copied():
    df = pd.DataFrame({"a": np.arange(5)})
    filtered = df[df.a > 2]  # integer index 3, 4: valid, must not be reset
    copy_on_write = int(pd.__version__.split(".")[0]) >= 3 or pd.get_option("mode.copy_on_write") is True
    for frame in (df, filtered):
        fk = Framekeeper(frame, {"x": 1})
        # with copy-on-write a new frame over the same columns (the user's
        # writes into their frame stay there), else the frame itself
        assert (fk.df is frame) is not copy_on_write
        assert np.shares_memory(fk.df["a"].to_numpy(), frame["a"].to_numpy())
        assert_frame_equal(fk.df, frame)
        assert "index" not in fk.df.columns
        assert fk._maybe_add_initial_normalization_code("") == ""


@pytest.mark.parametrize(
    "index, valid",
    [
        (pd.RangeIndex(3), True),
        (pd.Index([10, 20, 30]), True),
        (pd.Index([1, 2, 3], dtype="int32"), True),
        (pd.Index([1, 2, 3], dtype="uint8"), True),
        (pd.Index([1, 2, 3], dtype="uint64"), True),
        (pd.RangeIndex(3, name="id"), False),
        (pd.Index([10, 20, 30], name="id"), False),
        (pd.Index([1.0, 2.0, 3.0]), False),
        # (object on pandas 2, str on pandas 3: both environments run it)
        pytest.param(pd.Index(["a", "b", "c"]), False, marks=pytest.mark.each_environment),
        (pd.Index([True, False, True]), False),
        (pd.Index([1, 2, 3], dtype="Int64"), False),
        (pd.date_range("2024-01-01", periods=3), False),
        (pd.date_range("2024-01-01", periods=3, tz="UTC"), False),
        (pd.timedelta_range("1D", periods=3), False),
        (pd.MultiIndex.from_tuples([(1, 2), (3, 4), (5, 6)]), False),
    ],
    ids=["range", "integers", "int32", "uint8", "uint64", "named range", "named integers", "floats", "texts",
         "truth values", "Int64", "dates", "dates in UTC", "time spans", "two levels"],
)
def test_row_index_validity(index, valid):
    df = pd.DataFrame({"a": [1, 2, 3]}, index=index)
    fk = Framekeeper(pd.DataFrame({"a": [1]}), {"x": 1})
    assert fk._is_valid_df_index(df) is valid
    if not valid:
        assert fk._df_needs_normalization(df) is True


@pytest.mark.parametrize(
    "labels, expected",
    [
        (["a", "a", "a"], ["a", "a_2", "a_3"]),
        (["a", "a", "a_2"], ["a", "a_2", "a_2_2"]),
        (["a_2", "a", "a"], ["a_2", "a", "a_3"]),
        (["b", "c"], ["b", "c"]),
    ],
)
def test_create_unique_column_names(labels, expected):
    fk = Framekeeper(pd.DataFrame({"a": [1]}), {"x": 1})
    assert fk.create_unique_column_names(labels) == expected
    assert fk.has_duplicate_list_entries(labels) == (labels != expected)


# ---------------------------------------------------------------- per step ---


def _fk():
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4]})
    return Framekeeper(df, {"df": df}, df_name="df")


def test_tidy_step_result_is_left_untouched():
    fk = _fk()
    step = run_step(fk, f"{DF_NEW} = {DF_OLD}[['a']]", description="Select a")
    frame = step.result["result_df"]
    fk.update_transformation(step)
    # the history's own frame object over the step's columns, as the step made them
    recorded = step.result["result_df"]
    assert recorded is not frame
    assert_frame_equal(recorded, frame)
    assert np.shares_memory(recorded["a"].to_numpy(), frame["a"].to_numpy())
    assert step.result["code"] == f"{DF_NEW} = {DF_OLD}[['a']]"
    assert step.result["description"] == "Select a"
    assert all(not getattr(fk, name)(step.result) for name in (
        "_maybe_convert_series_to_frame_new",
        "_maybe_flatten_columns_new",
        "_maybe_reset_index_new",
        "_maybe_turn_column_names_into_strings_new",
        "_maybe_rename_duplicate_column_names_new",
    ))


def test_step_result_with_number_and_text_label_gets_two_lines_and_one_suffix():
    fk = _fk()
    produced = pd.DataFrame([[1, 2]], columns=[0, "0"])
    step = FakeStep(produced, code="CODE", description="Made it")
    fk.update_transformation(step)

    assert step.result["code"] == (
        "CODE"
        f"\n{DF_NEW}.columns = [str(column) for column in {DF_NEW}.columns]"
        f"\n{DF_NEW}.columns = ['0', '0_2']"
    )
    assert step.result["description"] == "Made it and, afterwards, normalized dataframe"
    assert list(step.result["result_df"].columns) == ["0", "0_2"]
    assert step.result["result_df"] is not produced
    assert list(produced.columns) == [0, "0"]
    assert list(step.result.keys()) == [
        "result_df", "description", "code", "type", "old_df_name", "new_df_name", "preview_columns_selection"
    ]


@pytest.mark.parametrize(
    "code",
    [
        f"{DF_NEW} = {DF_OLD}['a']",  # a Series
        f"{DF_NEW} = {DF_OLD}.set_index('a')",  # named index
        f"{DF_NEW} = {DF_OLD}.set_index('a', drop=False)",  # index named like a column
        f"{DF_NEW} = {DF_OLD}.groupby('a').agg(['min', 'max'])",  # multiindex columns, named index
        f"{DF_NEW} = pd.concat([{DF_OLD}, {DF_OLD}], axis=1)",  # duplicate labels
        f"{DF_NEW} = {DF_OLD}.T",  # integer labels
        f"{DF_NEW} = {DF_OLD}.groupby(['a', 'b']).size()",  # series with a row multiindex
    ],
    ids=["series", "named index", "index like column", "groupby agg", "duplicates", "transpose", "size"],
)
def test_exported_code_rebuilds_each_normalised_step_result(code):
    fk = _fk()
    original = fk.df.copy()
    step = run_step(fk, code, new_df_name="df2")
    fk.update_transformation(step)
    result = fk.get_current_df()
    assert fk._df_needs_normalization(result) is False
    assert step.result["description"].endswith(" and, afterwards, normalized dataframe")

    namespace = {"df": original, "pd": pd, "np": np}
    exec(fk.get_transformations_code(), namespace)
    assert_frame_equal(namespace["df2"], result)


def test_a_failing_normalisation_step_propagates_and_keeps_earlier_changes(monkeypatch):
    fk = _fk()
    step = FakeStep(pd.Series([1, 2], name="s").rename_axis("i"), code="C", description="D")

    def broken(result):
        raise RuntimeError("boom")

    monkeypatch.setattr(fk, "_maybe_turn_column_names_into_strings_new", broken, raising=False)
    with pytest.raises(RuntimeError, match="boom"):
        fk.update_transformation(step)
    assert list(step.result["result_df"].columns) == ["i", "s"]  # converted and reset
    assert step.result["description"] == "D"
    assert fk.transformations == []
