"""Small helpers shared by the compiled modules and the platform layer.

Usage logging goes to Python's `logging` (logger "vireolib.usage"); the
package never sends anything over the network.
"""
import keyword
import logging
import re

_usage_log = logging.getLogger("vireolib.usage")
# Usage and error logs reach the handlers the user configures (records still
# propagate); without any, they must not fall back to logging's last-resort
# handler, which would print them into the notebook cell.
_usage_log.addHandler(logging.NullHandler())

# Placeholders for the input and result frame names inside generated code.
# They hold an ESC character, which `repr()` never emits: a column label or a
# cell value written into code as a Python literal can never contain them, so
# replacing the placeholders cannot touch user data.
DF_OLD = "\x1bDF_OLD\x1b"
DF_NEW = "\x1bDF_NEW\x1b"

# Show code before it runs (developer aid).
DEBUG_CODE = False


def replace_code_placeholder(code, old_df_name=None, new_df_name=None):
    if old_df_name is not None:
        code = code.replace(DF_OLD, str(old_df_name))
    if new_df_name is not None:
        code = code.replace(DF_NEW, str(new_df_name))
    return code


def string_to_code(value):
    """A Python literal for a text (or any value with a faithful repr)."""
    if hasattr(value, "item") and not isinstance(value, (str, bytes)):
        try:
            value = value.item()  # numpy scalar -> plain Python value
        except (TypeError, ValueError):
            pass
    if isinstance(value, str):
        value = str(value)  # np.str_ -> str, so the literal is plain
    return repr(value)


def log_action(category, view, action, **kwargs):
    _usage_log.info("%s | %s | %s%s", category, view, action, f" | {kwargs}" if kwargs else "")


def log_view(category, view, action, **kwargs):
    log_action(category, type(view).__name__, action, **kwargs)


def log_error(category, view, action, **kwargs):
    error = kwargs.get("error")
    _usage_log.warning(
        "%s | %s | %s%s",
        category,
        type(view).__name__ if not isinstance(view, str) else view,
        action,
        f" | {error!r}" if error is not None else "",
    )


def log_jupyter_action(category, source, action, **kwargs):
    log_action(category, source, action, **kwargs)


_CACHE_NAME = re.compile(r"^_+\d*$|^_i+\d*$|^_(i|ii|iii|oh|dh)$|^(In|Out)$")


def is_output_cache_name(name):
    """IPython's output-history names (_, __, _12, _i3, Out, In, ...)."""
    return bool(_CACHE_NAME.match(name))


def is_valid_variable_name(name):
    return isinstance(name, str) and name.isidentifier() and not keyword.iskeyword(name)


def get_dataframe_variable_names(df, symbols):
    """Names in `symbols` bound to exactly this object, in namespace order."""
    return [
        name
        for name, value in list(symbols.items())
        if value is df and isinstance(name, str) and not is_output_cache_name(name)
    ]


def guess_dataframe_name(df, symbols, default="df"):
    """A variable name for `df`: a name that `symbols` binds to this very
    object, else a fresh name that is not bound in `symbols`."""
    names = get_dataframe_variable_names(df, symbols)
    if names:
        return names[0]
    if default not in symbols:
        return default
    i = 1
    while f"{default}{i}" in symbols:
        i += 1
    return f"{default}{i}"


def exec_code(code, symbols=None, result_name=None, manipulate_symbols=False):
    """Run `code` in `symbols` (a copy unless `manipulate_symbols`) and return
    what it bound to `result_name` (None when no name is asked for)."""
    namespace = symbols if (manipulate_symbols and symbols is not None) else dict(symbols or {})
    exec(code, namespace)  # noqa: S102 - running generated / user code is the point
    if result_name is None:
        return None
    return namespace[result_name]


def safe_cast(value, type_, default=None):
    """`type_(value)`, or `default` when the conversion fails (for example an
    empty or non-integer text cast with int)."""
    try:
        return type_(value)
    except (TypeError, ValueError, OverflowError):
        return default


def list_to_string(values):
    """A display text of a list: its items' texts joined by a comma and a blank."""
    return ", ".join(str(value) for value in values)


# ---------------------------------------------------------------- widgets ---
def notification(message, type="info", **kwargs):
    """A box that shows `message` (HTML) as a notice of the given type
    ("info", "success", "warning" or "error")."""
    import ipywidgets as widgets

    kind = type or "info"
    box = widgets.HTML(value=str(message), **kwargs)
    box.add_class("vireolib-notification")
    box.add_class(f"vireolib-notification-{kind}")
    return box


_VSPACE_HEIGHTS = {"xxs": "2px", "xs": "4px", "sm": "8px", "md": "12px", "lg": "16px",
                   "xl": "24px", "xxl": "32px", "xxxl": "48px"}


def VSpace(size="md"):
    """An empty vertical spacer of a named size ("xs" ... "xxxl")."""
    import ipywidgets as widgets

    spacer = widgets.Box(layout=widgets.Layout(height=_VSPACE_HEIGHTS.get(size, size), width="100%"))
    spacer.add_class(f"vireolib-vspace-{size}")
    return spacer


def _header_button(icon, tooltip, css_class):
    import ipywidgets as widgets

    button = widgets.Button(icon=icon, tooltip=tooltip, layout=widgets.Layout(width="auto"))
    button.add_class("vireolib-header-button")
    button.add_class(css_class)
    return button


def CloseButton():
    """The close control of a window header; `on_click(fn)` calls fn(button)."""
    return _header_button("times", "Close", "vireolib-close-button")


def BackButton():
    """The back control of a window header; `on_click(fn)` calls fn(button)."""
    return _header_button("arrow-left", "Back", "vireolib-back-button")
