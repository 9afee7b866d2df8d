"""The one lookup from a column label to its columns' positions."""
import numpy as np
import pandas as pd
import pytest

from vireolib._labels import (InnerLabel, column_code_at, columns_by_position, label_at, label_text, own_label,
                              positions_of, positions_of_each, same_columns, same_label_positions)

NAN_A, NAN_B = np.nan, float("nan")


@pytest.mark.parametrize("columns, label, expected", [
    (pd.Index(["z", ("a", None), "c"], dtype=object), ("a", None), [1]),
    (pd.Index(["z", "dup", "dup", ("a", NAN_A)], dtype=object), ("a", float("nan")), [3]),
    (pd.Index(["z", "dup", "dup", ("a", NAN_A)], dtype=object), "dup", [1, 2]),
    (pd.Index([None, "b", "c"], dtype=object), None, [0]),
    (pd.Index([NAN_A, "b", NAN_B], dtype=object), np.float64("nan"), [0, 2]),
    (pd.Index([pd.NaT, "b"], dtype=object), np.datetime64("NaT"), [0]),
    (pd.Index([0, False, 0.0, "b"], dtype=object), 0, [0]),
    (pd.Index([0, False, 0.0, "b"], dtype=object), False, [1]),
    (pd.Index([0, False, 0.0, "b"], dtype=object), np.float64(0), [2]),
    (pd.Index([1, "b", True, 1.0], dtype=object), True, [2]),
    (pd.Index([1.0, 2.5]), 1, [0]),  # no column labelled 1: the one equal to it
    (pd.Index([1, 2]), np.int64(2), [1]),
    (pd.MultiIndex.from_tuples([("g", "x"), ("g", "x"), ("h", "y"), ("h", "z")]), ("h", "y"), [2]),
    (pd.MultiIndex.from_tuples([("g", "x"), ("g", "x"), ("h", "y"), ("h", "z")]), ("g", "x"), [0, 1]),
    (pd.Index(["a", "b"]), "c", []),
], ids=["tuple None", "tuple NaN", "repeat", "None", "NaN objects", "NaT", "0", "False", "0.0", "True",
        "int for float", "numpy int", "two levels", "two levels repeated", "missing"])
def test_a_label_finds_the_columns_that_carry_it(columns, label, expected):
    assert positions_of(columns, label) == expected
    assert positions_of_each(columns, [label] * 4) == [expected] * 4
    if expected:
        assert same_columns(columns, label, own_label(columns, label))
        assert positions_of(columns, label_at(columns, expected[0])) == expected


@pytest.mark.parametrize("columns", [
    pd.Index([NAN_A, "b", NAN_B, 0, False, 0.0, None, pd.NA, pd.NaT], dtype=object),
    pd.Index(["z", "dup", ("a", None), "dup", ("a", None), [1], [1]], dtype=object),
    pd.MultiIndex.from_tuples([("g", "x"), ("h", "y"), ("g", "x")]),
], ids=["missing and alike", "repeats, tuples and lists", "two levels"])
def test_the_columns_that_share_a_label_are_those_its_lookup_finds(columns):
    assert same_label_positions(columns) == [positions_of(columns, label) for label in columns]


def test_columns_taken_by_position_are_the_users_own():
    df = pd.DataFrame(np.arange(12.0).reshape(3, 4), columns=["a", "b", "a", "c"], index=[5, 5, 6])
    df["t"] = ["x", "y", "z"]
    taken = columns_by_position(df, [2, 4, 1])
    assert list(taken.columns) == ["a", "t", "b"] and taken.index.equals(df.index)
    assert taken.iloc[:, 1].tolist() == ["x", "y", "z"]
    for at, position in enumerate([2, 1]):
        assert np.shares_memory(taken.iloc[:, [0, 2][at]].to_numpy(), df.iloc[:, position].to_numpy())


@pytest.mark.parametrize("columns", [
    pd.Index([NAN_A, "b", NAN_B, 0, False, 0.0, None, pd.NaT, 1.5, ("a", None), ("t", 2)], dtype=object),
    pd.Index(["z", "dup", "dup", ("a", NAN_A), "c"], dtype=object),
    pd.Index([True, False]),
    pd.Index([1.5, np.nan, 2.5]),
    pd.MultiIndex.from_tuples([("g", "x"), ("h", "y"), ("g", "x"), ("t", 1)]),
], ids=["missing and alike", "repeats and tuples", "truth values", "NaN in a float index", "two levels"])
def test_the_code_of_a_column_at_a_position_takes_that_column(columns):
    """The code written after a frame's name takes the column at the
    position alone, whatever pandas reads its label as; a plain label that
    names one column is written as itself."""
    df = pd.DataFrame(np.arange(3.0 * len(columns)).reshape(3, -1)).set_axis(columns, axis=1)
    for position in range(len(columns)):
        code = column_code_at(columns, position)
        taken = eval("df" + code, {"df": df, "nan": np.nan})
        assert isinstance(taken, pd.Series) and taken.tolist() == df.iloc[:, position].tolist(), code
        label = label_at(columns, position)
        if isinstance(label, str) and len(positions_of(columns, label)) == 1:
            assert code == f"[{label!r}]"


@pytest.mark.parametrize("label, text", [
    ((np.int64(1), np.int64(0)), "(1, 0)"),
    ((np.str_("g"), np.float64(1.5), np.bool_(True)), "('g', 1.5, True)"),
    ((np.float32(0.1), (np.uint8(2),)), "(0.1, (2,))"),
    (("a", None, float("nan"), pd.Timestamp("2020-01-02")), "('a', None, nan, Timestamp('2020-01-02 00:00:00'))"),
    (np.int64(3), "3"),
    (np.str_("it's"), "it's"),
    (None, "None"),
    (InnerLabel(0, (np.int64(2), "x")), "(2, 'x')"),
], ids=["numpy integers", "numpy text, float, truth value", "float32 and a nested tuple", "Python parts",
        "numpy integer", "numpy text", "None", "a view's own label"])
def test_a_label_is_written_as_python_writes_its_parts(label, text):
    assert label_text(label) == text
    if isinstance(label, InnerLabel):
        assert str(label) == format(label) == f"{label}" == text
