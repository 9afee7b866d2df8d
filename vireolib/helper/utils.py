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


# Modules that generated code reaches under a short name.
_MODULE_ALIASES = {"pd": "pandas", "np": "numpy"}


def _code_names(code):
    """The positions (row, column) and texts of the names that `code` binds or
    reads itself: no attribute after a dot, no keyword of a call, no Python
    keyword; names inside the replacement fields of f-strings included. None
    when the code cannot be read as tokens."""
    import io
    import sys
    import tokenize

    try:
        tokens = [t for t in tokenize.generate_tokens(io.StringIO(code).readline)
                  if t.type not in (tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT,
                                    tokenize.INDENT, tokenize.DEDENT)]
    except (tokenize.TokenError, SyntaxError):
        return None
    # Before Python 3.12 an f-string is one token: the expressions of its
    # fields are read as code of their own.
    whole_f_strings = sys.version_info < (3, 12)
    names = []
    depth = 0
    for i, token in enumerate(tokens):
        if token.type == tokenize.OP and token.string in "([{":
            depth += 1
        elif token.type == tokenize.OP and token.string in ")]}":
            depth -= 1
        if token.type == tokenize.STRING and whole_f_strings:
            names.extend(_f_string_names(token))
        if token.type != tokenize.NAME or keyword.iskeyword(token.string):
            continue
        before = tokens[i - 1].string if i else ""
        after = tokens[i + 1].string if i + 1 < len(tokens) else ""
        if before == "." or (depth and after == "="):
            continue
        names.append((*token.start, token.string))
    return names


_STRING_PREFIX = re.compile(r"""([A-Za-z]*)('{3}|"{3}|'|")""")


def _f_string_names(token):
    """The names (row, column, text) of the expressions in the replacement
    fields of the string token `token`, placed in the code that holds it;
    none when it is no f-string."""
    text = token.string
    match = _STRING_PREFIX.match(text)
    if not match or "f" not in match.group(1).lower():
        return []
    fields = []
    _scan_f_string_literal(text, match.end(), len(text) - len(match.group(2)), fields)
    row, col = token.start
    names = []
    for offset, expression in fields:
        # read in parentheses: an expression may run over several lines
        found = _code_names("(" + expression + ")")
        if not found:
            continue
        before = text[:offset]
        start_row = row + before.count("\n")
        start_col = col + offset if start_row == row else offset - before.rfind("\n") - 1
        for r, c, name in found:
            names.append((start_row + r - 1, start_col + c - 1 if r == 1 else c, name))
    return names


def _scan_f_string_literal(text, i, end, fields):
    """Collects (offset, expression) of every replacement field of the
    literal text[i:end] of an f-string into `fields`."""
    while i < end:
        if text.startswith("{{", i) or text.startswith("}}", i):
            i += 2
        elif text[i] == "{":
            i = _scan_f_string_field(text, i + 1, end, fields)
        else:
            i += 1


def _scan_f_string_field(text, i, end, fields):
    """Collects the field whose expression starts at `i` (and the fields
    nested in its format spec) into `fields`; returns where the text after
    the field's closing brace starts."""
    start, depth, quote = i, 0, None
    while i < end:
        if quote:
            if text.startswith(quote, i):
                i += len(quote)
                quote = None
            else:
                i += 1
            continue
        char = text[i]
        if char in "'\"":
            quote = text[i:i + 3] if text[i:i + 3] in ("'" * 3, '"' * 3) else char
            i += len(quote)
            continue
        if char in "([{":
            depth += 1
        elif char in ")]}" and depth:
            depth -= 1
        elif not depth and (char in "}:" or (char == "!" and not text.startswith("!=", i))):
            break
        i += 1
    expression = text[start:i]
    shown = expression.rstrip()  # f"{name=}" shows the expression's text too
    if shown.endswith("=") and not shown.endswith(("==", "!=", "<=", ">=")):
        expression = shown[:-1]
    fields.append((start, expression))
    if text.startswith("!", i):
        i += 2
    if text.startswith(":", i):
        i += 1
        while i < end and text[i] != "}":
            i = _scan_f_string_field(text, i + 1, end, fields) if text[i] == "{" else i + 1
    return i + 1


def keep_apart_from_frames(code, frame_names):
    """Generated `code` (frames written as the DF_OLD/DF_NEW placeholders)
    whose own names never meet the frames' names: a name of the code that one
    of `frame_names` is called (a temporary, a loop variable, a parameter,
    `pd`, a builtin) is renamed to one that no frame and no other name of the
    code has, so the frame neither shadows it nor is overwritten by it. A
    renamed module or builtin is imported under its new name first."""
    import builtins

    # placeholders swapped for names of the same length, so positions hold
    swapped = code.replace(DF_OLD, "_DF_OLD_").replace(DF_NEW, "_DF_NEW_")
    found = _code_names(swapped)
    frames = {str(name) for name in frame_names}
    if not found or not frames & {name for _, _, name in found}:
        return code
    taken = frames | {name for _, _, name in found}
    renamed, imports = {}, []
    for _, _, name in found:
        if name not in frames or name in renamed:
            continue
        module = _MODULE_ALIASES.get(name)
        base = module or name
        new, i = base, 0
        while new in taken:
            i += 1
            new = f"{base}_{i}"
        taken.add(new)
        renamed[name] = new
        if module:
            imports.append(f"import {module}" + (f" as {new}" if new != module else ""))
        elif hasattr(builtins, name):
            imports.append(f"from builtins import {name} as {new}")
    return "\n".join(imports + _renamed_lines(code, found, renamed))


def _renamed_lines(code, found, renamed):
    """The lines of `code` with each name token `found` ((row, column, name),
    in the order of the code) that `renamed` maps written under its new name."""
    lines = code.split("\n")  # the rows of the tokens
    for row, col, name in reversed(found):
        if name in renamed:
            line = lines[row - 1]
            lines[row - 1] = line[:col] + renamed[name] + line[col + len(name):]
    return lines


def frame_names_in_reach(framekeeper, *names):
    """The names that frames have where the code of a step of `framekeeper`
    runs: `names` (the step's own), the user's starting frame, every frame of
    the history and every name of the user's namespace that holds a frame."""
    import pandas as pd

    found = {str(name) for name in names if name is not None}
    original = getattr(framekeeper, "_original_df_name", None)
    if original is not None:
        found.add(str(original))
    for step in list(getattr(framekeeper, "transformations", None) or ()):
        result = getattr(step, "result", None)
        if isinstance(result, dict) and result.get("new_df_name") is not None:
            found.add(str(result["new_df_name"]))
    for name, value in list((getattr(framekeeper, "symbols", None) or {}).items()):
        if isinstance(name, str) and isinstance(value, (pd.DataFrame, pd.Series)):
            found.add(name)
    return sorted(found)


def step_code_under_frame_names(code, old_name, new_name, frame_names):
    """Generated step `code` as it runs between the frames: code that changes
    the frame of DF_OLD in place stores its result under the new name when
    the step has one (the new frame starts as a copy, the old one stays as it
    was), and the code's own names never meet `frame_names`
    (keep_apart_from_frames)."""
    import textwrap

    if str(old_name) != str(new_name) and DF_NEW not in code:
        code = f"{DF_NEW} = {DF_OLD}.copy()\n" + textwrap.dedent(code).replace(DF_OLD, DF_NEW)
    return keep_apart_from_frames(code, [old_name, new_name, *frame_names])


def statements_under_new_frame_name(code, old_name, new_name, held_names=()):
    """Statements `code` that change the frame called `old_name` (in place or
    by binding that name anew), rewritten to bind the changed frame to the new
    name instead and to leave the frame under the old name as it is: the
    DF_NEW placeholder first takes a copy of DF_OLD, and every name of the
    code that reads or binds `old_name` becomes DF_NEW.

    A name of the code that is already `new_name` (a module, a builtin or a
    frame that the code reads, among `held_names` - the user's names - or the
    builtins) is read through another name, bound before the copy takes its
    place. Returns None when the code cannot be read as tokens."""
    import builtins

    old_name, new_name = str(old_name), str(new_name)
    found = _code_names(code)
    if found is None:
        return None
    taken = {old_name, new_name} | {str(name) for name in held_names} | {name for _, _, name in found}
    renamed = {old_name: DF_NEW}
    first = []
    if any(name == new_name for _, _, name in found):
        alias, i = new_name, 0
        while alias in taken:
            i += 1
            alias = f"{new_name}_{i}"
        renamed[new_name] = alias
        if new_name in {str(name) for name in held_names} or hasattr(builtins, new_name):
            first.append(f"{alias} = {new_name}")
    return "\n".join(first + [f"{DF_NEW} = {DF_OLD}.copy()"] + _renamed_lines(code, found, renamed))


def string_to_code(value):
    """Code that rebuilds `value` where only pandas is imported (as pd): the
    literal of a text, number, boolean, None or tuple of them;
    float('inf'), float('-inf') and float('nan') for those floats (also as
    parts of a complex number); pandas' constructors for timestamps,
    timedeltas, periods, intervals, dates, times and the missing markers;
    the repr of anything else (a Decimal, UUID or Fraction reads back after
    the import that `code_imports` gives)."""
    import datetime
    import math

    import numpy as np
    import pandas as pd

    if value is pd.NaT:
        return "pd.NaT"
    if value is pd.NA:
        return "pd.NA"
    if isinstance(value, (pd.Timestamp, pd.Timedelta, pd.Period)):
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
    return repr(value)


# Values whose repr names a class of the standard library that code needs
# to import: the class and its import line.
_IMPORTED_REPRS = (("decimal", "Decimal"), ("uuid", "UUID"), ("fractions", "Fraction"))


def code_imports(values):
    """The import lines (each ending with a newline) that the literals
    `string_to_code` writes for `values` need: "from decimal import Decimal"
    for a Decimal, and so for a UUID and a Fraction (also inside tuples);
    the empty text when they need none."""
    import sys

    needed = set()

    def visit(value):
        if type(value) is tuple:
            for item in value:
                visit(item)
            return
        for module, name in _IMPORTED_REPRS:
            if module in sys.modules and type(value) is getattr(sys.modules[module], name):
                needed.add((module, name))

    for value in values:
        visit(value)
    return "".join(f"from {module} import {name}\n" for module, name in _IMPORTED_REPRS
                   if (module, name) in needed)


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
