"""The one preparation of a column for plotly, for every figure: the plot
creator writes it into its figure code, the exploration views apply it to
the columns they draw, and the figure widget to every array a figure is
given.

plotly takes periods, intervals and spans of time (and categories of them,
as pd.cut gives) for no numbers, and writes no JSON of them (nor of spans of
time on pandas 3, which hands them over as Python objects), nor of bytes:
they are drawn as their text, bytes as their repr. A preparation is a tuple
of steps, each a pandas method and its argument, so that the values drawn
and the code copied make the same conversion. (What a figure's state sends
the browser is made JSON by the figure widget itself, whatever its values:
this preparation is about what plotly draws and groups, and what the copied
code's figure can write.)
"""
import numpy as np
import pandas as pd

from vireolib import _texts

# pandas text first (its text of a value, the same for a column and for
# Python objects of that kind), then Python text, whose missing values read
# "<NA>" (as pandas 2 writes them; pandas 3's text keeps them missing)
AS_TEXT = (("astype", "string"), ("astype", str), ("fillna", "<NA>"))
# only the pandas text, missing values kept missing
AS_PANDAS_TEXT = (("astype", "string"),)
AS_OBJECTS = (("astype", object),)
# truth values as 1 and 0 (missing values as NaN)
AS_NUMBERS = (("astype", float),)

# what pandas.api.types.infer_dtype calls Python objects of those kinds
_KINDS_WITHOUT_JSON = frozenset({"timedelta", "timedelta64", "period", "interval"})


def arrow_nested(kind):
    """Whether pyarrow's `kind` holds values of values (lists, structs, maps)
    or codes of values (dictionaries): pyarrow neither sorts nor groups them
    where plotly asks it to (a line's x, a treemap's sectors)."""
    import pyarrow as pa

    return pa.types.is_nested(kind) or pa.types.is_dictionary(kind)


def has_no_json(values):
    """Whether `values` (a column, an index, an array) are periods, intervals
    or spans of time, which plotly takes for no numbers and cannot write as
    JSON; Python objects of one of those kinds too, categories of those
    kinds (pd.cut's intervals), Python objects among which are bytes; and of
    the kinds pyarrow holds, bytes, lists, structs, maps and dictionaries."""
    if values is None:
        return False
    dtype = getattr(values, "dtype", None)
    if dtype is None:
        return False
    if isinstance(dtype, np.dtype) and dtype == object:
        return pd.api.types.infer_dtype(values, skipna=True) in _KINDS_WITHOUT_JSON or _texts.holds_bytes(values)
    if isinstance(dtype, pd.CategoricalDtype):
        return has_no_json(dtype.categories)
    if isinstance(dtype, pd.ArrowDtype):
        return _texts.holds_bytes(values) or arrow_nested(dtype.pyarrow_dtype) or dtype.kind == "m"
    return dtype.kind == "m" or isinstance(dtype, (pd.PeriodDtype, pd.IntervalDtype))


def bytes_as_repr(values):
    """The step that writes the bytes among `values` as their repr (none
    where they hold no bytes): pandas' text of bytes reads them as UTF-8."""
    return (("map", _texts.bytes_as_repr),) if _texts.holds_bytes(values) else ()


def preparation(values):
    """The steps that make `values` what plotly draws and writes: as text
    where it cannot (see has_no_json), else none."""
    return bytes_as_repr(values) + AS_TEXT if has_no_json(values) else ()


def prepared(values, steps):
    """`values` (a column or an index) after the steps `steps`."""
    for method, argument in steps:
        values = getattr(values, method)(argument)
    return values


def for_plotly(values):
    """`values` as plotly draws them: a column or an index as itself or
    made ready (see preparation); an array of Python objects of a kind that
    plotly cannot write becomes the text of its values too. Anything else
    comes back as it is."""
    if isinstance(values, (pd.Series, pd.Index)):
        steps = preparation(values)
        if steps and isinstance(values.dtype, pd.CategoricalDtype):
            # categories drawn as their text keep their order (pd.cut's
            # intervals that of their bounds): the groups of a view follow it
            texts = prepared(values, steps)
            order = _texts.in_group_order(texts.dropna(), _texts.group_order(values))
            categories = pd.Categorical(texts, categories=order)
            return (pd.Series(categories, index=values.index, name=values.name) if isinstance(values, pd.Series)
                    else pd.CategoricalIndex(categories, name=values.name))
        return prepared(values, steps)
    if isinstance(values, (np.ndarray, pd.api.extensions.ExtensionArray)) and values.ndim == 1 and has_no_json(values):
        # pandas reads the objects as a column of their kind, whose text they get
        column = pd.Series(pd.array(values, copy=False))
        return np.asarray(prepared(column, preparation(column)), dtype=object)
    return values


def _code_of(argument):
    if argument is _texts.bytes_as_repr:
        return _texts.BYTES_AS_REPR_CODE
    return argument.__name__ if isinstance(argument, type) else repr(argument)


def _step_code(label_code, method, argument):
    if method == "map":  # a function of each value, which a frame takes for no column alone
        return (f".apply(lambda column: column.map({_code_of(argument)}) if column.name == {label_code} "
                "else column)")
    return f".{method}({{{label_code}: {_code_of(argument)}}})"


def preparation_code(label_code, steps):
    """The frame adjustments that make the steps `steps` on the column whose
    label is written `label_code`: ".astype({'a': 'string'})" and so on."""
    return "".join(_step_code(label_code, method, argument) for method, argument in steps)
