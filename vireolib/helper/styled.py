"""Show a pandas Styler (or a DataFrame) as a widget, and display data in
output widgets without making an IPython shell."""
import contextlib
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
        append_display_data(output, styled_df)
    return output
