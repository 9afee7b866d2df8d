"""Relation plots of two columns (exploration module)."""
import datetime
import inspect
import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib._environment as environment
import vireolib.ovalis.__modules__ as M
from vireolib.config import get_option
from vireolib.ovalis import constants


@pytest.fixture(autouse=True)
def synchronous():
    environment.DEACTIVATE_ASYNC_CALLS = True


def raw(name):
    """The undecorated body of a module function (errors are not caught)."""
    return inspect.unwrap(getattr(M, name))


@pytest.fixture
def numbers():
    rng = np.random.default_rng(3)
    a = rng.normal(size=200)
    df = pd.DataFrame({"a": a, "b": a + rng.normal(scale=0.5, size=200),
                       "cls": np.where(a > 0.3, "hi", "lo"), "grp": rng.choice(["x", "y", "z"], 200)})
    df.loc[[0, 1], "a"] = np.nan
    df.loc[[2], "b"] = np.nan
    df.loc[[3], "cls"] = None
    return df


def slider_handlers_fire(slider, value):
    slider.value = value


# -------------------------------------------------------- density heatmaps ---
@pytest.mark.parametrize("name, label, frequencies", [("hexbin", "Count", False),
                                                      ("numeric_to_numeric_augplot", "Col. Freq.", True)])
def test_numeric_heatmap_structure_and_sliders(numbers, name, label, frequencies):
    box = raw(name)(numbers, "a", "b", kind="hex")
    assert isinstance(box, widgets.VBox)
    row, x_slider = box.children
    y_slider, fig = row.children
    assert isinstance(fig, go.FigureWidget)
    assert x_slider.orientation == "horizontal" and y_slider.orientation == "vertical"
    n = constants.DEFAULT_N_BINS
    assert x_slider.value == y_slider.value == n
    heatmap, top, right = fig.data
    assert np.asarray(heatmap.z).shape == (n, n)
    assert heatmap.xaxis in (None, "x") and top.xaxis == "x2" and top.yaxis == "y2" and right.xaxis == "x3"
    # the rows with a missing value in either column are left out everywhere
    complete = numbers[["a", "b"]].dropna()
    assert sum(top.y) == sum(right.x) == len(complete)
    z = np.nan_to_num(np.asarray(heatmap.z, dtype=float))
    if frequencies:
        assert np.allclose(z.sum(axis=0)[z.sum(axis=0) > 0], 1, atol=0.06)
        assert np.allclose(z, np.round(z, 2))
    else:
        assert z.sum() == len(complete)
    # empty cells are uncoloured, their hover text is built from zero
    empty = np.argwhere(np.isnan(np.asarray(heatmap.z, dtype=float)))[0]
    assert heatmap.hovertext[empty[0]][empty[1]].endswith(f"{label}: 0.0")

    right_before = list(right.x)
    x_slider.value = 5
    assert np.asarray(heatmap.z).shape == (n, 5) and len(top.x) == 5
    assert list(right.x) == right_before
    y_slider.value = 7
    assert np.asarray(heatmap.z).shape == (7, 5) and len(right.y) == 7 and len(top.x) == 5


def test_numeric_to_cat10_heatmap(numbers):
    box = raw("numeric_to_cat10_augplot")(numbers, "a", "grp", unused=1)
    fig, slider = box.children
    heatmap, top, right = fig.data
    assert list(heatmap.y) == ["x", "y", "z"] and list(right.y) == ["x", "y", "z"]
    assert slider.value == 10 and (slider.min, slider.max, slider.step) == (2, 100, 1)
    assert slider.readout_format == "d" and slider.description == "Bins"
    assert fig.layout.yaxis3.tickvals == ("", "", "")
    assert fig.layout.xaxis3.title.text == "Count" and fig.layout.yaxis.title.text == "grp"
    z = np.asarray(heatmap.z, dtype=float)
    # the first drawing has as many bins as the slider shows
    assert z.shape == (3, slider.value) and np.allclose(z, np.round(z, 2))
    assert sum(right.x) == numbers[["a", "grp"]].dropna().shape[0]
    right_before = list(right.x)
    slider.value = 4
    assert np.asarray(heatmap.z).shape == (3, 4) and len(top.x) == 4 and len(heatmap.hovertext[0]) == 4
    assert list(right.x) == right_before and fig.layout.yaxis3.tickvals == ("", "", "")


@pytest.mark.parametrize("low, high, n_bins", [
    (40.3, 170.9, 40), (0.0, 1.0, 10), (-1e-5, 1e-5, 40), (1e15, 1e15 + 400, 40), (-3.0, 3.0, 6),
    (0.0001, 0.0002, 50), (-1e300, 1e300, 4), (1e-310, 2e-310, 2), (-7.25, 123456.5, 99), (0.5, 0.5, 3),
])
def test_bins_are_labelled_as_pandas_cut_labels_them(low, high, n_bins):
    from vireolib.ovalis import utils

    values = pd.Series(np.linspace(low, high, 1000))
    bins, positions = utils._binned(values, n_bins)
    edges = utils._edges_of(values.to_numpy(), n_bins)
    expected = utils._cut(values, edges, include_lowest=True)
    assert bins == list(expected.cat.categories)
    assert (np.asarray(bins, dtype=object)[positions] == expected.to_numpy()).all()


def test_bins_too_narrow_to_label_apart_keep_one_label_each():
    """Values a few float steps apart: their bins' labels round alike at
    every precision, and each bin still has its label and its counts."""
    base = 64678939.17031046
    values = base + np.arange(6) * np.spacing(base)
    df = pd.DataFrame({"a": values, "b": values[::-1]})
    box = raw("hexbin")(df, "a", "b")
    fig = next(w for w in _walk(box) if isinstance(w, go.FigureWidget))
    heatmap, top, right = fig.data
    n = constants.DEFAULT_N_BINS
    assert len(heatmap.x) == len(top.x) == len(top.y) == n and np.asarray(heatmap.z).shape == (n, n)
    assert sum(top.y) == sum(right.x) == len(df) and len(heatmap.hovertext[0]) == n


ODD_NUMBERS = {
    # infinite values count in no bin; the bins span the finite values
    "infinite": (pd.DataFrame({"a": [1.0, np.inf, 2.0, -np.inf, 3.0, 4.0], "b": [1.0, 2.0, np.inf, 4.0, 5.0, 6.0],
                               "grp": list("xyxyxy")}), 4, (1.0, 4.0)),
    "float16": (pd.DataFrame({"a": np.array([1, 2, 3, 4], dtype="float16"), "b": np.array([4, 3, 2, 1], dtype="float16"),
                              "grp": list("xyxy")}), 4, (1.0, 4.0)),
}


@pytest.mark.parametrize("case", list(ODD_NUMBERS))
@pytest.mark.parametrize("name, y", [("hexbin", "b"), ("numeric_to_numeric_augplot", "b"),
                                     ("numeric_to_cat10_augplot", "grp")])
def test_heatmaps_of_odd_numbers(case, name, y):
    df, counted, (low, high) = ODD_NUMBERS[case]
    box = raw(name)(df, "a", y)
    fig = next(w for w in _walk(box) if isinstance(w, go.FigureWidget))
    heatmap, top, right = fig.data
    bins = [b for b in heatmap.hovertext[0]]
    assert len(bins) == constants.DEFAULT_N_BINS and sum(top.y) == counted
    assert top.x[0] == pytest.approx(low, abs=0.01) and "inf" not in " ".join(np.ravel(heatmap.hovertext))
    sliders = [w for w in _walk(box) if isinstance(w, widgets.IntSlider)]
    for slider in sliders:
        slider.value = 4
    assert len(top.x) == 4 and top.x[-1] < high


@pytest.mark.parametrize("name, y", [("hexbin", "b"), ("numeric_to_numeric_augplot", "b"),
                                     ("numeric_to_cat10_augplot", "grp")])
def test_heatmap_of_a_pair_without_complete_rows_says_so(name, y):
    df = pd.DataFrame({"a": [1.0, None, 3.0], "b": [None, 2.0, None], "grp": [None, "x", None]})
    view = getattr(M, name)(df, "a", y)
    texts = [w.value for w in _walk(view) if isinstance(w, widgets.HTML)]
    assert any(f"no row has a value in both 'a' and '{y}'" in t for t in texts)
    assert not any(isinstance(w, go.FigureWidget) for w in _walk(view))


# ------------------------------------------------------------------ scatter ---
@pytest.mark.parametrize("rows, sampled", [(100, False), (10_001, True)])
def test_scatter_samples_large_frames(rows, sampled):
    df = pd.DataFrame({"u": np.arange(rows, dtype=float), "v": np.arange(rows, dtype=float)})
    outlet = M.scatter(df, "u", "v", loading="ignored", extra=1)
    (sampler,) = outlet.children
    figures = [w for w in sampler.children if isinstance(w, go.FigureWidget)]
    texts = " ".join(getattr(w, "value", "") for w in sampler.children if isinstance(w, widgets.HTML))
    (fig,) = figures
    assert len(fig.data[0].x) == min(rows, 10_000)
    assert ("we randomly sampled 10,000 rows." in texts) == sampled
    assert fig.layout.width == 500 and fig.layout.height == 300 and fig.layout.hovermode == "closest"
    assert fig.layout.xaxis.title.text == "u" and fig.layout.yaxis.title.text == "v"


# ------------------------------------------------- numeric versus two classes ---
def test_numeric_to_cat2_share_histograms(numbers):
    df = numbers.assign(three=np.where(numbers["a"] > 1, "c", numbers["cls"]))
    box = raw("numeric_to_cat2_augplot")(df, "a", "three")
    fig, slider = box.children
    *shares, counts, bar = fig.data
    assert [t.name for t in shares] == ["c", "hi", "lo"]
    assert all(t.histfunc == "avg" for t in shares)
    assert list(bar.y) == ["c", "hi", "lo"]
    complete = df[["a", "three"]].dropna()
    assert list(bar.x) == [int((complete["three"] == c).sum()) for c in ["c", "hi", "lo"]]
    assert fig.layout.yaxis.title.text == "three (share in %)" and fig.layout.barmode == "stack"
    assert (slider.min, slider.max, slider.value) == (2, constants.MAX_N_BINS, 10)
    low, high = complete["a"].min(), complete["a"].max()

    def holds_every_value_in(n):
        # n bins (lower edge included) from the smallest value; the largest
        # lies inside the last one, not on its upper edge
        return all(t.xbins.start == low and abs(t.xbins.size - (high - low) / n) < 1e-5 * (high - low)
                   and low + (n - 1) * t.xbins.size < high < low + n * t.xbins.size
                   for t in [*shares, counts])

    assert holds_every_value_in(10)
    slider.value = 4
    assert holds_every_value_in(4)
    assert list(bar.x) == list(int((complete["three"] == c).sum()) for c in ["c", "hi", "lo"])


@pytest.mark.parametrize("same_y_axis, autorange", [(False, None), (True, "reversed")])
def test_cat2_to_numeric_side_by_side(numbers, same_y_axis, autorange):
    box = raw("cat2_to_numeric_augplot")(numbers, "cls", "a", same_y_axis=same_y_axis)
    slider, fig = box.children
    left, right, bar = fig.data
    assert (left.name, right.name) == ("hi", "lo") and right.xaxis == "x2"
    assert fig.layout.xaxis.autorange == autorange
    assert slider.orientation == "vertical"
    slider.value = 3
    assert left.ybins.size == right.ybins.size


def test_cat2_to_numeric_needs_two_classes():
    df = pd.DataFrame({"c": ["a", "a"], "n": [1.0, 2.0]})
    with pytest.raises(IndexError):
        raw("cat2_to_numeric_augplot")(df, "c", "n")


def test_boolean_classes_are_looked_up_by_label():
    df = pd.DataFrame({"n": [1.0, 2, 3, 4, 5], "flag": [True, False, False, False, True]})
    fig = raw("numeric_to_cat2_augplot")(df, "n", "flag").children[0]
    assert list(fig.data[-1].y) == [False, True] and list(fig.data[-1].x) == [3, 2]


# ----------------------------------------------------- split histograms ---
def test_stacked_histogram_keeps_appearance_order_when_classes_cannot_be_sorted():
    df = pd.DataFrame({"n": [1.0, 2, 3, np.nan], "c": ["b", 1, "a", "b"]})
    outlet = M.stacked_histogram(df, "n", "c")
    (fig,) = outlet.children
    assert [t.name for t in fig.data] == ["c b", "c 1", "c a"]
    assert fig.layout.barmode == "stack" and fig.layout.yaxis.title.text == "Count"
    with pytest.raises(TypeError):
        raw("compare_numeric_split_by_cat2")(df, "n", "c", outlet=widgets.VBox())


def test_compare_numeric_split_escapes_labels():
    df = pd.DataFrame({"<b>n": [1.0, 2, 3], "c": ["x", "y", "x"]})
    outlet = raw("compare_numeric_split_by_cat2")(df, "<b>n", "c", outlet=widgets.VBox())
    title, subtitle, fig = outlet.children
    assert "&lt;b&gt;n distributions compare if you split them by the c class?" in title.value
    assert fig.layout.barmode == "overlay" and [t.name for t in fig.data] == ["c x", "c y"]


# ----------------------------------------------------------- box / violin ---
@pytest.mark.parametrize("name, kind", [("boxplot", "box"), ("violin_plot", "violin")])
def test_box_and_violin(numbers, name, kind):
    box = getattr(M, name)(numbers, "grp", "a")
    fig = box.children[0].children[0]
    *groups, bar, total = fig.data
    assert [t.type for t in groups] == [kind] * 3 and total.type == kind
    assert [t.name for t in groups] == ["x", "y", "z"]
    assert sum(bar.y) == numbers["a"].notna().sum() == len(total.y)
    assert total.name == "a (total)" and fig.layout.xaxis.type == "category"
    assert (kind == "violin") == ("meanline" in groups[0].to_plotly_json())
    with pytest.raises(TypeError):
        raw(name)(numbers, "grp", "a", plot_type="box")


def test_box_plot_of_groups_that_cannot_be_sorted():
    df = pd.DataFrame({"g": ["b", 1, "b", 2.5], "n": [1.0, 2.0, 3.0, 4.0]})
    fig = raw("box_or_violin_plot")(df, "g", "n", plot_type="box")
    *groups, bar, total = fig.data
    assert [t.name for t in groups] == ["b", "1", "2.5"] and list(bar.y) == [2, 1, 1]


# ----------------------------------------------------------- drilldown ---
def select(grid, positions):
    """What the browser sends when the user selects lines of the grid."""
    grid._fire("selection_changed", {"name": "selection_changed", "old": [], "new": positions})


@pytest.fixture
def fake_grid(monkeypatch):
    """The grids that the views create (real grids, recorded)."""
    grids = []
    real = M.qgrid_widget

    def qgrid_widget(df, **kwargs):
        grids.append(real(df, **kwargs))
        return grids[-1]

    monkeypatch.setattr(M, "qgrid_widget", qgrid_widget)
    return grids


def test_uniques_table_and_subset(fake_grid):
    df = pd.DataFrame({"k": ["b", "a", "b", None, "it's"], "v": [1, 1, 2, 3, np.nan], "o": range(5)})
    grid, outlet = raw("cat_to_cat_uniques_table")(df, "k", "v", extra=1)
    overview = grid.get_changed_df()
    assert list(overview.columns) == ["k", "Unique values of v", "Subset row count"]
    assert overview.values.tolist() == [["a", 1, 1], ["b", 2, 2], ["it's", 0, 1]]
    assert "Click on a row" in outlet.children[0].value
    select(grid, [])
    assert "Click on a row" in outlet.children[0].value
    select(grid, [2, 1])
    header, tabs = outlet.children
    expression = "df[df['k'].isin([\"it's\", 'b'])]"
    import html
    assert header.value == "<h3>Selected subset:</h3><br>" + html.escape(expression)
    # the expression is valid code that selects the subset
    assert eval(expression, {"df": df}).index.tolist() == [0, 2, 4]


DRILLDOWN_COLUMNS = {
    "dates": pd.Series(pd.to_datetime(["2020-01-02", "2020-01-01", None, "2020-01-02"])).dt.date,
    "timestamps": pd.to_datetime(["2020-01-02", "2020-01-01 10:00:00.000001", None, "2020-01-02"], format="ISO8601"),
    "zoned": pd.to_datetime(["2020-01-02", "2020-01-01", None, "2020-01-02"]).tz_localize("Europe/Berlin"),
    "timedeltas": pd.to_timedelta(["1 days", "2 hours", None, "1 days"]),
    "python times": pd.Series([datetime.timedelta(days=1, microseconds=5), datetime.datetime(2020, 1, 1, 12),
                               None, datetime.timedelta(days=1, microseconds=5)], dtype=object),
    "infinite": [np.inf, -np.inf, np.nan, np.inf],
    "missing inside": pd.Series([(1, pd.NaT), ("a", None), None, (1, pd.NaT)], dtype=object),
    "numpy objects": pd.Series([np.int64(3), np.float64(2.5), None, np.str_("x")], dtype=object),
    "mixed": pd.Series([1, "a", None, 1], dtype=object),
    "periods": pd.Series([pd.Period("2020-01-06", "W"), pd.Period("2020Q2", "Q"), None, pd.Period("2020-01-06", "W")]),
    "intervals": pd.cut(pd.Series(pd.to_datetime(["2020-01-01", "2020-03-01", None, "2020-01-02"])), 2),
    "times": pd.Series(pd.to_datetime(["2020-01-01 10:00:00.000005", "2020-01-01 11:00", None,
                                       "2020-01-01 10:00:00.000005"], format="ISO8601")).dt.time,
    "complex": [complex(np.inf, 1), 2j, complex(np.nan, np.nan), complex(np.inf, 1)],
}


@pytest.mark.parametrize("column", list(DRILLDOWN_COLUMNS))
def test_drilldown_code_runs_with_only_pandas_and_selects_the_rows_shown(fake_grid, monkeypatch, column):
    import html
    import json
    import pickle
    import tempfile

    from vro_testing import run_handed_out_code

    shown = []
    real_preview = M.preview
    monkeypatch.setattr(M, "preview", lambda frame, **kwargs: (shown.append(frame), real_preview(frame))[1])
    label = pd.Timestamp("2021-05-05")  # a label that is not a text either
    df = pd.DataFrame({label: DRILLDOWN_COLUMNS[column], "v": [1, 2, 3, 4]})
    grid, outlet = raw("cat_to_cat_uniques_table")(df, label, "v")
    expressions = []
    for position in range(len(grid.get_changed_df())):
        select(grid, [position])
        header, tabs = outlet.children
        tabs.selected_index = 1  # the raw rows
        expressions.append(html.unescape(header.value.split("<br>", 1)[1]))
    assert len(shown) == len(expressions) >= 2
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump(df, file)
    code = (
        "import json, sys, pandas as pd\n"
        "df = pd.read_pickle(sys.argv[1])\n"
        "print(json.dumps([eval(e, {'pd': pd, 'df': df}).index.tolist() for e in json.loads(sys.argv[2])]))\n"
    )
    result = run_handed_out_code(code, file.name, json.dumps(expressions))
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == [frame.index.tolist() for frame in shown]


def test_uniques_table_of_a_column_mixing_numbers_and_texts(fake_grid):
    df = pd.DataFrame({"m": pd.Series(["b", 1, 2.5, None, "b", 1], dtype=object), "v": [1, 2, 3, 4, 5, 5]})
    grid, outlet = raw("cat_to_cat_uniques_table")(df, "m", "v")
    # in order of first appearance, as such values cannot be sorted
    assert grid.get_changed_df().values.tolist() == [["b", 2, 2], [1, 2, 2], [2.5, 1, 1]]
    select(grid, [0])
    assert "df[df['m'].isin(['b'])]" in outlet.children[0].value.replace("&#x27;", "'")


def test_numeric_drilldown_bins_a_copy(fake_grid):
    df = pd.DataFrame({"n": np.arange(20, dtype=float), "v": list("ab") * 10})
    slider, outlet = raw("numeric_to_cat_drilldown")(df, "n", "v")
    bins = slider.children[0]
    assert (bins.description, bins.min, bins.max, bins.step, bins.value) == ("bins", 2, 100, 1, 10)
    assert "binned n" not in df.columns
    assert len(fake_grid[-1].get_changed_df()) == 10
    slider.children[0].value = 2
    assert len(fake_grid[-1].get_changed_df()) == 2
    select(fake_grid[-1], [0])
    table_box = outlet.children[0]
    assert any("Selected subset:" == getattr(w, "value", "").replace("<h3>", "").replace("</h3>", "")
               for w in _walk(table_box))


def test_numeric_drilldown_builds_one_table_per_bin_count(fake_grid, monkeypatch):
    df = pd.DataFrame({"n": np.arange(20, dtype=float), "v": list("ab") * 10})
    slider, outlet = raw("numeric_to_cat_drilldown")(df, "n", "v")
    assert len(fake_grid) == 1 and outlet.children[0].children[0] is fake_grid[0]
    slider.children[0].value = 3
    assert len(fake_grid) == 2 and len(fake_grid[-1].get_changed_df()) == 3

    def failing(*args, **kwargs):
        raise ValueError("no table")

    # a later table's failure shows in place of the table; the slider stays
    monkeypatch.setattr(M, "cat_to_cat_uniques_table", failing)
    slider.children[0].value = 4
    (notice,) = outlet.children
    assert "This view could not be shown" in notice.value and "no table" in notice.value
    # the first table's failure is the view's own: shown where the view goes
    view = M.numeric_to_cat_drilldown(df, "n", "v")
    assert "This view could not be shown" in view.children[0].value and "no table" in view.children[0].value


@pytest.mark.parametrize("dtype", ["float64", "float16"])
def test_numeric_drilldown_bins_the_finite_values(fake_grid, dtype):
    df = pd.DataFrame({"n": np.array([0.0, np.inf, 10.0, -np.inf, 5.0, np.nan], dtype=dtype), "v": list("abcdef")})
    slider, outlet = raw("numeric_to_cat_drilldown")(df, "n", "v")
    overview = fake_grid[-1].get_changed_df()
    assert len(overview) == 10 and overview["Subset row count"].sum() == 3
    assert overview["binned n"].iloc[0].left == 0 and overview["binned n"].iloc[-1].right > 10


@pytest.mark.parametrize("values, dtype", [([-100, 0, 100, 7], "int8"), ([0, 255, 3, 7], "uint8"),
                                           ([-100, None, 100, 7], "Int64"), ([-1.5, None, 100, np.inf], "Float32")])
def test_numeric_drilldown_counts_every_value_of_sized_numbers(fake_grid, values, dtype):
    df = pd.DataFrame({"n": pd.array(values, dtype=dtype), "v": list("abcd")})
    slider, outlet = raw("numeric_to_cat_drilldown")(df, "n", "v")
    overview = fake_grid[-1].get_changed_df()
    finite = pd.Series(values, dtype=float).pipe(lambda s: s[np.isfinite(s)])
    assert overview["Subset row count"].sum() == len(finite)
    assert overview["binned n"].iloc[-1].right > finite.max()


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


# ------------------------------------------------------------ top N ---
def test_downsample_keeps_top_values(monkeypatch):
    monkeypatch.setattr(M, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 2)
    df = pd.DataFrame({"c": ["a", "a", "a", "b", "b", "c", None], "y": [1, 2, None, 4, 5, 6, 7]})
    seen = {}

    def base_plot(frame, x, y, **kwargs):
        seen.update(frame=frame, kwargs=kwargs)
        return widgets.HTML("plot")

    hint, plot = raw("cat300_downsample_cat10_plot")(base_plot, df, "c", "y", k=1)
    assert seen["frame"].index.tolist() == [0, 1, 2, 3, 4] and seen["kwargs"] == {"k": 1}
    assert hint.value.endswith("we filtered the 2 most common values of 'c'")
    assert plot.value == "plot"


HOSTILE_NUM, HOSTILE_CAT = "<script>n'\"\\", "<img src=x>c\n"
# labels that are not texts: they reach titles and trace names as text and
# select their columns as themselves
TUPLE_NUM, TUPLE_CAT = ("n", 1), ("c", 2)


@pytest.mark.parametrize("labels", [(HOSTILE_NUM, HOSTILE_CAT), (TUPLE_NUM, TUPLE_CAT)], ids=["texts", "tuples"])
@pytest.mark.parametrize("name, columns", [
    ("hexbin", (HOSTILE_NUM, "b")),
    ("scatter", (HOSTILE_NUM, "b")),
    ("numeric_to_numeric_augplot", ("b", HOSTILE_NUM)),
    ("numeric_to_cat10_augplot", (HOSTILE_NUM, HOSTILE_CAT)),
    ("numeric_to_cat2_augplot", (HOSTILE_NUM, HOSTILE_CAT)),
    ("cat2_to_numeric_augplot", (HOSTILE_CAT, HOSTILE_NUM)),
    ("stacked_histogram", (HOSTILE_NUM, HOSTILE_CAT)),
    ("compare_numeric_split_by_cat2", (HOSTILE_NUM, HOSTILE_CAT)),
    ("boxplot", (HOSTILE_CAT, HOSTILE_NUM)),
    ("cat_to_cat_uniques_table", (HOSTILE_CAT, HOSTILE_NUM)),
    ("numeric_to_cat_drilldown", (HOSTILE_NUM, HOSTILE_CAT)),
])
def test_hostile_labels_build_and_stay_escaped(numbers, name, columns, labels):
    df = numbers.dropna(subset=["cls"])
    df.columns = pd.Index([labels[0], "b", labels[1], "grp"], tupleize_cols=False)
    columns = tuple(dict(zip((HOSTILE_NUM, HOSTILE_CAT), labels)).get(c, c) for c in columns)
    view = getattr(M, name)(df, *columns)
    widgets_ = list(_walk(view))
    assert not any("could not be shown" in getattr(w, "value", "") for w in widgets_
                   if isinstance(w, widgets.HTML))
    assert any(isinstance(w, go.FigureWidget) or hasattr(w, "get_changed_df") for w in widgets_)
    for w in widgets_:
        if isinstance(w, widgets.HTML):
            assert "<script>" not in w.value and "<img" not in w.value
        if isinstance(w, go.FigureWidget):
            for trace in w.data:
                for row in getattr(trace, "hovertext", None) or []:
                    assert all("<script>" not in text for text in np.ravel(row))


@pytest.mark.parametrize("x, y, notice", [("inf", "half", False), ("half", "inf", False), ("odd", "even", True),
                                           ("half", "many", False), ("inf", "many", False)])
def test_relation_view_of_odd_numbers_on_the_worker(x, y, notice):
    """Every page of the pair's view, opened as a user would with the
    background worker on, shows its plot (or the notice) and no error."""
    rng = np.random.default_rng(7)
    n = 60
    df = pd.DataFrame({"inf": np.where(np.arange(n) % 9 == 0, np.inf, rng.normal(size=n)),
                       "half": rng.normal(size=n).astype("float16"),
                       "odd": np.where(np.arange(n) % 2 == 1, rng.normal(size=n), np.nan),
                       "even": np.where(np.arange(n) % 2 == 0, rng.normal(size=n), np.nan),
                       "many": [f"v{i % 25}" for i in range(n)]})
    df.loc[3, "inf"] = -np.inf
    view, texts = _every_page_on_the_worker(df, x, y)
    assert not any("could not be shown" in t for t in texts)
    assert any("There is nothing to plot" in t for t in texts) == notice
    assert notice or any(isinstance(w, go.FigureWidget) for w in _walk(view))


def _every_page_on_the_worker(df, x, y, entry="plot", **kwargs):
    """The relation view of x and y (from `vro.plot`, or the user function
    `entry`) with every tab opened, as a user would with the background
    worker on, and the texts it shows."""
    import vireolib
    from vireolib.helper import wait_for_asynchronous_calls

    environment.DEACTIVATE_ASYNC_CALLS = False
    view = getattr(vireolib, entry)(df, x, y, **kwargs)
    wait_for_asynchronous_calls()
    for tabs in [w for w in _walk(view) if isinstance(w, widgets.Tab)]:
        for position in range(len(tabs.children)):
            tabs.selected_index = position
            wait_for_asynchronous_calls()
    return view, [w.value for w in _walk(view) if isinstance(w, widgets.HTML)]


@pytest.mark.parametrize("y, seed", [("v", 42), ("v", 2**32 - 1), ("kind", 0)])
def test_pair_view_shows_the_rows_of_dataframe_sample(y, seed):
    """A pair's view of a large frame shows the rows its exported code
    draws, `df.sample(n=..., random_state=seed)`, in the frame's order."""
    from vireolib.config import set_option
    from vireolib.ovalis.base import RowsSampler

    rows = 70_001
    rng = np.random.default_rng(4)
    df = pd.DataFrame({"u": rng.normal(size=rows), "v": rng.normal(size=rows),
                       "kind": rng.choice(["a", "b", "c"], rows)}, index=rng.permutation(rows) * 3)
    set_option("global.random_seed", seed)
    view, _ = _every_page_on_the_worker(df, "u", y)
    samplers = [w for w in _walk(view) if isinstance(w, RowsSampler)]
    limit = get_option("plotly.row_limit")
    drawn = df.index.get_indexer(df.sample(n=limit, random_state=seed).index)
    assert samplers and all(list(s.sample.index) == list(df.index[np.sort(drawn)]) for s in samplers)


HUGE = np.finfo(float).max


@pytest.mark.parametrize("x, y, df", [
    ("x", "y", pd.DataFrame({"x": [-1e308, 0.0, 1e308], "y": [1.0, 2.0, 3.0]})),
    ("y", "x", pd.DataFrame({"x": [-HUGE, HUGE], "y": [1.0, 2.0]})),
    ("x", "y", pd.DataFrame({"x": [-HUGE, HUGE, *np.linspace(0, 1, 38)], "y": list("abcdefghij") * 4})),
    ("x", "y", pd.DataFrame({"x": [-HUGE, HUGE, *np.linspace(0, 1, 38)], "y": list("ab") * 20})),
    ("x", "y", pd.DataFrame({"x": [-HUGE, HUGE, np.inf, *np.linspace(0, 1, 57)], "y": [f"v{i % 25}" for i in range(60)]})),
])
def test_relation_view_of_numbers_whose_range_overflows_a_float(x, y, df):
    """Bins spanning (almost) every float have finite edges: every page shows."""
    view, texts = _every_page_on_the_worker(df, x, y)
    assert not any("could not be shown" in t for t in texts)
    traces = [t for w in _walk(view) if isinstance(w, go.FigureWidget) for t in w.data]
    edges = [[*t.x, *(v for v in t.y if not isinstance(v, str))] for t in traces if t.type == "heatmap"]
    edges += [[b.start, b.end, b.size] for t in traces if t.type == "histogram"
              for b in (t.xbins, t.ybins) if b.size is not None]
    assert all(np.isfinite(np.asarray(e, dtype=float)).all() for e in edges)
    assert all("nan" not in str(t.hovertext) for t in traces)


@pytest.mark.parametrize("name, labels", [("df", ["flag", "k"]), ("sales", ["flag", "k"]),
                                           ("df", [0, False])])  # (pandas finds both columns by False)
def test_drilldown_code_of_a_sampled_pair_view_selects_the_rows_shown(fake_grid, monkeypatch, name, labels):
    import html

    import vireolib as vro
    from vireolib.helper import wait_for_asynchronous_calls
    from vro_testing import find_widgets

    environment.DEACTIVATE_ASYNC_CALLS = False
    shown = []
    real_preview = M.preview
    monkeypatch.setattr(M, "preview", lambda frame, **kwargs: (shown.append(frame), real_preview(frame))[1])
    rng = np.random.default_rng(2)
    df = pd.DataFrame({"flag": rng.choice(["yes", "no"], 20_000), "k": [f"k{i}" for i in rng.integers(0, 200, 20_000)]})
    df.columns = pd.Index(labels, dtype=object)
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"other": 1, name: df})
    view = vro.plot(df, *labels)
    wait_for_asynchronous_calls()
    (grid,) = [g for g in fake_grid if "Subset row count" in g.get_changed_df().columns]
    select(grid, [1])
    (header,) = find_widgets(view, lambda w: getattr(w, "value", "").startswith("<h3>Selected subset:"))
    (box,) = find_widgets(view, lambda w: header in getattr(w, "children", ()))
    box.children[1].selected_index = 1  # the raw rows
    # a fresh kernel that holds the user's frame only
    *statements, expression = [html.unescape(line) for line in header.value.split("<br>")[1:]]
    namespace = {name: df}
    exec("\n".join(statements), namespace)  # noqa: S102
    assert sorted(eval(expression, namespace).index) == sorted(shown[-1].index)  # noqa: S307


# ------------------------------------------- every pair draws, valid JSON ---
@pytest.fixture
def kernel_comms(monkeypatch):
    """Widget comms that pack every message as the kernel does (with
    jupyter_client's JSON packer, which warns into the cell about a message
    that is no valid JSON, e.g. one holding NaN); the packed messages."""
    import ipywidgets.comm
    from comm.base_comm import BaseComm
    from jupyter_client.session import json_packer

    sent = []

    class KernelComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            sent.append(json_packer({"data": data or {}, "comm_id": self.comm_id, **keys}))

    # where widgets take their comms from (with an ipykernel older than 6.18 it
    # is not the comm package's create_comm)
    monkeypatch.setattr(ipywidgets.comm, "create_comm", KernelComm)
    return sent


def _pair_with_sliders_moved_on_the_worker(df, x, y, slider_value, **kwargs):
    """The pair's view with every page opened, then every bin slider of its
    two relation pages moved to `slider_value` (and each line of its
    drilldown tables selected), as a user would with the background worker
    on; the view, the texts it shows and every warning given meanwhile."""
    import warnings

    from vireolib.helper import wait_for_asynchronous_calls

    grids = []
    real = M.qgrid_widget

    def qgrid_widget(frame, **options):
        grids.append(real(frame, **options))
        return grids[-1]

    with pytest.MonkeyPatch.context() as patch, warnings.catch_warnings(record=True) as caught:
        patch.setattr(M, "qgrid_widget", qgrid_widget)
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        view, _ = _every_page_on_the_worker(df, x, y, **kwargs)
        pair_pages = next(w for w in _walk(view) if isinstance(w, widgets.Tab)).children[:2]
        for slider in [w for page in pair_pages for w in _walk(page) if isinstance(w, widgets.IntSlider)]:
            slider.value = slider_value
            wait_for_asynchronous_calls()
        # the numeric drilldown shows a line per bin
        for grid in [g for g in grids if any(w is g for w in _walk(view))]:
            if str(grid.get_changed_df().columns[0]).startswith("binned "):
                assert len(grid.get_changed_df()) == slider_value
        for grid in [g for g in grids if any(w is g for w in _walk(view))]:
            for line in range(len(grid.get_changed_df())):
                shown = {id(w) for w in _subset_headers(view)}
                grid._handle_grid_msg(grid, {"type": "selection_changed", "rows": [line]})
                wait_for_asynchronous_calls()
                assert {id(w) for w in _subset_headers(view)} - shown
    return view, [w.value for w in _walk(view) if isinstance(w, widgets.HTML)], caught


def _subset_headers(view):
    return [w for w in _walk(view) if isinstance(w, widgets.HTML) and "Selected subset:" in w.value]


_rng = np.random.default_rng(11)
TEXTS_300 = [f"v{i % 30}" for i in range(200)]
ODD_PAIRS = {
    # empty heatmap cells are sent as JSON null, not NaN
    "numbers": (pd.DataFrame({"a": _rng.normal(size=200), "b": _rng.gamma(1.0, size=200)}), "a", "b", {}),
    # bins of large sequential integers, narrower than the float spacing there
    "10**18 + i, numbers": (pd.DataFrame({"a": 10**18 + np.arange(200), "b": _rng.normal(size=200)}), "a", "b", {}),
    "10**18 + i, texts": (pd.DataFrame({"a": 10**18 + np.arange(200), "b": TEXTS_300}), "a", "b", {}),
    "10**17 + i, numbers": (pd.DataFrame({"a": 10**17 + np.arange(200), "b": _rng.normal(size=200)}), "a", "b", {}),
    "10**17 + i, texts": (pd.DataFrame({"a": 10**17 + np.arange(200), "b": TEXTS_300}), "a", "b", {}),
    "lists, numbers": (pd.DataFrame({"a": [["a", "b"], ["c"], []] * 10, "b": np.arange(30.0)}), "a", "b", {}),
    "lists, texts": (pd.DataFrame({"a": [["a", "b"], ["c"], [], None] * 50, "b": TEXTS_300}), "a", "b", {}),
    "denormal, numbers": (pd.DataFrame({"a": [5e-324, *_rng.random(59)], "b": _rng.random(60)}), "a", "b", {}),
    "denormal, texts": (pd.DataFrame({"a": [5e-324, *_rng.random(199)], "b": TEXTS_300}), "a", "b", {}),
    "float16 groups": (pd.DataFrame({"h": (np.arange(200) % 40).astype("float16") / 8, "b": TEXTS_300}), "h", "b",
                       {"x_not_numeric": True}),
    # vro.plot takes no column None: the pair chooser opens it
    "label None": (pd.DataFrame({None: TEXTS_300, "b": [f"w{i % 45}" for i in range(200)]}), None, "b",
                   {"entry": "bivariate_plot"}),
    "label None, numbers": (pd.DataFrame({None: TEXTS_300, "b": _rng.normal(size=200)}), None, "b",
                            {"entry": "bivariate_plot"}),
    "label NaN, texts": (pd.DataFrame({"k": TEXTS_300, "m": [f"w{i % 45}" for i in range(200)]})
                         .set_axis([1.5, np.nan], axis=1), 1.5, np.nan, {}),
    "texts, label NaN": (pd.DataFrame({"k": TEXTS_300, "m": [f"w{i % 45}" for i in range(200)]})
                         .set_axis([1.5, np.nan], axis=1), np.nan, 1.5, {}),
}


@pytest.mark.shares("cases")
@pytest.mark.parametrize("case", list(ODD_PAIRS))
def test_every_pair_draws_on_the_worker_without_a_warning(kernel_comms, case):
    """Every page of the pair, every bin count of its sliders and every line
    of its drilldown tables show without an error, and no warning reaches
    the cell (the messages to the browser are valid JSON)."""
    df, x, y, options = ODD_PAIRS[case]
    view, texts, caught = _pair_with_sliders_moved_on_the_worker(df, x, y, constants.MAX_N_BINS, **options)
    assert not any("could not be shown" in t for t in texts)
    assert [str(w.message) for w in caught] == []
    figures = [w for w in _walk(view) if isinstance(w, go.FigureWidget)]
    assert kernel_comms and (figures or any(hasattr(w, "get_changed_df") for w in _walk(view)))
    for trace in [t for f in figures for t in f.data if t.type == "heatmap"]:
        numbers = [v for v in trace.x if not isinstance(v, str)]
        assert (np.diff(np.asarray(numbers, dtype=float)) > 0).all()


def test_a_pair_of_a_long_frame_converts_only_the_rows_it_shows(monkeypatch):
    """Lists in a text column beyond the first rows that tell its kind: the
    pair's pages show them as texts, and no pass over the values of the whole
    frame looks for them (the views convert their row sample)."""
    rows = 10_500
    texts = [f"v{i % 60}" for i in range(rows - 500)] + [["l", i % 7] for i in range(500)]
    df = pd.DataFrame({"a": texts, "b": np.arange(rows) % 13 * 1.5})
    converted = []
    real = M.with_hashable_values
    monkeypatch.setattr(M, "with_hashable_values", lambda frame, labels: converted.append(len(frame))
                        or real(frame, labels))
    view, shown = _every_page_on_the_worker(df, "a", "b")
    assert not any("could not be shown" in t for t in shown)
    assert converted and max(converted) <= get_option("plotly.row_limit") < rows


@pytest.mark.parametrize("y", ["updated", "text"])
def test_values_over_time_count_the_lines_drawn(kernel_comms, y):
    """A datetime column against another datetime column or a text column of
    many values: the 20 most frequent values (equally frequent ones in text
    order) are drawn, each with its rows per point in time, as the full table
    of counts has them; a missing value is no value."""
    import warnings

    rng = np.random.default_rng(5)
    created = pd.Timestamp("2021-03-01") + pd.to_timedelta(rng.integers(0, 50, 300), unit="h")
    df = pd.DataFrame({"created": created,
                       "updated": created + pd.to_timedelta(rng.integers(0, 40, 300), unit="min"),
                       "text": [f"t{i}" for i in rng.integers(0, 60, 300)]})
    df.loc[[3, 7], "updated"] = pd.NaT
    df.loc[[5], "text"] = None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        view, texts = _every_page_on_the_worker(df, "created", y)
    assert not any("could not be shown" in t for t in texts) and [str(w.message) for w in caught] == []
    first_page = next(w for w in _walk(view) if isinstance(w, widgets.Tab)).children[0]
    figure = next(w for w in _walk(first_page) if isinstance(w, go.FigureWidget))
    expected = pd.crosstab(df["created"], df[y].dropna().astype(str))
    frequencies = expected.sum().reset_index(name="rows").set_axis(["value", "rows"], axis=1)
    expected = expected[frequencies.sort_values(["rows", "value"], ascending=[False, True])["value"][:20]]
    assert [trace.name for trace in figure.data] == list(expected.columns)
    for trace in figure.data:
        # the points in time reach the browser as date texts
        assert all(isinstance(t, str) for t in trace.x)
        assert pd.DatetimeIndex(pd.to_datetime(list(trace.x), format="ISO8601")).equals(pd.DatetimeIndex(expected.index))
        assert list(trace.y) == expected[trace.name].tolist()


@pytest.mark.parametrize("dtype", ["float64", "Int64"])
def test_numbers_over_time_reach_the_browser_as_json(kernel_comms, dtype):
    import warnings

    df = pd.DataFrame({"when": pd.date_range("2021-03-01", periods=6, freq="D", tz="Europe/Berlin"),
                       "n": pd.array([1, None, 3, 4, None, 6], dtype=dtype)})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        view, texts = _every_page_on_the_worker(df, "when", "n")
    assert not any("could not be shown" in t for t in texts) and [str(w.message) for w in caught] == []
    line = next(w for w in _walk(view) if isinstance(w, go.FigureWidget)).data[0]
    # wall-clock times, as plotly shows a zoned column
    assert all(isinstance(t, str) for t in line.x)
    assert pd.DatetimeIndex(pd.to_datetime(list(line.x), format="ISO8601")).equals(pd.DatetimeIndex(df["when"].dt.tz_localize(None)))
    assert np.array_equal(np.asarray(line.y, dtype=float), [1, np.nan, 3, 4, np.nan, 6], equal_nan=True)
