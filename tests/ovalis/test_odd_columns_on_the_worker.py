"""Exploration views of frames and columns that are out of the ordinary (a
single column, labels shared by several columns, lists, subnormal and complex
numbers, missing and many categories over time), opened as a user would:
through the user functions, with the background worker on and every tab
selected."""
import re
import warnings
from decimal import Decimal

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib as vro
import vireolib._environment as environment
from vro_testing import a_share, find_widgets, html_texts


def _tabs(view):
    return find_widgets(view, lambda w: isinstance(w, widgets.Tab))


def every_page(make_view, depth=2):
    """The view `make_view()` gives, with every tab selected (the tabs that
    appear on those pages too, down to `depth` levels), its texts and every
    warning given meanwhile."""
    from vireolib.helper import wait_for_asynchronous_calls

    environment.DEACTIVATE_ASYNC_CALLS = False
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        view = make_view()
        wait_for_asynchronous_calls()
        opened = set()
        for _ in range(depth):
            for tabs in [t for t in _tabs(view) if id(t) not in opened]:
                opened.add(id(tabs))
                for position in range(len(tabs.children)):
                    tabs.selected_index = position
                    wait_for_asynchronous_calls()
    return view, html_texts(view), [str(w.message) for w in caught if not issubclass(w.category, DeprecationWarning)]


# the libraries that the views' widgets are made of, imported once for the
# fresh interpreters that build views (as pandas is for every one)
FRESH_PRELOAD = ("ipywidgets", "plotly.graph_objs")

FRESH_HINTS = r"""
import html, json, pickle, re, sys
import ipywidgets as widgets
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
from vro_testing import open_widgets_where_no_one_listens
open_widgets_where_no_one_listens()  # (as in the test process: what is shown is read here, not sent)
with open(sys.argv[1], "rb") as stored:
    df, hints = pickle.load(stored)

def texts(widget):
    found = [widget.value] if isinstance(widget, widgets.HTML) else []
    for child in getattr(widget, "children", ()) or ():
        found.extend(texts(child))
    return found

shown = []
for hint in hints:
    # the frame under the name the hint gives it (a frame no variable holds
    # gets a name that the user's namespace does not bind yet: df, df1, ...)
    name = re.match(r"vro\.\w+\(([A-Za-z_]\w*)", hint).group(1)
    view = eval(hint, {"vro": vro, name: df})
    wait_for_asynchronous_calls()
    shown.append(texts(view))
print(json.dumps(shown))
"""


def run_hints_fresh(texts, df):
    """The calls that the view's hints show, run in a fresh interpreter that
    holds the frame only (under the name the hint gives it): the texts of
    each view they build."""
    import html
    import json
    import pickle
    import re
    import tempfile

    from vro_testing import run_handed_out_code

    hints = sorted({html.unescape(code) for text in texts for code in re.findall(r"<code>(vro\..*?)</code>", text)})
    with tempfile.NamedTemporaryFile(suffix=".pickle") as stored:
        pickle.dump((df, hints), stored)
        stored.flush()
        result = run_handed_out_code(FRESH_HINTS, stored.name, preload=FRESH_PRELOAD)
    assert result.returncode == 0, result.stderr
    return dict(zip(hints, json.loads(result.stdout.strip().splitlines()[-1])))


def assert_shown_cleanly(texts, caught):
    assert not [t for t in texts if "could not be shown" in t]
    assert caught == []


# ----------------------------------------------------------- a single column

ONE_COLUMN = pd.DataFrame({"price": np.linspace(0, 1, 50)})
SECOND_COLUMN_NOTE = "The bivariate plots compare two columns"


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(pd.Series(np.linspace(0, 1, 50), name="price")),
    lambda: vro.column_summary(ONE_COLUMN, "price"),
    lambda: vro.plot(ONE_COLUMN, "price"),
    lambda: vro.bivariate_plot(ONE_COLUMN),
], ids=["series summary", "summary", "plot", "bivariate_plot"])
def test_a_single_column_says_that_a_second_column_is_needed(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)
    (note,) = [t for t in texts if SECOND_COLUMN_NOTE in t]
    assert "'price'" in note
    # the chooser's hint, run where only the frame is bound, shows the same note
    fresh = run_hints_fresh(texts, ONE_COLUMN)
    # (its own hint may name the frame otherwise: there the name is free)
    (shown,) = [shown for hint, shown in fresh.items() if hint.startswith("vro.bivariate_plot(")]
    hints = [t for t in texts if t.startswith('<span class="vireolib-function-hint-label">Code:</span> <code>vro.bivariate')]
    # (and a frame that no variable holds here has a note saying so)
    def same(t):
        return re.sub(r"\(\w+, ", "(", re.sub(r' <span class="vireolib-function-hint-note">.*?</span>$', "", t))

    assert [same(t) for t in shown] == [same(t) for t in hints] + [note]


# ------------------------------------------------- labels shared by columns

SHARED = pd.DataFrame([[1, 2, 3.5], [4, 5, 6.0], [7, 8, 9.5], [1, 1, 1.0]] * 5, columns=["d", "d", "e"])
SHARED_NOTE = "The label 'd' names 2 columns of the dataframe"


@pytest.mark.parametrize("make_view, refused", [
    (lambda: vro.column_summary(SHARED, "e"), False),
    (lambda: vro.plot(SHARED, "e"), False),
    (lambda: vro.plot(SHARED, "d", "e"), True),
    (lambda: vro.plot(SHARED, "e", "d"), True),
    (lambda: vro.bivariate_plot(SHARED, "e", "d"), False),
], ids=["summary e", "plot e", "plot d e", "plot e d", "bivariate_plot e d"])
def test_a_pair_with_a_shared_label_names_it(make_view, refused):
    """A pair named by a label of several columns is refused, saying so;
    the pair chooser (the summaries' "Bivariate plots") takes its columns
    by position and opens the pair of the first one."""
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)
    assert not [t for t in texts if "truth value" in t]
    notes = [t for t in texts if SHARED_NOTE in t]
    assert bool(notes) is refused
    # the hints shown (the error of the pair itself stands in place of its
    # view and hint), run where only the frame is bound, show the same
    fresh = [t for shown in run_hints_fresh(texts, SHARED).values() for t in shown]
    assert not [t for t in fresh if "could not be shown" in t or "truth value" in t]
    assert set(notes) <= set(fresh) or not fresh


@pytest.mark.parametrize("make_view", [
    lambda: vro.predictors(SHARED, "d"),
    lambda: vro.columns(SHARED, target="d"),
], ids=["predictors", "columns"])
def test_a_target_with_a_shared_label_names_it(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)
    assert [t for t in texts if SHARED_NOTE in t]
    # nothing is ranked for one of the two columns
    assert not [t for t in texts if " using " in t or "is predicted with" in t]
    assert not find_widgets(view, lambda w: isinstance(w, widgets.Button))


# ------------------------------------------------------------ odd values

def test_a_column_of_lists_is_summarised_as_texts():
    import html

    df = pd.DataFrame({"tags": [["a", "b"], ["a"], [], ["c"]] * 10, "n": np.arange(40.0)})
    view, texts, caught = every_page(lambda: vro.column_summary(df, "tags"))
    assert_shown_cleanly(texts, caught)
    # the tables of the overview count the values as their texts
    tables = html.unescape(" ".join(
        output["data"].get("text/html", "") for box in find_widgets(view, lambda w: isinstance(w, widgets.Output))
        for output in box.outputs))
    assert "All value counts of column" in tables
    assert all(f">{text}</td>" in tables for text in ["['a', 'b']", "['a']", "[]", "['c']"])


def test_a_column_of_lists_is_scored_alike_wherever_it_is_scored():
    """The pair view, the predictors and the patterns heatmap score a column
    of lists as the same texts: one score, never "not possible"."""
    rng = np.random.default_rng(2)
    kind = rng.integers(0, 4, 120)
    df = pd.DataFrame({"lists": [[int(k), "x"] for k in kind], "y": kind * 2.0 + rng.normal(size=120) / 3,
                       "z": rng.normal(size=120)})
    scores = {}
    for entry, call in {"pair": lambda: vro.plot(df, "lists", "y"), "predictors": lambda: vro.predictors(df, "y"),
                        "patterns": lambda: vro.patterns(df)}.items():
        view, texts, caught = every_page(call)
        _render_reducers(view)
        view, texts, caught = every_page(lambda: view)
        assert_shown_cleanly(texts, caught)
        assert not [t for t in texts if "not possible" in t or "could not compute" in t], entry
        found = [float(m.group(1)) for t in texts
                 for m in [re.match(r"lists predicts y with (\d\.\d+)", t) or re.match(r"(\d\.\d+) using 'lists'", t)]
                 if m]
        for fig in find_widgets(view, lambda w: isinstance(w, go.FigureWidget)):
            heatmap = fig.data[0]
            if isinstance(heatmap, go.Heatmap):
                found.append(round(heatmap.z[list(heatmap.y).index("y")][list(heatmap.x).index("lists")], 3))
        scores[entry] = set(found)
    assert scores["pair"] == scores["predictors"] == scores["patterns"] and len(scores["pair"]) == 1, scores
    assert scores["pair"].pop() > 0.5


_rng = np.random.default_rng(0)
SUBNORMAL = pd.DataFrame({"tiny": _rng.integers(1, 50, 400) * 5e-324, "n": _rng.normal(size=400),
                          "none": np.nan, "const": 1.0, "when": pd.date_range("2020", periods=400, freq="h"),
                          "id": [f"id{i}" for i in range(400)]})


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(SUBNORMAL, "tiny"),
    *[(lambda other: lambda: vro.plot(SUBNORMAL, "tiny", other))(other) for other in ["none", "const", "when", "id"]],
    lambda: vro.plot(SUBNORMAL, "n", "tiny"),
], ids=["summary", "tiny none", "tiny const", "tiny when", "tiny id", "n tiny"])
def test_subnormal_numbers_are_drawn(make_view):
    from vireolib.ovalis.binscope import Binscope

    view, texts, caught = every_page(make_view, depth=1)
    assert_shown_cleanly(texts, caught)
    # the histogram of the subnormal column, or the figure of the pair
    assert find_widgets(view, lambda w: isinstance(w, (Binscope, go.FigureWidget)))


def test_the_histogram_of_subnormal_numbers_counts_every_value(monkeypatch):
    """plotly.js cannot scale an axis narrower than the normal floats: such a
    column is drawn as a static image, in bins at least the smallest float
    wide, and its copied code draws the same bars."""
    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.ovalis.binscope import Binscope

    # the notebook's namespace, in which the copied code finds the frame
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"df": SUBNORMAL})
    view, texts, caught = every_page(lambda: vro.column_summary(SUBNORMAL, "tiny"), depth=1)
    assert_shown_cleanly(texts, caught)
    (histogram,) = find_widgets(view, lambda w: isinstance(w, Binscope))
    assert histogram._state["plotting_backend"] == "seaborn"
    assert 0 < histogram._state["bin_width_value"]
    histogram._create_seaborn_plot()  # the drawing of the view's image, kept as a figure
    wait_for_asynchronous_calls()
    (axes,) = histogram.seaborn_figure.axes
    shown = [bar.get_height() for bar in axes.patches]
    assert sum(shown) == len(SUBNORMAL) and len(shown) <= 100
    # the copied code, run in a fresh interpreter that holds the frame only,
    # draws the same bars
    assert _run_copied_histogram(histogram._state["code_export"], SUBNORMAL) == shown


FRESH_HISTOGRAM = """
import json, pickle, sys, warnings
import matplotlib
matplotlib.use("Agg")
with open(sys.argv[1], "rb") as stored:
    df, code = pickle.load(stored)
namespace = {"df": df}
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # distplot's deprecation notice
    exec(code.replace("sns.distplot(", "ax = sns.distplot(", 1), namespace)
print(json.dumps([bar.get_height() for bar in namespace["ax"].patches]))
"""


def _run_copied_histogram(code, df):
    import json
    import pickle
    import tempfile

    from vro_testing import run_handed_out_code

    with tempfile.NamedTemporaryFile(suffix=".pickle") as stored:
        pickle.dump((df, code), stored)
        stored.flush()
        result = run_handed_out_code(FRESH_HISTOGRAM, stored.name)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


COMPLEX = pd.DataFrame({"number": _rng.normal(size=100),
                        "complex": _rng.normal(size=100) + 1j * _rng.normal(size=100),
                        "text": _rng.choice(list("abc"), 100)})
COMPLEX_NOTE = "holds complex numbers"


@pytest.mark.parametrize("x, y", [("number", "complex"), ("complex", "number"), ("text", "complex"),
                                  ("complex", "text")])
def test_a_pair_with_complex_numbers_says_it_has_no_plot(x, y):
    view, texts, caught = every_page(lambda: vro.plot(COMPLEX, x, y), depth=1)
    assert_shown_cleanly(texts, caught)
    assert [t for t in texts if COMPLEX_NOTE in t and "&#x27;complex&#x27;" in t or "'complex'" in t]
    # nothing is drawn of the real parts alone
    for figure in find_widgets(view, lambda w: isinstance(w, go.FigureWidget)):
        assert "complex" not in {getattr(figure.layout.xaxis.title, "text", None),
                                 getattr(figure.layout.yaxis.title, "text", None)}


def test_the_summary_of_complex_numbers_gives_no_warning():
    """Its value counts are shown; the pairs and the predictors say that
    complex numbers have no order."""
    view, texts, caught = every_page(lambda: vro.column_summary(COMPLEX, "complex"))
    assert_shown_cleanly(texts, caught)
    notes = [t for t in texts if COMPLEX_NOTE in t]
    assert any("no plot" in t for t in notes) and any("no score" in t for t in notes)


# ------------------------------------------------------------- over time

def _lines(view):
    """The lines of the first page, the values over time."""
    first_page = _tabs(view)[0].children[0]
    (figure,) = find_widgets(first_page, lambda w: isinstance(w, go.FigureWidget))
    return list(figure.data)


def test_missing_values_are_no_category_over_time():
    df = pd.DataFrame({"when": pd.date_range("2020", periods=5),
                       "kind": pd.Series(["a", None, "b", np.nan, "a"], dtype=object)})
    view, texts, caught = every_page(lambda: vro.over_time(df, "kind"))
    assert_shown_cleanly(texts, caught)
    lines = _lines(view)
    assert sorted(t.name for t in lines) == ["a", "b"]
    # the points in time of the rows with a value
    assert all(pd.to_datetime(list(t.x)).equals(pd.DatetimeIndex(df["when"][[0, 2, 4]])) for t in lines)
    assert {t.name: list(t.y) for t in lines} == {"a": [1, 0, 1], "b": [0, 1, 0]}


def test_the_most_frequent_categories_are_drawn_over_time_with_a_note():
    rng = np.random.default_rng(3)
    kinds = [f"c{i}" for i in rng.integers(0, 250, 3000)] + ["zz_frequent"] * 400 + [None] * 50
    df = pd.DataFrame({"when": pd.Timestamp("2021-01-01") + pd.to_timedelta(np.arange(len(kinds)) % 40, unit="D"),
                       "kind": kinds})
    view, texts, caught = every_page(lambda: vro.over_time(df, "kind"))
    assert_shown_cleanly(texts, caught)
    lines = _lines(view)
    counts = df["kind"].value_counts()
    drawn = [t.name for t in lines]
    assert len(drawn) == 20 and drawn[0] == "zz_frequent"
    # no category left out is more frequent than one drawn
    assert counts.drop(drawn).max() <= counts[drawn].min()
    left_out = counts.size - 20
    assert [t for t in texts if f"{left_out} other" in t and "left out" in t]
    for line in lines:
        expected = df[df["kind"] == line.name].groupby("when").size().reindex(
            sorted(df["when"].unique()), fill_value=0)
        assert list(line.y) == expected.tolist()


# ------------------------------------------------- numbers in the tables

def shown_tables(view):
    """The styled tables of the view, each as its rows of cell texts (the
    header row first)."""
    import html

    tables = []
    for box in find_widgets(view, lambda w: isinstance(w, widgets.Output)):
        for output in box.outputs:
            markup = output["data"].get("text/html", "")
            rows = re.findall(r"<tr>(.*?)</tr>", markup, re.S)
            if rows:
                tables.append([[html.unescape(re.sub(r"<[^>]*>", "", cell)).strip()
                                for cell in re.findall(r"<t[hd][^>]*>(.*?)</t[hd]>", row, re.S)]
                               for row in rows])
    return tables


_small = np.random.default_rng(4)
SMALL = pd.DataFrame({"tiny": _small.normal(5e-9, 1e-9, 100),
                      "steps": _small.choice([1e-7, 2e-7, 3e-7], 100),
                      "kind": _small.choice(["p", "q"], 100)})


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(SMALL, "tiny"),
    lambda: vro.plot(SMALL, "tiny", "kind"),
], ids=["summary", "pair"])
def test_the_statistics_of_small_numbers_show_their_values(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)

    def expected(column):
        return {"Min": column.min(), "Q1": column.quantile(0.25), "Median": column.median(),
                "Q3": column.quantile(0.75), "Max": column.max(), "Mean": column.mean(), "StdDev": column.std()}

    statistics = [dict(rows[1:]) for rows in shown_tables(view) if rows[0][1:] == ["Statistics"]]
    # (the pages of the pairs show the other columns' statistics too)
    tiny = [shown for shown in statistics if shown["Min"] == f"{SMALL['tiny'].min():e}"]
    assert tiny
    for shown in statistics:
        assert list(shown) == list(expected(SMALL["tiny"]))
        # each as pandas shows it: digits that tell the numbers apart
        numbers = {name: float(text) for name, text in shown.items()}
        assert any(numbers == pytest.approx(expected(SMALL[c]), rel=1e-6) for c in ["tiny", "steps"])


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(SMALL, "steps"),
    lambda: vro.plot(SMALL, "steps", "kind"),
], ids=["summary", "pair"])
def test_the_value_counts_of_small_numbers_tell_them_apart(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)
    counts = SMALL["steps"].value_counts()
    listed = [rows[1:] for rows in shown_tables(view) if rows[0][0] == "All value counts of column"]
    assert listed
    for rows in listed:
        assert {float(row[0]): int(row[1]) for row in rows} == counts.to_dict()
        assert [row[0] for row in rows] == [f"{value:e}" for value in counts.index]


# ------------------------------------------- a column that breaks no other

MIXED_ZONES = pd.DataFrame({
    "when": [pd.Timestamp("2020-01-01", tz="UTC"), pd.Timestamp("2020-01-02"), None] * 5,
    "v": np.arange(15.0), "kind": list("abcab") * 3})


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(MIXED_ZONES, "v"),
    lambda: vro.column_summary(MIXED_ZONES, "kind"),
    lambda: vro.plot(MIXED_ZONES, "v", "when"),
    lambda: vro.plot(MIXED_ZONES, "when", "v"),
    lambda: vro.plot(MIXED_ZONES, "when", "kind"),
], ids=["summary v", "summary kind", "v when", "when v", "when kind"])
def test_timestamps_with_and_without_a_zone_break_no_view(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)


def test_timestamps_with_and_without_a_zone_are_summarised_as_objects():
    view, texts, caught = every_page(lambda: vro.column_summary(MIXED_ZONES, "when"))
    assert_shown_cleanly(texts, caught)
    (small, *_) = [rows for rows in shown_tables(view) if rows[0][0] == "Pandas dtype"]
    assert small[1][:4] == ["object", "10", "2", "5"]
    (counts, *_) = [rows for rows in shown_tables(view) if rows[0][0] == "'when' value"]
    assert sorted(row[0] for row in counts[1:]) == ["2020-01-01 00:00:00+00:00", "2020-01-02 00:00:00"]


SPARSE = pd.DataFrame({"x": pd.arrays.SparseArray([0, 0, 1, 0, 2.5] * 10),
                       "n": np.arange(50.0), "kind": list("ab") * 25})


@pytest.mark.parametrize("make_view", [
    lambda: vro.column_summary(SPARSE, "x"),
    lambda: vro.plot(SPARSE, "x", "n"),
    lambda: vro.plot(SPARSE, "kind", "x"),
], ids=["summary", "x n", "kind x"])
def test_a_sparse_column_is_summarised_as_its_dense_values(make_view):
    view, texts, caught = every_page(make_view)
    assert_shown_cleanly(texts, caught)
    dense = SPARSE["x"].sparse.to_dense()
    (statistics, *_) = [dict(rows[1:]) for rows in shown_tables(view) if rows[0][1:] == ["Statistics"]
                        and rows[1][1] == "0.0"]
    assert {name: float(text) for name, text in statistics.items()} == pytest.approx(
        {"Min": dense.min(), "Q1": dense.quantile(0.25), "Median": dense.median(), "Q3": dense.quantile(0.75),
         "Max": dense.max(), "Mean": dense.mean(), "StdDev": dense.std()})


@pytest.mark.parametrize("values", [
    [["a", "b"], ["a"], [], ["c"]] * 5,
    [{"k": 1}, {"k": 2}, {}, None] * 5,
    pd.arrays.SparseArray([0, 0, 1, 0.5] * 5),
], ids=["lists", "dicts", "sparse"])
def test_the_summary_names_the_columns_own_dtype(values):
    df = pd.DataFrame({"v": values, "n": np.arange(20.0)})
    view, texts, caught = every_page(lambda: vro.column_summary(df, "v"), depth=1)
    assert_shown_cleanly(texts, caught)
    small = [rows for rows in shown_tables(view) if rows[0][0] == "Pandas dtype"]
    assert small and all(rows[1][0] == str(df["v"].dtype) for rows in small)


# ------------------------------------- labels that Python reads as false

_labels = np.random.default_rng(5)
# a crosstab or pivot table of a boolean column is labelled False and True
BOOLS = pd.DataFrame({False: _labels.normal(size=60), True: _labels.normal(size=60),
                      "other": _labels.choice(["p", "q", "r"], 60),
                      "when": pd.date_range("2020", periods=60, freq="D")})
ZERO = pd.DataFrame({0: _labels.normal(size=60), "other": _labels.choice(["p", "q"], 60),
                     "when": pd.date_range("2020", periods=60, freq="D")})
NONE = ZERO.set_axis(pd.Index([None, "other", "when"], dtype=object), axis=1)
EMPTY = pd.DataFrame({"": _labels.normal(size=60), "other": _labels.choice(["p", "q"], 60)})
CROSSTAB = pd.crosstab(np.arange(60) % 9, np.arange(60) % 4 == 0)
FRAMES = {"bools": BOOLS, "zero": ZERO, "none": NONE, "empty": EMPTY, "crosstab": CROSSTAB, "crosstab column": CROSSTAB[True]}


def _hints(texts):
    import html

    return [html.unescape(code) for text in texts for code in re.findall(r"<code>(vro\..*?)</code>", text)]


@pytest.mark.shares("cases")
@pytest.mark.parametrize("frame, call, hint, heading", [
    ("bools", lambda df: vro.column_summary(df, True), "vro.plot(df, True)", '"True"'),
    ("bools", lambda df: vro.column_summary(df, False), "vro.plot(df, False)", '"False"'),
    ("bools", lambda df: vro.plot(df, True), "vro.plot(df, True)", '"True"'),
    ("bools", lambda df: vro.plot(df, False), "vro.plot(df, False)", '"False"'),
    ("bools", lambda df: vro.plot(df, None, False), "vro.plot(df, False)", '"False"'),
    ("bools", lambda df: vro.plot(df, False, True), "vro.plot(df, False, True)", '"True"'),
    ("bools", lambda df: vro.plot(df, False, "other"), "vro.plot(df, False, 'other')", '"False"'),
    ("bools", lambda df: vro.plot(df, "when", False), "vro.plot(df, 'when', False)", '"False"'),
    ("bools", lambda df: vro.bivariate_plot(df, False, True), "vro.bivariate_plot(df, False, True)", '"True"'),
    ("crosstab column", lambda s: vro.column_summary(s), "vro.plot(df.to_frame(), True)", '"True"'),
    ("crosstab", lambda df: vro.plot(df, True, False), "vro.plot(df, True, False)", '"False"'),
    ("zero", lambda df: vro.plot(df, 0), "vro.plot(df, 0)", '"0"'),
    ("zero", lambda df: vro.plot(df, 0, "other"), "vro.plot(df, 0, 'other')", '"0"'),
    ("zero", lambda df: vro.over_time(df, 0), "vro.plot(df, 'when', 0)", None),
    ("none", lambda df: vro.over_time(df, None), "vro.plot(df, 'when', None)", "None over when"),
    ("none", lambda df: vro.plot(df, "when", None), "vro.plot(df, 'when', None)", "None over when"),
    ("none", lambda df: vro.plot(df, None), "vro.column_summary(df, None)", '"None"'),
    ("none", lambda df: vro.bivariate_plot(df, None), "vro.bivariate_plot(df, None)", '"None"'),
    ("empty", lambda df: vro.plot(df, ""), "vro.plot(df, '')", '""'),
    ("empty", lambda df: vro.plot(df, "", "other"), "vro.plot(df, '', 'other')", '""'),
], ids=["summary True", "summary False", "plot True", "plot False", "plot y False", "plot False True",
        "plot False other", "plot when False", "bivariate False True", "crosstab series", "crosstab pair",
        "plot 0", "plot 0 other", "over_time 0", "over_time None", "plot when None", "plot None",
        "bivariate None", "plot ''", "plot '' other"])
def test_a_label_read_as_false_names_a_column_like_any_other(frame, call, hint, heading, monkeypatch):
    """False, True, 0 and '' are column labels, and so is None where a
    column is labelled None: "no column" is an argument left out, or None
    where no column carries it. The view shows that column (its summary, or
    the pair), its hint names it, and every hint it shows runs in a fresh
    interpreter."""
    import sys

    df = FRAMES[frame]
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    view, texts, caught = every_page(lambda: call(df))
    assert_shown_cleanly(texts, caught)
    hints = _hints(texts)
    assert hints[0] == hint
    assert "vro.plot(df)" not in hints  # never the whole frame's overview
    if heading is not None:
        assert f"<h4>{heading}</h4>" in texts
    fresh = run_hints_fresh(texts, df)
    assert fresh and all(shown and not [t for t in shown if "could not be shown" in t] for shown in fresh.values())
    # each hint, run there, shows what the view showed under that hint
    assert [t for t in fresh[hint] if t.startswith("<h4>")] == [t for t in texts if t.startswith("<h4>")][:len(
        [t for t in fresh[hint] if t.startswith("<h4>")])]


def test_the_summary_of_a_column_labelled_none_draws_it_over_time_and_pairs_it(monkeypatch):
    """The tabs "Over time" and "Bivariate plots" of the summary of the
    column labelled None show that column, and their hints name it."""
    import sys

    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", NONE)
    view, texts, caught = every_page(lambda: vro.column_summary(NONE, None), depth=1)
    assert_shown_cleanly(texts, caught)
    assert "<h4>None over when</h4>" in texts
    hints = _hints(texts)
    assert {"vro.plot(df, 'when', None)", "vro.bivariate_plot(df, None)"} <= set(hints), hints


@pytest.mark.parametrize("call", [
    lambda df: vro.predictors(df, None),
    lambda df: vro.column_summary(df, None),
    lambda df: vro.plot(df, None, "other"),
], ids=["predictors", "summary", "pair"])
def test_a_column_made_under_none_is_found_by_none(call, monkeypatch):
    """pandas 3 stores the label None of a frame made from a dict as NaN,
    and `df[None]` reads that column: so do the views, and their hints run
    fresh."""
    import sys

    rng = np.random.default_rng(2)
    df = pd.DataFrame({None: rng.normal(size=60), "other": rng.choice(["p", "q"], 60),
                       "when": pd.date_range("2020", periods=60, freq="D")})
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    view, texts, caught = every_page(lambda: call(df), depth=1)
    assert_shown_cleanly(texts, caught)
    assert not [t for t in texts if "does not exist" in t]
    fresh = run_hints_fresh(texts, df)
    assert fresh and all(shown and not [t for t in shown if "could not be shown" in t or "does not exist" in t]
                         for shown in fresh.values())


@pytest.mark.parametrize("call, opened", [
    (lambda df: vro.columns(df, target=False), "vro.plot(df, True)"),
    (lambda df: vro.predictors(df, False), "vro.plot(df, True, False)"),
    (lambda df: vro.glimpse(df), "vro.plot(df, True)"),
], ids=["columns target False", "predictors False", "glimpse"])
def test_a_click_on_a_label_read_as_false_opens_that_column(call, opened, monkeypatch):
    """Outside a frame's interface a click opens the view below the list;
    its hint names the clicked column as the user gave it."""
    import sys

    from vireolib.helper import wait_for_asynchronous_calls

    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", BOOLS)
    view, texts, caught = every_page(lambda: call(BOOLS), depth=1)
    assert_shown_cleanly(texts, caught)
    clickables = find_widgets(view, lambda w: isinstance(w, widgets.Button) and w.description.startswith("show ")
                              or type(w).__name__ == "GlimpseRow")
    assert clickables
    for clickable in clickables:
        clickable.click()
        wait_for_asynchronous_calls()
        assert_shown_cleanly(html_texts(view), [])
        if opened in _hints(html_texts(view)):
            break
    else:
        raise AssertionError(f"no click opened {opened}")


# ------------------------------------ the rows a grid shows of a column

def _id_frame():
    rng = np.random.default_rng(3)
    return pd.DataFrame({False: [f"id{i}" for i in range(50)], True: rng.normal(size=50)})


def _pivot():
    flags = pd.DataFrame({"k": list("aabbcc") * 5 + ["d"], "flag": [True, False] * 15 + [True],
                          "v": np.arange(31.0)})
    return flags.pivot_table(index="k", columns="flag", values="v")


def _with_gaps(labels, at, gaps=(1, 3)):
    rng = np.random.default_rng(4)
    df = pd.DataFrame(rng.normal(size=(8, len(labels)))).set_axis(pd.Index(labels, dtype=object), axis=1)
    df.iloc[list(gaps), at] = np.nan
    return df


GRID_CASES = {  # id: (frame, call, the positions of the columns the grid shows first, rows or None for all)
    "series False, 2 missing": (pd.Series([1.0, np.nan, 3.0, np.nan, 2.0], name=False).to_frame(),
                                lambda df: vro.column_summary(df.iloc[:, 0]), [0], [1, 3]),
    "series False, 1 missing": (pd.Series([1.0, np.nan, 3.0, 4.0, 2.0], name=False).to_frame(),
                                lambda df: vro.column_summary(df.iloc[:, 0]), [0], [1]),
    "pivot over truth values": (_pivot(), lambda df: vro.column_summary(df, False), [0], [3]),
    "pivot column True": (_pivot().iloc[:, ::-1],
                          lambda df: vro.column_summary(df, False), [1], [3]),
    "NaN in a float index": (_with_gaps([1.5, np.nan, 2.5], 1).set_axis(pd.Index([1.5, np.nan, 2.5]), axis=1),
                             lambda df: vro.column_summary(df, np.nan), [1], [1, 3]),
    "0 False 0.0": (_with_gaps([0, False, 0.0, "b", "c"], 1), lambda df: vro.column_summary(df, False), [1],
                    [1, 3]),
    "0.0 beside 0 and False": (_with_gaps([0, False, 0.0, "b", "c"], 2), lambda df: vro.plot(df, 0.0), [2],
                               [1, 3]),
    "None": (_with_gaps([None, "b", "c"], 0), lambda df: vro.columns(df), [0], [1, 3]),
    "ids in False": (_id_frame(), lambda df: vro.plot(df, False, True), [0, 1], None),
    "ids in False, second": (_id_frame(), lambda df: vro.plot(df, True, False), [0, 1], None),
}


@pytest.mark.parametrize("case", list(GRID_CASES))
def test_a_grid_shows_the_rows_and_columns_of_its_column(case, monkeypatch):
    """The tab of a column's missing values shows the rows where that column
    is missing, every column of the frame, that column first; the pair view
    of an id column shows the frame with the pair first. Whatever the
    labels read as in pandas ([False] as a mask of one row, 0 as False, NaN
    and None as no label)."""
    import sys

    from ipylattice._grid import LatticeGrid

    df, call, first, rows = GRID_CASES[case]
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    view, texts, caught = every_page(lambda: call(df))
    for button in find_widgets(view, lambda w: isinstance(w, widgets.Button) and w.description.startswith("show "))[:1]:
        button.click()  # (the columns list: the first column's summary)
    view, texts, caught = every_page(lambda: view)
    assert_shown_cleanly(texts, caught)
    grids = find_widgets(view, lambda w: isinstance(w, LatticeGrid))
    assert grids
    n = df.shape[1]
    expected = df.iloc[:, first + [p for p in range(n) if p not in first]]
    if rows is not None:
        expected = expected.iloc[rows]
    shown = [grid.get_changed_df() for grid in grids]
    assert any(frame.shape == expected.shape and frame.equals(expected) for frame in shown), \
        [frame.shape for frame in shown]


def test_the_histogram_counts_the_infinite_values_of_its_own_column():
    """Column 0 beside a column labelled False: the note counts column 0's
    infinite value (pandas' own lookup of 0 finds False too)."""
    df = pd.DataFrame({"f": np.r_[np.arange(30.0), [np.nan] * 10], "z": np.r_[np.arange(39.0), np.inf]}).set_axis(
        pd.Index([False, 0], dtype=object), axis=1)
    view, texts, caught = every_page(lambda: vro.column_summary(df, 0), depth=1)
    assert_shown_cleanly(texts, caught)
    assert [t for t in texts if "1 infinite value is not drawn" in t]


def test_show_details_of_a_predictor_labelled_none_opens_the_pair(monkeypatch):
    """None names no column in `vro.plot`: the predictors list opens the
    pair of the column labelled None by position, and its hint runs fresh."""
    import sys

    from vireolib.helper import wait_for_asynchronous_calls

    rng = np.random.default_rng(8)
    x = rng.normal(size=200)
    df = pd.DataFrame([x, 2 * x + rng.normal(size=200) / 10, rng.normal(size=200)]).T.set_axis(
        pd.Index([None, "y", "c"], dtype=object), axis=1)
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    view, texts, caught = every_page(lambda: vro.predictors(df, "y"), depth=1)
    _render_reducers(view)
    (button, *_) = find_widgets(view, lambda w: isinstance(w, widgets.Button) and w.description == "show details")
    button.click()
    wait_for_asynchronous_calls()
    texts = html_texts(view)
    (hint,) = [h for h in _hints(texts) if h.startswith("vro.plot(")]
    assert hint.endswith(", 'y')") and hint.startswith("vro.plot(df.iloc[:, [0, 1]]"), hint
    assert not [t for t in texts if SECOND_COLUMN_NOTE in t]
    fresh = run_hints_fresh([f"<code>{hint}</code>"], df)
    assert fresh[hint] and not [t for t in fresh[hint] if "could not be shown" in t or SECOND_COLUMN_NOTE in t]


# --------------------------------------------- a class with missing values

def _gapminder_with_blanks():
    import plotly.express as px

    gap = px.data.gapminder()
    gap["continent"] = gap["continent"].mask(np.arange(len(gap)) % 13 == 0)
    return gap[["lifeExp", "continent"]]


@pytest.mark.parametrize("make_frame, x, c", [
    (lambda: pd.DataFrame({"x": np.arange(60.0), "c": ["a", "b", "c", None] * 15}), "x", "c"),
    (lambda: pd.DataFrame({"x": np.arange(60.0), "c": [True, np.nan, False, None] * 15}), "x", "c"),
    (lambda: pd.DataFrame({"x": np.arange(60.0), "c": ["a", None, "b", np.nan] * 15}), "x", "c"),
    (lambda: pd.DataFrame({"x": np.r_[np.nan, np.arange(59.0)],
                           "c": pd.Categorical(["a", "b", None, "c"] * 15)}), "x", "c"),
    (_gapminder_with_blanks, "lifeExp", "continent"),
], ids=["texts and None", "truth values and NaN", "None and NaN", "categorical", "gapminder"])
def test_a_number_split_by_a_class_with_missing_values_draws_every_row(make_frame, x, c):
    """The stacked histogram holds every row with a number: the rows whose
    class is missing are a class of their own, named as missing; no legend
    entry stands for no rows."""
    df = make_frame()
    view, texts, caught = every_page(lambda: vro.plot(df, x, c))
    assert_shown_cleanly(texts, caught)
    stacks = [figure for figure in find_widgets(view, lambda w: isinstance(w, go.FigureWidget))
              if figure.layout.barmode == "stack" and all(t.type == "histogram" for t in figure.data)]
    assert stacks
    present = df[c].dropna()
    for figure in stacks:
        drawn = {t.name: pd.Series(t.x, dtype=float).count() for t in figure.data}
        assert sum(drawn.values()) == df[x].count()
        assert all(rows > 0 for rows in drawn.values()), drawn
        assert drawn[f"{c} (missing)"] == df[x][df[c].isna()].count()
        assert len(drawn) == present.nunique() + 1
        for value in present.unique():
            assert drawn[f"{c} {value}"] == df[x][df[c] == value].count()


# ----------------------------------------- a range of a few subnormal steps

@pytest.mark.parametrize("steps", [[1, 2, 3], [1, 2, 4], [1, 3, 5], [2, 3, 6], [1, 2, 3, 4, 5]],
                         ids=["2 steps", "3 steps", "4 steps", "4 steps from 2", "4 steps, 5 values"])
def test_a_range_of_a_few_subnormal_steps_is_drawn(steps):
    """The smallest floats are whole multiples of 5e-324: a width search on
    a range of a few of them finds widths that round to 0, and takes the
    smallest float instead."""
    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.ovalis.binscope import Binscope

    df = pd.DataFrame({"tiny": np.array(steps * 4, dtype=float) * 5e-324, "kind": list("ab") * (2 * len(steps))})
    view, texts, caught = every_page(lambda: vro.plot(df, "tiny", "kind"), depth=1)
    assert_shown_cleanly(texts, caught)
    view, texts, caught = every_page(lambda: vro.column_summary(df, "tiny"), depth=1)
    assert_shown_cleanly(texts, caught)
    (histogram,) = find_widgets(view, lambda w: isinstance(w, Binscope))
    assert histogram._state["bin_width_value"] > 0
    histogram._create_seaborn_plot()
    wait_for_asynchronous_calls()
    (axes,) = histogram.seaborn_figure.axes
    assert sum(bar.get_height() for bar in axes.patches) == len(df)


# ------------------------------------------------ labels of every kind

def _kinds_frame(labels, index=None, texts=None, gaps=False):
    """A frame of 40 rows whose columns carry `labels` (an Index of object
    labels, or a MultiIndex from the tuples of `index`): numbers, texts (at
    the positions `texts`, else every other one) and points in time, with
    a few missing values in each column where `gaps`."""
    rng = np.random.default_rng(6)
    n = len(index if index is not None else labels)
    texts = range(1, n, 2) if texts is None else texts
    data = {}
    for position in range(n - 1):
        data[position] = rng.choice(["p", "q", "r"], 40).astype(object) if position in texts else rng.normal(size=40)
        if gaps:
            data[position][position % 5::7] = None
    data[n - 1] = pd.date_range("2020", periods=40, freq="D")
    df = pd.DataFrame(data)
    df.columns = pd.MultiIndex.from_tuples(index) if index is not None else pd.Index(labels, dtype=object)
    return df


def _pivot_kinds():
    """The truth-value columns of a pivot table (a boolean Index), with the
    missing values of the pairs that have no rows."""
    rng = np.random.default_rng(7)
    rows = pd.DataFrame({"k": np.arange(120) % 40, "flag": rng.random(120) < 0.5, "v": rng.normal(size=120)})
    return rows.pivot_table(index="k", columns="flag", values="v")


LABEL_KINDS = {
    "None": _kinds_frame([None, "b", "c", "when"]),
    "None with missing values": _kinds_frame([None, "b", "c", "when"], gaps=True),
    "pd.NA": _kinds_frame([pd.NA, "b", "c", "when"], gaps=True),
    "two NaN objects": _kinds_frame([np.nan, "b", float("nan"), "when"]),
    "NaN in a float index": _kinds_frame([1.5, np.nan, 2.5], texts=(), gaps=True).set_axis(
        pd.Index([1.5, np.nan, 2.5]), axis=1),
    "NaT": _kinds_frame([pd.NaT, "b", "c", "when"]),
    "tuple holding None": _kinds_frame(["z", ("a", None), "c", "d", "when"]),
    "tuple holding NaN beside a repeat": _kinds_frame(["z", "dup", "dup", ("a", np.nan), "c", "when"]),
    "0 False 0.0": _kinds_frame([0, False, 0.0, "b", "when"], gaps=True),
    "1 True 1.0": _kinds_frame([1, "b", True, 1.0, "when"]),
    "truth values of a pivot": _pivot_kinds(),
    "repeated": _kinds_frame(["a", "a", "b", "when"]),
    "a text column before repeated labels": _kinds_frame(["t", "a", "b", "a", "when"], texts=(0,), gaps=True),
    "two levels": _kinds_frame(None, [("g", 1), ("h", "y"), ("g", 2), ("h", 3), ("t", "when")]),
    "two levels with a repeat": _kinds_frame(None, [("g", "x"), ("g", "x"), ("h", "y"), ("h", "z"), ("t", "when")]),
    # (numpy integers in each label's tuple on pandas 3)
    "two levels of integers": _kinds_frame(None, [(1, 0), (0, 1), (2, 2), (3, 1), (4, 4)]),
    "Decimal": _kinds_frame([Decimal("1.5"), "b", Decimal("-0"), "when"]),
    "Timestamp": _kinds_frame([pd.Timestamp("2020-01-01"), "b", pd.Timestamp("0001-01-01 12:00"), "when"]),
    "datetime64": _kinds_frame([pd.Timestamp("2020-01-01"), "b", "c", "when"]),  # see TYPED
}

# how the user names a label in the calls, where not as the frame holds it
TYPED = {"datetime64": lambda label: label.to_datetime64() if isinstance(label, pd.Timestamp) else label}


# the labels that name several columns: NaN names the columns labelled NaN
# (any NaN object)
SHARED_LABELS = {"two NaN objects": [LABEL_KINDS["two NaN objects"].columns[0], LABEL_KINDS["two NaN objects"].columns[2]],
                 "tuple holding NaN beside a repeat": ["dup"], "repeated": ["a"],
                 "a text column before repeated labels": ["a"],
                 "two levels with a repeat": [("g", "x")]}
SHARED_LABELS = {kind: SHARED_LABELS.get(kind, []) for kind in LABEL_KINDS}


def _open_every_click(view):
    """Clicks every row of a glimpse, every "show ..." button of a columns
    list and every "show details" of a predictors list below `view`, each
    after the other; returns the texts shown after each click."""
    from vireolib.helper import wait_for_asynchronous_calls

    shown = []
    clickables = find_widgets(view, lambda w: isinstance(w, widgets.Button) and w.description.startswith("show ")
                              or type(w).__name__ == "GlimpseRow")
    for clickable in clickables:
        clickable.click()
        wait_for_asynchronous_calls()
        shown.append(html_texts(view))
    return clickables, shown


def _render_reducers(view):
    """Renders the choice of columns of views that wait for the "Show" button (patterns)."""
    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.ovalis.base import ColumnsReducer

    for reducer in find_widgets(view, lambda w: isinstance(w, ColumnsReducer)):
        if not reducer.output.children:
            reducer._render_clicked()
            wait_for_asynchronous_calls()


def _without_frame_note(text):
    # the note on the frame's name in a hint depends on the user's namespace
    return re.sub(r' <span class="vireolib-function-hint-note">.*?</span>$', "", text)


FRESH_VIEWS = r"""
import json, pickle, sys
sys.path[:0] = json.loads(sys.argv[2])
import pandas as pd
import vireolib as vro
from test_odd_columns_on_the_worker import every_page, _render_reducers, _without_frame_note
from vro_testing import open_widgets_where_no_one_listens
open_widgets_where_no_one_listens()  # (as in the test process: what is shown is read here, not sent)
with open(sys.argv[1], "rb") as stored:
    df, hints, clicked = pickle.load(stored)
shown = []
for hint in hints:
    view, texts, caught = every_page(lambda: eval(hint, {"vro": vro, "pd": pd, "df": df}))
    _render_reducers(view)
    shown.append([_without_frame_note(t) for t in every_page(lambda: view)[1]])
# the views that clicks opened: their first page
opened = [every_page(lambda: eval(hint, {"vro": vro, "pd": pd, "df": df}), depth=0)[1] for hint in clicked]
print(json.dumps([shown, opened]))
"""


@pytest.mark.shares
@pytest.mark.parametrize("kind", list(LABEL_KINDS))
def test_every_label_kind_reaches_its_column_in_every_view(kind, monkeypatch):
    """Labels that pandas reads in its own ways (None as NaN, a tuple as a
    key of several levels, 0 as False, NaN as not equal to itself, a label
    of several columns, a Decimal, a Timestamp of the year 1, a datetime
    for the column labelled with its Timestamp) name their columns by
    position in every entry point and every click: no view fails; a label
    of several columns is refused where the view says so. Each view's code
    hint, run in a fresh interpreter that holds the frame only, draws what
    the view drew."""
    import html
    import json
    import pickle
    import sys
    import tempfile

    from vro_testing import run_handed_out_code

    df = LABEL_KINDS[kind]
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    labels = list(df.columns)
    calls = [(None, lambda: vro.glimpse(df)), (None, lambda: vro.columns(df)), (None, lambda: vro.patterns(df)),
             (None, lambda: vro.correlations(df))]
    # (a plain text beside them is any view's everyday label)
    own_ways = [(label, other) for label, other in zip(labels, labels[1:] + labels[:1])
                if not isinstance(label, str) or label in SHARED_LABELS[kind]]
    typed = TYPED.get(kind, lambda label: label)
    for position, (label, other) in enumerate(own_ways):
        named, named_other = typed(label), typed(other)
        views_of_label = [(lambda label, other: lambda: vro.column_summary(df, label, target=other))(named, named_other),
                          (lambda label, other: lambda: vro.plot(df, label, other))(named, named_other),
                          (lambda label: lambda: vro.predictors(df, label))(named),
                          (lambda label: lambda: vro.over_time(df, label))(named),
                          (lambda label: lambda: vro.columns(df, target=label))(named)]
        # each environment opens every other one of the views of each label, the
        # labels (and kinds) taking turns (every view of every label in the
        # long tests)
        calls += [(label, call) for call in a_share(views_of_label, f"{kind}, label {position}",
                                                    ids=["summary", "plot", "predictors", "over time", "columns"])]
    views, clicked = {}, set()
    for label, call in calls:
        view, texts, caught = every_page(call)
        _render_reducers(view)
        view, texts, caught = every_page(lambda: view)
        assert_shown_cleanly(texts, caught)
        # a label of several columns is refused by the views of one column,
        # saying so; no other label is
        refused = [re.search(r"The label '(.*?)' names (\d+) columns", t) for t in texts if " names " in t]
        assert {(m.group(1), m.group(2)) for m in refused} <= {(html.escape(str(r)), "2") for r in SHARED_LABELS[kind]}
        if label is not None and any(label is r or label == r for r in SHARED_LABELS[kind]):
            assert refused
        for hint in _hints(texts)[:1]:  # (a view refused is its error alone)
            views.setdefault(hint, [_without_frame_note(t) for t in texts])
        for after_click in _open_every_click(view)[1]:
            assert not [t for t in after_click if "could not be shown" in t or "does not exist" in t]
            clicked.update(hint for hint in _hints(after_click) if hint.startswith("vro.plot("))
    clicked = sorted(clicked - set(views))
    with tempfile.NamedTemporaryFile(suffix=".pickle") as stored:
        pickle.dump((df, list(views), clicked), stored)
        stored.flush()
        result = run_handed_out_code(FRESH_VIEWS, stored.name, json.dumps([p for p in sys.path if p]),
                                     timeout=600, preload=FRESH_PRELOAD)
    assert result.returncode == 0, result.stderr
    shown, opened = json.loads(result.stdout.strip().splitlines()[-1])
    fresh = dict(zip(views, shown))
    for hint, texts in views.items():
        assert fresh[hint] == texts, hint
    # the hint of a summary or pair that a click opened (of one of the
    # columns of a label, a predictor's pair) opens its columns as written
    for hint, texts in zip(clicked, opened):
        assert not [t for t in texts if " names " in t or "could not be shown" in t or "does not exist" in t], hint


# ------------------------------------- below its entry, a view takes positions

# the lookups of a label among a frame's labels (vireolib._labels), with
# what they take the labels from
LABEL_LOOKUPS = {"positions_of": lambda columns, *rest: columns, "positions_of_each": lambda columns, *rest: columns,
                 "same_columns": lambda columns, *rest: columns, "column_code": lambda columns, *rest: columns,
                 "own_label": lambda columns, *rest: columns, "columns_at": lambda df, *rest: df.columns,
                 "column_of": lambda df, *rest: df.columns}

ENTRIES = {
    "glimpse": lambda df, label: vro.glimpse(df),
    "columns": lambda df, label: vro.columns(df),
    "patterns": lambda df, label: vro.patterns(df),
    "correlations": lambda df, label: vro.correlations(df),
    "column summary": lambda df, label: vro.column_summary(df, label),
    "pair": lambda df, label: vro.plot(df, label, df.columns[-1]),
    "predictors": lambda df, label: vro.predictors(df, label),
    "over time": lambda df, label: vro.over_time(df, label),
}


def _click_every_heatmap_cell(view):
    """Clicks each cell of the heatmaps below `view` as the browser does."""
    import json

    from plotly.callbacks import Points
    from plotly.io.json import to_json_plotly

    from vireolib.helper import wait_for_asynchronous_calls

    for fig in find_widgets(view, lambda w: isinstance(w, go.FigureWidget)):
        trace = fig.data[0]
        if not isinstance(trace, go.Heatmap):
            continue
        for row, y in enumerate(trace.y):
            for col, x in enumerate(trace.x):
                sent = [json.loads(to_json_plotly(value)) for value in (x, y)]
                trace._dispatch_on_click(Points(point_inds=[[row, col]], xs=sent[:1], ys=sent[1:],
                                                trace_name="", trace_index=0), None)
                wait_for_asynchronous_calls()


def _inner(labels):
    """Whether `labels` are a view's own: 0, 1, ... (some of them, in any
    order: the columns of a pair as the view turns them)."""
    return labels.dtype.kind in "iu" and labels.is_unique and bool((labels >= 0).all())


def _watch_lookups(monkeypatch):
    """The lookups of a label that run on labels other than a view's own
    from now on (with what they looked up), as a list that grows."""
    import vireolib._labels as labels_module

    looked_up = []

    def watched(name, lookup):
        def lookup_watched(*args, **kwargs):
            if not _inner(LABEL_LOOKUPS[name](*args)):
                looked_up.append((name, args[1:]))
            return lookup(*args, **kwargs)
        return lookup_watched

    for name in LABEL_LOOKUPS:
        monkeypatch.setattr(labels_module, name, watched(name, getattr(labels_module, name)))
    return looked_up


LOOKUP_KINDS = ["0 False 0.0", "a text column before repeated labels", "None with missing values",
                "two levels with a repeat", "truth values of a pivot"]


def _open_drawn_or_clicked(entry, phase, df, looked_up):
    """Opens the view of `entry` of `df` (its every page), and, for the
    phase "clicked", every click on it (`looked_up` cleared before them)."""
    from vireolib.helper import wait_for_asynchronous_calls

    view, texts, caught = every_page(lambda: ENTRIES[entry](df, df.columns[0]))
    _render_reducers(view)
    wait_for_asynchronous_calls()
    if phase == "clicked":
        looked_up.clear()
        _open_every_click(view)
        _click_every_heatmap_cell(view)
        wait_for_asynchronous_calls()
    return view


@pytest.mark.shares("cases")
@pytest.mark.parametrize("entry, phase", [(entry, phase) for entry in ENTRIES for phase in ("drawn", "clicked")])
def test_below_its_entry_a_view_looks_no_label_up(entry, phase, monkeypatch):
    """A view takes the user's frame once, with labels of its own (0, 1, ...)
    beside the user's: drawing it and every click on it (and the hints,
    titles and notes it writes) take columns by position, and no lookup of
    a label runs on the user's labels, whatever they are."""
    looked_up = _watch_lookups(monkeypatch)
    for kind in LOOKUP_KINDS:
        _open_drawn_or_clicked(entry, phase, LABEL_KINDS[kind], looked_up)
        assert not looked_up, (kind, looked_up[:3])


@pytest.mark.parametrize("entry, phase", [("pair", "drawn"), ("over time", "drawn"), ("predictors", "clicked"),
                                          ("correlations", "clicked")])
def test_below_its_entry_a_pair_looks_no_label_up_and_hands_its_summaries_the_users_column(entry, phase, monkeypatch):
    """The pair views (drawn, over time, and opened by the clicks of the
    scores) look no label up below their entry, whatever the labels; the
    summaries of its columns, views of their own, get the user's frame
    (its rows shown) and label (here read at the summary's entry, and drawn
    under labels of its own)."""
    import vireolib._labels as labels_module
    import vireolib.ovalis.__modules__ as modules

    looked_up = _watch_lookups(monkeypatch)
    summary, handed = modules._column_summary, []

    def summary_at_its_entry(df, label, *args, **kwargs):
        at = labels_module.positions_at_entry(df.columns, label)
        handed.append((df, label, at))
        return summary(labels_module.with_inner_labels(labels_module.columns_by_position(df, at)), 0, *args, **kwargs)

    monkeypatch.setattr(modules, "_column_summary", summary_at_its_entry)
    for kind in LOOKUP_KINDS:
        df = LABEL_KINDS[kind]
        handed.clear()
        _open_drawn_or_clicked(entry, phase, df, looked_up)
        assert not looked_up, (kind, looked_up[:3])
        # the label names one column of the frame
        assert all(len(at) == 1 for frame, label, at in handed), kind


@pytest.mark.parametrize("kind, x, y, shown", [
    ("0 False 0.0", False, 0.0, {"False", "0.0"}),  # (the pair's own labels are 0 and 1)
    ("two levels with a repeat", ("h", "y"), ("t", "when"), {"('h', 'y')", "('t', 'when')"}),
    ("two levels of integers", (1, 0), (0, 1), {"(1, 0)", "(0, 1)"}),
])
def test_a_pair_shows_the_users_labels(kind, x, y, shown):
    """Tab titles, axis titles and headings of a pair name the user's
    columns as the user wrote them, never the labels the view reads them
    by."""
    df = LABEL_KINDS[kind]
    view, texts, caught = every_page(lambda: vro.plot(df, x, y))
    assert_shown_cleanly(texts, caught)
    # the pair's tabs and the figures of its two relation pages (the
    # summaries' own pages show other columns of the frame)
    pair = _tabs(view)[0]
    titles = {pair.get_title(i) for i in range(len(pair.children))}
    for fig in find_widgets(widgets.VBox(pair.children[:2]), lambda w: isinstance(w, go.FigureWidget)):
        titles |= {axis.get("title", {}).get("text") for name, axis in fig.layout.to_plotly_json().items()
                   if name.startswith(("xaxis", "yaxis"))}
    assert shown <= titles
    assert not titles & {"0", "1"}


# views of every kind, of the labels of two levels of integers
LABEL_TEXT_VIEWS = {
    "pair": lambda df: vro.plot(df, (1, 0), (0, 1)),
    "pair of numbers": lambda df: vro.plot(df, (1, 0), (2, 2)),
    "over time": lambda df: vro.over_time(df, (1, 0)),
    "column summary": lambda df: vro.column_summary(df, (0, 1)),
    "predictors": lambda df: vro.predictors(df, (0, 1)),
    "patterns": lambda df: vro.patterns(df),
    "correlations": lambda df: vro.correlations(df),
    "pair chooser": lambda df: vro.bivariate_plot(df, (1, 0)),
    "glimpse": lambda df: vro.glimpse(df),
    "columns": lambda df: vro.columns(df),
}
NUMPY_SCALAR = re.compile(r"\b(?:np|numpy)\.(?:u?int\d+|float\d+|bool_?|str_|complex\d+)\(")


def _numpy_scalars(text):
    """Each numpy scalar written in `text`, with the text around it (taken
    around each match: a pattern that matched the text around it too tried
    every stretch of it, seconds for the megabytes that a view sends)."""
    return [text[max(0, m.start() - 60):m.end() + 40] for m in NUMPY_SCALAR.finditer(text)]


@pytest.mark.skipif(np.lib.NumpyVersion(np.__version__) < "2.0.0",
                    reason="numpy 1 writes its scalars as Python writes its numbers: there is nothing to tell apart")
@pytest.mark.parametrize("entry", list(LABEL_TEXT_VIEWS))
def test_a_label_of_numpy_integers_reads_as_python_writes_it_in_all_a_view_sends(entry):
    """A label of a MultiIndex of integers (numpy integers on pandas 3)
    reads "(1, 0)" in all that a view and the views its clicks open send the
    front end: tab names, headings, axis titles, legends, ticks, hover
    texts, score sentences, choices and copied code."""
    from vireolib.helper import wait_for_asynchronous_calls
    from vro_testing import serialize_as_a_kernel_sends

    df = LABEL_KINDS["two levels of integers"]
    view, texts, caught = every_page(lambda: LABEL_TEXT_VIEWS[entry](df))
    _render_reducers(view)
    view, texts, caught = every_page(lambda: view)
    assert_shown_cleanly(texts, caught)
    _open_every_click(view)
    _click_every_heatmap_cell(view)
    wait_for_asynchronous_calls()
    every_page(lambda: view)
    messages = []
    serialize_as_a_kernel_sends(messages=messages)
    sent = "\n".join(messages)
    assert "(1, 0)" in sent
    assert not _numpy_scalars(sent)


@pytest.mark.parametrize("labels", [["a", "b", "a"], [np.nan, "b", float("nan"), "when"]],
                         ids=["repeated", "two NaN objects"])
def test_the_pair_chooser_opens_every_pair_it_lists(labels, monkeypatch):
    """The pair chooser lists the columns of a label that several carry by
    position, and opens each pair of them as a click on a score heatmap
    does: the pair taken by position ('a' and 'a (2)'), never refused; each
    pair's hint, run in a fresh interpreter, opens it too."""
    import sys

    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.widgets import Singleselect
    from vro_testing import serialize_as_a_kernel_sends

    df = _kinds_frame(labels)
    monkeypatch.setitem(sys.modules["__main__"].__dict__, "df", df)
    view, texts, caught = every_page(lambda: vro.bivariate_plot(df), depth=0)
    first, second = find_widgets(view, lambda w: isinstance(w, Singleselect))[:2]
    assert [value for _, value in first.options] == list(range(len(labels)))
    hints = {}
    for a in range(len(labels)):
        for b in range(len(labels)):
            if a == b:
                continue
            first.value, second.value = a, b
            wait_for_asynchronous_calls()
            texts = html_texts(view)
            assert not [t for t in texts if " names " in t or "could not be shown" in t], (a, b)
            (hint, *_) = [h for h in _hints(texts) if h.startswith("vro.plot(")]
            shared = [len([c for c in labels if c is label or c == label or (c != c and label != label)]) > 1
                      for label in (labels[a], labels[b])]
            if any(shared):
                assert hint.startswith(f"vro.plot(df.iloc[:, [{a}, {b}]]"), hint
            hints[hint] = (a, b)
    serialize_as_a_kernel_sends()
    for hint, shown in run_hints_fresh([f"<code>{h}</code>" for h in hints], df).items():
        assert shown and not [t for t in shown if " names " in t or "could not be shown" in t], hint
