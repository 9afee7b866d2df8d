"""The one lookup from a column label to its columns' positions."""
import numpy as np
import pandas as pd
import pytest

from vireolib._labels import label_at, own_label, positions_of, positions_of_each, same_columns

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
