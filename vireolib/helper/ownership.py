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
import sys
import threading
import weakref

from ipywidgets import Button, CallbackDispatcher, VBox, Widget
from traitlets import EventHandler, HasTraits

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
    the worker that ran while it closed) when that work ends.

    The owner of a whole interface (`interface_owner`) also closes the
    owners of every view made within it (`interface`: the interface owner
    an owner belongs to, if any)."""

    __slots__ = ("_widgets", "closed", "interface", "_owners", "__weakref__")

    def __init__(self, interface=None):
        self._widgets = []  # weak references (a plotly figure cannot be hashed)
        self.closed = False
        self.interface = interface
        self._owners = None
        if interface is not None and interface is not self:
            interface._adopt(self)

    def _adopt(self, owner):
        if self.closed:  # a view made for an interface already closed
            owner.closed = True
            return
        owners = self._owners
        if owners is None:
            owners = self._owners = []
        elif len(owners) >= 32 and len(owners) & (len(owners) - 1) == 0:  # (pruned as it doubles)
            owners[:] = [ref for ref in owners if ref() is not None and not ref().closed]
        owners.append(weakref.ref(owner))

    def record(self, widget):
        self._widgets.append(weakref.ref(widget))
        widget.__dict__["_vireolib_owner"] = self

    def close(self):
        """Close every widget recorded so far, and every one recorded later
        (and, for an interface, every view's owner within it)."""
        self.closed = True
        while self._owners:
            owners, self._owners = self._owners, []
            for reference in owners:
                owner = reference()
                if owner is not None:
                    owner.close()
        while self._widgets:
            made, self._widgets = self._widgets, []
            for reference in made:
                widget = reference()
                if widget is not None:
                    try:
                        widget.close()
                    finally:
                        _let_go(widget)


def interface_owner():
    """A new owner of a whole interface: the owners of the views made while
    it (or one of them) is active are closed with it."""
    active = current_owner()
    owner = WidgetOwner(active.interface if active is not None else None)  # (an interface within another)
    owner.interface = owner
    return owner


def _new_owner():
    """An owner for a view made now: within the interface of the active
    owner, if any."""
    active = current_owner()
    return WidgetOwner(active.interface if active is not None else None)


def _close_parts(widget):
    """Close the `layout` and `style` of the closed `widget` (ipywidgets'
    `close()` leaves them open), but for those that views share."""
    values = getattr(widget, "_trait_values", {})
    for name in ("layout", "style"):
        part = values.get(name)
        if isinstance(part, Widget) and part.comm is not None and not part.__dict__.get("_vireolib_shared"):
            part.close()


def _let_go(widget):
    """Drop what the closed `widget` holds: its layout and style (closed),
    its children and the callbacks of its events (which hold the view and
    the data it shows)."""
    _close_parts(widget)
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


def _closed(widget):
    """Close `widget` and let go of it: the widgets it held."""
    inside = list(getattr(widget, "children", ()) or ())
    try:
        widget.close()
    finally:
        _let_go(widget)
    return inside


def _close_drawn(widget, shown):
    if id(widget) in shown or widget.__dict__.get("_vireolib_shared"):
        return
    for child in _closed(widget):
        _close_drawn(child, shown)


def wraps_alone(box):
    """Mark `box` as a box made only to hold other widgets in one place (an
    outlet's content): `replaced` closes it, but not what it holds."""
    box.__dict__["_vireolib_wrapper"] = True


def drawn_once(widget):
    """Mark `widget` as made for one drawing of the box that shows it (a
    label, a notice made each time a view draws its form): `replaced`
    closes it, with all inside it, with the box made to hold it."""
    widget.__dict__["_vireolib_drawn_once"] = True
    return widget


def replaced(old, new):
    """An outlet shows `new` in the place of `old`: the box `old`, if it was
    made only to hold widgets there (`wraps_alone`), is closed alone, and so
    are the boxes of that kind inside it, with the widgets made for that
    drawing alone (`drawn_once`); none that `new` shows."""
    if old is new or not isinstance(old, Widget) or not old.__dict__.get("_vireolib_wrapper"):
        return
    shown = set()
    _ids_within((new,) if isinstance(new, Widget) else (), shown)
    _close_wrapper(old, shown)


def _close_wrapper(box, shown):
    if id(box) in shown or box.comm is None:
        return
    for child in _closed(box):
        if child.__dict__.get("_vireolib_wrapper"):
            _close_wrapper(child, shown)
        elif child.__dict__.get("_vireolib_drawn_once") and child.comm is not None:
            _close_drawn(child, shown)


def content_no_longer_shown(window, before, content, contents_kept):
    """The window `window` shows `content` now, and showed the widgets
    `before` until now: those of them that no view of its stack keeps for
    later (`contents_kept`: the contents of its entries, shown again when
    the user goes back) are closed as `replaced` closes them."""
    now = set(map(id, getattr(window, "children", ()) or ()))
    kept = set(map(id, contents_kept))
    for old in before:
        if id(old) not in now and id(old) not in kept:
            replaced(old, content)


def close_view_unless_shown(view):
    """Close every widget that `view` made (a step's form that the history
    can show no more), unless its outlet shows it now."""
    owner = getattr(view, "__dict__", {}).get("widget_owner")
    if owner is None or owner.closed:
        return
    displayed = getattr(view, "is_displayed", None)
    if displayed is not None and displayed():
        return
    owner.close()


def close_shown(widget):
    """Close `widget`, which nothing shows any more, with every widget inside
    it (but for those that views share)."""
    _close_drawn(widget, ())


def close_with_its_parts(widget, still_shown=()):
    """Close `widget`, which nothing shows any more, with every widget inside
    it and every widget it keeps in its attributes (the buttons and labels
    it shows only at times), but for those that the widgets `still_shown`
    show and those that views share."""
    shown = set()
    _ids_within(still_shown, shown)
    parts = []
    for value in list(vars(widget).values()):
        values = value.values() if isinstance(value, dict) else value if isinstance(value, (list, tuple)) else (value,)
        parts.extend(part for part in values if isinstance(part, Widget) and part is not widget)
    _close_drawn(widget, shown)
    for part in parts:
        if part.comm is not None:
            _close_drawn(part, shown)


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


def _call_widget_constructed(widget):
    """ipywidgets' call of the construction callback, which records the
    widget first: other code may set the callback
    (`Widget.on_widget_constructed`) without ending the recording."""
    _constructed(widget)
    callback = Widget._widget_construction_callback
    if callback is not None and callable(callback):
        callback(widget)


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


class _Outside:
    """A callback that code outside every owner registered (the user's
    observer, link or click handler on a view's widget): it runs outside
    every owner, so what it makes is never a view's. It equals the callback
    it wraps, so that unregistering that callback finds it."""

    __slots__ = ("callback", "__weakref__")

    def __init__(self, callback):
        self.callback = callback

    def __call__(self, *args, **kwargs):
        if not _stack() or _stack()[-1] is None:
            return self.callback(*args, **kwargs)
        return run_as(None, self.callback, *args, **kwargs)

    def __eq__(self, other):
        if isinstance(other, _Outside):
            other = other.callback
        return self.callback == other

    def __hash__(self):
        return hash(self.callback)

    def __repr__(self):
        return repr(self.callback)


def _outside_unless_owned(callback):
    """`callback` as registered now: as it is under an owner (the product's
    code, run under the owner of the widget), else run outside every owner."""
    if current_owner() is None and not getattr(_local, "sharing", 0) and callable(callback) \
            and not isinstance(callback, (_Outside, EventHandler)):
        return _Outside(callback)
    return callback


def _registers_outside(method):
    @functools.wraps(method)
    def register(self, callback, *args, **kwargs):
        return method(self, _outside_unless_owned(callback), *args, **kwargs)

    register.__vireolib_owned__ = True
    return register


_installed = {}


def install():
    """Record every widget made under an owner, run the events of a widget
    under its owner, and the callbacks that code outside every owner
    registers outside every owner (once per process)."""
    if _installed:
        return
    _installed["done"] = True
    Widget._call_widget_constructed = staticmethod(_call_widget_constructed)
    for cls, name in ((Widget, "_handle_msg"), (Widget, "notify_change"), (Button, "click")):
        method = cls.__dict__[name]
        if not getattr(method, "__vireolib_owned__", False):
            setattr(cls, name, _as_its_owner(method))
    for cls, name in ((HasTraits, "observe"), (CallbackDispatcher, "register_callback")):
        method = cls.__dict__[name]
        if not getattr(method, "__vireolib_owned__", False):
            setattr(cls, name, _registers_outside(method))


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


# ------------------------------------------------------------- interfaces ---
def build_interface(function, *args, **kwargs):
    """`function(*args, **kwargs)` (which makes an interface: a frame's tabs,
    the box of `vro.show`, a displayed frame's rows) under a new interface
    owner, which the widget it returns keeps (`widget_owner`): closing that
    widget closes every widget made for the interface and for the views
    within it, and drops their pending work."""
    from vireolib.helper.held_messages import held

    owner = interface_owner()
    with held():  # the browser gets each widget made for it once, as it is when built
        made = run_as(owner, function, *args, **kwargs)
    if isinstance(made, Widget):
        made.__dict__["widget_owner"] = owner
    return made


def close_interface(widget):
    """Close every widget that the interface `widget` made or shows (but for
    those that views share), and the views within it."""
    owner = widget.__dict__.get("widget_owner")
    if owner is not None:
        owner.close()
    inside = list(getattr(widget, "children", ()) or ())
    for child in inside:
        _close_drawn(child, ())
    _let_go(widget)
    _forget_shown(widget)


class Interface(ClosesWhatItMade, VBox):
    """The box of a frame's interface (what `vro.show` returns, a displayed
    frame's output): `close()` closes all the interface made and shows. Each
    output that shows it in a notebook cell keeps it open until that cell
    runs again (`shown_in_this_cell`)."""

    def close(self):
        if self.comm is not None and sys.meta_path is not None:  # (not when Python ends)
            close_interface(self)
        VBox.close(self)

    def _repr_mimebundle_(self, **kwargs):
        bundle = super()._repr_mimebundle_(**kwargs)
        if bundle is not None:
            shown_in_this_cell(self)
        return bundle


# What the outputs of each notebook cell show: a cell run again replaces its
# outputs, so an interface that no output shows any more is closed. The front
# end names the cell it runs in the metadata of each execution (`cellId`,
# sent by JupyterLab and Notebook 7).
_shown_in = {}  # cell id -> interfaces its outputs show
_shows_of = {}  # id of an interface -> ids of the cells that show it
_cells_lock = threading.RLock()


def _running_cell():
    """The id of the notebook cell the kernel runs now, or None."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
        kernel = getattr(shell, "kernel", None)
        if kernel is None:
            return None
        try:
            parent = kernel.get_parent("shell")
        except TypeError:
            parent = kernel.get_parent()
        cell = (parent or {}).get("metadata", {}).get("cellId")
    except Exception:  # no kernel, or one that names no cells
        return None
    _watch_cells(shell)
    return cell if isinstance(cell, str) and cell else None


def _watch_cells(shell):
    if _installed.get("cells") is shell:
        return
    _installed["cells"] = shell
    shell.events.register("pre_run_cell", _cell_runs)


def shown_in_this_cell(interface):
    """Record that an output of the cell that runs now shows `interface`."""
    cell = _running_cell()
    if cell is None:
        return
    with _cells_lock:
        _shown_in.setdefault(cell, []).append(interface)
        _shows_of.setdefault(id(interface), set()).add(cell)


def _cell_runs(*info):
    """A cell runs again: close the interfaces that only its outputs showed."""
    cell = _running_cell()
    if cell is None:
        return
    with _cells_lock:
        shown = _shown_in.pop(cell, ())
        closing = []
        for interface in shown:
            cells = _shows_of.get(id(interface))
            if cells is not None:
                cells.discard(cell)
                if not cells:
                    closing.append(interface)
    for interface in closing:
        if interface.comm is not None:
            interface.close()


def _forget_shown(interface):
    with _cells_lock:
        for cell in _shows_of.pop(id(interface), ()):
            shown = _shown_in.get(cell)
            if shown is not None:
                shown[:] = [other for other in shown if other is not interface]
                if not shown:
                    del _shown_in[cell]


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
        owner = view.__dict__["widget_owner"] = _new_owner()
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
