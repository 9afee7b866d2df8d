"""Code that the exploration views hand out (the function hints, the copied
code of a histogram, the drilldown's expression of a selected subset) runs in
a fresh interpreter that holds only the user's frame, with only pandas
imported, and gives what the view shows."""
import html
import pickle
import re
import uuid
from decimal import Decimal
from fractions import Fraction

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib as vro
import vireolib._environment as environment
import vireolib.ovalis.__modules__ as M
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.ovalis.binscope import Binscope
from vro_testing import find_widgets, run_handed_out_code

FRESH_RUN = r'''
import pickle, sys
import pandas as pd

with open(sys.argv[1], "rb") as stored:
    name, frame, pieces = pickle.load(stored)


class Package:
    """Stands for the package in a function hint: the call as it is made."""

    def __getattr__(self, function):
        return lambda *args, **kwargs: (function, args, kwargs)


results = []
for kind, code in pieces:
    namespace = {name: frame, "pd": pd, "__name__": "__main__"}
    if kind == "hint":
        namespace["vro"] = Package()
        function, args, kwargs = eval(code, namespace)
        results.append((function, args[0] is frame, args[1:], kwargs))
    elif kind == "histogram":
        exec(code.replace("go.Figure(", "fig = go.Figure(", 1), namespace)
        trace = namespace["fig"].data[0]
        results.append((list(trace.x), trace.xbins.start))
    else:  # a selected subset: its lines, then the expression
        *lines, expression = code.split("\n")
        exec("\n".join(lines), namespace)
        subset = eval(expression, namespace)
        results.append(sorted(subset.index.tolist()))
    assert namespace[name] is frame  # the user's frame is left as it was bound
with open(sys.argv[2], "wb") as out:
    pickle.dump(results, out)
'''


def run_fresh(tmp_path, name, frame, pieces):
    """What each handed-out piece of code gives in a fresh interpreter that
    holds the user's frame `frame` under `name`."""
    stored, out = tmp_path / "pieces.pickle", tmp_path / "results.pickle"
    stored.write_bytes(pickle.dumps((name, frame, pieces)))
    result = run_handed_out_code(FRESH_RUN, str(stored), str(out), timeout=180)
    assert result.returncode == 0, result.stderr
    return pickle.loads(out.read_bytes())


@pytest.fixture
def user_namespace(monkeypatch):
    """The notebook's namespace, in which the views look up the frame's name."""
    namespace = {"other": 1}
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: namespace)
    return namespace


@pytest.fixture
def grids(monkeypatch):
    """The drilldown grids that the views create."""
    made = []
    real = M.qgrid_widget

    def qgrid_widget(frame, **kwargs):
        made.append(real(frame, **kwargs))
        return made[-1]

    monkeypatch.setattr(M, "qgrid_widget", qgrid_widget)
    return made


def open_every_page(view):
    """Every tab of the view opened, as a user would, with the background worker on."""
    wait_for_asynchronous_calls()
    opened = []
    for _ in range(3):  # tabs within the pages of tabs
        for tab in [t for t in find_widgets(view, lambda w: isinstance(w, widgets.Tab)) if t not in opened]:
            opened.append(tab)
            for position in range(len(tab.children)):
                tab.selected_index = position
                wait_for_asynchronous_calls()
    return view


def hints(view):
    found = [w.value for w in find_widgets(view, lambda w: isinstance(w, widgets.HTML))
             if "vireolib-function-hint-label" in w.value]
    return [html.unescape(re.search(r"<code>(.*)</code>", value, re.S).group(1)) for value in found]


def histograms(view):
    return [w for w in find_widgets(view, lambda w: isinstance(w, Binscope))]


def check_hints_and_histograms(tmp_path, name, frame, view, labels):
    """Each hint calls the package with the user's frame and labels of its
    columns; each histogram's code draws the values that the view draws."""
    shown_hints, shown_histograms = hints(view), histograms(view)
    assert shown_hints and shown_histograms
    pieces = [("hint", code) for code in shown_hints]
    pieces += [("histogram", h.copy_code_button.copy_string) for h in shown_histograms]
    results = run_fresh(tmp_path, name, frame, pieces)
    for code, (function, users_frame, args, kwargs) in zip(shown_hints, results):
        assert callable(getattr(vro, function, None)) and users_frame, code
        assert all(any(arg is label or arg == label for label in labels) for arg in [*args, *kwargs.values()]), code
    for histogram, (values, start) in zip(shown_histograms, results[len(shown_hints):]):
        assert values == list(histogram.histogram_trace.x)
        assert start == histogram._state["limit_min"]


ts = pd.Timestamp("2020-01-01")


@pytest.mark.parametrize("label", [
    ts,  # a pivot by date
    pd.Timestamp("2020-01-01 12:30", tz="Europe/Berlin"),
    pd.Timestamp("0001-01-01"),
    pd.Timedelta(hours=1),
    pd.Period("2020-01", freq="M"),
    Decimal("1.5"),
], ids=["Timestamp", "Timestamp with zone", "Timestamp of the year 1", "Timedelta", "Period", "Decimal"])
@pytest.mark.parametrize("entry", ["column summary", "pair"])
def test_labels_that_are_no_plain_literal_are_written_as_code_that_runs(tmp_path, user_namespace, label, entry):
    """pandas' constructors for its values (reading back as the same value
    for every year), the import inside the expression for a Decimal: the
    hints and the histograms' copied code run where only the frame and
    pandas are bound."""
    environment.DEACTIVATE_ASYNC_CALLS = False
    rng = np.random.default_rng(7)
    sales = pd.DataFrame({label: rng.normal(size=300), "region": rng.choice(["n", "s"], 300)})
    user_namespace["sales"] = sales
    view = vro.column_summary(sales, label) if entry == "column summary" else vro.plot(sales, label, "region")
    open_every_page(view)
    check_hints_and_histograms(tmp_path, "sales", sales, view, [label, "region"])


@pytest.mark.parametrize("label", [pd.Period("2020-01", freq="M"), pd.Timestamp("2020-01-01")], ids=["Period", "Timestamp"])
def test_the_histograms_of_the_pairs_that_heatmap_clicks_open_draw_their_columns(tmp_path, user_namespace, label):
    """A click on each cell of the patterns heatmap opens its pair (the
    feature after the target in the frame too); the copied code of each
    histogram, which names the user's frame, draws the values drawn."""
    import json

    from plotly.callbacks import Points
    from plotly.io.json import to_json_plotly

    from vireolib.ovalis.base import ColumnsReducer
    from vireolib.widgets.figure import FigureWidget

    environment.DEACTIVATE_ASYNC_CALLS = False
    rng = np.random.default_rng(7)
    sales = pd.DataFrame({label: rng.normal(size=300), "region": rng.choice(["n", "s"], 300)})
    user_namespace["sales"] = sales
    view = vro.patterns(sales)
    wait_for_asynchronous_calls()
    for reducer in find_widgets(view, lambda w: isinstance(w, ColumnsReducer)):
        if not reducer.output.children:
            reducer._render_clicked()
            wait_for_asynchronous_calls()
    (heatmap,) = [fig.data[0] for fig in find_widgets(view, lambda w: isinstance(w, FigureWidget))]
    drawn = []
    for row, y in enumerate(heatmap.y):
        for col, x in enumerate(heatmap.x):
            sent = [json.loads(to_json_plotly(value)) for value in (x, y)]
            heatmap._dispatch_on_click(Points(point_inds=[[row, col]], xs=sent[:1], ys=sent[1:], trace_name="",
                                              trace_index=0), None)
            open_every_page(view)
            drawn += [(h.copy_code_button.copy_string, list(h.histogram_trace.x), h._state["limit_min"])
                      for h in histograms(view)]
    assert drawn
    results = run_fresh(tmp_path, "sales", sales, [("histogram", code) for code, _, _ in drawn])
    for (code, values, start), result in zip(drawn, results):
        assert result == (values, start), code


@pytest.fixture
def shown_subsets(monkeypatch):
    """The rows of each subset that a drilldown shows (its raw data page)."""
    shown = []
    real_preview = M.preview
    monkeypatch.setattr(M, "preview", lambda frame, **kwargs: (shown.append(frame), real_preview(frame))[1])
    return shown


def select_every_subset(view, grids, shown_subsets):
    """Each line of the view's drilldown tables selected in turn, as the user
    would: the code of each subset shown and the rows shown."""
    pieces, rows, headers = [], [], []
    for grid in [g for g in grids if "Subset row count" in g.get_changed_df().columns]:
        for line in range(len(grid.get_changed_df())):
            grid._fire("selection_changed", {"name": "selection_changed", "old": [], "new": [line]})
            wait_for_asynchronous_calls()
            (header,) = [w for w in find_widgets(view, lambda w: isinstance(w, widgets.HTML))
                         if w.value.startswith("<h3>Selected subset:") and w not in headers]
            headers.append(header)
            (box,) = find_widgets(view, lambda w: header in getattr(w, "children", ()))
            box.children[1].selected_index = 1  # the raw rows
            wait_for_asynchronous_calls()
            pieces.append(("subset", "\n".join(html.unescape(line) for line in header.value.split("<br>")[1:])))
            rows.append(sorted(shown_subsets[-1].index))
    return pieces, rows


@pytest.mark.parametrize("values", [
    [Decimal("1.10"), Decimal("2.5"), Decimal("-0")],
    [uuid.UUID(int=1), uuid.UUID(int=2**100), uuid.UUID(int=7)],
    [Fraction(1, 3), Fraction(5, 2), Fraction(-7, 4)],
    [(Decimal("1.10"), "a"), (Fraction(1, 3), uuid.UUID(int=5)), (1, 2)],
    # pandas 2 reads repr's '1-01-01' as 2001
    [pd.Timestamp("0001-01-01"), pd.Timestamp("2001-01-01"), pd.Timestamp("0099-12-31 23:59:59.5")],
    [pd.Timestamp("0050-06-01 12:00", tz="UTC"), pd.Timestamp("1950-06-01 12:00", tz="UTC"),
     pd.Timestamp("2020-03-29 01:30:00.000000001", tz="UTC")],
    [pd.Period("0001-01", "M"), pd.Period("2001-01", "M"), pd.Period("0099-12", "M")],
], ids=["Decimal", "UUID", "Fraction", "tuples", "dates before the year 100", "times with a zone",
        "periods before the year 100"])
def test_drilldown_values_read_back_as_themselves(tmp_path, user_namespace, grids, shown_subsets, values):
    """The expression of a selected subset runs where only the frame and
    pandas are bound (a Decimal brings its import), and selects the rows
    shown."""
    environment.DEACTIVATE_ASYNC_CALLS = False
    rng = np.random.default_rng(3)
    # (values of an object column, also where pandas 3 would make a column of times)
    ledger = pd.DataFrame({"value": pd.Series([values[i] for i in rng.integers(0, 3, 200)], dtype=object),
                           "kind": [f"k{i}" for i in rng.integers(0, 60, 200)]})
    user_namespace["ledger"] = ledger
    view = open_every_page(vro.plot(ledger, "value", "kind"))
    pieces, rows = select_every_subset(view, grids, shown_subsets)
    assert len(pieces) >= 3
    assert run_fresh(tmp_path, "ledger", ledger, pieces) == rows


def test_pair_views_of_a_frame_with_a_column_of_lists_name_the_users_frame(tmp_path, user_namespace):
    environment.DEACTIVATE_ASYNC_CALLS = False
    orders = pd.DataFrame({"items": [["a"], ["b", "c"]] * 50, "amount": range(100)})
    user_namespace["orders"] = orders
    view = open_every_page(vro.plot(orders, "amount", "items"))
    assert all("orders" in code for code in hints(view))
    check_hints_and_histograms(tmp_path, "orders", orders, view, ["amount", "items"])


@pytest.mark.parametrize("values", [
    [["a"], ["b", "c"], ["d"]],
    [["a"], "['a']", None, {"k": 1}],  # a text that reads as a list is no list
], ids=["lists", "lists, texts and dicts"])
def test_drilldown_of_a_column_of_lists_selects_from_the_users_frame(tmp_path, user_namespace, grids,
                                                                     shown_subsets, values):
    environment.DEACTIVATE_ASYNC_CALLS = False
    rng = np.random.default_rng(5)
    orders = pd.DataFrame({"items": [values[i] for i in rng.integers(0, len(values), 200)],
                           "who": [f"k{i}" for i in rng.integers(0, 60, 200)]})
    user_namespace["orders"] = orders
    view = open_every_page(vro.plot(orders, "items", "who"))
    pieces, rows = select_every_subset(view, grids, shown_subsets)
    assert len(pieces) >= len(values) - (None in values)
    assert run_fresh(tmp_path, "orders", orders, pieces) == rows
