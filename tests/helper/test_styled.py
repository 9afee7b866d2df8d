"""A styled table shown again (the same small table on several pages of a
view) reads exactly as pandas draws that Styler, with its own table id,
wherever two tables differ in anything pandas draws: a value's type or
digits, a format, a style, pandas' options."""
import datetime
import uuid
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

from vireolib.helper import display_data, return_styled_df_as_widget


def _table(values, label="value"):
    return pd.DataFrame({label: values, "Count": range(1, len(values) + 1)})


def _styled(values, *, label="value", color="#cde", precision=None, formats=None):
    style = _table(values, label).style.bar(subset=["Count"], color=color, align="mid")
    style = style.format(formats, precision=precision, escape="html").set_properties(**{"background-color": "white"})
    return style.hide(axis="index")


# tables that read alike, or are alike but for what they draw with: each
# pair differs in the HTML pandas draws
TABLES = {
    "int": lambda: _styled([1, 2]),
    "float": lambda: _styled([1.0, 2.0]),
    "truth values": lambda: _styled([True, False]),
    "nullable int": lambda: _styled(pd.array([1, 2], dtype="Int64")),
    "zero and negative zero": lambda: _styled([0.0, -0.0]),
    "decimals": lambda: _styled([Decimal("1.5"), Decimal("2")]),
    "decimals, other digits": lambda: _styled([Decimal("1.50"), Decimal("2")]),
    "times": lambda: _styled([pd.Timestamp("2020-01-01"), pd.Timestamp("2020-01-02")]),
    "zoned times": lambda: _styled([pd.Timestamp("2020-01-01", tz="UTC"), pd.Timestamp("2020-01-02", tz="UTC")]),
    "Python dates": lambda: _styled([datetime.date(2020, 1, 1), datetime.date(2020, 1, 2)]),
    "missing": lambda: _styled([None, np.nan], label="gaps"),
    "bytes": lambda: _styled([b"\xff", b"vireolibTableIdMark"]),
    "lists": lambda: _styled([[1, 2], [1.0, 2.0]]),
    "objects": lambda: _styled(pd.array([1, "a"], dtype=object)),
    "objects, a truth value": lambda: _styled(pd.array([True, "a"], dtype=object)),
    "other label": lambda: _styled([1, 2], label="<b>value</b>"),
    "other colour": lambda: _styled([1, 2], color="#fed"),
    "precision": lambda: _styled([1.0, 2.0], precision=3),
    "formatted": lambda: _styled([1.0, 2.0], formats={"value": "{:.2f}"}),
    "formatted otherwise": lambda: _styled([1.0, 2.0], formats={"value": "{:.4f}"}),
    "formatted by a function": lambda: _styled([1.0, 2.0], formats={"value": lambda v: f"~{v}"}),
    "a frame unstyled": lambda: _table([1, 2]),
}


def _shown(styled):
    (output,) = return_styled_df_as_widget(styled).outputs
    return output["data"]


@pytest.mark.parametrize("options", [("styler.format.na_rep", None), ("styler.format.precision", 1),
                                     ("styler.render.max_rows", 1), ("styler.html.mathjax", False)])
def test_a_table_shown_again_reads_as_pandas_draws_it_with_its_own_id(options):
    with pd.option_context(*options):
        ids = set()
        for _ in range(2):
            for name, make in TABLES.items():
                styled = make()
                if not isinstance(styled, pd.DataFrame):
                    # (pandas draws five random hex digits: two tables of a run may draw the same)
                    styled.set_uuid(uuid.uuid4().hex)
                shown = _shown(styled)
                if isinstance(styled, pd.DataFrame):
                    assert shown["text/html"] == styled._repr_html_(), name
                    continue
                assert shown["text/html"] == type(styled)._repr_html_(styled), name
                assert shown == display_data(styled)[0], name
                assert styled.uuid not in ids and f'id="T_{styled.uuid}"' in shown["text/html"], name
                ids.add(styled.uuid)
                # a copy styled afterwards (its own state) draws its own way
                styled.set_properties(**{"color": "red"})
                assert "color: red" in _shown(styled)["text/html"], name


def test_a_table_drawn_after_a_change_of_options_draws_with_the_new_options():
    rows = [1.5, 2.5, 3.5]
    assert "3.5" in _shown(_styled(rows))["text/html"]
    with pd.option_context("styler.render.max_rows", 2):
        assert "3.5" not in _shown(_styled(rows))["text/html"]
