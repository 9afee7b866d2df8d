"""Predictive power scores, score heatmaps, predictors list and correlations."""
import inspect
import html
import re
import types

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest
from plotly.callbacks import Points

import vireolib
import vireolib.viz
import vireolib._environment as environment
import vireolib.ovalis.__modules__ as M
from vireolib.config import set_option

from score_reference import tree_score


@pytest.fixture(autouse=True)
def synchronous():
    environment.DEACTIVATE_ASYNC_CALLS = True


def raw(name):
    """The undecorated body of a module function (errors are not caught)."""
    return inspect.unwrap(getattr(M, name))


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def html_texts(widget):
    return [w.value for w in walk(widget) if isinstance(w, widgets.HTML)]


@pytest.fixture
def df():
    rng = np.random.default_rng(5)
    a = rng.normal(size=120)
    return pd.DataFrame({"a": a, "b": 3 * a + rng.normal(scale=0.1, size=120),
                         "noise": rng.normal(size=120), "cls": np.where(a > 0, "p", "n")})


class FakeAgx:
    """Records the score calls; scores come from a table {(x, y): value}."""

    def __init__(self, scores=None, invalid=()):
        self.calls, self.scores, self.invalid = [], scores or {}, set(invalid)

    def score(self, df, x, y, **kwargs):
        self.calls.append((x, y, kwargs))
        valid = x not in self.invalid
        value = self.scores.get((x, y), 0.5) if valid else kwargs.get("invalid_score", 0)
        return {"x": x, "y": y, "augurix": value, "case": "regression", "is_valid_score": valid,
                "model_score": 1.0, "metric": "mean absolute error", "baseline_score": 2.0}

    def score_pairs(self, df, pairs, **kwargs):
        labels = list(df.columns)
        for feature, target in pairs:
            yield self.score(df, labels[feature], labels[target], **kwargs)


@pytest.fixture
def fake_agx(monkeypatch):
    fake = FakeAgx()
    monkeypatch.setattr(M, "agx", fake)
    return fake


class Progress:
    def __init__(self):
        self.values = []

    def __setattr__(self, name, value):
        if name == "value":
            self.values.append(value)
        object.__setattr__(self, name, value)


# ------------------------------------------------------ score features ---
def test_score_features_ranked_with_progress_and_seed(fake_agx):
    fake_agx.scores = {("a", "t"): 0.2, ("b", "t"): 0.9, ("c", "t"): 0.2, ("t", "t"): 1}
    set_option("global.random_seed", 17)
    progress = Progress()
    frame = pd.DataFrame(columns=["a", "b", "c", "t"])
    records = M.augurix_score_features(frame, "t", progress=progress, other=1)
    assert records == [{"score": 1, "feature": "t"}, {"score": 0.9, "feature": "b"},
                       {"score": 0.2, "feature": "a"}, {"score": 0.2, "feature": "c"}]
    assert progress.values == [0, 0.25, 0.5, 0.75]
    assert all(kw == {"invalid_score": 0, "random_seed": 17, "catch_errors": True}
               for _, _, kw in fake_agx.calls)
    assert M.augurix_score_features(pd.DataFrame(), "t", progress=progress) == []
    assert progress.values == [0, 0.25, 0.5, 0.75]


def test_real_scores_are_repeatable(df):
    first = M.augurix_score_features(df, "b")
    assert first[0]["feature"] == "b" and first[1]["feature"] == "a"
    assert first == M.augurix_score_features(df, "b")


LINK = '<a href="{}" target="_blank" rel="noopener noreferrer">AGX</a>'


@pytest.mark.parametrize("record, sentence", [
    ({"case": "regression", "x": "age", "y": "fare", "augurix": 0.4567, "model_score": 12.3,
      "metric": "mean absolute error", "baseline_score": 15},
     "age predicts fare with 0.457 {link} (12.300 mean absolute error with 15.000 baseline) "),
    ({"case": "predict_itself"}, ""),
    ({"case": "feature_is_id", "x": 3, "y": 7}, "3 cannot predict 7 because 3 is an ID column"),
    ({"case": "target_is_id", "x": 3, "y": 7}, "3 cannot predict 7 because 7 is an ID column"),
    ({"case": "target_is_constant", "y": "t"},
     "t can always be predicted perfectly because it only has a single value"),
    ({"case": "other", "x": "<x>", "y": "y", "augurix": 1}, "&lt;x&gt; predicts y with 1.000 {link} (other) "),
])
def test_model_score_sentence(record, sentence):
    link = LINK.format(html.escape(M.AUGURIX_REPO_LINK))
    assert M.model_score_sentence(record) == sentence.format(link=link)
    assert M.model_score_sentence(types.MappingProxyType(record)) == sentence.format(link=link)


class _Unreadable:
    """A value that a score cannot read: hashing it fails."""

    def __hash__(self):
        raise RuntimeError("cannot be read")


def test_html_statement_valid_and_invalid(df):
    valid = raw("_model_score_html_statement")(df, "b", feature="a")
    assert valid.value.startswith("a predicts b with ")
    broken = df.assign(**{"<l>": [_Unreadable() for _ in range(len(df))]})
    invalid = raw("_model_score_html_statement")(broken, "b", feature="<l>")
    assert invalid.value == "<p>We could not compute a score for '&lt;l&gt;' predicting 'b'</p>"


# ------------------------------------------------- shared score heatmap ---
@pytest.fixture
def plot_calls(monkeypatch):
    calls = []

    def plot(df, x=None, y=None, **kwargs):
        calls.append((x, y, kwargs))
        return widgets.HTML(f"{x} vs {y}")

    monkeypatch.setattr(M, "plot", plot)
    return calls


def click(fig, x, y):
    trace = fig.data[0]
    trace._dispatch_on_click(Points(point_inds=[0], xs=[x], ys=[y], trace_name="", trace_index=0), None)


@pytest.mark.parametrize("columns, expected", [
    ([], [("3", "7"), ("4", "8")]),  # labels that name no column: their text form
    ([3, 4, 7, 8], [(3, 7), (4, 8)]),  # integer column labels select their columns
])
def test_heatmap_click_shows_pair_in_compare_box(plot_calls, columns, expected):
    compare = widgets.VBox()
    outlet = M.bivariate_scores_heatmap([3, 4], [7, 8], [[1, 2], [3, 4]], df=pd.DataFrame(columns=columns),
                                        compare_outlet=compare, framekeeper="fk")
    (fig,) = outlet.children
    assert fig.layout.xaxis.title.text == "features" and fig.layout.yaxis.title.text is None
    assert fig.data[0].zmin is None and fig.layout.height == 300
    click(fig, 3, 7)
    click(fig, 4, 8)
    assert plot_calls == [(*pair, {"framekeeper": "fk"}) for pair in expected]
    assert [w.value for w in compare.children] == ["4 vs 8"]


# ---------------------------------------------------------------- patterns ---
def test_score_table_and_coordinates(fake_agx):
    fake_agx.scores = {(f, t): float(f"0.{i}{j}") for i, t in enumerate("abc", 1) for j, f in enumerate("abc", 1)}
    frame = pd.DataFrame(columns=list("abcd"))
    progress = Progress()
    table = M._scores_for_augurix_scores_heatmap_(frame, df_column_indices=["a", "b", "c"], progress=progress)
    assert [r["target"] for r in table] == ["a", "b", "c"]
    assert [[s["feature"] for s in r["scores"]] for r in table] == [["a", "b", "c"]] * 3
    assert progress.values == [0, 1 / 3, 2 / 3]
    # only the shown cells are scored: the column "d" that was not chosen is not
    assert sorted(c[:2] for c in fake_agx.calls) == sorted((f, t) for f in "abc" for t in "abc")
    x, y, z = M._coordinates_for_augurix_scores_heatmap_(frame, table, df_column_indices=["a", "b", "c"])
    assert x == ["a", "b", "c"] and y == ["c", "b", "a"]
    assert z[0] == [0.31, 0.32, 0.33] and z[-1] == [0.11, 0.12, 0.13]


def test_patterns_renders_after_choice(df, plot_calls):
    box = M.patterns(df, "ignored", framekeeper=None)
    texts = html_texts(box)
    assert any("vro.patterns(df)" in t for t in texts)
    reducer = next(w for w in walk(box) if isinstance(w, M.ColumnsReducer))
    assert not any(isinstance(w, go.FigureWidget) for w in walk(reducer))
    reducer.render(["a", "b"])
    view = reducer.output.children[0]
    assert isinstance(view, M.AugurixHeatmap)
    explanation, heatmap, compare = view.children
    assert "Predictive Power Score" in explanation.value and "x axis for the target" in explanation.value
    assert compare.children[0].value == "Click on a heatmap cell to inspect the relationship"
    fig = next(w for w in walk(heatmap) if isinstance(w, go.FigureWidget))
    assert list(fig.data[0].x) == ["a", "b"] and list(fig.data[0].y) == ["b", "a"]
    z = np.asarray(fig.data[0].z, dtype=float)
    assert z[0, 1] == z[1, 0] == 1 and z[1, 1] > 0.8  # diagonal of ones; a predicts b
    click(fig, "a", "b")
    assert plot_calls[-1][:2] == ("a", "b")


# -------------------------------------------------------------- predictors ---
class FakeRelate:
    opened = []

    def __init__(self, **kwargs):
        self.kwargs = kwargs

    def render_in(self, parent_tabs):
        FakeRelate.opened.append((self.kwargs, parent_tabs))
        return "rendered"


def test_predictors_list_rows_and_messages(monkeypatch, fake_agx):
    monkeypatch.setattr(vireolib.viz, "RelateColumns", FakeRelate)
    fake_agx.scores = {("a", "t"): 0.12345, ("b", "t"): 1, ("c", "t"): 0.12345}
    fake_agx.invalid = {"<x>", "y"}
    frame = pd.DataFrame({"t": [1], "a": [1], "<x>": [1], "b": [1], "y": [1], "c": [1]})
    view = M.PredictorsList(frame, "t", df_column_indices=["t", "a", "<x>", "b", "y", "c"],
                            framekeeper="fk", parent_tabs="tabs")
    hint, header, *rows, message = view.children
    assert "target=&#x27;t&#x27;" in hint.value or "target='t'" in html.unescape(hint.value)
    assert header.value.startswith("<h3>'t' is predicted with 1 feature</h3>")
    assert [r.children[0].value for r in rows] == ["1.000 using 'b'", "0.123 using 'a'", "0.123 using 'c'"]
    assert message.value == ("It was not possible to calculate a score for the following columns: "
                             "<b>&lt;x&gt;</b>, <b>y</b>")
    assert [c[0] for c in fake_agx.calls] == ["a", "<x>", "b", "y", "c"]
    rows[0].children[1].click()
    assert FakeRelate.opened[-1] == ({"x": "b", "y": "t", "framekeeper": "fk", "parent_tabs": "tabs"}, "tabs")


def test_predictors_list_with_only_the_target(fake_agx):
    view = M.PredictorsList(pd.DataFrame({"t": [1]}), "t", df_column_indices=["t"])
    hint, header = view.children
    assert header.value == "It was not possible to calculate predictors." and fake_agx.calls == []


def test_predictors_offers_features_without_target(df, fake_agx):
    box = M.predictors(df, "b")
    reducer = next(w for w in walk(box) if isinstance(w, M.ColumnsReducer))
    assert list(reducer.df.columns) == ["a", "noise", "cls"] and len(reducer.df) == 10
    view = reducer.output.children[0]
    assert isinstance(view, M.PredictorsList)
    assert [c[0] for c in fake_agx.calls] == ["a", "noise", "cls"]
    assert all(c[2]["random_seed"] == vireolib.config.get_option("global.random_seed")
               for c in fake_agx.calls)
    with pytest.raises(KeyError):
        raw("predictors")(df, "missing")


# ------------------------------------------------------------ correlations ---
def test_correlations_view(df, plot_calls):
    frame = df.assign(const=1.0, text="x")
    hint, reducer, compare = raw("correlations")(frame, "extra", parent_tabs="tabs")
    assert "vro.correlations(df)" in hint.value
    assert list(reducer.df.columns) == ["a", "b", "noise", "const"]
    assert compare.children[0].value == "Click on a heatmap cell to inspect the relationship"
    outlet = reducer.output.children[0]
    title, heatmap = outlet.children
    assert title.value == "Pearson correlation"
    fig = next(w for w in walk(heatmap) if isinstance(w, go.FigureWidget))
    assert list(fig.data[0].x) == ["a", "b", "noise"] == list(fig.data[0].y)
    assert (fig.data[0].zmin, fig.data[0].zmax) == (-1, 1) and fig.layout.yaxis.autorange == "reversed"
    assert np.allclose(np.diag(np.asarray(fig.data[0].z, dtype=float)), 1)
    click(fig, "noise", "a")
    assert plot_calls[-1] == ("noise", "a", {"parent_tabs": "tabs"})
    assert compare.children[0].value == "noise vs a"


@pytest.mark.parametrize("rows, sampled", [(5000, False), (5001, True)])
def test_correlation_sample(rows, sampled):
    rng = np.random.default_rng(0)
    frame = pd.DataFrame({"u": rng.normal(size=rows), "v": rng.normal(size=rows)})
    set_option("global.random_seed", 3)
    outlet = raw("correlation_heatmap")(frame, df_column_indices=["v", "u"], compare_outlet=widgets.VBox(),
                                        outlet=widgets.VBox())
    fig = next(w for w in walk(outlet) if isinstance(w, go.FigureWidget))
    used = frame.sample(5000, random_state=3) if sampled else frame
    assert np.allclose(np.asarray(fig.data[0].z, dtype=float), used[["v", "u"]].corr().to_numpy())


def test_package_exposes_user_functions(df):
    assert vireolib.correlations.__name__ == "correlations"
    box = vireolib.correlations(df)
    assert isinstance(box, widgets.Widget)


def test_relate_columns_tab_shows_the_pair():
    from vireolib.framekeeper import Framekeeper

    frame = pd.DataFrame({"a": np.arange(30.0), "<b>": np.arange(30.0) % 4})
    view = vireolib.viz.RelateColumns(x="a", y="<b>", framekeeper=Framekeeper(frame))
    view.render()
    assert any(isinstance(w, go.FigureWidget) for w in walk(view.outlet))
    missing = vireolib.viz.RelateColumns(x="a", y="gone", framekeeper=Framekeeper(frame))
    missing.render()
    assert any("Not in the dataframe: <b>gone</b>" in t for t in html_texts(missing.outlet))


def test_predictors_outside_a_frame_interface_open_details_below(df, plot_calls):
    box = vireolib.predictors(df, "b")
    view = next(w for w in walk(box) if isinstance(w, M.PredictorsList))
    *_, last_row, details = view.children
    assert details.children == ()
    last_row.children[1].click()
    assert plot_calls[-1][:2] == (last_row.children[0].value.split("'")[1], "b")
    assert [w.value for w in details.children] == [f"{plot_calls[-1][0]} vs b"]


def test_correlations_of_columns_with_the_same_label(monkeypatch):
    """Every column gets its own row and column of cells, shown with its
    label; a click shows the pair of the two columns clicked."""
    rng = np.random.default_rng(2)
    frame = pd.DataFrame(rng.normal(size=(60, 3)), columns=["a", "a", "b"])
    calls = []
    monkeypatch.setattr(M, "plot", lambda df, x, y, **kwargs: (calls.append((df, x, y)), widgets.HTML())[1])
    hint, reducer, compare = raw("correlations")(frame)
    reducer.render(["a", "b"])
    fig = next(w for w in walk(reducer) if isinstance(w, go.FigureWidget))
    heatmap = fig.data[0]
    assert list(heatmap.x) == [0, 1, 2] == list(heatmap.y)
    assert list(fig.layout.xaxis.tickvals) == [0, 1, 2] and list(fig.layout.xaxis.ticktext) == ["a", "a", "b"]
    assert list(fig.layout.yaxis.ticktext) == ["a", "a", "b"] and heatmap.text[2][1] == "x: a<br>y: b"
    assert np.allclose(np.asarray(heatmap.z, dtype=float), np.corrcoef(frame.to_numpy(), rowvar=False))
    click(fig, 1, 2)
    pair, x, y = calls[-1]
    assert (x, y) == ("a", "b") and pair.to_numpy().tolist() == frame.iloc[:, [1, 2]].to_numpy().tolist()


# ------------------------------------------------------ the right score ---
@pytest.fixture
def background():
    """The background worker on, as a notebook user has it."""
    from vireolib.helper import wait_for_asynchronous_calls

    environment.DEACTIVATE_ASYNC_CALLS = False
    set_option("global.random_seed", 42)
    yield wait_for_asynchronous_calls
    wait_for_asynchronous_calls()
    environment.DEACTIVATE_ASYNC_CALLS = True


def score_sentences(view):
    """The score sentences of a pair view, once every tab has been opened
    (with the background worker on)."""
    from vireolib.helper import wait_for_asynchronous_calls

    wait_for_asynchronous_calls()
    for tabs in [w for w in walk(view) if isinstance(w, widgets.Tab)]:
        for position in range(len(tabs.children)):
            tabs.selected_index = position
            wait_for_asynchronous_calls()
    return [t for t in html_texts(view) if " predicts " in t]


def shown_predictors(view):
    """{feature: score text} of the rows of a predictors list, and the
    message naming the columns without a score."""
    (listing,) = [w for w in walk(view) if isinstance(w, M.PredictorsList)]
    rows = [w.children[0].value for w in listing.children if isinstance(w, widgets.HBox)]
    scores = {row.split(" using '")[1][:-1]: row.split(" ")[0] for row in rows}
    return scores, [t for t in html_texts(listing) if "It was not possible" in t]


def heatmap_of(view):
    fig = next(w for w in walk(view) if isinstance(w, go.FigureWidget))
    return fig, np.asarray(fig.data[0].z, dtype=float)


def test_sparse_columns_are_scored_on_their_complete_rows(background):
    """A column present in a few rows of a large frame is scored on those
    rows, in the predictors list and in the patterns heatmap."""
    rng = np.random.default_rng(0)
    n = 100_000
    frame = pd.DataFrame({"y": rng.normal(size=n), "sparse": np.nan, "noise": np.nan})
    present = rng.choice(n, 120, replace=False)
    frame.loc[present[:60], "sparse"] = 2 * frame["y"].to_numpy()[present[:60]]
    frame.loc[present[60:], "noise"] = rng.normal(size=60)
    expected = {x: tree_score(frame[x], frame["y"], 42) for x in ("sparse", "noise")}
    assert expected["sparse"] > 0.8 and expected["noise"] < 0.1
    listing = vireolib.predictors(frame, "y")
    background()
    scores, excluded = shown_predictors(listing)
    assert scores == {x: format(value, ".3f") for x, value in expected.items()} and excluded == []
    patterns = vireolib.patterns(frame)
    background()
    next(w for w in walk(patterns) if isinstance(w, M.ColumnsReducer)).render(["y", "sparse", "noise"])
    background()
    fig, z = heatmap_of(patterns)
    assert list(fig.data[0].y) == ["noise", "sparse", "y"]
    assert z[2, 1:] == pytest.approx([expected["sparse"], expected["noise"]], abs=1e-12)


def test_the_pair_view_of_a_sparse_column_scores_its_complete_rows(background):
    """The view of a pair draws a sample of the frame's rows; its score
    sentence is computed among the pair's complete rows of the whole frame,
    as the predictors list computes it, not on the few in the sample."""
    rng = np.random.default_rng(0)
    n = 100_000
    frame = pd.DataFrame({"y": rng.normal(size=n), "sparse": np.nan})
    present = rng.choice(n, 60, replace=False)
    frame.loc[present, "sparse"] = 2 * frame["y"].to_numpy()[present]
    expected = format(tree_score(frame["sparse"], frame["y"], 42), ".3f")
    sentences = score_sentences(vireolib.plot(frame, "sparse", "y"))
    assert any(t.startswith(f"sparse predicts y with {expected} ") for t in sentences), sentences
    assert any(t.startswith(f"y predicts sparse with ") for t in sentences)


@pytest.mark.parametrize("dtype", ["complex128", "complex64"])
def test_correlations_leave_out_complex_columns_with_a_note(background, df, dtype):
    import warnings

    frame = df.assign(z=(df["a"] + 1j * df["b"]).astype(dtype))
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no ComplexWarning: nothing is cast to its real part
        box = vireolib.correlations(frame)
        background()
    assert ("Columns of complex numbers have no Pearson correlation and are left out: <b>z</b>"
            in html_texts(box))
    reducer = next(w for w in walk(box) if isinstance(w, M.ColumnsReducer))
    assert list(reducer.df.columns) == ["a", "b", "noise"]
    fig, z = heatmap_of(box)
    assert list(fig.data[0].x) == ["a", "b", "noise"]
    plain = vireolib.correlations(df)
    background()
    assert not any("complex" in t for t in html_texts(plain))


def test_correlations_of_columns_beyond_1e154(background, df):
    """Squares of such values overflow, and those of values below 1e-154
    vanish; their coefficients are computed all the same (a coefficient
    does not depend on the unit)."""
    frame = df[["a", "b", "noise"]].assign(huge=df["b"] * 1e200, top=df["noise"], tiny=df["a"] * 1e-200,
                                           subnormal=df["noise"] * 1e-310)
    frame.loc[3, "top"] = 1e300
    box = vireolib.correlations(frame)
    background()
    fig, z = heatmap_of(box)
    assert list(fig.data[0].x) == ["a", "b", "noise", "huge", "top", "tiny", "subnormal"]
    unit = frame.assign(huge=df["b"], top=frame["top"] / 1e300, tiny=df["a"], subnormal=df["noise"])
    assert np.allclose(z, np.corrcoef(unit.to_numpy(), rowvar=False))


@pytest.fixture(scope="module")
def gapminder():
    import plotly.express as px

    return px.data.gapminder()


def test_text_of_many_values_in_the_predictors_list(background, gapminder):
    """gdpPercap rounded to hundreds, as text (308 values), predicts lifeExp
    as the one-hot tree does (0.369 shown before, from a rule of its own
    for texts unseen in a fold)."""
    frame = pd.DataFrame({"gdp": gapminder["gdpPercap"].round(-2).astype(str), "life": gapminder["lifeExp"]})
    listing = vireolib.predictors(frame, "life")
    background()
    assert shown_predictors(listing) == ({"gdp": format(tree_score(frame["gdp"], frame["life"], 42), ".3f")}, [])
    assert shown_predictors(listing)[0]["gdp"] == "0.461"


@pytest.mark.parametrize("feature, target", [
    ("gdpPercap", "lifeExp"), ("lifeExp", "gdpPercap"), ("pop", "lifeExp")])
@pytest.mark.parametrize("value", [np.inf, -np.inf, 1e39, -3e300])
@pytest.mark.parametrize("where", ["feature", "target"])
def test_one_extreme_value_is_scored(background, gapminder, feature, target, value, where):
    """A single infinity counts as a missing value; a finite value beyond
    float32's range is taken as it is."""
    frame = gapminder[[feature, target]].astype(float)
    frame.loc[7, feature if where == "feature" else target] = value
    expected = tree_score(frame[feature], frame[target], 42)
    record = vireolib.ovalis.__modules__.agx.score(frame, feature, target, random_seed=42)
    assert record["is_valid_score"] and record["augurix"] == pytest.approx(expected, abs=1e-12)
    listing = vireolib.predictors(frame, target)
    background()
    assert shown_predictors(listing) == ({feature: format(expected, ".3f")}, [])


@pytest.mark.parametrize("unit", [1e-10, 1e-300, 1.0, 1e10, 1e200])
def test_score_does_not_depend_on_the_unit_of_the_target(background, gapminder, unit):
    expected = tree_score(gapminder["gdpPercap"], gapminder["lifeExp"], 42)
    frame = pd.DataFrame({"gdp": gapminder["gdpPercap"], "life": gapminder["lifeExp"] * unit,
                          "x": np.arange(len(gapminder), dtype=float)})
    frame["y"] = frame["x"] * unit
    listing = vireolib.predictors(frame, "life")
    background()
    assert shown_predictors(listing)[0]["gdp"] == format(expected, ".3f")
    record = M.agx.score(frame, "gdp", "life", random_seed=42)
    assert record["augurix"] == pytest.approx(expected, abs=1e-12)
    assert M.agx.score(frame, "x", "y", random_seed=42)["augurix"] > 0.99


@pytest.mark.parametrize("origin", [1e9, 1.7e12, pd.Timestamp("2023-11-14 22:13:20")],
                         ids=["1e9", "milliseconds since 1970", "timestamps"])
def test_score_does_not_depend_on_the_origin_of_the_target(background, origin):
    """A text of few values (whose tree is fitted) and the same groups as
    numbers predict a target far from 0 as they predict it near 0: in the
    predictors list and in the sentence of the pair's view (a pair with a
    date shows rows over time, without a score)."""
    rng = np.random.default_rng(0)
    codes = np.r_[np.arange(12), rng.integers(0, 12, 3988)]
    offset = codes % 10 + rng.integers(0, 8, len(codes)) / 4
    frame = pd.DataFrame({"code": [f"c{c}" for c in codes], "code_number": codes.astype(float), "y": offset})
    expected = {x: format(tree_score(frame[x], frame["y"], 42), ".3f") for x in ("code", "code_number")}
    assert expected["code"] == expected["code_number"] and float(expected["code"]) > 0.5
    if isinstance(origin, pd.Timestamp):
        frame["y"] = origin + pd.to_timedelta(offset, unit="s")
    else:
        frame["y"] = origin + offset
    listing = vireolib.predictors(frame, "y")
    background()
    assert shown_predictors(listing) == (expected, [])
    if isinstance(origin, pd.Timestamp):
        return
    sentences = score_sentences(vireolib.plot(frame, "code", "y"))
    assert any(t.startswith(f"code predicts y with {expected['code']} ") for t in sentences), sentences


def patterns_of(view, chosen, background):
    """The heatmap figure and its cells once the patterns view has drawn the
    `chosen` columns."""
    background()
    next(w for w in walk(view) if isinstance(w, M.ColumnsReducer)).render(chosen)
    background()
    return heatmap_of(view)


def assert_scores_by_position(frame, z, columns):
    """Each heatmap cell holds the score of the column at its position (the
    axis lists the positions `columns`) for the target at its row."""
    for row, target in enumerate(reversed(columns)):
        for col, feature in enumerate(columns):
            expected = 1 if feature == target else tree_score(frame.iloc[:, feature], frame.iloc[:, target], 42)
            assert z[row, col] == pytest.approx(expected, abs=1e-12), (feature, target)


def test_columns_that_share_a_label_are_scored_and_opened_by_position(background):
    rng = np.random.default_rng(1)
    a, b = rng.normal(size=300), rng.normal(size=300)
    frame = pd.DataFrame(np.c_[a, b, 3 * b], columns=["a", "b", "a"])
    view = vireolib.patterns(frame)
    fig, z = patterns_of(view, ["a", "b"], background)
    assert list(fig.layout.xaxis.ticktext) == ["a", "a", "b"]  # chosen order, each column once
    assert_scores_by_position(frame, z, [0, 2, 1])
    assert z[1, 2] > 0.9 and z[1, 0] < 0.1  # b predicts the second a; the first does not
    *_, compare = next(w for w in walk(view) if isinstance(w, M.AugurixHeatmap)).children
    click(fig, 0, 1)  # first a -> second a: their pair
    background()
    texts = " ".join(html_texts(compare))
    assert "names 2 columns" not in texts and "a (2)" in texts
    assert any(isinstance(w, go.FigureWidget) for w in walk(compare))
    click(fig, 1, 1)  # the second a with itself: its summary
    background()
    assert "names 2 columns" not in " ".join(html_texts(compare))
    correlations = vireolib.correlations(frame)
    background()
    fig, z = heatmap_of(correlations)
    assert z[0, 1] == pytest.approx(np.corrcoef(a, 3 * b)[0, 1])  # axes: a, a, b
    click(fig, 1, 0)  # the second a against the first
    background()
    texts = " ".join(html_texts(correlations))
    assert "names 2 columns" not in texts and "a (2)" in texts


def test_labels_0_and_text_0_have_their_own_cells(plot_calls):
    rng = np.random.default_rng(3)
    frame = pd.DataFrame({0: rng.normal(size=80), "0": rng.normal(size=80), "b": rng.normal(size=80)})
    hint, reducer, compare = raw("correlations")(frame)
    fig = next(w for w in walk(reducer) if isinstance(w, go.FigureWidget))
    assert list(fig.layout.xaxis.ticktext) == ["0", "0", "b"] == list(fig.layout.yaxis.ticktext)
    assert np.allclose(np.asarray(fig.data[0].z, dtype=float), np.corrcoef(frame.to_numpy(), rowvar=False))
    click(fig, 1, 0)
    assert plot_calls[-1][:2] == ("0", 0)




@pytest.mark.parametrize("view", ["patterns", "predictors"])
def test_scores_spread_over_processes_are_the_same(background, monkeypatch, df, view):
    """Many pairs are scored in a pool of processes: the view shows the same
    scores and its progress bar runs as without it."""
    from augurix import _score

    progress = []
    real_progress = M.widgets.FloatProgress

    def recording_progress(**kwargs):
        bar = real_progress(**kwargs)
        bar.observe(lambda change: progress.append(change["new"]), "value")
        return bar

    monkeypatch.setattr(M.widgets, "FloatProgress", recording_progress)
    shown = []
    for parallel_rows in (10**12, 0):
        monkeypatch.setattr(_score, "PARALLEL_ROWS", parallel_rows)
        monkeypatch.setattr(_score, "_cores", lambda: 2)
        progress.clear()
        box = getattr(vireolib, view)(df, *(["b"] if view == "predictors" else []))
        background()
        if view == "patterns":
            next(w for w in walk(box) if isinstance(w, M.ColumnsReducer)).render(["a", "b", "noise", "cls"])
            background()
            shown.append((heatmap_of(box)[1].tolist(), list(progress)))
        else:
            shown.append((shown_predictors(box), list(progress)))
    assert shown[0] == shown[1]
    assert shown[0][1] == [0.25, 0.5, 0.75]  # one step per target or feature (0 is the start)


# ------------------------------------------------- complex numbers get no score

COMPLEX_NOTE = "'z' holds complex numbers, which have no order: it gets no score"


@pytest.fixture
def with_complex(df):
    rng = np.random.default_rng(8)
    return pd.DataFrame({"a": df["a"], "z": df["a"] + 1j * rng.normal(scale=0.1, size=len(df)),
                         "b": 2 * df["a"] + rng.normal(scale=0.5, size=len(df))})


@pytest.mark.parametrize("x, y", [("z", "a"), ("a", "z"), ("z", "z")])
def test_augurix_gives_no_score_of_complex_numbers(with_complex, x, y):
    import warnings

    import augurix

    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no ComplexWarning: nothing is cast to its real part
        record = augurix.score(with_complex, x, y, invalid_score=-1)
        (paired,) = augurix.score_pairs(with_complex, [(list(with_complex).index(x), list(with_complex).index(y))],
                                        invalid_score=-1)
    for shown in (record, paired):
        assert (shown["is_valid_score"], shown["augurix"], shown["case"]) == (False, -1, "complex_numbers")
    with pytest.raises(TypeError, match="complex numbers have no order"):
        augurix.score(with_complex, x, y, catch_errors=False)


def test_predictors_and_patterns_leave_complex_columns_unscored(background, with_complex):
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        listing = vireolib.predictors(with_complex, "a")
        background()
        patterns = vireolib.patterns(with_complex)
        background()
        next(w for w in walk(patterns) if isinstance(w, M.ColumnsReducer)).render(["a", "z", "b"])
        background()
    scores, excluded = shown_predictors(listing)
    assert scores == {"b": format(tree_score(with_complex["b"], with_complex["a"], 42), ".3f")} and excluded == []
    assert [t for t in html_texts(listing) if COMPLEX_NOTE in t]
    fig, z = heatmap_of(patterns)
    assert list(fig.data[0].x) == ["a", "b"] and z.shape == (2, 2)
    assert [t for t in html_texts(patterns) if COMPLEX_NOTE in t]


def test_summaries_beside_a_complex_column_give_no_warning(background, with_complex):
    """The predictors page of a number column's summary, and of the pair
    views inside it."""
    import sys
    import os

    sys.path.insert(0, os.path.dirname(__file__))
    from test_odd_columns_on_the_worker import assert_shown_cleanly, every_page

    view, texts, caught = every_page(lambda: vireolib.column_summary(with_complex, "b"))
    assert_shown_cleanly(texts, caught)
    assert [t for t in texts if COMPLEX_NOTE in t]
    assert not [t for t in texts if "using 'z'" in t]


# ------------------------------------- a feature far from zero, from its start

def test_a_feature_far_from_zero_scores_as_measured_from_its_start(background):
    """Timestamps about two seconds apart, and the same instants as epoch
    seconds, predict a state that flips every 10 s as well as the seconds
    since the start do (the tree's float32 input held them as a few distinct
    values)."""
    import warnings

    seconds = np.sort(np.random.default_rng(2).uniform(0, 1200, 600))
    frame = pd.DataFrame({
        "when": pd.Timestamp("2024-03-01 08:00") + pd.to_timedelta(seconds, unit="s"),
        "epoch": 1_709_280_000.0 + seconds,
        "since": seconds.astype(float),
        "elapsed": pd.to_timedelta(seconds + 1e9, unit="s"),  # a duration far from zero too
        "state": np.where(seconds // 10 % 2 == 0, "on", "off"),
    })
    expected = tree_score(frame["since"], frame["state"], 42)  # scikit-learn is sound near zero
    assert expected > 0.5
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        listing = vireolib.predictors(frame, "state")
        background()
    scores, excluded = shown_predictors(listing)
    assert scores == dict.fromkeys(["when", "epoch", "since", "elapsed"], format(expected, ".3f"))
    assert excluded == []
    # the statement of the pair view says the same
    sentences = score_sentences(vireolib.plot(frame, "epoch", "state"))
    assert any(t.startswith(f"epoch predicts state with {format(expected, '.3f')} ") for t in sentences), sentences


# ------------------------------------------------- a feature in any unit

def test_predictors_rank_a_feature_in_large_units_as_in_small_ones(background):
    """A luminosity in erg/s (1e44) predicts its logarithm as it does in
    watts, ahead of a noisier copy (it scored 0.40 there, below it)."""
    rng = np.random.default_rng(4)
    watts = rng.lognormal(size=2000)
    frame = pd.DataFrame({"noisy": np.log(watts) + rng.normal(scale=0.5, size=2000), "watts": watts,
                          "erg_per_s": watts * 1e44, "log": np.log(watts)})
    listing = vireolib.predictors(frame, "log")
    background()
    scores, excluded = shown_predictors(listing)
    assert list(scores)[:2] == ["watts", "erg_per_s"] and excluded == []
    assert scores["erg_per_s"] == scores["watts"] == format(tree_score(frame["watts"], frame["log"], 42), ".3f")
    assert float(scores["noisy"]) < float(scores["watts"])


def test_predictors_score_the_same_values_alike_in_every_unit(background):
    """Whole numbers, the same numbers times 0.1 and divided by 3, and as
    dates and durations in ns, us, ms and s score as scikit-learn's tree
    scores the whole numbers (0.185, 0.310, 0.438 and 0.313 were shown)."""
    rng = np.random.default_rng(115)
    d = rng.integers(0, 40, 30)
    y = np.where(rng.random(30) < .5, "a", "b")
    frame = pd.DataFrame({"d": d, "tenths": d * 0.1, "thirds": d / 3, "y": y})
    for unit in ("ns", "us", "ms", "s"):
        frame[f"days in {unit}"] = (pd.Timestamp("2024-03-01") + pd.to_timedelta(d, unit="D")).astype(
            f"datetime64[{unit}]")
        frame[f"hours in {unit}"] = pd.to_timedelta(d, unit="h").astype(f"timedelta64[{unit}]")
    expected = format(tree_score(d, y, 42, halves="float32"), ".3f")  # (seed 42 here)
    listing = vireolib.predictors(frame, "y")
    background()
    assert shown_predictors(listing) == (dict.fromkeys([c for c in frame.columns if c != "y"], expected), [])


def test_patterns_of_a_long_frame_with_a_column_that_pickle_cannot_write(background, monkeypatch):
    """A frame much longer than the pairs' samples, whose pairs are sent to
    the pool as their samples, with a column of functions: the heatmap
    shows the scores of one process ("could not be shown. PicklingError")."""
    from augurix import _score

    def positive():
        return 1

    negative = lambda: -1  # noqa: E731
    a = np.random.default_rng(9).normal(size=20_001)
    frame = pd.DataFrame({"a": a, "calls": [positive if v > 0 else negative for v in a]})
    shown = []
    for parallel_rows in (10**12, 0):
        monkeypatch.setattr(_score, "PARALLEL_ROWS", parallel_rows)
        monkeypatch.setattr(_score, "_cores", lambda: 2)
        view = vireolib.patterns(frame)
        background()
        next(w for w in walk(view) if isinstance(w, M.ColumnsReducer)).render(["a", "calls"])
        background()
        shown.append(heatmap_of(view)[1].tolist())
    assert shown[0] == shown[1]
    assert shown[0][0][0] > 0.9  # a predicts calls (the first row is the last target)


# ------------------------------------ labels that equal no label, and shared ones
# NaN and NaT are not equal to themselves, yet pandas matches them as labels
# (np.nan and float('nan') name the same column); 0 and False, and a label
# given twice, name several columns. The views tell columns apart by position.

def worker_helpers(*names):
    """Helpers of the tests of odd columns on the background worker."""
    import os
    import sys

    sys.path.insert(0, os.path.dirname(__file__))
    import test_odd_columns_on_the_worker as helpers

    return [getattr(helpers, name) for name in names]


def odd_frame(labels, third=None):
    """Columns b, 2 * b (the target, second) and unrelated numbers, under `labels`."""
    rng = np.random.default_rng(7)
    b = rng.normal(size=200)
    values = [b, 2 * b, rng.normal(size=200) if third is None else third]
    if isinstance(labels, pd.Index):
        return pd.DataFrame(dict(enumerate(values))).set_axis(labels, axis=1)
    return pd.DataFrame(dict(zip(labels, values)))


ODD_TARGETS = {  # id: (frame, the target as passed)
    "nan, as a dict builds it": (lambda: odd_frame(["price", np.nan, "noise"]), np.nan),
    "another nan object": (lambda: odd_frame(pd.Index(["price", np.nan, "noise"], dtype=object)), float("nan")),
    "NaT": (lambda: odd_frame(pd.Index(["price", pd.NaT, "noise"], dtype=object)), pd.NaT),
    "nan among float labels": (lambda: odd_frame(pd.Index([1.0, np.nan, 2.0])), np.nan),
    "a feature label twice": (lambda: odd_frame(pd.Index(["a", "t", "a"])), "t"),
    "0 and False": (lambda: odd_frame(pd.Index([0, "t", False], dtype=object)), "t"),
    "nan twice": (lambda: odd_frame(pd.Index([np.nan, 1.0, np.nan])), 1.0),
}


def predictor_rows(view):
    """(feature text, score text, row) of each row of the predictors lists in `view`."""
    shown = []
    for listing in [w for w in walk(view) if isinstance(w, M.PredictorsList)]:
        for row in [w for w in listing.children if isinstance(w, widgets.HBox)]:
            score, feature = re.fullmatch(r"(\S+) using '(.*)'", html.unescape(row.children[0].value)).groups()
            shown.append((feature, score, row))
    return shown


@pytest.mark.parametrize("case", ODD_TARGETS.values(), ids=list(ODD_TARGETS))
def test_the_target_is_no_predictor_of_itself_and_each_column_is_listed_once(background, case):
    """vro.predictors and the Predictors tab of the target's summary list
    each other column once, with its own score; "show details" of a row shows
    that column against the target."""
    assert_shown_cleanly, every_page = worker_helpers("assert_shown_cleanly", "every_page")
    make, target = case
    frame = make()
    expected = sorted((str(frame.columns[position]),
                       format(tree_score(frame.iloc[:, position], frame.iloc[:, 1], 42), ".3f"))
                      for position in (0, 2))
    listing = vireolib.predictors(frame, target)
    background()
    rows = predictor_rows(listing)
    assert sorted(row[:2] for row in rows) == expected
    summary, texts, caught = every_page(lambda: vireolib.column_summary(frame, target), depth=1)
    assert_shown_cleanly(texts, caught)
    assert sorted(row[:2] for row in predictor_rows(summary)) == expected
    (details,) = [w for w in walk(listing) if isinstance(w, M.PredictorsList)][0].children[-1:]
    for feature, score, row in rows:
        row.children[1].click()
        background()
        texts = html_texts(details)
        assert_shown_cleanly(texts, [])
        assert any(t.startswith(f"{feature} predicts {frame.columns[1]} with {score} ") for t in texts), texts


@pytest.mark.parametrize("label", [np.nan, pd.NaT], ids=["nan", "NaT"])
@pytest.mark.parametrize("call", [
    lambda df, label: vireolib.plot(df, label, float("nan") if label is np.nan else label),
    lambda df, label: vireolib.column_summary(df, label, target=label),
], ids=["plot of the column with itself", "summary with itself as target"])
def test_a_column_with_itself_is_its_summary_whatever_its_label(call, label):
    """No pair view of a column with itself, no "vs Target" tab of the target
    (a datetime column's pair view with itself could not be shown)."""
    assert_shown_cleanly, every_page = worker_helpers("assert_shown_cleanly", "every_page")
    frame = odd_frame(pd.Index(["price", "twice", label], dtype=object),
                      third=pd.date_range("2020-01-01", periods=200, freq="h"))
    view, texts, caught = every_page(lambda: call(frame, label), depth=1)
    assert_shown_cleanly(texts, caught)
    titles = [title for tabs in [w for w in walk(view) if isinstance(w, widgets.Tab)] for title in tabs.titles]
    assert "Overview" in titles and not {"vs Target", "A predicts B"} & set(titles), titles
    assert f'<h4>"{label}"</h4>' in texts


def test_two_columns_labelled_nan_are_each_shown_once_and_opened_by_position(background):
    """A float index hands out a new NaN object per label: the views still
    list each column once and open the one clicked."""
    frame = odd_frame(pd.Index([np.nan, 1.0, np.nan]), third=np.arange(200.0) % 7)
    patterns = vireolib.patterns(frame)
    fig, z = patterns_of(patterns, list(frame.columns), background)
    assert list(fig.layout.xaxis.ticktext) == ["nan", "nan", "1.0"]  # chosen order, each column once
    columns = [0, 2, 1]
    assert_scores_by_position(frame, z, columns)
    *_, compare = next(w for w in walk(patterns) if isinstance(w, M.AugurixHeatmap)).children
    click(fig, 0, 1)  # the first nan against the second: their pair
    background()
    texts = html_texts(compare)
    assert "nan (2)" in " ".join(texts) and not [t for t in texts if "could not be shown" in t or "names 2" in t]
    assert any(t.startswith("nan predicts nan (2) with ") for t in score_sentences(compare))
    correlations = vireolib.correlations(frame)
    background()
    fig, z = heatmap_of(correlations)
    assert np.allclose(z, np.corrcoef(frame.iloc[:, columns].to_numpy(), rowvar=False))
    listing = vireolib.columns(frame, target=1.0)
    background()
    buttons = [w for w in walk(listing) if isinstance(w, widgets.Button) and w.description.startswith("show")]
    assert [b.description for b in buttons] == ["show 'nan'", "show '1.0'", "show 'nan'"]
    for position in (0, 2):
        buttons[position].click()
        background()
        histogram = next(w for w in walk(listing) if isinstance(w, go.FigureWidget)).data[0]
        assert list(histogram.x) == frame.iloc[:, position].tolist()


def test_the_hint_of_the_predictors_of_nan_lists_them_in_a_fresh_interpreter(background):
    (run_hints_fresh,) = worker_helpers("run_hints_fresh")
    frame = odd_frame(["price", np.nan, "noise"])
    listing = vireolib.predictors(frame, np.nan)
    background()
    ((hint, texts),) = run_hints_fresh(html_texts(listing), frame).items()
    assert hint == "vro.predictors(df, target=float('nan'))"
    assert sorted(t.split(" using ")[1] for t in texts if " using " in t) == ["'noise'", "'price'"]


# ------------------------------------------------ a heatmap click opens its pair
# A click hands back what plotly.js holds of the cell: its x and y as the
# figure's JSON gave them (a tuple as a list, NaN and None as null, False as
# false). The views open the pair of columns the cell was drawn from, by
# position, whatever their labels read as in pandas.

def click_as_sent(fig, row, col):
    """A click on the cell (row, col) of the heatmap, with the x and y that
    the browser hands back: the trace's values through the figure's JSON."""
    import json

    from plotly.io.json import to_json_plotly

    trace = fig.data[0]
    sent = [json.loads(to_json_plotly(value)) for value in (trace.x[col], trace.y[row])]
    trace._dispatch_on_click(Points(point_inds=[[row, col]], xs=sent[:1], ys=sent[1:],
                                    trace_name="", trace_index=0), None)


def decades(values):
    """The tens of the finite numbers `values` (column k holds 10 k + [0, 1))."""
    values = np.asarray([v for v in values if v is not None], dtype=float)
    return sorted(set((values[np.isfinite(values)] // 10).astype(int).tolist()))


def drawn_columns(view):
    """The columns the first figure of a pair view (or a column's summary)
    is drawn from, told by their values: the tens of the first trace's x
    and y."""
    trace = next(w for w in walk(view) if isinstance(w, go.FigureWidget)).data[0]
    return decades(trace.x), decades(trace.y if trace.type == "heatmap" else [])


class HintDrawsOtherColumns(AssertionError):
    """The code hint of an opened pair view, run in a fresh interpreter,
    draws other columns than the view (or none)."""


CLICKED_LABELS = {  # id: (labels, the positions of the columns on the x axis)
    "0 and False": (pd.Index([0, False, "b"], dtype=object), [0, 1, 2]),
    "1 and True": (pd.Index([1, True, "b"], dtype=object), [0, 1, 2]),
    "two levels": (pd.MultiIndex.from_tuples([("g", 1), ("g", 2), ("h", 1), ("h", 3)]), [0, 1, 2, 3]),
    "two levels, one twice": (pd.MultiIndex.from_tuples([("g", 1), ("h", 2), ("g", 1)]), [0, 2, 1]),
    "a label twice": (pd.Index(["a", "b", "a"]), [0, 2, 1]),
    "nan": (pd.Index(["a", np.nan, "b"], dtype=object), [0, 1, 2]),
    "two nan objects": (pd.Index([np.nan, "b", float("nan")], dtype=object), [0, 2, 1]),
    "None": (pd.Index([None, "b", "c"], dtype=object), [0, 1, 2]),
    "tuples holding None": (pd.Index(["z", ("a", None), ("a", "b")], dtype=object), [0, 1, 2]),
}

FRESH_PAIR_VIEWS = r"""
import json, pickle, re, sys
import plotly.graph_objs as go
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
with open(sys.argv[1], "rb") as stored:
    df, hints = pickle.load(stored)

def figures(widget):
    found = [widget] if isinstance(widget, go.FigureWidget) else []
    for child in getattr(widget, "children", ()) or ():
        found.extend(figures(child))
    return found

drawn = []
for hint in hints:
    name = re.match(r"vro\.\w+\(([A-Za-z_]\w*)", hint).group(1)
    view = eval(hint, {"vro": vro, name: df})
    wait_for_asynchronous_calls()
    shown = figures(view)
    trace = shown[0].data[0] if shown else None
    drawn.append(None if trace is None else [list(map(float, trace.x)),
                                             list(map(float, trace.y)) if trace.type == "heatmap" else []])
print(json.dumps(drawn))
"""


@pytest.mark.shares("cases")
@pytest.mark.parametrize("view", ["patterns", "correlations"])
@pytest.mark.parametrize("labels, axis", list(CLICKED_LABELS.values()), ids=list(CLICKED_LABELS))
def test_a_click_on_every_cell_opens_the_pair_it_was_drawn_from(background, view, labels, axis):
    """Every cell of the patterns and correlation heatmaps opens the view of
    the columns at its place on the axes, without an error; the code hint
    of that view, run in a fresh interpreter, draws the same columns."""
    rng = np.random.default_rng(11)
    frame = pd.DataFrame(rng.uniform(size=(120, len(labels))) + 10 * np.arange(len(labels))).set_axis(labels, axis=1)
    click_every_cell(background, frame, view, axis)


def test_a_click_on_a_correlation_beside_a_text_column_opens_its_pair(background):
    """The correlations leave a text column out: the cells and their hints
    still name the columns by their positions in the user's frame."""
    rng = np.random.default_rng(12)
    frame = pd.DataFrame(rng.uniform(size=(120, 4)) + 10 * np.arange(4)).set_axis(["t", "a", "b", "a"], axis=1)
    frame["t"] = rng.choice(["p", "q"], 120)
    click_every_cell(background, frame, "correlations", [1, 3, 2])


def click_every_cell(background, frame, view, axis):
    import json
    import pickle
    import tempfile

    from vro_testing import run_handed_out_code

    shown = getattr(vireolib, view)(frame)
    background()
    if view == "patterns":  # as the user does: every column chosen
        next(w for w in walk(shown) if isinstance(w, M.ColumnsReducer)).render_button.click()
        background()
    fig, z = heatmap_of(shown)
    assert z.shape == (len(axis), len(axis))
    rows = axis[::-1] if view == "patterns" else axis  # patterns lists its targets bottom-up
    # the box below the heatmap: the outermost one that holds the note and no figure
    compare = next(w for w in walk(shown) if isinstance(w, widgets.Box) and "Click on a heatmap cell" in
                   " ".join(html_texts(w)) and not any(isinstance(f, go.FigureWidget) for f in walk(w)))
    opened, unnamed = {}, []
    for row, target in enumerate(rows):
        for col, feature in enumerate(axis):
            click_as_sent(fig, row, col)
            background()
            texts = html_texts(compare)
            assert not [t for t in texts if "could not be shown" in t or "Error" in t], (feature, target, texts)
            expected = [[feature], [] if feature == target else [target]]
            assert list(drawn_columns(compare)) == expected, (feature, target, texts)
            hint = html.unescape(next(code for t in texts for code in re.findall(r"<code>(vro\.plot\(.*?)</code>", t)))
            if opened.setdefault(hint, expected) != expected:
                unnamed.append((hint, expected))  # one hint for two views
    with tempfile.NamedTemporaryFile(suffix=".pickle") as stored:
        pickle.dump((frame, list(opened)), stored)
        stored.flush()
        result = run_handed_out_code(FRESH_PAIR_VIEWS, stored.name)
    assert result.returncode == 0, result.stderr
    fresh = json.loads(result.stdout.strip().splitlines()[-1])
    unnamed += [(hint, drawn) for hint, drawn in zip(opened, fresh)
                if drawn is None or [decades(values) for values in drawn] != opened[hint]]
    if unnamed:
        raise HintDrawsOtherColumns(unnamed)
