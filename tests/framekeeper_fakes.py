"""Small stand-ins for the frame manager's collaborators: steps with a result
record, a wrangler with a grid, a tab section and a recording namespace."""
import numpy as np
import pandas as pd

from vireolib.helper import DF_NEW, DF_OLD, replace_code_placeholder

RECORD_KEYS = [
    "result_df",
    "description",
    "code",
    "type",
    "old_df_name",
    "new_df_name",
    "preview_columns_selection",
]


class FakeStep:
    """An executed step: only a `result` record, plus `add_to` for editing."""

    def __init__(self, result_df, code="", old_df_name="df", new_df_name="df", description="step",
                 preview_columns_selection=None):
        self.result = {
            "result_df": result_df,
            "description": description,
            "code": code,
            "type": type(self).__name__,
            "old_df_name": old_df_name,
            "new_df_name": new_df_name,
            "preview_columns_selection": preview_columns_selection,
        }
        self.added_to = []

    def add_to(self, outlet):
        self.added_to.append(outlet)


def run_step(fk, code, new_df_name=None, description="step"):
    """Execute `code` (with placeholders) on a copy of the manager's current
    frame, as a transformation does, and return the executed step."""
    old = fk.get_current_df_name()
    new = new_df_name or old
    namespace = {"pd": pd, "np": np, old: fk.get_current_df().copy()}
    exec(replace_code_placeholder(code, old_df_name=old, new_df_name=new), namespace)
    return FakeStep(namespace[new], code=code, old_df_name=old, new_df_name=new, description=description)


def add_column_code(name, value):
    return f"{DF_NEW} = {DF_OLD}.assign(**{{{name!r}: {value!r}}})"


class Recorder(list):
    """One event list shared by all fakes, to check the order of calls."""


class FakeGrid:
    def __init__(self, events):
        self.events = events
        self.messages = []

    def send(self, message):
        self.messages.append(message)
        self.events.append("cell")


class FakeWrangler:
    def __init__(self, events, with_grid=True):
        self.events = events
        if with_grid:
            self.grid = FakeGrid(events)
        self.side_window_outlet = object()

    def df_did_change(self):
        self.events.append("wrangler")


class FakeTabSection:
    def __init__(self, events):
        self.events = events

    def df_did_change(self):
        self.events.append("tab_section")


class RecordingNamespace(dict):
    """A user namespace that records every binding."""

    def __init__(self, events, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.events = events

    def __setitem__(self, key, value):
        self.events.append("namespace")
        super().__setitem__(key, value)
