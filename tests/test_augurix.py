"""The predictive power score library."""
import json
import os
import traceback

import numpy as np
import pandas as pd
import pytest

import augurix as agx
from score_reference import tree_score


@pytest.fixture(scope="module")
def df():
    rng = np.random.default_rng(0)
    n = 300
    a = rng.normal(size=n)
    return pd.DataFrame({
        "a": a,
        "b": 2 * a + rng.normal(scale=0.1, size=n),
        "noise": rng.normal(size=n),
        "cls": np.where(a > 0, "pos", "neg"),
        "id": [f"row{i}" for i in range(n)],
        "const": 1,
        "when": pd.date_range("2020-01-01", periods=n, freq="D"),
    })


@pytest.mark.parametrize("x, y, case, low, high", [
    ("a", "b", "regression", 0.8, 1.0),
    ("noise", "b", "regression", 0.0, 0.05),
    ("a", "cls", "classification", 0.95, 1.0),
    ("noise", "cls", "classification", 0.0, 0.2),
    ("cls", "a", "regression", 0.2, 0.7),
    ("when", "a", "regression", 0.0, 0.1),
    ("a", "a", "predict_itself", 1, 1),
    ("a", "const", "target_is_constant", 1, 1),
    ("a", "id", "target_is_id", 0, 0),
    ("id", "a", "feature_is_id", 0, 0),
])
def test_score_cases(df, x, y, case, low, high):
    record = agx.score(df, x=x, y=y, random_seed=1)
    assert record["case"] == case and record["is_valid_score"] is True
    assert low <= record["augurix"] <= high
    assert record["x"] == x and record["y"] == y


def test_model_and_baseline_scores(df):
    record = agx.score(df, "a", "b", random_seed=1)
    assert record["metric"] == "mean absolute error"
    assert record["model_score"] < record["baseline_score"]
    assert record["augurix"] == pytest.approx(1 - record["model_score"] / record["baseline_score"])
    assert agx.score(df, "a", "cls")["metric"] == "weighted F1"


def test_same_seed_same_score_and_sampling(df):
    big = pd.concat([df] * 30, ignore_index=True)
    first = agx.score(big, "noise", "b", random_seed=7, sample=500)
    assert first == {**agx.score(big, "noise", "b", random_seed=7, sample=500), "model": first["model"]}


class _Unreadable:
    """A value that a score cannot read: hashing it fails."""

    def __hash__(self):
        raise RuntimeError("cannot be read")


def test_errors_become_invalid_records():
    frame = pd.DataFrame({"a": [_Unreadable(), _Unreadable(), _Unreadable()], "b": [1.0, 2.0, 3.0]})
    record = agx.score(frame, "a", "b", invalid_score=-1, catch_errors=True)
    assert record["is_valid_score"] is False and record["augurix"] == -1
    with pytest.raises(Exception):
        agx.score(frame, "a", "b", catch_errors=False)


@pytest.mark.parametrize("x, y", [("a", "missing"), ("missing", "a"), ("missing", "missing"), (["a"], "a")])
@pytest.mark.parametrize("catch_errors", [True, False])
def test_a_label_that_is_not_a_column_raises(x, y, catch_errors):
    with pytest.raises(KeyError, match="is not a column of the DataFrame") as error:
        agx.score(pd.DataFrame({"a": [1.0, 2.0]}), x, y, catch_errors=catch_errors)
    # the message reads as written, not quoted a second time as a KeyError's is
    missing = x if not isinstance(x, str) or x != "a" else y
    assert traceback.format_exception_only(error.value) == [
        f"augurix.ColumnNotFoundError: {missing!r} is not a column of the DataFrame\n"]


def test_empty_after_dropping_missing_values():
    frame = pd.DataFrame({"a": [1.0, None], "b": [None, 2.0]})
    record = agx.score(frame, "a", "b")
    assert record["case"] == "empty_dataframe_after_dropping_na" and record["augurix"] == 0


def test_score_needs_a_dataframe():
    with pytest.raises(TypeError):
        agx.score({"a": [1]}, "a", "a")


def test_predictors_ranked(df):
    records = agx.predictors(df[["a", "noise", "b"]], "b", random_seed=1)
    assert [r["x"] for r in records] == ["a", "noise"]


@pytest.mark.parametrize("labels", [["a", "a", "y"], [0.0, -0.0, "y"]], ids=["a a", "0.0 -0.0"])
def test_predictors_of_a_shared_label_score_each_column(df, labels):
    """Columns that carry the same label (0.0 and -0.0 are equal) are each
    scored as the pair of their positions is."""
    frame = df[["a", "noise", "b"]].set_axis(pd.Index(labels, dtype=object), axis=1)
    records = agx.predictors(frame, "y", sorted=False, random_seed=1)
    by_position = list(agx.score_pairs(frame, [(0, 2), (1, 2)], random_seed=1))
    assert [r["x"] for r in records] == labels[:2] and all(r["y"] == "y" for r in records)
    assert all(r["is_valid_score"] for r in records)
    assert [r["augurix"] for r in records] == [r["augurix"] for r in by_position]
    assert records[0]["augurix"] > 0.8 > records[1]["augurix"]


@pytest.mark.parametrize("label, named", [(np.nan, float("nan")), (pd.NaT, pd.NaT)], ids=["nan", "NaT"])
def test_a_label_that_is_not_equal_to_itself_names_its_column(df, label, named):
    """pandas matches NaN (any NaN object) and NaT as labels: the column is
    its own target, and no predictor of itself."""
    frame = df[["a", "b", "noise"]].set_axis(pd.Index(["a", label, "noise"], dtype=object), axis=1)
    assert agx.score(frame, label, named)["case"] == "predict_itself"
    assert sorted(r["x"] for r in agx.predictors(frame, named, random_seed=1)) == ["a", "noise"]


@pytest.fixture(scope="module")
def many_values():
    """Columns of many distinct values: `code` (2,000 texts) sets `level`, a
    number, and `group`, one of 400 classes; `noise` is unrelated text."""
    rng = np.random.default_rng(3)
    n = 6000
    code = rng.integers(0, 2000, n)
    return pd.DataFrame({
        "code": [f"c{i}" for i in code],
        "level": code % 7 + rng.normal(scale=0.01, size=n),
        "group": [f"g{i % 400}" for i in code],
        "noise": [f"n{i}" for i in rng.integers(0, 2000, n)],
        "number": code + rng.normal(scale=0.1, size=n),
    })


@pytest.mark.parametrize("x, y, low, high", [
    ("code", "level", 0.5, 1.0),
    ("code", "group", 0.5, 1.0),
    ("number", "group", 0.5, 1.0),
    ("noise", "level", 0.0, 0.05),
    ("noise", "group", 0.0, 0.05),
])
def test_many_distinct_values_score_by_their_relation(many_values, x, y, low, high):
    record = agx.score(many_values, x, y, random_seed=1, catch_errors=False)
    assert record["is_valid_score"] is True and low <= record["augurix"] <= high


@pytest.fixture(scope="module")
def few_values():
    """Every text value and every number occurs in every fold; `cont` has
    numbers that other folds have not seen."""
    rng = np.random.default_rng(1)
    n = 3000
    frame = pd.DataFrame({"num": rng.integers(0, 40, n) + rng.choice([0, 0.5], n),
                          "cont": rng.normal(size=n), "t": rng.normal(size=n)})
    frame["cat"] = [f"c{i}" for i in rng.integers(0, 30, n)]
    frame["cls"] = [f"k{int(i)}" for i in frame["num"] // 4 + rng.integers(0, 3, n)]
    frame["cls3"] = [f"k{int(i)}" for i in (frame["cont"] * 3).round()]
    frame["two"] = np.where(frame["t"] > 0, "a", "b")
    frame["level"] = frame.groupby("cat")["t"].transform("mean") + rng.normal(scale=0.1, size=n)
    return frame


@pytest.mark.parametrize("x, y", [("cat", "level"), ("cat", "cls"), ("cat", "two"), ("num", "cls"),
                                  ("num", "two"), ("cont", "cls3"), ("cont", "cls")])
def test_direct_predictions_are_the_trees(monkeypatch, few_values, x, y):
    """The scores computed without fitting a tree equal those of the tree."""
    from augurix import _score

    for limit in ("MANY_TEXT_VALUES", "MANY_CLASSES", "MANY_NUMBERS"):
        monkeypatch.setattr(_score, limit, 10**9)
    by_tree = agx.score(few_values, x, y, catch_errors=False)
    monkeypatch.setattr(_score, "MANY_TEXT_VALUES", 0)
    monkeypatch.setattr(_score, "MANY_CLASSES", 0)
    monkeypatch.setattr(_score, "MANY_NUMBERS", 0)
    direct = agx.score(few_values, x, y, catch_errors=False)
    assert direct["augurix"] == pytest.approx(by_tree["augurix"], abs=1e-12)
    assert direct["model_score"] == pytest.approx(by_tree["model_score"], abs=1e-12)


def test_bundled_sales_data_scores_as_by_the_tree(monkeypatch):
    """On the bundled sample data every pair scores as a fitted tree scores it."""
    from pathlib import Path

    import vireolib
    from augurix import _score

    sales = pd.read_csv(Path(vireolib.__file__).parent / "sample_data" / "sales.csv")
    pairs = [(x, y) for x in sales.columns for y in sales.columns]
    scores = [agx.score(sales, x, y)["augurix"] for x, y in pairs]
    monkeypatch.setattr(_score, "MANY_TEXT_VALUES", 10**9)
    monkeypatch.setattr(_score, "MANY_CLASSES", 10**9)
    monkeypatch.setattr(_score, "MANY_NUMBERS", 10**9)
    assert scores == pytest.approx([agx.score(sales, x, y)["augurix"] for x, y in pairs], abs=1e-12)


def _real_data():
    import plotly.express as px
    from sklearn.datasets import load_breast_cancer, load_diabetes

    gapminder, tips, iris = px.data.gapminder(), px.data.tips(), px.data.iris()
    gapminder["gdp_text"] = gapminder["gdpPercap"].round(-2).astype(str)  # 308 values
    gapminder["pop_text"] = gapminder["pop"].round(-5).astype(str)  # 517 values
    gapminder["life_text"] = gapminder["lifeExp"].round(1).astype(str)  # 468 values
    period = (gapminder["year"] // 20 * 20).astype(str)
    gapminder["country_period"] = gapminder["country"] + " " + period  # 568 values
    gapminder["continent_period"] = gapminder["continent"] + " " + period  # 20 values
    tips["bill_text"] = tips["total_bill"].astype(str)  # 229 values
    iris["size_text"] = iris["sepal_length"].astype(str) + "/" + iris["sepal_width"].astype(str)
    cancer = load_breast_cancer(as_frame=True).frame
    cancer["radius_text"] = cancer["mean radius"].round(2).astype(str)  # 450 values
    cancer["texture_text"] = cancer["mean texture"].astype(str)  # 479 values
    diabetes = load_diabetes(as_frame=True, scaled=False).frame
    diabetes["bmi_bp"] = diabetes["bmi"].astype(str) + "/" + diabetes["bp"].astype(str)  # 438 values
    diabetes["target_text"] = diabetes["target"].astype(str)  # 214 values
    return {"gapminder": gapminder, "tips": tips, "iris": iris, "cancer": cancer, "diabetes": diabetes}


def _decimals(values):
    """How many decimals a column of numbers has (at most 6): 10**decimals
    times its values are whole numbers, whose sums do not round."""
    values = np.asarray(values, dtype=float)
    for decimals in range(7):
        scaled = values * 10**decimals
        if np.all(np.abs(scaled - np.round(scaled)) < 1e-6):
            return decimals
    raise ValueError("more than 6 decimals")


def _whole_tree_score(data, x, y, seed):
    """scikit-learn's score (and error) of `x` for a number target `y` as
    whole numbers of its last decimal (a class target as it is). The tree
    lets the rounding of fractional numbers choose between equally good
    splits, so that the same values score otherwise in another unit (iris
    petal width 0.059 in cm, 0.187 in mm); whole numbers do not round."""
    target = data[y]
    if not pd.api.types.is_numeric_dtype(target):
        return tree_score(data[x], target, seed, model_score=True)
    unit = 10 ** _decimals(target)
    score, error = tree_score(data[x], (target * unit).round(), seed, model_score=True)
    return score, error / unit


@pytest.fixture(scope="module")
def real_data():
    return _real_data()


@pytest.mark.parametrize("frame, x, y", [
    ("gapminder", "gdp_text", "lifeExp"), ("gapminder", "gdp_text", "continent"),
    ("gapminder", "gdp_text", "pop"), ("gapminder", "pop_text", "lifeExp"),
    ("gapminder", "pop_text", "continent"), ("tips", "bill_text", "tip"), ("tips", "bill_text", "day"),
    ("tips", "bill_text", "size"), ("iris", "size_text", "species"), ("iris", "size_text", "petal_width"),
])
@pytest.mark.parametrize("seed", [42, 123])
def test_text_of_many_values_scores_as_the_tree(real_data, frame, x, y, seed):
    """Text features of more than MANY_TEXT_VALUES values, whose tree is not
    fitted, score as the fitted one-hot tree (exactly, see below)."""
    from augurix import _score

    data = real_data[frame]
    assert data[x].nunique() > _score.MANY_TEXT_VALUES or frame == "iris"
    record = agx.score(data, x, y, random_seed=seed, catch_errors=False)
    assert record["augurix"] == pytest.approx(_whole_tree_score(data, x, y, seed)[0], abs=1e-4)


@pytest.mark.parametrize("frame, x, y", [
    ("gapminder", "country_period", "country"), ("gapminder", "country_period", "continent"),
    ("gapminder", "gdp_text", "continent"), ("gapminder", "life_text", "continent"),
    ("gapminder", "life_text", "year"), ("gapminder", "pop_text", "year"),
    ("gapminder", "continent_period", "country"), ("tips", "bill_text", "size"), ("tips", "bill_text", "day"),
    ("cancer", "radius_text", "target"), ("cancer", "texture_text", "target"),
    ("diabetes", "bmi_bp", "target"), ("diabetes", "bmi_bp", "sex"),
    # fractional numbers (gdpPercap in cents)
    ("gapminder", "gdp_text", "lifeExp"), ("gapminder", "gdp_text", "gdpPercap"),
    ("gapminder", "life_text", "lifeExp"), ("gapminder", "life_text", "gdpPercap"),
    ("gapminder", "country_period", "lifeExp"), ("tips", "bill_text", "total_bill"),
    ("diabetes", "target_text", "bmi"), ("diabetes", "target_text", "s5"), ("diabetes", "bmi_bp", "bmi"),
])
@pytest.mark.parametrize("seed", [1, 7, 42, 123])
def test_text_of_many_values_scores_exactly_as_the_tree(real_data, frame, x, y, seed):
    """A text of many values (or any text against many classes), whose tree
    is not fitted, scores exactly as the fitted one-hot tree, with the same
    error (or F1): of equally good splits along the chain that an unseen
    text follows, it takes the one the tree takes, whose column the tree's
    splitter draws first (a fractional target: as the tree of its whole
    numbers, see `_whole_tree_score`)."""
    from augurix import _score

    data = real_data[frame]
    if frame == "gapminder":
        data = data.assign(gdpPercap=data["gdpPercap"].round(2))
    assert data[x].nunique() > _score.MANY_TEXT_VALUES or data[y].nunique() > _score.MANY_CLASSES
    record = agx.score(data, x, y, random_seed=seed, catch_errors=False)
    score, model_score = _whole_tree_score(data, x, y, seed)
    assert record["augurix"] == pytest.approx(score, abs=1e-12)
    assert record["model_score"] == pytest.approx(model_score, rel=1e-12, abs=1e-12)


@pytest.mark.parametrize("frame, x, y", [
    ("gapminder", "continent", "lifeExp"), ("gapminder", "country", "lifeExp"), ("gapminder", "country", "continent"),
    ("gapminder", "continent", "gdpPercap"), ("gapminder", "continent_period", "pop"), ("tips", "day", "tip"),
    ("tips", "sex", "smoker"), ("tips", "time", "size"), ("iris", "species", "petal_width"),
])
@pytest.mark.parametrize("seed", [1, 123])
def test_text_of_few_values_scores_exactly_as_the_tree(real_data, frame, x, y, seed):
    """A text of few values, whose tree is not fitted either, scores exactly
    as the fitted one-hot tree."""
    data = real_data[frame]
    record = agx.score(data, x, y, random_seed=seed, catch_errors=False)
    score, model_score = tree_score(data[x], data[y], seed, model_score=True)
    assert record["augurix"] == pytest.approx(score, abs=1e-12)
    assert record["model_score"] == pytest.approx(model_score, rel=1e-12, abs=1e-12)


def test_no_jump_at_many_text_values(monkeypatch, real_data):
    from augurix import _score

    data = real_data["gapminder"]
    direct = agx.score(data, "gdp_text", "lifeExp", random_seed=42)["augurix"]
    monkeypatch.setattr(_score, "MANY_TEXT_VALUES", 10**9)
    assert agx.score(data, "gdp_text", "lifeExp", random_seed=42)["augurix"] == pytest.approx(direct, abs=1e-12)


@pytest.fixture(scope="module")
def mixed():
    """Numbers, texts and classes with missing values; two columns share
    the label "a"."""
    rng = np.random.default_rng(8)
    n = 7000
    frame = pd.DataFrame({"a": rng.normal(size=n), "t": [f"v{i}" for i in rng.integers(0, 300, n)],
                          "k": rng.choice(["x", "y", "z"], n), "m": rng.normal(size=n)})
    frame.loc[rng.random(n) < 0.2, "m"] = np.nan
    frame["a2"] = frame["a"] * 2 + (frame["k"] == "x")
    return frame.rename(columns={"a2": "a"})


def test_score_pairs_are_the_scores_of_their_columns(mixed):
    """Pairs by position give the records `score` gives for their columns,
    in the order asked, in this process and spread over processes alike."""
    unique = mixed.set_axis(["a", "t", "k", "m", "a2"], axis=1)
    pairs = [(f, t) for t in range(5) for f in range(5)]
    expected = [agx.score(unique, unique.columns[f], unique.columns[t], random_seed=3) for f, t in pairs]
    for n_jobs in (1, 2):
        records = list(agx.score_pairs(mixed, pairs, random_seed=3, n_jobs=n_jobs))
        assert [(r["x"], r["y"]) for r in records] == [(mixed.columns[f], mixed.columns[t]) for f, t in pairs]
        assert [r["augurix"] for r in records] == [r["augurix"] for r in expected]
        assert [r["case"] for r in records] == [r["case"] for r in expected]
    # the two columns labelled "a" are two columns, not one predicting itself
    first_by_second = records[pairs.index((4, 0))]
    assert first_by_second["case"] == "regression" and 0 < first_by_second["augurix"] < 1


def test_score_pairs_use_the_process_pool_for_much_work(monkeypatch, mixed):
    from augurix import _score

    started = []
    real = _score._cores
    monkeypatch.setattr(_score, "_cores", lambda: started.append(1) or min(real(), 2))
    list(agx.score_pairs(mixed, [(0, 1)]))
    assert started == []
    records = list(agx.score_pairs(mixed, [(0, 1), (1, 0)] * 200))
    assert started == [1] and len(records) == 400


@pytest.mark.parametrize("frame", ["gapminder", "tips", "iris", "stocks", "wind", "election", "carshare"])
def test_number_features_score_as_the_tree(monkeypatch, frame):
    """A number (or date) feature's tree is not fitted: its predictions are
    computed; every such pair of plotly's sample data scores as the fitted
    tree."""
    import plotly.express as px

    from augurix import _score

    data = getattr(px.data, frame)()
    if frame == "stocks":
        data["date"] = pd.to_datetime(data["date"])
    numbers = [c for c in data.columns if not _score._is_text_like(data[c])]
    pairs = [(x, y) for x in numbers for y in data.columns if x != y]
    computed = [agx.score(data, x, y) for x, y in pairs]
    monkeypatch.setattr(_score, "MANY_NUMBERS", 10**9)
    monkeypatch.setattr(_score, "MANY_CLASSES", 10**9)
    fitted = [agx.score(data, x, y) for x, y in pairs]
    assert [r["augurix"] for r in computed] == pytest.approx([r["augurix"] for r in fitted], abs=1e-12)
    assert [r["model_score"] for r in computed] == pytest.approx([r["model_score"] for r in fitted], rel=1e-12)


def test_error_scores_are_scikit_learns():
    from sklearn.metrics import f1_score, mean_absolute_error

    from augurix._score import _mean_absolute_error, _weighted_f1

    rng = np.random.default_rng(7)
    for rows, classes in [(1, 1), (5, 3), (200, 2), (300, 12), (1000, 40)]:
        target = rng.integers(0, classes, rows)
        # classes only predicted, classes never predicted, and a mostly right model
        for predicted in (rng.integers(0, classes + 2, rows), np.zeros(rows, dtype=int),
                          np.where(rng.random(rows) < 0.8, target, 0)):
            # to the last bits: scikit-learn's own sums differ between its versions
            assert _weighted_f1(target, predicted) == pytest.approx(f1_score(target, predicted, average="weighted"), rel=1e-12)
    for scale in (1e-3, 1.0, 1e9):
        target, predicted = rng.normal(size=1000) * scale, rng.normal(size=1000) * scale
        assert _mean_absolute_error(target, predicted) == pytest.approx(mean_absolute_error(target, predicted), rel=1e-12)



# the rows of DataFrame.sample(n=size, random_state=seed), drawn in C++
SEED_ARRAY = [2**32 - 1, 0, 123456789]


@pytest.mark.parametrize("n, size, seed", [
    (1, 1, 0), (2, 1, 0), (2, 2, 5), (3, 0, 1), (255, 255, 1), (256, 1, 2**32 - 1), (257, 100, 42),
    (2**16 - 1, 7, 0), (2**16, 2**16, 3), (2**16 + 1, 1000, SEED_ARRAY), (10**6, 10_000, 0),
    (10**6, 1, 2**32 - 1), (1_000_003, 10_000, np.uint32(17)),
])
def test_row_draw_is_numpys_choice_without_replacement(n, size, seed):
    from augurix._sampling import sample_positions

    drawn = sample_positions(n, size, seed)
    expected = np.random.RandomState(seed).choice(n, size, replace=False)
    assert drawn.dtype == np.int64 and np.array_equal(drawn, expected)


def test_row_draws_one_after_another_are_each_numpys():
    """Draws of the same rows and seed (a larger, then a smaller sample), of
    other rows or seeds in between, and a caller that writes into what it got."""
    from augurix._sampling import sample_positions

    for n, size, seed in [(10**5, 1000, 0), (10**5, 300, 0), (10**5, 1000, 0), (10**5, 1001, 0),
                          (10**5 + 1, 300, 0), (10**5, 300, 1), (10**5, 300, np.int64(0)), (10**5, 0, 0),
                          (3 * 10**5, 2 * 10**5, 0), (3 * 10**5, 1000, 0)]:
        drawn = sample_positions(n, size, seed)
        assert np.array_equal(drawn, np.random.RandomState(seed).choice(n, size, replace=False)), (n, size, seed)
        drawn[:] = -1


@pytest.mark.parametrize("used", [0, 1, 200, 623, 624, 1000])
def test_row_draw_from_a_state_in_the_middle_of_its_outputs(used):
    """A generator that gave `used` of its 32-bit outputs (624 a block)."""
    from augurix._rowdraw import draw

    state = np.random.RandomState(9)
    state.randint(0, 2**32, size=used, dtype=np.uint32)
    _, key, pos, *_ = state.get_state()
    drawn = draw(70_000, 500, key, pos)
    assert np.array_equal(drawn, state.choice(70_000, 500, replace=False))


@pytest.mark.parametrize("n, size", [(5, 6), (5, -1), (0, 1)])
def test_row_draw_refuses_what_numpy_refuses(n, size):
    from augurix._sampling import sample_positions

    with pytest.raises(ValueError) as numpy_error:
        np.random.RandomState(0).choice(n, size, replace=False)
    with pytest.raises(ValueError, match=str(numpy_error.value)):
        sample_positions(n, size, 0)


# ------------------------------------------------ the target's origin ---
def _groups_frame(n_values, rows=4000):
    """Rows of `n_values` groups (each present), as every kind of feature:
    text, category, number, date and a yes/no column; `y` follows the group
    (its code modulo 10) with noise in steps of 1/16, so that it moves by any
    whole number (up to 1e13) without rounding."""
    rng = np.random.default_rng(0)
    codes = np.r_[np.arange(n_values), rng.integers(0, n_values, rows - n_values)]
    return pd.DataFrame({
        "text": [f"c{c}" for c in codes],
        "category": pd.Categorical([f"c{c}" for c in codes]),
        "number": codes.astype(float),
        "date": pd.Timestamp("2020-01-01") + pd.to_timedelta(codes, unit="D"),
        "flag": codes % 10 < 5,
        "y": codes % 10 + rng.integers(0, 24, rows) / 16,
    })


@pytest.fixture(scope="module", params=[12, 200, 201], ids=lambda n: f"{n} values")
def groups(request):
    return _groups_frame(request.param)


def _shifted_targets(y):
    """The target `y` (a number of seconds) moved to other origins, each
    paired with the same target at a small origin: floats, whole numbers,
    timestamps and durations."""
    seconds = pd.to_timedelta(y, unit="s")
    whole = (y * 16).astype("int64")
    return {
        "1e9 + y": (y, y + 1e9),
        "1.7e12 + y": (y, y + 1.7e12),  # milliseconds since 1970
        "y - 3e9": (y, y - 3e9),
        "float32 + 65536": (y.astype("float32"), (y + 65536).astype("float32")),
        "int 1e15 + y": (whole, whole + 10**15),
        "int64 near its largest": (whole, whole + (2**63 - 1 - int(whole.max()))),
        "int64 near its smallest": (whole, whole + (-(2**63) - int(whole.min()))),
        "uint64 beyond int64": (whole.astype("uint64"), whole.astype("uint64") + np.uint64(2**63)),
        "nullable Int64 + 1e15": (whole.astype("Int64"), whole.astype("Int64") + 10**15),
        "timestamps seconds apart": (pd.Timestamp(0) + seconds, pd.Timestamp("2023-11-14 22:13:20") + seconds),
        "timestamps in a time zone": (pd.Timestamp(0, tz="UTC") + seconds,
                                      pd.Timestamp("2023-11-14", tz="Europe/Berlin") + seconds),
        "durations of days": (seconds, seconds + pd.Timedelta(days=4000)),
    }


@pytest.mark.parametrize("feature", ["text", "category", "number", "date", "flag"])
@pytest.mark.parametrize("shift", list(_shifted_targets(pd.Series([0.0]))))
def test_score_does_not_depend_on_the_origin_of_the_target(groups, feature, shift):
    """A target moved by a constant scores as the target itself, with the
    same errors, for every kind of feature, of few and of many values."""
    near, far = _shifted_targets(groups["y"])[shift]
    assert not near.equals(far) and (far - near).nunique() == 1
    records = [agx.score(groups.assign(y=target), feature, "y", catch_errors=False) for target in (near, far)]
    assert records[0]["case"] == records[1]["case"] == "regression"
    assert 0.05 < records[0]["augurix"] < 1  # the feature knows part of the target
    assert records[1]["augurix"] == pytest.approx(records[0]["augurix"], abs=1e-12)
    for error in ("model_score", "baseline_score"):
        assert records[1][error] == pytest.approx(records[0][error], rel=1e-12)


@pytest.mark.parametrize("target", ["y", "class"])
@pytest.mark.parametrize("shift", list(_shifted_targets(pd.Series([0.0]))))
def test_score_does_not_depend_on_the_origin_of_a_number_feature(groups, target, shift):
    """A number, date or duration feature moved by a constant scores as the
    feature itself, with the same errors: the tree splits it in float32,
    which would merge its values far from zero (1e9 + a few units)."""
    near, far = _shifted_targets(groups["y"])[shift]
    frame = groups.assign(**{"class": np.where(groups["y"] % 2 < 1, "low", "high")})
    records = [agx.score(frame.assign(x=feature), "x", target, catch_errors=False) for feature in (near, far)]
    assert records[0]["augurix"] > 0.05  # the feature knows part of the target
    assert records[1]["augurix"] == pytest.approx(records[0]["augurix"], abs=1e-12)
    for error in ("model_score", "baseline_score"):
        assert records[1][error] == pytest.approx(records[0][error], rel=1e-12)


@pytest.mark.parametrize("kind", ["Sparse[int64]", "Sparse[float64]", "boolean", "uint8"])
def test_number_columns_of_other_dtypes_score_as_their_values(kind):
    values = np.arange(100) % 5 == 2 if kind == "boolean" else np.arange(100) % 5 * 2
    plain = pd.DataFrame({"x": values, "y": np.arange(100) % 10})
    typed = plain.assign(x=plain["x"].astype(kind), y=plain["y"].astype(kind.replace("boolean", "int64")))
    for x, y in (("x", "y"), ("y", "x")):
        assert (agx.score(typed, x, y, catch_errors=False)["augurix"]
                == pytest.approx(agx.score(plain, x, y, catch_errors=False)["augurix"], abs=1e-12))


@pytest.mark.parametrize("n_values", [12, 200, 201])
@pytest.mark.parametrize("origin", [0.0, 1e9, 1.7e12, -2.5e13])
def test_a_text_that_sets_the_target_scores_one_wherever_the_target_lies(n_values, origin):
    frame = _groups_frame(n_values)
    frame["y"] = origin + frame["number"] % 10
    for feature in ("text", "number"):
        assert agx.score(frame, feature, "y", catch_errors=False)["augurix"] == pytest.approx(1.0, abs=1e-12)


def test_a_target_whose_values_lie_farther_apart_than_the_largest_float():
    """Measured from its middle, such a target would overflow: it is taken as
    it is, and a feature that sets it scores 1 (its errors are averaged in a
    smaller unit, where their sums do not overflow)."""
    frame = _groups_frame(12)
    frame["y"] = np.where(frame["number"] % 2 == 0, -1e308, 1e308) * (1 + frame["number"] % 5 / 10)
    for feature in ("text", "number"):
        record = agx.score(frame, feature, "y", catch_errors=False)
        assert record["is_valid_score"] and record["augurix"] == pytest.approx(1.0, abs=1e-12)


@pytest.mark.parametrize("feature", ["text", "number"])
def test_a_target_near_zero_scores_as_scikit_learns_tree(feature):
    """Where the tree is sound (the target lies near 0), the score is the
    one scikit-learn's tree gives, and a target moved far off scores the same."""
    frame = _groups_frame(150)
    expected, error = tree_score(frame[feature], frame["y"], 123, model_score=True, from_median=False)
    for origin in (0.0, 1e9, -1.7e12):
        record = agx.score(frame.assign(y=frame["y"] + origin), feature, "y", catch_errors=False)
        assert record["augurix"] == pytest.approx(expected, abs=1e-12)
        assert record["model_score"] == pytest.approx(error, rel=1e-12)


@pytest.mark.parametrize("frame, x, y", [
    ("gapminder", "continent", "year"), ("gapminder", "continent_period", "pop"), ("tips", "day", "size"),
    ("gapminder", "gdp_text", "pop"), ("gapminder", "pop_text", "year"), ("tips", "bill_text", "size"),
    ("diabetes", "bmi_bp", "target"), ("gapminder", "year", "pop"), ("tips", "size", "total_bill"),
])
def test_whole_number_targets_score_as_scikit_learns_tree_from_any_origin(real_data, frame, x, y):
    """Sums of whole numbers do not round: the tree on the target as it is
    (near 0) is sound, and the score is its score, wherever the target lies."""
    data = real_data[frame]
    if y == "total_bill":
        data = data.assign(total_bill=(data["total_bill"] * 100).round().astype("int64"))
    expected, error = tree_score(data[x], data[y], 42, model_score=True, from_median=False)
    for origin in (0, 2**40, -(10**12)):
        record = agx.score(data.assign(**{y: data[y] + origin}), x, y, random_seed=42, catch_errors=False)
        assert record["augurix"] == pytest.approx(expected, abs=1e-12), origin
        assert record["model_score"] == pytest.approx(error, rel=1e-12), origin


# ------------------------------------------------- a feature in any unit

UNITS = [1.0, 1e39, 1e44, 1e120]


@pytest.fixture(scope="module")
def luminosities():
    """A log-normal column (a luminosity), its logarithm and three classes
    of it."""
    rng = np.random.default_rng(11)
    x = rng.lognormal(sigma=1.5, size=3000)
    log = np.log(x) + rng.normal(scale=0.3, size=len(x))
    return pd.DataFrame({"x": x, "log": log, "class": np.select([log < -1, log < 1], ["dim", "mid"], "bright")})


@pytest.mark.parametrize("target", ["log", "class"])
def test_a_number_feature_scores_alike_in_every_unit(luminosities, target):
    """The same column in watts or erg/s (1e44, whose distances float32 does
    not hold) scores the same, as scikit-learn's tree scores it on its
    ranks."""
    scores = {}
    for unit in UNITS:
        feature = luminosities["x"] * unit
        record = agx.score(luminosities.assign(x=feature), "x", target, catch_errors=False)
        assert record["augurix"] == pytest.approx(tree_score(feature, luminosities[target], 123), abs=1e-12)
        scores[unit] = record["augurix"]
    assert scores[1.0] > 0.5
    assert list(scores.values()) == pytest.approx([scores[1.0]] * len(UNITS), abs=1e-12), scores


def test_a_few_huge_feature_values_leave_the_others_as_they_are(luminosities):
    """One value of 1e300 among thousands near 1 keeps the others apart."""
    frame = luminosities.copy()
    frame.loc[5, "x"] = 1e300
    record = agx.score(frame, "x", "class", catch_errors=False)
    assert record["augurix"] == pytest.approx(tree_score(frame["x"], frame["class"], 123), abs=1e-12)
    assert record["augurix"] == pytest.approx(agx.score(luminosities, "x", "class")["augurix"], abs=0.01)


@pytest.mark.parametrize("unit", [1e300, 1e306, -1e306])
def test_a_target_beyond_1e305_scores_as_in_a_small_unit(luminosities, unit):
    """Sums of such a target's errors overflowed: it scored 0."""
    small = agx.score(luminosities, "x", "log", catch_errors=False)
    with np.errstate(all="raise"):
        large = agx.score(luminosities.assign(log=luminosities["log"] * unit), "x", "log", catch_errors=False)
    assert small["augurix"] > 0.5
    assert large["augurix"] == pytest.approx(small["augurix"], abs=1e-9)
    for error in ("model_score", "baseline_score"):
        assert large[error] == pytest.approx(small[error] * abs(unit), rel=1e-9)


# --------------------------------------- one score for one set of values

def _whole_numbers(seed, rows=30):
    """Whole numbers `d` in 0..39 (exact in float32, where scikit-learn's
    tree is sound), a class target and a number target that follow them
    in part."""
    rng = np.random.default_rng(seed)
    d = rng.integers(0, 40, rows)
    classes = np.where(rng.random(rows) < .5, "a", "b")
    number = d // 4 + rng.integers(0, 6, rows)
    return d, classes, number


def _in_time_units(values, step, kind):
    """`values` steps of `step` after a date (or as a duration), in every
    unit of time that numpy stores them in."""
    start = pd.Timestamp("2024-03-01 08:00") if kind == "dates" else pd.Timedelta(0)
    moments = pd.Series(start + values * pd.Timedelta(step))
    return {f"{kind} {step} apart in {unit}": moments.astype(f"{moments.dtype.kind}8[{unit}]".replace(
        "M8", "datetime64").replace("m8", "timedelta64")) for unit in ("ns", "us", "ms", "s")}


def _same_values(d):
    """The whole numbers `d` as other sets of the same values: multiplied by
    positive numbers, moved by constants, and as dates and durations in
    every unit of time."""
    forms = {"as they are": d, "* 0.1": d * 0.1, "/ 3": d / 3, "* 7.3e-3 - 2.5": d * 7.3e-3 - 2.5,
             "/ 7 - 40": d / 7 - 40, "+ 1e6": d + 1e6, "* 1e300": d * 1e300, "float32": d.astype("float32"),
             "+ 2**62 (int64)": d.astype("int64") + 2**62, "* 1000 (uint64)": d.astype("uint64") * 1000}
    for step, kind in (("1D", "dates"), ("7s", "dates"), ("1h", "dates"), ("999s", "durations")):
        forms.update(_in_time_units(d, step, kind))
    return forms


SAME_VALUES = list(_same_values(np.arange(3)))


@pytest.mark.parametrize("seed", [115, 12, 6])
@pytest.mark.parametrize("target", ["class", "number"])
def test_a_feature_scores_alike_in_every_unit_and_from_every_origin(seed, target):
    """The same values in any unit score as scikit-learn's own tree scores
    the whole numbers (a test value half way between two training values
    went left or right by float32's rounding: 0.185, 0.310 and 0.438 for
    `d`, `d * 0.1` and `d / 3`, and dates in ns, us and s differed)."""
    d, classes, number = _whole_numbers(seed)
    y = classes if target == "class" else number
    expected = tree_score(d, y, 123, from_median=False, halves="float32")
    assert 0 < expected < 1
    scores = {name: agx.score(pd.DataFrame({"x": x, "y": y}), "x", "y", catch_errors=False)["augurix"]
              for name, x in _same_values(d).items()}
    assert scores == pytest.approx(dict.fromkeys(scores, expected), abs=1e-12)


@pytest.mark.parametrize("seed", [115, 12, 6])
@pytest.mark.parametrize("feature", ["number", "text"])
def test_a_target_scores_alike_in_every_unit_and_from_every_origin(seed, feature):
    d, classes, number = _whole_numbers(seed)
    x = d if feature == "number" else [f"q{v // 10}" for v in d]
    expected, error = tree_score(x, number, 123, model_score=True, from_median=False, halves="float32")
    assert 0 < expected < 1
    for name, y in _same_values(number).items():
        record = agx.score(pd.DataFrame({"x": x, "y": y}), "x", "y", catch_errors=False)
        assert record["augurix"] == pytest.approx(expected, abs=1e-12), name


@pytest.mark.parametrize("frame, x, y", [
    ("iris", "size_text", "sepal_length"), ("iris", "size_text", "petal_width"),
    ("cancer", "radius_text", "mean radius"), ("cancer", "texture_text", "mean texture"),
    ("tips", "bill_text", "total_bill"), ("gapminder", "gdp_text", "gdpPercap"),
    ("gapminder", "country_period", "iso_num"),
])
def test_a_number_target_of_a_text_scores_alike_in_every_unit(real_data, frame, x, y):
    """Along the chain of splits that an unseen text follows, splits that
    are equally good are not chosen by the rounding of the target's numbers
    (the fitted tree's choice moved iris sepal length's score by 0.003 in
    thirds, cancer's mean radius by 0.001 in tenths)."""
    data = real_data[frame]
    if frame == "gapminder":
        data = data.assign(gdpPercap=data["gdpPercap"].round(2))
    expected, error = _whole_tree_score(data, x, y, 123)
    for unit in (1, 0.1, 1 / 3, 7.3e-3, 1e3):
        record = agx.score(data.assign(**{y: data[y] * unit - 2.5}), x, y, catch_errors=False)
        assert record["augurix"] == pytest.approx(expected, abs=1e-12), unit
        assert record["model_score"] == pytest.approx(error * unit, rel=1e-9), unit


@pytest.mark.parametrize("scale, grid", [(1.0, False), (1e6, False), (1.0, True), (1e-3, True)],
                         ids=["any float32", "any float32 near 1e6", "eighths", "eighths of 1e-3"])
def test_a_feature_exact_in_float32_scores_as_scikit_learns_tree(scale, grid):
    """(whose values are not closer than 1e-7: the tree does not split
    between such values, in whatever unit)"""
    rng = np.random.default_rng(int(scale * 1000) % 97)
    x = rng.normal(scale=scale, size=3000)
    x = (np.round(x / scale * 8) / 8 * scale if grid else x).astype("float32")
    frame = pd.DataFrame({"x": x.astype(float), "class": np.where(x + rng.normal(scale=scale, size=3000) > 0, "a", "b"),
                          "number": (x / scale) ** 2 + rng.normal(size=3000)})
    for target in ("class", "number"):
        expected = tree_score(frame["x"], frame[target], 123, from_median=False, halves="float32")
        assert 0.05 < expected < 1
        assert agx.score(frame, "x", target, catch_errors=False)["augurix"] == pytest.approx(expected, abs=1e-12)


@pytest.mark.parametrize("other", ["sepal_length", "sepal_width", "petal_width", "species"])
def test_iris_petal_length_scores_alike_in_cm_and_mm(real_data, other):
    """(0.037 in cm and 0.041 in mm)"""
    iris = real_data["iris"]
    # in mm as whole numbers, exact in float32
    tenths = iris.assign(**{c: (iris[c] * 10).round().astype(int) for c in iris.columns if c.endswith(("length", "width"))})
    for feature, target in (("petal_length", other), (other, "petal_length")):
        if "species" in (feature, target) and target != "petal_length":
            continue  # (the class feature is no number)
        expected = tree_score(tenths[feature], tenths[target], 123, from_median=False, halves="float32")
        for unit in (1, 10, 0.01):
            frame = iris.assign(petal_length=iris["petal_length"] * unit)
            assert agx.score(frame, feature, target, catch_errors=False)["augurix"] == pytest.approx(
                expected, abs=1e-12), (feature, target, unit)


# ------------------------------------------------- pairs in a pool of processes

@pytest.fixture(scope="module")
def every_kind():
    """Columns of every kind, some with missing values, more rows than the
    sample."""
    rng = np.random.default_rng(21)
    n = 1200
    base = rng.normal(size=n)
    frame = pd.DataFrame({
        "float": base, "float32": (base + rng.normal(size=n)).astype("float32"),
        "int": (base * 3).round().astype(int), "uint64": rng.integers(0, 5, n).astype("uint64"),
        "Int64": pd.array(np.where(rng.random(n) < 0.1, None, rng.integers(0, 4, n)), dtype="Int64"),
        "bool": base > 0, "boolean": pd.array(np.where(rng.random(n) < 0.1, None, base > 0.5), dtype="boolean"),
        "category": pd.Categorical(np.where(base > 1, "high", np.where(base < -1, "low", "mid"))),
        "object": pd.Series(np.where(rng.random(n) < 0.1, None, rng.choice(["a", 1, 2.5], n)), dtype=object),
        "text": [f"t{int(v * 4)}" for v in base],
        "time": pd.Timestamp("2024-01-01", tz="Europe/Berlin") + pd.to_timedelta(base * 3600, unit="s"),
        "duration": pd.to_timedelta(rng.integers(0, 100, n), unit="min"),
        "sparse": pd.arrays.SparseArray(np.where(base > 0.8, base, 0.0)),
        "period": pd.period_range("2020-01", periods=n, freq="D"),
        "complex": base + 1j,
        "gappy": np.where(rng.random(n) < 0.3, np.nan, base + rng.normal(size=n)),
    })
    # an index of repeated texts, which the scores do not read
    return frame.set_axis([f"r{i % 7}" for i in range(n)])


@pytest.mark.parametrize("sample", [500, 20], ids=["columns read once", "samples sent"])
def test_pairs_scored_in_processes_are_the_pairs_scored_here(every_kind, sample):
    """Every process reads the columns once and draws its own samples (or,
    where the columns are much longer than the pairs' samples, is sent the
    samples): the same records, in the same order, as without processes."""
    pairs = [(f, t) for t in range(every_kind.shape[1]) for f in range(every_kind.shape[1])]
    here = list(agx.score_pairs(every_kind, pairs, sample=sample, random_seed=5, n_jobs=1))
    spread = list(agx.score_pairs(every_kind, pairs, sample=sample, random_seed=5, n_jobs=2))
    keys = ["x", "y", "augurix", "case", "is_valid_score", "metric", "baseline_score", "model_score"]
    assert [[r[k] for k in keys] + [repr(r["model"])] for r in spread] == [
        [r[k] for k in keys] + [repr(r["model"])] for r in here]
    assert {r["case"] for r in here} >= {"regression", "classification", "complex_numbers", "predict_itself"}


@pytest.mark.parametrize("sample", [500, 20], ids=["columns read once", "samples sent"])
def test_pairs_of_columns_that_pickle_cannot_write_are_scored_here(every_kind, sample):
    """(functions made by `lambda`, which the pool's own pickler could send;
    sent as samples, they failed with a PicklingError)"""
    def positive():
        return 1

    negative = lambda: -1  # noqa: E731
    frame = every_kind[["float", "text"]].assign(calls=[positive if v > 0 else negative for v in every_kind["float"]])
    pairs = [(2, 0), (0, 2), (1, 2)] * 3
    records = list(agx.score_pairs(frame, pairs, sample=sample, n_jobs=2))
    assert [r["augurix"] for r in records] == [
        r["augurix"] for r in agx.score_pairs(frame, pairs, sample=sample, n_jobs=1)]
    assert all(r["is_valid_score"] for r in records) and records[1]["augurix"] > 0.8


# ---------------------------------- nothing left when the process is killed

# many pairs in a pool of 2, their columns written to a folder of its own
KILLED_RUN = """
import sys, tempfile
import numpy as np, pandas as pd, augurix
from augurix import _score

tempfile.tempdir, _score._shared_memory_folder = sys.argv[1], lambda: None
frame = pd.DataFrame(np.random.default_rng(0).normal(size=(4000, 30)))
pairs = [(f, t) for t in range(30) for f in range(30)]
for record in augurix.score_pairs(frame, pairs, n_jobs=2):
    pass
"""


def _children(pid):
    """The processes whose parent is `pid` (Linux)."""
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def _until(condition, seconds):
    import time

    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()


@pytest.mark.skipif(not os.path.isdir("/proc"), reason="reads the processes from /proc")
@pytest.mark.parametrize("watcher", ["left alive", "killed too"])
def test_the_columns_of_a_killed_run_are_removed(watcher, tmp_path, monkeypatch):
    """A run of many pairs killed while its pool scores them (SIGKILL to its
    process group, as a notebook server ends a kernel) leaves no column
    folder: its watcher removes it; killed too, the next start does."""
    import signal
    import subprocess
    import sys
    import tempfile

    from augurix import _score

    def folders():
        return [name for name in os.listdir(tmp_path) if name.startswith("augurix-")]

    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.Popen([sys.executable, "-c", KILLED_RUN, str(tmp_path)], env=environment,
                           start_new_session=True)
    try:
        assert _until(lambda: folders() or run.poll() is not None, 120)
        assert folders() and run.poll() is None  # scoring
        if watcher == "killed too":
            for child in _children(run.pid):
                with open(f"/proc/{child}/cmdline", "rb") as cmdline:
                    if b"sys.stdin.buffer.read()" in cmdline.read():
                        os.kill(child, signal.SIGKILL)
    finally:
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
    if watcher == "left alive":
        assert _until(lambda: not folders(), 10)
        return
    assert not _until(lambda: not folders(), 1)  # left behind
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    monkeypatch.setattr(_score, "_shared_memory_folder", lambda: None)
    frame = pd.DataFrame(np.random.default_rng(1).normal(size=(300, 3)))
    list(agx.score_pairs(frame, [(0, 1), (1, 2), (2, 0)], n_jobs=2))
    assert not folders()


@pytest.mark.parametrize("column", ["x", "log"])
def test_subnormal_numbers_score_as_in_a_larger_unit(luminosities, column):
    """Numbers below 2.2e-308 (subnormal: their scale overflowed, and the
    score was that of a collapsed feature or NaN)."""
    usual = agx.score(luminosities, "x", "log", catch_errors=False)["augurix"]
    tiny = luminosities.assign(**{column: luminosities[column] * 1e-310})
    record = agx.score(tiny, "x", "log", catch_errors=False)
    assert record["augurix"] == pytest.approx(usual, abs=1e-6)


SCORES_IN_A_FRESH_INTERPRETER = r"""
import json, sys
import numpy as np, pandas as pd
import augurix as agx

rng = np.random.default_rng(4)
n = 400
frame = pd.DataFrame({"number": rng.normal(size=n), "few": rng.choice(["a", "b", "c"], n),
                      "rare": [f"r{i}" for i in rng.integers(0, 150, n)], "when": pd.date_range("2020", periods=n)})
frame["target"] = frame["number"] * 2 + (frame["few"] == "a")
frame["kind"] = np.where(frame["target"] > 0, "up", "down")
records = [agx.score(frame, x, y, random_seed=5) for x in frame.columns for y in ("target", "kind") if x != y]
records += list(agx.score_pairs(frame, [(0, 4), (1, 5), (2, 4)], random_seed=5))
loaded = sorted(name for name in sys.modules if name.split(".")[0] in ("sklearn", "scipy"))
from sklearn.base import clone
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor
kinds = {"regression": DecisionTreeRegressor, "classification": DecisionTreeClassifier}
models = [isinstance(r["model"], kinds[r["case"]]) and r["model"].get_params()["random_state"] == 5
          and type(clone(r["model"])) is kinds[r["case"]] and repr(r["model"]) == repr(kinds[r["case"]](random_state=5))
          for r in records]
print(json.dumps({"loaded": loaded, "cases": sorted({r["case"] for r in records}), "models": models}))
"""


def test_scores_load_neither_scikit_learn_nor_scipy():
    """A score computes the unpruned tree's predictions itself: scikit-learn
    (and scipy with it), whose import takes longer than a session's first
    scores, is imported only when a record's model is used, and that model
    is scikit-learn's unfitted tree of the score's seed."""
    from vro_testing import run_handed_out_code

    # (a fresh interpreter, forked from one that imported pandas alone)
    result = run_handed_out_code(SCORES_IN_A_FRESH_INTERPRETER)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    assert report["cases"] == ["classification", "regression"]
    assert report["loaded"] == [] and report["models"] == [True] * len(report["models"])
