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
  pd.NA as pd.NA (None finds a column labelled NaN where no column is
  labelled None, as pandas 3, which stores a None label as NaN, reads it);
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
    found = exact or [p for p, column in enumerate(labels) if _equal(column, label)]
    if not found and key in (_NONE, _NAN):
        # pandas 3 stores a None label as NaN (`pd.DataFrame({None: ...})`),
        # and `df[None]` reads that column: None finds the column labelled
        # NaN where none is labelled None, and NaN the one labelled None
        other = _NAN if key == _NONE else _NONE
        found = [p for p, column in enumerate(labels) if _equal(_key(column), other)]
    return found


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


def _part_text(part):
    """A part of a tuple label as `repr` writes it inside the tuple, a numpy
    scalar as the Python value it holds (numpy 2 writes np.int64(1))."""
    if type(part) is tuple:
        return _tuple_text(part)
    if isinstance(part, (np.floating, np.complexfloating)):
        return str(part)  # the shortest digits of its own precision, as a float's repr
    if isinstance(part, np.generic) and not isinstance(part, (np.datetime64, np.timedelta64)):
        return repr(part.item())
    return repr(part)


def _tuple_text(label):
    parts = [_part_text(part) for part in label]
    return f"({parts[0]},)" if len(parts) == 1 else "(" + ", ".join(parts) + ")"


def label_text(label):
    """The text of a column label wherever a user reads it (titles, tab
    names, axes, legends, ticks, notes, the options of a choice): a text as
    it is, anything else as `str` writes it, a tuple (a label of a
    MultiIndex) with its numbers as Python writes them: '(1, 0)' whatever
    numpy type holds them. A view's own label (an `InnerLabel`) is written
    as the user's label."""
    label = user_label(label)
    if isinstance(label, str):
        return str(label)
    return _tuple_text(label) if type(label) is tuple else str(label)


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
        return label_text(self.label)

    def __format__(self, spec):
        return label_text(self.label) if not spec else format(self.label, spec)

    def __reduce__(self):
        return InnerLabel, (int(self), self.label, self.columns, self.at)


def user_label(label):
    """The user's label of a view's own `label` (an `InnerLabel`); any
    other label as it is."""
    return label.label if isinstance(label, InnerLabel) else label


class _NoColumn:
    """What an argument that names a column is when the caller leaves it
    out (`vro.plot(df)`): no column. None is a label like any other there,
    and names the column labelled None where the frame has one."""

    __slots__ = ()

    def __repr__(self):
        return "NO_COLUMN"

    def __reduce__(self):
        return "NO_COLUMN"  # the module's one object


NO_COLUMN = _NoColumn()


def names_a_column(columns, label):
    """Whether the argument `label` of a view names a column of the index
    `columns`: not when it was left out (NO_COLUMN), nor when it is None
    and no column is labelled None (where None stands for no column, as in
    `vro.plot(df, None, y)`); any other label does (a label that no column
    carries is the view's error to show)."""
    if label is NO_COLUMN:
        return False
    return label is not None or bool(positions_at_entry(columns, None))
