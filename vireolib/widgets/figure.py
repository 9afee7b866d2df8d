"""The figure widget of the exploration views and the plot creator.

plotly's own `FigureWidget` sends the whole plotly.js bundle (about 5 MB) in
the state of every figure, and a saved notebook keeps every copy. This
subclass keeps plotly's Python interface and its messages (data and layout
edits, `on_click`, layout `on_change` of a zoom) but is drawn by the figure
view of vireolib's JupyterLab extension, whose plotly.js the page loads once.

plotly's figure widget imports its notebook renderers, and they import
nbformat (for `fig.show()` in a notebook) and kaleido (image export) when
they load. The figures of the views need neither, and nbformat can take
seconds to import (its schema checker loads jsonschema, whose format checks
may compile a grammar for each URI format): where they are not imported yet,
both go into `sys.modules` as modules that run their code when first used,
so the first figure of a session comes without them, and `fig.show()`,
`fig.write_image()` or a user's `import nbformat` get them as if they had
been imported before.
"""
import copy
import importlib.util
import json
import math
import sys
import threading
import types

# read without running the module: the import statement reads `__spec__` of
# a module it finds in sys.modules, its repr the others
_WITHOUT_LOADING = frozenset({"__spec__", "__name__", "__loader__", "__package__", "__file__"})


class _ModuleLoadedWhenUsed(types.ModuleType):
    """A module whose code runs when an attribute of it (but one of
    `_WITHOUT_LOADING`) is first read, set or deleted. Another thread that
    uses it meanwhile waits until it has run; the thread that runs it reads
    the attributes it has so far, as an import does."""

    def __getattribute__(self, name):
        if name not in _WITHOUT_LOADING:
            _run_module_code(self)
        return types.ModuleType.__getattribute__(self, name)

    def __setattr__(self, name, value):
        _run_module_code(self)
        types.ModuleType.__setattr__(self, name, value)

    def __delattr__(self, name):
        _run_module_code(self)
        types.ModuleType.__delattr__(self, name)


def _run_module_code(module):
    state = types.ModuleType.__getattribute__(module, "__spec__").loader_state
    with state["lock"]:
        if state["running"] or type(module) is not _ModuleLoadedWhenUsed:
            return
        state["running"] = True
        spec = types.ModuleType.__getattribute__(module, "__spec__")
        try:
            spec.loader.exec_module(module)
        except BaseException:
            if sys.modules.get(spec.name) is module:
                del sys.modules[spec.name]
            raise
        finally:
            object.__setattr__(module, "__class__", types.ModuleType)


def _load_when_used(name):
    """Put the top-level module `name` in `sys.modules` as a module that runs
    its code when it is first used; nothing where it is imported already or
    not installed."""
    if name in sys.modules:
        return
    try:
        spec = importlib.util.find_spec(name)
    except (ImportError, ValueError):
        return
    if spec is None or spec.loader is None or not hasattr(spec.loader, "exec_module"):
        return
    module = importlib.util.module_from_spec(spec)
    spec.loader_state = {"lock": threading.RLock(), "running": False}
    object.__setattr__(module, "__class__", _ModuleLoadedWhenUsed)
    sys.modules[name] = module


for _name in ("nbformat", "kaleido"):
    _load_when_used(_name)

import numpy as np  # noqa: E402
import plotly.graph_objects as go  # noqa: E402
import plotly.io as pio  # noqa: E402
import traitlets  # noqa: E402
from _plotly_utils.utils import PlotlyJSONEncoder  # noqa: E402
from plotly.basedatatypes import BaseFigure, BasePlotlyType, BaseTraceType  # noqa: E402
from plotly.serializers import _py_to_js, custom_serializers  # noqa: E402

from vireolib import __widgets_version__  # noqa: E402
from vireolib.widgets import plotly_columns  # noqa: E402


def _traces_for_plotly(data):
    """The traces `data` (a list of trace dictionaries or traces) with each
    array of values as plotly draws them (plotly_columns.for_plotly, read at
    call time): every figure of the views gets the preparation of a column
    for plotly, whichever code built its traces. A whole figure given (the
    plot creator's, whose code prepares its columns) stays as it is."""
    if not isinstance(data, (list, tuple)):
        return data
    for_plotly = plotly_columns.for_plotly
    traces = []
    for trace in data:
        if isinstance(trace, dict):
            trace = {key: for_plotly(value) for key, value in trace.items()}
        elif isinstance(trace, BaseTraceType):
            # a trace checked already holds arrays, of Python objects where
            # plotly found no numbers
            changed = {key: for_plotly(value) for key, value in trace._props.items()
                       if isinstance(value, np.ndarray) and value.dtype == object}
            changed = {key: value for key, value in changed.items() if value is not trace._props[key]}
            if changed:
                trace = {**trace.to_plotly_json(), **changed}
        traces.append(trace)
    return traces


def _sharing_arrays(value):
    """A deep copy of plotly's trace records `value` that holds the same
    numpy arrays."""
    if isinstance(value, dict):
        return {key: _sharing_arrays(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_sharing_arrays(item) for item in value]
    if isinstance(value, tuple):
        return tuple(_sharing_arrays(item) for item in value)
    if isinstance(value, np.ndarray):
        return value
    return copy.deepcopy(value)


# the figures of this class that this thread is building (innermost last)
_building_here = threading.local()


# the kinds of value that `copy.deepcopy` gives back as they are
_ATOMIC = frozenset({str, int, float, bool, complex, bytes, type(None)})


def _object_arrays(value, found):
    """The numpy arrays of Python objects in `value` and the dictionaries in it."""
    for item in value.values():
        if type(item) is dict:
            _object_arrays(item, found)
        elif type(item) is np.ndarray and item.dtype == object:
            found.append(item)
    return found


def _plotly_copy(value, memo=None):
    """The `deepcopy` of plotly's figure modules. While this thread builds a
    figure of this module's class:
    - the copy of the trace records that the widget's state sends first is
      made by `_sharing_arrays` (the figure keeps what it draws once) rather
      than copied whole and then thrown away;
    - an array of Python objects (texts, numbers, None) in a record is copied
      as numpy copies an array, which is the deep copy of one whose values
      deep copy gives back as they are, without a call for each value.
    Every other copy is `copy.deepcopy`."""
    figures = getattr(_building_here, "figures", None)
    if figures and value is getattr(figures[-1], "_data", None):
        figures[-1]._arrays_shared = True
        return _sharing_arrays(value)
    if not figures or type(value) is not dict:
        return copy.deepcopy(value, memo)
    memo = {} if memo is None else memo
    for array in _object_arrays(value, []):
        if id(array) not in memo and set(map(type, array.ravel().tolist())) <= _ATOMIC:
            memo[id(array)] = array.copy(order="K")
    return copy.deepcopy(value, memo)


def _copying_for_the_widget_state():
    import plotly.basedatatypes
    import plotly.basewidget

    for module in (plotly.basewidget, plotly.basedatatypes):
        if getattr(module, "deepcopy", None) is copy.deepcopy:
            module.deepcopy = _plotly_copy


_copying_for_the_widget_state()


# what a widget's state holds that JSON writes as it is
_AS_THEY_ARE = frozenset({str, int, bool, type(None)})
# plotly's JSON encoder: what it makes of the values JSON cannot hold (numpy
# scalars and arrays, pandas' NA and NaT, dates and times, Decimal)
_PLOTLY_ENCODER = PlotlyJSONEncoder()


def json_holdable(value):
    """`value`, a widget's state as its traits' serializers give it, with
    every value in it one that JSON holds, written as plotly's JSON encoder
    writes a figure: NaN and infinities as null, NA and NaT as null, numpy
    values as Python's, dates and times as ISO text, Decimal as a number.
    What that encoder cannot write is written as its text (intervals,
    periods), bytes as their repr. The binary buffers of arrays (memoryview)
    stay as they are, for the widget's message to carry them."""
    kind = type(value)
    if kind in _AS_THEY_ARE or kind is memoryview:
        return value
    if kind is dict:
        return {key: json_holdable(item) for key, item in value.items()}
    if kind is list or kind is tuple:
        return [json_holdable(item) for item in value]
    if isinstance(value, float):
        return float(value) if math.isfinite(value) else None
    if isinstance(value, (bytes, bytearray)):
        return repr(bytes(value))
    if isinstance(value, (str, int)):  # their subclasses (numpy texts, enumerations)
        return str(value) if isinstance(value, str) else int(value)
    try:
        encoded = _PLOTLY_ENCODER.default(value)
    except Exception:  # a kind it does not know, or whose own conversion fails
        return str(value)
    return json_holdable(encoded)


def _times_as_text(value):
    """`value` (trace records, a change to them) with every array of
    datetime64 values written as ISO text, as plotly's JSON writes it, and
    NaT as None."""
    if type(value) is dict:
        return {key: _times_as_text(item) for key, item in value.items()}
    if type(value) is list or type(value) is tuple:
        return [_times_as_text(item) for item in value]
    if isinstance(value, np.ndarray) and value.dtype.kind == "M":
        texts = np.datetime_as_string(value).astype(object)
        texts[np.isnat(value)] = None  # a gap (plotly's JSON writes NaT as 'NaT' or as 1677)
        return texts.tolist()
    return value


def _to_browser(value, widget_manager):
    # plotly's serializer writes an array of datetime64[ns] as numpy's
    # `tolist` gives it, as integers (nanoseconds), which the browser draws
    # as numbers; of another unit as datetime objects
    return _py_to_js(_times_as_text(value), widget_manager)


_SERIALIZERS = {**custom_serializers, "to_json": _to_browser}


class FigureWidget(go.FigureWidget):
    """`plotly.graph_objects.FigureWidget` drawn by vireolib's front end."""

    # no module of its own: the extension brings the view and plotly.js
    _esm = traitlets.Unicode("").tag(sync=True)
    # anywidget's name of the class (anywidget would add both traits to each
    # figure, which makes a new class per figure)
    _anywidget_id = traitlets.Unicode().tag(sync=True)

    _model_name = traitlets.Unicode("VroFigureModel").tag(sync=True)
    _model_module = traitlets.Unicode("vireolib").tag(sync=True)
    _model_module_version = traitlets.Unicode(__widgets_version__).tag(sync=True)
    _view_name = traitlets.Unicode("VroFigureView").tag(sync=True)
    _view_module = traitlets.Unicode("vireolib").tag(sync=True)
    _view_module_version = traitlets.Unicode(__widgets_version__).tag(sync=True)

    # the traits that carry trace values reach the browser with their times
    # as text (`_to_browser`)
    _widget_data = traitlets.List().tag(sync=True, **_SERIALIZERS)
    _py2js_addTraces = traitlets.Dict(allow_none=True).tag(sync=True, **_SERIALIZERS)
    _py2js_restyle = traitlets.Dict(allow_none=True).tag(sync=True, **_SERIALIZERS)
    _py2js_update = traitlets.Dict(allow_none=True).tag(sync=True, **_SERIALIZERS)
    _py2js_animate = traitlets.Dict(allow_none=True).tag(sync=True, **_SERIALIZERS)

    # the default template is validated once, when plotly registers it, not
    # again for every figure (most of the time a figure takes to build)
    _allow_disable_validation = True

    _building = False

    def __init__(self, data=None, *args, **kwargs):
        # The browser learns of the figure once it is built, in one message
        # with its data and layout: plotly opens the widget before it sets
        # them, and each of them would follow in a message of its own.
        self._building = True
        self._template_text = None
        data = self._without_own_template(data)
        self._arrays_shared = False
        figures = _building_here.__dict__.setdefault("figures", [])
        figures.append(self)
        try:
            super().__init__(_traces_for_plotly(data), *args, **kwargs)
            if self._template_text is not None:
                # the default template joins the layout once plotly has
                # copied the layout for the widget's state (see below); the
                # figure and that state, which is sent once, share it
                template = json.loads(self._template_text)
                self._layout_obj._props["template"] = template
                self._widget_layout["template"] = template
            # the data the widget's state sends first holds the figure's own
            # arrays (plotly made a copy of each): a figure keeps what it
            # draws once (plotly made that data so: `_plotly_copy`)
            if not self._arrays_shared:
                self._widget_data = _sharing_arrays(self._data)
        finally:
            figures.pop()
            self._building = False
        if not self._validate:
            self._check_later_changes()
        self.open()

    def _without_own_template(self, figure):
        """A whole figure given (the plot creator's) as plotly takes it, less
        the template of its layout, which joins the widget's layout as the
        default template does (plotly would check and copy it again, most of
        the time the widget takes to build); the figure as it is where its
        template is none or holds values beyond JSON."""
        if not isinstance(figure, BaseFigure) or figure._layout.get("template") is None:
            return figure
        try:
            self._template_text = json.dumps(figure._layout["template"], allow_nan=False)
        except (TypeError, ValueError):
            return figure
        layout = {key: copy.deepcopy(value) for key, value in figure._layout.items() if key != "template"}
        return {"data": figure.data, "layout": layout, "frames": figure.frames,
                "_grid_str": figure._grid_str, "_grid_ref": figure._grid_ref}

    def _check_later_changes(self):
        # A figure may be built unchecked (`_validate=False`) from values made
        # in the form plotly's checks would give them: checking them is most
        # of its building time. Its later changes are checked, as in any
        # figure: plotly sends a change of a property to the browser only on
        # that path (unchecked, it only writes the value into the figure's
        # state, and the browser keeps drawing the old one).
        self._validate = True
        pending = [self._layout_obj, *self._data_objs]
        while pending:
            obj = pending.pop()
            obj._validate = True
            pending.extend(child for child in obj._compound_props.values() if child is not None)
            for children in obj._compound_array_props.values():
                pending.extend(children or ())

    def _initialize_layout_template(self):
        # plotly deep-copies the default template into every figure, twice
        # while it is built; read back from its JSON text (made afresh, so a
        # template changed in place is taken as it is now) it is the same
        # layout in a fraction of the time
        if (self._layout_obj._props.get("template") is not None or pio.templates.default is None
                or self._template_text is not None):
            return
        default = pio.templates.default
        template = default if isinstance(default, BasePlotlyType) else pio.templates[default]
        try:
            text = json.dumps(template._props or {}, allow_nan=False)
        except (TypeError, ValueError):  # values beyond JSON: plotly's own way
            super()._initialize_layout_template()
            return
        if self._building:
            self._template_text = text
        else:
            self._layout_obj._props["template"] = json.loads(text)

    def open(self):
        if not self._building:
            super().open()

    def get_state(self, key=None, drop_defaults=False):
        # every state the browser gets, whole (when the widget opens or is
        # asked for) or a change (send_state), passes here: it leaves with
        # values JSON holds, whatever the figure's data hold
        return json_holdable(super().get_state(key=key, drop_defaults=drop_defaults))

    @traitlets.default("_anywidget_id")
    def _default_anywidget_id(self):
        return f"{type(self).__module__}.{type(self).__name__}"

    def add_traits(self, **traits):
        # the traits anywidget adds to each figure are the class's own
        traits = {name: trait for name, trait in traits.items() if not self.has_trait(name)}
        if traits:
            super().add_traits(**traits)
