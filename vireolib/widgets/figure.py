"""The figure widget of the exploration views and the plot creator.

plotly's own `FigureWidget` sends the whole plotly.js bundle (about 5 MB) in
the state of every figure, and a saved notebook keeps every copy. This
subclass keeps plotly's Python interface and its messages (data and layout
edits, `on_click`, layout `on_change` of a zoom) but is drawn by the figure
view of vireolib's JupyterLab extension, whose plotly.js the page loads once.
"""
import json

import plotly.graph_objects as go
import plotly.io as pio
import traitlets
from plotly.basedatatypes import BasePlotlyType

from vireolib import __widgets_version__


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

    # the default template is validated once, when plotly registers it, not
    # again for every figure (most of the time a figure takes to build)
    _allow_disable_validation = True

    _building = False

    def __init__(self, *args, **kwargs):
        # The browser learns of the figure once it is built, in one message
        # with its data and layout: plotly opens the widget before it sets
        # them, and each of them would follow in a message of its own.
        self._building = True
        self._template_text = None
        try:
            super().__init__(*args, **kwargs)
            if self._template_text is not None:
                # the default template joins the layout once plotly has
                # copied the layout for the widget's state (see below)
                self._layout_obj._props["template"] = json.loads(self._template_text)
                self._widget_layout["template"] = json.loads(self._template_text)
        finally:
            self._building = False
        if not self._validate:
            self._check_later_changes()
        self.open()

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
        if self._layout_obj._props.get("template") is not None or pio.templates.default is None:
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

    @traitlets.default("_anywidget_id")
    def _default_anywidget_id(self):
        return f"{type(self).__module__}.{type(self).__name__}"

    def add_traits(self, **traits):
        # the traits anywidget adds to each figure are the class's own
        traits = {name: trait for name, trait in traits.items() if not self.has_trait(name)}
        if traits:
            super().add_traits(**traits)
