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


# ------------------------------------------------- columns held by pyarrow ---
# Where pyarrow is installed, pandas holds columns in it (`convert_dtypes(
# dtype_backend="pyarrow")`, `read_parquet`, `pd.ArrowDtype`). The views
# compute on the numpy kind that holds the same values: numbers, truth
# values, times and durations as numpy arrays (nullable arrays where values
# are missing), texts as pandas' text kind, dictionaries as categories, and
# the rest (decimals, bytes, times of day, lists, structs) as Python objects,
# as such columns are held without pyarrow. A column of a numpy kind is never
# copied.

# Texts are held by pyarrow either way: the views take them as pandas 3's
# `str` holds them (pandas 2.2: "pyarrow_numpy"), whose results are numpy's
# (counts, truth values, NaN for missing), the same values without a copy.
_TEXT = pd.StringDtype("pyarrow", na_value=np.nan) if pd.__version__ >= "3" else pd.StringDtype("pyarrow_numpy")


def is_arrow_backed(dtype):
    """True for the data type of a column that pyarrow holds (`pd.ArrowDtype`)
    and for texts held by pyarrow with pandas' NA for missing values
    ("string[pyarrow]")."""
    if isinstance(dtype, pd.StringDtype):
        return dtype.storage == "pyarrow" and dtype.na_value is pd.NA
    return isinstance(dtype, pd.ArrowDtype)


def numpy_backed(data):
    """`data` (a DataFrame or Series) with each column that pyarrow holds
    turned into the numpy kind that holds its values (see above); `data`
    itself where none is. A frame records the data types its changed
    columns had (`vireolib.ovalis.utils.given_dtype` reads them), and so do
    the frames derived from it."""
    from vireolib.ovalis.utils import DTYPES_ATTRS_KEY

    if isinstance(data, pd.Series):
        if not is_arrow_backed(data.dtype):
            return data
        held, given = _numpy_column(data), [(data.name, str(data.dtype))]
    elif isinstance(data, pd.DataFrame):
        positions = [at for at, dtype in enumerate(data.dtypes) if is_arrow_backed(dtype)]
        if not positions:
            return data
        held, given = data.copy(deep=False), []
        for at in positions:
            column = data.iloc[:, at]
            held.isetitem(at, _numpy_column(column))
            given.append((data.columns[at], str(column.dtype)))
    else:
        return data
    # (data types as texts: every frame derived from this one copies its attrs)
    held.attrs = {**data.attrs, DTYPES_ATTRS_KEY: [*data.attrs.get(DTYPES_ATTRS_KEY, ()), *given]}
    return held


_MASKED_NUMBERS = {"i": "Int", "u": "UInt", "b": "boolean"}

# id of a column's pyarrow-held array -> (weak reference to it, the array of
# the numpy kind made of it): the views of one frame turn each of its
# columns once (texts are copied there: pandas holds them as pyarrow's
# large_string). Python objects are made anew each time, not kept.
_HELD = {}


def _numpy_column(column):
    array = column.array
    found = _HELD.get(id(array))
    if found is not None and found[0]() is array:
        held = found[1]
    else:
        held, keep = _numpy_values(array)
        if keep:
            _keep(array, held)
    return pd.Series(held, index=column.index, name=column.name, copy=False)


def _keep(array, held):
    import weakref

    key = id(array)

    def forget(reference):
        if _HELD.get(key, (None,))[0] is reference:
            del _HELD[key]

    try:
        _HELD[key] = (weakref.ref(array, forget), held)
    except TypeError:  # an array that takes no weak reference: not kept
        pass


def _numpy_values(array):
    """The values of the pyarrow-held `array` as the numpy kind holds them,
    and whether they are worth keeping."""
    import pyarrow as pa

    chunked = array.__arrow_array__()
    if isinstance(chunked, pa.Array):
        chunked = pa.chunked_array([chunked])
    arrow_type = chunked.type
    types = pa.types
    if types.is_string(arrow_type) or types.is_large_string(arrow_type):
        return _TEXT.__from_arrow__(chunked), True
    if types.is_dictionary(arrow_type):
        return _categories(chunked, arrow_type), True
    if types.is_boolean(arrow_type) or types.is_integer(arrow_type):
        numpy_dtype = array.dtype.numpy_dtype
        if chunked.null_count == 0:
            return array.to_numpy(dtype=numpy_dtype), True
        kind = "b" if types.is_boolean(arrow_type) else numpy_dtype.kind
        return array.astype(_MASKED_NUMBERS[kind] + ("" if kind == "b" else str(arrow_type.bit_width))), True
    if types.is_floating(arrow_type):
        return array.to_numpy(dtype=np.float64 if arrow_type.bit_width == 64 else np.float32, na_value=np.nan), True
    if types.is_timestamp(arrow_type):
        values = chunked.cast(pa.timestamp(arrow_type.unit)).to_numpy()
        if arrow_type.tz is None:
            return values, True
        return pd.DatetimeIndex(values).tz_localize("UTC").tz_convert(arrow_type.tz).array, True
    if types.is_date(arrow_type):
        try:
            return chunked.cast(pa.timestamp("ns")).to_numpy(), True
        except pa.ArrowInvalid:  # dates beyond the years 1677 to 2262
            return chunked.cast(pa.timestamp("ms")).to_numpy(), True
    if types.is_duration(arrow_type):
        return chunked.to_numpy(), True
    # decimals, bytes, times of day, lists, structs, ...: Python objects
    values = np.empty(len(chunked), dtype=object)
    values[:] = chunked.to_pylist()
    return values, False


def _categories(chunked, arrow_type):
    """The categorical of a dictionary-encoded column: its dictionary's
    values as categories, in their order."""
    import pyarrow as pa

    chunked = chunked.unify_dictionaries()
    if chunked.num_chunks:
        dictionary = chunked.chunk(0).dictionary
    else:
        dictionary = pa.array([], type=arrow_type.value_type)
    codes = np.concatenate([chunk.indices.fill_null(-1).to_numpy(zero_copy_only=False).astype(np.int64)
                            for chunk in chunked.chunks] or [np.empty(0, np.int64)])
    return pd.Categorical.from_codes(codes, categories=pd.Index(dictionary.to_pylist()), ordered=arrow_type.ordered)


__all__ = ["count_distinct_up_to", "is_arrow_backed", "is_dtype_timedelta", "is_binary", "is_numeric",
           "is_object", "numpy_backed"]
