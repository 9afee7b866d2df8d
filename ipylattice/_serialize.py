"""Turning frame cells into JSON-safe values for the browser.

Every value that leaves the kernel is one of: None, bool, int (within the
range a JavaScript number holds exactly), finite float, or str. Everything
else (timestamps, intervals, lists, decimals, huge integers, infinities,
arbitrary objects) is sent as its text.
"""
import datetime as _dt
import math
import numbers

import numpy as np
import pandas as pd

# integers beyond this lose digits in a JavaScript number: send them as text
_MAX_SAFE_INT = 2**53 - 1
# a single cell never ships more text than this
MAX_CELL_TEXT = 10_000


def _text(value):
    try:
        text = str(value)
    except Exception:  # a broken __str__ must not break the grid
        text = object.__repr__(value)
    if len(text) > MAX_CELL_TEXT:
        text = text[:MAX_CELL_TEXT] + "…"
    return text


def cell_to_json(value):
    """One cell as a JSON-safe value."""
    if value is None:
        return None
    if isinstance(value, str):
        return _text(value)
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, (int, np.integer)):
        number = int(value)
        return number if -_MAX_SAFE_INT <= number <= _MAX_SAFE_INT else str(number)
    if isinstance(value, (float, np.floating)):
        number = float(value)
        if math.isnan(number):
            return None
        if math.isinf(number):
            return "inf" if number > 0 else "-inf"
        return number
    if value is pd.NaT or value is pd.NA:
        return None
    if isinstance(value, (pd.Timestamp, _dt.datetime, _dt.date, _dt.time, pd.Timedelta, _dt.timedelta)):
        return _text(value)
    if isinstance(value, numbers.Number):
        # complex, Decimal, fractions: their text is what the user expects
        try:
            if isinstance(value, numbers.Real) and math.isnan(value):
                return None
        except (TypeError, ValueError):
            pass
        return _text(value)
    return _text(value)


def column_to_json(values):
    """A list of cells (one column block) as JSON-safe values."""
    return [cell_to_json(v) for v in values]


def _text_or_cell(values):
    # the common case, a column of short texts, as it is: told by the set of
    # the values' types and their greatest length, both counted in C
    if set(map(type, values)) <= {str} and max(map(len, values), default=0) <= MAX_CELL_TEXT:
        return values
    # else without the type tests of cell_to_json for the short texts
    return [v if type(v) is str and len(v) <= MAX_CELL_TEXT else cell_to_json(v) for v in values]


# numpy 2 has string functions in C; numpy 1's np.char calls Python per value
STRING_UFUNCS = int(np.__version__.split(".")[0]) >= 2


# the two digits of each number below 100, as characters
_DIGIT_PAIRS = np.array([f"{k:02d}" for k in range(100)], dtype="<U2").view("<u4").reshape(100, 2)


def _second_texts(seconds):
    """The texts "YYYY-MM-DD HH:MM:SS" of whole seconds since 1970 (an int64
    array); None when a year is not of four digits."""
    chars = _second_chars(seconds)
    return None if chars is None else chars.view("<U19").ravel().tolist()


def _second_chars(seconds):
    """The characters of `_second_texts`, one row of 19 per value, laid out
    from the calendar date of each day (the civil-from-days algorithm of
    H. Hinnant); None when a year is not of four digits."""
    days, of_day = np.divmod(seconds, 86400)
    shifted = days + 719468  # days since 0000-03-01
    era = shifted // 146097
    of_era = shifted - era * 146097
    year_of_era = (of_era - of_era // 1460 + of_era // 36524 - of_era // 146096) // 365
    of_year = of_era - (365 * year_of_era + year_of_era // 4 - year_of_era // 100)
    month_from_march = (5 * of_year + 2) // 153
    day = of_year - (153 * month_from_march + 2) // 5 + 1
    month = np.where(month_from_march < 10, month_from_march + 3, month_from_march - 9)
    year = year_of_era + era * 400 + (month <= 2)
    if year.size and (year.min() < 1000 or year.max() > 9999):
        return None
    hours, of_hour = np.divmod(of_day, 3600)
    minutes, secs = np.divmod(of_hour, 60)
    chars = np.empty((len(seconds), 19), dtype="<u4")
    chars[:, 0:2] = _DIGIT_PAIRS[year // 100]
    chars[:, 2:4] = _DIGIT_PAIRS[year % 100]
    chars[:, 5:7] = _DIGIT_PAIRS[month]
    chars[:, 8:10] = _DIGIT_PAIRS[day]
    chars[:, 11:13] = _DIGIT_PAIRS[hours]
    chars[:, 14:16] = _DIGIT_PAIRS[minutes]
    chars[:, 17:19] = _DIGIT_PAIRS[secs]
    chars[:, [4, 7]] = ord("-")
    chars[:, 10] = ord(" ")
    chars[:, [13, 16]] = ord(":")
    return chars


def _datetimes_to_json(values):
    """Naive datetimes as str(Timestamp) gives them, whole seconds at numpy's speed."""
    seconds = values.astype("datetime64[s]")
    missing = np.isnat(values)
    if not (seconds == values)[~missing].all():
        return None  # fractions of a second: per value
    texts = _second_texts(np.where(missing, 0, seconds.view("i8")))
    if texts is not None:
        for at in np.flatnonzero(missing).tolist():
            texts[at] = None
        return texts
    texts = np.datetime_as_string(seconds)
    if STRING_UFUNCS:
        texts = np.char.replace(texts, "T", " ").tolist()
    else:
        # numpy 1's np.char functions call a Python method per value: the "T"
        # of each text (where the year's width puts it) becomes a space
        chars = texts.view("<u4").reshape(len(texts), -1)
        is_t = chars == ord("T")
        rows = np.flatnonzero(is_t.any(axis=1))
        chars[rows, is_t[rows].argmax(axis=1)] = ord(" ")
        texts = texts.tolist()
    for at in np.flatnonzero(missing).tolist():
        texts[at] = None
    return texts


def datetimes_as_width_chars(values):
    """A numpy datetime64 array of whole seconds as ASCII bytes, 19 characters
    per value as `str(Timestamp)` writes them, 19 spaces for a missing value;
    None where a value has a fraction of a second or a year not of four digits."""
    seconds = values.astype("datetime64[s]")
    missing = np.isnat(values)
    if not (seconds == values)[~missing].all():
        return None
    chars = _second_chars(np.where(missing, 0, seconds.view("i8")))
    if chars is None:
        return None
    chars[missing] = ord(" ")
    return memoryview(chars.astype(np.uint8)).cast("B")


def series_to_json(series):
    """The cells of a Series or Index (one column block) as JSON-safe values,
    the same as `column_to_json(series.tolist())`, whole numpy columns at once."""
    dtype = series.dtype
    if isinstance(dtype, np.dtype):
        values = series.to_numpy()
        if dtype.kind == "b":
            return values.tolist()
        if dtype.kind in "iu":
            if values.size and (values.max() > _MAX_SAFE_INT or values.min() < -_MAX_SAFE_INT):
                return column_to_json(values.tolist())
            return values.tolist()
        if dtype.kind == "f":
            cells = values.tolist()
            for at in np.flatnonzero(~np.isfinite(values)).tolist():
                cells[at] = cell_to_json(cells[at])
            return cells
        if dtype.kind == "M":
            cells = _datetimes_to_json(values)
            if cells is not None:
                return cells
        if dtype.kind == "O":
            return _text_or_cell(values.tolist())
    if isinstance(dtype, pd.ArrowDtype) and not pa_nested(dtype.pyarrow_dtype):
        # pyarrow's own conversion to Python objects: the same values as
        # `tolist`, which makes them one by one
        return _text_or_cell(series.to_numpy(dtype=object).tolist())
    return _text_or_cell(series.tolist())


def pa_nested(kind):
    """Whether pyarrow's `kind` holds lists, structs or maps (as numpy arrays
    when converted to objects, where `tolist` gives lists)."""
    import pyarrow as pa

    return pa.types.is_nested(kind)


def label_to_text(label):
    """The text shown for a column or index label."""
    if isinstance(label, tuple):
        return " / ".join(_text(part) for part in label)
    return _text(label)


def dtype_to_text(dtype):
    return _text(dtype)
