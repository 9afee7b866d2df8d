"""Long passes over a column of Python objects, in pieces.

pandas counts, hashes and types the values of an object column with the
interpreter held (the GIL): one pass over 10^7 texts holds it for most of a
second. On the background worker that pass would hold the kernel's own
thread as long, and with it the cell that runs meanwhile (even the kernel's
reply that the cell has ended). These functions make the same pass over
pieces of `PIECE_ROWS` rows and, between two pieces, give the interpreter to
the threads that wait for it, so that no thread waits longer than one piece.
Their results are those of the one pandas call they stand for.
"""
import time

import pandas as pd

# rows of one piece: a few ms of hashing texts on a slow core
PIECE_ROWS = 50_000
# seconds the thread sleeps between two pieces: long enough for a waiting
# thread to take the interpreter (a sleep of 0 gives it back at once)
PAUSE = 0.0002
# pandas 3 sorts value counts stably (equal counts in the order of first
# appearance), pandas 2 by its quicksort
_STABLE_SORT = int(pd.__version__.split(".")[0]) >= 3


def pieces(series):
    """The consecutive pieces of `series` (itself when it is one piece),
    with a pause before each piece after the first."""
    if len(series) <= PIECE_ROWS:
        yield series
        return
    for start in range(0, len(series), PIECE_ROWS):
        if start:
            time.sleep(PAUSE)
        yield series.iloc[start:start + PIECE_ROWS]


def value_counts(series):
    """`series.value_counts(dropna=True)` of an object column, counted in
    pieces: the same values in the same order (pandas sorts the counts of
    the values in the order of their first appearance, as they come here
    too), the same names."""
    if len(series) <= PIECE_ROWS:
        return series.value_counts(dropna=True)
    counted = [piece.value_counts(dropna=True, sort=False) for piece in pieces(series)]
    time.sleep(PAUSE)
    # equal values of different pieces are one group, under the first one seen
    # (grouped without names: pandas looks an index named by a number up
    # in the series as a position)
    combined = pd.concat(counted)
    combined.index = combined.index.rename(None)
    whole = combined.rename(None).groupby(level=0, sort=False).sum()
    # (pandas 3 reads the texts of the grouped labels as its text type)
    index = pd.Index(whole.index, dtype=counted[0].index.dtype, name=counted[0].index.name, tupleize_cols=False)
    whole = pd.Series(whole.to_numpy(), index=index, name=counted[0].name)
    # as pandas sorts them: a stable sort from pandas 3 on
    return whole.sort_values(ascending=False, kind="stable" if _STABLE_SORT else "quicksort")


def inferred_types(series):
    """The types pandas' `infer_dtype(skipna=True)` tells of the pieces of
    an object column (one for a short column)."""
    from pandas.api.types import infer_dtype

    return {infer_dtype(piece, skipna=True) for piece in pieces(series)}


def all_hash(series):
    """Whether every value of an object column can be hashed (pandas'
    `unique` of each piece raises no TypeError)."""
    try:
        for piece in pieces(series):
            pd.unique(piece)
    except TypeError:
        return False
    return True
