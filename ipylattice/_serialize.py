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
    # the common case, a short text, without the type tests of cell_to_json
    return [v if type(v) is str and len(v) <= MAX_CELL_TEXT else cell_to_json(v) for v in values]


# numpy 2 has string functions in C; numpy 1's np.char calls Python per value
STRING_UFUNCS = int(np.__version__.split(".")[0]) >= 2


def _datetimes_to_json(values):
    """Naive datetimes as str(Timestamp) gives them, whole seconds at numpy's speed."""
    seconds = values.astype("datetime64[s]")
    missing = np.isnat(values)
    if not (seconds == values)[~missing].all():
        return None  # fractions of a second: per value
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
    return _text_or_cell(series.tolist())


def label_to_text(label):
    """The text shown for a column or index label."""
    if isinstance(label, tuple):
        return " / ".join(_text(part) for part in label)
    return _text(label)


def dtype_to_text(dtype):
    return _text(dtype)
