"""The public `vro.*` functions: a call without a required argument, or with a
frame argument of another kind, raises TypeError in the caller's cell, naming
the function's signature, before any view is built (with the background
worker on, as in a notebook)."""
import inspect
import logging
import types

import pandas as pd
import pytest

import vireolib as vro
from vro_testing import short_id

DF = pd.DataFrame({"a": [1, 2, 3], "when": pd.date_range("2020-01-01", periods=3)})

CALLS = [
    ("show", (), "vro.show(df, **kwargs): missing a required argument: 'df'"),
    ("show", (5,), "vro.show(df, **kwargs): df must be a pandas DataFrame or Series, not int"),
    ("enable", (DF,), "enable() takes 0 positional arguments but 1 was given"),
    ("disable", (DF,), "disable() takes 0 positional arguments but 1 was given"),
    ("glimpse", (), "vro.glimpse(df, **kwargs): missing a required argument: 'df'"),
    ("glimpse", (DF["a"],), "vro.glimpse(df, **kwargs): df must be a pandas DataFrame, not Series"),
    ("over_time", (DF,), "vro.over_time(df, x, **kwargs): missing a required argument: 'x'"),
    ("preview", ([1, 2],), "vro.preview(df, **kwargs): df must be a pandas DataFrame, not list"),
    ("column_summary", (), "vro.column_summary(df, column=None, **kwargs): missing a required argument: 'df'"),
    ("column_summary", (DF,), "vro.column_summary(df, column=None, **kwargs): a DataFrame needs the column "
                              "to summarise: vro.column_summary(df, column)"),
    ("plot", ("a",), "vro.plot(df, x=None, y=None, **kwargs): df must be a pandas DataFrame, not str"),
    ("bivariate_plot", (), "vro.bivariate_plot(df, col_a=None, col_b=None, **kwargs): missing a required argument: 'df'"),
    ("columns", ({"a": [1]},), "vro.columns(df, target=None, **kwargs): df must be a pandas DataFrame, not dict"),
    ("predictors", (DF,), "vro.predictors(df, target, **kwargs): missing a required argument: 'target'"),
    ("patterns", (), "vro.patterns(df, **kwargs): missing a required argument: 'df'"),
    ("correlations", (None,), "vro.correlations(df, **kwargs): df must be a pandas DataFrame, not NoneType"),
]


@pytest.mark.parametrize("name, args, message", CALLS, ids=short_id)
def test_a_call_that_does_not_fit_raises_type_error_with_the_signature(name, args, message, caplog):
    with caplog.at_level(logging.DEBUG), pytest.raises(TypeError) as raised:
        getattr(vro, name)(*args)
    assert str(raised.value) == message
    assert not caplog.records  # raised at once: nothing built, nothing logged


def test_every_public_function_is_in_the_table_and_shows_its_signature():
    public = {name for name, value in vars(vro).items()
              if callable(value) and not name.startswith("_") and not isinstance(value, types.ModuleType)}
    assert public == {name for name, _, _ in CALLS}
    assert str(inspect.signature(vro.over_time)) == "(df, x, **kwargs)"


@pytest.mark.parametrize("call", [
    lambda: vro.column_summary(DF["a"]),
    lambda: vro.column_summary(pd.DataFrame({None: [1, 2], "b": [3, 4]}), None),  # the column labelled None
    lambda: vro.over_time(DF, x="a", border=False),
])
def test_calls_that_fit_build_their_view(call, caplog):
    with caplog.at_level(logging.WARNING):
        box = call()
        from vireolib.helper import wait_for_asynchronous_calls

        wait_for_asynchronous_calls()
    assert box.children and not caplog.records
