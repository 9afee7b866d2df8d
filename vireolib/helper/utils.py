"""Small helpers shared by the compiled modules and the platform layer.

Usage logging goes to Python's `logging` (logger "vireolib.usage"); the
package never sends anything over the network.
"""
import keyword
import logging
import re
import sys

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


def _find_malloc_trim():
    import ctypes

    try:
        trim = ctypes.CDLL(None).malloc_trim  # glibc only
    except (AttributeError, OSError, TypeError):
        return None
    trim.argtypes = [ctypes.c_size_t]
    trim.restype = ctypes.c_int
    return trim


_malloc_trim = None


def return_free_memory_to_system():
    """Hand the free pages of the C heap back to the operating system.

    Freed column buffers of a few MB come from glibc's heaps (its mmap
    threshold rises once a larger buffer was freed), and each step runs on a
    thread of its own with a heap ("arena") of its own: glibc keeps their free
    pages for reuse, so frames released by the history would stay in the
    resident memory of the process. `malloc_trim(0)` returns them from every
    arena (it releases the GIL while it runs). Where the C library has no
    such call (musl, macOS, Windows), nothing is done.
    """
    global _malloc_trim
    if _malloc_trim is None:
        _malloc_trim = _find_malloc_trim() or False
    if _malloc_trim:
        _malloc_trim(0)
    # pyarrow's own pool (jemalloc or mimalloc) keeps freed buffers for reuse too
    pyarrow = sys.modules.get("pyarrow")
    pool = getattr(pyarrow, "default_memory_pool", None)
    if pool is not None:
        try:
            pool().release_unused()
        except (AttributeError, NotImplementedError):  # (a pool without the call)
            pass


def keep_apart_from_frames(code, frame_names):
    """Generated `code` (frames written as the DF_OLD/DF_NEW placeholders)
    whose own names never meet the names of `frame_names`: the names of the
    frames where the code runs, or a mapping of the names where it runs to
    what they hold (frame_names_in_reach). A name that the code binds (a
    temporary, a loop variable, a parameter) and that one of them has is
    renamed to one that no such name and no other name of the code has, and
    a module (`pd`) or builtin that the code reads is read under another name,
    imported first, where the name holds something else (names.keep_apart)."""
    from vireolib.helper import names

    if hasattr(frame_names, "items"):
        held = {str(name): value for name, value in frame_names.items()}
    else:
        held = dict.fromkeys((str(name) for name in frame_names), names.HELD)
    # placeholders swapped for names of the same length, so positions hold
    swapped = code.replace(DF_OLD, "_DF_OLD_").replace(DF_NEW, "_DF_NEW_")
    return names.keep_apart(swapped, held, keep={"_DF_OLD_", "_DF_NEW_"}, write_to=code)


def frame_names_in_reach(framekeeper, *names):
    """The names that the code of a step of `framekeeper` finds bound where
    it runs, each with what it holds: every name of the user's namespace,
    and the names that frames have there - `names` (the step's own), the
    user's starting frame and every frame of the history - as names.HELD
    (a frame the code must leave alone, never a module or builtin)."""
    from vireolib.helper.names import HELD

    held = {name: value for name, value in list((getattr(framekeeper, "symbols", None) or {}).items())
            if isinstance(name, str)}
    frames = [name for name in names if name is not None]
    original = getattr(framekeeper, "_original_df_name", None)
    if original is not None:
        frames.append(original)
    for step in list(getattr(framekeeper, "transformations", None) or ()):
        result = getattr(step, "result", None)
        if isinstance(result, dict) and result.get("new_df_name") is not None:
            frames.append(result["new_df_name"])
    for name in frames:
        held[str(name)] = HELD
    return held


def step_code_under_frame_names(code, old_name, new_name, frame_names):
    """Generated step `code` as it runs between the frames: code that changes
    the frame of DF_OLD in place stores its result under the new name when
    the step has one (the new frame starts as a copy, the old one stays as it
    was), and the code's own names never meet `frame_names`, the names where
    it runs (keep_apart_from_frames)."""
    import textwrap

    from vireolib.helper.names import HELD

    if str(old_name) != str(new_name) and DF_NEW not in code:
        code = f"{DF_NEW} = {DF_OLD}.copy()\n" + textwrap.dedent(code).replace(DF_OLD, DF_NEW)
    if hasattr(frame_names, "items"):
        held = {str(name): value for name, value in frame_names.items()}
    else:
        held = dict.fromkeys((str(name) for name in frame_names), HELD)
    held[str(old_name)] = held[str(new_name)] = HELD
    return keep_apart_from_frames(code, held)


def statements_under_new_frame_name(code, old_name, new_name, held_names=()):
    """Statements `code` that change the frame called `old_name` (in place or
    by binding that name anew), rewritten to bind the changed frame to the new
    name instead and to leave the frame under the old name as it is: the
    DF_NEW placeholder first takes a copy of DF_OLD, and every variable of the
    code that reads or binds `old_name` becomes DF_NEW.

    A variable of the code that is already `new_name` (a module, a builtin or
    a frame that the code reads, among `held_names` - the user's names - or
    the builtins) is read through another name, bound before the copy takes
    its place. Returns None when the code is no Python."""
    import builtins

    from vireolib.helper import names

    old_name, new_name = str(old_name), str(new_name)
    found = names.read_names(code)
    if found is None:
        return None
    held = {str(name) for name in held_names}
    taken = {old_name, new_name} | held | found.names
    renamed = {old_name: DF_NEW}
    first = []
    if new_name in found.names:
        alias = names.free_name(new_name, taken)
        renamed[new_name] = alias
        if new_name in held or hasattr(builtins, new_name):
            first.append(f"{alias} = {new_name}")
    return "\n".join(first + [f"{DF_NEW} = {DF_OLD}.copy()", names.rename_variables(code, renamed, found)])


def string_to_code(value):
    """Code that rebuilds `value` where only pandas is imported (as pd): the
    literal of a text, number, boolean, None or tuple of them;
    float('inf'), float('-inf') and float('nan') for those floats (also as
    parts of a complex number); pandas' constructors for timestamps,
    timedeltas, periods, intervals, dates, times and the missing markers,
    each reading back as the same value whatever its year; a Decimal, UUID
    or Fraction with the import of its class inside the expression
    (`__import__('decimal').Decimal('1.5')`), so that code holding it needs
    no import line; the repr of anything else."""
    import datetime
    import math
    import sys

    import numpy as np
    import pandas as pd

    from vireolib._labels import InnerLabel

    if isinstance(value, InnerLabel):  # a view's own label of a column: the user's
        return string_to_code(value.label)
    if value is pd.NaT:
        return "pd.NaT"
    if value is pd.NA:
        return "pd.NA"
    if isinstance(value, pd.Timestamp):
        return _timestamp_code(value)
    if isinstance(value, pd.Period):
        # repr writes a year before 1000 without its leading zeros, which
        # pandas reads as another year (or not at all)
        if 1000 <= value.year <= 9999:
            return "pd." + repr(value)
        return f"pd.Period(ordinal={value.ordinal!r}, freq={value.freqstr!r})"
    if isinstance(value, pd.Timedelta):
        return "pd." + repr(value)
    if isinstance(value, pd.Interval):
        return (f"pd.Interval({string_to_code(value.left)}, {string_to_code(value.right)}, "
                f"closed={value.closed!r})")
    if isinstance(value, datetime.datetime):
        return f"pd.Timestamp({value.isoformat()!r}).to_pydatetime()"
    if isinstance(value, datetime.date):
        return f"pd.Timestamp({value.isoformat()!r}).date()"
    if isinstance(value, datetime.time):  # what .dt.time gives
        return f"pd.Timestamp({'2000-01-01T' + value.isoformat()!r}).{'time' if value.tzinfo is None else 'timetz'}()"
    if isinstance(value, datetime.timedelta):
        return (f"pd.Timedelta(days={value.days!r}, seconds={value.seconds!r}, "
                f"microseconds={value.microseconds!r}).to_pytimedelta()")
    if isinstance(value, np.datetime64):
        return string_to_code(pd.Timestamp(value))
    if isinstance(value, np.timedelta64):
        return string_to_code(pd.Timedelta(value))
    if isinstance(value, np.generic) or (isinstance(value, np.ndarray) and value.ndim == 0):
        return string_to_code(value.item())  # numpy scalar -> plain Python value
    if isinstance(value, str):
        return repr(str(value))  # np.str_ -> str, so the literal is plain
    if isinstance(value, float):
        if math.isnan(value):
            return "float('nan')"
        if math.isinf(value):
            return "float('inf')" if value > 0 else "float('-inf')"
        return repr(float(value))
    if isinstance(value, complex):
        if math.isfinite(value.real) and math.isfinite(value.imag):
            return repr(value)
        return f"complex({string_to_code(value.real)}, {string_to_code(value.imag)})"
    if type(value) is tuple:
        items = [string_to_code(item) for item in value]
        return f"({items[0]},)" if len(items) == 1 else "(" + ", ".join(items) + ")"
    for module, name in _IMPORTED_REPRS:
        if module in sys.modules and type(value) is getattr(sys.modules[module], name):
            return f"__import__({module!r}).{value!r}"
    return repr(value)


# Values whose repr names a class of the standard library: the module that
# holds the class and the class's name.
_IMPORTED_REPRS = (("decimal", "Decimal"), ("uuid", "UUID"), ("fractions", "Fraction"))


def _timestamp_code(value):
    """A Timestamp as code that reads back as it: its ISO text (the year
    written with four digits: pandas 2 reads repr's '1-01-01' as 2001) for
    the years 1 to 9999, beyond them its count of units since 1970; with
    its zone as repr writes it."""
    import pandas as pd

    zone = ""
    if value.tz is not None:
        # (repr cannot write a year beyond Python's dates: the zone of another)
        shown = repr(pd.Timestamp(2000, 1, 1, tz=value.tz))
        zone = shown[shown.index("'", len("Timestamp('")) + 1:-1]
    if 1 <= value.year <= 9999:
        return f"pd.Timestamp({value.isoformat(sep=' ')!r}{zone})"
    return f"pd.Timestamp({int(value.asm8.astype('int64'))!r}, unit={value.unit!r}{zone})"


class NamedLater:
    """The class that the global `name` of the module `module` holds, read when
    it is called (which imports the module, and the class where the module
    binds it on first use): it makes an instance of that class. It has the
    class's `__name__` and equals that class; it tells a class of another
    name apart without loading anything."""

    def __init__(self, module, name):
        self.module = module
        self.__name__ = self.__qualname__ = name

    def __repr__(self):
        return f"NamedLater({self.module!r}, {self.__name__!r})"

    def named(self):
        """The class the global holds now."""
        import importlib

        return getattr(importlib.import_module(self.module), self.__name__)

    def __call__(self, *args, **kwargs):
        return self.named()(*args, **kwargs)

    def __eq__(self, other):
        if isinstance(other, NamedLater):
            return (other.module, other.__name__) == (self.module, self.__name__)
        if getattr(other, "__name__", None) != self.__name__:
            return False
        return other is self.named()

    __hash__ = None  # (equal to a class, whose hash it cannot know before loading it)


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
    """Names in `symbols` bound to exactly this object, in namespace order,
    that code can name it by: a name that Python reads as another one
    (`ｄｆ` is read as `df`, see names.reads_as_written) would reach another
    variable, and a text that is no name (`'my df'`) none."""
    from vireolib.helper.names import reads_as_written

    return [
        name
        for name, value in list(symbols.items())
        if value is df and reads_as_written(name) and not is_output_cache_name(name)
    ]


def names_code_cannot_use(df, symbols):
    """The names in `symbols` bound to exactly this object that code cannot
    name it by (get_dataframe_variable_names leaves them out), each with the
    reason as HTML: "Python reads <code>ｄｆ</code> as <code>df</code>"."""
    import html
    import unicodedata

    from vireolib.helper.names import reads_as_written

    reasons = []
    for name, value in list(symbols.items()):
        if value is not df or not isinstance(name, str) or reads_as_written(name) or is_output_cache_name(name):
            continue
        shown = f"<code>{html.escape(name)}</code>"
        if not name.isidentifier():
            reasons.append(f"{shown} is no name that code can write")
        elif keyword.iskeyword(name):
            reasons.append(f"{shown} is a word of Python itself")
        else:
            reasons.append(f"Python reads {shown} as <code>{html.escape(unicodedata.normalize('NFKC', name))}</code>")
    return reasons


def guess_dataframe_name(df, symbols, default="df"):
    """A variable name for `df`: a name that `symbols` binds to this very
    object and that code can name it by, else a fresh name that code reads
    as no name of `symbols` (`df1` where the user holds `ｄｆ`, which Python
    reads as `df`)."""
    import unicodedata

    names = get_dataframe_variable_names(df, symbols)
    if names:
        return names[0]
    taken = {name for name in list(symbols) if isinstance(name, str)}
    taken |= {unicodedata.normalize("NFKC", name) for name in taken if name.isidentifier()}
    if default not in taken:
        return default
    i = 1
    while f"{default}{i}" in taken:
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


def replaced_columns_notice(columns, new_columns):
    """The children of a form's notice box: a warning for every new column
    that replaces an existing column (of `columns`) other than its source;
    none when no new column does. `new_columns` holds pairs of a source
    column (None or the empty text when none is chosen yet) and the name of
    its new column. Column names are data: escaped."""
    import html

    lines = []
    for source, target in new_columns:
        if target == source or target not in columns:
            continue
        of = f" of <b>{html.escape(str(source))}</b>" if source not in (None, "") else ""
        lines.append(f"The new column{of} replaces the existing column <b>{html.escape(str(target))}</b>.")
    return [notification("<br>".join(lines), type="warning")] if lines else []


def suffixed_columns_notice(columns, sources, suffix):
    """`replaced_columns_notice` of the new columns named after each of
    `sources` with `suffix` appended."""
    return replaced_columns_notice(columns, [(source, f"{source}{suffix}") for source in sources])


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
