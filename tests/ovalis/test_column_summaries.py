"""Column summaries of the exploration module: lazy tab rows, existence checks,
the tabbed summary of one column, its summary frame, small summary table and
value distributions, the glimpse rows and the columns list."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env

import vireolib.ovalis.__modules__ as M
from column_kinds import frame_with
from vro_testing import find_widgets as find
from vro_testing import html_texts as texts


@pytest.fixture(autouse=True)
def _sync():
    env.DEACTIVATE_ASYNC_CALLS = True


def marker(text):
    return widgets.HTML(value=text)


class Recorder:
    def __init__(self, name):
        self.name = name
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return marker(self.name)


@pytest.fixture
def styled(monkeypatch):
    """The Stylers that the views hand to the table widget, in order."""
    tables = []

    def record(styler):
        tables.append(styler)
        return marker("table")

    monkeypatch.setattr(M, "return_styled_df_as_widget", record)
    return tables


# ----------------------------------------------------------- lazy collections

FAILED_PAGE = "<b>This view could not be shown.</b><br>RuntimeError: first load fails"


def lazy_page(title, log, fail_first=False):
    area = widgets.VBox()
    state = {"failed": not fail_first}

    def load():
        log.append(title)
        if not state["failed"]:
            state["failed"] = True
            raise RuntimeError("first load fails")
        area.children = [marker(title)]

    return {"title": title, "content": (area, load)}


def test_lazy_tabs_load_each_page_once_on_first_selection():
    log = []
    tab = M.lazy_collection(widgets.Tab, [lazy_page(t, log) for t in "abc"], True, framekeeper=None)
    assert log == ["a"] and tab.selected_index == 0 and list(tab.titles) == ["a", "b", "c"]
    tab.selected_index = 2
    tab.selected_index = 0
    tab.selected_index = 2
    assert log == ["a", "c"]


def test_lazy_collection_without_first_render_and_failing_loader():
    log = []
    accordion = M.lazy_collection(widgets.Accordion, [lazy_page("a", log), lazy_page("b", log, fail_first=True)],
                                  False)
    assert log == [] and accordion.selected_index is None
    accordion.selected_index = 1  # the failure shows in the page, with its class and message
    assert texts(accordion.children[1]) == [FAILED_PAGE]
    accordion.selected_index = None  # closing the open page loads nothing
    accordion.selected_index = 1  # selected again, the page is tried once more
    accordion.selected_index = 0
    accordion.selected_index = 1
    assert log == ["b", "b", "a"] and texts(accordion.children[1]) == ["b"]


def test_lazy_collection_errors_of_descriptors():
    with pytest.raises(KeyError):
        M.lazy_collection(widgets.Tab, [{"title": "x"}], True)
    tab = M.lazy_collection(widgets.Tab, [lazy_page("a", [], fail_first=True)], True)
    assert texts(tab) == [FAILED_PAGE]


# ------------------------------------------------------------ existence checks

@pytest.mark.parametrize(
    "columns, missing, named",
    [
        ([], False, None),
        (["a", "b"], False, None),
        (["a", "gone"], True, "gone"),
        (["gone", "a"], True, "gone"),
        (["first", "second"], True, "first"),
        ([7], True, "7"),
    ],
)
def test_column_existence(columns, missing, named):
    df = pd.DataFrame({"a": [1], "b": [2]})
    assert M.columns_do_not_exist(df, columns) is missing
    if named is None:
        with pytest.raises(Exception, match="Could not create the columns_missing_error"):
            M.columns_missing_error(df, columns)
    else:
        (message,) = texts(M.columns_missing_error(df, columns))
        assert message == f"<b>Error:</b><br>The column '{named}' does not exist in the dataframe (anymore)."


def test_missing_column_label_is_escaped():
    (message,) = texts(M.columns_missing_error(pd.DataFrame({"a": [1]}), ["<script>"], "Lead:"))
    assert message.startswith("<b>Lead:</b>") and "&lt;script&gt;" in message and "<script>" not in message


# ------------------------------------------------------------ small summary

@pytest.mark.parametrize("values, max_value, result", [([1, 5, 2], 8, 62), ([2], 3, 66), ([3], 7, 42),
                                                     ([10**12], 1, 10**14)])
def test_percent_of_max(values, max_value, result):
    assert M.percent_of_max(values, max_value, ignored=1) == result


def test_small_summary_figures_bars_and_toggle(styled):
    df = pd.DataFrame({"col": ["a", "a", "b", None, None, None, "c"]})
    out = M.column_small_summary(df, "col", framekeeper=None)
    assert len(out.children) == 4  # heading, spacer, table, toggle
    assert out.children[0].value == '<h4>"col"</h4>'
    table = styled[0].data
    assert table.iloc[0].tolist()[1:] == [4, 3, 3]
    html = styled[0].to_html()
    assert M.COLOR_RED in html  # missing values on a red ground
    toggle_button = find(out.children[3], lambda w: isinstance(w, widgets.Button))[0]
    assert toggle_button.description == "show missing values"


def test_small_summary_without_missing_values_and_odd_columns(styled):
    out = M.column_small_summary(pd.DataFrame({3: [1, 2, 2]}), 3)
    assert len(out.children) == 3 and out.children[0].value == '<h4>"3"</h4>'
    assert styled[0].data.index.tolist() == ["3"]
    assert M.COLOR_RED not in styled[0].to_html()
    # a frame without rows and a column of missing values still get their table
    for df in (pd.DataFrame({"e": []}), pd.DataFrame({"e": [np.nan, np.nan]})):
        out = M.column_small_summary(df, "e")
        assert "could not be shown" not in " ".join(texts(out))
    heading = M.column_small_summary(pd.DataFrame({"<b>x</b>": [1]}), "<b>x</b>").children[0].value
    assert "&lt;b&gt;" in heading


def test_small_summary_table_of_every_column_kind_is_the_styled_table_it_was(styled):
    """The table of a column's small summary, for every kind of column (and
    one with nothing missing), is the HTML that the Styler made of it when
    the missing values' cell was coloured by a row-wise `apply`."""
    from column_kinds import KINDS

    def fill(row, color):
        return ["background-color: " + color] * row.shape[0]

    columns = {**{kind: frame_with(kind) for kind in KINDS}, "nothing missing": pd.DataFrame({"n": [1, 2, 2]})}
    for kind, df in columns.items():
        label = kind if kind in df.columns else "n"
        M.column_small_summary(df, label)
        table = styled[-1].data
        _dtype, valid, uniques, missing = table.iloc[0].tolist()
        before = (table.style.hide(axis="index")
                  .format({column: M.number_text for column in table.columns}, escape="html")
                  .format_index(escape="html", axis=1)
                  .bar(subset=["Missing values"], color=M.COLOR_GREEN, align="mid",
                       width=100 - M.percent_of_max([missing], len(df)))
                  .set_properties(**{"background-color": "white"})
                  .apply(fill, color=M.COLOR_GREEN if missing == 0 else M.COLOR_RED, axis=1,
                         subset=["Missing values"])
                  .bar(subset=["Uniques"], color=M.COLOR_BLUE_LIGHT, align="mid",
                       width=uniques / valid * 100 if valid else 0.0))
        # (each Styler draws a random id for its table's CSS)
        assert styled[-1].set_uuid("t").to_html() == before.set_uuid("t").to_html(), kind


@pytest.fixture
def tips_days():
    """Restaurant bills with the day as a category: the categories Thur, Fri,
    Sat and Sun are declared whichever rows remain."""
    import plotly.express as px

    return px.data.tips().astype({"day": "category"})


@pytest.mark.parametrize("days, uniques, listed", [(["Sun"], 1, ["Sun"]), (["Sat", "Sun"], 2, ["Sat", "Sun"]),
                                                   ([], 0, [])])
def test_categoricals_with_absent_categories(tips_days, days, uniques, listed):
    df = tips_days[tips_days["day"].isin(days)].groupby("day", observed=True).head(1)
    if df.empty:  # a column of missing values only, its categories still declared
        df = tips_days.head(3).copy()
        df["day"] = pd.Categorical([None] * 3, categories=tips_days["day"].cat.categories)
    summary = M.column_small_summary(df, "day")
    distribution = M.column_object_distribution(df, "day")
    assert not [t for t in texts(summary) + texts(distribution) if "could not be shown" in t]
    small = summary.children[2].outputs[0]["data"]["text/html"]
    assert f">{uniques}</td>" in small
    shown = distribution.children[0].outputs[0]["data"]["text/html"]
    assert [day for day in ["Thur", "Fri", "Sat", "Sun"] if f">{day}</td>" in shown] == listed


# --------------------------------------------------------- value distributions

def test_object_distribution_shares_and_running_totals(styled):
    out = M.column_object_distribution(pd.DataFrame({"c": ["a", "a", "b", None]}), "c", target="x")
    assert len(out.children) == 1
    table = styled[0].data
    assert list(table.columns) == ["All value counts of column", "Count", "%", "Cum. count", "Cum. %"]
    assert table["All value counts of column"].tolist() == ["a", "b"]
    assert table["Count"].tolist() == [2, 1] and table["Cum. count"].tolist() == [2, 3]
    assert np.allclose(table["%"], [200 / 3, 100 / 3]) and np.allclose(table["Cum. %"], [200 / 3, 100])
    assert "66.7" in styled[0].to_html()


@pytest.mark.parametrize("distinct, title, toggle", [(10, "All value counts of column", False),
                                                     (11, "Top 10 values of column", True)])
def test_object_distribution_cuts_to_ten_values(monkeypatch, styled, distinct, title, toggle):
    previews = Recorder("preview")
    monkeypatch.setattr(M, "preview", previews)
    df = pd.DataFrame({"c": [f"v{i}" for i in range(distinct)] + ["v0"]})
    out = M.column_object_distribution(df, "c")
    assert styled[0].data.columns[0] == title and len(styled[0].data) == 10
    assert (len(out.children) == 2) is toggle
    if toggle:
        find(out.children[1], lambda w: isinstance(w, widgets.Button))[0].click()
        assert len(previews.calls[0][0][0]) == 11


def test_boolean_distribution(styled):
    out = M.column_boolean_distribution(pd.DataFrame({"paid": [True, True, False, None]}), "paid", target="t")
    assert len(out.children) == 1
    table = styled[0].data
    assert list(table.columns) == ["'paid' value", "Count", "%"]
    assert table["'paid' value"].tolist() == [True, False]
    assert np.allclose(table["%"], [200 / 3, 100 / 3])


@pytest.mark.parametrize("view", ["column_object_distribution", "column_boolean_distribution",
                                  "column_small_summary"])
def test_tables_show_labels_and_values_as_text(styled, view):
    label = "<i>col</i>"
    df = pd.DataFrame({label: ["<script>alert(1)</script>", "b", None]})
    getattr(M, view)(df, label)
    html = styled[0].to_html()
    assert "<script>" not in html and "<i>" not in html
    if view != "column_small_summary":
        assert "&lt;script&gt;alert(1)&lt;/script&gt;" in html


@pytest.mark.parametrize("values", [[1, 2, 2], [0.0, 0.0], [5]])
def test_table_bars_warn_nothing_into_the_cell(values):
    import warnings

    df = pd.DataFrame({"c": values})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        views = [M.column_small_summary(df, "c"), M.numeric_stats_dense(df, "c"),
                 M.column_object_distribution(df, "c")]
    assert [str(w.message) for w in caught] == []
    assert not [t for view in views for t in texts(view) if "could not be shown" in t]


@pytest.mark.parametrize("values", [[5], [0.0, 0.0], [np.inf, -np.inf, 1.0, np.nan], [1e308, -1e308, 0.0]])
def test_table_bars_warn_nothing_into_the_cell_with_the_background_worker(monkeypatch, values):
    import warnings

    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    df = pd.DataFrame({"c": values})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        views = [vro.column_summary(df, "c"), vro.glimpse(df)]
        wait_for_asynchronous_calls()
    # the bars' arithmetic on equal, infinite or huge values is no news to the user
    assert [str(w.message) for w in caught if w.filename.replace("\\", "/").endswith("pandas/io/formats/style.py")] == []
    assert not [t for view in views for t in texts(view) if "could not be shown" in t]


def test_numeric_stats_block(monkeypatch):
    calls = []
    monkeypatch.setattr(M, "numeric_dist_stats_df", lambda *a, **k: calls.append(("dist", a, k)) or "dist")
    monkeypatch.setattr(M, "numeric_pos_neg_stats_df", lambda *a, **k: calls.append(("sign", a, k)) or "sign")
    df = pd.DataFrame({"n": [1, -1, 0]})
    out = M.numeric_stats_dense(df, "n", extra=1)
    assert [type(w) for w in out.children] == [widgets.Output, widgets.Output]
    assert calls == [("dist", (df, "n"), {}), ("sign", (df, "n"), {})]


# ------------------------------------------------------------- summary frame

@pytest.mark.parametrize(
    "values, expected",
    [
        ([], "The column is empty - there are no values<br><br>"),
        ([np.nan, np.nan], "There are only missing values<br><br>"),
        ([np.nan, 1.0, 1.0], "The column only contains a single, constant value:<br><code>1.0</code><br><br>"),
        (["<b>x</b>", None], "The column only contains a single, constant value:<br><code>&lt;b&gt;x&lt;/b&gt;"
                             "</code><br><br>"),
    ],
)
def test_summary_frame_explains_columns_without_a_distribution(styled, values, expected):
    view = Recorder("distribution")
    frame = M.generic_summary(view, ignored=1)
    out = frame(pd.DataFrame({"c": pd.Series(values, dtype=object if values and isinstance(values[0], str)
                                             else float)}), "c")
    assert len(out.children) == 3 and out.children[2].value == expected and not view.calls


def test_summary_frame_hands_target_and_keywords_to_the_view(styled):
    view = Recorder("distribution")
    df = pd.DataFrame({"c": [1.0, 2.0, 3.0]})
    out = M.generic_summary(view)(df, "c", extra=1)
    assert out.children[2].value == "distribution"
    assert view.calls == [((df, "c"), {"target": None, "extra": 1})]


# ------------------------------------------------------- column summary tabs

@pytest.fixture
def page_views(monkeypatch):
    names = ["missing_values", "compare", "over_time", "bivariate_plot", "predictors"]
    doubles = {name: Recorder(name) for name in names}
    for name, double in doubles.items():
        monkeypatch.setattr(M, name, double, raising=False)
    return doubles


def summary_tabs(df, column, target=None):
    out = M.generic_column_summary_tabbed(df, column, Recorder("overview"), target, extra=1)
    (tab,) = find(out, lambda w: isinstance(w, widgets.Tab))
    return tab


@pytest.mark.parametrize(
    "column, target, titles",
    [
        ("num", None, ["Overview", "Categoric overview", "Missing values", "Over time", "Bivariate plots",
                       "Predictors"]),
        ("num", "txt", ["Overview", "Categoric overview", "Missing values", "vs Target", "Over time",
                        "Bivariate plots", "Predictors"]),
        ("num", "num", ["Overview", "Categoric overview", "Missing values", "Over time", "Bivariate plots",
                        "Predictors"]),
        # 0 and '' are labels like any other
        ("when", 0, ["Overview", "Categoric overview", "vs Target", "Bivariate plots"]),
        ("two", "", ["Overview", "vs Target", "Over time", "Bivariate plots", "Predictors"]),
        ("txt", None, ["Overview", "Over time", "Bivariate plots", "Predictors"]),
    ],
)
def test_summary_tab_pages(page_views, column, target, titles):
    df = pd.DataFrame({
        "num": [1.0, 2.0, np.nan, 4.0],
        "two": [1, 2, 1, 2],
        "txt": list("abcd"),
        "when": pd.date_range("2020", periods=4),
    })
    assert list(summary_tabs(df, column, target).titles) == titles


def test_summary_tab_pages_are_built_on_selection(page_views):
    df = pd.DataFrame({"txt": list("abcd"), "other": list("abca")})
    tab = summary_tabs(df, "txt", "other")
    assert list(tab.titles) == ["Overview", "vs Target", "Bivariate plots", "Predictors"]
    assert not page_views["compare"].calls
    tab.selected_index = 1
    tab.selected_index = 2
    assert page_views["compare"].calls == [((df, "txt", "other"), {"extra": 1})]
    assert page_views["bivariate_plot"].calls == [((df, "txt"), {"extra": 1})]


def _count_passes(monkeypatch, names, rows):
    """The names of the Series methods `names` called on a column of `rows`
    rows, in the order of the calls (a list that fills as they run)."""
    counted = []
    for name in names:
        original = getattr(pd.Series, name)

        def counting(series, *args, _original=original, _name=name, **kwargs):
            if len(series) == rows:
                counted.append(_name)
            return _original(series, *args, **kwargs)

        monkeypatch.setattr(pd.Series, name, counting)
    return counted


@pytest.mark.parametrize("column", ["num", "when"])
def test_summary_tabs_count_the_whole_column_once(monkeypatch, column):
    """The overview and the categoric overview of a number or datetime column
    share the column's distinct count, and the value counts are counted once."""
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    rows = 5000
    df = pd.DataFrame({"num": np.arange(rows) % 37 + 0.5, "when": pd.Timestamp("2020-01-01")
                       + pd.to_timedelta(np.arange(rows) % 41, "D")})
    counted = _count_passes(monkeypatch, ["value_counts", "nunique"], rows)
    view = vro.column_summary(df, column)
    wait_for_asynchronous_calls()
    (tab,) = find(view, lambda w: isinstance(w, widgets.Tab))
    tab.selected_index = list(tab.titles).index("Categoric overview")
    wait_for_asynchronous_calls()
    assert sorted(counted) == ["nunique", "value_counts"]
    small, values = [w.outputs[0]["data"]["text/html"]
                     for w in find(tab.children[1], lambda w: isinstance(w, widgets.Output))]
    distinct = 37 if column == "num" else 41
    assert f">{distinct}</td>" in small
    assert "Top 10 values of column" in values and f">{-(-rows // distinct)}</td>" in values


@pytest.mark.parametrize("dtype", [object, "category", "string"])
def test_text_summary_reads_the_column_in_one_count_of_its_values(monkeypatch, dtype):
    """A long text column's overview takes its valid, missing and distinct
    values and its value table from one count of the values."""
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    rows = 20_000
    values = [None if k % 10 == 0 else f"t{k % 37}" for k in range(rows)]
    column = pd.Series(values, dtype=dtype)
    if dtype == "category":
        column = column.cat.add_categories(["never"])
    df = pd.DataFrame({"txt": column})
    top = column.value_counts().index[0]
    counted = _count_passes(monkeypatch, ["value_counts", "nunique", "count", "isna", "notna"], rows)
    view = vro.column_summary(df, "txt")
    wait_for_asynchronous_calls()
    assert counted == ["value_counts"]
    (tab,) = find(view, lambda w: isinstance(w, widgets.Tab))
    assert "Missing values" in tab.titles
    small, table = [w.outputs[0]["data"]["text/html"]
                    for w in find(tab.children[0], lambda w: isinstance(w, widgets.Output))]
    present = [v for v in values if v is not None]
    assert [f">{n}</td>" in small for n in (len(present), len(set(present)), rows - len(present))] == [True] * 3
    assert f">{top}</td>" in table and f">{100 * present.count(top) / len(present):.1f}</td>" in table


# ------------------------------------------------------- tabbed column summary

@pytest.mark.parametrize(
    "values, view",
    [
        ([True, False, True], "column_boolean_distribution"),
        ([1, 2, 1], "column_boolean_distribution"),
        (pd.date_range("2020", periods=3), "datetime_column_distribution"),
        ([1.5, 2.5, 3.5], "column_numeric_distribution"),
        (["a", "b", "c"], "column_object_distribution"),
        (pd.to_timedelta([1, 2, 3], unit="s"), "column_object_distribution"),
        (pd.period_range("2020", periods=3, freq="M"), "unsupported_dtype_distribution"),
    ],
)
def test_column_summary_picks_the_distribution_by_data_type(monkeypatch, values, view):
    chosen, tabbed = [], []
    monkeypatch.setattr(M, "generic_summary", lambda fn, **kw: chosen.append(fn) or "frame")
    monkeypatch.setattr(M, "generic_column_summary_tabbed", lambda *a, **kw: tabbed.append((a, kw)) or marker("tabs"))
    df = pd.DataFrame({"c": values})
    M.column_summary_with_tabs(df, "c", extra=1)
    assert chosen == [getattr(M, view)]
    ((args, kwargs),) = tabbed
    # the frame with labels of the view's own, the column at its position,
    # the user's labels beside them
    inner, position, summary = args
    assert list(inner.columns) == [0] and position == 0 and summary == "frame"
    assert kwargs["labels"].equals(df.columns) and kwargs["target"] is None and kwargs["extra"] == 1


def test_column_summary_hint_and_missing_column(monkeypatch):
    from vireolib.helper import DF_OLD

    hints = []
    monkeypatch.setattr(M, "get_function_hint", lambda line, **kw: hints.append(line) or marker("hint"))
    monkeypatch.setattr(M, "generic_column_summary_tabbed", lambda *a, **kw: marker("tabs"))
    df = pd.DataFrame({"c": ["a", "b"], "it's": [1, 2]})
    view = M.column_summary_with_tabs(df, "c", target="it's")
    assert hints == [f"vro.plot({DF_OLD}, 'c', target=\"it's\")"]
    assert texts(view) == ["hint", "tabs"]
    view = M.column_summary_with_tabs(df, "gone", target=0)
    assert hints[-1] == f"vro.plot({DF_OLD}, 'gone', target=0)"  # 0 is a label like any other
    (message,) = texts(view)
    assert message.startswith("<b>Error when trying to show the Column Summary:</b><br>The column 'gone'")


def test_complex_columns_get_the_unsupported_data_type_notice():
    df = pd.DataFrame({"z": [1 + 2j, 3j, 2, 5 - 1j], "other": [1, 2, 3, 4]})
    notices = texts(M.plot(df, "z"))
    assert not [t for t in notices if "could not be shown" in t]
    assert [t for t in notices if t.startswith("Column <b>z</b> is of data type <b>complex128</b>.")]


def test_unsupported_data_type_notice():
    df = pd.DataFrame({"<p>": pd.period_range("2020", periods=2, freq="M")})
    (message,) = texts(M.unsupported_dtype_distribution(df, "<p>"))
    assert message.startswith("Column <b>&lt;p&gt;</b> is of data type <b>period[M]</b>.")
    assert message.count("period[M]") == 5 and "send us an email" in message
    # the notice's lines are plain line breaks, the link text on a line of its own
    assert "<br>" not in message
    assert "</b>.\n            We currently don't support" in message
    assert "]\">\n                send us an email\n            </a>." in message


@pytest.mark.parametrize("column, values", [("num", [1.0, 2.5, np.nan, 4.0]), ("txt", ["a", "b", "a", None]),
                                            ("flag", [True, False, True, True]),
                                            ("when", pd.date_range("2020", periods=4))])
def test_column_summary_renders_headless(column, values):
    df = pd.DataFrame({column: values, "other": [1, 2, 3, 4]})
    out = M.plot(df, column)
    assert not [t for t in texts(out) if "could not be shown" in t]
    assert find(out, lambda w: isinstance(w, widgets.Tab))


# ------------------------------------------------------- glimpse and columns list

@pytest.fixture
def summary_callbacks(monkeypatch):
    made = []

    def make(column, framekeeper, parent_tabs):
        made.append(column)
        return lambda widget: None

    monkeypatch.setattr(M, "open_univariate_summary_callback", make)
    return made


def test_glimpse_rows_exact_for_small_frames(summary_callbacks):
    df = pd.DataFrame({3: [1, None, 3], "b": ["x", "x", None]})
    table = M.GlimpseTable(df, df_column_indices=["b", 3], parent_tabs="tabs")
    rows = table.children[1:]
    assert [r.name for r in rows] == ["b", "3"] and summary_callbacks == ["b", "3"]
    assert [(r.loading, r.sample_size) for r in rows] == [(False, 10000)] * 2
    assert rows[1].missings_count == 1 and rows[0].unique_count == 2


def test_glimpse_exact_pass_matches_rows_by_position(summary_callbacks):
    # 1 and "1" print alike: each row still gets its own column's numbers
    df = pd.DataFrame({1: np.arange(10001), "1": np.zeros(10001)})
    rows = M.GlimpseTable(df, df_column_indices=[1, "1"], parent_tabs="tabs").children[1:]
    assert [(r.name, r.loading, r.unique_count) for r in rows] == [("1", False, 10001), ("1", False, 1)]


def test_glimpse_rows_of_large_frames_are_corrected(summary_callbacks):
    df = pd.DataFrame({"n": np.arange(10001)})
    rows = M.GlimpseTable(df, df_column_indices=["n"], parent_tabs="tabs").children[1:]
    assert rows[0].loading is False and rows[0].unique_count == 10001
    assert M.GlimpseTable(pd.DataFrame(), df_column_indices=[]).children  # base content stays


@pytest.fixture
def repeated_labels():
    """Two columns named "a" and more rows than the glimpse's first sample."""
    n = 10_001
    return pd.DataFrame({"x": np.arange(n), "y": np.full(n, np.nan), "z": np.zeros(n, dtype=bool)}).set_axis(
        ["a", "a", "b"], axis=1)


@pytest.mark.parametrize("asynchronous", [False, True], ids=["sync", "worker"])
def test_glimpse_shows_columns_of_a_repeated_label_by_position(repeated_labels, asynchronous):
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = not asynchronous
    before = repeated_labels.copy()
    view = vro.glimpse(repeated_labels)
    wait_for_asynchronous_calls()
    rows = find(view, lambda w: isinstance(w, M.GlimpseRow))
    assert [(r.name, r.dtype, r.missings_count, r.unique_count, r.loading) for r in rows] == [
        ("a", "int64", 0, 10_001, False), ("a", "float64", 10_001, 0, False), ("b", "bool", 0, 1, False)]
    assert not [t for t in texts(view) if "could not be shown" in t]
    pd.testing.assert_frame_equal(repeated_labels, before)


def test_summary_of_a_repeated_label_says_so_and_the_columns_list_shows_each(repeated_labels):
    import vireolib as vro

    assert texts(vro.column_summary(repeated_labels, "a"))[1] == (
        "<b>Error when trying to show the Column Summary:</b><br>The label 'a' names 2 columns of the "
        "dataframe: give each column its own name to see its summary.")
    assert not [t for t in texts(vro.column_summary(repeated_labels, "b")) if "could not be shown" in t]
    buttons = find(vro.columns(repeated_labels), lambda w: isinstance(w, widgets.Button))
    assert [b.description for b in buttons] == ["show 'a'", "show 'a'", "show 'b'"]


def test_glimpse_chooser_shows_the_chosen_column_of_a_repeated_label():
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    many = pd.DataFrame({f"c{i}": np.zeros(40) for i in range(100)})
    second_a = np.r_[np.full(36, np.nan), np.ones(4)]
    df = pd.concat([pd.DataFrame({"a": np.arange(40.0)}), many, pd.DataFrame({"a": second_a})], axis=1)
    view = vro.glimpse(df)
    wait_for_asynchronous_calls()
    reducer = find(view, lambda w: isinstance(w, M.ColumnsReducer))[0]
    reducer.selector.value = (101,)  # the second "a" only
    reducer.render_button.click()
    wait_for_asynchronous_calls()
    rows = find(view, lambda w: isinstance(w, M.GlimpseRow))
    assert [(r.name, r.missings_count, r.unique_count) for r in rows] == [("a", 36, 1)]


SUMMARY_HEADINGS = ['<h4>"num"</h4>', '<h4>"2020"</h4>']


@pytest.mark.parametrize("entry", ["glimpse", "columns"])
def test_a_click_outside_the_wrangler_shows_the_summary_below_the_view(entry):
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"num": [1.0, 2.0, None, 4.0], 2020: ["x", "y", "x", "z"]})
    view = getattr(vro, entry)(df)
    wait_for_asynchronous_calls()
    clickables = find(view, lambda w: isinstance(w, M.GlimpseRow) or (
        isinstance(w, widgets.Button) and w.description.startswith("show '")))
    assert len(clickables) == 2
    for clickable, heading in zip(reversed(clickables), reversed(SUMMARY_HEADINGS)):
        clickable.click()  # no exception into the click handler
        wait_for_asynchronous_calls()
        shown = [t for t in texts(view) if t in SUMMARY_HEADINGS]
        assert shown == [heading]  # one summary at a time, the last clicked
    assert not [t for t in texts(view) if "could not be shown" in t]


def test_only_a_summary_called_with_a_target_gets_the_vs_target_tab():
    """`vro.plot(df, x, target=...)` and `vro.column_summary(df, x, target=...)`
    give x's summary a "vs Target" tab; `vro.columns(df, target=...)` names the
    target in its hint only, and the summaries its buttons open have none."""
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"num": [1.0, 2.0, 3.0, 4.0], "txt": ["x", "y", "x", "z"]})

    def tab_titles(view):
        wait_for_asynchronous_calls()
        return [list(t.titles) for t in find(view, lambda w: isinstance(w, widgets.Tab))]

    for view in (vro.plot(df, "num", target="txt"), vro.column_summary(df, "num", target="txt")):
        assert "vs Target" in tab_titles(view)[0]
    view = vro.columns(df, target="txt")
    wait_for_asynchronous_calls()
    buttons = find(view, lambda w: isinstance(w, widgets.Button) and w.description == "show 'num'")
    buttons[0].click()
    titles = tab_titles(view)
    assert titles and not [t for t in titles if "vs Target" in t]


@pytest.mark.parametrize("entry", ["glimpse", "columns"])
def test_a_click_on_a_repeated_label_outside_the_wrangler_shows_that_column(entry):
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    first, second = [1.5, 2.5, 3.5, 4.5], [10.0, 20.0, 30.0, 45.0]
    df = pd.DataFrame({"a": first, "b": [5.0, 6.0, 7.0, 8.0], "a2": second}).rename(columns={"a2": "a"})
    view = getattr(vro, entry)(df)
    wait_for_asynchronous_calls()
    clickables = find(view, lambda w: isinstance(w, M.GlimpseRow) or (
        isinstance(w, widgets.Button) and w.description.startswith("show '")))
    for clickable, values in [(clickables[2], second), (clickables[0], first)]:
        clickable.click()
        wait_for_asynchronous_calls()
        assert not [t for t in texts(view) if "names 2 columns" in t or "could not be shown" in t]
        (histogram,) = find(view, lambda w: isinstance(w, M.Binscope))
        assert histogram.df[histogram.column].tolist() == values
        # the summary holds the user's columns, not a copy of them
        assert np.shares_memory(histogram.df.iloc[:, 0].to_numpy(), df.to_numpy())


@pytest.mark.parametrize("values, limits", [
    ([np.inf, -np.inf, 1.0, 2.0, 3.0], None),
    ([-1e308, 0.0, 1e308, 5.0], (-8e307, 8e307)),  # statistics overflow, and the picture is redrawn
])
def test_numeric_warnings_of_a_summary_are_logged_not_shown_in_the_cell(values, limits, caplog):
    import logging
    import warnings

    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    caplog.set_level(logging.DEBUG, logger="vireolib")
    df = pd.DataFrame({"x": values, "when": pd.date_range("2020-01-01", periods=len(values)),
                       "kind": ["a", "b"] * (len(values) // 2) + ["a"] * (len(values) % 2)})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        summary = vro.column_summary(df, "x")
        wait_for_asynchronous_calls()
        for tabs in find(summary, lambda w: isinstance(w, widgets.Tab)):
            for position in range(len(tabs.children)):
                tabs.selected_index = position
                wait_for_asynchronous_calls()
        if limits is not None:
            histogram = find(summary, lambda w: isinstance(w, M.Binscope))[0]
            histogram.min_value_input.value, histogram.max_value_input.value = limits
            wait_for_asynchronous_calls()
    # matplotlib 3.7 (the floor) reads its style files with pyparsing names
    # that pyparsing 3.3 deprecates: the first import of matplotlib in the
    # process warns, whichever test makes it
    caught = [w for w in caught if not w.category.__name__.startswith("Pyparsing")]
    assert [f"{w.category.__name__}: {w.message}" for w in caught] == []
    assert "floating-point" in caplog.text
    assert not [t for t in texts(summary) if "could not be shown" in t]


def test_open_summary_callback_opens_a_new_tab_per_click(monkeypatch):
    import vireolib.viz as viz

    opened = []

    class FakeSummary:
        def __init__(self, column, framekeeper, parent_tabs):
            self.args = (column, framekeeper, parent_tabs)

        def render_in(self, tabs):
            opened.append((self.args, tabs))
            return "shown"

    monkeypatch.setattr(viz, "ColumnSummary", FakeSummary)
    callback = M.open_univariate_summary_callback(5, "fk", "tabs")
    assert callback(object()) == "shown" and callback(None) == "shown"
    assert opened == [((5, "fk", "tabs"), "tabs")] * 2


def test_columns_entry(monkeypatch):
    from vireolib.helper import DF_OLD

    hints = []
    monkeypatch.setattr(M, "get_function_hint", lambda line, **kw: hints.append(line) or marker("hint"))
    df = pd.DataFrame({"a": [1], "it's": [2]})
    out = M.columns(df, target="it's")
    assert hints == [f"vro.columns({DF_OLD}, target=\"it's\")"]
    buttons = find(out, lambda w: isinstance(w, widgets.Button))
    assert [b.description for b in buttons] == ["show 'a'", "show 'it's'"]
    out = M.columns(df, target="gone")
    (message,) = [t for t in texts(out) if "could not be shown" in t]
    assert "Target column gone is not included in the dataframe columns" in message


OBJECT_COLUMNS_WITH_MISSING_VALUES = {
    # values: (missing, unique) as the glimpse shows them; an object column's
    # missing markers are values of their own (their texts: None, nan, <NA>, NaT)
    "texts and a number": (["a", 1, "c", None, "a"], "1 (20.0%)", "4 (80.0%)"),
    "every marker": (["a", None, np.nan, pd.NA, pd.NaT, "b"], "4 (66.7%)", "6 (100.0%)"),
    "numbers": ([1, None, np.nan, 2.0, 1, 3], "2 (33.3%)", "5 (83.3%)"),
    "times": ([pd.Timestamp("2020-01-01"), pd.NaT, None, np.nan, pd.Timestamp("2020-01-02"),
               pd.Timestamp("2020-01-01")], "3 (50.0%)", "5 (83.3%)"),
    # (bytes count as their repr: b"a" is not the text "a")
    "bytes and lists": ([b"a", "a", None, [1], [1], pd.NA], "2 (33.3%)", "5 (83.3%)"),
    "bytes that are not UTF-8": ([b"\xff\x00", b"\xff\x00", "a", None], "1 (25.0%)", "3 (75.0%)"),
    "beyond the first sample": (["a", None, np.nan, "b"] * 2501, "5,002 (50.0%)", "4 (0.0%)"),
}


@pytest.mark.parametrize("values, missing, unique", list(OBJECT_COLUMNS_WITH_MISSING_VALUES.values()),
                         ids=list(OBJECT_COLUMNS_WITH_MISSING_VALUES))
def test_glimpse_counts_of_object_columns_with_missing_values(values, missing, unique):
    """The same counts on pandas 2 and 3 (pandas 3 dropped the markers from
    an object column's texts: "3 (60.0%)" for the first)."""
    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    df = pd.DataFrame({"o": pd.Series(values, dtype=object)})
    view = vro.glimpse(df)
    wait_for_asynchronous_calls()
    (row,) = find(view, lambda w: isinstance(w, M.GlimpseRow))
    assert row.loading is False
    shown = texts(row)
    assert shown[shown.index("object") + 1:] == [missing, unique]
