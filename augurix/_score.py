"""The predictive power score (see the package documentation)."""
import numpy as np
import pandas as pd
from pandas.api import types as ptypes

CASE_PREDICT_ITSELF = "predict_itself"
CASE_EMPTY = "empty_dataframe_after_dropping_na"
CASE_TARGET_IS_CONSTANT = "target_is_constant"
CASE_TARGET_IS_ID = "target_is_id"
CASE_FEATURE_IS_ID = "feature_is_id"
CASE_REGRESSION = "regression"
CASE_CLASSIFICATION = "classification"
CASE_UNKNOWN_ERROR = "unknown_error"

METRIC_REGRESSION = "mean absolute error"
METRIC_CLASSIFICATION = "weighted F1"


def _record(x, y, augurix, case, is_valid_score, metric=None, baseline_score=None,
            model_score=None, model=None):
    return {
        "x": x,
        "y": y,
        "augurix": augurix,
        "case": case,
        "is_valid_score": is_valid_score,
        "metric": metric,
        "baseline_score": baseline_score,
        "model_score": model_score,
        "model": model,
    }


def _is_text_like(series):
    return not (
        ptypes.is_numeric_dtype(series)
        or ptypes.is_bool_dtype(series)
        or ptypes.is_datetime64_any_dtype(series)
        or ptypes.is_timedelta64_dtype(series)
    )


def _is_regression_target(series):
    if ptypes.is_bool_dtype(series):
        return False
    return (
        ptypes.is_numeric_dtype(series)
        or ptypes.is_datetime64_any_dtype(series)
        or ptypes.is_timedelta64_dtype(series)
    )


def _as_numbers(series):
    """A numeric, datetime or timedelta column as float values."""
    if ptypes.is_datetime64_any_dtype(series) or ptypes.is_timedelta64_dtype(series):
        return series.astype("int64").to_numpy(dtype=float)
    return series.astype(float).to_numpy()


def _feature_matrix(series):
    """The model input of one feature column: numbers as one column, any
    other column one-hot encoded as a sparse matrix (one column per distinct
    value; dense, a column of thousands of distinct values would make the
    tree fit take minutes and hundreds of megabytes)."""
    if _is_text_like(series):
        from scipy import sparse

        codes, uniques = pd.factorize(series.astype(str))
        rows = np.arange(len(codes))
        return sparse.csr_matrix((np.ones(len(codes)), (rows, codes)), shape=(len(codes), len(uniques)))
    return _as_numbers(series).reshape(-1, 1)


# Above these counts the tree's cross-validated predictions are computed
# directly (see `_direct_predictions`) instead of fitting it, which takes
# up to a second beyond them: a text feature of more than MANY_TEXT_VALUES
# distinct values (its one-hot columns), and a class target of more than
# MANY_CLASSES classes (a tree of a few hundred one-hot columns and thousands
# of classes takes most of a second).
MANY_TEXT_VALUES = 200
MANY_CLASSES = 50


def _splitter(folds, random_seed):
    from sklearn.model_selection import KFold

    return KFold(n_splits=folds, shuffle=True, random_state=random_seed)


def _tree_predictions(model, series, target, folds, random_seed):
    from sklearn.model_selection import cross_val_predict

    return cross_val_predict(model, _feature_matrix(series), target, cv=_splitter(folds, random_seed))


def _most_common_class(groups, classes, n_groups):
    """Per group, the class with the most rows (the smallest class on ties,
    as a tree leaf answers)."""
    width = int(classes.max()) + 1
    pairs, counts = np.unique(groups.astype(np.int64) * width + classes, return_counts=True)
    group, klass = pairs // width, pairs % width
    order = np.lexsort((klass, -counts, group))
    group, klass = group[order], klass[order]
    first = np.r_[True, group[1:] != group[:-1]]
    result = np.zeros(n_groups, dtype=classes.dtype)
    result[group[first]] = klass[first]
    return result


def _direct_predictions(series, target, folds, random_seed, regression):
    """The cross-validated predictions of an unpruned decision tree on one
    feature, computed without fitting it.  Such a tree splits until every
    leaf is pure or holds a single feature value, so for a value seen in
    training it predicts the mean (regression) or the most common class of
    that value's rows.  An unseen number takes the prediction of the nearer
    training value (the tree splits half way between neighbours); an unseen
    text takes the answer of a tree without information: the training mean
    or the most common training class."""
    text = _is_text_like(series)
    keys = pd.factorize(series.astype(str))[0] if text else _as_numbers(series)
    predicted = np.empty(len(target), dtype=float if regression else target.dtype)
    for train, test in _splitter(folds, random_seed).split(keys):
        values, inverse = np.unique(keys[train], return_inverse=True)
        if regression:
            fitted = np.bincount(inverse, weights=target[train]) / np.bincount(inverse)
            fallback = float(np.mean(target[train]))
        else:
            fitted = _most_common_class(inverse, target[train], len(values))
            fallback = _most_common_class(np.zeros(len(train), dtype=np.int64), target[train], 1)[0]
        wanted = keys[test]
        position = np.searchsorted(values, wanted)
        right = np.minimum(position, len(values) - 1)
        if text:
            predicted[test] = np.where(values[right] == wanted, fitted[right], fallback)
        else:
            left = np.maximum(position - 1, 0)
            nearer = np.where(wanted <= (values[left] + values[right]) / 2, left, right)
            predicted[test] = fitted[nearer]
    return predicted


def _predictions(model, series, target, folds, random_seed, regression):
    many_values = not regression and len(np.unique(target)) > MANY_CLASSES
    if _is_text_like(series):
        many_values = many_values or series.nunique() > MANY_TEXT_VALUES
    if many_values:
        return _direct_predictions(series, target, folds, random_seed, regression)
    return _tree_predictions(model, series, target, folds, random_seed)


def _regression(x, y, series, target, folds, random_seed):
    from sklearn.metrics import mean_absolute_error
    from sklearn.tree import DecisionTreeRegressor

    model = DecisionTreeRegressor(random_state=random_seed)
    predicted = _predictions(model, series, target, folds, random_seed, regression=True)
    model_score = float(mean_absolute_error(target, predicted))
    baseline_score = float(np.mean(np.abs(target - np.median(target))))
    if baseline_score <= 0 or model_score >= baseline_score:
        value = 0.0
    else:
        value = 1.0 - model_score / baseline_score
    return _record(x, y, min(max(value, 0.0), 1.0), CASE_REGRESSION, True, METRIC_REGRESSION,
                   baseline_score, model_score, model)


def _classification(x, y, series, target, folds, random_seed):
    from sklearn.metrics import f1_score
    from sklearn.tree import DecisionTreeClassifier

    model = DecisionTreeClassifier(random_state=random_seed)
    predicted = _predictions(model, series, target, folds, random_seed, regression=False)
    model_score = float(f1_score(target, predicted, average="weighted"))
    # the naive model: the better of always answering the most common class
    # and answering the classes at random in their observed proportions
    values, counts = np.unique(target, return_counts=True)
    most_common = np.full_like(target, values[np.argmax(counts)])
    shuffled = np.random.default_rng(random_seed).permutation(target)
    baseline_score = float(max(
        f1_score(target, most_common, average="weighted"),
        f1_score(target, shuffled, average="weighted"),
    ))
    if baseline_score >= 1 or model_score <= baseline_score:
        value = 0.0
    else:
        value = (model_score - baseline_score) / (1.0 - baseline_score)
    return _record(x, y, min(max(value, 0.0), 1.0), CASE_CLASSIFICATION, True,
                   METRIC_CLASSIFICATION, baseline_score, model_score, model)


class ColumnNotFoundError(KeyError):
    """A label that is not a column of the DataFrame. A KeyError whose
    message reads as written (a plain KeyError shows its message quoted)."""

    __module__ = "augurix"

    def __str__(self):
        return str(self.args[0]) if self.args else ""


def _check_columns(df, x, y):
    for label in (x, y):
        try:
            is_column = label in df.columns
        except TypeError:  # an unhashable label
            is_column = False
        if not is_column:
            raise ColumnNotFoundError(f"{label!r} is not a column of the DataFrame")


def _compute(df, x, y, sample, cross_validation, random_seed):
    if x == y:
        return _record(x, y, 1, CASE_PREDICT_ITSELF, True, None, 0, 1)
    data = pd.DataFrame({"x": df[x], "y": df[y]}).dropna()
    if data.empty:
        return _record(x, y, 0, CASE_EMPTY, True, None, 0, 0)
    if sample is not None and len(data) > sample:
        data = data.sample(sample, random_state=random_seed)
    feature, target = data["x"], data["y"]

    if target.nunique() == 1:
        return _record(x, y, 1, CASE_TARGET_IS_CONSTANT, True, None, 1, 1)
    if _is_text_like(target) and target.nunique() == len(target):
        return _record(x, y, 0, CASE_TARGET_IS_ID, True, None, 0, 0)
    if _is_text_like(feature) and feature.nunique() == len(feature):
        return _record(x, y, 0, CASE_FEATURE_IS_ID, True, None, 0, 0)

    folds = max(2, min(int(cross_validation), len(data)))
    if _is_regression_target(target):
        return _regression(x, y, feature, _as_numbers(target), folds, random_seed)
    codes, _ = pd.factorize(target.astype(str))
    return _classification(x, y, feature, codes, folds, random_seed)


def score(df, x, y, sample=5000, cross_validation=4, random_seed=123, invalid_score=0,
          catch_errors=True):
    """The predictive power score of column `x` for column `y` of `df`.

    Returns the score record, a dict with the keys "x", "y", "augurix" (the
    score in [0, 1]), "case" (which computation applied), "is_valid_score",
    "metric", "baseline_score", "model_score" and "model".

    - `sample`: at most this many complete rows are used (a seeded sample);
      None uses all rows.
    - `cross_validation`: number of folds (fewer when there are fewer rows).
    - `random_seed`: seed of the sample, the folds and the tree.
    - `invalid_score`: the score of a record that could not be computed.
    - `catch_errors`: when true, a failure gives a record with
      "is_valid_score" False and "augurix" `invalid_score` instead of raising.

    A label that is not a column of `df` raises ColumnNotFoundError (a
    KeyError), whatever `catch_errors` says.
    """
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"The 'df' argument should be a pandas.DataFrame, not {type(df).__name__}")
    _check_columns(df, x, y)
    try:
        return _compute(df, x, y, sample, cross_validation, random_seed)
    except Exception:
        if not catch_errors:
            raise
        return _record(x, y, invalid_score, CASE_UNKNOWN_ERROR, False)


def predictors(df, y, sorted=True, **kwargs):
    """Score records of every other column of `df` as predictor of `y`;
    with `sorted` true, best first (equal scores keep the column order)."""
    records = [score(df, x, y, **kwargs) for x in df.columns if not x == y]
    if sorted:
        records.sort(key=lambda record: record["augurix"], reverse=True)
    return records
