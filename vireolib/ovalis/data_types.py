"""Data-type tests of the exploration views; each takes one column (a Series)."""
import numpy as np
import pandas as pd
from pandas.api import types as _types


def is_dtype_timedelta(series):
    """True for a timedelta column."""
    return _types.is_timedelta64_dtype(series.dtype)


# rows of a long column looked at first when counting its distinct values
_HEAD_ROWS = 10_000


def count_distinct_up_to(series, limit):
    """The number of distinct non-missing values of a column, counted up to
    `limit` (a column with more gives `limit`). Numbers and naive datetimes are
    compared with the values found so far instead of hashing the column; a
    long column whose first rows already hold `limit` values is not read on."""
    if len(series) > _HEAD_ROWS and _count_distinct_up_to(series.iloc[:_HEAD_ROWS], limit) >= limit:
        return limit
    return _count_distinct_up_to(series, limit)


def _count_distinct_up_to(series, limit):
    dtype = series.dtype
    if not (isinstance(dtype, np.dtype) and dtype.kind in "iufmM"):
        return min(series.nunique(dropna=True), limit)
    values = series.to_numpy()
    if dtype.kind in "fmM":
        values = values[~series.isna().to_numpy()]
    count = 0
    while values.size and count < limit:
        values = values[values != values[0]]
        count += 1
    return count


def is_binary(series):
    """True for a boolean column, or a column with exactly two distinct non-missing values."""
    if _types.is_bool_dtype(series.dtype):
        return True
    try:
        return count_distinct_up_to(series, 3) == 2
    except TypeError:  # unhashable values (lists, dicts)
        return False


def is_numeric(series):
    """True for a numeric (not boolean) column."""
    return _types.is_numeric_dtype(series.dtype) and not _types.is_bool_dtype(series.dtype)


def is_object(series):
    """True for a column of Python objects, text, or categories."""
    dtype = series.dtype
    return (
        _types.is_object_dtype(dtype)
        or _types.is_string_dtype(dtype)
        or isinstance(dtype, pd.CategoricalDtype)
    )


__all__ = ["count_distinct_up_to", "is_dtype_timedelta", "is_binary", "is_numeric", "is_object"]
