"""The texts of a column's values, as pandas writes them (`astype(str)`),
and bytes as their repr: pandas reads bytes as UTF-8 text, and fails on
those that are not. Every view that writes values as text (counts of
categories, heatmaps, lines over time, the scores) writes them so; the
figure widget sends bytes so too. It needs pandas only (augurix imports it)."""
import pandas as pd

# what pandas.api.types.infer_dtype calls values that may hold bytes
_MAY_HOLD_BYTES = frozenset({"bytes", "mixed", "mixed-integer", "mixed-integer-float"})


def bytes_as_repr(value):
    """`value`, or its repr where it is bytes."""
    return repr(value) if isinstance(value, (bytes, bytearray)) else value


# bytes_as_repr written as code (the plot creator writes it into its figure code)
BYTES_AS_REPR_CODE = "lambda value: repr(value) if isinstance(value, (bytes, bytearray)) else value"


def holds_bytes(values):
    """Whether the column, index or array `values` holds bytes (None: no
    values); categories, whether some of their categories are bytes."""
    dtype = getattr(values, "dtype", None)
    if isinstance(dtype, pd.CategoricalDtype):
        return holds_bytes(dtype.categories)
    if isinstance(dtype, pd.ArrowDtype):  # pyarrow's binary kinds hold nothing but bytes
        import pyarrow as pa

        kind = dtype.pyarrow_dtype
        return pa.types.is_binary(kind) or pa.types.is_large_binary(kind) or pa.types.is_fixed_size_binary(kind)
    return (dtype == object
            and pd.api.types.infer_dtype(values, skipna=True) in _MAY_HOLD_BYTES
            and any(isinstance(value, (bytes, bytearray)) for value in values))


def as_texts(values):
    """The column or index `values` with each value as its text."""
    if holds_bytes(values):
        values = values.map(bytes_as_repr)
    return values.astype(str)


def group_order(values):
    """The texts of the groups of the column or index `values` in their
    order, as `as_texts` writes them: a categorical's in the order of its
    categories (ordered or not), intervals by their bounds; None for values
    of other kinds, whose groups are sorted by their text."""
    dtype = getattr(values, "dtype", None)
    if isinstance(dtype, pd.CategoricalDtype):
        groups = pd.Series(dtype.categories)
    elif isinstance(dtype, pd.IntervalDtype):
        groups = pd.Series(pd.Index(values).dropna().unique().sort_values())
    else:
        return None
    return list(dict.fromkeys(as_texts(groups)))


def in_group_order(texts, order):
    """The distinct `texts` in the order `order` (see group_order), those
    that it lacks (the text of missing values) after them as they come."""
    texts = list(dict.fromkeys(texts))
    if order is None:
        return texts
    present = set(texts)
    first = [text for text in order if text in present]
    return first + [text for text in texts if text not in set(first)]
