"""Header and rows of the glimpse table: one row per column of a frame."""
import html

import ipywidgets as _w

_CELL_WIDTHS = ("30%", "18%", "26%", "26%")


def _cells(texts, css_class):
    cells = []
    for text, width in zip(texts, _CELL_WIDTHS):
        cell = _w.HTML(value=text, layout=_w.Layout(width=width))
        cell.add_class(css_class)
        cells.append(cell)
    return cells


class GlimpseHeader(_w.HBox):
    """The header row of the glimpse table."""

    def __init__(self, **kwargs):
        super().__init__(
            _cells(["<b>Column</b>", "<b>Type</b>", "<b>Missing values</b>", "<b>Unique values</b>"],
                   "vireolib-glimpse-cell"),
            **kwargs,
        )
        self.add_class("vireolib-glimpse-header")


def _count_and_percent(count, percent):
    return f"{int(count):,} ({float(percent):.1f}%)"


class GlimpseRow(_w.HBox):
    """One column's row: name, data type, missing and distinct counts with
    their shares. `on_click(fn)` registers a callback called with the row when
    the row is clicked; `set_unique_and_missings` shows new figures; `loading`
    marks figures of a sample of `sample_size` rows as preliminary."""

    def __init__(self, name="", dtype="", unique_count=0, unique_percent=0.0, missings_count=0,
                 missings_percent=0.0, sample_size=10_000, loading=False, **kwargs):
        self._click_callbacks = []
        self.name = name
        self.dtype = dtype
        self.sample_size = sample_size
        self._button = _w.Button(description=str(name), tooltip=f"Show the summary of {name}",
                                 layout=_w.Layout(width=_CELL_WIDTHS[0]))
        self._button.add_class("vireolib-glimpse-name")
        self._button.on_click(self._clicked)
        self._dtype_cell, self._missings_cell, self._uniques_cell = _cells(["", "", ""], "vireolib-glimpse-cell")[:3]
        self._dtype_cell.layout.width = _CELL_WIDTHS[1]
        self._missings_cell.layout.width = _CELL_WIDTHS[2]
        self._uniques_cell.layout.width = _CELL_WIDTHS[3]
        self._dtype_cell.value = html.escape(str(dtype))
        super().__init__([self._button, self._dtype_cell, self._missings_cell, self._uniques_cell], **kwargs)
        self.add_class("vireolib-glimpse-row")
        self._loading = False
        self.set_unique_and_missings(unique_count=unique_count, unique_percent=unique_percent,
                                     missings_count=missings_count, missings_percent=missings_percent)
        self.loading = loading

    # -- figures -----------------------------------------------------------
    def set_unique_and_missings(self, unique_count, unique_percent, missings_count, missings_percent):
        self.unique_count, self.unique_percent = unique_count, unique_percent
        self.missings_count, self.missings_percent = missings_count, missings_percent
        self._render_figures()

    def _render_figures(self):
        mark = (f' <span class="vireolib-glimpse-sample" title="of a sample of {int(self.sample_size):,} rows">'
                "~</span>") if self._loading else ""
        self._missings_cell.value = _count_and_percent(self.missings_count, self.missings_percent) + mark
        self._uniques_cell.value = _count_and_percent(self.unique_count, self.unique_percent) + mark

    @property
    def loading(self):
        return self._loading

    @loading.setter
    def loading(self, value):
        self._loading = bool(value)
        self._render_figures()

    # -- clicks ------------------------------------------------------------
    def on_click(self, callback):
        self._click_callbacks.append(callback)

    def _clicked(self, button=None):
        for callback in list(self._click_callbacks):
            callback(self)

    def click(self):
        """Act as if the user clicked the row."""
        self._clicked()
