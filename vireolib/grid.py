"""The wrangler's data grid.

`show_grid()` returns a grid widget (an `ipylattice.LatticeGrid`) with the
services the wrangler and the frame manager use:

- `set_vireo_callback_handler(function)`: the function receives every message
  of the grid's browser side that the grid itself does not consume (records
  with the key "type": "vro_grid_rendered", "vro_initial_user_code",
  "vro_rename_column", "vro_change_dtype", "vro_cell_text_selection"), on the
  kernel's main thread;
- `update_df(df=..., df_column_indices=...)`: show that frame, those columns;
- `refresh_grid()`: ask the browser to redraw;
- `send(record)`: a message to the browser side (the live code export).

The browser names a clicked column by its position in the frame; the grid
puts the real column label into "field" before handing the record on, so
labels that are not text (numbers, tuples) and duplicated names reach the
handler exactly. A data-type click whose position is not a column of the
frame (out of range, or not a number) is dropped.
"""
from ipylattice import LatticeGrid

# rows shown at once in the wrangler's grid
WRANGLER_GRID_ROWS = 15


class VireoGrid(LatticeGrid):
    """The grid of a wrangler: a `LatticeGrid` that forwards the browser's records."""

    def __init__(self, df=None, **kwargs):
        kwargs.setdefault("grid_options", {"minVisibleRows": WRANGLER_GRID_ROWS, "maxVisibleRows": WRANGLER_GRID_ROWS})
        super().__init__(df, **kwargs)
        self._vireo_callback_handler = None

    def set_vireo_callback_handler(self, handler):
        """Install the function that receives the browser side's records."""
        self._vireo_callback_handler = handler

    def update_df(self, *, df, df_column_indices=None):
        """Show `df`, restricted to the column positions `df_column_indices`."""
        self.set_df(df, column_indices=df_column_indices)

    def refresh_grid(self):
        """Redraw the grid in the browser (after it was hidden or resized)."""
        self.send({"type": "refresh"})

    def _handle_other_msg(self, content):
        if not isinstance(content, dict):
            return
        record = dict(content)
        if record.get("type") in ("vro_rename_column", "vro_change_dtype") and "column_position" in record:
            position = record.pop("column_position")
            try:
                position = int(position)
            except (TypeError, ValueError, OverflowError):  # OverflowError: an infinity
                position = None
            columns = self._df.columns
            if position is not None and 0 <= position < len(columns):
                record["field"] = columns[position]
            elif record["type"] == "vro_change_dtype":
                return  # no column of the frame: nothing to change
        handler = self._vireo_callback_handler
        if handler is not None:
            handler(record)


def show_grid():
    """A new, empty wrangler grid; `update_df` gives it its frame."""
    return VireoGrid()
