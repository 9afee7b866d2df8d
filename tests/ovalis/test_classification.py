"""Semantic column kinds, the relation table and the routing of column pairs
(plot, compare, the datetime pair view, the column-pair chooser)."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env

import vireolib.ovalis.__modules__ as M
from vireolib.framekeeper import Framekeeper
from vro_testing import find_widgets as find
from vro_testing import html_texts as texts

KINDS = ["numeric", "cat2", "cat10", "cat300", "datetime", "id", "constant", "empty", "only_nans"]


@pytest.fixture(autouse=True)
def _sync():
    env.DEACTIVATE_ASYNC_CALLS = True


def marker(text):
    return widgets.HTML(value=text)


def tabs_in(widget):
    return find(widget, lambda w: isinstance(w, widgets.Tab))


class Recorder:
    """A view double: records its calls and returns a marker widget."""

    def __init__(self, name):
        self.name = name
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return marker(self.name)


# ------------------------------------------------------------ semantic kinds

def _texts(n, distinct=True):
    return [f"t{i}" if distinct else f"t{i % 3}" for i in range(n)]


BREAK = 10  # the breakpoint of the exploration constants


@pytest.mark.parametrize(
    "values, dtype, exclude_numeric, kind",
    [
        ([], "float64", False, "empty"),
        ([], "object", False, "empty"),
        ([np.nan, np.nan], "float64", False, "only_nans"),
        ([None, None], "object", False, "only_nans"),
        ([pd.NaT, pd.NaT], "datetime64[ns]", False, "only_nans"),
        ([1.0, np.nan, 1.0], "float64", False, "constant"),
        ([True, True], "bool", False, "constant"),
        (["2020-01-01"] * 3, "datetime64[ns]", False, "constant"),
        ([True, False, True], "bool", False, "cat2"),
        ([True, False, True], "bool", True, "cat2"),
        ([1, 2, 1], "int64", False, "numeric"),
        ([1, 2, 1], "int64", True, "cat2"),
        ([1.0, np.nan, 2.0, 1.0], "float64", False, "numeric"),
        (["2020-01-01", "2021-01-01"], "datetime64[ns]", False, "datetime"),
        (["2020-01-01", "2021-01-01"], "datetime64[ns]", True, "datetime"),
        (["a", "b", "c", "a"], "object", False, "cat10"),
        (_texts(BREAK + 1), "object", False, "id"),
        (_texts(BREAK + 2)[:-1] + [None], "object", False, "cat300"),
        (list(range(BREAK + 1)), "int64", True, "id"),
        (list(range(BREAK + 1)), "int64", False, "numeric"),
        (_texts(BREAK + 1) + ["t0"], "object", False, "cat300"),
    ],
)
def test_semantic_kind(values, dtype, exclude_numeric, kind):
    series = pd.Series(values, dtype=dtype)
    assert M.semantic_column_class(series, exclude_numeric=exclude_numeric) == kind


@pytest.mark.parametrize(
    "values, count, kind",
    [
        (["Sun", "Sun", None], 1, "constant"),
        ([None, None], 0, "only_nans"),
        (["Sat", "Sun", "Sun"], 2, "cat2"),
    ],
)
def test_categoricals_count_the_values_present_not_the_declared_ones(values, count, kind):
    series = pd.Series(values, dtype=pd.CategoricalDtype(["Thur", "Fri", "Sat", "Sun"]))
    assert (M.category_count(series), M.semantic_column_class(series)) == (count, kind)


def test_kind_follows_breakpoint_and_id_switch(monkeypatch):
    series = pd.Series(_texts(BREAK + 1))
    monkeypatch.setattr(M, "EXCLUDE_ID_TYPE", True)
    assert M.semantic_column_class(series) == "cat300"
    monkeypatch.setattr(M, "EXCLUDE_ID_TYPE", False)
    monkeypatch.setattr(M, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", BREAK + 5)
    assert M.semantic_column_class(series) == "cat10"


_LONG = 30_000  # rows: more than the first rows that may tell a column's kind


@pytest.mark.parametrize(
    "values, kind",
    [
        # the first rows tell: many values and a repeated one
        ([f"t{k % 50}" for k in range(_LONG)], "cat300"),
        # the first rows hold few values, the rest many
        (["a"] * 20_000 + [f"t{k}" for k in range(_LONG - 20_000)], "cat300"),
        (["a", "b"] * 10_000 + ["c"] * (_LONG - 20_000), "cat10"),
        (["a"] * (_LONG - 1) + ["b"], "cat2"),
        # every first value distinct: only the whole column tells
        ([f"t{k}" for k in range(_LONG)], "id"),
        ([f"t{k}" for k in range(_LONG - 1)] + ["t0"], "cat300"),
        ([f"t{k}" for k in range(_LONG - 1)] + [None], "cat300"),
        # numbers whose first rows hold one value
        ([1.5] * (_LONG - 1) + [2.5], "numeric"),
        ([1.5] * _LONG, "constant"),
        ([np.nan] * (_LONG - 1) + [1.5], "constant"),
    ],
)
def test_kind_of_long_columns(values, kind):
    dtype = "float64" if isinstance(values[-1], float) else "object"
    assert M.semantic_column_class(pd.Series(values, dtype=dtype)) == kind


def test_count_predicates():
    s = pd.Series(["a", "b", None])
    assert M.category_count(pd.Series([1, 1, None]), ignored=True) == 1
    assert M.is_cat2_for_plot(s, 2) and not M.is_cat2_for_plot(s, 3)
    assert M.is_cat10_for_plot(s, BREAK) and not M.is_cat10_for_plot(s, BREAK + 1)
    assert M.is_id_for_plot(s, 3) and not M.is_id_for_plot(s, 2)
    assert M.is_datetime_for_plot(pd.Series(pd.to_datetime(["2020-01-01"], utc=True)))


# ------------------------------------------------------------- relation table

@pytest.mark.parametrize(
    "a, b, to_name, from_name",
    [
        ("numeric", "cat2", "relation_numeric_to_cat2", "relation_cat2_to_numeric"),
        ("cat10", "cat10", "relation_cat10_to_cat10", "relation_cat10_to_cat10"),
        ("constant", "numeric", "relation_constant_to_any", "relation_any_to_constant"),
        ("cat2", "empty", "relation_any_to_empty", "relation_empty_to_any"),
        ("id", "constant", "relation_id_to_any", "relation_any_to_id"),
        ("datetime", "only_nans", "relation_any_to_only_nans", "relation_only_nans_to_any"),
        ("datetime", "numeric", "relation_datetime_to_numeric", "relation_numeric_to_datetime"),
    ],
)
def test_compare_functions_by_name(a, b, to_name, from_name):
    to_func, from_func = M.get_compare_functions(a, b)
    assert to_func is getattr(M, to_name)
    assert from_func is getattr(M, from_name)


def test_every_pair_of_kinds_resolves_and_unknown_kind_is_a_name_error():
    for a in KINDS:
        for b in KINDS:
            assert all(callable(f) for f in M.get_compare_functions(a, b))
    for extra in ("relation_id_to_id", "relation_constant_to_id"):
        assert callable(getattr(M, extra))
    with pytest.raises(NameError, match="relation_bogus_to_numeric"):
        M.get_compare_functions("bogus", "numeric")
    with pytest.raises(NameError, match="relation_numeric_to_bogus"):
        M.get_compare_functions("numeric", "bogus")


def test_ordinary_relation_puts_the_statement_above_the_tab_builder(monkeypatch):
    statement, builder = Recorder("statement"), Recorder("tabs")
    monkeypatch.setattr(M, "_model_score_html_statement", statement)
    monkeypatch.setattr(M, "_relation_numeric_to_cat2", builder)
    df = pd.DataFrame({"A": [1.0, 2.0], "B": ["x", "y"]})
    out = M.relation_numeric_to_cat2(df, "A", "B", extra=1)
    assert [w.value for w in out.children] == ["statement", "tabs"]
    assert statement.calls == [((df, "B"), {"feature": "A"})]
    assert builder.calls == [((df, "A", "B"), {"extra": 1})]


def test_datetime_relations(monkeypatch):
    plot = Recorder("timeseries")
    monkeypatch.setattr(M, "BivariateTimeseriesPlot", plot)
    df = pd.DataFrame({"d": pd.date_range("2020", periods=3), "v": [1, 2, 3]})
    out = M.relation_datetime_to_cat10(df, "d", "v", extra=1)
    assert [w.value for w in out.children] == ["timeseries"]
    assert plot.calls == [((df, "d", "v"), {"extra": 1})]


def test_no_visualization_message_names_both_columns_escaped():
    out = M.relation_cat300_to_datetime(pd.DataFrame(), 7, "<b>B</b>")
    (message,) = [t for t in texts(out) if "So far" in t]
    assert message.startswith("So far, we don't provide a visualization of '7' and '&lt;b&gt;B&lt;/b&gt;' yet.")
    assert "<b>B</b>" not in message


# --------------------------------------------------------- relation tab builders

BUILDER_PAGES = {
    "_relation_numeric_to_numeric": ["Density plot", "Predictive Power Plot", "Scatter"],
    "_relation_numeric_to_cat2": ["Stacked Histogram", "Predictive Power Plot"],
    "_relation_numeric_to_cat10": ["Stacked Histogram"],
    "_relation_numeric_to_cat300": ["Drilldown"],
    "_relation_cat2_to_numeric": ["Box Plot"],
    "_relation_cat2_to_cat2": ["Mosaic"],
    "_relation_cat2_to_cat10": ["Predictive Power Plot"],
    "_relation_cat2_to_cat300": ["Drilldown"],
    "_relation_cat10_to_numeric": ["Boxplot"],
    "_relation_cat10_to_cat2": ["Stacked Bar Chart", "Predictive Power Plot"],
    "_relation_cat10_to_cat10": ["Stacked Bar Chart", "Predictive Power Plot"],
    "_relation_cat10_to_cat300": ["Drilldown"],
    "_relation_cat300_to_numeric": ["Top7"],
    "_relation_cat300_to_cat2": ["Stacked Bar Chart", "Top 7 AGX Plot"],
    "_relation_cat300_to_cat10": ["Top7"],
    "_relation_cat300_to_cat300": ["Drilldown"],
}
PLOTS = ["hexbin", "numeric_to_numeric_augplot", "scatter", "stacked_histogram", "numeric_to_cat2_augplot",
         "boxplot", "numeric_to_cat_drilldown", "cat_to_cat_uniques_table", "mosaic_plot",
         "stacked_bar_chart_sorted_by_x", "cat2_to_cat10_augplot", "cat10_to_cat2_augplot",
         "cat10_to_cat10_augplot"]


@pytest.fixture
def plot_doubles(monkeypatch):
    doubles = {name: Recorder(name) for name in PLOTS}
    for name, double in doubles.items():
        monkeypatch.setattr(M, name, double, raising=False)
    downsample = Recorder("downsample")
    monkeypatch.setattr(M, "cat300_downsample_cat10_plot", downsample, raising=False)
    monkeypatch.setattr(M, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 7)
    return doubles, downsample


@pytest.mark.parametrize("builder, titles", sorted(BUILDER_PAGES.items()))
def test_tab_builder_pages(plot_doubles, builder, titles):
    doubles, downsample = plot_doubles
    df = pd.DataFrame({"x": [1, 2], "y": [3, 4]})
    out = getattr(M, builder)(df, "x", "y", extra=1)
    (tab,) = tabs_in(out)
    assert list(tab.titles) == titles
    # only the first page is built; with the keyword arguments unchanged
    calls = [c for d in list(doubles.values()) + [downsample] for c in d.calls]
    assert len(calls) == 1
    args, kwargs = calls[0]
    assert kwargs == {"extra": 1}
    if "cat300_to" in builder:
        assert downsample.calls and callable(args[0]) and args[1:] == (df, "x", "y")
    else:
        assert args == (df, "x", "y")


def test_builder_without_its_plot_function_fails_with_a_name_error(plot_doubles, monkeypatch):
    monkeypatch.delattr(M, "mosaic_plot")
    out = M._relation_cat2_to_cat2(pd.DataFrame({"x": [1], "y": [2]}), "x", "y")
    assert any("NameError: name &#x27;mosaic_plot&#x27; is not defined" in t for t in texts(out))


def test_builder_loads_other_pages_on_first_selection(plot_doubles):
    doubles, _ = plot_doubles
    out = M._relation_numeric_to_numeric(pd.DataFrame({"x": [1], "y": [2]}), "x", "y")
    (tab,) = tabs_in(out)
    tab.selected_index = 2
    tab.selected_index = 0
    tab.selected_index = 2
    assert [len(doubles[n].calls) for n in ("hexbin", "numeric_to_numeric_augplot", "scatter")] == [1, 0, 1]


# ------------------------------------------------------- special-kind relations

@pytest.mark.parametrize(
    "function, expected",
    [
        ("relation_only_nans_to_any", "column 'A' only contains missing values."),
        ("relation_any_to_only_nans", "column 'B' only contains missing values."),
        ("relation_empty_to_any", "column 'A' is empty. It contains no values."),
        ("relation_any_to_empty", "column 'B' is empty. It contains no values."),
        ("relation_constant_to_any", "column 'A' only has a single, constant value:<br>5.0<br>"),
        ("relation_any_to_constant", "column 'B' only has a single, constant value:<br>x<br>"),
        ("relation_constant_to_id", "column 'B' only has a single, constant value:<br>x<br>"),
    ],
)
def test_special_kind_messages(function, expected):
    df = pd.DataFrame({"A": [np.nan, 5, 5], "B": [None, None, "x"]})
    (message,) = [t for t in texts(getattr(M, function)(df, "A", "B")) if "no reasonable" in t]
    assert message == "There are no reasonable visualizations because the " + expected


def test_special_messages_escape_labels_and_values():
    df = pd.DataFrame({"<i>A</i>": ["<script>x</script>"] * 2, 3: [1, 2]})
    (message,) = [t for t in texts(M.relation_constant_to_any(df, "<i>A</i>", 3)) if "no reasonable" in t]
    assert "&lt;i&gt;A&lt;/i&gt;" in message and "&lt;script&gt;" in message and "<script>" not in message
    (message,) = [t for t in texts(M.relation_empty_to_any(pd.DataFrame(), 3, "x")) if "no reasonable" in t]
    assert "column '3' is empty" in message


@pytest.mark.parametrize(
    "function, x, y, note, order",
    [
        ("relation_id_to_any", "A", "B", "A", ["A", "B", "C1", "C2"]),
        ("relation_any_to_id", "B", "A", "A", ["A", "B", "C1", "C2"]),
        ("relation_id_to_id", "A", "B", "B", ["B", "A", "C1", "C2"]),
        ("relation_numeric_to_datetime", "A", "B", "A", ["A", "B", "C1", "C2"]),
    ],
)
def test_id_view_moves_the_two_columns_first(monkeypatch, function, x, y, note, order):
    notes, previews = Recorder("note"), Recorder("grid")
    monkeypatch.setattr(M, "_user_info_when_one_column_is_id", notes)
    monkeypatch.setattr(M, "preview", previews)
    df = pd.DataFrame({"C1": [1], "A": [2], "C2": [3], "B": [4]})
    getattr(M, function)(df, x, y)
    assert notes.calls == [((note,), {})]
    assert list(previews.calls[0][0][0].columns) == order
    assert list(df.columns) == ["C1", "A", "C2", "B"]


# ----------------------------------------------------------- plot and compare

@pytest.fixture
def frame():
    n = 40
    return pd.DataFrame({
        "num": np.arange(n, dtype=float),
        "cat": ["a", "b", "c", "d"] * (n // 4),
        "flag": [1, 2] * (n // 2),
        "when": pd.date_range("2020-01-01", periods=n),
    })


@pytest.mark.parametrize(
    "x, y, called, args",
    [
        ("num", "cat", "compare", ("num", "cat")),
        ("num", None, "_column_summary", ("num",)),
        (None, "cat", "_column_summary", ("cat",)),
        # False, 0 and '' are labels like any other: only None is no column
        (0, "cat", "compare", (0, "cat")),
        ("", None, "_column_summary", ("",)),
        (None, False, "_column_summary", (False,)),
        (None, None, "overview", ()),
    ],
)
def test_plot_dispatch(monkeypatch, frame, x, y, called, args):
    doubles = {name: Recorder(name) for name in ("compare", "_column_summary", "overview")}
    for name, double in doubles.items():
        monkeypatch.setattr(M, name, double)
    out = M.plot(frame, x, y, framekeeper=None)
    assert texts(out) == [called]
    assert doubles[called].calls == [((frame,) + args, {"framekeeper": None})]


def test_compare_missing_and_same_columns(monkeypatch, frame):
    summary = Recorder("summary")
    monkeypatch.setattr(M, "_column_summary", summary)
    out = M.compare(frame, "gone", "also gone")
    (message,) = [t for t in texts(out) if "does not exist" in t]
    assert message.startswith("<b>Error when trying to show the Bivariate Plot:</b><br>The column 'gone'")
    out = M.compare(frame, "num", "num", extra=1)
    assert texts(out) == ["summary"] and summary.calls == [((frame, "num"), {"extra": 1})]


def managed(calls, frame):
    """The recorded calls without their keyword `framekeeper`, which is a
    manager of the user's frame (the views of a sample name it as the user does)."""
    for _, kwargs in calls:
        assert kwargs.pop("framekeeper")._original_df is frame
    return calls


def pair(calls, frame):
    """The recorded calls of a relation view with the pair named as the
    user names it: the view's frame is the pair's columns of `frame`
    labelled 0, 1 (the labels it reads them by, which write themselves
    as the user's)."""
    named = []
    for (df, *labels), kwargs in calls:
        assert list(df.columns) == [0, 1] and sorted(labels) == [0, 1]
        user = [str(label) for label in labels]
        in_order = user if labels == [0, 1] else user[::-1]
        assert df.set_axis(in_order, axis=1).equals(frame[in_order])
        named.append(((frame, *user), kwargs))
    return named


def test_compare_shows_both_directions_and_both_summaries(monkeypatch, frame):
    to_func, from_func, summary = Recorder("to"), Recorder("from"), Recorder("summary")
    monkeypatch.setattr(M, "relation_numeric_to_cat10", to_func)
    monkeypatch.setattr(M, "relation_cat10_to_numeric", from_func)
    monkeypatch.setattr(M, "_column_summary", summary)
    out = M.compare(frame, "num", "cat", extra=1)
    hint = texts(out)[0]
    assert "vro.plot(df, &#x27;num&#x27;, &#x27;cat&#x27;)" in hint
    (tab,) = tabs_in(out)
    assert list(tab.titles) == ["A predicts B", "B predicts A", "num", "cat"]
    assert pair(managed(to_func.calls, frame), frame) == [((frame, "num", "cat"), {"extra": 1})]
    assert not from_func.calls
    tab.selected_index = 1
    tab.selected_index = 3
    assert pair(managed(from_func.calls, frame), frame) == [((frame, "cat", "num"), {"extra": 1})]
    assert managed(summary.calls, frame) == [((frame, "cat"), {"extra": 1})]


def test_compare_directional_and_not_numeric(monkeypatch, frame):
    to_func = Recorder("to")
    monkeypatch.setattr(M, "relation_cat2_to_cat10", to_func)
    framekeeper = Framekeeper(frame, {"sales": frame})  # the wrangler's manager is passed on as it is
    out = M.compare(frame, "flag", "cat", directional=True, x_not_numeric=True, framekeeper=framekeeper)
    assert not tabs_in(out) and "to" in texts(out)
    assert pair(to_func.calls, frame) == [((frame, "flag", "cat"), {"framekeeper": framekeeper})]


def test_compare_hint_of_hostile_labels_is_code(monkeypatch):
    label = "it's \"q\"\n<script>"
    df = pd.DataFrame({label: [1.0, 2.0, 3.0], 3: ["a", "b", "a"]})
    hints = []
    monkeypatch.setattr(M, "get_function_hint", lambda line, **kw: hints.append(line) or marker("hint"))
    monkeypatch.setattr(M, "relation_numeric_to_cat2", Recorder("to"))
    monkeypatch.setattr(M, "relation_cat2_to_numeric", Recorder("from"))
    monkeypatch.setattr(M, "_column_summary", Recorder("summary"))
    M.compare(df, label, 3)
    from vireolib.helper import DF_OLD

    assert hints == [f"vro.plot({DF_OLD}, {label!r}, 3)"]


def test_compare_datetime_pair_views(monkeypatch, frame):
    over_time, summary = Recorder("over time"), Recorder("summary")
    monkeypatch.setattr(M, "relation_datetime_to_numeric", over_time)
    monkeypatch.setattr(M, "_column_summary", summary)
    out = M.compare(frame, "num", "when", directional=True)
    (tab,) = tabs_in(out)
    assert list(tab.titles) == ["Over time", "when", "num"]
    assert pair(managed(over_time.calls, frame), frame) == [((frame, "when", "num"), {})]

    two = pd.DataFrame({"a": pd.date_range("2020", periods=3), "b": pd.date_range("2021", periods=3), 7: [1, 2, 3]})
    both = Recorder("both")
    monkeypatch.setattr(M, "relation_datetime_to_datetime", both)
    (tab,) = tabs_in(M._datetime_bivariate_plot(two, "a", "b", "datetime", "datetime"))
    assert list(tab.titles) == ["A predicts B", "B predicts A", "a", "b"]
    tab.selected_index = 1
    assert both.calls == [((two, "a", "b"), {}), ((two, "b", "a"), {})]
    (tab,) = tabs_in(M._datetime_bivariate_plot(two, 7, "a", "numeric", "datetime"))
    assert list(tab.titles) == ["Over time", "a", "7"]


def test_compare_samples_rows_but_classifies_the_whole_frame(monkeypatch):
    from vireolib import config

    config.set_option("plotly.row_limit", 5)
    df = pd.DataFrame({"x": np.arange(50.0), "y": ["a", "b"] * 25})
    to_func = Recorder("to")
    monkeypatch.setattr(M, "relation_numeric_to_cat2", to_func)
    M.compare(df, "x", "y", directional=True)
    (sample, x, y), _ = to_func.calls[0]
    assert len(sample) == 5 and (x, y) == (0, 1) and (str(x), str(y)) == ("x", "y")


# -------------------------------------------------------- column-pair chooser

@pytest.mark.parametrize(
    "col_a, col_b, start, hint_args",
    [
        (None, None, ("a", "b"), ""),
        ("b", None, ("b", "a"), ", 'b'"),
        (None, "a", ("b", "a"), ""),
        ("c", "a", ("c", "a"), ", 'c', 'a'"),
    ],
)
def test_bivariate_plot_defaults(monkeypatch, col_a, col_b, start, hint_args):
    from vireolib.helper import DF_OLD

    compared, hints = [], []
    monkeypatch.setattr(M, "compare", lambda df, a, b, **kw: compared.append((a, b, kw)) or marker("cmp"))
    monkeypatch.setattr(M, "get_function_hint", lambda line, **kw: hints.append(line) or marker("hint"))
    df = pd.DataFrame({"a": [1], "b": [2], "c": [3]})
    out = M.bivariate_plot(df, col_a, col_b, extra=1)
    # one hint per text built, the last one shown
    assert len(hints) == 1 + (col_a is not None) + (col_a is not None and col_b is not None)
    assert hints[-1] == f"vro.bivariate_plot({DF_OLD}{hint_args})"
    assert compared == [(start[0], start[1], {"extra": 1})]
    # the dropdowns hold the columns' positions, shown as their labels
    dropdowns = find(out, lambda w: isinstance(w, widgets.Dropdown))
    assert [d.label for d in dropdowns] == list(start)
    assert [d.value for d in dropdowns] == ["abc".index(label) for label in start]
    dropdowns[1].value = 2
    assert compared[-1] == (start[0], "c", {"extra": 1})
    assert texts(out).count("cmp") == 1


def test_bivariate_plot_one_column_frame_says_a_second_column_is_needed_not_a_crash():
    out = M.bivariate_plot(pd.DataFrame({"only": [1, 2]}))
    assert not any("could not be shown" in t for t in texts(out))
    assert any("compare two columns" in t and "'only'" in t for t in texts(out))


def test_user_functions_are_offered_by_the_package(frame):
    import vireolib as vro

    out = vro.plot(frame, "num", "cat")
    assert isinstance(out, widgets.Widget) and tabs_in(out)
    assert not [t for t in texts(out) if "could not be shown" in t]
    assert vro.bivariate_plot(frame, "cat").children and vro.columns(frame).children


@pytest.mark.parametrize("values, dtype, binary", [
    ([1.0, np.nan, 2.0, 1.0], "float64", True),
    ([0.0, -0.0, np.nan], "float64", False),  # one value: -0.0 is 0.0
    ([0.0, -0.0, 1.0], "float64", True),
    ([np.nan, np.nan], "float64", False),
    ([], "float64", False),
    ([np.inf, -np.inf, np.inf], "float64", True),
    ([3, 3, 3], "int64", False),
    ([3, 7, 3], "uint8", True),
    ([1, 2, 3], "int64", False),
    ([1, 2, None], "Int64", True),
    (["a", "b", None], "object", True),
    ([True, True], "bool", True),
])
def test_binary_columns_hold_exactly_two_distinct_values(values, dtype, binary):
    from vireolib.ovalis.data_types import is_binary

    series = pd.Series(values, dtype=dtype)
    assert is_binary(series) is binary
    if dtype != "bool":
        assert binary == (series.nunique() == 2)
