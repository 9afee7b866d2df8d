"""The column chooser of transformations that work on several columns."""
import ipywidgets as widgets

from vireolib._labels import same_label
from vireolib.helper.utils import string_to_code
from vireolib.widgets import Multiselect


class ColumnsSelector(widgets.VBox):
    """A searchable choice of columns of a transformation's input frame.

    Keywords: `transformation` (whose `get_df()` gives the frame),
    `focus_after_init` (the search field takes the keyboard focus when shown),
    `set_all_columns_as_default` (start with every column chosen instead of
    none), `on_change` (called with the chooser after every change of the
    choice) and `width`.

    `value` is the list of the chosen column labels, in frame order; assigning
    a list of labels chooses those of them that the frame has.
    `get_columns_code()` gives the choice as code: a list of Python literals.
    """

    def __init__(self, transformation=None, focus_after_init=False, set_all_columns_as_default=False,
                 on_change=None, width="lg", **kwargs):
        super().__init__(**kwargs)
        self.transformation = transformation
        self.columns = list(transformation.get_df().columns) if transformation is not None else []
        self._on_change_handlers = []
        if on_change is not None:
            self._on_change_handlers.append(on_change)
        # the options' values are column positions: any label (duplicates,
        # labels without a plain equality) is told apart
        self.multiselect = Multiselect(
            options=[{"label": str(label), "value": i} for i, label in enumerate(self.columns)],
            placeholder="Choose column(s)",
            width=width,
            value=list(range(len(self.columns))) if set_all_columns_as_default else None,
        )
        if focus_after_init:
            self.multiselect.search_input.add_class("vireolib-focus-after-init")
        self.multiselect.on_change(self._on_multiselect_change)
        self.add_class("vireolib-columns-selector")
        self.children = [self.multiselect]

    # -- public ----------------------------------------------------------
    @property
    def value(self):
        return [self.columns[i] for i in sorted(self.multiselect.value)]

    @value.setter
    def value(self, labels):
        wanted = list(labels or [])
        self.multiselect.value = [
            i for i, label in enumerate(self.columns) if any(same_label(label, w) for w in wanted)
        ]

    def get_columns_code(self):
        return "[" + ", ".join(string_to_code(label) for label in self.value) + "]"

    def on_change(self, handler):
        """Register `handler(chooser)`, called after every change of the choice."""
        self._on_change_handlers.append(handler)

    # -- internal --------------------------------------------------------
    def _on_multiselect_change(self, _box):
        for handler in list(self._on_change_handlers):
            handler(self)
