"""Scaffolding of the exploration module: namespace, lazy tabs, toggle outputs,
grid preview, missing values, glimpse and overview, column summary entries,
numeric and datetime distributions, columns list and values over time."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib
import vireolib._environment as env
from vireolib import config
from vireolib.helper import DF_OLD
from vro_testing import find_widgets

HOSTILE = "a'b\"c\\d\n<script>alert(1)</script>"


@pytest.fixture
def m():
    env.DEACTIVATE_ASYNC_CALLS = True
    import vireolib.ovalis.__modules__ as module

    return module


class Recorder:
    """A stand-in callable that records its calls and returns a fresh widget."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result if self.result is not None else widgets.HTML(value=f"call {len(self.calls)}")


def lazy(counter, widget=None):
    widget = widget or widgets.HTML(value="details")
    return widget, lambda: counter.append(1)


def wrapped_depth(function):
    depth = 0
    while hasattr(function, "__wrapped__"):
        function = function.__wrapped__
        depth += 1
    return depth, function


# ------------------------------------------------------------------ namespace


def test_namespace_holds_imports_constants_and_bases(m):
    import plotly.graph_objs as go

    from vireolib.ovalis.base import AsyncEmbeddable, Embeddable
    from vireolib.ovalis.binscope import Binscope
    from vireolib.widgets import Button

    assert m.widgets is widgets and m.pd is pd and m.np is np and m.go is go
    assert m.Binscope is Binscope and m.Button is Button
    assert (m.SAMPLE_FOR_SCORES, m.PREDICTIVE_POWER_ERROR_SCORE, m.EXCLUDE_ID_TYPE) == (5000, 0, False)
    assert m.__name__ == "vireolib.ovalis.__modules__"
    for name in ("COLOR_BLUE_LIGHT", "COLOR_GREEN", "COLOR_RED", "get_function_hint", "ColumnsReducer",
                 "RowsSampler", "new_lazy_widget_decorator", "PATTERNS_HEATMAP_COLORSCALE", "mosaic_plot",
                 "value_counts", "is_binary", "UnivariateTimeseriesPlot", "GlimpseRow", "agx"):
        assert hasattr(m, name), name
    assert m.GlimpseTable.__bases__ == (AsyncEmbeddable,) and m.ColumnsList.__bases__ == (AsyncEmbeddable,)
    assert m.GlimpseTable.__doc__.startswith("\n    Create a glimpse") and m.GlimpseTable.__doc__.endswith("\n    ")
    assert m.ColumnsList.__module__ == "vireolib.ovalis.__modules__"
    assert issubclass(m.GlimpseTable, Embeddable)


@pytest.mark.parametrize(
    "name, depth",
    [("glimpse", 4), ("overview", 2), ("preview", 2), ("missing_values", 2), ("over_time", 2),
     ("_column_summary", 2), ("column_summary", 1), ("df_column_summary", 1),
     ("column_numeric_distribution", 1), ("datetime_column_distribution", 1)],
)
def test_decorated_functions_are_wrapped_once_per_decorator(m, name, depth):
    found, inner = wrapped_depth(getattr(m, name))
    assert found == depth and inner.__name__ == name


@pytest.mark.parametrize(
    "name", ["lazy_tabs", "lazy_accordion", "qgrid_widget", "missing_values_rows", "series_column_summary",
             "change_df_column_order", "create_toggle_output", "missing_values_count", "numeric_dist_stats_df"]
)
def test_undecorated_functions_are_the_functions_themselves(m, name):
    assert not hasattr(getattr(m, name), "__wrapped__")


@pytest.mark.parametrize("name, doc", [
    ("missing_values", "Show the subset of df to the user where values in column df[series_name] are missing values."),
    ("missing_values_count", "Count the number of missing values for a column in df."),
    ("column_numeric_distribution", "Summary statistics and univariate plot for numeric column series_name."),
    ("numeric_dist_stats_df", "Create a styled table containing summary statistics for column series_name in df."),
    ("numeric_pos_neg_stats_df", "Create a styled table with number of positive, negative, and zero values"),
])
def test_documentation_texts(m, name, doc):
    assert getattr(m, name).__doc__ == doc


# ------------------------------------------------------------------ lazy tabs


def test_lazy_tabs_and_accordion_hand_their_pages_to_the_collection(m, monkeypatch):
    collection = Recorder(result=widgets.Tab())
    monkeypatch.setattr(m, "lazy_collection", collection)
    pages = [{"title": "A", "content": lazy([])}]
    assert m.lazy_tabs(pages, framekeeper="fk") is collection.result
    assert m.lazy_tabs(pages, render_first_content=False) is collection.result
    m.lazy_accordion(pages, parent_tabs="tabs")
    (a1, k1), (a2, k2), (a3, k3) = collection.calls
    assert a1 == (widgets.Tab, pages) and k1 == {"render_first_content": True, "framekeeper": "fk"}
    assert k2 == {"render_first_content": False}
    assert a3 == (widgets.Accordion, pages) and k3 == {"render_first_content": False, "parent_tabs": "tabs"}
    with pytest.raises(TypeError):
        m.lazy_accordion(pages, render_first_content=True)


# -------------------------------------------------------------- toggle output


def test_toggle_output_loads_once_and_swaps_its_details(m):
    loads = []
    details = widgets.HTML(value="details")
    button, box = m.create_toggle_output("Age", lazy(loads, details))
    assert button.description == "show Age" and button.icon == "search" and button.layout.width == "200px"
    assert box.children == () and loads == []
    button.click()
    assert (button.description, box.children, len(loads)) == ("hide Age", (details,), 1)
    button.click()
    assert (button.description, box.children, len(loads)) == ("show Age", (), 1)
    button.click()
    assert (button.description, box.children, len(loads)) == ("hide Age", (details,), 1)
    # any other description counts as open: the next click closes
    button.description = "something else"
    button.click()
    assert button.description == "show Age" and box.children == ()


def test_toggle_output_names_styles_and_failing_loader(m):
    button, _ = m.create_toggle_output(3, lazy([]), style="primary")
    assert button.description == "show 3" and button.button_style == "primary"
    button.click()
    assert button.description == "hide 3" and button.button_style == "primary"

    calls = []

    def flaky():
        calls.append(1)
        if len(calls) == 1:
            raise RuntimeError("first time")

    outlet = widgets.HTML()
    button, box = m.create_toggle_output("x", (outlet, flaky))
    button.click()  # the click dispatch reports the error
    assert button.description == "show x" and box.children == (outlet,)
    button.click()
    button.click()
    button.click()
    assert len(calls) == 2 and button.description == "hide x"


@pytest.mark.parametrize("pair", [(widgets.HTML(),), (widgets.HTML(), None, None)])
def test_toggle_output_needs_a_pair(m, pair):
    with pytest.raises(ValueError):
        m.create_toggle_output("x", pair)


# -------------------------------------------------------------- grid preview


@pytest.mark.parametrize("rows, show_rows, visible", [(3, None, 5), (10, None, 12), (25, None, 12), (0, None, 2),
                                                      (3, 25, 27)])
def test_grid_is_sized_for_its_rows(m, rows, show_rows, visible):
    df = pd.DataFrame({"a": range(rows)})
    grid = m.qgrid_widget(df, show_rows=show_rows, ignored=1)
    assert grid.grid_options == {"forceFitColumns": False, "editable": True, "enableColumnReorder": True,
                                 "minVisibleRows": visible, "maxVisibleRows": visible}


def test_preview_shows_the_default_grid(m, monkeypatch):
    grid = Recorder(result=widgets.HTML("grid"))
    monkeypatch.setattr(m, "qgrid_widget", grid)
    df = pd.DataFrame({"a": [1]})
    view = m.preview(df, show_rows=99)
    assert view.children == (grid.result,) and grid.calls[0][0][0] is df and grid.calls[0][1] == {}


def test_change_df_column_order_takes_positions(m):
    df = pd.DataFrame([[1, 2, 3, 4]], columns=pd.Index([0, False, 0.0, np.nan], dtype=object))
    assert m.change_df_column_order(df, [1, 3]).iloc[0].tolist() == [2, 4, 1, 3]
    assert m.change_df_column_order(df, []).iloc[0].tolist() == [1, 2, 3, 4]
    assert m.change_df_column_order(df, [2, 2]).iloc[0].tolist() == [3, 1, 2, 4]
    assert df.iloc[0].tolist() == [1, 2, 3, 4]


# ------------------------------------------------------------ missing values


@pytest.mark.parametrize(
    "missing, rows, text",
    [(1, 3, "33.33%"), (2, 3, "66.67%"), (1, 8, "12.50%"), (1, 7, "14.29%"), (5, 5, "100.00%"),
     (1, 200000, "0.00%"), (1, 1600, "0.06%")],
)
def test_missing_values_statement(m, monkeypatch, missing, rows, text):
    monkeypatch.setattr(m, "preview", Recorder())
    df = pd.DataFrame({"a": [np.nan] * missing + [1.0] * (rows - missing)})
    details = m.missing_values_rows(df, "a").children[0]
    assert details.children[0].value == f"<b>{missing}</b> missing values - {text} of all rows are missing"


def test_missing_values_preview_holds_the_missing_rows_column_first(m, monkeypatch):
    preview = Recorder()
    monkeypatch.setattr(m, "preview", preview)
    df = pd.DataFrame({"x": [1, 2, 3, 4], "when": pd.to_datetime(["2020-01-01", None, "2020-01-03", None]),
                       "text": ["a", None, "c", "d"]}, index=[10, 20, 30, 40])
    assert m.missing_values_count(df, "when") == 2 and m.missing_values_count(df, "text") == 1
    m.missing_values_rows(df, "when")
    shown = preview.calls[0][0][0]  # (the grid's rows, made a page at a time)
    rows = shown.rows(0, len(shown))
    assert list(shown.columns) == list(rows.columns) == ["when", "x", "text"] and list(rows.index) == [20, 40]
    assert preview.calls[0][1] == {}


def test_missing_values_without_missing_and_empty_frame(m):
    df = pd.DataFrame({HOSTILE: [1, 2], 3: [1, 2]})
    box = m.missing_values_rows(df, HOSTILE)
    assert len(box.children) == 1 and isinstance(box.children[0], widgets.HTML)
    assert "<script>" not in box.children[0].value and box.children[0].value.endswith(" has no missing values!")
    assert m.missing_values_rows(df, 3).children[0].value == "3 has no missing values!"
    empty = pd.DataFrame({"a": pd.Series([], dtype=float)})
    assert m.missing_values_count(empty, "a") == 0
    assert m.missing_values_rows(empty, "a").children[0].value == "a has no missing values!"


def test_missing_values_view_ends_with_the_summary(m):
    outlet = widgets.VBox([widgets.HTML("old")])
    df = pd.DataFrame({"a": [1.0, None]})
    assert m.missing_values(df, "a", outlet=outlet) is outlet
    assert len(outlet.children) == 1 and isinstance(outlet.children[0], widgets.VBox)
    with pytest.raises(KeyError):
        m.missing_values_count(df, "nope")


# ------------------------------------------------------- glimpse statistics


def test_glimpse_table_statistics(m):
    df = pd.DataFrame({"n": [1, 1, np.nan, 2], "o": ["a", "a", None, np.nan],
                       "c": pd.Categorical(["x", None, "x", "y"]), "full": [7, 7, 7, 7]})
    table = m.GlimpseTable.__new__(m.GlimpseTable)
    assert table.missings(df, "n") == (1, 25.0) and table.uniques(df, "n") == (2, 50.0)
    assert table.missings(df, "o") == (2, 50.0)
    # missing values count as a value: None and NaN apart in an object column,
    # one value in pandas 3's text column, which holds NaN for both
    assert table.uniques(df, "o") == ((3, 75.0) if df["o"].dtype == object else (2, 50.0))
    assert table.uniques(df, "c") == (2, 50.0)
    assert table.missings(df, "full") == (0, 0.0) and table.uniques(df, "full")[0] == 1
    three = pd.DataFrame({"a": [1, None, 3]})
    assert table.missings(three, "a")[1] == 33.33333333333333


# ----------------------------------------------------- glimpse and overview


def test_glimpse_lays_out_hint_size_table_and_note(m, monkeypatch):
    tables = Recorder(result=widgets.HTML("table"))
    monkeypatch.setattr(m, "GlimpseTable", tables)
    df = pd.DataFrame({"a": range(1000), "b": 1, "c": 2})
    outlet = m.glimpse(df, parent_tabs="tabs")
    hint, size, spacer, reducer, spacer2, note = outlet.children
    assert "vro.glimpse(df)" in hint.value and size.value == "<h4>1,000 rows and 3 columns</h4>"
    assert spacer is spacer2 and note.value == "Click on a row for column details."
    (args, kwargs), = tables.calls
    assert args[0] is df and kwargs == {"df_column_indices": ["a", "b", "c"], "df_column_positions": [0, 1, 2],
                                       "parent_tabs": "tabs"}
    assert reducer.output.children == (tables.result,)
    small = m.glimpse(pd.DataFrame({"a": range(999)})).children[1]
    assert small.value == "<h4>999 rows and 1 columns</h4>"


def test_glimpse_of_an_empty_frame_shows_a_notice(m):
    view = m.glimpse(pd.DataFrame({"a": []}))
    assert "empty" in view.value


def test_overview_hint_and_lazy_pages(m, monkeypatch):
    made = []

    def fake_lazy(function, *args, **kwargs):
        made.append((function, args, kwargs))
        return widgets.VBox(), lambda: None

    tabs = Recorder(result=widgets.Tab())
    monkeypatch.setattr(m, "new_lazy_widget_decorator", fake_lazy)
    monkeypatch.setattr(m, "lazy_tabs", tabs)
    for name in ("patterns", "correlations"):
        monkeypatch.setattr(m, name, Recorder(), raising=False)
    df = pd.DataFrame({"a": [1]})
    view = m.overview(df, with_preview=True, target="a", parent_tabs="p")
    hint, tab = view.children
    assert "vro.plot(df)" in hint.value and tab is tabs.result
    pages, = tabs.calls[0][0]
    assert [page["title"] for page in pages] == ["Glimpse", "Predictor patterns", "Correlation Matrix"]
    assert made[0][0] is m.glimpse and made[1][0] is m.patterns and made[2][0] is m.correlations
    assert made[0][1] == (df,) and made[2][1] == (df, "a")
    assert all(kwargs == {"parent_tabs": "p"} for _, _, kwargs in made) and tabs.calls[0][1] == {"parent_tabs": "p"}


# ------------------------------------------------------ column summary entry


def test_column_summary_dispatch(m, monkeypatch):
    summaries = Recorder()
    monkeypatch.setattr(m, "column_summary_with_tabs", summaries)
    df = pd.DataFrame({"Age": [1, 2]})
    m._column_summary(df, "Age", framekeeper="fk")
    m._column_summary(pd.Series([1], name="Age"), parent_tabs="p")
    m._column_summary(pd.Series([1]))
    view = m._column_summary([1, 2])
    m.column_summary(df, "Age")
    (a1, k1), (a2, k2), (a3, _), (a4, _) = summaries.calls
    assert a1 == (df, "Age") and k1 == {"framekeeper": "fk"}
    assert list(a2[0].columns) == ["Age"] and a2[1] == "Age" and k2 == {"parent_tabs": "p"}
    assert a3[1] == 0 and a4 == (df, "Age")
    assert view.children == ()


def test_series_summary_takes_one_positional_argument(m, monkeypatch):
    monkeypatch.setattr(m, "column_summary_with_tabs", Recorder())
    with pytest.raises(TypeError):
        m.series_column_summary(pd.Series([1], name="a"), "a")


# -------------------------------------------------------- numeric statistics


def test_numeric_statistics_tables(m):
    df = pd.DataFrame({"v": [-2, 0, 0, 3, None]})
    stats = m.numeric_dist_stats_df(df, "v", whatever=1)
    assert list(stats.data.columns) == ["", "Statistics"]
    assert list(stats.data[""]) == ["Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"]
    expected = [-2.0, -0.5, 0.0, 0.75, 3.0, 0.25, df["v"].std()]
    assert stats.data["Statistics"].tolist() == pytest.approx(expected)
    signs = m.numeric_pos_neg_stats_df(df, "v")
    assert signs.data.values.tolist() == [["Positive values", 1], ["Zero values", 2], ["Negative values", 1]]
    html_text = signs.to_html()
    assert "<b>Positive values</b>" in html_text and "background-color: white" in html_text
    no_negatives = m.numeric_pos_neg_stats_df(pd.DataFrame({"v": [1, 2]}), "v").data
    assert no_negatives.values.tolist()[2] == ["Negative values", 0]


def test_numeric_distribution_puts_statistics_left_of_the_histogram(m, monkeypatch):
    dense = Recorder(result=widgets.HTML("stats"))
    histogram = Recorder(result=widgets.HTML("histogram"))
    monkeypatch.setattr(m, "numeric_stats_dense", dense)
    monkeypatch.setattr(m, "Binscope", histogram)
    df = pd.DataFrame({"v": [1, 2]})
    outlet = widgets.VBox([widgets.HTML("a"), widgets.HTML("b")])
    assert m.column_numeric_distribution(df, "v", target="t", outlet=outlet, framekeeper="fk") is outlet
    (box,) = outlet.children
    assert isinstance(box, widgets.HBox) and box.children == (dense.result, histogram.result)
    assert dense.calls == [((df, "v"), {})]
    assert histogram.calls == [((df, "v"), {"framekeeper": "fk"})]


# ------------------------------------------------------- datetime distribution


def test_datetime_distribution_samples_through_the_row_limit(m, monkeypatch):
    plots = Recorder()
    monkeypatch.setattr(m, "UnivariateTimeseriesPlot", plots)
    config.set_option("plotly.row_limit", 3)
    df = pd.DataFrame({"d": pd.date_range("2020-01-01", periods=5)})
    view = m.datetime_column_distribution(df, "d", target="t")
    sampler = view.children[0]
    config.set_option("plotly.row_limit", 100)
    assert sampler.max_rows == 3 and len(sampler.sample) == 3
    (args, kwargs), = plots.calls
    assert args[0] is sampler.sample and args[1] == "d" and kwargs == {"target": "t"}
    sampler.on_render(df)
    assert plots.calls[1][0][0] is df and plots.calls[1][0][1] == "d"


# --------------------------------------------------------------- columns list


def test_columns_list_builds_buttons_in_steps_of_ten(m, monkeypatch):
    callbacks = []

    def make_callback(column, framekeeper, parent_tabs):
        callbacks.append((column, framekeeper, parent_tabs))
        return lambda widget: callbacks.append(("clicked", column))

    monkeypatch.setattr(m, "open_univariate_summary_callback", make_callback, raising=False)
    states = []

    class Spy(m.ColumnsList):
        def set_content(self, *content):
            progress = getattr(self, "_spy_progress", None)
            if isinstance(content[0], widgets.FloatProgress):
                self._spy_progress = progress = content[0]
            states.append((len(content), len(getattr(content[-1], "children", ())), progress and progress.value))
            super().set_content(*content)

    labels = list(range(2000, 2025))
    view = Spy(pd.DataFrame(columns=labels), df_column_indices=labels, framekeeper="fk", parent_tabs="tabs")
    # the base shows its loading indicator first
    assert [s[:2] for s in states] == [(1, 0), (2, 0), (2, 10), (2, 20), (1, 25)]
    assert states[2][2] == pytest.approx(0.36)
    buttons = view.children[0].children
    assert buttons[0].description == "show '2000'" and buttons[0].icon == "external-link"
    assert callbacks[0] == (2000, "fk", "tabs")
    buttons[3].click()
    buttons[3].click()
    assert callbacks[-2:] == [("clicked", 2003), ("clicked", 2003)]

    states.clear()
    Spy(pd.DataFrame(), df_column_indices=[], parent_tabs="tabs")
    assert [s[:2] for s in states] == [(1, 0), (2, 0), (1, 0)]


# ------------------------------------------------------------------ over time


def test_over_time_rejects_a_missing_column(m):
    df = pd.DataFrame({"a": [1], "b": [2]})
    with pytest.raises(Exception) as raised:
        m.over_time.__wrapped__.__wrapped__(df, "price")
    assert str(raised.value) == "Column price is not included in the dataframe columns " + repr(df.columns)


def test_over_time_with_one_datetime_column_returns_the_plot(m, monkeypatch):
    # (the pair of the columns at the positions read once, at the entry)
    plot = Recorder(result=widgets.HTML("plot"))
    monkeypatch.setattr(m, "_compare_at", plot, raising=False)
    df = pd.DataFrame({"y": [1], "d": pd.to_datetime(["2020-01-01"]).tz_localize("UTC")})
    view = m.over_time(df, "y", framekeeper="fk")
    assert view.children[0] is plot.result
    assert plot.calls == [((df, 1, 0), {"border": False, "framekeeper": "fk"})]
    m.over_time(df, "d")
    assert plot.calls[1][0] == (df, 1, 1)


def test_over_time_offers_a_toggle_per_datetime_column(m, monkeypatch):
    plot = Recorder()
    monkeypatch.setattr(m, "_compare_at", plot, raising=False)
    df = pd.DataFrame({HOSTILE: [1], "d1": pd.to_datetime(["2020"]), "t": pd.to_timedelta([1], "s"),
                       "o": ["2020-01-01"], "d2": pd.to_datetime(["2021"])})
    hint, box = m.over_time(df, HOSTILE).children
    assert plot.calls == []
    assert [b.children[0].description for b in box.children] == ["show d1", "show d2"]
    box.children[1].children[0].click()
    assert plot.calls == [((df, 4, 0), {"border": False})]
    assert box.children[1].children[0].description == "hide d2"
    assert "vro.over_time(df, " in hint.value and "<script>" not in hint.value
    import html

    assert html.unescape(hint.value).endswith(f"vro.over_time(df, {HOSTILE!r})</code>")

    hint, box = m.over_time(pd.DataFrame({"a": [1]}), "a").children
    assert box.children == () and "vro.over_time(df, 'a')" in html.unescape(hint.value)


def test_over_time_of_a_category_column_counts_each_category_per_point_in_time():
    import plotly.graph_objs as go

    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    when = pd.to_datetime(["2020-01-02", "2020-01-01", "2020-01-02", None, "2020-01-03", "2020-01-01"])
    df = pd.DataFrame({"when": when, "kind": ["b", "a", "b", "a", "c", "b"]})
    view = vro.over_time(df, "kind")
    wait_for_asynchronous_calls()
    (figure,) = [w for w in find_widgets(view, lambda w: isinstance(w, go.FigureWidget))]
    drawn = {trace.name: (list(pd.to_datetime(trace.x)), list(trace.y)) for trace in figure.data}
    days = list(pd.to_datetime(["2020-01-01", "2020-01-02", "2020-01-03"]))
    assert drawn == {"a": (days, [1, 0, 0]), "b": (days, [1, 2, 0]), "c": (days, [0, 0, 1])}


# ---------------------------------------------------------- package entries


def test_package_offers_the_exploration_functions(m):
    import vireolib as vro

    df = pd.DataFrame({"a": [1, None]})
    view = vro.glimpse(df)
    assert isinstance(view, widgets.VBox) and "vro.glimpse(df)" in view.children[0].value
    grid_view = vro.preview(df)
    assert grid_view.children[0].grid_options["maxVisibleRows"] == 4
    assert vro.over_time.__name__ == "over_time"


def test_column_summary_tab_summarises_the_current_frame(m, monkeypatch):
    from vireolib.framekeeper import Framekeeper
    from vireolib.helper import TabSection
    from vireolib.viz import ColumnSummary

    summaries = Recorder()
    monkeypatch.setattr(m, "_column_summary", summaries)
    df = pd.DataFrame({"num": [1, 2], "<b>": [3, 4]})
    fk = Framekeeper(df)
    section = TabSection(fk)
    view = ColumnSummary(column="num", framekeeper=fk, parent_tabs=section)
    view.render_in(section)
    (args, kwargs), = summaries.calls
    assert args[1] == "num" and args[0].equals(df)
    assert kwargs == {"framekeeper": fk, "parent_tabs": section}
    assert section.tab_windows[-1].tab_viewable is view

    missing = ColumnSummary(column="<gone>", framekeeper=fk, parent_tabs=section)
    missing.render_in(section)
    assert len(summaries.calls) == 1


# ------------------------------------------------------- with the real views


def error_notices(widget, found=None):
    found = [] if found is None else found
    value = getattr(widget, "value", None)
    if isinstance(value, str) and "could not be shown" in value:
        found.append(value)
    for child in getattr(widget, "children", ()):
        error_notices(child, found)
    return found


@pytest.fixture
def mixed_frame():
    return pd.DataFrame({
        "num": [1.0, 2.0, None, 4.0, 5.0, -6.0],
        HOSTILE: ["x", "y", None, "x", "z", "z"],
        "when": pd.to_datetime(["2020-01-01", "2020-01-02", None, "2020-01-04", "2020-01-05", "2020-01-06"]),
        "flag": [True, False, True, True, False, True],
    })


def test_overview_builds_its_pages_on_selection(m, mixed_frame):
    view = m.overview(mixed_frame)
    hint, tabs = view.children
    glimpse_page, patterns_page, correlations_page = tabs.children
    assert glimpse_page.children and not patterns_page.children and not correlations_page.children
    tabs.selected_index = 2
    assert correlations_page.children and not patterns_page.children
    assert error_notices(view) == []


@pytest.mark.parametrize("column", ["num", HOSTILE, "when", "flag"])
def test_column_summaries_of_every_kind_build_without_errors(m, mixed_frame, column):
    view = m.column_summary(mixed_frame, column)
    assert error_notices(view) == []


@pytest.mark.parametrize("view", [
    lambda df: vireolib.column_summary(df, "num"),
    lambda df: vireolib.column_summary(df, "when"),
    lambda df: vireolib.plot(df, "num", "flag"),
    lambda df: vireolib.plot(df, "num", HOSTILE),
], ids=["numeric summary", "datetime summary", "plot number x flag", "plot number x category"])
def test_views_leave_the_cell_at_once_and_build_on_the_worker(mixed_frame, view):
    """The cell gets the view's box with a loading indicator; the statistics and
    figures are computed on the background worker."""
    import threading

    from vireolib.helper import execute_asynchronously, wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    release = threading.Event()
    execute_asynchronously(release.wait, 30)  # the worker is busy until released
    try:
        box = view(mixed_frame)
        (loading,) = box.children
        assert "Loading" in loading.value
    finally:
        release.set()
    wait_for_asynchronous_calls()
    assert box.children and box.children[0] is not loading
    assert error_notices(box) == []


def test_numeric_distribution_with_the_real_histogram(m, mixed_frame):
    outlet = m.column_numeric_distribution(mixed_frame, "num")
    (box,) = outlet.children
    assert len(box.children[0].children) == 2 and isinstance(box.children[1], m.Binscope)


def test_over_time_with_the_real_plot(m, mixed_frame):
    view = m.over_time(mixed_frame, "num")
    assert view.children and error_notices(view) == []


def test_glimpse_rows_follow_the_chosen_columns(m, mixed_frame):
    view = m.glimpse(mixed_frame)
    table = view.children[3].output.children[0]
    rows = [row for row in table.children if isinstance(row, m.GlimpseRow)]
    assert [row.name for row in rows] == [str(label) for label in mixed_frame.columns]
    assert (rows[0].missings_count, rows[0].unique_count) == (1, 5)


def test_column_summary_tab_shows_the_real_summary(m, mixed_frame):
    from vireolib.framekeeper import Framekeeper
    from vireolib.helper import TabSection
    from vireolib.viz import ColumnSummary

    fk = Framekeeper(mixed_frame)
    section = TabSection(fk)
    view = ColumnSummary(column="num", framekeeper=fk, parent_tabs=section)
    view.render_in(section)
    assert section.tab_windows[-1].tab_viewable is view
    assert error_notices(section.tab_windows[-1].outlet) == []


def _run_fresh(code):
    from vro_testing import run_python

    return run_python(code)


def test_import_reads_no_option_and_stops_at_a_missing_decorator():
    quiet = _run_fresh(
        "import vireolib.config as c\n"
        "reads = []\n"
        "original = c.get_option\n"
        "c.get_option = lambda key: reads.append(key) or original(key)\n"
        "import vireolib.ovalis.__modules__ as m\n"
        "assert reads == [], reads\n"
    )
    assert quiet.returncode == 0, quiet.stderr
    broken = _run_fresh(
        "import vireolib.ovalis.base as b\n"
        "del b.embeddable_plain_blocking\n"
        "import vireolib.ovalis.__modules__\n"
    )
    assert broken.returncode != 0 and "NameError: name 'embeddable_plain_blocking' is not defined" in broken.stderr


def test_over_time_hint_runs_as_code_with_the_same_column(m, monkeypatch):
    import html
    import types

    monkeypatch.setattr(m, "plot", Recorder(), raising=False)
    df = pd.DataFrame({HOSTILE: [1]})
    hint = m.over_time(df, HOSTILE).children[0]
    code = html.unescape(hint.value).split("<code>", 1)[1].rsplit("</code>", 1)[0]
    calls = []
    namespace = {"df": df, "vro": types.SimpleNamespace(over_time=lambda *args: calls.append(args))}
    exec(code, namespace)
    assert calls == [(df, HOSTILE)]


def test_column_summary_without_tab_section(m, mixed_frame):
    from vireolib.framekeeper import Framekeeper
    from vireolib.helper import TabSection, VireolibError
    from vireolib.viz import ColumnSummary

    fk = Framekeeper(mixed_frame)
    with pytest.raises(VireolibError, match="vro.show"):
        ColumnSummary(column="num", framekeeper=fk, parent_tabs=None).render_in(None)
    section = TabSection(fk)  # the interface registers its tab section with the frame manager
    view = ColumnSummary(column="num", framekeeper=fk, parent_tabs=None)
    view.render_in(None)
    assert section.tab_windows[-1].tab_viewable is view and view.parent_tabs is section


# ------------------------------------------------- user functions, end to end


def _tab_sections(widget, found=None):
    found = [] if found is None else found
    if isinstance(widget, widgets.Tab):
        found.append(widget)
    for child in getattr(widget, "children", ()):
        _tab_sections(child, found)
    return found


def _load_every_tab(widget):
    """Select each page of the tab sections the view shows (lazy pages build on
    selection); pages opened this way may hold further tabs, left unopened."""
    for tabs in _tab_sections(widget):
        for position in range(len(tabs.children)):
            tabs.selected_index = position


def _loading_indicators(widget, found=None):
    found = [] if found is None else found
    if "vireolib-loading" in getattr(widget, "_dom_classes", ()):
        found.append(widget)
    for child in getattr(widget, "children", ()):
        _loading_indicators(child, found)
    return found


USER_CALLS = [
    ("glimpse", ("df",), True),
    ("over_time", ("df", "num"), True),
    ("preview", ("df",), True),
    ("column_summary", ("df", "num"), True),
    # a series is a one-column frame: its pair chooser page has no second column
    ("column_summary", ("series",), False),
    ("plot", ("df",), True),
    ("plot", ("df", "text"), True),
    ("plot", ("df", "num", "when"), True),
    ("columns", ("df",), True),
    ("bivariate_plot", ("df",), True),
    ("predictors", ("df", "num"), True),
    ("patterns", ("df",), True),
    ("correlations", ("df",), True),
]


@pytest.mark.parametrize("asynchronous", [False, True], ids=["sync", "worker"])
@pytest.mark.parametrize("name, arguments, open_tabs", USER_CALLS,
                         ids=[f"{n}-{'-'.join(a)}" for n, a, _ in USER_CALLS])
def test_user_functions_show_their_views_on_a_mixed_frame(name, arguments, open_tabs, asynchronous):
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = not asynchronous
    df = pd.DataFrame({
        "num": [1.0, 2.0, None, 4.0, 5.0, -6.0, 7.0, 8.0],
        "text": ["x", "y", None, "x", "z", "z", "x", "y"],
        "when": pd.to_datetime(["2020-01-01", "2020-01-02", None, "2020-01-04", "2020-01-05",
                                "2020-01-06", "2020-01-07", "2020-01-08"]),
        "flag": [True, False, True, True, False, True, False, False],
        "count": [1, 2, 3, 4, 5, 6, 7, 8],
        "kind": pd.Categorical(["a", "b", "a", "b", "a", "b", "a", "c"]),
    })
    values = {"df": df, "series": df["text"]}
    view = getattr(vro, name)(*[values.get(argument, argument) for argument in arguments])
    wait_for_asynchronous_calls()
    if open_tabs:
        _load_every_tab(view)
        wait_for_asynchronous_calls()
    assert isinstance(view, widgets.Widget) and view.children
    assert error_notices(view) == [] and _loading_indicators(view) == []


@pytest.mark.parametrize("tz", [None, "Europe/Berlin"])
def test_rows_over_time_plot_counts_each_point_in_time(tz):
    """The points in time go to the figure as ISO texts of their local time."""
    from vireolib.ovalis.timeseries_plot import UnivariateTimeseriesPlot

    when = pd.to_datetime(["2020-01-02 10:30:00", "2020-01-01 00:00:00", None, "2020-01-02 10:30:00"])
    plot = UnivariateTimeseriesPlot(pd.DataFrame({"when": when.tz_localize(tz) if tz else when}), "when")
    (trace,) = plot.figure.data
    times = pd.to_datetime(list(trace.x), format="ISO8601")
    assert list(times) == [pd.Timestamp("2020-01-01"), pd.Timestamp("2020-01-02 10:30")]
    assert list(trace.y) == [1, 2]
