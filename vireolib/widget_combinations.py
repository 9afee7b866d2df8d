"""Widgets composed from the package's basic widgets."""
import threading

import ipywidgets as widgets

from vireolib.helper.ownership import made_like
from vireolib.widgets import Multiselect

# how many columns from each end a very wide frame shows by default
FIRST_AND_LAST_COUNT = 50


class TempColumnsSelector(widgets.VBox):
    """Chooser of the columns that a preview shows.

    `value` is the list of the chosen column positions in frame order.
    `get_selection()` returns the choice to store (the chosen column labels,
    or None while the default choice stands); handing that back as
    `selection` restores the choice. A stored choice that names columns the
    frame no longer has keeps the ones that still exist and falls back to the
    default when none is left.
    """

    def __init__(self, df=None, selection=None, show_all_columns=True, show_first_and_last=False,
                 width="sm", multi_select_width="xl", **kwargs):
        super().__init__(**kwargs)
        self.add_class("vireolib-temp-columns-selector")
        self.columns = list(df.columns) if df is not None else []
        self.show_all_columns = show_all_columns
        self.show_first_and_last = show_first_and_last
        self._default_indices = self._make_default_indices()
        indices = self._indices_for(selection)
        self._user_choice = indices is not None
        if indices is None:
            indices = list(self._default_indices)
        self._chosen = indices
        self._multi_select_width = multi_select_width
        self._multiselect = None
        # (a step's thread resets the selector while the kernel's may make the chooser)
        self._chooser_lock = threading.RLock()
        # the button names how many columns are chosen and opens the chooser
        self.toggle = widgets.Button(icon="columns", tooltip="Choose the columns of the preview")
        if width:
            self.toggle.add_class(f"vireolib-width-{width}")
        self.toggle.on_click(self._toggle_multiselect)
        self.children = [self.toggle]
        self._render_summary()

    @property
    def multiselect(self):
        """The chooser of the columns (hidden until the toggle shows it),
        made on its first use: most previews keep their columns, and a frame's
        interface shows its preview's selector at once, each widget of it sent
        to the browser while the cell that shows the interface runs. It is
        made under the owner of the selector, and closes with it."""
        with self._chooser_lock:
            if self._multiselect is None:
                made_like(self, self._make_multiselect)
            return self._multiselect

    def _make_multiselect(self):
        multiselect = Multiselect(
            options=[{"label": str(label), "value": i} for i, label in enumerate(self.columns)],
            placeholder="Search columns",
            width=self._multi_select_width,
            value=self._chosen,
        )
        multiselect.on_change(self._on_multiselect_change)
        multiselect.layout.display = "none"
        self._multiselect = multiselect
        self.children = [self.toggle, multiselect]

    # -- public ----------------------------------------------------------
    @property
    def value(self):
        chosen = self._chosen if self._multiselect is None else self._multiselect.value
        return sorted(chosen)

    def reset(self, df=None, selection=None, show_all_columns=True, show_first_and_last=False):
        """Show the columns of `df` and the stored choice `selection` as a
        new selector made with these arguments shows them (the chooser
        closed, its search empty), in the widgets it has."""
        with self._chooser_lock:
            self.columns = list(df.columns) if df is not None else []
            self.show_all_columns = show_all_columns
            self.show_first_and_last = show_first_and_last
            self._default_indices = self._make_default_indices()
            indices = self._indices_for(selection)
            user_choice = indices is not None
            if indices is None:
                indices = list(self._default_indices)
            self._chosen = indices
            multiselect = self._multiselect
        if multiselect is None:  # the chooser, made later, takes them then
            self._user_choice = user_choice
            self._render_summary()
            return
        with multiselect.hold_sync(), multiselect.choices.hold_sync():
            multiselect.search_input.value = ""
            multiselect.choices.rows = max(1, min(6, len(self.columns) or 1))
            multiselect.options = [{"label": str(label), "value": i} for i, label in enumerate(self.columns)]
            multiselect.value = indices
        self._user_choice = user_choice
        multiselect.layout.display = "none"
        self._render_summary()

    def get_selection(self):
        if not self._user_choice:
            return None
        return [self.columns[i] for i in self.value]

    # -- internal --------------------------------------------------------
    def _make_default_indices(self):
        count = len(self.columns)
        if self.show_all_columns or not self.show_first_and_last or count <= 2 * FIRST_AND_LAST_COUNT:
            return list(range(count))
        return list(range(FIRST_AND_LAST_COUNT)) + list(range(count - FIRST_AND_LAST_COUNT, count))

    def _indices_for(self, selection):
        if selection is None:
            return None
        try:
            wanted = list(selection)
        except TypeError:
            return None
        indices = []
        for i, label in enumerate(self.columns):
            for chosen in wanted:
                try:
                    same = chosen is label or bool(chosen == label)
                except (TypeError, ValueError):
                    same = False
                if same:
                    indices.append(i)
                    break
        return indices or None

    def _on_multiselect_change(self, _box):
        self._user_choice = True
        self._render_summary()

    def _toggle_multiselect(self, _button):
        shown = self.multiselect.layout.display != "none"
        self.multiselect.layout.display = "none" if shown else None

    def _render_summary(self):
        self.toggle.description = f"{len(self.value):,} of {len(self.columns):,} columns"


# inputs of several values (lists and maps), used by the plot creator's properties
from vireolib.widgets.collection_inputs import (  # noqa: E402,F401
    DictInput,
    IndentationDictItem,
    ListInput,
    SideBySideDictItem,
)
