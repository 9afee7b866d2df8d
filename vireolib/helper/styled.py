"""Show a pandas Styler (or a DataFrame) as a widget, and display data in
output widgets without making an IPython shell."""
import threading
import warnings

import ipywidgets as widgets

_formatter = None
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
