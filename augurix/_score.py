"""The predictive power score (see the package documentation)."""
import numbers
import os
import threading
import time
from functools import partial

import numpy as np
import pandas as pd
from pandas.api import types as ptypes

# the compiled helpers load with augurix, on the thread that imports it (a
# module that makes arrays loads numpy's interface when imported: never on
# the first call of a thread that the interpreter may end meanwhile)
from augurix._sampling import sample_positions
from augurix._splitorder import unseen_class, unseen_number
from vireolib._labels import positions_of, same_columns
from vireolib._texts import as_texts

CASE_PREDICT_ITSELF = "predict_itself"
CASE_EMPTY = "empty_dataframe_after_dropping_na"
CASE_TARGET_IS_CONSTANT = "target_is_constant"
CASE_TARGET_IS_ID = "target_is_id"
CASE_FEATURE_IS_ID = "feature_is_id"
CASE_REGRESSION = "regression"
CASE_CLASSIFICATION = "classification"
CASE_UNKNOWN_ERROR = "unknown_error"
CASE_COMPLEX = "complex_numbers"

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


def _hashable(value):
    try:
        hash(value)
    except TypeError:
        return str(value)
    return value


# what pandas' infer_dtype says of object columns whose values all hash
_HASHABLE_INFERRED_TYPES = frozenset({"string", "bytes", "integer", "floating", "mixed-integer-float",
                                      "boolean", "empty"})


def hashable_values(series):
    """`series`, or, where it holds values that cannot be hashed (a list, a
    dict, a set, an array), a copy of it that holds each of them as its
    text, so that they are counted, grouped and compared like texts; the
    other values, missing ones too, stay as they are. A score reads its
    columns so, and so do the views that show them."""
    if series.dtype != object:
        return series
    from vireolib import _pieces

    # a column of only texts or numbers is told by one pass over the types
    # of its values, without hashing them (in pieces: the pass holds the
    # interpreter, see `vireolib._pieces`)
    if _pieces.inferred_types(series) <= _HASHABLE_INFERRED_TYPES:
        return series
    if not _pieces.all_hash(series):
        return series.map(_hashable)
    return series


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


def _plain_numbers(series):
    """The values of a number, datetime or timedelta column as a NumPy array:
    whole numbers in their own integer type, dates and durations as int64 in
    their own unit, any other number as float64; a sparse column as its
    dense values."""
    if isinstance(series.dtype, pd.SparseDtype):
        series = series.sparse.to_dense()
    if ptypes.is_datetime64_any_dtype(series) or ptypes.is_timedelta64_dtype(series):
        return series.astype("int64").to_numpy()
    if ptypes.is_integer_dtype(series):
        return series.to_numpy(dtype=getattr(series.dtype, "numpy_dtype", series.dtype))
    return series.to_numpy(dtype=float)


def _target_numbers(series):
    """A number, datetime or timedelta target as float values measured from
    one of its own values (its lower median). The tree's sums of squares
    lose every digit of a target far from zero (1e9 + a few units), and a
    mean computed far from zero keeps fewer of them: measured this way a
    target and the target moved by a constant give the same numbers, so the
    same score. Whole numbers (and dates, as integers) are moved before they
    become floats, without rounding wherever the differences fit in int64.
    A sparse column is taken as its dense values."""
    values = _plain_numbers(series)
    middle = (len(values) - 1) // 2
    origin = np.partition(values, middle)[middle]
    if values.dtype.kind not in "iu":
        with np.errstate(over="ignore"):
            moved = values - origin
        # values on both sides of the largest floats' halves: their distances
        # overflow, and the target is taken as it is
        return moved if np.isfinite(moved).all() else values
    if int(values.min()) - int(origin) >= -2**63 and int(values.max()) - int(origin) < 2**63:
        # in wrapping unsigned arithmetic: the differences fit in int64
        moved = values.astype(np.uint64) - np.asarray(origin).astype(np.uint64)
        return moved.view(np.int64).astype(float)
    return values.astype(float) - float(origin)


def _power_of_two_scale(size):
    """The power of two that brings the positive magnitude `size` into
    [0.5, 1). Multiplying by a power of two is exact: the tree splits the
    same way and the errors keep their ratios."""
    if not np.isfinite(size) or size <= 0:
        return 1.0
    # (a subnormal size is brought up to 2**-51 at most: 2**1074 overflows)
    return float(np.ldexp(1.0, min(-int(np.frexp(size)[1]), 1023)))


def _feature_matrix(series):
    """The model input of a text (or category, or any other column that is
    not a number) feature: one-hot encoded as a sparse matrix (one column per
    distinct value; dense, a column of thousands of distinct values would
    make the tree fit take minutes and hundreds of megabytes)."""
    from scipy import sparse

    codes, uniques = pd.factorize(as_texts(series))
    rows = np.arange(len(codes))
    return sparse.csr_matrix((np.ones(len(codes)), (rows, codes)), shape=(len(codes), len(uniques)))


def _number_keys(series):
    """A number, date or duration feature as keys in the order of its values:
    whole numbers (dates and durations as integers, in their own unit) as
    unsigned 64-bit keys, exact, any other number as float64. A sparse
    column is taken as its dense values."""
    values = _plain_numbers(series)
    if values.dtype.kind not in "iu":
        return values
    if values.dtype.kind == "i":
        # the sign bit flipped: the order of the values is the order of the keys
        return values.astype(np.int64).view(np.uint64) ^ np.uint64(2**63)
    return values.astype(np.uint64)


# A test value whose distances to its two neighbours among the training
# values differ by at most this many units in the last place (of float64)
# of the largest of the three lies half way between them: their numbers
# were rounded (0.1 * 3, a third, a date as float seconds, moved by a
# constant) by a few such units.
HALF_WAY_ULPS = 32
_EPSILON = float(np.finfo(np.float64).eps)


def _leaf_values(values, wanted):
    """Per value of `wanted`, the position in `values` (the sorted distinct
    training values of a number feature, see `_number_keys`) of the training
    value whose leaf it reaches in the unpruned tree: its own, else the
    nearer of its two neighbours (the tree splits half way between them),
    the lower one when it lies half way (a value on a split goes left), and
    the first or last value beyond them.

    This is decided on the values themselves, not on the tree's float32
    copy of them, whose rounding would send a value half way one side in
    one unit and the other side in another: whole numbers (dates in any
    unit) exactly, other numbers up to their rounding (`HALF_WAY_ULPS`). A
    feature multiplied by a positive number, moved by a constant, or a date
    in another unit reaches the same leaves. Where the values are exact in
    float32 (and no two closer than 1e-7, which scikit-learn's tree does not
    split between), these are the tree's own leaves."""
    position = np.searchsorted(values, wanted)
    right = np.minimum(position, len(values) - 1)
    left = np.maximum(position - 1, 0)
    lower, upper = values[left], values[right]
    if values.dtype.kind == "u":
        # between neighbours both distances are positive and below 2**64:
        # exact in wrapping unsigned arithmetic
        goes_left = wanted - lower <= upper - wanted
    else:
        with np.errstate(over="ignore", invalid="ignore"):
            to_lower, to_upper = wanted - lower, upper - wanted
            overflow = ~(np.isfinite(to_lower) & np.isfinite(to_upper))
            if overflow.any():  # neighbours beyond half the largest float: in halves
                to_lower = np.where(overflow, wanted / 2 - lower / 2, to_lower)
                to_upper = np.where(overflow, upper / 2 - wanted / 2, to_upper)
            largest = np.maximum(np.maximum(np.abs(wanted), np.abs(lower)), np.abs(upper))
            largest = np.where(overflow, largest / 2, largest)
            goes_left = to_lower - to_upper <= HALF_WAY_ULPS * _EPSILON * largest
    return np.where(goes_left & (upper != wanted), left, right)


# Above these counts the tree's cross-validated predictions are computed
# (see `_direct_predictions`) instead of fitted: a text feature of more than
# MANY_TEXT_VALUES distinct values (its one-hot columns), a class target of
# more than MANY_CLASSES classes, a number feature of more than MANY_NUMBERS
# values. The computed predictions are the tree's, and cost a small part of
# fitting it (and of importing scikit-learn, which takes longer than a
# session's first scores): at 0, no tree is fitted.
MANY_TEXT_VALUES = 0
MANY_CLASSES = 0
MANY_NUMBERS = 0


def _splitter(folds, random_seed):
    from sklearn.model_selection import KFold

    return KFold(n_splits=folds, shuffle=True, random_state=random_seed)


def _random_state(seed):
    """The generator that scikit-learn's `check_random_state` makes of
    `seed`: numpy's global one for None, a new one for a whole number, the
    generator itself for a generator."""
    if seed is None or seed is np.random:
        return np.random.mtrand._rand
    if isinstance(seed, numbers.Integral):
        return np.random.RandomState(seed)
    if isinstance(seed, np.random.RandomState):
        return seed
    raise ValueError(f"{seed!r} cannot be used to seed a numpy.random.RandomState instance")


def _fold_positions(rows, folds, random_seed):
    """The (train, test) positions of each fold, as the shuffled KFold of
    `_splitter` gives them (both in ascending order), without its checks of
    the input."""
    order = np.arange(rows)
    _random_state(random_seed).shuffle(order)
    sizes = np.full(folds, rows // folds, dtype=int)
    sizes[: rows % folds] += 1
    start = 0
    for size in sizes:
        in_test = np.zeros(rows, dtype=bool)
        in_test[order[start:start + size]] = True
        start += size
        yield np.flatnonzero(~in_test), np.flatnonzero(in_test)


def _tree_predictions(model, series, target, folds, random_seed):
    """The cross-validated predictions of the fitted tree. A number
    feature's tree is fitted, per fold, on the ranks of the training values
    (float32 holds them exactly, and the tree splits by their order alone),
    and a test value is given the rank of the training value whose leaf it
    reaches (`_leaf_values`)."""
    from sklearn.base import clone
    from sklearn.model_selection import cross_val_predict

    if _is_text_like(series):
        return cross_val_predict(model, _feature_matrix(series), target, cv=_splitter(folds, random_seed))
    keys = _number_keys(series)
    predicted = np.empty(len(target), dtype=target.dtype)
    for train, test in _splitter(folds, random_seed).split(keys):
        values, ranks = np.unique(keys[train], return_inverse=True)
        fitted = clone(model).fit(ranks.reshape(-1, 1).astype(float), target[train])
        predicted[test] = fitted.predict(_leaf_values(values, keys[test]).reshape(-1, 1).astype(float))
    return predicted


def _most_common_class(groups, classes, n_groups):
    """Per group, the class with the most rows (the smallest class on ties,
    as a tree leaf answers)."""
    width = int(classes.max()) + 1
    cells = groups.astype(np.int64) * width + classes
    if n_groups * width <= 1_000_000:
        # a table of counts per group and class; argmax takes the first
        # (smallest) class of the largest count
        table = np.bincount(cells, minlength=n_groups * width).reshape(n_groups, width)
        return table.argmax(axis=1).astype(classes.dtype)
    pairs, counts = np.unique(cells, return_counts=True)
    group, klass = pairs // width, pairs % width
    order = np.lexsort((klass, -counts, group))
    group, klass = group[order], klass[order]
    first = np.r_[True, group[1:] != group[:-1]]
    result = np.zeros(n_groups, dtype=classes.dtype)
    result[group[first]] = klass[first]
    return result


def _splitter_state(random_seed):
    """The state of the generator that the tree's splitter draws its order
    of features from (it takes it from the tree's random_state)."""
    return int(np.random.RandomState(random_seed).randint(0, 2**31 - 1))


def _unseen_text_regression(groups, target, values, n_features, random_seed):
    """The answer of the one-hot tree for a text not seen in training: the
    leaf at the end of its chain of splits.  Each split of such a tree sends
    the rows of one value to a leaf of their own and the rest on; the value
    split off is the one of the largest gain (the proxy the tree maximises,
    computed as it does, its sums taken in the tree's order of rows; of
    ones equal up to the rounding of the target's numbers, the one whose
    column the tree's splitter visits first, its random order replayed: the
    same in any unit of the target), until the rest is pure or holds one
    value.  The
    rows of an unseen text (all its one-hot columns 0) always follow the
    rest.  `groups` are positions in `values` (per training row, in order),
    the one-hot column of each value (`n_features` columns); the chain runs
    in `augurix._splitorder`."""
    return unseen_number(n_features, _splitter_state(random_seed), values, groups, target)


def _unseen_text_class(groups, classes, values, n_features, random_seed):
    """As `_unseen_text_regression`, for a class target (Gini impurity):
    the most common class of the chain's last leaf."""
    # the rows per value and class, row by row of values (in compressed
    # sparse rows: per value the classes it has, in order, and their counts)
    n_classes = int(classes.max()) + 1
    cells, counts = np.unique(groups.astype(np.int64) * n_classes + classes, return_counts=True)
    indptr = np.zeros(len(values) + 1, dtype=np.int64)
    np.cumsum(np.bincount(cells // n_classes, minlength=len(values)), out=indptr[1:])
    return unseen_class(n_features, _splitter_state(random_seed), values, indptr, cells % n_classes,
                        counts.astype(float), n_classes)


def _direct_predictions(series, target, folds, random_seed, regression):
    """The cross-validated predictions of an unpruned decision tree on one
    feature, computed without fitting it.  Such a tree splits until every
    leaf is pure or holds a single feature value, so for a value seen in
    training it predicts the mean (regression) or the most common class of
    that value's rows.  An unseen number takes the prediction of the nearer
    training value (the tree splits half way between neighbours); an unseen
    text takes the answer of the leaf that rows without any of the training
    texts reach (see `_unseen_text_regression`)."""
    text = _is_text_like(series)
    keys = pd.factorize(as_texts(series))[0] if text else _number_keys(series)
    n_features = int(keys.max()) + 1 if text else 1  # the one-hot columns, in order of appearance
    predicted = np.empty(len(target), dtype=float if regression else target.dtype)
    for train, test in _fold_positions(len(keys), folds, random_seed):
        values, inverse = np.unique(keys[train], return_inverse=True)
        if regression:
            fitted = np.bincount(inverse, weights=target[train]) / np.bincount(inverse)
        else:
            fitted = _most_common_class(inverse, target[train], len(values))
        wanted = keys[test]
        position = np.searchsorted(values, wanted)
        right = np.minimum(position, len(values) - 1)
        if text:
            seen = values[right] == wanted
            if seen.all():
                predicted[test] = fitted[right]
                continue
            unseen = (_unseen_text_regression if regression else _unseen_text_class)(
                inverse, target[train], values, n_features, random_seed)
            predicted[test] = np.where(seen, fitted[right], unseen)
        else:
            predicted[test] = fitted[_leaf_values(values, wanted)]
    return predicted


def _predictions(model, series, target, folds, random_seed, regression):
    many_values = not regression and len(np.unique(target)) > MANY_CLASSES
    if _is_text_like(series):
        many_values = many_values or series.nunique() > MANY_TEXT_VALUES
    else:
        many_values = many_values or series.nunique() > MANY_NUMBERS
    if many_values:
        return _direct_predictions(series, target, folds, random_seed, regression)
    return _tree_predictions(model, series, target, folds, random_seed)


def _regression(x, y, series, target, folds, random_seed):
    model = UnfittedTree(CASE_REGRESSION, random_seed)
    # The errors are averaged in a unit where the target's largest magnitude
    # lies in [0.5, 1) (a power of two: exact), so that their sums do not
    # overflow for a target beyond 1e305; they are given in the target's unit.
    unit = _power_of_two_scale(float(np.max(np.abs(target))))
    target = target * unit
    baseline_score = float(np.mean(np.abs(target - np.median(target))))
    # The tree stops splitting a node whose variance is below 2.2e-16, and
    # squares overflow beyond 1e154: the tree sees the target (measured from
    # its lower median, see `_target_numbers`) scaled by a power of two that
    # brings its typical deviation near 1 (and its largest magnitude below
    # 1e150), so the score depends neither on its origin nor on its unit.
    largest = float(np.max(np.abs(target)))
    scale = _power_of_two_scale(baseline_score if baseline_score > 0 else largest)
    if largest * scale > 1e150:
        scale = _power_of_two_scale(largest / 1e150)
    predicted = _predictions(model, series, target * scale, folds, random_seed, regression=True) / scale
    model_score = _mean_absolute_error(target, predicted)
    if baseline_score <= 0 or model_score >= baseline_score:
        value = 0.0
    else:
        value = 1.0 - model_score / baseline_score
    with np.errstate(over="ignore"):  # an error beyond the largest float is infinite
        baseline_score, model_score = float(np.float64(baseline_score) / unit), float(np.float64(model_score) / unit)
    return _record(x, y, min(max(value, 0.0), 1.0), CASE_REGRESSION, True, METRIC_REGRESSION,
                   baseline_score, model_score, model)


def _mean_absolute_error(target, predicted):
    """scikit-learn's mean_absolute_error of two float arrays, without its
    checks of the input."""
    return float(np.mean(np.abs(predicted - target)))


def _weighted_f1(target, predicted):
    """scikit-learn's weighted F1 score (`f1_score(..., average="weighted")`)
    of two arrays of class codes: the same figures, without the checks of its
    input that take most of its time on a few thousand rows."""
    target = np.asarray(target, dtype=np.int64)
    predicted = np.asarray(predicted, dtype=np.int64)
    width = int(max(target.max(), predicted.max())) + 1
    true_sum = np.bincount(target, minlength=width)
    pred_sum = np.bincount(predicted, minlength=width)
    tp_sum = np.bincount(target[target == predicted], minlength=width)
    present = (true_sum + pred_sum) > 0  # the labels of either array
    true_sum, pred_sum, tp_sum = true_sum[present], pred_sum[present], tp_sum[present]
    f_score = 2 * tp_sum.astype(np.float64) / (true_sum.astype(np.float64) + pred_sum.astype(np.float64))
    return float(np.average(f_score, weights=true_sum))


def _classification(x, y, series, target, folds, random_seed):
    model = UnfittedTree(CASE_CLASSIFICATION, random_seed)
    predicted = _predictions(model, series, target, folds, random_seed, regression=False)
    model_score = _weighted_f1(target, predicted)
    # the naive model: the better of always answering the most common class
    # and answering the classes at random in their observed proportions
    values, counts = np.unique(target, return_counts=True)
    most_common = np.full_like(target, values[np.argmax(counts)])
    shuffled = np.random.default_rng(random_seed).permutation(target)
    baseline_score = float(max(
        _weighted_f1(target, most_common),
        _weighted_f1(target, shuffled),
    ))
    if baseline_score >= 1 or model_score <= baseline_score:
        value = 0.0
    else:
        value = (model_score - baseline_score) / (1.0 - baseline_score)
    return _record(x, y, min(max(value, 0.0), 1.0), CASE_CLASSIFICATION, True,
                   METRIC_CLASSIFICATION, baseline_score, model_score, model)


class UnfittedTree:
    """The model of a score record: scikit-learn's unpruned
    DecisionTreeRegressor (a regression) or DecisionTreeClassifier (a
    classification) of the score's seed, unfitted. The score computes that
    tree's predictions itself, so the estimator is made (and scikit-learn
    imported, which takes longer than a session's first scores) when the
    model is first used: its attributes, methods, text and class are the
    estimator's (`isinstance` and `sklearn.base.clone` take it as one)."""

    __slots__ = ("_case", "_random_state", "_made")

    def __init__(self, case, random_state):
        object.__setattr__(self, "_case", case)
        object.__setattr__(self, "_random_state", random_state)
        object.__setattr__(self, "_made", None)

    def _estimator(self):
        """The estimator itself."""
        if self._made is None:
            from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

            kind = DecisionTreeRegressor if self._case == CASE_REGRESSION else DecisionTreeClassifier
            object.__setattr__(self, "_made", kind(random_state=self._random_state))
        return self._made

    @property
    def __class__(self):
        return type(self._estimator())

    def __getattr__(self, name):  # (a name that the stand-in has not)
        return getattr(self._estimator(), name)

    def __setattr__(self, name, value):
        setattr(self._estimator(), name, value)

    def __delattr__(self, name):
        delattr(self._estimator(), name)

    def __dir__(self):
        return dir(self._estimator())

    def __repr__(self):
        return repr(self._estimator())

    def __reduce_ex__(self, protocol):
        if self._made is None:  # (sent to or from a pool's process: still unmade)
            return UnfittedTree, (self._case, self._random_state)
        return self._made.__reduce_ex__(protocol)


class ColumnNotFoundError(KeyError):
    """A label that is not a column of the DataFrame. A KeyError whose
    message reads as written (a plain KeyError shows its message quoted)."""

    __module__ = "augurix"

    def __str__(self):
        return str(self.args[0]) if self.args else ""


def _complex_record(feature, target, x, y, invalid_score, catch_errors):
    """The record of a pair in which a column holds complex numbers, or None.
    Such numbers have no order: a tree would split their real parts only
    (numpy casts them with a ComplexWarning), so they get no score."""
    if not any(isinstance(column, pd.Series) and ptypes.is_complex_dtype(column.dtype)
               for column in (feature, target)):
        return None
    if not catch_errors:
        raise TypeError("complex numbers have no order: there is no score of them")
    return _record(x, y, invalid_score, CASE_COMPLEX, False)


def _columns_of(df, label):
    """The column of `df` that `label` names, found by position (a frame of
    them where it names several)."""
    positions = positions_of(df.columns, label)
    if not positions:
        raise ColumnNotFoundError(f"{label!r} is not a column of the DataFrame")
    return df.iloc[:, positions[0]] if len(positions) == 1 else df.iloc[:, positions]


def _same_columns(columns, x, y):
    """Whether the labels `x` and `y` name the same columns (vireolib's rule:
    NaN, any NaN object, names the columns labelled NaN, though it is not
    equal to itself; 0 and False are different labels)."""
    return x is y or same_columns(columns, x, y)


def _usable(series):
    """Which values of a column a score can use: not missing and, for
    numbers, finite (an infinity counts as a missing value)."""
    usable = series.notna().to_numpy()
    if ptypes.is_float_dtype(series.dtype):
        usable = usable & np.isfinite(series.to_numpy(dtype=float, na_value=np.nan))
    return usable


def _complete_rows(feature, target, sample, random_seed, usable=None):
    """The pair of columns on its rows where both are usable, at most
    `sample` of them (a seeded sample)."""
    if usable is None:
        usable = _usable(feature) & _usable(target)
    data = pd.DataFrame({"x": feature, "y": target})[usable]
    if sample is not None and len(data) > sample:
        data = data.take(_sample_positions(len(data), sample, random_seed))
    return data


def _sample_positions(rows, sample, random_seed):
    """The positions of the rows that `DataFrame.sample(sample,
    random_state=random_seed)` takes from a frame of `rows` rows, in its
    order: for whole numbers drawn faster by `augurix._sampling`
    (numpy's own draw); pandas refuses other sizes."""
    if ptypes.is_integer(random_seed) and ptypes.is_integer(sample) and sample >= 0:
        return sample_positions(rows, sample, random_seed)
    return pd.Series(np.arange(rows)).sample(sample, random_state=random_seed).to_numpy()


def _compute(data, x, y, same_column, cross_validation, random_seed):
    if same_column:
        return _record(x, y, 1, CASE_PREDICT_ITSELF, True, None, 0, 1)
    if data.empty:
        return _record(x, y, 0, CASE_EMPTY, True, None, 0, 0)
    feature, target = hashable_values(data["x"]), hashable_values(data["y"])

    if target.nunique() == 1:
        return _record(x, y, 1, CASE_TARGET_IS_CONSTANT, True, None, 1, 1)
    if _is_text_like(target) and target.nunique() == len(target):
        return _record(x, y, 0, CASE_TARGET_IS_ID, True, None, 0, 0)
    if _is_text_like(feature) and feature.nunique() == len(feature):
        return _record(x, y, 0, CASE_FEATURE_IS_ID, True, None, 0, 0)

    folds = max(2, min(int(cross_validation), len(data)))
    if _is_regression_target(target):
        return _regression(x, y, feature, _target_numbers(target), folds, random_seed)
    codes, _ = pd.factorize(as_texts(target))
    return _classification(x, y, feature, codes, folds, random_seed)


def _score_rows(data, x, y, same_column, cross_validation, random_seed, invalid_score, catch_errors):
    """The score record of the pair `data` (columns "x" and "y", already
    reduced to its usable rows) for the labels `x` and `y`."""
    try:
        return _compute(data, x, y, same_column, cross_validation, random_seed)
    except Exception:
        if not catch_errors:
            raise
        return _record(x, y, invalid_score, CASE_UNKNOWN_ERROR, False)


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
    feature, target = _columns_of(df, x), _columns_of(df, y)
    unordered = _complex_record(feature, target, x, y, invalid_score, catch_errors)
    if unordered is not None:
        return unordered
    same_column = _same_columns(df.columns, x, y)
    try:
        data = None if same_column else _complete_rows(feature, target, sample, random_seed)
    except Exception:
        if not catch_errors:
            raise
        return _record(x, y, invalid_score, CASE_UNKNOWN_ERROR, False)
    return _score_rows(data, x, y, same_column, cross_validation, random_seed, invalid_score,
                       catch_errors)


# Scores of pairs are spread over one process per core (joblib's loky pool)
# when the rows to score add up to at least this many; below it, starting
# the processes costs more than it saves.
PARALLEL_ROWS = 2_000_000


class _Columns:
    """The columns of a frame by position, each with its usable rows, and
    the seeded sample of positions that pairs without unusable values
    share (the rows `DataFrame.sample` draws from a pair's complete rows).
    `column_at(position)` gives a column."""

    def __init__(self, column_at, sample, random_seed):
        self.column_at, self.sample, self.random_seed = column_at, sample, random_seed
        self.columns, self.usable, self.shared = {}, {}, None

    def column(self, position):
        if position not in self.columns:
            self.columns[position] = self.column_at(position)
            self.usable[position] = _usable(self.columns[position])
        return self.columns[position]

    def rows(self, feature, target):
        x, y = self.column(feature), self.column(target)
        usable = self.usable[feature] & self.usable[target]
        if not usable.all() or self.sample is None or len(usable) <= self.sample:
            return _complete_rows(x, y, self.sample, self.random_seed, usable)
        if self.shared is None:
            self.shared = _sample_positions(len(usable), self.sample, self.random_seed)
        return pd.DataFrame({"x": x.iloc[self.shared], "y": y.iloc[self.shared]}).reset_index(drop=True)


def _pair_tasks(columns, pairs, labels, cross_validation, random_seed, invalid_score, catch_errors):
    """The work of each of `pairs` (feature position, target position) of
    `columns` (a `_Columns`), whose labels are `labels`, in their order: a
    function and its arguments, which give the pair's score record (here or
    in a pool's process)."""
    for (feature, target), (x, y) in zip(pairs, labels):
        unordered = _complex_record(columns.column(feature), columns.column(target), x, y, invalid_score,
                                    catch_errors)
        if unordered is not None:
            yield _record, tuple(unordered[key] for key in ("x", "y", "augurix", "case", "is_valid_score"))
            continue
        data = None
        if feature != target:
            try:
                data = columns.rows(feature, target)
            except Exception:
                if not catch_errors:
                    raise
                yield _record, (x, y, invalid_score, CASE_UNKNOWN_ERROR, False)
                continue
        yield _score_rows, (data, x, y, feature == target, cross_validation, random_seed, invalid_score,
                            catch_errors)


def _pair_records(columns, pairs, labels, *options):
    """The score records of `pairs` (see `_pair_tasks`), one after another."""
    for function, arguments in _pair_tasks(columns, pairs, labels, *options):
        yield function(*arguments)


def score_pairs(df, pairs, sample=5000, cross_validation=4, random_seed=123, invalid_score=0,
                catch_errors=True, n_jobs=None):
    """The score records of pairs of columns of `df` named by position.

    `pairs` holds (feature position, target position) tuples; columns that
    share a label are told apart by their positions, and a position paired
    with itself is the column predicting itself. The records are yielded in
    the order of `pairs`, each as soon as it is known, and are those that
    `score` gives for the same columns and arguments.

    - `n_jobs`: how many processes compute scores at once (joblib's loky
      process pool); 1 computes them here, None one per core when the
      pairs' rows add up to PARALLEL_ROWS or more.
    """
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"The 'df' argument should be a pandas.DataFrame, not {type(df).__name__}")
    pairs = [(int(feature), int(target)) for feature, target in pairs]
    columns = list(df.columns)
    labels = [(columns[feature], columns[target]) for feature, target in pairs]
    options = (cross_validation, random_seed, invalid_score, catch_errors)
    if n_jobs is None:
        rows = len(df) if sample is None else min(len(df), sample)
        n_jobs = _cores() if rows * len(pairs) >= PARALLEL_ROWS else 1
    here = n_jobs == 1 or len(pairs) < 2
    if not here:
        positions = {position for pair in pairs for position in pair}
        # The processes read the pairs' columns, written once, where they
        # hold no more rows than the pairs' samples (a wide frame); a long
        # frame's pairs are sent as their samples instead (2 * 5,000 rows each).
        if sample is not None and len(df) * len(positions) > 2 * sample * len(pairs):
            yield from _records_of_sent_samples(df, pairs, labels, sample, options, n_jobs)
            return
        try:
            shared = _SharedColumns(df, positions)
        except Exception:  # a column that pickle cannot write (a function in a cell)
            here = True
    if here:
        columns = _Columns(lambda position: df.iloc[:, position], sample, random_seed)
        yield from _pair_records(columns, pairs, labels, *options)
        return
    yield from _records_in_processes(shared, pairs, labels, sample, options, n_jobs)


def _records_of_sent_samples(df, pairs, labels, sample, options, n_jobs):
    """The records of `pairs`, in their order, scored in joblib's loky pool,
    each sent as the rows of its sample. Where pickle cannot write a sample
    (a function in a cell), the pairs from the first record not yet given
    on are scored here, with the same records."""
    from pickle import PicklingError

    from joblib import Parallel, delayed

    random_seed = options[1]
    columns = _Columns(lambda position: df.iloc[:, position], sample, random_seed)

    # scores take milliseconds: batches of them keep the processes busy
    parallel = Parallel(n_jobs=n_jobs, backend="loky", return_as="generator", batch_size=16)
    given = 0
    try:
        for record in parallel(delayed(function)(*arguments)
                               for function, arguments in _pair_tasks(columns, pairs, labels, *options)):
            yield record
            given += 1
    except PicklingError:
        yield from _pair_records(columns, pairs[given:], labels[given:], *options)


class _SharedColumns:
    """The columns of a frame that a pool's processes score, written once,
    each to a file of its own, in a temporary folder in shared memory where
    the system has one: every process maps their numbers from it instead of
    receiving a copy (and reads the texts once), and draws its samples
    itself. A column that pickle cannot write raises (its pairs are scored
    here).

    The folder goes when `close` is called or the object is collected, and
    in any case when this process ends, however it ends (killed with its
    process group too, as a notebook server kills a kernel): a watcher
    process of its own session removes the folders of this process then
    (`_watch_own_folders`). Named after this process (augurix-<pid>-...),
    folders whose process has ended all the same (the watcher killed as
    well) are removed when the next one is made."""

    def __init__(self, df, positions):
        import tempfile
        import weakref

        import joblib

        parent = _shared_memory_folder() or tempfile.gettempdir()
        _remove_folders_of_ended_processes(parent)
        _watch_own_folders(parent)
        self.folder = tempfile.mkdtemp(prefix=f"{_FOLDER_PREFIX}{os.getpid()}-", dir=parent)
        _MADE_HERE.add((os.getpid(), self.folder))
        self._remove = weakref.finalize(self, _remove_own_folder, self.folder)
        try:
            for position in positions:
                # without the frame's index, which the scores do not read (a
                # column's rows are paired by position)
                joblib.dump(df.iloc[:, position].reset_index(drop=True),
                            os.path.join(self.folder, f"{position}.pkl"))
        except BaseException:
            self.close()
            raise

    def close(self):
        self._remove()


_FOLDER_PREFIX = "augurix-"
_MADE_HERE = set()  # (process, folder) of the column folders made here


def _shared_memory_folder():
    """/dev/shm where it is a folder of at least 2 GB that we may write (as
    joblib's pool uses it), else None (the system's temporary folder)."""
    folder = "/dev/shm"
    try:
        stats = os.statvfs(folder)
        if os.access(folder, os.W_OK) and stats.f_bavail * stats.f_frsize >= 2 * 2**30:
            return folder
    except (OSError, AttributeError):
        pass
    return None


def _remove_folder(folder):
    import shutil

    shutil.rmtree(folder, ignore_errors=True)


def _remove_own_folder(folder):
    _remove_folder(folder)
    _MADE_HERE.discard((os.getpid(), folder))


def _process_has_ended(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except OSError:  # (another user's process)
        return False
    return False


def _remove_folders_of_ended_processes(parent):
    """Removes the column folders in `parent` whose process has ended (one
    named after this process that it did not make was left by an ended
    process of the same number)."""
    if os.name != "posix":  # (os.kill ends a process there)
        return
    try:
        names = os.listdir(parent)
    except OSError:
        return
    for name in names:
        pid = name[len(_FOLDER_PREFIX):].split("-")[0]
        if not (name.startswith(_FOLDER_PREFIX) and pid.isdigit()):
            continue
        folder = os.path.join(parent, name)
        if (int(pid) == os.getpid() and (os.getpid(), folder) not in _MADE_HERE
                or int(pid) != os.getpid() and _process_has_ended(int(pid))):
            _remove_folder(folder)


# The watcher: it reads its input until every process that holds the other
# end of the pipe has ended (this process, and children forked from it
# without a new program), then removes this process's folders.
_WATCHER = """
import os, shutil, sys
sys.stdin.buffer.read()
parent, prefix = sys.argv[1:]
for name in os.listdir(parent):
    if name.startswith(prefix):
        shutil.rmtree(os.path.join(parent, name), ignore_errors=True)
"""
_WATCHERS = {}
_WATCHERS_LOCK = threading.Lock()


def _watch_own_folders(parent):
    """Starts, once per process and folder `parent`, the process that
    removes this process's column folders in `parent` when this process
    ends. It runs in a session of its own, so that a signal to this
    process's group (a notebook server ending a kernel) leaves it be."""
    import subprocess
    import sys

    if os.name != "posix":
        return
    with _WATCHERS_LOCK:
        key = (os.getpid(), parent)
        if key in _WATCHERS:
            watcher, write = _WATCHERS[key]
            if watcher.poll() is None:
                return
            os.close(write)  # (it was ended: another one watches)
        read, write = os.pipe()  # (neither end is inherited by programs started later)
        try:
            watcher = subprocess.Popen(
                [sys.executable, "-I", "-S", "-c", _WATCHER, parent, f"{_FOLDER_PREFIX}{os.getpid()}-"],
                stdin=read, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        except BaseException:
            os.close(write)
            raise
        finally:
            os.close(read)
        _WATCHERS[key] = (watcher, write)


def _records_in_processes(shared, pairs, labels, sample, options, n_jobs):
    """The records of `pairs`, in their order, scored in joblib's loky pool
    in runs of consecutive pairs: a run carries the positions and labels of
    its pairs only; its process reads the columns from `shared`."""
    from joblib import Parallel, delayed, effective_n_jobs

    # a few runs per process: its share of the pairs, its progress steps and
    # its last runs even out the processes' work
    size = max(1, -(-len(pairs) // (8 * effective_n_jobs(n_jobs))))
    runs = range(0, len(pairs), size)
    try:
        parallel = Parallel(n_jobs=n_jobs, backend="loky", return_as="generator")
        for records in parallel(delayed(_score_run)(shared.folder, pairs[start:start + size],
                                                    labels[start:start + size], sample, options)
                                for start in runs):
            for record in records:
                yield _with_model(record, options[1])
    finally:
        shared.close()


# In a pool process: the columns of the folder it scores now (a `_Columns`
# that reads them from there), kept from run to run of the same folder, and
# dropped when the folder is gone (its pairs are scored).
_SCORED = {"folder": None, "columns": None}
_SCORED_LOCK = threading.Lock()


def _score_run(folder, pairs, labels, sample, options):
    """The records of a run of pairs, in a pool process."""
    with _SCORED_LOCK:
        if _SCORED["folder"] != folder:
            _SCORED.update(folder=folder, columns=_Columns(partial(_read_column, folder), sample, options[1]))
            threading.Thread(target=_forget_when_removed, args=(folder,), daemon=True).start()
        columns = _SCORED["columns"]
    # without the (unfitted) model: made again where the record is read, it
    # costs a small part of sending it
    return [dict(record, model=None) for record in _pair_records(columns, pairs, labels, *options)]


def _with_model(record, random_seed):
    """A record of `_score_run` with its model, as `_regression` and
    `_classification` give it."""
    if record["case"] in (CASE_REGRESSION, CASE_CLASSIFICATION):
        record["model"] = UnfittedTree(record["case"], random_seed)
    return record


def _read_column(folder, position):
    import joblib

    # numbers mapped from the file, copy on write (pandas writes into some
    # arrays it is handed)
    return joblib.load(os.path.join(folder, f"{position}.pkl"), mmap_mode="c")


def _forget_when_removed(folder):
    while os.path.isdir(folder):
        time.sleep(1.0)
    with _SCORED_LOCK:
        if _SCORED["folder"] == folder:
            _SCORED.update(folder=None, columns=None)


def _cores():
    from joblib import cpu_count

    return cpu_count()


def predictors(df, y, sorted=True, **kwargs):
    """Score records of every other column of `df` as predictor of `y`;
    with `sorted` true, best first (equal scores keep the column order)."""
    # the target's columns are left out by position (a label such as NaN is
    # not equal to itself)
    target = positions_of(df.columns, y)
    if len(target) == 1:
        # the other columns are scored by position: a label that several of
        # them carry (or 0.0 beside -0.0) names each of them
        pairs = [(position, target[0]) for position in range(df.shape[1]) if position != target[0]]
        records = list(score_pairs(df, pairs, **kwargs))
        for record in records:
            record["y"] = y  # (the target as the caller named it, as `score` gives it)
    else:  # no such column (a ColumnNotFoundError), or several
        records = [score(df, x, y, **kwargs) for position, x in enumerate(df.columns) if position not in target]
    if sorted:
        records.sort(key=lambda record: record["augurix"], reverse=True)
    return records
