"""The predictive power score computed independently of augurix, straight
from scikit-learn, as augurix documents it: at most `sample` seeded rows of
the pair's complete rows, a decision tree on the feature (text one-hot
encoded, one column per value in order of appearance) with shuffled k-fold
cross-validation, against the median (mean absolute error) or the better of
the most common class and a seeded shuffle of the classes (weighted F1).
A number target is measured from its lower median (`from_median`), as the
tree sees it; measured from 0 instead, the tree's choice among equally good
splits can hinge on the rounding of its sums, which moves with the origin.
A number feature is measured from its lower median too (`feature_from_median`),
as augurix hands it to the tree: the tree reads it as float32, whose
rounding, far from zero, merges values that differ in their last digits, and
decides a test value half way between two training values by that rounding.
It is then scaled by the power of two that brings its typical distance (the
lower median of the distances that are not 0) into [0.5, 1), and a distance
beyond float32's largest counts as float32's largest: float32 holds no larger
one, and rounds alike at every power of two, so the feature scores alike in
every unit.
With `model_score`, `tree_score` gives the tree's error (or F1) too."""
import numpy as np
import pandas as pd
from scipy import sparse
from sklearn.metrics import f1_score, mean_absolute_error
from sklearn.model_selection import KFold, cross_val_predict
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor


def _from_lower_median(values):
    return values - np.partition(values, (len(values) - 1) // 2)[(len(values) - 1) // 2]


def _in_typical_distances(values):
    distances = np.sort(np.abs(values[values != 0]))
    if len(distances):
        _, exponent = np.frexp(distances[(len(distances) - 1) // 2])
        with np.errstate(over="ignore"):
            values = values * np.ldexp(1.0, -int(exponent))
    largest = float(np.finfo(np.float32).max)
    return np.clip(values, -largest, largest)


def tree_score(x, y, seed, folds=4, sample=5000, model_score=False, from_median=True, feature_from_median=True):
    data = pd.DataFrame({"x": x, "y": y}).replace([np.inf, -np.inf], np.nan).dropna()
    if len(data) > sample:
        data = data.sample(sample, random_state=seed)
    if pd.api.types.is_numeric_dtype(data["x"]):
        features = data["x"].to_numpy(dtype=float)
        if feature_from_median:
            features = _in_typical_distances(_from_lower_median(features))
        features = features.reshape(-1, 1)
    else:
        codes, values = pd.factorize(data["x"].astype(str))
        features = sparse.csr_matrix((np.ones(len(codes)), (np.arange(len(codes)), codes)),
                                     shape=(len(codes), len(values)))
    cv = KFold(n_splits=min(folds, len(data)), shuffle=True, random_state=seed)
    if pd.api.types.is_numeric_dtype(data["y"]):
        target = data["y"].to_numpy(dtype=float)
        if from_median:
            target = _from_lower_median(target)
        predicted = cross_val_predict(DecisionTreeRegressor(random_state=seed), features, target, cv=cv)
        baseline = np.mean(np.abs(target - np.median(target)))
        error = mean_absolute_error(target, predicted)
        score = max(0.0, 1 - error / baseline)
        return (score, error) if model_score else score
    target = pd.factorize(data["y"].astype(str))[0]
    predicted = cross_val_predict(DecisionTreeClassifier(random_state=seed), features, target, cv=cv)
    values, counts = np.unique(target, return_counts=True)
    baseline = max(f1_score(target, np.full_like(target, values[np.argmax(counts)]), average="weighted"),
                   f1_score(target, np.random.default_rng(seed).permutation(target), average="weighted"))
    model = f1_score(target, predicted, average="weighted")
    score = max(0.0, (model - baseline) / (1 - baseline))
    return (score, model) if model_score else score
