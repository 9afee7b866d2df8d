"""The predictive power score computed independently of augurix, straight
from scikit-learn, as augurix documents it: at most `sample` seeded rows of
the pair's complete rows, a decision tree on the feature (text one-hot
encoded, one column per value in order of appearance) with shuffled k-fold
cross-validation, against the median (mean absolute error) or the better of
the most common class and a seeded shuffle of the classes (weighted F1).
A number target is measured from its lower median (`from_median`), as the
tree sees it; measured from 0 instead, the tree's choice among equally good
splits can hinge on the rounding of its sums, which moves with the origin.
A number feature's tree is fitted per fold on the ranks of the training
values (`halves="exact"`): the tree splits by their order alone, and half
way between neighbours; a test value takes the rank of the training value on
whose side of that half it lies, the lower one when it lies half way up to
the rounding of its numbers (its distances to the two differ by at most 32
units in the last place of float64 of the largest of the three: 0.1 * 3,
a third), decided in exact arithmetic (fractions) on the values themselves,
as no float32 copy of them can tell in every unit. With `halves="float32"`
the tree gets the values as they are (scikit-learn reads them as float32).
With `model_score`, `tree_score` gives the tree's error (or F1) too."""
import bisect
from fractions import Fraction

import numpy as np
import pandas as pd
from scipy import sparse
from sklearn.base import clone
from sklearn.metrics import f1_score, mean_absolute_error
from sklearn.model_selection import KFold, cross_val_predict
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor


def _from_lower_median(values):
    return values - np.partition(values, (len(values) - 1) // 2)[(len(values) - 1) // 2]


HALF_WAY = Fraction(32, 2**52)


def _exact_rank(seen, exact, value):
    """The rank among `seen` (sorted distinct numbers, `exact` the same as
    fractions) of the training value whose side of the tree's splits
    `value` lies on."""
    right = bisect.bisect_left(seen, value)
    if right < len(seen) and seen[right] == value:
        return right
    if right == 0 or right == len(seen):
        return min(right, len(seen) - 1)
    value, lower, upper = Fraction(value), exact[right - 1], exact[right]
    largest = max(abs(value), abs(lower), abs(upper))
    return right - 1 if (value - lower) - (upper - value) <= HALF_WAY * largest else right


def _number_predictions(model, values, target, cv):
    predicted = np.empty(len(target), dtype=target.dtype)
    for train, test in cv.split(values):
        seen = sorted(set(values[train].tolist()))
        exact = [Fraction(v) for v in seen]
        rank = {v: r for r, v in enumerate(seen)}
        tree = clone(model).fit(np.array([[rank[v]] for v in values[train].tolist()], dtype=float), target[train])
        wanted = [[_exact_rank(seen, exact, v)] for v in values[test].tolist()]
        predicted[test] = tree.predict(np.array(wanted, dtype=float))
    return predicted


def _predictions(model, features, target, cv):
    if features.ndim == 1:
        return _number_predictions(model, features, target, cv)
    return cross_val_predict(model, features, target, cv=cv)


def tree_score(x, y, seed, folds=4, sample=5000, model_score=False, from_median=True, halves="exact"):
    data = pd.DataFrame({"x": x, "y": y}).replace([np.inf, -np.inf], np.nan).dropna()
    if len(data) > sample:
        data = data.sample(sample, random_state=seed)
    number = pd.api.types.is_numeric_dtype(data["x"]) and not pd.api.types.is_bool_dtype(data["x"])
    if number and halves == "exact":
        features = data["x"].to_numpy()  # whole numbers as they are
    elif number or pd.api.types.is_bool_dtype(data["x"]):
        features = data["x"].to_numpy(dtype=float).reshape(-1, 1)
    else:
        codes, values = pd.factorize(data["x"].astype(str))
        features = sparse.csr_matrix((np.ones(len(codes)), (np.arange(len(codes)), codes)),
                                     shape=(len(codes), len(values)))
    cv = KFold(n_splits=min(folds, len(data)), shuffle=True, random_state=seed)
    if pd.api.types.is_numeric_dtype(data["y"]):
        target = data["y"].to_numpy(dtype=float)
        if from_median:
            target = _from_lower_median(target)
        predicted = _predictions(DecisionTreeRegressor(random_state=seed), features, target, cv)
        baseline = np.mean(np.abs(target - np.median(target)))
        error = mean_absolute_error(target, predicted)
        score = max(0.0, 1 - error / baseline)
        return (score, error) if model_score else score
    target = pd.factorize(data["y"].astype(str))[0]
    predicted = _predictions(DecisionTreeClassifier(random_state=seed), features, target, cv)
    values, counts = np.unique(target, return_counts=True)
    baseline = max(f1_score(target, np.full_like(target, values[np.argmax(counts)]), average="weighted"),
                   f1_score(target, np.random.default_rng(seed).permutation(target), average="weighted"))
    model = f1_score(target, predicted, average="weighted")
    score = max(0.0, (model - baseline) / (1 - baseline))
    return (score, model) if model_score else score
