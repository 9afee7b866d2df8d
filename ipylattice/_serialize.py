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


def label_to_text(label):
    """The text shown for a column or index label."""
    if isinstance(label, tuple):
        return " / ".join(_text(part) for part in label)
    return _text(label)


def dtype_to_text(dtype):
    return _text(dtype)
