"""The grid widget: a DataFrame shown in the browser, fetched in row blocks.

The kernel never ships the whole frame. The synced `header` trait carries the
shape of what is shown (row count, column names, data types); the browser asks
for the rows it is about to draw with the custom message
``{"type": "request_rows", "start": s, "end": e, "version": v}`` and the
kernel answers with ``{"type": "rows", "version": v, "start": s, "end": e,
"index": [...], "columns": [[...], ...], "texts": [...]}`` holding only those
rows, each value made JSON-safe (`get_rows`); `texts` holds, per shown column,
the values as pandas displays them (floats, complex numbers, the missing values
of object columns, see `_display_texts`) or None where the browser shows the
value itself. The message the browser gets is packed, as it costs less to
build and to encode:

- the values of float columns, and of integer columns that a float64 holds
  exactly, go as little-endian float64 buffers (NaN where a value is
  missing), in the order of the column numbers in `binary`, with None in
  their place in `columns`;
- a row index of consecutive numbers goes as ``{"from": n}``;
- a column of texts with nothing missing goes as ``{"separator": s, "text":
  t}``, its values joined by a character none of them holds;
- whole-second naive datetimes, and the texts of a float column laid out by
  the grid itself, go as ``{"width": w, "buffer": k}``: ASCII characters in
  the buffer numbered k (after the float64 ones), w per value, padded with
  spaces, all spaces for a missing value;
- other texts of a float column go as one text joined by ",", with nothing
  between two commas for a missing value (a number's text holds no comma).

`version` increases with every new frame, so the browser drops answers that
belong to a frame it no longer shows.
"""
import math
from itertools import compress

import numpy as np
import pandas as pd
import traitlets
from ipywidgets import CallbackDispatcher, DOMWidget

from ipylattice._serialize import (
    _MAX_SAFE_INT,
    STRING_UFUNCS,
    column_to_json,
    datetimes_as_width_chars,
    dtype_to_text,
    label_to_text,
    series_to_json,
)

# the largest row block one request may ask for
MAX_BLOCK_ROWS = 5_000
# how many of the first and of the last values decide whether a datetime column shows dates
DATE_SAMPLE_ROWS = 1_000


def _at_midnight(values):
    # a missing value is at no time (pyarrow's comparison gives NA for it, numpy's False)
    return (values == values.dt.normalize()).fillna(False).astype(bool)


def _is_date_only(series):
    """A datetime column shown as dates, as pandas shows one whose values all
    fall on midnight. Only its first and last values are read, so a long frame
    costs no more than a short one; a value elsewhere that has a time still
    shows it (`_date_texts`)."""
    if not pd.api.types.is_datetime64_any_dtype(series.dtype):
        return False
    if len(series) > 2 * DATE_SAMPLE_ROWS:
        series = pd.concat([series.iloc[:DATE_SAMPLE_ROWS], series.iloc[-DATE_SAMPLE_ROWS:]])
    values = series.dropna()
    return bool(_at_midnight(values).all())


class PagedRows:
    """Rows that a grid shows without a frame of them: `page(start, end)`
    makes the rows start..end-1 (a DataFrame of the `columns`, whose data
    types are `dtypes`) out of what the caller keeps, which can be far less
    than the rows themselves (the positions of some rows of a frame, or the
    values from which further columns follow). The grid asks for a page
    only when the browser draws it, and keeps none of them."""

    def __init__(self, columns, dtypes, row_count, page, index_names=(None,)):
        self.columns = pd.Index(columns, dtype=object, tupleize_cols=False)
        self.dtypes = list(dtypes)
        self.row_count = int(row_count)
        self.page = page
        self.index_names = list(index_names)

    @property
    def shape(self):
        return (self.row_count, len(self.columns))

    def __len__(self):
        return self.row_count

    def rows(self, start, end):
        return self.page(start, end)


def _date_texts(column):
    """The values of a block of a date-only column: dates, or the whole
    timestamp where one has a time after all."""
    dates = column.dt.strftime("%Y-%m-%d").tolist()
    return [d if midnight else v for d, midnight, v in zip(dates, _at_midnight(column).tolist(), column.tolist())]


# what joins the texts of a float column's values in a row block's message
TEXT_SEPARATOR = ","


def _display_texts(column, joined=False):
    """The values of a block of a float column as pandas displays them in a
    frame's repr: `display.precision` decimals, trailing zeros trimmed alike,
    scientific notation where pandas chooses it, all decided over the block;
    None for missing values (the browser shows them by their data type).
    Complex columns come as pandas writes them too ("1.0+2.0j"), and object
    columns with the texts of their missing values ("None" apart from "NaN").
    Other columns show their values as they come (None). With `joined`, the
    texts of a float column come packed as `_float_texts` gives them: quicker
    to send than a list of texts."""
    if column.dtype == object:
        return _missing_object_texts(column)
    if pd.api.types.is_complex_dtype(column.dtype):
        # a value with a NaN part is missing to pandas, yet written with its other part
        return _formatted_texts(column, missing_none=False)
    if not pd.api.types.is_float_dtype(column.dtype):
        return None
    if (
        isinstance(column.dtype, np.dtype)
        and pd.get_option("display.float_format") is None
        and pd.get_option("display.chop_threshold") is None
    ):
        digits = pd.get_option("display.precision")
        return _float_texts(column.to_numpy(), digits, joined=joined)
    if (
        isinstance(column.dtype, pd.ArrowDtype)
        and pd.get_option("display.float_format") is None
        and pd.get_option("display.chop_threshold") is None
    ):
        return _arrow_float_texts(column, pd.get_option("display.precision"), joined=joined)
    return _formatted_texts(column)


def _arrow_float_texts(column, digits, joined=False):
    """The texts of a block of floats that pyarrow holds, as pandas' formatter
    writes them: each value on its own with `digits` decimals, its trailing
    zeros trimmed (one kept after the point); None for missing values. The
    same as `_formatted_texts`, without its costly pass over Python objects.
    With `joined`, those laid out at once come as `_width_text`."""
    values = column.to_numpy(dtype="f8", na_value=np.nan)
    fixed = _fixed_digits(values, digits, trim=False)
    if fixed is not None:
        chars, _ = _digit_chars(values, *fixed)
        # each value's own trailing zeros go, one kept after the point
        ints = fixed[0]
        zeros = np.zeros(len(ints), np.int64)
        for k in range(1, digits):
            zeros += ints % _POWERS_OF_TEN[k] == 0
        end = int(np.flatnonzero((chars != 0).any(axis=0))[-1]) + 1 if len(chars) else 0
        chars[np.arange(chars.shape[1]) >= (end - zeros)[:, None]] = 0
        if joined:
            return _width_text(chars, values)
        texts = _chars_to_texts(chars, values)
        for at in np.flatnonzero(np.isnan(values)).tolist():
            texts[at] = None
        return texts
    texts = []
    for value in values.tolist():
        if value != value:
            texts.append(None)
            continue
        text = f"{value:.{digits}f}".rstrip("0") if math.isfinite(value) else f"{value}"
        texts.append(text + "0" if text.endswith(".") else text)
    return texts


def _formatted_texts(column, missing_none=True):
    """The values of a block as pandas' own formatter writes them in a frame's
    repr (with `missing_none`, None for missing values)."""
    from pandas.io.formats.format import format_array

    # what the repr hands pandas' formatter: numpy values, or the extension array
    values = column.array if isinstance(column.dtype, pd.api.extensions.ExtensionDtype) else column.to_numpy()
    texts = format_array(values, None, float_format=pd.get_option("display.float_format"))
    if not missing_none:
        return [text.strip() for text in texts]
    return [None if missing else text.strip() for text, missing in zip(texts, column.isna().tolist())]


def _missing_object_texts(column):
    """The missing values of a block of an object column as pandas writes
    them ("None", "NaN", "NaT", "<NA>": a None is not a NaN to the reader),
    None for the other values; None when the block has no missing value."""
    missing = column.isna().to_numpy()
    if not missing.any():
        return None
    from pandas.io.formats.format import format_array

    at = np.flatnonzero(missing)
    texts = [None] * len(column)
    for i, text in zip(at.tolist(), format_array(column.to_numpy()[at], None)):
        texts[i] = text.strip()
    return texts


def _float_texts(values, digits, joined=False):
    """pandas' fixed-width display of a numpy float array (its
    FloatArrayFormatter as a frame's repr uses it, with a leading space before
    numbers that are not negative), None for NaN: fixed decimals with the
    trailing zeros that all of them have trimmed, or scientific notation where
    some value is too small to show or large values make the texts too long.
    With `joined`, the texts laid out here come as `_width_text`, the others
    as one text joined by TEXT_SEPARATOR, empty for NaN."""
    magnitudes = np.abs(values)
    has_large = bool((magnitudes > 1e6).any())
    has_small = bool(((magnitudes < 10 ** (-digits)) & (magnitudes > 0)).any())
    texts = chars = None
    if not has_small and not (has_large and _shortest_longest(magnitudes) > digits + 6):
        fixed = _fixed_digits(values, digits)
        if fixed is None:
            texts, longest = _fixed_texts(values, digits)
        else:
            chars, longest = _digit_chars(values, *fixed)
        if longest > digits + 6 and has_large:
            texts = chars = None
    if texts is None and chars is None:
        scientific = _scientific_digits(values, digits)
        if scientific is None:
            # one formatting of them all is quicker than one per value
            texts = ((f"%.{digits}e\x00" * len(values)) % tuple(values.tolist())).split("\x00")[:-1]
        else:
            chars = _digit_chars(values, *scientific)[0]
    if chars is not None:
        if joined:
            return _width_text(chars, values)
        texts = _chars_to_texts(chars, values)
    for at in np.flatnonzero(np.isnan(values)).tolist():
        texts[at] = "" if joined else None
    return TEXT_SEPARATOR.join(texts) if joined else texts


def _shortest_longest(magnitudes):
    """The least length the longest fixed text may have (as pandas measures
    it): the largest whole number, a point, a decimal and the sign or space."""
    finite = magnitudes[np.isfinite(magnitudes)]
    return len(str(int(finite.max()))) + 3 if len(finite) else 0


def _fixed_texts(values, digits):
    """The fixed-decimal texts of `_float_texts`, value by value, and the
    length of the longest as pandas measures it (with the leading space)."""
    texts = [f"{v:.{digits}f}" for v in values.tolist()]
    finite = np.isfinite(values).tolist()
    if digits > 0 and any(finite):
        # the zeros that every number ends in (stripping stops at the point)
        cut = digits
        for text in compress(texts, finite):
            cut = min(cut, len(text) - len(text.rstrip("0")))
            if cut == 0:
                break
        if cut:
            point_zero = "0" if cut == digits else ""
            texts = [t[:-cut] + point_zero if f else t for t, f in zip(texts, finite)]
    longest = max((3 if t == "nan" else len(t) + (t[0] != "-") for t in texts), default=0)
    return texts, longest


# what a shown float's exact decimal digits may reach for them to be worked out with float64 numbers
_EXACT_DIGITS = 2**53
_POWERS_OF_TEN = 10 ** np.arange(19, dtype=np.int64)
# three digits by their number: with leading zeros, with leading zeros as spaces
# (the first digits of a number), and the same where 0 still shows (the last digit)
_TRIPLES = np.array(
    [f"{k:03d}" for k in range(1000)] + [f"{k:3d}" if k else "   " for k in range(1000)] + [f"{k:3d}" for k in range(1000)],
    dtype="<U3",
)
_POINT_PAIRS = np.array([f".{k:02d}" for k in range(100)], dtype="<U3")
# the powers of ten that a float holds exactly
_FLOAT_POWERS = np.array([float(10**k) for k in range(23)])
# the exponents of scientific notation as characters ("e+05", "e-300", ended by NULs)
_EXPONENT_CHARS_FROM = -400
_EXPONENT_CHARS = np.array(
    [f"e{k:+03d}" for k in range(_EXPONENT_CHARS_FROM, 401)], dtype="<U5"
).view("<u4").reshape(-1, 5)


def _fixed_digits(values, digits, trim=True):
    """The digits of every value with `digits` decimals, as Python's
    `f"{v:.{digits}f}"` rounds them, with the trailing zeros that all of them
    have trimmed (with `trim`): (the digits as integers, decimals shown), or None where
    they do not fit in float64 arithmetic (then `_fixed_texts` formats value
    by value)."""
    if not 1 <= digits <= 15 or not len(values):
        return None
    finite = np.isfinite(values)
    scaled = np.where(finite, np.abs(values.astype(np.float64)), 0.0) * 10.0**digits
    if not scaled.max() < _EXACT_DIGITS:
        return None
    ints = np.rint(scaled)
    # the product rounds: where it lands next to a half, Python decides the digits
    for at in np.flatnonzero(np.abs(scaled - np.floor(scaled) - 0.5) <= 2 * np.spacing(scaled)).tolist():
        ints[at] = int(f"{abs(float(values[at])):.{digits}f}".replace(".", ""))
    ints = ints.astype(np.int64)
    cut = 0
    while trim and cut < digits and not (ints % _POWERS_OF_TEN[cut + 1]).any():
        cut += 1
    ints //= _POWERS_OF_TEN[cut]
    decimals = digits - cut
    if not decimals:  # all whole numbers: one zero after the point
        ints *= 10
        decimals = 1
    return ints, decimals


def _scientific_digits(values, digits):
    """The digits of every value in scientific notation with `digits`
    decimals, as Python's `f"{v:.{digits}e}"` rounds them: (digits of the
    mantissa, `digits`, exponents), or None where numpy cannot work them out
    exactly (no decimals, too many)."""
    if not 1 <= digits <= 14 or not len(values):
        return None
    finite = np.isfinite(values)
    magnitudes = np.where(finite, np.abs(values.astype(np.float64)), 0.0)
    exponents = np.zeros(len(values), np.int64)
    nonzero = magnitudes > 0
    exponents[nonzero] = np.floor(np.log10(magnitudes[nonzero]))
    lowest = _POWERS_OF_TEN[digits]

    def scale():
        shifts = np.clip(digits - exponents, -22, 22)
        powers = _FLOAT_POWERS[np.abs(shifts)]
        with np.errstate(over="ignore"):  # np.where works out both sides
            return np.where(shifts >= 0, magnitudes * powers, magnitudes / powers)

    scaled = scale()
    # log10 may be one too high next to a power of ten (one too low shows as a carry below)
    too_high = nonzero & (scaled < lowest)
    if too_high.any():
        exponents -= too_high
        scaled = scale()
    ints = np.rint(scaled)
    # one multiplication or division rounds: next to a half, beyond the powers
    # of ten that a float holds exactly, or off by more than a carry, Python
    # decides the digits
    doubtful = (
        (np.abs(scaled - np.floor(scaled) - 0.5) <= 2 * np.spacing(scaled))
        | (np.abs(digits - exponents) > 22)
        | (nonzero & ((ints < lowest) | (ints > 10 * lowest)))
    )
    for at in np.flatnonzero(doubtful & finite).tolist():
        mantissa, exponent = f"{abs(float(values[at])):.{digits}e}".split("e")
        ints[at] = int(mantissa.replace(".", ""))
        exponents[at] = int(exponent)
    ints = ints.astype(np.int64)
    carried = ints == 10 * lowest  # rounded up to the next power of ten
    ints[carried] = lowest
    exponents[carried] += 1
    return ints, digits, exponents


def _digit_chars(values, ints, decimals, exponents=None):
    """The texts of values whose digits are `ints` with `decimals` decimals
    (and the `exponents` of scientific notation), laid out as the characters
    of the rows of a numpy array (in triples: each is one lookup), leading
    spaces before them and NULs after them, and the length of the longest
    fixed text as pandas measures it."""
    count = len(ints)
    whole, fraction = np.divmod(ints, _POWERS_OF_TEN[decimals])
    whole_digits = np.maximum(np.searchsorted(_POWERS_OF_TEN, whole, side="right"), 1)
    finite = np.isfinite(values)
    longest = int(whole_digits[finite].max()) + decimals + 2 if finite.any() else 4
    whole_triples = -(-int(whole_digits.max()) // 3)
    fraction_triples = (decimals + 3) // 3  # the point and the decimals
    # one triple of room for the sign, then the whole number, the point and the decimals
    triples = np.empty((count, 1 + whole_triples + fraction_triples + 2 * (exponents is not None)), dtype="<U3")
    triples[:, 0] = "   "
    for at in range(whole_triples, 0, -1):
        whole, rest = np.divmod(whole, 1000)
        triples[:, at] = _TRIPLES[rest + (whole == 0) * (2000 if at == whole_triples else 1000)]
    fraction = fraction * _POWERS_OF_TEN[3 * fraction_triples - 1 - decimals]
    for at in range(1 + whole_triples + fraction_triples - 1, 1 + whole_triples, -1):
        fraction, rest = np.divmod(fraction, 1000)
        triples[:, at] = _TRIPLES[rest]
    triples[:, 1 + whole_triples] = _POINT_PAIRS[fraction]
    chars = triples.view("<u4").reshape(count, -1)
    width = 3 * whole_triples
    # a minus sign goes before the first digit
    negative = np.flatnonzero(np.signbit(values))
    chars[negative, 2 + width - whole_digits[negative]] = ord("-")
    end = 3 + width + 1 + decimals
    chars[:, end:] = 0  # unused decimals: the end of the text
    if exponents is not None:
        chars[:, end:end + 5] = _EXPONENT_CHARS[exponents - _EXPONENT_CHARS_FROM]
    return chars, longest


def _chars_to_texts(chars, values):
    """The texts of the rows of `_digit_chars`, infinities as "inf"."""
    count, columns = chars.shape
    if STRING_UFUNCS:
        texts = np.char.lstrip(chars.view(f"<U{columns}").ravel(), " ").tolist()
    else:
        # numpy 1's np.char.lstrip calls a Python method per value: each row
        # is shifted left by its leading spaces, with one gather
        starts = (chars == ord(" ")).argmin(axis=1)
        taken = starts[:, None] + np.arange(columns)
        chars = np.where(taken < columns, np.take_along_axis(chars, np.minimum(taken, columns - 1), axis=1), 0)
        texts = np.ascontiguousarray(chars, dtype="<u4").view(f"<U{columns}").ravel().tolist()
    for at in np.flatnonzero(np.isinf(values)).tolist():
        texts[at] = "inf" if values[at] > 0 else "-inf"
    return texts


_INFINITY_CHARS = {text: np.array([ord(c) for c in text], dtype="<u4") for text in ("inf", "-inf")}


def _width_text(chars, values):
    """The texts of the rows of `_digit_chars` as one text in which every
    value takes as many characters as a row has, padded with spaces (all
    spaces for NaN, infinities as "inf"): {"width": w, "bytes": ASCII bytes},
    which go as a buffer of the message (`_in_buffer`). The browser
    takes each value's characters and trims the spaces; no text is made a
    Python string of its own."""
    chars[chars == 0] = ord(" ")
    chars[np.isnan(values)] = ord(" ")
    for at in np.flatnonzero(np.isinf(values)).tolist():
        infinity = _INFINITY_CHARS["inf" if values[at] > 0 else "-inf"]
        chars[at] = ord(" ")
        chars[at, :len(infinity)] = infinity
    # digits, signs, points and exponents: all ASCII
    return {"width": int(chars.shape[1]), "bytes": memoryview(chars.astype(np.uint8)).cast("B")}


# what joins the values of a text column in a row block's message, when none holds it
CELL_SEPARATOR = "\x1f"


def _travels_as_float64(column):
    """Whether a block's column goes as a float64 buffer: floats, and numpy
    integers that a float64 (a JavaScript number) holds exactly."""
    dtype = column.dtype
    if pd.api.types.is_float_dtype(dtype):
        return True
    if isinstance(dtype, np.dtype) and dtype.kind in "iu":
        values = column.to_numpy()
        return not values.size or (values.max() <= _MAX_SAFE_INT and values.min() >= -_MAX_SAFE_INT)
    if isinstance(dtype, pd.ArrowDtype) and dtype.kind in "iu":  # pyarrow's integers, missing ones as NaN
        low, high = column.min(), column.max()
        return low is pd.NA or (high <= _MAX_SAFE_INT and low >= -_MAX_SAFE_INT)
    return False


def _packed_cells(column):
    """The cells of a block's column as the browser gets them: whole-second
    naive datetimes as {"width": 19, "bytes": b} (`datetimes_as_width_chars`),
    a column of texts with nothing missing as {"separator": s, "text": t}
    (its values joined by CELL_SEPARATOR, which none of them holds), else the
    list of JSON-safe cells."""
    dtype = column.dtype
    if isinstance(dtype, np.dtype) and dtype.kind == "M":
        chars = datetimes_as_width_chars(column.to_numpy())
        if chars is not None:
            return {"width": 19, "bytes": chars}
    cells = series_to_json(column)
    if len(cells) > 1 and set(map(type, cells)) == {str}:
        text = CELL_SEPARATOR.join(cells)
        if text.count(CELL_SEPARATOR) == len(cells) - 1:
            return {"separator": CELL_SEPARATOR, "text": text}
    return cells


def _in_buffer(packed, buffers):
    """A packed column whose characters are bytes: the bytes go to the end of
    `buffers`, the column names that buffer by its number ({"width": w,
    "buffer": k}), read as ASCII by the browser."""
    if isinstance(packed, dict) and "bytes" in packed:
        buffers.append(packed["bytes"])
        return {"width": packed["width"], "buffer": len(buffers) - 1}
    return packed


def _widgets_version():
    from vireolib import __widgets_version__

    return __widgets_version__


class LatticeGrid(DOMWidget):
    """An interactive, lazily loaded grid of a pandas DataFrame."""

    _model_name = traitlets.Unicode("VroGridModel").tag(sync=True)
    _view_name = traitlets.Unicode("VroGridView").tag(sync=True)
    _model_module = traitlets.Unicode("vireolib").tag(sync=True)
    _view_module = traitlets.Unicode("vireolib").tag(sync=True)
    _model_module_version = traitlets.Unicode(_widgets_version()).tag(sync=True)
    _view_module_version = traitlets.Unicode(_widgets_version()).tag(sync=True)

    # {"version", "row_count", "column_count", "index_name", "columns": [{"name", "dtype", "position"}]}
    header = traitlets.Dict().tag(sync=True)
    grid_options = traitlets.Dict().tag(sync=True)
    show_toolbar = traitlets.Bool(False).tag(sync=True)

    def __init__(self, df=None, *, grid_options=None, show_toolbar=False, column_indices=None, **kwargs):
        super().__init__(grid_options=dict(grid_options or {}), show_toolbar=bool(show_toolbar), **kwargs)
        self._df = None
        self._positions = []
        self._date_only = set()
        self._version = 0
        self._selected_rows = []
        self._events = {}
        self.on_msg(self._handle_grid_msg)
        self.set_df(pd.DataFrame() if df is None else df, column_indices=column_indices)

    # --- the shown frame ------------------------------------------------------
    def set_df(self, df, column_indices=None):
        """Show `df`, restricted to the column positions `column_indices` (all when None)."""
        if not isinstance(df, (pd.DataFrame, PagedRows)):
            raise TypeError(f"the grid shows a pandas DataFrame, not {type(df).__name__}")
        ncols = df.shape[1]
        if column_indices is None:
            positions = list(range(ncols))
        else:
            positions = []
            for i in column_indices:
                i = int(i)
                if not -ncols <= i < ncols:
                    raise IndexError(f"column position {i} is out of range for a frame with {ncols} columns")
                positions.append(i % ncols)
        # a new version first: answers to requests for the old frame are dropped
        # while the frame is being swapped (update_df may run on a worker thread)
        self._version += 1
        self._df = df
        self._positions = positions
        dtypes = list(df.dtypes)  # once: each df.dtypes makes a Series of every column's dtype
        self._date_only = {p for p in positions
                           if pd.api.types.is_datetime64_any_dtype(dtypes[p]) and _is_date_only(self._column(p))}
        old_selection = self._selected_rows
        self._selected_rows = []
        names = df.index_names if isinstance(df, PagedRows) else df.index.names
        index_names = [n for n in names if n is not None]
        self.header = {
            "version": self._version,
            "row_count": int(df.shape[0]),
            "column_count": int(ncols),
            "index_name": " / ".join(label_to_text(n) for n in index_names),
            "columns": [
                {
                    "name": label_to_text(df.columns[p]),
                    "dtype": dtype_to_text(dtypes[p]),
                    "position": p,
                }
                for p in positions
            ],
        }
        if old_selection:
            self._fire("selection_changed", {"name": "selection_changed", "old": old_selection, "new": [], "source": "api"})

    def _block(self, start, end, df=None):
        """The rows start..end-1 of the shown frame (made then for `PagedRows`)."""
        df = self._df if df is None else df
        if isinstance(df, PagedRows):
            return df.rows(start, end)
        return df.iloc[start:end]

    def _column(self, p):
        """The column at `p` as far as `_is_date_only` reads it (its first and
        last values; all of them in a frame)."""
        if not isinstance(self._df, PagedRows):
            return self._df.iloc[:, p]
        n = self._df.row_count
        if n <= 2 * DATE_SAMPLE_ROWS:
            return self._block(0, n).iloc[:, p]
        return pd.concat([self._block(0, DATE_SAMPLE_ROWS).iloc[:, p],
                          self._block(n - DATE_SAMPLE_ROWS, n).iloc[:, p]])

    @property
    def df(self):
        """The shown frame (made whole, for the caller alone, where the grid
        keeps `PagedRows`)."""
        if isinstance(self._df, PagedRows):
            return self._block(0, self._df.row_count)
        return self._df

    def get_changed_df(self):
        """The frame as the grid shows it (its rows and chosen columns)."""
        return self.df.iloc[:, self._positions]

    def get_selected_rows(self):
        return list(self._selected_rows)

    def get_selected_df(self):
        if isinstance(self._df, PagedRows):
            return pd.concat([self._block(r, r + 1) for r in self._selected_rows]) if self._selected_rows \
                else self._block(0, 0)
        return self._df.iloc[self._selected_rows]

    def get_rows(self, start, end):
        """The rows start..end-1 of the shown frame as JSON-safe column lists."""
        return self._rows(start, end)[0]

    def _rows(self, start, end, binary=False):
        """The reply for rows start..end-1 and its buffers: with `binary`, the
        values of float columns (and of integer columns that a float64 holds
        exactly) go as float64 buffers (writing them as JSON numbers costs
        more than everything else in a block), and the other cells are packed
        where they can be (`_packed_cells`, a row index of consecutive
        numbers as its first)."""
        version, df, positions, date_only = self._version, self._df, self._positions, self._date_only
        nrows = df.shape[0]
        start = max(0, min(int(start), nrows))
        end = max(start, min(int(end), nrows, start + MAX_BLOCK_ROWS))
        block = self._block(start, end, df)
        if isinstance(block.index, pd.MultiIndex):
            index = column_to_json([label_to_text(v) for v in block.index.tolist()])
        elif binary and isinstance(block.index, pd.RangeIndex) and block.index.step == 1:
            index = {"from": int(block.index.start)}
        else:
            index = series_to_json(block.index)
        columns, binary_columns, buffers = [], [], []
        for i, p in enumerate(positions):
            column = block.iloc[:, p]
            if binary and _travels_as_float64(column):
                binary_columns.append(i)
                buffers.append(memoryview(np.ascontiguousarray(column.to_numpy(dtype="<f8", na_value=np.nan))))
                columns.append(None)
            elif p in date_only:
                columns.append(column_to_json(_date_texts(column)))
            elif binary:
                columns.append(_packed_cells(column))
            else:
                columns.append(series_to_json(column))
        texts = [_display_texts(block.iloc[:, p], joined=binary) for p in positions]
        if binary:
            columns = [_in_buffer(cells, buffers) for cells in columns]
            texts = [_in_buffer(shown, buffers) for shown in texts]
        reply = {
            "type": "rows",
            "version": version,
            "start": start,
            "end": end,
            "index": index,
            "columns": columns,
            "texts": texts,
        }
        if binary:
            reply["binary"] = binary_columns
        return reply, buffers

    # --- events ---------------------------------------------------------------
    def on(self, names, handler):
        """Call `handler(event, grid)` on the named events ("selection_changed")."""
        if isinstance(names, str):
            names = [names]
        for name in names:
            self._events.setdefault(name, CallbackDispatcher()).register_callback(handler)

    def off(self, names, handler=None):
        if isinstance(names, str):
            names = [names]
        for name in names:
            if handler is None:
                self._events.pop(name, None)
            elif name in self._events:
                self._events[name].register_callback(handler, remove=True)

    def _fire(self, name, event):
        dispatcher = self._events.get(name)
        if dispatcher is not None:
            dispatcher(event, self)

    # --- messages from the browser ------------------------------------------------
    def _handle_grid_msg(self, _widget, content, buffers=None):
        kind = content.get("type") if isinstance(content, dict) else None
        if kind == "request_rows":
            if content.get("version", self._version) != self._version:
                return  # the browser still shows an older frame; it asks again
            reply, buffers = self._rows(content.get("start", 0), content.get("end", 0), binary=True)
            if "request_id" in content:
                reply["request_id"] = content["request_id"]
            self.send(reply, buffers=buffers)
        elif kind == "selection_changed":
            nrows = self._df.shape[0]
            new = sorted({int(r) for r in content.get("rows", []) if 0 <= int(r) < nrows})
            old, self._selected_rows = self._selected_rows, new
            if new != old:
                self._fire("selection_changed", {"name": "selection_changed", "old": old, "new": new, "source": "gui"})
        else:
            self._handle_other_msg(content)

    def _handle_other_msg(self, content):
        """Messages the grid itself does not know; subclasses take them."""


def show_grid(data_frame, show_toolbar=False, grid_options=None, column_options=None, **kwargs):
    """A grid widget showing `data_frame`; rows load on demand as the user scrolls."""
    return LatticeGrid(data_frame, show_toolbar=show_toolbar, grid_options=grid_options, **kwargs)
