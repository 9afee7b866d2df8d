"""An open view keeps what it shows: once every tab of it has been looked
at, no array or container with as many items as the column has rows is
reachable from the view, other than the user's own columns (which the
user holds anyway)."""
import gc
import sys
import types

import numpy as np
import pandas as pd
import pytest

import vireolib as vro
import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.ovalis.binscope import Binscope
from vro_testing import look_at_every_tab, serialize_as_a_kernel_sends

ROWS = 200_000  # above the histogram's limit of interactive values and the row sample of the plots


def _root(array):
    while isinstance(array, np.ndarray) and isinstance(array.base, np.ndarray):
        array = array.base
    return array


def what_holds_rows(view, frame, rows):
    """The paths from `view` to each ndarray, list, tuple or dict of at
    least `rows` items that it reaches and that is not the memory of
    `frame`'s columns. The walk stops at modules, classes and the namespaces
    of modules (the package's own registries), and at `frame`."""
    users = {id(_root(block.values)) for block in frame._mgr.blocks if isinstance(block.values, np.ndarray)}
    namespaces = {id(vars(module)) for module in list(sys.modules.values()) if module is not None}
    parent = {id(view): None}
    reached = {id(view): view}
    found, layer = [], [view]
    while layer:
        following = []
        for holder in layer:
            if isinstance(holder, np.ndarray):
                referents = [holder.base] if holder.base is not None else []
            else:
                referents = gc.get_referents(holder)
            for held in referents:
                if id(held) in parent or held is frame or id(held) in namespaces or \
                        isinstance(held, (types.ModuleType, type)):
                    continue
                parent[id(held)] = id(holder)
                reached[id(held)] = held
                following.append(held)
                if isinstance(held, np.ndarray):
                    if held.base is None and held.size >= rows and id(held) not in users:
                        found.append(held)
                elif isinstance(held, (list, tuple, dict)) and len(held) >= rows:
                    found.append(held)
        layer = following

    def path(obj):
        steps, at = [], id(obj)
        while at is not None:
            steps.append(type(reached[at]).__name__)
            at = parent[at]
        return " <- ".join(steps)

    return [f"{type(obj).__name__} of {getattr(obj, 'size', None) or len(obj):,} items: {path(obj)}"
            for obj in found]


@pytest.fixture
def worker():
    env.DEACTIVATE_ASYNC_CALLS = False
    yield
    wait_for_asynchronous_calls()


VIEWS = {
    "column summary": lambda df: vro.column_summary(df, df.columns[0]),
    "pair view": lambda df: vro.plot(df, df.columns[1], df.columns[2]),
    "correlations": lambda df: vro.correlations(df),
    "histogram": lambda df: Binscope(df, df.columns[0]),  # made without a frame manager
}


@pytest.mark.parametrize("labels", [["a", "b", "c", "d"], None], ids=["text labels", "default labels"])
@pytest.mark.parametrize("view", list(VIEWS))
def test_an_open_view_keeps_no_rows_of_the_column_once_every_tab_is_looked_at(worker, view, labels):
    rng = np.random.default_rng(0)
    df = pd.DataFrame(rng.normal(size=(ROWS, 4)), columns=labels)
    shown = VIEWS[view](df)
    assert look_at_every_tab(shown) >= (8 if view in ("column summary", "pair view") else 0)
    serialize_as_a_kernel_sends()
    gc.collect()
    assert what_holds_rows(shown, df, ROWS // 2) == []


def test_the_views_of_a_frame_share_its_row_sample_while_the_frame_holds_those_values(worker):
    from vireolib.ovalis.base import RowsSampler
    from vro_testing import find_widgets

    rng = np.random.default_rng(1)
    df = pd.DataFrame(rng.normal(size=(30_000, 3)), columns=["a", "b", "c"])

    def sample_of(view):
        wait_for_asynchronous_calls()
        return find_widgets(view, lambda w: isinstance(w, RowsSampler))[0].sample

    first = sample_of(vro.plot(df, "a", "b"))
    assert sample_of(vro.plot(df, "c", "a")) is first
    row = first.index[0]
    df.loc[row, "a"] = 1e6  # the user changes a sampled value in place
    changed = sample_of(vro.plot(df, "a", "b"))
    assert changed.loc[row, "a"] == 1e6 and first.loc[row, "a"] != 1e6
