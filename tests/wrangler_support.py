"""Helpers of the wrangler tests: a grid that records what the wrangler asks
of it, a recorder of usage logs, a small real transformation and a builder
of a frame's interface."""
import ipywidgets as widgets
import pandas as pd
import pytest

from vireolib.grid import VireoGrid
from vireolib.helper import DF_NEW, DF_OLD, Transformation


class RecordingGrid(VireoGrid):
    """The real wrangler grid, recording the calls the wrangler makes."""

    def __init__(self, **kwargs):
        self.calls = []
        self.sent = []
        super().__init__(**kwargs)

    def update_df(self, *, df, df_column_indices=None):
        self.calls.append(("update_df", df, list(df_column_indices) if df_column_indices is not None else None))
        super().update_df(df=df, df_column_indices=df_column_indices)

    def refresh_grid(self):
        self.calls.append(("refresh_grid",))
        super().refresh_grid()

    def send(self, content, buffers=None):
        self.sent.append(content)
        super().send(content, buffers)


class AddColumn(Transformation):
    """Adds a constant column; `new_column` names it."""

    new_column = "added"
    reset_selection = False

    def render(self):
        self.set_title("Add column")
        self.set_content(widgets.HTML("adds a column"))

    def get_description(self):
        return f"add column {self.new_column}"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(**{{{self.new_column!r}: 1}})"

    def reset_preview_columns_selection(self):
        return self.reset_selection


class UI:
    """A frame's interface built by create_dataframe_ui, with short names."""

    def __init__(self, tab_section):
        self.tab_section = tab_section
        self.wrangler = tab_section.tab_windows[0].tab_viewable
        self.fk = self.wrangler.framekeeper
        self.line = self.wrangler.history_line

    @property
    def grid(self):
        return self.wrangler.grid

    def step(self, new_column="added", reset_selection=False, display=True):
        """Execute an AddColumn step, opened in the side window unless
        `display` is false."""
        t = AddColumn(framekeeper=self.fk, parent_tabs=self.tab_section)
        t.new_column = new_column
        t.reset_selection = reset_selection
        if display:
            self.wrangler.display_transformation(t)
        t.execute()
        return t

    def states(self):
        """(undo enabled, redo enabled) of the header icons, after checking
        that each labelled button and its icon agree."""
        line = self.line
        assert line.undo_button.disabled == line.undo_icon_button.disabled == line.edit_icon_button.disabled
        assert line.redo_button.disabled == line.redo_icon_button.disabled
        return (not line.undo_icon_button.disabled, not line.redo_icon_button.disabled)


class Logs(list):
    """Usage-log records (category, view, action); `pauses` the focus pauses."""


@pytest.fixture
def wrangler_env(monkeypatch):
    """Synchronous execution, no focus pause, a recording grid and a record
    of the wrangler's usage logs (the returned list)."""
    import vireolib._environment as env
    import vireolib.wrangler as wrangler_module

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)
    pauses = []
    monkeypatch.setattr(wrangler_module, "time", type("NoPause", (), {"sleep": staticmethod(pauses.append)}))
    monkeypatch.setattr(wrangler_module, "show_grid", RecordingGrid)
    logs = Logs()
    monkeypatch.setattr(wrangler_module, "log_action", lambda *a, **k: logs.append(a or tuple(k.values())))
    logs.pauses = pauses
    return logs


@pytest.fixture
def wrangler_worker(wrangler_env, monkeypatch):
    """As `wrangler_env`, but with the background worker on, as a notebook
    user has it: returns the list of the timers it starts, to join."""
    import types

    import vireolib._environment as env
    from vireolib.helper import windowry
    from vro_testing import record_timers

    started = record_timers(monkeypatch)
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(windowry, "time", types.SimpleNamespace(sleep=lambda seconds: None))  # the error modal's pause
    return started


def assert_cast_refused(ui, original, column_html, target_label, offending):
    """The error window of the interface `ui` says that the data type of the
    column cannot be changed, naming the `offending` values; no step was
    added and the frame is still `original`."""
    import html

    notice = ui.wrangler.side_window_outlet.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert notice.value.startswith(
        f"The data type of the column <b>{column_html}</b> cannot be changed to <b>{target_label}</b>, "
        "so nothing was changed.<br>Reason: ")
    for value in offending:
        assert html.escape(repr(value)) in notice.value
    assert ui.fk.transformations == []
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), original)


def make_ui(df=None, name="df"):
    from vireolib.wrangler import create_dataframe_ui

    if df is None:
        df = pd.DataFrame({"num": [1, 2, 3], "text": ["a", "b", "c"], "when": pd.to_datetime(["2020-01-01"] * 3)})
    return UI(create_dataframe_ui(df, origin="vro.show", symbols={name: df}, df_name=name))
