"""Passes over an object column that the background worker makes in pieces
(so that the kernel's thread runs between them) give what the one pandas
call they stand for gives."""
import re

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib import _pieces
from vro_testing import find_widgets as find

_rng = np.random.default_rng(0)
COLUMNS = {
    "texts with missing values": ["a", "b", "c", None, "b", np.nan, "a"] * 5 + ["z"],
    # equal values of other types (1, True, 1.0) are one value, under the first seen
    "mixed values": [1, True, 1.0, "1", 2, 2.0, False, 0, None] * 4,
    # many equal counts: the order of ties is pandas' own
    "ties": [f"v{k}" for k in _rng.integers(0, 30, 500)],
    "only missing values": [None] * 20,
    "one piece": ["x", "y", "x"],
}


@pytest.fixture
def small_pieces(monkeypatch):
    monkeypatch.setattr(_pieces, "PIECE_ROWS", 7)


@pytest.mark.parametrize("values", COLUMNS.values(), ids=COLUMNS)
def test_value_counts_in_pieces_are_pandas_value_counts(small_pieces, values):
    column = pd.Series(values, dtype=object, name="col", index=range(100, 100 + len(values)))
    expected = column.value_counts(dropna=True)
    counted = _pieces.value_counts(column)
    pd.testing.assert_series_equal(counted, expected)
    assert [type(v) for v in counted.index] == [type(v) for v in expected.index]


@pytest.mark.parametrize("values, as_texts", [
    (["a"] * 20 + [1, 2.5], False),  # texts in some pieces, numbers in another
    ([None] * 20 + ["a"], False),
    (["a"] * 20 + [[1, 2]], True),  # a list in the last piece only
    ([("a",)] * 20 + [{"k": 1}], True),
])
def test_hashable_values_reads_every_piece(small_pieces, values, as_texts):
    from augurix._score import hashable_values

    column = pd.Series(values, dtype=object)
    result = hashable_values(column)
    assert (result is not column) == as_texts
    if as_texts:
        assert result.iloc[-1] == str(values[-1]) and result.iloc[0] == values[0]


def test_text_summary_counted_in_pieces_on_the_worker(monkeypatch):
    """The summary of a text column longer than a piece, built by the
    background worker, lists pandas' value counts in pandas' order."""
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(_pieces, "PIECE_ROWS", 300)
    values = [None if k % 10 == 0 else f"t{k % 37}" for k in _rng.integers(0, 10**6, 2000)]
    df = pd.DataFrame({"txt": pd.Series(values, dtype=object)})
    view = vro.column_summary(df, "txt")
    wait_for_asynchronous_calls()
    (tab,) = find(view, lambda w: isinstance(w, widgets.Tab))
    _, table = [w.outputs[0]["data"]["text/html"] for w in find(tab.children[0], lambda w: isinstance(w, widgets.Output))]
    shown = re.findall(r">(t\d+)</td>", table)
    assert shown == list(df["txt"].value_counts().index[:len(shown)]) and len(shown) == 10
