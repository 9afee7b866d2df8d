"""The widget messages of an interface built in a kernel's cell, sent at once
when it is built.

A widget sends its whole state to the browser when it is made, and then one
message for each later change; a frame's interface sets the classes, children
and texts of many of its widgets after making them, and makes and closes a
few in between. While an interface is built on the kernel's main thread
(`held()`), the comm messages of the process wait; when it is built, each
widget made meanwhile (and not closed meanwhile) opens with the state it has
then, after the widgets its state names, and the other messages follow in
their order: the changes of widgets made before, the widgets' own messages
(a grid's "refresh", a button's "focus"). The kernel sends the cell's
displays apart from the widgets' messages: a display (which names the
widgets it shows) and an Output widget that starts or ends taking displays
send what was held first, then go at once. The browser gets the same widgets
with the same states in about half the messages, each of which costs the
kernel's message thread and the browser its time while the cell runs.

Most widgets of an interface keep the layout and style they were made with:
a widget made meanwhile whose layout (or style) is as its class makes it,
and named by that widget alone, opens naming one shared model of that class
that the browser gets once (never changed), and its own is not sent. The
first message of such a layout or style (it changed), or a change of the
widget that names it, opens it first, as it is then, and points the widget
at it; its close goes nowhere; a browser that asks the kernel for the states
of its widgets (a page loaded again) gets every comm from the kernel, and
from then on each layout and style is its own.
"""
import contextlib
import re
import sys
import threading

_lock = threading.RLock()
_held = None  # the messages held while an interface is built, in order
_depth = 0
_patched = {}  # comm class -> the name of its publishing method
_MODEL_REFERENCE = re.compile(r"IPY_MODEL_([0-9a-zA-Z]+)")
_shared = {}  # layout or style class -> (its shared model, that model's state)
_unopened = {}  # comm id of a layout or style the browser has not got -> _StoodIn
_stood_in = {}  # comm id of a widget -> {trait: comm id of its layout or style not sent}


def hold_messages_of(comm_class, method="publish_msg"):
    """Let `held()` hold the messages that comms of `comm_class` publish
    through their method `method(msg_type, data, metadata, buffers, **keys)`."""
    with _lock:
        if comm_class in _patched:
            return
        publish = getattr(comm_class, method)

        def publish_or_hold(comm, msg_type, data=None, metadata=None, buffers=None, **keys):
            if _unopened and not _settle_stand_in(comm, msg_type, data):
                return None
            if _held is not None:
                with _lock:
                    if _held is not None and not _captures_output(data):
                        _held.append((publish, comm, msg_type, data, metadata, buffers, keys))
                        _give_its_kernel(comm)
                        return None
                    _send_what_is_held()  # what came before goes first
                    return publish(comm, msg_type, data, metadata, buffers, **keys)
            return publish(comm, msg_type, data, metadata, buffers, **keys)

        setattr(comm_class, method, publish_or_hold)
        _patched[comm_class] = method


def _give_its_kernel(comm):
    """A comm of ipykernel 7 learns its kernel when it first publishes, and
    ipywidgets sends a widget's changes only through a comm that has one (an
    Output widget's start of taking displays, say): one whose opening is
    held gets it as publishing would have given it."""
    if getattr(comm, "kernel", False) is None:
        kernel_base = sys.modules.get("ipykernel.kernelbase")
        if kernel_base is not None and kernel_base.Kernel.initialized():
            comm.kernel = kernel_base.Kernel.instance()


def send_held_before(publisher_class, method="publish"):
    """Let `publisher_class.method` (what shows a display in the cell's output)
    first send the messages held so far: a display names the widgets it shows,
    which the browser must have by then."""
    with _lock:
        if publisher_class in _patched:
            return
        publish = getattr(publisher_class, method)

        def send_held_and_publish(publisher, *args, **kwargs):
            if _held is not None:
                _send_what_is_held()
            return publish(publisher, *args, **kwargs)

        setattr(publisher_class, method, send_held_and_publish)
        _patched[publisher_class] = method


def _send_what_is_held():
    with _lock:
        if _held:
            messages = _held[:]
            _held[:] = []
            _send(messages)


def _hold_the_kernels_messages():
    """Hold the messages of the running kernel's comms: whether there is one."""
    kernel_base = sys.modules.get("ipykernel.kernelbase")
    if kernel_base is None or not kernel_base.Kernel.initialized():
        return False
    try:
        from ipykernel.comm.comm import Comm
    except ImportError:
        return False
    # ipykernel before 6.18 publishes through `_publish_msg`, later ones through
    # `publish_msg`; from 7 on, the comms made for widgets are of a base class
    # of `Comm` (the one that defines the method): that class's is held
    method = "_publish_msg" if hasattr(Comm, "_publish_msg") else "publish_msg"
    owner = next((cls for cls in reversed(Comm.__mro__)
                  if method in vars(cls) and cls.__module__.startswith("ipykernel")), Comm)
    hold_messages_of(owner, method)
    try:
        from ipykernel.zmqshell import ZMQDisplayPublisher
    except ImportError:
        pass
    else:
        send_held_before(ZMQDisplayPublisher)
    return True


@contextlib.contextmanager
def held():
    """Hold the comm messages while the block runs on the kernel's main
    thread (an interface is built), then send them as the module says.
    Elsewhere (the background worker, a process without a kernel) the
    messages go as they come."""
    global _held, _depth
    if threading.current_thread() is not threading.main_thread() or not (_patched or _hold_the_kernels_messages()):
        yield
        return
    with _lock:
        _depth += 1
        if _held is None:
            _held = []
    try:
        yield
    finally:
        with _lock:
            _depth -= 1
            if not _depth:
                try:
                    with _one_wake_up():
                        _send(_held)
                finally:
                    _held = None


@contextlib.contextmanager
def _one_wake_up():
    """The kernel's message thread is woken once for the messages sent in the
    block, not once for each (each wake-up costs the cell's thread a socket
    send and a switch to the message thread)."""
    kernel_base = sys.modules.get("ipykernel.kernelbase")
    thread = None
    if kernel_base is not None and kernel_base.Kernel.initialized():
        thread = getattr(getattr(kernel_base.Kernel.instance(), "iopub_socket", None), "io_thread", None)
    if thread is None or not all(hasattr(thread, name) for name in ("_events", "_event_pipe", "thread")) \
            or "schedule" in vars(thread):
        yield
        return
    scheduled = []

    def schedule(function):
        if not thread.thread.is_alive():
            return function()
        thread._events.append(function)
        scheduled.append(True)
        return None

    thread.schedule = schedule
    try:
        yield
    finally:
        del thread.schedule
        if scheduled:
            thread._event_pipe.send(b"")


def _send(messages):
    """Send the held `messages`: the widgets made meanwhile open with their
    state of now, the rest as they came (every message as it came, should
    the state of a widget name one that never opened)."""
    from ipywidgets.widgets.widget import _instances as widgets, _remove_buffers

    opened = {}  # comm id -> its open message, for the comms opened while held
    for message in messages:
        comm, msg_type = message[1], message[2]
        if msg_type == "comm_open":
            opened[comm.comm_id] = message
        elif msg_type == "comm_close" and comm.comm_id in opened:
            opened[comm.comm_id] = None  # made and closed while held: the browser needs neither
    states = {}
    try:
        for comm_id, message in opened.items():
            widget = widgets.get(comm_id) if message is not None else None
            if message is not None and (widget is None or widget.comm is not message[1]):
                return _send_as_they_came(messages)  # (a comm that is no widget's)
            if widget is not None:
                states[comm_id] = _remove_buffers(widget.get_state())
        names = {comm_id: _MODEL_REFERENCE.findall(repr(state[0])) for comm_id, state in states.items()}
        order = _opening_order(names, opened)
    except _NamesAnUnopened:
        return _send_as_they_came(messages)
    stand_ins = _stand_ins(states, names, messages)
    for comm_id in order:
        if comm_id in stand_ins:
            owner, trait = stand_ins[comm_id]
            _unopened[comm_id] = _StoodIn(opened[comm_id], owner, trait)
            _stood_in.setdefault(owner, {})[trait] = comm_id
            continue
        publish, comm, msg_type, data, metadata, buffers, keys = opened[comm_id]
        state, buffer_paths, buffers = states[comm_id]
        for trait, stood_in in _stood_in.get(comm_id, {}).items():
            state = {**state, trait: "IPY_MODEL_" + _shared[type(widgets[stood_in])][0].model_id}
        publish(comm, msg_type, {**(data or {}), "state": state, "buffer_paths": buffer_paths}, metadata, buffers,
                **keys)
    for publish, comm, msg_type, data, metadata, buffers, keys in messages:
        if msg_type == "comm_open" or comm.comm_id in opened and (
                opened[comm.comm_id] is None or msg_type != "comm_msg" or _is_state_update(data)):
            continue  # (its state went with its opening, or it never opened)
        publish(comm, msg_type, data, metadata, buffers, **keys)


def _captures_output(data):
    """An Output widget starts or ends taking the displays of a message
    (`msg_id`): the browser routes the displays that follow by it, so it goes
    at once, after what was held before it."""
    return _is_state_update(data) and "msg_id" in (data.get("state") or {})


def _is_state_update(data):
    return isinstance(data, dict) and data.get("method") == "update"


def _send_as_they_came(messages):
    for publish, comm, msg_type, data, metadata, buffers, keys in messages:
        publish(comm, msg_type, data, metadata, buffers, **keys)


class _NamesAnUnopened(Exception):
    """A state names a widget made while held and closed again."""


def _opening_order(names, opened):
    """The ids of the widgets to open, each after those its state names
    (`names`: comm id -> the model ids its state names)."""
    order, placed = [], set()

    def place(comm_id, path):
        if comm_id in placed:
            return
        if comm_id in path:  # (states that name each other: as they came)
            return
        path.add(comm_id)
        for named in names[comm_id]:
            if named in opened:
                if opened[named] is None:
                    raise _NamesAnUnopened(named)
                place(named, path)
        placed.add(comm_id)
        order.append(comm_id)

    for comm_id in names:
        place(comm_id, set())
    return order


# --------------------------------------------------- shared layouts and styles ---
class _StoodIn:
    """A layout or style not sent: its held opening, the comm id of the widget
    whose `trait` names it (None once that widget names another)."""

    __slots__ = ("opening", "owner", "trait")

    def __init__(self, opening, owner, trait):
        self.opening, self.owner, self.trait = opening, owner, trait


def _stand_ins(states, names, messages):
    """{comm id of a layout or style made meanwhile: (comm id of the one
    widget that names it, the trait)} for those in their class's state."""
    from ipywidgets import Layout
    from ipywidgets.widgets.widget import _instances as widgets
    from ipywidgets.widgets.widget_style import Style

    named = {}
    for model_ids in names.values():
        for model_id in model_ids:
            named[model_id] = named.get(model_id, 0) + 1
    for message in messages:
        if message[2] != "comm_open":
            for model_id in _MODEL_REFERENCE.findall(repr(message[3])):
                named[model_id] = named.get(model_id, 0) + 1
    stand_ins = {}
    for comm_id, (state, _, _) in states.items():
        for trait in ("layout", "style"):
            value = state.get(trait)
            model_id = value[len("IPY_MODEL_"):] if isinstance(value, str) else None
            if model_id not in states or named.get(model_id) != 1:
                continue
            model = widgets.get(model_id)
            if not isinstance(model, (Layout, Style)) or _shared_state(type(model)) != states[model_id][0]:
                continue
            stand_ins[model_id] = (comm_id, trait)
    return stand_ins


def _shared_state(cls):
    """The state of `cls`'s shared model, made (and opened at once: the states
    sent next name it) when first needed."""
    from ipywidgets.widgets.widget import _remove_buffers

    from vireolib.helper.ownership import unowned

    shared = _shared.get(cls)
    if shared is None or shared[0].comm is None:  # (closed: `Widget.close_all()`)
        with _lock:
            mark = len(_held) if _held is not None else 0
            model = unowned(cls)  # (no view that is at work when it is made closes it)
            if _held is not None:
                made = _held[mark:]
                del _held[mark:]
                _send_as_they_came(made)
        shared = _shared[cls] = (model, _remove_buffers(model.get_state())[0])
    return shared[1]


def _settle_stand_in(comm, msg_type, data):
    """Before `comm` sends a message: open a layout or style not sent that the
    message concerns. False when the message goes nowhere (the close of one
    the browser never got)."""
    with _lock:
        comm_id = getattr(comm, "comm_id", None)
        if comm_id in _unopened:
            if msg_type == "comm_close":
                _forget(comm_id)
                return False
            _open_late(comm_id, tell_owner=True)
            return True
        if _is_state_update(data):
            # (a change that names one: another widget given it, say)
            for value in (data.get("state") or {}).values():
                for named in value if isinstance(value, (list, tuple)) else [value]:
                    if isinstance(named, str) and named[len("IPY_MODEL_"):] in _unopened:
                        stood_in = _unopened[named[len("IPY_MODEL_"):]]
                        if stood_in.owner != comm_id:
                            _open_late(named[len("IPY_MODEL_"):], tell_owner=True)
        owned = _stood_in.get(comm_id)
        if owned is None:
            return True
        if msg_type == "comm_close":
            for stood_in in _stood_in.pop(comm_id).values():
                _unopened[stood_in].owner = None
        elif _is_state_update(data):
            state = data.get("state") or {}
            for trait in [trait for trait in owned if trait in state]:
                if state[trait] == "IPY_MODEL_" + owned[trait]:
                    _open_late(owned[trait], tell_owner=False)
                else:  # (it names another now)
                    _unopened[owned.pop(trait)].owner = None
            if not owned:
                _stood_in.pop(comm_id, None)
        return True


def _forget(comm_id):
    stood_in = _unopened.pop(comm_id)
    owned = _stood_in.get(stood_in.owner)
    if owned is not None:
        owned.pop(stood_in.trait, None)
        if not owned:
            del _stood_in[stood_in.owner]
    return stood_in


def _open_late(comm_id, tell_owner):
    """Open the layout or style `comm_id` as it is now, and point its widget
    at it (unless the message that follows does). A browser that asks for
    the states of its widgets has every comm: then nothing is opened."""
    from ipywidgets.widgets.widget import _instances as widgets, _remove_buffers

    if _browser_asks_for_states():
        _unopened.clear()
        _stood_in.clear()
        return
    stood_in = _forget(comm_id)
    publish, comm, msg_type, data, metadata, _, keys = stood_in.opening
    model = widgets.get(comm_id)
    if model is None:
        return
    state, buffer_paths, buffers = _remove_buffers(model.get_state())
    publish(comm, msg_type, {**(data or {}), "state": state, "buffer_paths": buffer_paths}, metadata, buffers,
            **keys)
    owner = widgets.get(stood_in.owner) if tell_owner and stood_in.owner is not None else None
    if owner is not None and owner.comm is not None:
        publish(owner.comm, "comm_msg",
                {"method": "update", "state": {stood_in.trait: "IPY_MODEL_" + comm_id}, "buffer_paths": []},
                None, None)


def _browser_asks_for_states():
    """The kernel handles a browser's request for a widget's state (a page
    loaded again): the browser builds every comm the kernel has."""
    kernel_base = sys.modules.get("ipykernel.kernelbase")
    if kernel_base is None or not kernel_base.Kernel.initialized():
        return False
    try:
        parent = kernel_base.Kernel.instance().get_parent()
    except Exception:  # noqa: BLE001 (a kernel without its parent: as no request)
        return False
    content = (parent or {}).get("content") or {}
    return (parent or {}).get("header", {}).get("msg_type") == "comm_msg" and \
        (content.get("data") or {}).get("method") == "request_state"
