"""An open view keeps what it shows: once every tab of it has been looked
at, no array or container with as many items as the column has rows is
reachable from the view, other than the user's own columns (which the
user holds anyway). A closed view lets go of everything it made: its
widgets are closed, and it holds no rows; tabs of a frame's interface
opened, worked and closed in rounds leave no more widgets behind."""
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
from vro_testing import (explore_and_close_every_tab, look_at_every_tab, mixed_frame, press_every_button,
                         serialize_as_a_kernel_sends)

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
CLOSED_VIEWS = {
    **VIEWS,
    "glimpse": lambda df: vro.glimpse(df),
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


def open_widgets():
    from ipywidgets.widgets.widget import _instances

    return set(_instances)


def frames_of_rows(frame, rows):
    """The pandas objects of at least `rows` rows that the collector finds
    alive, other than `frame` and those that share its columns' memory."""
    gc.collect()
    users = [block.values for block in frame._mgr.blocks if isinstance(block.values, np.ndarray)]
    found = []
    for obj in gc.get_objects():
        if isinstance(obj, (pd.Series, pd.DataFrame, pd.Index)) and obj is not frame and len(obj) >= rows \
                and not isinstance(obj, pd.RangeIndex):  # (a range holds no rows)
            values = obj.to_numpy() if not isinstance(obj, pd.DataFrame) or obj.shape[1] else None
            if values is None or not any(np.may_share_memory(values, user) for user in users):
                found.append(f"{type(obj).__name__} of {len(obj):,} rows")
    return found


@pytest.mark.parametrize("view", list(CLOSED_VIEWS))
def test_a_closed_view_closes_every_widget_it_made_and_holds_no_rows(worker, view):
    from vireolib.ovalis.base import passing_loading_widget

    rng = np.random.default_rng(0)
    df = pd.DataFrame(rng.normal(size=(ROWS, 4)), columns=["a", "b", "c", "d"])
    passing_loading_widget()  # (the one indicator that every view shows while it loads)
    before = open_widgets()
    shown = CLOSED_VIEWS[view](df)
    look_at_every_tab(shown)
    pressed = []
    press_every_button(shown, lambda button: pressed.append(button.description))
    # (the counts of a column of distinct floats are as long as the column)
    assert "hide all value counts" in pressed or view != "column summary"  # (what it says once pressed)
    assert len(open_widgets() - before) > 5
    shown.close()
    wait_for_asynchronous_calls()
    assert open_widgets() - before == set()
    gc.collect()
    assert what_holds_rows(shown, df, ROWS // 2) == []
    del shown
    assert frames_of_rows(df, ROWS // 2) == []


@pytest.mark.parametrize("view", ["column summary", "glimpse"])
def test_a_view_closed_before_the_worker_builds_it_is_never_built(worker, view):
    import threading

    from vireolib.helper import execute_asynchronously
    from vireolib.ovalis.base import passing_loading_widget

    df = pd.DataFrame(np.random.default_rng(0).normal(size=(1000, 3)), columns=["a", "b", "c"])
    CLOSED_VIEWS[view](df)  # (the exploration views loaded)
    wait_for_asynchronous_calls()
    passing_loading_widget()
    before = open_widgets()
    busy = threading.Event()
    execute_asynchronously(busy.wait, 10)  # the worker is busy while the view opens and closes
    shown = CLOSED_VIEWS[view](df)
    shown.close()
    busy.set()
    wait_for_asynchronous_calls()
    assert open_widgets() - before == set()
    assert shown.children == ()


def test_tabs_opened_worked_and_closed_in_rounds_leave_no_widgets_behind(worker):
    from ipywidgets.widgets.widget import _instances

    from vireolib.wrangler import create_dataframe_ui

    df = mixed_frame(400, floats=2)
    tab_section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    wait_for_asynchronous_calls()
    left = []
    for _ in range(3):
        assert explore_and_close_every_tab(tab_section) > 3  # (Explore and the summaries it opened)
        assert len(tab_section.tab_windows) == 1
        left.append(open_widgets())
    serialize_as_a_kernel_sends()  # (no open widget shows a closed one)
    assert sorted(type(_instances[model]).__name__ for model in left[2] - left[0]) == []


def arrays_held(view, frame, items):
    """The arrays of at least `items` rows that `view` reaches, other than
    the memory of `frame`'s columns and of its index (each array once)."""
    users = set()
    for block in frame._mgr.blocks:
        for held in (block.values, *(getattr(block.values, name, None) for name in ("_ndarray", "_codes", "_data"))):
            if isinstance(held, np.ndarray):
                users.add(id(_root(held)))
    namespaces = {id(vars(module)) for module in list(sys.modules.values()) if module is not None}
    seen, found, layer = {id(view)}, {}, [view]
    while layer:
        following = []
        for holder in layer:
            for held in gc.get_referents(holder):
                if id(held) in seen or held is frame or held is frame.index or id(held) in namespaces or \
                        isinstance(held, (types.ModuleType, type)):
                    continue
                seen.add(id(held))
                following.append(held)
                if isinstance(held, np.ndarray) and held.ndim and max(held.shape) >= items:
                    root = _root(held)
                    if id(root) not in users:
                        found[id(root)] = root
        layer = following
    return list(found.values())


def test_open_views_with_every_tab_and_button_keep_what_they_show_not_the_rows_behind_it(worker):
    """A column summary of a column with missing values against a target and
    a pair view of texts by numbers, every tab looked at and every button
    pressed: "show all value counts" keeps the values and their counts once
    (its other columns are made a page at a time), the histogram the values
    it draws, the grid of the rows with a missing value their positions (a
    page of them taken from the user's frame when it is drawn)."""
    from ipylattice import LatticeGrid
    from vro_testing import find_widgets

    rows = 40_000  # (above the row sample of the plots, which every view of the frame shares)
    df = mixed_frame(rows, floats=3)
    present = int(df["gappy"].count())
    views = [vro.column_summary(df, "gappy", target="f0"), vro.plot(df, "text", "f1")]
    pressed = []
    for view in views:
        look_at_every_tab(view)
        press_every_button(view, lambda button: pressed.append(button.description))
    assert "hide all value counts" in pressed and "show details" in pressed
    serialize_as_a_kernel_sends()
    gc.collect()
    held = arrays_held(views[0], df, rows // 3)
    # the values of the value counts, the histogram's values and the
    # interactive figure's own copy of them (8 bytes each); the counts (the
    # values are distinct floats: each count fits a byte)
    assert sum(array.nbytes for array in held) <= (3 * 8 + 1) * present, [(a.dtype, a.shape) for a in held]
    assert arrays_held(views[1], df, rows // 3) == []

    grids = {id(grid): grid for grid in find_widgets(views[0], lambda w: isinstance(w, LatticeGrid))}.values()
    counts = [grid for grid in grids if grid.header["row_count"] == df["gappy"].nunique()]
    missing = [grid for grid in grids if grid.header["row_count"] == rows - present]
    assert counts and missing
    # the pages show what a table of every value count shows
    expected = df["gappy"].value_counts()
    middle = len(expected) // 2
    page = counts[0].get_rows(middle, middle + 3)
    assert page["columns"][0] == expected.index[middle:middle + 3].tolist()
    assert page["columns"][1] == expected.iloc[middle:middle + 3].tolist()
    assert page["columns"][3] == expected.cumsum().iloc[middle:middle + 3].tolist()
    assert page["columns"][4] == pytest.approx((expected.cumsum() * 100 / present).iloc[middle:middle + 3].tolist())
    # the rows with a missing value, that column first, under the user's row labels
    gaps = df[df["gappy"].isna()]
    page = missing[0].get_rows(1, 3)
    assert [column["name"] for column in missing[0].header["columns"]][:2] == ["gappy", "f0"]
    assert page["index"] == gaps.index[1:3].tolist()
    assert page["columns"][1] == gaps["f0"].iloc[1:3].tolist()


def test_show_details_keeps_the_pair_view_of_the_last_row_pressed(worker):
    """Outside a frame's interface, "show details" of a predictor shows the
    pair's view below the list: a row pressed after another closes the view
    the other row showed, with every widget in it."""
    import ipywidgets as widgets

    from vireolib.ovalis.__modules__ import PredictorsList
    from vro_testing import find_widgets

    view = vro.column_summary(mixed_frame(2_000, floats=3), "f0")
    look_at_every_tab(view, depth=1)
    (listing,) = find_widgets(view, lambda w: isinstance(w, PredictorsList))
    details = listing.children[-1]
    first, second = find_widgets(listing, lambda w: isinstance(w, widgets.Button) and w.description == "show details")[:2]
    first.click()
    wait_for_asynchronous_calls()
    look_at_every_tab(details, depth=1)
    (pair,) = details.children
    drawn = find_widgets(pair, lambda w: True)
    second.click()
    wait_for_asynchronous_calls()
    assert details.children and details.children[0] is not pair
    assert len(drawn) > 5 and [type(w).__name__ for w in drawn if w.comm is not None] == []


def test_the_lines_over_time_of_a_text_column_share_the_texts_of_their_times(worker):
    """The lines of a text column's most frequent values over a datetime
    column are drawn at the same points in time: each time's text is held
    once, whatever the number of lines."""
    from vireolib.widgets.figure import FigureWidget
    from vro_testing import find_widgets

    df = mixed_frame(20_000, floats=1)
    view = vro.plot(df, "when", "text")
    look_at_every_tab(view, depth=1)
    (figure,) = [f for f in find_widgets(view, lambda w: isinstance(w, FigureWidget)) if len(f.data) == 20]
    times = [trace.x for trace in figure.data]
    assert all(list(x) == list(times[0]) for x in times)
    assert len({id(text) for x in times for text in x}) == len(times[0])


def heatmap_cells(view):
    """Clicks on two cells of the heatmap of `view`."""
    from plotly.callbacks import Points
    from vireolib.widgets.figure import FigureWidget
    from vro_testing import find_widgets

    (figure,) = [f for f in find_widgets(view, lambda w: isinstance(w, FigureWidget)) if f.data[0].type == "heatmap"]
    trace = figure.data[0]

    def click(row, col):
        return lambda: trace._dispatch_on_click(Points(point_inds=[[row, col]], xs=[trace.x[col]], ys=[trace.y[row]],
                                                       trace_name="", trace_index=0), None)

    return [click(0, 1), click(1, 2)]


def first_two(kind):
    """The clicks of the first two widgets below a view that `kind` tells."""
    from vro_testing import find_widgets

    return lambda view: [widget.click for widget in find_widgets(view, kind)[:2]]


SHOWN_BELOW = {  # a view, and the clicks that show a view in a box below it
    "correlations cell": (vro.correlations, heatmap_cells),
    "columns list": (vro.columns, first_two(lambda w: type(w).__name__ == "Button"
                                            and w.description.startswith("show '"))),
    "glimpse row": (vro.glimpse, first_two(lambda w: type(w).__name__ == "GlimpseRow")),
}


@pytest.mark.parametrize("case", list(SHOWN_BELOW))
def test_a_click_that_shows_a_view_below_closes_the_view_an_earlier_click_showed(worker, case):
    """Outside a frame's interface, a heatmap cell, a column's button or a
    glimpse row shows its view in the box below: the next click closes the
    view the earlier one showed, with every widget in it."""
    from vireolib.ovalis.base import passing_loading_widget

    make, clicks_of = SHOWN_BELOW[case]
    view = make(mixed_frame(2_000, floats=3))
    wait_for_asynchronous_calls()
    first, second = clicks_of(view)
    passing_loading_widget()  # (the one indicator that every view shows while it loads)
    before = open_widgets()
    first()
    look_at_every_tab(view, depth=1)
    drawn = open_widgets() - before
    second()
    wait_for_asynchronous_calls()
    assert len(drawn) > 5 and drawn & open_widgets() == set()


def test_the_first_cell_clicked_closes_the_hint_it_replaces(worker):
    """The box below the correlations heatmap tells to click a cell until
    one is clicked: the pair's view then shows in place of that hint, which
    is closed."""
    import ipywidgets as widgets

    from vro_testing import find_widgets

    view = vro.correlations(mixed_frame(2_000, floats=3))
    wait_for_asynchronous_calls()
    (hint,) = [w for w in find_widgets(view, lambda w: isinstance(w, widgets.HTML)) if "Click on a heatmap" in w.value]
    heatmap_cells(view)[0]()
    wait_for_asynchronous_calls()
    assert hint.comm is None
