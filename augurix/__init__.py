"""augurix: the predictive power score of one column for another.

`score(df, x, y)` asks how well column `x` alone predicts column `y`: a
decision tree is fitted on `x` and evaluated by cross-validation, and its
quality is compared with a naive baseline.  The result is normalised to
[0, 1]: 0 means `x` predicts `y` no better than the baseline, 1 means
perfectly.

- A numeric target is a regression: metric "mean absolute error", baseline
  the median of the target.
- Any other target (text, category, boolean) is a classification: metric
  "weighted F1", baseline the most common class.

A score uses at most `sample` seeded rows among the rows where both columns
have a value (an infinity counts as a missing value); it depends neither on
the unit of the target nor on its origin (a target moved by a constant scores
the same: a number target is measured from its lower median), and a number,
date or duration feature scores the same in any unit and from any origin.

A column of lists, dicts, sets or arrays is read as the texts of those
values (`hashable_values`), as the views that show it read it.

`predictors(df, y)` scores every other column for one target, best first.
`score_pairs(df, pairs)` scores pairs of columns named by position (columns
may share a label), spread over one process per core when there are many.
A label that is not a column of the frame raises `ColumnNotFoundError`, a
KeyError.
"""
from vireolib._source_tree import use_installed as _use_installed

# started in a checkout, the compiled helpers are the checkout's when all of
# its modules are compiled in place, the installed package's when none is
_use_installed(__name__, __path__)

from augurix._score import (  # noqa: E402,F401
    CASE_CLASSIFICATION,
    CASE_EMPTY,
    CASE_FEATURE_IS_ID,
    CASE_PREDICT_ITSELF,
    CASE_REGRESSION,
    CASE_TARGET_IS_CONSTANT,
    CASE_TARGET_IS_ID,
    CASE_UNKNOWN_ERROR,
    ColumnNotFoundError,
    predictors,
    score,
    score_pairs,
)

__version__ = "0.1.0"
__all__ = ["score", "score_pairs", "predictors", "ColumnNotFoundError"]
