"""Data-type tests of the exploration views; each takes one column (a Series)."""
import numpy as np
import pandas as pd
from pandas.api import types as _types


def is_dtype_timedelta(series):
    """True for a timedelta column."""
    return _types.is_timedelta64_dtype(series.dtype)


def is_binary(series):
    """True for a boolean column, or a column with exactly two distinct non-missing values."""
    if _types.is_bool_dtype(series.dtype):
        return True
    if isinstance(series.dtype, np.dtype) and series.dtype.kind in "iuf":
        # numbers: two comparisons instead of hashing the column
        values = series.to_numpy()
        values = values[~np.isnan(values)] if series.dtype.kind == "f" else values
        if values.size == 0:
            return False
        others = values[values != values[0]]
        return others.size > 0 and bool((others == others[0]).all())
    try:
        return series.nunique(dropna=True) == 2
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


__all__ = ["is_dtype_timedelta", "is_binary", "is_numeric", "is_object"]
