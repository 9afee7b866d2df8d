"""Pivot-table view: property items and their code fragments, the generated
pivot code and its evaluation (the same frame as the exported code), the
life cycle in a frame's tab section, superseded evaluations, and the error
help."""
import pickle
import re
import threading

import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib._environment as env
import vireolib.views.quadrille as q
from vireolib import views
from vireolib.framekeeper import Framekeeper
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views.not_available import NotAvailableView

from column_kinds import ARROW_KINDS, frame_with
from vro_testing import html_texts, make_framekeeper, run_exported_code, run_handed_out_code, short_id
from wrangler_support import make_ui, wrangler_env  # noqa: F401

NASTY = "it's \"q\" \\ back\nslash <script>alert(1)</script>"

CATALOGUE_LABELS = [
    "Columns", "Rows", "Values", "Aggregation function", "Margins", "Margins - column/row name",
    "Replace missing values", "Keep columns with missing values only", "Set precision",
]


def sales():
    return pd.DataFrame({
        "region": ["north", "south", "north", "south", "east"],
        "year": [2020, 2020, 2021, 2021, 2021],
        "sales": [1.5, 2.25, 3.0, 4.125, None],
        2020: [1, 2, 3, 4, 5],
    })


class RecordingOutput(widgets.Output):
    """The Output of the view's results, remembering what it was given."""

    shown = []
    created = []
    on_append = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        RecordingOutput.created.append(self)

    def append_display_data(self, display_object):
        RecordingOutput.shown.append(display_object)
        super().append_display_data(display_object)
        if RecordingOutput.on_append is not None:
            hook, RecordingOutput.on_append = RecordingOutput.on_append, None
            hook()


class _Widgets:
    """ipywidgets, with the recording Output."""

    Output = RecordingOutput

    def __getattr__(self, name):
        return getattr(widgets, name)


RENDERED = []  # the styled frames whose HTML the views rendered, in order


@pytest.fixture(autouse=True)
def _setup(monkeypatch):
    env.DEACTIVATE_ASYNC_CALLS = True
    RecordingOutput.shown = []
    RecordingOutput.created = []
    RecordingOutput.on_append = None
    RENDERED.clear()
    real_pivot_html = q._pivot_html
    monkeypatch.setattr(q, "_pivot_html", lambda pivot: RENDERED.append(pivot) or real_pivot_html(pivot))
    monkeypatch.setattr(q, "widgets", _Widgets())
    monkeypatch.setattr(q, "SHOW_CODE", True)
    errors = []
    monkeypatch.setattr(q, "log_error", lambda *a, **k: errors.append((a, k)))
    return errors


@pytest.fixture
def logged_errors(_setup):
    return _setup


def make_view(df=None, name="df"):
    df = sales() if df is None else df
    return q.Quadrille(framekeeper=make_framekeeper(df, name))


def add(view, cls, value=None, submit=True):
    """Add the property `cls` through the selector and give its input `value`."""
    view.config_search.value = cls
    item = view.config_items[-1]
    if value is not None:
        if hasattr(item, "columns_list"):
            item.columns_list.value = value
        elif hasattr(item, "dropdown"):
            item.dropdown.value = value
        else:
            item.textfield.value = value
            if submit:
                item.textfield.submit()
    return item


def shown(view):
    """The widget in the result area and, for a result, the styled frame."""
    (widget,) = view.pivot_outlet.children
    return widget


def exported(view, df, name="df"):
    """The frame's exported code and then the view's code, run in a fresh
    namespace on the original frame."""
    namespace = run_exported_code(view.framekeeper, df, name, warnings_as_errors=False)
    return eval(view.get_code(), namespace)  # noqa: S307


def results():
    """The styled frames that the views showed, in order."""
    return [o for o in RENDERED if isinstance(o, pd.io.formats.style.Styler)]


# ------------------------------------------------------------------ items ---

@pytest.mark.parametrize("cls, value, fragment", [
    (q.Columns, None, ""),
    (q.Columns, ["region", "year"], ", columns=['region', 'year']"),
    (q.Columns, [2020], ", columns=[2020]"),
    (q.Rows, ["region"], ", index=['region']"),
    (q.Values, "sales", ", values='sales'"),
    (q.Values, 2020, ", values=2020"),
    (q.AggFunc_AggregationFunction, "count", ", aggfunc='count'"),
    (q.AggFunc_AggregationFunction, "size", ", aggfunc=len"),
    (q.AggFunc_AggregationFunction, "mad", ", aggfunc=lambda values: (values - values.mean()).abs().mean()"),
    (q.Margins, False, ", margins=False"),
    (q.Dropna, True, ", dropna=True"),
    (q.Observed, True, ", observed=True"),
    (q.FillValue, "0", ", fill_value=0"),
    (q.FillValue, " ", ", fill_value= "),
    (q.FillValue, "", ""),
    (q.MarginsName, None, ", margins_name='All'"),
    (q.MarginsName, NASTY, ", margins_name=" + repr(NASTY)),
    (q.MarginsName, "", ""),
    (q.SetPrecision, "4", ".format(precision=4)"),
    (q.SetPrecision, "", ""),
])
def test_property_fragments(cls, value, fragment):
    view = make_view()
    view.df = sales()  # with its number label 2020 (the frame manager's frame has text labels)
    item = view._add_config(cls) or view.config_items[-1]
    if value is not None:
        for name in ("columns_list", "dropdown", "textfield"):
            if hasattr(item, name):
                getattr(item, name).value = value
    assert item.get_code() == fragment
    assert item.is_valid() == (fragment != "")
    assert item.is_method() == (cls is q.SetPrecision) != item.is_kwarg()


def test_labels_options_and_hostile_choices():
    df = pd.DataFrame({NASTY: ["x", "y"], "n": [1, 2]})
    view = make_view(df)
    values = add(view, q.Values, NASTY)
    assert values.get_code() == ", values=" + repr(NASTY)
    columns = add(view, q.Columns, [NASTY])
    assert columns.get_code() == ", columns=[" + repr(NASTY) + "]"
    assert values.name.value == "Values:" and values.name.layout.width == q.LABEL_WIDTH
    assert list(values.hbox.children) == [values.name, values.dropdown, values.delete_button]

    agg = add(view, q.AggFunc_AggregationFunction)
    labels = [label for label, _ in agg.dropdown.options]
    assert len(labels) == 20 and labels[0] == "Count (size)" and labels[-1] == "Product of all values"
    assert [v for _, v in add(view, q.Dropna).dropdown.options] == [False, True]
    assert [v for _, v in add(view, q.Margins).dropdown.options] == [True, False]


def test_config_item_base_and_close_button():
    view = make_view()
    bare = q.ConfigItem(view)
    for operation in (bare.get_code, bare.get_type, bare.is_valid, bare.is_kwarg, bare.is_method):
        with pytest.raises(NotImplementedError):
            operation()
    with pytest.raises(NotImplementedError):
        q.SingleChoiceKwargsItem(view)
    a, b, c = widgets.HTML("a"), widgets.HTML("b"), widgets.HTML("c")
    bare.set_content(a, b, c, ignored=True)
    bare.render()
    assert list(bare.children) == [a, b, c]

    calls = []
    view.remove_config = calls.append
    item = q.FillValue(view, was_added_automatically=False)
    item.delete_button.click()
    assert calls == [item]


def test_text_items_ask_for_output_only_on_submit():
    view = make_view()
    add(view, q.Rows, ["region"])
    before = view._current_render_id
    fill = add(view, q.FillValue, "0", submit=False)
    assert view._current_render_id == before  # typing alone
    fill.textfield.submit()
    assert view._current_render_id == before + 1


# ------------------------------------------------- code and evaluation ---

@pytest.mark.parametrize("steps, code", [
    ([(q.Rows, ["region"])], "pd.pivot_table(df, index=['region']).style"),
    ([(q.Columns, ["year"]), (q.Values, "sales")], "pd.pivot_table(df, columns=['year'], values='sales').style"),
    ([(q.Rows, ["region"]), (q.Columns, ["year"]), (q.Values, "sales"),
      (q.AggFunc_AggregationFunction, "sum"), (q.SetPrecision, "2")],
     "pd.pivot_table(df, index=['region'], columns=['year'], values='sales', aggfunc='sum')"
     ".style.format(precision=2)"),
    ([(q.SetPrecision, "3"), (q.FillValue, ""), (q.Rows, ["region"]), (q.Values, "sales"),
      (q.Margins, True), (q.MarginsName, None), (q.FillValue, None), (q.Dropna, False)],
     "pd.pivot_table(df, index=['region'], values='sales', margins=True, margins_name='All', dropna=False)"
     ".style.format(precision=3)"),
    ([(q.Rows, ["region"]), (q.Values, "2020"), (q.AggFunc_AggregationFunction, "count")],
     "pd.pivot_table(df, index=['region'], values='2020', aggfunc='count').style"),
], ids=short_id)
def test_pivot_code_and_evaluation_match_the_export(steps, code):
    df = sales()
    view = make_view(df)
    for cls, value in steps:
        if cls is q.FillValue and cls in view.rendered_config_classes:
            continue
        add(view, cls, value)
    assert view.get_code() == code
    result = shown(view)
    styler = results()[-1]
    assert result.outputs and "text/html" in result.outputs[0]["data"]
    pd.testing.assert_frame_equal(styler.data, exported(view, df).data)
    # the code area shows the same code, with its buttons
    buttons, block = view.code_outlet.children
    assert buttons.children[0].text == code and buttons.children[1].description == "Hide code"
    assert code in block.outputs[0]["data"]["text/markdown"]


AGGREGATIONS = [value for _, value in q.AggFunc_AggregationFunction._get_options(None)]


@pytest.mark.shares("cases")
@pytest.mark.parametrize("layout", [
    [(q.Rows, ["region"]), (q.Values, "sales")],
    [(q.Rows, ["region"]), (q.Columns, ["year"]), (q.Values, "sales")],
    [(q.Rows, ["region"])],
    [(q.Columns, ["region"])],
], ids=["rows-values", "rows-columns-values", "rows", "columns"])
@pytest.mark.parametrize("margins", [False, True], ids=["", "margins"])
@pytest.mark.parametrize("aggregation", AGGREGATIONS)
def test_every_aggregation_shows_the_result_of_its_code(aggregation, margins, layout, logged_errors):
    df = pd.DataFrame({"region": ["north", "south", "north", "south", "east", "east"],
                       "year": [2020, 2020, 2021, 2021, 2021, 2020],
                       "sales": [1.5, 2.25, 3.0, 4.5, 6.0, 5.0]})
    view = make_view(df)
    for cls, value in layout:
        add(view, cls, value)
    add(view, q.AggFunc_AggregationFunction, aggregation)
    if margins:
        add(view, q.Margins, True)
    assert "text/html" in shown(view).outputs[0]["data"] and logged_errors == []
    # the shown table holds its text cells escaped, so an object column of
    # booleans or numbers comes back with the type they infer
    pd.testing.assert_frame_equal(results()[-1].data, exported(view, df).data, check_dtype=False)


@pytest.mark.parametrize("layout,margins", [
    ([(q.Rows, ["g"]), (q.Values, "v")], {"a": 2, "b": 1, "All": 3}),
    ([(q.Rows, ["g"])], {"a": 2, "b": 1, "All": 3}),
    ([(q.Rows, ["g"]), (q.Columns, ["k"]), (q.Values, "v")], {"a": 2, "b": 1, "All": 3}),
    ([(q.Rows, ["h"]), (q.Values, "v")], {"x": 2, "All": 2}),  # a missing key is no group, and not in All
], ids=["rows-values", "rows", "rows-columns-values", "missing-key"])
def test_the_margins_of_count_size_count_every_row_of_the_groups(layout, margins):
    df = pd.DataFrame({"g": ["a", "a", "b"], "k": ["x", "y", "x"], "h": ["x", "x", None], "v": [1.0, None, 2.0]})
    view = make_view(df)
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    for cls, value in layout:
        add(view, cls, value)
    add(view, q.AggFunc_AggregationFunction, "size")
    add(view, q.Margins, True)
    wait_for_asynchronous_calls()
    table = results()[-1].data
    pd.testing.assert_frame_equal(table, exported(view, df).data)
    assert table.iloc[:, -1].to_dict() == margins


# the groups hold values of each column, but most rows miss one (pandas'
# margins read only the rows that miss none); each group of g and of k holds
# three values of v and of w at least, and so do the groups of b and x or y
MISSINGS = pd.DataFrame({
    "g": ["a", "a", "a", "a", "b", "b", "b", "b", "b", "b", None, "b", "b", "b"],
    "k": ["x", "x", "y", "y", "x", "x", "x", "y", "y", "y", "x", "x", "x", "y"],
    "v": [1.0, 4.0, 2.0, 7.0, 3.0, None, 5.0, 6.0, 8.0, None, 9.0, 2.0, None, 4.0],
    "w": [None, 2.0, 5.0, 1.0, 4.0, 6.0, None, 3.0, 1.0, 7.0, 8.0, None, 5.0, None],
})


# no row holds every value (pandas' margins read no row at all)
NONE_COMPLETE = pd.DataFrame({
    "g": list("aaaaaabbbbbb"),
    "v": [1.0, None, 4.0, None, 2.0, None, 3.0, None, 8.0, None, 5.0, None],
    "w": [None, 2.0, None, 5.0, None, 1.0, None, 4.0, None, 6.0, None, 9.0],
})
MARGIN_CASES = {
    "rows": (MISSINGS.drop(columns="k"), []),
    "rows-columns": (MISSINGS, ["k"]),
    "no row complete": (NONE_COMPLETE, []),
}


def aggregated(values, aggregation):
    """`aggregation` over every value of a column (missing ones skipped, as
    pandas skips them; "size" counts every row)."""
    if aggregation == "size":
        return len(values)
    present = values.dropna()
    if aggregation == "mad":
        return (present - present.mean()).abs().mean()
    if aggregation in ("first", "last"):
        return present.iloc[0 if aggregation == "first" else -1]
    return getattr(present, aggregation)()


def assert_same_number(shown_value, expected):
    if pd.api.types.is_bool(expected) or pd.isna(expected):
        assert shown_value == expected or (pd.isna(expected) and pd.isna(shown_value))
    else:
        assert shown_value == pytest.approx(expected, rel=1e-12)


@pytest.mark.shares("cases")
@pytest.mark.parametrize("case", MARGIN_CASES)
@pytest.mark.parametrize("aggregation", AGGREGATIONS)
def test_the_margins_aggregate_every_value_of_their_groups(aggregation, case):
    """Without a chosen value column every other column is aggregated: its All
    row holds the aggregation of every value of the rows above it (the rows
    that have their keys), however many other columns miss a value there."""
    df, columns = MARGIN_CASES[case]
    df = df.copy()
    view = make_view(df)
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    add(view, q.Rows, ["g"])
    if columns:
        add(view, q.Columns, columns)
    add(view, q.AggFunc_AggregationFunction, aggregation)
    add(view, q.Margins, True)
    wait_for_asynchronous_calls()
    table = results()[-1].data
    assert table.index[-1] == "All"
    grouped = df.dropna(subset=["g", *columns])
    for column in ["v", "w"]:
        if columns:
            for key, values in grouped.groupby("k")[column]:
                assert_same_number(table.loc["All", (column, key)], aggregated(values, aggregation))
            assert_same_number(table.loc["All", (column, "All")], aggregated(grouped[column], aggregation))
        else:
            assert_same_number(table.loc["All", column], aggregated(grouped[column], aggregation))
    # the rows above are pandas' own
    function = {"size": len, "mad": lambda values: (values - values.mean()).abs().mean()}.get(aggregation, aggregation)
    plain = pd.pivot_table(df, index=["g"], columns=columns or None, aggfunc=function)
    pd.testing.assert_frame_equal(table.drop(index="All")[plain.columns], plain, check_dtype=False)
    # the copied code gives the same table in a fresh interpreter
    done = run_handed_out_code(_HANDED_OUT_PIVOT, pickle.dumps((df, view.get_code())).hex())
    assert done.returncode == 0, done.stderr + "\n" + view.get_code()
    # (the shown table's text cells are escaped: an object column of booleans comes back as booleans)
    pd.testing.assert_frame_equal(pickle.loads(bytes.fromhex(done.stdout.strip())), table, check_dtype=False)


_HANDED_OUT_PIVOT = """
import pickle, sys
import pandas as pd
df, code = pickle.loads(bytes.fromhex(sys.argv[1]))
namespace = {"df": df, "pd": pd}
*lines, last = code.split("\\n")
exec("\\n".join(lines), namespace)
print(pickle.dumps(eval(last, namespace).data).hex())
"""


def layout(aggregation):
    return [(q.Rows, ["g"]), (q.Values, "v"), (q.AggFunc_AggregationFunction, aggregation), (q.Margins, True)]


@pytest.mark.parametrize("name", ["pd", "len", "values", "np", "str"])
@pytest.mark.parametrize("aggregation", ["size", "mad", "first"])
def test_the_code_works_whatever_the_frame_is_called(aggregation, name):
    df = pd.DataFrame({"g": ["a", "a", "b"], "v": [1.0, None, 2.0]})
    view = make_view(df, name)
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    for cls, value in layout(aggregation):
        add(view, cls, value)
    wait_for_asynchronous_calls()
    table = results()[-1].data
    # run as a cell would, beside the frame only pandas (unless the frame is pd); the last line is the table
    *lines, last = view.get_code().split("\n")
    namespace = {name: df.copy(), "pd": pd} if name != "pd" else {name: df.copy()}
    exec("\n".join(lines), namespace)  # noqa: S102
    pd.testing.assert_frame_equal(table, eval(last, namespace).data)  # noqa: S307
    # the same table as for a frame called df
    view = make_view(df)
    for cls, value in layout(aggregation):
        add(view, cls, value)
    wait_for_asynchronous_calls()
    pd.testing.assert_frame_equal(table, results()[-1].data)


@pytest.mark.parametrize("aggregation", ["size", "first"])
def test_the_code_reaches_the_builtins_the_users_names_hide(aggregation):
    """The user's namespace holds other values under `len` and `pd`: the table
    and its code read the builtin and pandas under other names."""
    df = pd.DataFrame({"g": ["a", "a", "b"], "v": [1.0, None, 2.0]})
    users = {"len": 3, "pd": "mine"}
    view = q.Quadrille(framekeeper=make_framekeeper(df, "df", **users))
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    for cls, value in layout(aggregation):
        add(view, cls, value)
    wait_for_asynchronous_calls()
    table = results()[-1].data
    *lines, last = view.get_code().split("\n")
    namespace = {"df": df.copy(), **users}
    exec("\n".join(lines), namespace)  # noqa: S102
    pd.testing.assert_frame_equal(table, eval(last, namespace).data)  # noqa: S307
    assert {name: namespace[name] for name in users} == users


def test_mean_absolute_deviation_is_around_the_mean():
    df = pd.DataFrame({"g": ["a", "a", "a", "b", "b"], "v": [1.0, 2.0, 6.0, 4.0, None]})
    view = make_view(df)
    add(view, q.Rows, ["g"])
    add(view, q.AggFunc_AggregationFunction, "mad")
    assert results()[-1].data["v"].tolist() == [2.0, 0.0]


def test_hostile_labels_make_literal_code_and_escaped_html():
    df = pd.DataFrame({NASTY: ["<b>x</b>", "y", "<b>x</b>"], "v<i>": [1.0, 2.0, 3.0]})
    df.columns.name = "<u>name</u>"
    view = make_view(df)
    add(view, q.Rows, [NASTY])
    add(view, q.Columns, [NASTY])
    add(view, q.Values, "v<i>")
    add(view, q.MarginsName, None)
    view.config_items[-1].textfield.value = "</td><script>"
    view.config_items[-1].textfield.submit()
    add(view, q.Margins, True)
    code = view.get_code()
    assert "index=[" + repr(NASTY) + "]" in code and "margins_name='</td><script>'" in code
    html = shown(view).outputs[0]["data"]["text/html"]
    assert "<script>" not in html and "<b>" not in html and "<i>" not in html
    assert "&lt;script&gt;" in html
    result = results()[-1].data
    pd.testing.assert_frame_equal(result, exported(view, df).data, check_names=False)


def test_text_cells_stay_escaped_with_a_precision_and_pandas_options_are_untouched():
    df = pd.DataFrame({"r": ["a", "b"], "t": ["<b>x</b>", "<i>y</i>"], "v": [1.23456, 2.0]})
    seen = []

    def probe():
        # what a table that the user styles right now would get
        seen.append(pd.get_option("styler.format.escape"))
        return 0

    view = make_view(df)
    view.symbols["probe"] = probe
    add(view, q.Rows, ["r"])
    add(view, q.AggFunc_AggregationFunction, "first")
    add(view, q.FillValue, "probe()")
    add(view, q.SetPrecision, "2")
    html = shown(view).outputs[0]["data"]["text/html"]
    assert "<b>" not in html and "<i>" not in html and "&lt;b&gt;x&lt;/b&gt;" in html
    assert ">1.23<" in html  # the precision still holds
    assert seen and set(seen) == {None}


class _SeriesPandas:
    """pandas whose pivot_table gives a Series (as it did for some inputs)."""

    def __getattr__(self, name):
        return getattr(pd, name)

    @staticmethod
    def pivot_table(df, **kwargs):
        return pd.pivot_table(df, **kwargs).iloc[:, 0]


def test_a_series_result_becomes_a_frame(monkeypatch):
    monkeypatch.setattr(q, "pd", _SeriesPandas())
    view = make_view()
    add(view, q.Rows, ["region"])
    add(view, q.Values, "sales")
    add(view, q.SetPrecision, "1")
    assert view.get_code() == (
        "pd.pivot_table(df, index=['region'], values='sales').to_frame(name='value').style.format(precision=1)")
    assert list(results()[-1].data.columns) == ["value"]


def test_without_columns_or_rows_nothing_is_evaluated():
    view = make_view()
    notice, spacer = view.pivot_outlet.children
    assert notice.value == "Please add the property 'Columns' or 'Rows'" and spacer is view.big_spacer
    add(view, q.Values, "sales")
    add(view, q.Rows, ["region"])
    assert view.code_outlet.children
    view.remove_config(view.config_items[-1])
    assert view.pivot_outlet.children[0].value == "Please add the property 'Columns' or 'Rows'"
    assert view.code_outlet.children == ()
    assert len(results()) == 1  # only the one evaluation with rows


def test_the_users_namespace_is_not_written():
    df = sales()
    symbols = {"df": df}
    view = q.Quadrille(framekeeper=Framekeeper(df, symbols=symbols, df_name="df"))
    add(view, q.Rows, ["region"])
    assert view.symbols is symbols and symbols == {"df": df}


# --------------------------------------------------- superseded requests ---

def test_a_result_overtaken_during_its_evaluation_is_dropped():
    view = make_view()
    add(view, q.Rows, ["region"])
    RecordingOutput.created.clear()
    # while the first evaluation builds its result, a newer request arrives
    RecordingOutput.on_append = view.update_output
    first_id = view._current_render_id + 1
    view.update_output()
    assert view._current_render_id == first_id + 1
    first, newest = [o for o in RecordingOutput.created if o.outputs and "text/html" in o.outputs[0]["data"]]
    assert view.pivot_outlet.children == (newest,)  # the overtaken result never reached the view


def test_superseded_requests_on_the_worker_are_dropped(monkeypatch):
    view = make_view()
    add(view, q.Rows, ["region"])
    env.DEACTIVATE_ASYNC_CALLS = False
    RecordingOutput.shown.clear()
    RENDERED.clear()
    codes = []
    real_get_code = q.Quadrille.get_code
    monkeypatch.setattr(q.Quadrille, "get_code", lambda self: codes.append(1) or real_get_code(self))
    release = threading.Event()
    q.execute_asynchronously(release.wait)  # the worker waits until both requests are queued
    view.update_output()
    assert view.pivot_outlet.children[0].value == "Loading ..."
    view.update_output()
    release.set()
    wait_for_asynchronous_calls()
    assert len(results()) == 1  # the first request did no work
    assert len(codes) == 2  # one evaluation and its code area
    assert isinstance(shown(view), RecordingOutput)


def test_an_evaluation_from_before_a_reset_never_shows(monkeypatch):
    view = make_view()
    add(view, q.Rows, ["region"])
    RecordingOutput.shown.clear()
    RENDERED.clear()
    RecordingOutput.on_append = view.reset_view
    view.update_output()
    assert view.pivot_outlet.children[0].value == "Please add the property 'Columns' or 'Rows'"
    assert view.config_items == []


# ------------------------------------------------------------ life cycle ---

def test_property_search_adds_and_removes_in_catalogue_order():
    view = make_view()
    assert [label for label, _ in view.config_search.options] == CATALOGUE_LABELS
    assert view.config_search.placeholder == "Add property"
    assert "vireolib-focus-after-init" in view.config_search._dom_classes
    assert view.label.value == "Add property:"
    before = view._current_render_id
    rows = add(view, q.Rows)
    assert "Rows" not in [label for label, _ in view.config_search.options]
    assert "vireolib-focus-after-init" not in view.config_search._dom_classes
    assert view._current_render_id == before and list(view.config_outlet_for_items.children) == [rows]
    for cls in q.PIVOT_CONFIGS:
        if cls not in view.rendered_config_classes:
            add(view, cls)
    assert view.config_outlet_for_search.children == ()
    assert [type(i) for i in view.config_items] == [q.Rows] + [c for c in q.PIVOT_CONFIGS if c is not q.Rows]
    view.remove_config(next(i for i in view.config_items if type(i) is q.Values))
    assert [label for label, _ in view.config_search.options] == ["Values"]
    assert view.rendered_config_classes == [type(i) for i in view.config_items]
    assert list(view.config_outlet_for_items.children) == view.config_items
    view.remove_config(q.FillValue(view))  # not one of the view's items
    assert len(view.config_items) == 8
    assert set(view.get_metainfos()) == {f"quadrille_config_{type(i).__name__}" for i in view.config_items}
    assert make_view().get_metainfos() == {}


def test_the_wrangler_opens_the_pivot_table_in_a_tab(wrangler_env):  # noqa: F811
    assert views.Quadrille is q.Quadrille
    ui = make_ui()
    ui.wrangler.search.value = [views.Quadrille]
    tab_window = ui.tab_section.tab_windows[-1]
    view = tab_window.tab_viewable
    assert isinstance(view, q.Quadrille) and view.framekeeper is ui.fk
    view.test_set_rows(["text"])
    assert view.get_code() == "pd.pivot_table(df, index=['text']).style"
    assert view.top_notification_outlet.children == ()

    # a step that changes the columns: the tab notices it when selected
    ui.step("added")
    ui.tab_section.activate_tab(tab_window)
    notice, reset, br = view.top_notification_outlet.children
    assert "The columns of the dataframe did change" in notice.value and br.value == "<br>"
    assert [type(i) for i in view.config_items] == [q.Rows]
    reset.click()
    assert view.config_items == [] and view.top_notification_outlet.children == ()
    assert list(view.old_df_columns) == list(ui.fk.get_current_df().columns)


def test_frame_changes_reach_the_view_only_when_its_tab_is_selected(wrangler_env):  # noqa: F811
    ui = make_ui()
    ui.wrangler.search.value = [views.Quadrille]
    tab_window = ui.tab_section.tab_windows[-1]
    view = tab_window.tab_viewable
    view.test_set_columns(["text"])
    count = view._current_render_id
    ui.step("added")
    assert view._current_render_id == count  # not selected: nothing happens
    ui.tab_section.activate_tab(tab_window)
    assert view.top_notification_outlet.children
    ui.line.undo_button.click()
    ui.tab_section.activate_tab(tab_window)
    assert view.top_notification_outlet.children == ()


# ------------------------------------------------------------ error help ---

def _stderr_text(output):
    return "".join(o["text"] for o in output.outputs if o.get("name") == "stderr")


def _raised(exception):
    try:
        raise exception
    except Exception as error:  # noqa: BLE001
        return error


@pytest.mark.each_environment  # (the error texts pandas gives differ by its major)
@pytest.mark.parametrize("exception, columns_changed, expected", [
    (KeyError("No numeric types to aggregate"), True, q.ERROR_MESSAGE_NONNUMERIC_AGGREGATION),
    (TypeError("agg function failed [how->mean,dtype->object]"), False, q.ERROR_MESSAGE_NONNUMERIC_AGGREGATION),
    (KeyError("gone"), True, q.ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE),
    (KeyError("gone"), False, None),
    (ValueError("Grouper for 'a' not 1-dimensional"), False, q.ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS),
    (ValueError("Grouper for 'a'"), False, None),
    (TypeError("odd"), True, None),
], ids=short_id)
def test_error_help_rules(exception, columns_changed, expected):
    view = make_view()
    view._df_columns_did_change = lambda: columns_changed
    widget = view._get_error_output(_raised(exception))
    if expected is None:
        text = _stderr_text(widget)
        assert text.startswith("There was an error.\n\nIn case you cannot achieve")
        assert f"\n\n\n\n{type(exception).__name__}: {exception}\n\n\n\n" in text
        assert "vireolib-output-wrap-text" in widget._dom_classes
    elif expected is q.ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE:
        notice, button = widget.children
        assert notice.value == expected and "vireolib-notification-info" in notice._dom_classes
        add(view, q.Rows)
        button.click()
        assert view.config_items == []
    else:
        assert widget.value == expected and "vireolib-notification-error" in widget._dom_classes


def test_help_texts():
    assert q.ERROR_MESSAGE_NONNUMERIC_AGGREGATION.startswith(
        "You have selected a non-numeric column for the 'Values' property.<br>\n<br>\nPlease add")
    assert q.ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE.count("\n") == 5
    assert q.ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE.endswith(
        "1) Undo your dataframe changes<br>\n2) Reset the Pivot Table UI with the button below:")
    assert q.ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS.count("\n") == 3


def test_a_failing_evaluation_shows_code_and_trace_and_logs_once(logged_errors):
    view = make_view()
    add(view, q.Rows, ["region"])
    add(view, q.FillValue, "no_such_name")
    text = _stderr_text(shown(view))
    code = view.get_code()
    assert ("\n\n\n\nNameError: name 'no_such_name' is not defined\n\n\n\nCode that produced the error:\n"
            + "-" * 29 + "\n" + code + "\n\n\n\nFull stack trace:\n" + "-" * 29 + "\nTraceback") in text
    assert len(logged_errors) == 1
    (args, kwargs), = logged_errors
    assert args == ("catched error", view, "show error output") and isinstance(kwargs["error"], NameError)
    assert view.code_outlet.children[0].children[0].text == code  # the failing code stays copyable


def test_real_pandas_failures_get_their_help():
    view = make_view()
    add(view, q.Rows, ["region"])
    add(view, q.Values, "region")
    assert shown(view).value == q.ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS
    view.config_items[-1].dropdown.value = "year"
    view.remove_config(view.config_items[0])
    add(view, q.Rows, ["year"])
    view.config_items[0].dropdown.value = "region"  # mean of text
    assert shown(view).value == q.ERROR_MESSAGE_NONNUMERIC_AGGREGATION


@pytest.mark.parametrize("precision", ["-1", "2.5"])
def test_a_table_that_cannot_be_rendered_shows_the_error_help_and_is_logged(precision, logged_errors):
    view = make_view()
    add(view, q.Rows, ["region"])
    add(view, q.SetPrecision, precision)
    logged_errors.clear()
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    view.update_output()
    wait_for_asynchronous_calls()
    text = _stderr_text(shown(view))
    assert "\n\n\n\nValueError: " in text and "Code that produced the error:\n" + "-" * 29 + "\n" + view.get_code() in text
    (args, kwargs), = logged_errors
    assert args == ("catched error", view, "show error output") and isinstance(kwargs["error"], ValueError)


def test_error_help_suggests_only_transformations_this_version_offers(wrangler_env):  # noqa: F811
    ui = make_ui()
    offered = {o["label"]: o["value"] for o in ui.wrangler.get_search_options()}
    ui.wrangler.search.value = [views.Quadrille]
    view = ui.tab_section.tab_windows[-1].tab_viewable
    add(view, q.Rows, ["text"])
    add(view, q.SetPrecision, "-1")
    env.DEACTIVATE_ASYNC_CALLS = False  # the evaluation runs on the background worker, as for a user
    view.update_output()
    wait_for_asynchronous_calls()
    text = _stderr_text(shown(view))
    suggested = re.findall(r"'([^']+)' transformation", text)
    assert suggested
    for label in suggested:
        assert label in offered and not issubclass(offered[label], NotAvailableView), label


def test_a_large_result_is_shown_in_part_and_its_code_is_unchanged(monkeypatch):
    monkeypatch.setattr(q, "MAX_SHOWN_ROWS", 4)
    monkeypatch.setattr(q, "MAX_SHOWN_COLUMNS", 3)
    df = pd.DataFrame({"g": [f"g{i}" for i in range(10)] * 2, "c": list(range(5)) * 4, "v": range(20)})
    view = make_view(df)
    add(view, q.Rows, ["g"])
    add(view, q.Columns, ["c"])
    add(view, q.Values, "v")
    assert view.get_code() == "pd.pivot_table(df, index=['g'], columns=['c'], values='v').style"
    html = shown(view).outputs[0]["data"]["text/html"]
    assert ">g3<" in html and ">g4<" not in html
    assert "_row3_col2" in html and "_col3" not in html and "_row4" not in html
    assert "6 rows and 2 columns are not shown" in html
    pd.testing.assert_frame_equal(results()[-1].data, exported(view, df).data)
    assert results()[-1].data.shape == (10, 5)

    monkeypatch.setattr(q, "MAX_SHOWN_COLUMNS", 5)
    view.update_output()
    html = shown(view).outputs[0]["data"]["text/html"]
    assert "_row3_col4" in html and "6 rows and 0 columns are not shown" in html


def test_stacktrace_without_code():
    view = make_view()

    def broken():
        raise RuntimeError("no code")

    view.get_code = broken
    text = _stderr_text(view._get_stacktrace(_raised(TypeError("bad"))))
    assert "TypeError: bad\n\n\n\nFull stack trace:\n" in text
    assert "Code that produced the error" not in text and "no code" not in text
    assert text.rstrip().endswith("TypeError: bad")
    assert "Traceback (most recent call last)" in text and "NoneType: None" not in text


# ------------------------------------------------------ code show / copy ---

def test_hiding_the_code_holds_for_every_view(monkeypatch):
    actions = []
    monkeypatch.setattr(q, "log_action", lambda *a, **k: actions.append(a) or "logged")
    first, second = make_view(), make_view()
    for view in (first, second):
        add(view, q.Rows, ["region"])
    copy, toggle = first.code_outlet.children[0].children
    toggle.click()
    assert q.SHOW_CODE is False and len(first.code_outlet.children) == 1
    copy, toggle = first.code_outlet.children[0].children
    assert toggle.description == "Show code" and copy.text == first.get_code()
    assert len(second.code_outlet.children) == 2  # until its next render
    second.update_output()
    assert len(second.code_outlet.children) == 1
    copy._handle_copy_msg(copy, {"event": "copied", "ok": True})
    assert actions == [("export", first, "click copy code")]
    toggle.click()
    assert q.SHOW_CODE is True and len(first.code_outlet.children) == 2


# the kinds pyarrow holds that pandas cannot group by
UNGROUPABLE = {"arrow lists", "arrow structs"}


@pytest.mark.parametrize("role", ["rows", "columns", "values"])
@pytest.mark.parametrize("kind", ARROW_KINDS)
def test_every_arrow_backed_kind_pivots_or_is_explained_in_words(kind, role, logged_errors):
    """As rows, columns or values, a column that pyarrow holds gives the
    table of its code run on the user's frame, or a note in words: a mean of
    texts asks for another aggregation, rows of lists or structs name the
    column that pandas cannot group by."""
    df = frame_with(kind)
    view = make_view(df)
    add(view, q.Rows, [kind] if role == "rows" else ["group"])
    if role == "columns":
        add(view, q.Columns, [kind])
    add(view, q.Values, kind if role == "values" else "count")
    result = shown(view)
    if isinstance(result, widgets.Output):
        assert "text/html" in result.outputs[0]["data"]
        pd.testing.assert_frame_equal(results()[-1].data, exported(view, df).data, check_dtype=False)
        return
    text = " ".join(html_texts(result))
    assert "could not be shown" not in text and "Traceback" not in text
    if role != "values" and kind in UNGROUPABLE:
        assert f"cannot group the rows by <b>{kind}</b>" in text
    else:
        assert role == "values" and "non-numeric column for the 'Values' property" in text

