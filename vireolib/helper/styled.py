"""Show a pandas Styler (or a DataFrame) as a widget, and display data in
output widgets without making an IPython shell."""
import collections
import contextlib
import datetime
import decimal
import functools
import importlib.machinery
import sys
import threading
import warnings

import ipywidgets as widgets
import pandas as pd

_formatter = None


class _StylerLoader:
    """The loader of pandas 2's table styler (`pandas.io.formats.style`),
    which imports matplotlib and pyplot when it loads, for the two methods
    that draw with colour maps (`background_gradient`, `text_gradient`, and
    `bar` given a `cmap`). Loaded through this loader it leaves matplotlib to
    those methods: they import it when they are called, and behave as
    before. The summaries' tables use none of them, so a column's summary
    loads no matplotlib (pandas 3's styler already waits for them)."""

    loading = threading.local()

    def __init__(self, loader):
        self._loader = loader

    def __getattr__(self, name):
        return getattr(self._loader, name)

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        type(self).loading.styler = True
        try:
            self._loader.exec_module(module)
        finally:
            type(self).loading.styler = False
        if not module.has_mpl:
            module._mpl = _matplotlib_when_needed
            module.has_mpl = True


@contextlib.contextmanager
def _matplotlib_when_needed(func):
    try:
        import matplotlib as mpl
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError(f"{func.__name__} requires matplotlib.") from None
    yield plt, mpl


class _StylerFinder:
    """Finds pandas 2's table styler with `_StylerLoader`, and no matplotlib
    while that loader runs on this thread."""

    def find_spec(self, name, path=None, target=None):
        if name == "matplotlib" and getattr(_StylerLoader.loading, "styler", False):
            raise ModuleNotFoundError("matplotlib: imported when a colour map needs it", name=name)
        if name != "pandas.io.formats.style":
            return None
        spec = importlib.machinery.PathFinder.find_spec(name, path, target)
        if spec is not None and spec.loader is not None:
            spec.loader = _StylerLoader(spec.loader)
        return spec


if int(pd.__version__.split(".")[0]) < 3 and "pandas.io.formats.style" not in sys.modules:
    sys.meta_path.insert(0, _StylerFinder())
_formatter_lock = threading.Lock()


def display_data(display_object):
    """The pair (mime bundle, metadata) in which the notebook shows
    `display_object`: made by the formatter of the running IPython shell, and
    outside IPython (a plain script) by a formatter of the package's own.
    ipywidgets' `Output.append_display_data` makes a shell when there is none,
    on whatever thread it runs; a shell made on the background worker keeps
    its history database on that thread and fails when the interpreter ends."""
    global _formatter
    from IPython.core.interactiveshell import InteractiveShell

    if isinstance(display_object, pd.DataFrame) and hasattr(type(display_object), "_ipython_display_"):
        # a frame displays itself once the notebook hook is set (and after it
        # is reset: pandas' own display), which leaves the formatter nothing
        # to return; its bundle is the one pandas' display shows
        data = {"text/plain": repr(display_object)}
        html = display_object._repr_html_()
        if html is not None:
            data["text/html"] = html
        return data, {}
    if InteractiveShell.initialized():
        return InteractiveShell.instance().display_formatter.format(display_object)
    with _formatter_lock:
        if _formatter is None:
            from IPython.core.formatters import DisplayFormatter

            _formatter = DisplayFormatter()
    return _formatter.format(display_object)


def append_display_data(output, display_object):
    """`output.append_display_data(display_object)` for an `ipywidgets.Output`,
    formatted by `display_data`; an Output class that defines its own
    `append_display_data` gets the call."""
    if getattr(type(output), "append_display_data", None) is not widgets.Output.append_display_data:
        output.append_display_data(display_object)
        return
    data, metadata = display_data(display_object)
    output.outputs += ({"output_type": "display_data", "data": data, "metadata": metadata},)


def return_styled_df_as_widget(styled_df):
    """An output widget that displays the styled table (a pandas Styler or a DataFrame)."""
    output = widgets.Output()
    output.add_class("vireolib-styled-table")
    with warnings.catch_warnings():
        # Styler.bar divides by the span of its values: 0 when they are all
        # equal (one row, or nothing missing), not a number when they are
        # infinite or too large for a float; numpy's notes on that arithmetic
        # are not for the user
        warnings.filterwarnings("ignore", category=RuntimeWarning, module=r"pandas\.io\.formats\.style")
        if _is_styler(styled_df):
            # (an attribute of this object only, read by the formatter)
            styled_df._repr_html_ = lambda: _styler_html(styled_df)
            try:
                append_display_data(output, styled_df)
            finally:
                del styled_df._repr_html_
        else:
            append_display_data(output, styled_df)
    return output


# ------------------------------------------------- styled tables drawn once
#
# A view shows the same small table in several places (a column's summary
# table on every pair of the column): pandas' Styler computes its styles and
# renders its template each time, the same HTML but for the table's id. The
# HTML of a table is kept under everything it is made of: the Styler's whole
# state (its frame's labels, types and values, the functions it applies and
# formats with, their arguments), pandas' options and numpy's print options
# (the styles and formats of the views' tables read nothing else).
# A value whose text is not fixed by its type and repr (an object of another
# sort, a set) makes the table drawn as usual, unkept. Each copy gets its
# own table id.

_HTML_KEPT = 128  # tables
_CELLS_KEPT = 400  # the largest table kept, in cells
_TEXT_KEPT = 100_000  # the longest HTML kept, in characters
_kept_html = {}  # key -> HTML whose table id is _ID_MARK
_kept_lock = threading.Lock()
_ID_MARK = "vireolibTableIdMark"


class _NoKey(Exception):
    pass


def _is_styler(value):
    styler_module = sys.modules.get("pandas.io.formats.style")
    return styler_module is not None and isinstance(value, styler_module.Styler)


def _styler_html(styler):
    """`styler._repr_html_()`, drawn once for every table of the same state."""
    import numpy as np
    from pandas._config.config import _global_config

    draw = type(styler)._repr_html_
    try:
        if max(styler.data.size, *styler.data.shape) > _CELLS_KEPT:
            raise _NoKey
        key = _key((type(styler), {name: value for name, value in vars(styler).items()
                                        if name not in ("uuid", "_repr_html_")},
                    _global_config, np.get_printoptions()))
    except _NoKey:
        return draw(styler)
    with _kept_lock:
        html = _kept_html.get(key)
    if html is None:
        own_id = styler.uuid
        styler.uuid = _ID_MARK
        try:
            html = draw(styler)
        finally:
            styler.uuid = own_id
        if html is not None and len(html) <= _TEXT_KEPT:
            with _kept_lock:
                if len(_kept_html) >= _HTML_KEPT:
                    del _kept_html[next(iter(_kept_html))]
                _kept_html[key] = html
    return html if html is None else html.replace(_ID_MARK, styler.uuid)


# the types of value whose repr says all that their text shows
_READ_BY_REPR = {float, complex, bytes, decimal.Decimal, datetime.datetime, datetime.date, datetime.time,
                 datetime.timedelta, pd.Timestamp, pd.Timedelta, pd.Period, pd.Interval, type(pd.NaT), type(pd.NA)}


def _key(value, memo=None, depth=0):
    """A hashable value equal for two values only where each is of the same
    type and reads the same, item by item; raises `_NoKey` for a value of
    another sort. `memo`: the keys of the containers and functions met so
    far in this call, by id (alive while it runs)."""
    import types

    import numpy as np

    kind = type(value)
    if kind is str:
        if _ID_MARK in value:
            raise _NoKey
        return value
    if kind is int or kind is bool or value is None:
        return kind, value
    if kind in _READ_BY_REPR or isinstance(value, np.generic):
        text = repr(value)
        if _ID_MARK in text:
            raise _NoKey
        return kind, text
    if depth > 12:
        raise _NoKey
    memo = {} if memo is None else memo
    known = memo.get(id(value))
    if known is not None:
        return known[1]
    depth += 1
    if isinstance(value, (np.dtype, pd.api.extensions.ExtensionDtype)):
        key = kind, repr(value), str(value)
    elif kind is tuple or kind is list:
        key = kind, tuple([_key(item, memo, depth) for item in value])
    elif kind is dict or kind is collections.defaultdict:
        factory = _key(value.default_factory, memo, depth) if kind is collections.defaultdict else None
        key = kind, factory, tuple([(_key(k, memo, depth), _key(v, memo, depth)) for k, v in value.items()])
    elif kind is slice:
        key = kind, _key((value.start, value.stop, value.step), memo, depth)
    elif kind is types.FunctionType:
        try:
            cells = tuple(cell.cell_contents for cell in value.__closure__ or ())
        except ValueError:  # a cell not filled yet
            raise _NoKey from None
        key = kind, value.__code__, value.__module__, _key((cells, value.__defaults__, value.__kwdefaults__),
                                                            memo, depth)
    elif kind is functools.partial:
        key = kind, _key((value.func, value.args, value.keywords), memo, depth)
    elif kind is types.MethodType:
        key = kind, _key((value.__func__, value.__self__), memo, depth)
    elif kind is types.BuiltinFunctionType or kind is type:
        key = kind, value  # held by the key: the same object while it is kept
    elif isinstance(value, pd.Index):
        key = kind, repr(value.dtype), _key((list(value.names), value.tolist()), memo, depth)
    elif kind is pd.DataFrame:
        key = kind, _key((value.columns, value.index), memo, depth), tuple(
            (_key(column.dtype, memo, depth), _key(column.tolist(), memo, depth)) for _, column in value.items())
    elif kind is np.ndarray:
        key = kind, repr(value.dtype), value.shape, _key(value.ravel().tolist(), memo, depth)
    else:
        raise _NoKey
    memo[id(value)] = (value, key)
    return key
