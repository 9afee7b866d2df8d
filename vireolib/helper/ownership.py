"""Which view owns each widget, so that closing a view closes all it made.

A view (a tab of a frame's interface, an exploration view) has a
`WidgetOwner`. Every widget constructed while that owner is active is
recorded by it, and `owner.close()` closes them all: the pages, tabs,
figures, lazy placeholders, loading indicators, notices and modals of the
view, and the views it opened inside itself (each of which closes what it
made in turn).

An owner is active
- while a view is made and built (`run_as(owner, ...)`);
- while one of its widgets handles an event: a message of the front end, a
  change of one of its traits (the observers run under the owner of the
  widget that changed) or a click of one of its buttons, so what a click or
  a selected tab builds later belongs to the view it happens in;
- while the background worker runs a task handed over under the owner
  (`execute_asynchronously` carries the owner of the thread that hands the
  task over); a task of an owner closed before its turn is dropped.

Widgets made outside every owner (the wrangler's own, the grid, the one
loading indicator that views share, see `unowned`) belong to no view and
are never closed by one.

The active owner is kept per thread: the kernel's thread and the background
worker each have their own.
"""
import functools
import threading
import weakref

from ipywidgets import Button, CallbackDispatcher, Widget

_local = threading.local()


def _stack():
    stack = getattr(_local, "stack", None)
    if stack is None:
        stack = _local.stack = []
    return stack


def current_owner():
    """The owner active on this thread, or None."""
    stack = _stack()
    return stack[-1] if stack else None


class WidgetOwner:
    """Records the widgets constructed while it is active; `close()` closes
    them. A closed owner closes what is still made on its behalf (a task of
    the worker that ran while it closed) when that work ends."""

    __slots__ = ("_widgets", "closed", "__weakref__")

    def __init__(self):
        self._widgets = []  # weak references (a plotly figure cannot be hashed)
        self.closed = False

    def record(self, widget):
        self._widgets.append(weakref.ref(widget))
        widget.__dict__["_vireolib_owner"] = self

    def close(self):
        """Close every widget recorded so far, and every one recorded later."""
        self.closed = True
        while self._widgets:
            made, self._widgets = self._widgets, []
            for reference in made:
                widget = reference()
                if widget is not None:
                    try:
                        widget.close()
                    finally:
                        _let_go(widget)


def _let_go(widget):
    """Drop what the closed `widget` holds: its children and the callbacks of
    its events (which hold the view and the data it shows)."""
    notifiers = getattr(widget, "_trait_notifiers", None)
    if isinstance(notifiers, dict):
        notifiers.clear()
    held = list(widget.__dict__.values()) + list(getattr(widget, "_trait_values", {}).values())
    for dispatcher in held:
        if isinstance(dispatcher, CallbackDispatcher):
            dispatcher.callbacks.clear()
    if "children" in getattr(widget, "_trait_values", {}):
        widget.set_trait("children", ())


_drawings_lock = threading.RLock()


def show_drawing(holder, part, outlet, children, made=None):
    """Show `children` in `outlet`, the part `part` of `holder` (its figure,
    table, code and buttons), of which `made` (default: `children`) are the
    widgets made for this drawing alone (none that anything else shows).
    Those made for what the part showed before, which the user can no longer
    see, are closed with all the widgets inside them, but for any shown
    again and those that views share (made under `unowned`): a view that
    draws anew with every choice keeps the widgets of one
    drawing, in the kernel and in the browser. (The kernel and the background
    worker both draw: what is shown and what is kept change together.)"""
    made = tuple(children if made is None else made)
    with _drawings_lock:
        outlet.children = children
        drawings = holder.__dict__.setdefault("_vireolib_drawings", {})
        previous = drawings.get(part, ())
        drawings[part] = made
        shown = set()
        _ids_within(made, shown)
        for widget in previous:
            _close_drawn(widget, shown)


def _ids_within(widgets, found):
    for widget in widgets:
        if id(widget) not in found:
            found.add(id(widget))
            _ids_within(getattr(widget, "children", ()) or (), found)


def _close_drawn(widget, shown):
    if id(widget) in shown or widget.__dict__.get("_vireolib_shared"):
        return
    inside = list(getattr(widget, "children", ()) or ())
    try:
        widget.close()
    finally:
        _let_go(widget)
    for child in inside:
        _close_drawn(child, shown)


def run_as(owner, function, *args, **kwargs):
    """`function(*args, **kwargs)` with `owner` active (None: no owner)."""
    stack = _stack()
    stack.append(owner)
    try:
        return function(*args, **kwargs)
    finally:
        stack.pop()


def unowned(function, *args, **kwargs):
    """`function(*args, **kwargs)` outside every owner: the widgets it makes
    belong to no view (one widget that many views show), and no drawing
    that shows them closes them (`show_drawing`)."""
    _local.sharing = getattr(_local, "sharing", 0) + 1
    try:
        return run_as(None, function, *args, **kwargs)
    finally:
        _local.sharing -= 1


def made_like(widget, function, *args, **kwargs):
    """`function(*args, **kwargs)` as though it ran where `widget` was made:
    under the owner that recorded `widget` (or outside every owner, shared
    as `widget` is, where `widget` has none). A part of a view made on its
    first use, after the view, belongs to the view and closes with it; one
    made for a view that is closed meanwhile is closed at once."""
    if widget.__dict__.get("_vireolib_shared"):
        return unowned(function, *args, **kwargs)
    owner = widget.__dict__.get("_vireolib_owner")
    try:
        return run_as(owner, function, *args, **kwargs)
    finally:
        if owner is not None and owner.closed:
            owner.close()


def _run_task(owner, function):
    if owner.closed:  # the view closed before the task's turn
        return
    try:
        run_as(owner, function)
    finally:
        if owner.closed:  # closed while the task ran: close what it made meanwhile
            owner.close()


def carry_owner(function):
    """`function` as a task that runs under the owner active now (the same
    callable when none is), and not at all once that owner is closed."""
    owner = current_owner()
    if owner is None:
        return function
    return functools.partial(_run_task, owner, function)


# ------------------------------------------------------------------ hooks ---
def _constructed(widget):
    if getattr(_local, "sharing", 0):
        widget.__dict__["_vireolib_shared"] = True
    owner = current_owner()
    if owner is not None:
        owner.record(widget)
    previous = _installed.get("previous")
    if previous is not None:
        previous(widget)


def _as_its_owner(method):
    """`method(widget, ...)` run with the owner of the widget active (that of
    the caller where the widget has none)."""

    @functools.wraps(method)
    def owned(self, *args, **kwargs):
        owner = self.__dict__.get("_vireolib_owner")
        if owner is None or owner is current_owner():
            return method(self, *args, **kwargs)
        return run_as(owner, method, self, *args, **kwargs)

    owned.__vireolib_owned__ = True
    return owned


_installed = {}


def install():
    """Record every widget made under an owner, and run the events of a
    widget under its owner (once per process; a construction callback set
    before is still called)."""
    if _installed:
        return
    _installed["previous"] = Widget._widget_construction_callback
    Widget.on_widget_constructed(_constructed)
    for cls, name in ((Widget, "_handle_msg"), (Widget, "notify_change"), (Button, "click")):
        method = cls.__dict__[name]
        if not getattr(method, "__vireolib_owned__", False):
            setattr(cls, name, _as_its_owner(method))


class ClosesWhatItMade:
    """Mixin of a view that is a widget: `close()` closes every widget made
    for the view (under `own_widgets()`), then the view, and lets go of what
    it shows."""

    def own_widgets(self):
        """The view's owner."""
        return view_owner(self)

    def close(self):
        owner = self.__dict__.get("widget_owner")
        if owner is not None:
            owner.close()
        super().close()
        _let_go(self)  # (a view the user still holds keeps nothing it showed)


# ------------------------------------------------------------------ views ---
def _owning_init(init):
    @functools.wraps(init)
    def __init__(self, *args, **kwargs):
        return run_as(view_owner(self), init, self, *args, **kwargs)

    __init__.__vireolib_owned__ = True
    return __init__


def view_owner(view):
    """The owner of the widgets that `view` makes, made on the first call
    (a `Viewable`'s constructor's), and again for a view shown anew after it
    was closed (a view rendered into a new tab)."""
    owner = view.__dict__.get("widget_owner")
    if owner is None or owner.closed:
        owner = view.__dict__["widget_owner"] = WidgetOwner()
    return owner


def owns_what_its_constructor_makes(cls, **kwargs):
    """The `__init_subclass__` of `Viewable`: the constructor of a view runs
    under the view's own owner, so the widgets it makes are the view's, not
    those of the view that opened it."""
    init = cls.__dict__.get("__init__")
    if init is not None and not getattr(init, "__vireolib_owned__", False):
        cls.__init__ = _owning_init(init)
    for base in cls.__mro__[1:]:  # (the hooks of the bases after the view's, as `super` calls them)
        if getattr(base.__dict__.get("__init_subclass__"), "__func__", None) is owns_what_its_constructor_makes:
            super(base, cls).__init_subclass__(**kwargs)
            break
