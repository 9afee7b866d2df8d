"""From a column label to the positions of the columns that carry it, and
back: the one lookup of the views, their clicks and the scores (augurix
imports it too, so it needs pandas and numpy only).

pandas finds a label in ways of its own: a tuple inside a list is a key of
several levels, None in a list of texts becomes NaN, 0 finds the columns
labelled False and 0.0 too, and a MultiIndex with repeats may find a label
in none of its places. Here a column carries a label when the two are the
same label:

- the same object, or equal and of the same kind (booleans, integers,
  floats, complex numbers, texts and bytes are kinds of their own, whatever
  numpy type holds them; other values are of the kind of their type);
- NaN is the same label as NaN of any NaN object, NaT as NaT, None as None,
  pd.NA as pd.NA;
- tuples (the labels of a MultiIndex too) part by part, by these rules.

A label that no column carries by these rules finds the columns it equals,
as pandas would (0 finds the column labelled 0.0 of a float index, a
datetime the column labelled with that Timestamp); positions come in column
order, and a label that several columns carry names all of them.
"""
import numbers

import numpy as np
import pandas as pd

_NONE, _NAN, _NAT, _NA = ("None",), ("NaN",), ("NaT",), ("NA",)


def _key(label):
    """What decides whether two labels are the same: equal keys."""
    if label is None:
        return _NONE
    if label is pd.NA:
        return _NA
    if label is pd.NaT or (isinstance(label, (np.datetime64, np.timedelta64)) and np.isnat(label)):
        return _NAT
    if isinstance(label, tuple):
        return (tuple, *(_key(part) for part in label))
    if isinstance(label, (bool, np.bool_)):
        return (bool, bool(label))
    if isinstance(label, numbers.Integral):
        return (int, int(label))
    if isinstance(label, (float, np.floating)):
        return _NAN if label != label else (float, float(label))
    if isinstance(label, (complex, np.complexfloating)):
        return _NAN if label != label else (complex, complex(label))
    if isinstance(label, str):
        return (str, str(label))
    if isinstance(label, bytes):
        return (bytes, bytes(label))
    try:
        hash(label)
    except TypeError:  # no label of an index: only itself
        return (id, id(label))
    return (type(label), label)


def _equal(a, b):
    if a is b:
        return True
    try:
        return bool(a == b)
    except Exception:  # values without a plain truth value of equality
        return False


def _is_plain(label):
    """Labels that pandas looks up as themselves in a list of labels."""
    return isinstance(label, (str, bytes, numbers.Number)) and not isinstance(label, (bool, np.bool_)) and \
        label == label


def same_label(a, b):
    """Whether `a` and `b` are the same label (see the module's notes)."""
    return a is b or _equal(_key(a), _key(b))


def positions_of(columns, label):
    """The positions (ints, in column order) of the columns of the index
    `columns` that carry `label`; empty when none does."""
    return _positions_of(columns, label)


def _positions_of(columns, label):
    key = _key(label)
    if _is_plain(label) and not isinstance(columns, pd.MultiIndex):
        # pandas' hash table finds every column equal to a text or number
        # (and maybe more: 0 finds False), without a pass over the columns
        try:
            found = [int(p) for p in columns.get_indexer_for([label]) if p >= 0]
        except Exception:
            found = None
        if found:
            exact = [p for p in found if _equal(_key(columns[p]), key)]
            return exact or found
    labels = list(columns)
    exact = [p for p, column in enumerate(labels) if _equal(_key(column), key)]
    return exact or [p for p, column in enumerate(labels) if _equal(column, label)]


def positions_of_each(columns, labels):
    """`positions_of(columns, label)` for each of `labels`, with one pass
    over the columns for all of them."""
    labels = list(labels)
    if len(labels) < 4:
        return [positions_of(columns, label) for label in labels]
    by_key = {}
    unhashable = []
    for position, column in enumerate(columns):
        key = _key(column)
        try:
            by_key.setdefault(key, []).append(position)
        except TypeError:
            unhashable.append((position, key))
    found = []
    for label in labels:
        key = _key(label)
        try:
            positions = list(by_key.get(key, ()))
        except TypeError:
            positions = []
        if unhashable:
            positions = sorted(positions + [p for p, k in unhashable if _equal(k, key)])
        found.append(positions or positions_of(columns, label))
    return found


def same_columns(columns, a, b):
    """Whether the labels `a` and `b` name the same columns of the index
    `columns` (labels that name no column: whether they are the same)."""
    at_a = positions_of(columns, a)
    return at_a == positions_of(columns, b) if at_a else same_label(a, b)


def label_at(columns, position):
    """The label of the column at `position` of the index `columns`, as
    iterating the index gives it (a Python number, not a numpy one)."""
    label = columns[position]
    return label.item() if isinstance(label, np.generic) and not isinstance(label, (np.datetime64,
                                                                                    np.timedelta64)) else label


def columns_at(df, labels):
    """The columns of `df` that carry `labels` (each label all of its
    columns, in the order of `labels`), as a frame taken by position; a
    label that no column carries raises a KeyError."""
    positions = []
    for label, found in zip(labels, positions_of_each(df.columns, labels)):
        if not found:
            raise KeyError(f"{label!r} is not a column of the DataFrame")
        positions.extend(found)
    return df.iloc[:, positions]


def column_of(df, label):
    """`df[label]` by these rules: the column that carries `label` as a
    Series, taken by position; the columns of a label that several carry as
    a frame (as pandas gives them); a label that no column carries is left
    to pandas (a KeyError, or the columns under a first level)."""
    positions = positions_of(df.columns, label)
    if len(positions) == 1:
        return df.iloc[:, positions[0]]
    return df.iloc[:, positions] if positions else df[label]


def column_code(columns, label):
    """The code that takes the column of `label` from a frame of the index
    `columns`, to follow the frame's name: `[label]` where pandas' own
    lookup finds that column alone by the label as code writes it anew (a
    text, a number, a tuple of those), else `.iloc[:, position]` (0 beside
    False, NaN, None, a tuple holding None). A label several columns carry
    stays `[label]`, which gives them all as pandas does."""
    from vireolib.helper import string_to_code

    positions = positions_of(columns, label)
    if len(positions) == 1:
        return column_code_at(columns, positions[0])
    return f"[{string_to_code(label)}]"


def column_code_at(columns, position):
    """`column_code` of the column at `position` of the index `columns`,
    which no lookup of its label finds: `[label]` where pandas' own lookup
    finds that column alone by the label as code writes it anew, else
    `.iloc[:, position]`."""
    from vireolib.helper import string_to_code

    label = label_at(columns, position)
    parts = label if isinstance(label, tuple) else (label,)
    if all(_is_plain(part) for part in parts) and len(positions_sharing(columns, position)) == 1:
        try:
            found = columns.get_loc(label)
        except Exception:  # pandas reads it as another key
            found = None
        if isinstance(found, int) and found == position:
            return f"[{string_to_code(label)}]"
    return f".iloc[:, {int(position)}]"


def own_label(columns, label):
    """The label object of the index `columns` at the first column that
    carries `label` (`label` itself when none does): pandas then finds it
    by its own lookups too (a tuple holding a NaN of another object is
    equal to none of the index's tuples)."""
    positions = positions_of(columns, label)
    return columns[positions[0]] if positions else label


def with_inner_labels(df):
    """`df` with the labels 0, 1, ... (its columns' positions) in place of
    its own: a shallow frame over the same columns (none is copied), in which
    a label names one column only and pandas reads each as itself. The
    user's labels stay those of `df.columns`."""
    inner = df.copy(deep=False)
    inner.columns = pd.RangeIndex(len(df.columns))
    return inner


def columns_by_position(df, positions):
    """The columns of `df` at `positions` (in that order) as a frame over
    the same columns: none is copied, also on pandas 2, where
    `df.iloc[:, positions]` copies them (pandas 3 copies on a write only)."""
    positions = [int(p) for p in positions]
    if int(pd.__version__.split(".")[0]) >= 3:
        return df.iloc[:, positions]
    frame = pd.DataFrame({at: df.iloc[:, p] for at, p in enumerate(positions)}, index=df.index, copy=False)
    frame.columns = df.columns[positions]
    return frame


def same_label_positions(columns):
    """For each column of the index `columns`, the positions (in column
    order) of the columns that carry its label, itself included: what a view
    reads of its user's labels where it takes the frame, so that below that
    point columns that share a label are told apart by position alone."""
    groups, found = {}, []
    for position, column in enumerate(columns):
        key = _key(column)
        try:
            found.append(groups.setdefault(key, []))
        except TypeError:  # a key without a hash: compared one by one
            found.append(None)
            continue
        found[-1].append(position)
    return [list(group) if group is not None else _positions_of(columns, columns[position])
            for position, group in enumerate(found)]


def positions_at_entry(columns, label):
    """`positions_of(columns, label)` where a view takes the user's frame:
    the one place a user's label is read; below it, positions."""
    return _positions_of(columns, label)


def positions_sharing(columns, position):
    """The positions (in column order) of the columns of the index `columns`
    whose label is the same as that of the column at `position`, itself
    included: the label is compared by position, never looked up."""
    key = _key(columns[position])
    return [p for p, column in enumerate(columns) if p == position or _equal(_key(column), key)]


class InnerLabel(int):
    """A view's own label of a column, which names it in the view's frame
    (`with_inner_labels`): its position there, an int that pandas and the
    lookups read as such, written as the user's `label` wherever a user
    reads it (str and format: titles, axes, hover texts, notes; code writes
    the user's label too, see `vireolib.helper.string_to_code`)."""

    def __new__(cls, position, label, columns=None, at=None):
        inner = super().__new__(cls, position)
        inner.label = label
        # the user's columns (the index, none of the frame's columns) and
        # the column's position among them, where the view took it from them
        inner.columns, inner.at = columns, at
        return inner

    def __str__(self):
        return str(self.label)

    def __format__(self, spec):
        return format(self.label, spec)

    def __reduce__(self):
        return InnerLabel, (int(self), self.label, self.columns, self.at)


def user_label(label):
    """The user's label of a view's own `label` (an `InnerLabel`); any
    other label as it is."""
    return label.label if isinstance(label, InnerLabel) else label
