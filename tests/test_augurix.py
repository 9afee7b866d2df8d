"""The predictive power score library."""
import numpy as np
import pandas as pd
import pytest

import augurix as agx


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


@pytest.mark.parametrize("frame, x, y", [
    (pd.DataFrame({"a": [1.0, 2.0]}), "a", "missing"),
    (pd.DataFrame({"a": [[1], [2], [3]], "b": [1.0, 2.0, 3.0]}), "a", "b"),
])
def test_errors_become_invalid_records(frame, x, y):
    record = agx.score(frame, x, y, invalid_score=-1, catch_errors=True)
    assert record["is_valid_score"] is False and record["augurix"] == -1
    with pytest.raises(Exception):
        agx.score(frame, x, y, catch_errors=False)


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
