"""Bases of the exploration views.

An exploration view is a box that builds its content from its creation
arguments: the constructor keeps the frame manager (keyword `framekeeper`)
and calls `init_embeddable` with all creation arguments; `init_embeddable`
builds the widgets and hands them to `set_content`.

- `Embeddable` builds at once, on the creating thread.
- `AsyncEmbeddable` shows its loading indicator and builds on the package's
  background worker (`execute_asynchronously`; at once in the synchronous
  mode of tests).

A failure while building is shown inside the view as an error notice (and
written to the usage log); it never escapes into the notebook cell. Nor do
numpy's floating-point warnings of the views' own computations (overflow,
invalid values, division by zero, e.g. statistics of a column with infinite
values or numbers near the largest float): `quiet_numerics` sends them to the
log "vireolib" instead.
"""
import html
import logging
import re

import ipywidgets as widgets

from vireolib.helper.ownership import ClosesWhatItMade, run_as, unowned


def _log_floating_point_error(kind, flag):
    logging.getLogger("vireolib").debug("exploration view: floating-point %s (flag %s)", kind, flag)


def quiet_numerics():
    """A context in which numpy's floating-point errors (overflow, invalid
    value, division by zero) are logged instead of warned about. numpy keeps
    this setting per thread and context, so the background worker and the
    kernel's main thread do not disturb each other."""
    import numpy as np

    return np.errstate(divide="call", over="call", invalid="call", call=_log_floating_point_error)


def run_quietly(function, *args, **kwargs):
    """`function(*args, **kwargs)` within `quiet_numerics()`."""
    with quiet_numerics():
        return function(*args, **kwargs)


def numpy_backed_arguments(args, kwargs):
    """The arguments of a view's body with its frame (or Series), the first
    argument or `df`, as numpy holds it (`data_types.numpy_backed`): every
    view computes on columns that pyarrow holds as on the same values held
    in numpy. The frames a view hands to the views it opens are so already."""
    from vireolib.ovalis.data_types import numpy_backed

    if args:
        args = (numpy_backed(args[0]), *args[1:])
    if kwargs.get("df") is not None:
        kwargs = {**kwargs, "df": numpy_backed(kwargs["df"])}
    return args, kwargs


def css_spinner():
    """The HTML text of a small spinning loading indicator."""
    return '<i class="fa fa-spinner fa-spin vireolib-spinner" aria-hidden="true"></i>'


def _frame_manager_for(args):
    """A frame manager for the frame given first, when the caller gave none:
    that of a view, which names the user's frame and holds no copy of it."""
    import pandas as pd

    if args and isinstance(args[0], pd.DataFrame):
        from vireolib import _view_framekeeper

        return _view_framekeeper(args[0])
    return None


class Embeddable(ClosesWhatItMade, widgets.VBox):
    """Base of the exploration views that build on the creating thread.

    `Embeddable(*args, framekeeper=None, **kwargs)` calls
    `self.init_embeddable(*args, framekeeper=..., **kwargs)`; without a
    `framekeeper` and with a DataFrame as first argument the view makes its
    own frame manager for that frame. The view owns the widgets made while
    it is built and while it handles its events: `close()` closes them all.
    """

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.add_class("vireolib-embeddable")
        run_as(self.own_widgets(), self._init_owned, args, kwargs)

    def _init_owned(self, args, kwargs):
        framekeeper = kwargs.get("framekeeper")
        if framekeeper is None:
            framekeeper = _frame_manager_for(args)
            if framekeeper is not None:
                kwargs["framekeeper"] = framekeeper
        self.framekeeper = framekeeper
        self.loading = widgets.HTML(value=css_spinner() + " Loading ...")
        self.loading.add_class("vireolib-loading")
        self._start(args, kwargs)

    # -- to be provided by the views -------------------------------------
    def init_embeddable(self, *args, **kwargs):
        raise NotImplementedError

    # -- services ----------------------------------------------------------
    def set_content(self, *content):
        """Make the given widgets, in order, the visible content."""
        self.children = list(content)

    # -- building ----------------------------------------------------------
    def _start(self, args, kwargs):
        self._build(args, kwargs)

    def _build(self, args, kwargs):
        try:
            args, kwargs = numpy_backed_arguments(args, kwargs)
            run_quietly(self.init_embeddable, *args, **kwargs)
        except Exception as error:  # shown in the view, never raised into the cell
            self._show_error(error)

    def _show_error(self, error):
        from vireolib.helper import log_error, notification

        log_error("catched error", self, "build exploration view", error=error)
        message = (
            f"<b>This view could not be shown.</b><br>{html.escape(type(error).__name__)}: "
            f"{html.escape(str(error))}"
        )
        self.set_content(notification(message, type="error"))


class AsyncEmbeddable(Embeddable):
    """Base of the exploration views that build on the background worker;
    the loading indicator stands in the view until the content is set."""

    def _start(self, args, kwargs):
        from vireolib.helper import execute_asynchronously

        self.set_content(self.loading)
        execute_asynchronously(self._build, args, kwargs)


# ---------------------------------------------------------------------------
# Decorators of the exploration functions
#
# The exploration functions build widgets from a frame. They are wrapped, at
# the definition, by exactly one "embeddable" decorator (innermost), which
# turns what the body builds into one widget, and optionally by the user
# level decorators below (`catch_empty_df` directly outside the embeddable
# one, then `user_exposed_function`, `high_level_function` outermost).
#
# - plain kinds: the body returns a widget or a tuple of widgets; the call
#   returns one box that shows them.
# - outlet kinds: the body takes `outlet` (a box whose `children` it sets)
#   and `loading` (a loading widget), both supplied when the caller gives
#   none, and returns the outlet; the call returns the outlet.
# - blocking kinds build on the calling thread, asynchronous kinds show the
#   loading widget and build on the package's background worker.
#
# An error of the body is shown in place of the content and written to the
# usage log; it never escapes into the notebook cell. The keyword `border`
# (default True) is consumed here: with False the box is drawn without frame.
# ---------------------------------------------------------------------------
import functools as _functools


def _wraps(function):
    """functools.wraps, with the plain name as qualified name for compiled
    functions (whose qualified name is that of their internal record)."""

    def apply(wrapper):
        wrapper = _functools.wraps(function)(wrapper)
        qualname = getattr(function, "__qualname__", "")
        if "pybind11" in qualname or not qualname:
            wrapper.__qualname__ = getattr(function, "__name__", wrapper.__name__)
        return wrapper

    return apply


def _function_name(function):
    """The name of a view function for the usage log (compiled functions carry
    the name of their internal record as qualified name)."""
    qualname = getattr(function, "__qualname__", "")
    if "pybind11" in qualname or not qualname:
        return getattr(function, "__name__", None) or repr(function)
    return qualname


def get_loading_widget():
    """A new loading indicator widget."""
    loading = widgets.HTML(value=css_spinner() + " Loading ...")
    loading.add_class("vireolib-loading")
    return loading


_passing_loading = None


def passing_loading_widget():
    """The loading indicator of views that show it only while their content
    is built. One widget serves them all (a widget may be shown in several
    places at once), so building a view makes no indicator it may never show."""
    global _passing_loading
    if _passing_loading is None or _passing_loading.comm is None:  # first use, or closed
        _passing_loading = unowned(get_loading_widget)  # (no view closes it with itself)
    return _passing_loading


def _as_children(result):
    if result is None:
        return []
    if isinstance(result, (list, tuple)):
        return [item for item in result if item is not None]
    return [result]


def _error_widget(error, where):
    from vireolib.helper import log_error, notification

    log_error("catched error", where, "build exploration view", error=error)
    message = (
        f"<b>This view could not be shown.</b><br>{html.escape(type(error).__name__)}: "
        f"{html.escape(str(error))}"
    )
    return notification(message, type="error")


class ViewBox(ClosesWhatItMade, widgets.VBox):
    """The box of an exploration function's view: it owns the widgets made
    for the view, and `close()` closes them."""


def _new_box(border):
    box = ViewBox()
    box.add_class("vireolib-embeddable")
    if border:
        box.add_class("vireolib-embeddable-border")
    return box


def _as_view_of(box, function, *args):
    """`function(*args)` under the widget owner of `box` when it is a view's
    box (an outlet given by the caller: under the caller's owner)."""
    if isinstance(box, ClosesWhatItMade):
        return run_as(box.own_widgets(), function, *args)
    return function(*args)


def _fill_from_body(box, function, args, kwargs):
    try:
        args, kwargs = numpy_backed_arguments(args, kwargs)
        result = run_quietly(function, *args, **kwargs)
    except Exception as error:  # shown in the view, never raised into the cell
        box.children = [_error_widget(error, _function_name(function))]
        return
    if result is not box:
        box.children = _as_children(result)


def embeddable_plain_blocking(function):
    """Build the content on the calling thread; the call returns a box showing it."""

    @_wraps(function)
    def embeddable(*args, border=True, **kwargs):
        box = _new_box(border)
        _as_view_of(box, _fill_from_body, box, function, args, kwargs)
        return box

    return embeddable


def embeddable_plain_async(function):
    """Show a loading indicator, build the content on the background worker."""

    @_wraps(function)
    def embeddable(*args, border=True, **kwargs):
        from vireolib.helper import execute_asynchronously

        box = _new_box(border)
        box.children = [passing_loading_widget()]
        _as_view_of(box, execute_asynchronously, _fill_from_body, box, function, args, kwargs)
        return box

    return embeddable


def _run_with_outlet(function, args, kwargs, outlet):
    try:
        args, kwargs = numpy_backed_arguments(args, kwargs)
        run_quietly(function, *args, **kwargs)
    except Exception as error:  # shown in the outlet, never raised into the cell
        outlet.children = [_error_widget(error, _function_name(function))]


def _outlet_arguments(kwargs, border):
    outlet = kwargs.get("outlet")
    if outlet is None:
        outlet = kwargs["outlet"] = _new_box(border)
    if kwargs.get("loading") is None:
        kwargs["loading"] = passing_loading_widget()
    return outlet


def embeddable_with_outlet_blocking(function):
    """Supply `outlet` and `loading`, run the body on the calling thread and
    return the outlet."""

    @_wraps(function)
    def embeddable(*args, border=True, **kwargs):
        outlet = _outlet_arguments(kwargs, border)
        _as_view_of(outlet, _run_with_outlet, function, args, kwargs, outlet)
        return outlet

    return embeddable


def embeddable_with_outlet_async(function):
    """Supply `outlet` and `loading`, show the loading widget in the outlet,
    run the body on the background worker and return the outlet at once."""

    @_wraps(function)
    def embeddable(*args, border=True, **kwargs):
        from vireolib.helper import execute_asynchronously

        outlet = _outlet_arguments(kwargs, border)
        outlet.children = [kwargs["loading"]]
        _as_view_of(outlet, execute_asynchronously, _run_with_outlet, function, args, kwargs, outlet)
        return outlet

    return embeddable


def _frame_argument(args, kwargs):
    if args:
        return args[0]
    return kwargs.get("df")


def catch_empty_df(function):
    """Show a notice instead of calling the body for a frame without rows or
    without columns."""

    @_wraps(function)
    def catching(*args, **kwargs):
        import pandas as pd

        df = _frame_argument(args, kwargs)
        if isinstance(df, pd.DataFrame) and (df.shape[0] == 0 or df.shape[1] == 0):
            from vireolib.helper import notification

            return notification(
                f"The dataframe is empty: it has {df.shape[0]:,} rows and {df.shape[1]:,} columns.",
                type="info",
            )
        return function(*args, **kwargs)

    return catching


def _logging_decorator(category):
    def decorator(function):
        @_wraps(function)
        def logged(*args, **kwargs):
            from vireolib.helper import log_action

            log_action(category, getattr(function, "__name__", "function"), "call")
            return function(*args, **kwargs)

        return logged

    return decorator


user_exposed_function = _logging_decorator("user function")
user_exposed_function.__doc__ = "Record each call of a function that users call directly."
high_level_function = _logging_decorator("exploration")
high_level_function.__doc__ = "Record each call of a top-level exploration view."
log_function = _logging_decorator("exploration detail")
log_function.__doc__ = "Record each call of an exploration helper view."


def maybe_show_notifications(function):
    """Show the notifications that the keyword `notifications` (a list of
    texts) carries above what the function returns; without it, pass through."""

    @_wraps(function)
    def showing(*args, notifications=None, **kwargs):
        result = function(*args, **kwargs)
        if not notifications:
            return result
        from vireolib.helper import notification

        return tuple(notification(text, type="warning") for text in notifications) + tuple(
            _as_children(result)
        )

    return showing


# ---------------------------------------------------------------------------
# Lazy widgets, function hints, column and row reducers
# ---------------------------------------------------------------------------
def lazy_widget_old(function, args, kwargs):
    """A lazy widget: the pair (placeholder box, loader). The loader, called
    without arguments, shows a loading indicator in the placeholder, calls
    `function(*args, **kwargs)` and shows the result there instead; the
    function is not called before. Once the content is shown the loader lets
    go of the function and its arguments (a column, a sample of rows, the
    statistics the content was computed from), so an open view keeps what
    it shows; called again it does nothing. A load that fails keeps them,
    to be tried again."""
    placeholder = widgets.VBox()
    placeholder.add_class("vireolib-lazy-widget")
    recipe = [function, tuple(args), dict(kwargs)]

    def load():
        if not recipe:
            return
        function, args, kwargs = recipe
        # the indicator reaches the browser while the content is built
        placeholder.children = [passing_loading_widget()]
        content = _as_children(run_quietly(function, *args, **kwargs))
        del function, args, kwargs
        recipe.clear()
        placeholder.children = content

    return placeholder, load


def new_lazy_widget_decorator(function, *args, **kwargs):
    """`lazy_widget_old` with the arguments given as the call's own."""
    return lazy_widget_old(function, args, kwargs)


def framekeeper_by_position(framekeeper, frame, positions, labels=None):
    """The frame manager of `frame`, the columns at `positions` of the frame
    that `framekeeper` names (relabelled `labels` when given), named by the
    code that takes them from that frame by position: the views of `frame`
    hand out code that runs as written on the user's frame, whose labels
    name other columns or several. None without a frame manager."""
    if framekeeper is None:
        return None
    from vireolib import _view_framekeeper as view_framekeeper
    from vireolib.helper import string_to_code

    name = f"{framekeeper.get_current_df_name()}.iloc[:, {[int(p) for p in positions]}]"
    if labels is not None:
        name += f".set_axis([{', '.join(string_to_code(label) for label in labels)}], axis=1)"
    return view_framekeeper(frame, symbols=framekeeper.symbols, df_name=name)


def _unbound_frame_name(framekeeper, name):
    """Whether the user's namespace of `framekeeper` lacks the variable `name`
    (a frame that no variable held when it was passed gets a new name)."""
    if not name.isidentifier():  # an expression of a variable, e.g. `s.to_frame()` of a Series
        return False
    symbols = getattr(framekeeper, "symbols", None)
    try:
        return symbols is not None and name not in symbols
    except Exception:  # a namespace that cannot be asked: say nothing
        return False


def _why_no_variable_holds(framekeeper):
    """Why the frame of `framekeeper` has a name of its own: no variable
    holds it yet, or the variables that hold it have names that code cannot
    name it by (Python reads `ｄｆ` as `df`)."""
    from vireolib.helper.utils import names_code_cannot_use

    reasons = []
    try:
        symbols = getattr(framekeeper, "symbols", None)
        if symbols is not None:
            frame = getattr(framekeeper, "_original_df", None)
            reasons = names_code_cannot_use(frame, symbols) if frame is not None else []
    except Exception:  # a namespace that cannot be asked: the plain note
        reasons = []
    if not reasons:
        return "no variable holds it yet"
    return "no variable holds it under a name that code reads as written; " + "; ".join(reasons)


def get_function_hint(code, framekeeper=None, **kwargs):
    """A widget showing one line of user code; the frame placeholder reads as
    the current variable name of the frame (or "df"). When no variable of the
    user's namespace has that name (a frame passed without one, such as
    `vro.glimpse(pd.read_csv(...))`), the hint says that the name stands for
    the frame shown."""
    from vireolib.helper import DF_OLD

    name = "df"
    unbound = False
    if framekeeper is not None:
        try:
            name = framekeeper.get_current_df_name() or name
        except Exception:  # a frame manager without a name: keep the default
            pass
        else:
            unbound = DF_OLD in str(code) and _unbound_frame_name(framekeeper, str(name))
    line = str(code).replace(DF_OLD, str(name))
    value = f'<span class="vireolib-function-hint-label">Code:</span> <code>{html.escape(line)}</code>'
    if unbound:
        value += (f' <span class="vireolib-function-hint-note">(<code>{html.escape(str(name))}</code> '
                  f"stands for this dataframe: {_why_no_variable_holds(framekeeper)})</span>")
    hint = widgets.HTML(value=value)
    hint.add_class("vireolib-function-hint")
    return hint


class ColumnsReducer(widgets.VBox):
    """Lets the user choose at most `max_columns` columns of `df` and shows what
    `on_render(chosen_labels)` returns.

    With no more columns than `max_columns` all of them are chosen; otherwise
    the first `max_columns` are preselected and the user may change the choice.
    With `render_content_after_init` False nothing is rendered before the
    user clicks the render button. With `with_positions` True, `on_render`
    also gets the positions of the chosen columns (a label may name several
    columns): `on_render(chosen_labels, chosen_positions)`.
    """

    def __init__(self, df=None, max_columns=100, on_render=None, columns_name="columns",
                 render_content_after_init=True, with_positions=False, **kwargs):
        super().__init__()
        self.add_class("vireolib-columns-reducer")
        self.df = df
        self.max_columns = max_columns
        self.on_render = on_render
        self.columns_name = columns_name
        self.with_positions = with_positions
        from vireolib._labels import label_text

        labels = list(df.columns)
        self.labels = labels
        self.output = widgets.VBox()
        controls = []
        chosen = labels[:max_columns]
        if len(labels) > max_columns:
            note = widgets.HTML(
                value=(f"The dataframe has {len(labels):,} {html.escape(str(columns_name))}; "
                       f"at most {max_columns:,} are shown. Choose the ones to show:")
            )
            self.selector = widgets.SelectMultiple(
                options=[(label_text(label), position) for position, label in enumerate(labels)],
                value=tuple(range(len(chosen))),
                rows=8,
            )
            controls = [note, self.selector]
        else:
            self.selector = None
        if controls or not render_content_after_init:
            from vireolib.widgets import Button

            self.render_button = Button(description="Show", style="primary", on_click=self._render_clicked)
            controls.append(self.render_button)
        self.children = controls + [self.output]
        if render_content_after_init:
            self.render(chosen, range(len(chosen)))

    def chosen_positions(self):
        if self.selector is None:
            return list(range(len(self.labels)))
        return sorted(list(self.selector.value)[: self.max_columns])

    def chosen_labels(self):
        return [self.labels[position] for position in self.chosen_positions()]

    def _render_clicked(self, button=None):
        positions = self.chosen_positions()
        self.render([self.labels[position] for position in positions], positions)

    def render(self, labels, positions=None):
        try:
            arguments = [list(labels)]
            if self.with_positions:
                arguments.append(None if positions is None else list(positions))
            result = run_quietly(self.on_render, *arguments)
            self.output.children = _as_children(result)
        except Exception as error:
            self.output.children = [_error_widget(error, "ColumnsReducer")]


# The key of a sample frame's `attrs` that tells how RowsSampler drew it:
# {"n": rows drawn, "random_state": seed, "of": rows of the frame, "frame":
# the frame drawn from, as a `WholeFrame`}. The same rows are
# `frame.sample(n=n, random_state=random_state)` (in another order), which is
# how the exported code of a view draws them; the score of a pair of columns
# that has few complete rows in the sample reads the whole frame.
SAMPLE_ATTRS_KEY = "vireolib_rows_sample"


class WholeFrame:
    """The frame a sample was drawn from, in the sample's `attrs`. pandas
    deep-copies `attrs` into the frames derived from the sample: they share
    this holder instead of copying the frame."""

    __slots__ = ("frame",)

    def __init__(self, frame):
        self.frame = frame

    def __deepcopy__(self, memo):
        return self


def frame_for_scores(df, x, y, rows=5000):
    """The frame on which a view of `df` scores how column `x` predicts `y`
    (a score uses at most `rows` of the pair's complete rows): `df`, or,
    when `df` is a RowsSampler sample with fewer complete rows of the pair
    than that (a column present in few rows), the whole frame it was drawn
    from (the pair's values that cannot be hashed as texts)."""
    drawn = df.attrs.get(SAMPLE_ATTRS_KEY) if isinstance(getattr(df, "attrs", None), dict) else None
    whole = drawn.get("frame") if isinstance(drawn, dict) else None
    from vireolib._labels import column_of, positions_of

    if not isinstance(whole, WholeFrame) or not positions_of(whole.frame.columns, x) or \
            not positions_of(whole.frame.columns, y):
        return df
    complete = int((column_of(df, x).notna() & column_of(df, y).notna()).sum())
    if complete >= rows:
        return df
    # lists, dicts, ... of the pair as texts, as the view's rows hold them
    from vireolib.ovalis.utils import with_hashable_values

    return with_hashable_values(whole.frame, [x, y])


def sample_code(frame, name):
    """How the code of a view of `frame` names the rows it shows, for the
    frame called `name` in the user's code: the line that draws the view's
    random sample (with a newline) and the sample's name, or, when the view
    shows every row, no line and `name`."""
    how = frame.attrs.get(SAMPLE_ATTRS_KEY)
    if not how or how["random_state"] is None:
        return "", name
    # a frame named by an expression (`s.to_frame()` of a Series) gives its
    # sample the name of the variable it starts with
    start = re.match(r"[^\W\d]\w*", name)
    variable = name if name.isidentifier() or start is None else start.group()
    sample = f"{variable}_sample"
    n, seed, rows = int(how["n"]), int(how["random_state"]), int(how["of"])
    return (f"{sample} = {name}.sample(n={n}, random_state={seed})"
            f"  # the view shows a random sample of {n:,} of the {rows:,} rows\n"), sample


# The row samples that open views show, by the rows they were drawn from:
# the views of one frame (its summaries' pair views, its pair views) draw the
# same rows of it, and share one sample of them.
_samples = None


def _shared_sample(sample, df):
    """`sample` (drawn from `df` as its attrs tell), or a sample that an open
    view shows and that holds the same: drawn alike from a frame of the same
    columns (the user's frame, or another frame of its columns), with the
    same labels, values and attrs."""
    global _samples
    import weakref

    if _samples is None:
        _samples = weakref.WeakValueDictionary()
    drawn = sample.attrs[SAMPLE_ATTRS_KEY]
    try:
        key = (tuple(_root(block.values) for block in df._mgr.blocks), len(df), tuple(sample.columns),
               drawn["n"], drawn["random_state"])
        hash(key)
    except Exception:  # labels that cannot be hashed, blocks of other kinds: a sample of its own
        return sample
    shown = _samples.get(key)
    try:
        same = (shown is not None and shown.columns.identical(sample.columns) and shown.equals(sample)
                and shown.index.identical(sample.index)
                and {k: v for k, v in shown.attrs.items() if k != SAMPLE_ATTRS_KEY}
                == {k: v for k, v in sample.attrs.items() if k != SAMPLE_ATTRS_KEY})
    except Exception:  # attrs that cannot be compared
        same = False
    if same:
        return shown
    _samples[key] = sample
    return sample


def _root(values):
    """The identity of the memory of a block's values: the array that owns it."""
    while getattr(values, "base", None) is not None and not isinstance(values.base, (bytes, memoryview)):
        values = values.base
    return id(values)


class RowsSampler(widgets.VBox):
    """Shows what `on_render(frame)` returns, for the whole frame or, above
    `max_rows` rows, for a random sample of `max_rows` rows (seeded by the
    option "global.random_seed"; rows keep their order), with a notice. The
    sample carries how it was drawn in its `attrs` (`SAMPLE_ATTRS_KEY`)."""

    def __init__(self, df=None, max_rows=10_000, on_render=None, notification_text=None, **kwargs):
        super().__init__()
        self.add_class("vireolib-rows-sampler")
        self.df = df
        self.max_rows = max_rows
        self.on_render = on_render
        children = []
        frame = df
        if max_rows is not None and len(df) > max_rows:
            import numpy as np
            from augurix._sampling import sample_positions

            from vireolib.config import get_option
            from vireolib.helper import notification

            seed = get_option("global.random_seed")
            positions = np.sort(sample_positions(len(df), max_rows, seed))
            frame = df.iloc[positions]
            drawn = {"n": max_rows, "random_state": seed, "of": len(df), "frame": WholeFrame(df)}
            frame.attrs = {**frame.attrs, SAMPLE_ATTRS_KEY: drawn}
            frame = _shared_sample(frame, df)
            text = notification_text or (
                f"The view shows a random sample of {max_rows:,} of the {len(df):,} rows."
            )
            children.append(notification(html.escape(text) if notification_text is None else text,
                                         type="info"))
        self.sample = frame
        try:
            children.extend(_as_children(run_quietly(on_render, frame)))
        except Exception as error:
            children.append(_error_widget(error, "RowsSampler"))
        self.children = children
