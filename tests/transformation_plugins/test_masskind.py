"""Bulk data-type change: handler variants, selector, form, the generated
loop executed through the frame manager, and its exported code."""
import html
import logging
import warnings

import numpy as np
import pandas as pd
import pytest
from pyarrow import ArrowInvalid

import vireolib._environment as env
from vireolib.helper import DF_OLD, VireolibError, wait_for_asynchronous_calls
from vireolib.plugins import TransformationPlugin
from vireolib.transformation_plugins import masskind as mk
from vireolib.transformations import kindshift as ks
from vireolib.views.not_available import NotAvailableView

from vro_testing import (RecordingOutlet, assert_export_rebuilds, assert_export_rebuilds_in_a_fresh_interpreter,
                         execute_quietly, find_widgets, html_texts, make_framekeeper, record_timers,
                         serialize_as_a_kernel_sends)
from wrangler_support import assert_cast_refused, make_ui, wrangler_env, wrangler_worker  # noqa: F401

D = DF_OLD
SEPARATOR = "advanced section separator"
# pandas 3 parses dates to microseconds where pandas 2 gives nanoseconds
DATETIME = str(pd.to_datetime(["2020-01-01"]).dtype)
HOSTILE = "a'b\"c\\d\n<script>alert(1)</script>"


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True


def make(df, name="df"):
    fk = make_framekeeper(df, name)
    return fk, mk.Masskind(framekeeper=fk)


def fill(t, columns, target, fmt=None, suffix=None):
    t.test_set_column_names(columns)
    t.test_set_target_dtype(target)
    if fmt is not None:
        t.test_set_string_format(fmt)
    if suffix is not None:
        t.new_column_name_suffix_input.value = suffix


# ------------------------------------------- table, handlers from kindshift
def test_table_and_handlers_are_the_single_column_ones():
    assert mk.DTYPE_CHOICES == ks.DTYPE_CHOICES
    assert len(mk.DTYPE_CHOICES) == 18
    assert mk.DTYPE_CHOICES[0] == ("String/Text", "string")
    assert mk.DTYPE_CHOICES[7] == ("---- advanced options ----", SEPARATOR)
    assert mk.DTYPE_CHOICES[-1] == ("Unsigned integer (8-bit)", "uint8")
    assert list(mk.DTYPE_TRANSFORMATION) == list(ks.DTYPE_TRANSFORMATION)
    for key, row in mk.DTYPE_TRANSFORMATION.items():
        single = ks.DTYPE_TRANSFORMATION[key]["handler"]
        assert row["name"] == ks.DTYPE_TRANSFORMATION[key]["name"]
        handler = row["handler"]
        assert handler.__name__ == single.__name__ and handler.__module__ == mk.__name__
        assert issubclass(handler, single) and issubclass(handler, mk.DefaultHandler)
    assert issubclass(mk.ToInt8, mk.ToNullableInt) and issubclass(mk.ToInt64, mk.ToNullableInt)
    assert [mk.DTYPE_TRANSFORMATION[k]["handler"].bit_size for k in ("int64", "int32", "int16", "int8")] == [
        64, 32, 16, 8]
    assert mk.COLUMN_NAME_PLACEHOLDER == "column_name"
    assert mk.ADVANCED_SECTION_SEPARATOR == SEPARATOR
    assert mk.DATETIME_FORMAT_HELP_TEXT is ks.DATETIME_FORMAT_HELP_TEXT
    assert mk.DatetimeOptionsEmbeddable is ks.DatetimeOptionsEmbeddable


def test_handler_fields_and_separator():
    h = mk.ToFloat32(columns=["a", "b"], source_dtype=np.dtype("int64"), has_na=False)
    assert (h.columns, h.source_dtype, h.has_na, h.embeddable_kwargs) == (
        ["a", "b"], np.dtype("int64"), False, {})
    assert h.get_options_embeddable() is mk.NoOptionsEmbeddable
    sep = mk.AdvancedSection(["a"], "string", has_na=True)
    assert sep.columns == ["a"] and sep.has_na is True
    assert sep.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    assert sep.get_options_embeddable() is mk.HTMLEmbeddable
    assert not mk.has_na(pd.DataFrame({"a": [1], "b": ["x"]}))
    assert mk.has_na(pd.DataFrame({"a": [1, 2], "b": ["x", None]}))


I64, F64 = np.dtype("int64"), np.dtype("float64")
DT = np.dtype("datetime64[ns]")


# no cast holds a column's label: every one reads the loop variable
@pytest.mark.parametrize("key,source,has_na,fmt,code", [
    ("int64", I64, False, None, f"{D}[column_name].astype('Int64').astype('int64')"),
    ("int64", I64, True, None, f"{D}[column_name].astype('Int64')"),
    ("int8", I64, True, None, f"{D}[column_name].astype('Int8')"),
    ("int8", I64, False, None, f"{D}[column_name].astype('Int8').astype('int8')"),
    ("uint16", I64, False, None, f"{D}[column_name].astype('UInt16').astype('uint16')"),
    ("float64", I64, False, None, f"{D}[column_name].astype('float64')"),
    ("float64", "string", False, None, f"{D}[column_name].astype('float64')"),
    # columns of several types, missing values among them: None and pd.NA become NaN first
    ("float64", "string", True, None,
     f"{D}[column_name].where({D}[column_name].notna(), float('nan')).astype('float64')"),
    ("float16", np.dtype(object), True, None,
     f"{D}[column_name].where({D}[column_name].notna(), float('nan')).astype('float16')"),
    ("float32", F64, True, None, f"{D}[column_name].astype('float32')"),
    ("bool", I64, False, None, f"{D}[column_name].astype(bool)"),
    ("category", "string", False, None, f"{D}[column_name].astype('category')"),
    ("timedelta64[ns]", I64, False, None, f"pd.to_timedelta({D}[column_name])"),
    ("datetime64[ns]", "string", False, "", f"pd.to_datetime({D}[column_name])"),
    ("datetime64[ns]", "string", False, "%Y-%m-%d", f"pd.to_datetime({D}[column_name], format='%Y-%m-%d')"),
    ("string", DT, False, "%Y", f"{D}[column_name].dt.strftime('%Y').astype('string')"),
    ("string", pd.DatetimeTZDtype(tz="UTC"), False, "%Y",
     f"{D}[column_name].dt.strftime('%Y').astype('string')"),
    ("string", DT, False, "", f"{D}[column_name].astype('string')"),
    ("string", "string", False, None, f"{D}[column_name].astype('string')"),
])
def test_casts(key, source, has_na, fmt, code):
    handler = mk.DTYPE_TRANSFORMATION[key]["handler"](
        columns=["column_name", "it's"], source_dtype=source, has_na=has_na)
    panel = handler.get_options_embeddable()(transformation=None, focus_after_init=False)
    if fmt is not None:
        panel.string_format_text.value = fmt
    assert handler.get_code(panel) == code


# ---------------------------------------------------------------- selector
def test_selector_source_type_and_missing_values(caplog):
    df = pd.DataFrame({"i": [1, 2], "f": [1.5, 2.0], "d": pd.to_datetime(["2020", None]),
                       "tz": pd.to_datetime(["2020", "2021"]).tz_localize("UTC")})
    with caplog.at_level(logging.WARNING, logger="vireolib.usage"):
        mixed = mk.DtypeSelector(transformation=None, df=df, columns=["i", "f"])
        first = mk.DtypeSelector(transformation=None, df=df, columns=[])
        dates = mk.DtypeSelector(transformation=None, df=df, columns=["d"])
    assert [r.getMessage() for r in caplog.records if "missing feature" in r.getMessage()] == []
    assert mixed.old_column_dtype == "string" and mixed.has_na is False
    assert list(mixed.get_metainfos().items()) == [
        ("dtype_change_from_string", True), ("dtype_change_to_string", True),
        ("dtype_change_pair", "string to string")]
    assert first.columns == ["i"] and first.old_column_dtype == np.dtype("int64")
    assert first.get_description() == "<b>Change data type</b> of ['i'] to String/Text"
    assert dates.has_na is True
    dates.dropdown.value = "string"
    assert type(dates.option_section) is mk.DatetimeToStringOptionsEmbeddable

    caplog.clear()
    with caplog.at_level(logging.WARNING, logger="vireolib.usage"):
        tz = mk.DtypeSelector(transformation=None, df=df, columns=["tz"])
    assert [r.getMessage() for r in caplog.records if "missing feature" in r.getMessage()] == [
        f"missing feature | DtypeSelector | unavailable column dtype: {df['tz'].dtype}"]
    tz.dropdown.value = "string"
    tz.option_section.string_format_text.value = "%Y"
    assert tz.get_code() == f"{D}[column_name].dt.strftime('%Y').astype('string')"


def test_selector_panels_and_focus(monkeypatch):
    focus = []
    original = ks.DatetimeOptionsEmbeddable.__init__

    def recording_init(self, **kwargs):
        focus.append(kwargs["focus_after_init"])
        original(self, **kwargs)

    monkeypatch.setattr(ks.DatetimeOptionsEmbeddable, "__init__", recording_init)
    s = mk.DtypeSelector(transformation=None, df=pd.DataFrame({"c": ["2020"]}), columns=["c"])
    assert list(s.children) == [s.dropdown, s.option_section]
    assert "vireolib-focus-after-init" not in s.dropdown._dom_classes
    s.dropdown.value = "datetime64[ns]"
    assert focus == [True]
    s.dropdown.value = SEPARATOR
    assert list(s.children) == [s.dropdown, s.option_section]
    assert s.option_section.children[0].value == "<b>This is a separator. Please select another data type</b>"


def test_frame_without_columns_says_so():
    with pytest.raises(VireolibError, match="no columns"):
        make(pd.DataFrame(index=[0, 1]))


# -------------------------------------------------- registration and form
def test_registered_once_and_opened_from_the_search(wrangler_env):
    import vireolib.transformation_plugins as shipped

    assert shipped.Masskind is mk.Masskind
    named = [c for c in TransformationPlugin.get_plugins() if c.__name__ == "Masskind"]
    assert named == [mk.Masskind]
    assert not issubclass(mk.Masskind, NotAvailableView)

    ui = make_ui()
    row = next(o for o in ui.wrangler.get_search_options() if o["value"] is mk.Masskind)
    assert row["label"] == "Bulk change data types"
    assert row["description"] == mk.Masskind.description
    ui.wrangler.search.value = [mk.Masskind]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    assert isinstance(form, mk.Masskind) and form.framekeeper is ui.fk
    fill(form, ["num", "text"], "category")
    form.execute()
    assert [str(t) for t in ui.fk.get_current_df().dtypes[:2]] == ["category", "category"]


def test_form_layout():
    _, t = make(pd.DataFrame({"a": [1], "b": [2]}))
    outlet = RecordingOutlet()
    t.render_in(outlet)
    assert outlet.title == "Bulk change data types"
    form = outlet.content.children[0].children
    assert list(form) == [t.column_header, t.dtype_selector_wrapper, t.new_column_name_suffix_input,
                          t.replaced_columns_notice, t.spacer, t.execute_button]
    header = t.column_header.children
    assert (header[0].value, header[1], header[2].value) == (
        "Change data type of column(s)", t.columns_input, "to")
    assert t.new_column_name_suffix_input.placeholder == "Suffix of new column name(s)"
    assert list(t.dtype_selector_wrapper.children) == [t.dtype_selector]


@pytest.mark.parametrize("suffix,target_expression", [
    ("", "column_name"), (" ", "column_name + ' '"), ("_n'\"\n", "column_name + '_n\\'\"\\n'"),
])
def test_code_is_one_loop(suffix, target_expression):
    _, t = make(pd.DataFrame({"a": [1], "b": [2]}))
    fill(t, ["a", "b"], "category", suffix=suffix)
    assert t.get_code() == (
        "for column_name in ['a', 'b']:\n"
        f"    {D}[{target_expression}] = {D}[column_name].astype('category')")


def test_changing_the_columns_discards_the_target():
    _, t = make(pd.DataFrame({"a": [1], "b": [2]}))
    fill(t, ["a"], "float64")
    old = t.dtype_selector
    t.test_set_column_names(["a", "b"])
    assert t.dtype_selector is not old and t.dtype_selector.columns == ["a", "b"]
    assert t.dtype_selector.dropdown.value == "string"
    assert list(t.dtype_selector_wrapper.children) == [t.dtype_selector]


def test_separator_adds_no_step_until_a_real_target_is_chosen():
    fk, t = make(pd.DataFrame({"a": [1]}))
    fill(t, ["a"], SEPARATOR)
    assert t.is_valid_transformation() is False
    t.execute()
    assert fk.transformations == []
    t.test_set_target_dtype("float64")
    t.new_column_name_suffix_input.submit()  # Enter in the suffix input executes
    assert len(fk.transformations) == 1
    assert fk.get_current_df()["a"].dtype == "float64"


# ------------------------------------------------------- executed casts
FRAME = pd.DataFrame({
    "int": [1, 2, 3],
    "float": [1.0, 2.0, np.nan],
    "text": ["1", "2", "3"],
    "bool": [True, False, True],
    "date_text": ["2020-01-02", "2021-03-04", None],
    "when": pd.to_datetime(["2020-01-02", "2021-03-04", None]),
    "cat": pd.Series(["1", "2", "1"], dtype="category"),
    "keep": ["p", "q", "r"],
})


# several columns of different source types, one target: dtype of each result
@pytest.mark.parametrize("columns,target,fmt,dtypes", [
    (["int", "text", "bool"], "int64", None, ["int64"] * 3),
    (["int", "float", "text"], "float64", None, ["float64"] * 3),
    (["int", "float", "when"], "float64", None, ["float64"] * 3),  # each as alone: the datetimes' numbers
    (["int", "float"], "int32", None, ["Int32", "Int32"]),  # a missing value: nullable for all
    (["int", "text", "bool"], "int8", None, ["int8"] * 3),
    (["int", "text", "when", "cat"], "string", None, ["string"] * 4),
    (["int", "text", "cat", "keep"], "category", None, ["category"] * 4),
    (["date_text", "text"], "datetime64[ns]", "%Y-%m-%d", ValueError),
    (["date_text", "when"], "datetime64[ns]", "", [DATETIME] * 2),
    (["int", "bool"], "object", None, ["object"] * 2),
    (["int", "float", "bool"], "bool", None, ["boolean"] * 3),  # a missing value: nullable for all
    (["int", "text"], "timedelta64[ns]", None, ["timedelta64[ns]"] * 2),
    (["int", "bool"], "uint8", None, ["uint8"] * 2),
])
def test_several_sources_to_one_target(columns, target, fmt, dtypes):
    fk, t = make(FRAME.copy())
    fill(t, columns, target, fmt)
    if isinstance(dtypes, type):
        with pytest.raises(dtypes), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            t.execute()
        assert fk.transformations == []
        pd.testing.assert_frame_equal(fk.get_current_df(), FRAME)
        return
    execute_quietly(t)
    result = fk.get_current_df()
    assert [str(result[c].dtype) for c in columns] == dtypes
    for c in FRAME.columns:
        if c not in columns:
            pd.testing.assert_series_equal(result[c], FRAME[c])
        elif target not in ("datetime64[ns]", "timedelta64[ns]", "object", "bool") and FRAME[c].dtype.kind != "M":
            pd.testing.assert_series_equal(result[c], FRAME[c].astype(dtypes[0]), check_exact=False)
    assert_export_rebuilds(fk, FRAME)


def test_dates_of_no_common_format_are_parsed_one_by_one_in_their_columns_only(wrangler_worker):  # noqa: F811
    # pandas finds no format for "1/2/20" and parses such texts one by one, with a warning
    original = pd.DataFrame({"us": ["1/2/20", "3/4/21", None], "iso": ["2020-01-02", "2021-03-04", None]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ui = bulk_change(wrangler_worker, original, ["us", "iso"], "datetime64[ns]")
    assert [str(w.message) for w in caught if not issubclass(w.category, ResourceWarning)] == []
    assert ui.fk.transformations != []
    assert "format='mixed' if column_name in ['us'] else None" in ui.fk.get_transformations_code()
    result = ui.fk.get_current_df()
    expected = pd.to_datetime(pd.Series(["2020-01-02", "2021-03-04", None]))
    for column in ["us", "iso"]:
        pd.testing.assert_series_equal(result[column], expected, check_names=False)
    assert_export_rebuilds(ui.fk, original)


@pytest.mark.parametrize("numbers", [
    [20200102, 20210304, 20220506],
    [20200102.0, 20210304.0, np.nan],
    pd.array([20200102, 20210304, None], dtype="Int64"),
    pd.Series([20200102, 20210304, 20220506], dtype="uint32"),
], ids=["int64", "float64", "Int64", "uint32"])
def test_numbers_among_columns_of_several_types_are_read_as_their_digits_with_a_format(numbers, wrangler_worker):  # noqa: F811
    # pandas 3 warns that it will read numbers with a format as counts of time units
    original = pd.DataFrame({"n": numbers, "t": ["20200102", "20210304", None], "keep": ["p", "q", "r"]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ui = bulk_change(wrangler_worker, original, ["n", "t"], "datetime64[ns]", "_d", fmt="%Y%m%d")
    assert [str(w.message) for w in caught if not issubclass(w.category, ResourceWarning)] == []
    result = ui.fk.get_current_df()
    dates = pd.to_datetime(pd.Series(["2020-01-02", "2021-03-04", "2022-05-06"]))
    present = pd.Series(numbers).notna()
    pd.testing.assert_series_equal(result["n_d"], dates.where(present), check_names=False)
    pd.testing.assert_series_equal(result["t_d"], dates.where(original["t"].notna()), check_names=False)
    pd.testing.assert_frame_equal(result[list(original.columns)], original)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


@pytest.mark.parametrize("target, expected", [
    ("float64", [1.0, 2.0, np.nan]), ("float32", np.array([1.0, 2.0, np.nan], dtype="float32")),
    ("int64", pd.array([1, 2, None], dtype="Int64")), ("uint8", pd.array([1, 2, None], dtype="UInt8")),
])
def test_complex_columns_among_columns_of_several_types_become_their_real_parts_quietly(target, expected,
                                                                                      wrangler_worker):  # noqa: F811
    # numpy warns that a cast of complex numbers drops their imaginary parts, which are all 0 here
    original = pd.DataFrame({"z": [1 + 0j, 2 + 0j, np.nan], "n": [4, 5, 6]})
    ui = bulk_change(wrangler_worker, original, ["z", "n"], target, "_x")
    result = ui.fk.get_current_df()
    pd.testing.assert_series_equal(result["z_x"], pd.Series(expected, name="z_x"))
    pd.testing.assert_series_equal(result["n_x"], original["n"].astype(result["n_x"].dtype), check_names=False)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


# columns of times and of numbers: each converts in the bulk change as it does alone
TIMES_AND_NUMBERS = {
    "datetime": pd.to_datetime(["2020-01-01", None, "1969-12-31"]).as_unit("ns"),
    "tz": pd.DatetimeIndex(["2020-01-01 01:00", None, "2021-06-01"], tz="Europe/Berlin").as_unit("ns"),
    "timedelta": pd.to_timedelta(["1s", None, "-2ms"]).as_unit("ns"),
    "period": pd.PeriodIndex(["2020-01", None, "1969-12"], freq="M"),
    "int": [1, 2, 3],
    "float": [2.0, np.nan, 4.0],
}
TIME_KINDS = ["datetime", "tz", "timedelta", "period"]


@pytest.mark.shares("cases")
@pytest.mark.parametrize("target", ["float64", "int64", "float32"])
@pytest.mark.parametrize("columns", [
    *[[time, numbers] for time in TIME_KINDS for numbers in ["int", "float"]],
    *[[a, b] for i, a in enumerate(TIME_KINDS) for b in TIME_KINDS[i + 1:]],
], ids="-".join)
def test_columns_of_times_among_others_convert_as_each_does_alone(columns, target, wrangler_worker):  # noqa: F811
    original = pd.DataFrame(TIMES_AND_NUMBERS)
    ui = bulk_change(wrangler_worker, original, columns, target)
    assert len(ui.fk.transformations) == 1, html_texts(ui.wrangler.side_window_outlet.__error_modal__)
    result = ui.fk.get_current_df()
    for column in columns:
        alone = bulk_change(wrangler_worker, original, [column], target)
        assert len(alone.fk.transformations) == 1
        # (a missing value of one chosen column makes every integer column a nullable one)
        pd.testing.assert_series_equal(result[column], alone.fk.get_current_df()[column],
                                       check_dtype=target != "int64")
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


@pytest.mark.parametrize("other", ["dates", "datetime"])
def test_periods_among_other_columns_become_the_times_at_which_they_begin(other, wrangler_worker):  # noqa: F811
    original = pd.DataFrame({"period": pd.PeriodIndex(["2020-03", None], freq="M"),
                             "dates": ["2021-01-02", "2022-03-04"],
                             "datetime": pd.to_datetime(["2021-01-02", None]).as_unit("ns")})
    ui = bulk_change(wrangler_worker, original, ["period", other], "datetime64[ns]", "_t")
    result = ui.fk.get_current_df()
    pd.testing.assert_series_equal(result["period_t"],
                                   pd.Series(pd.DatetimeIndex(["2020-03-01", None]), name="period_t").astype(
                                       pd.PeriodIndex(["2020-01"], freq="M").to_timestamp().dtype))
    pd.testing.assert_series_equal(result[other + "_t"], pd.to_datetime(original[other]), check_names=False)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


def test_categories_of_a_column_among_others_become_the_text_of_themselves(wrangler_worker):  # noqa: F811
    # pandas gives "1.0" for the integer category 1 of a column with missing values
    original = pd.DataFrame({"cat": pd.Categorical([1, 2, np.nan]), "when": pd.to_datetime(["2020-01-02"] * 3),
                             "n": [1.5, 2.0, 3.0]})
    ui = bulk_change(wrangler_worker, original, ["cat", "when", "n"], "string", "_t")
    result = ui.fk.get_current_df()
    assert texts_of(result["cat_t"]) == ["1", "2", None]
    assert texts_of(result["when_t"]) == ["2020-01-02"] * 3
    assert texts_of(result["n_t"]) == ["1.5", "2.0", "3.0"]
    assert_export_rebuilds(ui.fk, original)


def texts_of(column):
    return [None if pd.isna(v) else v for v in column]


def test_steps_of_different_targets_and_export():
    fk, t = make(FRAME.copy())
    fill(t, ["int", "bool"], "float32", suffix="_f")
    execute_quietly(t)
    t = mk.Masskind(framekeeper=fk)
    fill(t, ["date_text", "when"], "datetime64[ns]", fmt="")
    execute_quietly(t)
    t = mk.Masskind(framekeeper=fk)
    fill(t, ["when", "int_f"], "string")
    execute_quietly(t)
    result = fk.get_current_df()
    assert list(result.columns) == list(FRAME.columns) + ["int_f", "bool_f"]
    assert result["bool_f"].tolist() == [1.0, 0.0, 1.0] and result["bool_f"].dtype == "float32"
    assert result["date_text"].dtype == DATETIME
    assert result["when"].tolist()[:2] == ["2020-01-02", "2021-03-04"] and result["when"].dtype == "string"
    assert result["int_f"].tolist() == ["1.0", "2.0", "3.0"]
    assert_export_rebuilds(fk, FRAME)


@pytest.mark.parametrize("target,values", [
    ("int8", [1, 300]), ("uint8", [1, -1]), ("int64", [1.5, 2.0]),
    # nullable sources, which pandas itself casts without any range check
    ("int8", pd.array([1, 300], dtype="Int64")), ("int16", pd.array([1, None], dtype="Int64") * 40000),
    ("uint8", pd.array([None, -1], dtype="Int64")), ("int64", pd.array([1.5, None], dtype="Float64")),
    ("int32", pd.array([1, 2**40], dtype="Int64")), ("uint16", pd.array([1, 2**16], dtype="UInt32")),
    # texts, which pandas 2 parses without any range check
    ("int8", ["1", "300"]), ("uint8", ["-1", None]), ("uint64", ["1", "-1"]),
    ("uint64", ["18446744073709551616", None]), ("int16", pd.Categorical(["70000", "1"])),
])
@pytest.mark.parametrize("other", [[1, 2], pd.array([1, 2], dtype="Int64")], ids=["int64", "Int64"])
def test_sized_integers_do_not_wrap_or_cut(target, values, other):
    original = pd.DataFrame({"ok": other, "bad": values})
    fk, t = make(original.copy())
    fill(t, ["ok", "bad"], target)
    # text held by pyarrow (pandas 3's text where pyarrow is installed) is
    # refused by pyarrow's own parse, a ValueError of its own
    held_by_pyarrow = getattr(original["bad"].dtype, "storage", None) == "pyarrow"
    refusals = (TypeError, OverflowError) + ((ArrowInvalid,) if held_by_pyarrow else ())
    with pytest.raises(refusals):
        t.execute()
    assert fk.transformations == []
    pd.testing.assert_frame_equal(fk.get_current_df(), original)


def bulk_change(started, original, columns, target, suffix="", fmt=None):
    """Change `columns` of `original` to `target` (with the date format
    `fmt`, if any) through the bulk form of the wrangler."""
    ui = make_ui(original)
    ui.wrangler.search.value = [mk.Masskind]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    fill(form, columns, target, fmt, suffix=suffix)
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    return ui


NUMERIC_TARGETS = ["int64", "float64", "int32", "int16", "int8", "float32", "float16",
                   "uint64", "uint32", "uint16", "uint8"]
NO_NUMBERS = {
    "decimal comma": ["1", "1,5"],
    "word": ["2", "x"],
    "category": pd.Series(["a", "b"], dtype="category"),
}


@pytest.mark.parametrize("target", NUMERIC_TARGETS)
@pytest.mark.parametrize("values", list(NO_NUMBERS))
def test_text_that_is_no_number_fails_the_step_and_changes_nothing(values, target, wrangler_worker):
    original = pd.DataFrame({"ok": [1, 2], HOSTILE: NO_NUMBERS[values], "keep": ["p", "q"]})
    ui = bulk_change(wrangler_worker, original, ["ok", HOSTILE], target)
    offending = list(NO_NUMBERS[values])[1:]
    assert_cast_refused(ui, original, html.escape(HOSTILE), mk.DTYPE_TRANSFORMATION[target]["name"], offending)


@pytest.mark.parametrize("values,truth", [
    ([1.5, np.nan, 0.0], [True, None, False]),
    (pd.Series(["True", None, "0"], dtype=object), [True, None, False]),
    (pd.Series(["true", np.nan, "FALSE"], dtype=object), [True, None, False]),
    (pd.array([2, None, 0], dtype="Int64"), [True, None, False]),
    (pd.to_datetime(["2020-01-01", None, "2021-01-01"]), [True, None, True]),
    (pd.Categorical(["True", None, "1"]), [True, None, True]),
])
@pytest.mark.parametrize("suffix", ["", "_b"])
def test_missing_values_stay_missing_as_booleans(wrangler_worker, values, truth, suffix):
    original = pd.DataFrame({"c": values, "full": [0, 1, 2]})
    ui = bulk_change(wrangler_worker, original, ["c", "full"], "bool", suffix)
    result = ui.fk.get_current_df()
    pd.testing.assert_series_equal(result["c" + suffix], pd.Series(truth, dtype="boolean", name="c" + suffix))
    pd.testing.assert_series_equal(result["full" + suffix], pd.Series([False, True, True], dtype="boolean",
                                                                      name="full" + suffix))
    assert_export_rebuilds(ui.fk, original)


@pytest.mark.parametrize("values,target,offending", [
    ([np.inf, 0.0, 1e300], "datetime64[ns]", [1e300]),
    ([70000.0, 1.0], "float16", [70000.0]),
    (pd.array([1, 300, None], dtype="Int64"), "int8", [300]),
    (["1,200", "350", "2,000"], "float64", ["1,200", "2,000"]),
    (["1e300", "x"], "float32", ["x"]),
])
def test_a_cast_that_would_change_values_is_refused_with_them(wrangler_worker, values, target, offending):
    original = pd.DataFrame({"ok": [1.0] * len(values), "c": values})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ui = bulk_change(wrangler_worker, original, ["ok", "c"], target)
    assert_cast_refused(ui, original, "c", mk.DTYPE_TRANSFORMATION[target]["name"], offending)
    assert [w for w in caught if issubclass(w.category, RuntimeWarning)] == []  # none reaches the cell


# texts of numbers as categories, among which "x" is unused (or used), beside columns of other types
@pytest.mark.parametrize("target", ["float64", "float32", "float16", "int64", "int8", "uint64"])
@pytest.mark.parametrize("suffix", ["", "_x"])
def test_categorical_texts_among_columns_of_several_types_cast_the_categories_they_use(target, suffix,
                                                                                         wrangler_worker):  # noqa: F811
    original = pd.DataFrame({"c": pd.Categorical(["1", None, "0"], categories=["0", "1", "x"]),
                             "t": ["2", "3", None], "n": [4, 5, 6]})
    ui = bulk_change(wrangler_worker, original, ["c", "t", "n"], target, suffix)
    assert serialize_as_a_kernel_sends() > 0
    assert len(ui.fk.transformations) == 1, html_texts(ui.wrangler.side_window_outlet.__error_modal__)
    result = ui.fk.get_current_df()
    # (a missing value of one chosen column makes every integer column a nullable one)
    kind = target if target.startswith("float") else target.capitalize().replace("Uint", "UInt")
    for column, numbers in [("c", [1, None, 0]), ("t", [2, 3, None]), ("n", [4, 5, 6])]:
        expected = pd.Series(numbers, dtype="float64").astype(kind)
        pd.testing.assert_series_equal(result[column + suffix], expected, check_names=False)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)

    used = pd.DataFrame({"c": pd.Categorical(["1", "x", None], categories=["0", "1", "x"]),
                         "t": ["2", "3", None], "n": [4, 5, 6]})
    ui = bulk_change(wrangler_worker, used, ["t", "c", "n"], target, suffix)
    assert_cast_refused(ui, used, "c", mk.DTYPE_TRANSFORMATION[target]["name"], ["x"])
    refusal = html_texts(ui.wrangler.side_window_outlet.__error_modal__)[-1]
    assert refusal.endswith("; offending values: " + html.escape(repr("x")))


@pytest.mark.parametrize("target, convert", [("float64", float), ("string", str)])
def test_every_new_column_comes_from_its_chosen_column_as_it_was(target, convert, wrangler_worker):  # noqa: F811
    # the new column of "a" replaces "a_n", itself chosen: "a_n_n" still holds what "a_n" held
    original = pd.DataFrame({"a": [1, 2], "a_n": [10, 20], "b": [3, 4], "a_n_n": [7, 8]})
    chosen = ["a", "a_n", "b", "a_n_n"]
    ui = make_ui(original)
    ui.wrangler.search.value = [mk.Masskind]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    fill(form, chosen, target, suffix="_n")
    assert html_texts(form.replaced_columns_notice) == [
        "The new column of <b>a</b> replaces the existing column <b>a_n</b>.<br>"
        "The new column of <b>a_n</b> replaces the existing column <b>a_n_n</b>."]
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    result = ui.fk.get_current_df()
    # a column is cast before a new column replaces it: "a_n_n" (and its new column) comes first
    assert list(result.columns) == ["a", "a_n", "b", "a_n_n", "a_n_n_n", "b_n"]
    for column in chosen:
        assert result[column + "_n"].tolist() == [convert(v) for v in original[column]], column
    pd.testing.assert_series_equal(result["a"], original["a"])
    assert_export_rebuilds(ui.fk, original)


@pytest.mark.parametrize("target, texts, expected", [
    ("int8", ["-128", " +127", "0"], np.array([-128, 127, 0], dtype="int8")),
    ("uint8", ["255", None, "0"], pd.array([255, None, 0], dtype="UInt8")),
    ("uint64", ["18446744073709551615", "9223372036854775808", "1"], np.array([2**64 - 1, 2**63, 1], dtype="uint64")),
    ("uint64", ["9007199254740993", None, "0"], pd.array([2**53 + 1, None, 0], dtype="UInt64")),
])
def test_texts_among_columns_of_several_types_become_the_integers_they_are_written_as(target, texts, expected,
                                                                                     wrangler_worker):  # noqa: F811
    original = pd.DataFrame({"t": texts, "n": [4, 5, 6], "k": pd.Categorical(texts)})
    ui = bulk_change(wrangler_worker, original, ["t", "n", "k"], target, "_x")
    result = ui.fk.get_current_df()
    for column in ["t", "k"]:
        pd.testing.assert_series_equal(result[column + "_x"], pd.Series(expected, name=column + "_x"))
    pd.testing.assert_series_equal(result["n_x"], original["n"].astype(result["n_x"].dtype), check_names=False)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


# ----------------------------------------------------------- hostile input
def test_hostile_labels_suffix_and_format():
    original = pd.DataFrame({
        HOSTILE: ["02.01.2020", "04.03.2021"],
        "'] = 1 #": ["05.06.2022", "07.08.2023"],
        "column_name": [1, 2],
        "other": ["p", "q"],
    })
    fk, t = make(original)
    fill(t, [HOSTILE, "'] = 1 #"], "datetime64[ns]", fmt="%d.%m.%Y")
    description = t.get_description()
    assert "<script>" not in description and "&lt;script&gt;" in description
    assert description.startswith("<b>Change data type</b> of [")
    execute_quietly(t)

    t = mk.Masskind(framekeeper=fk)
    fmt = "%d'\"\\\n<b>{}%%%m"
    suffix = "'\"\\\n<i>"
    fill(t, [HOSTILE, "'] = 1 #", "column_name"], "string", suffix=suffix)
    assert t.dtype_selector.old_column_dtype == "string"  # mixed: no format panel
    execute_quietly(t)

    t = mk.Masskind(framekeeper=fk)
    fill(t, [HOSTILE], "string", fmt=fmt, suffix="_f" + suffix)
    execute_quietly(t)

    result = fk.get_current_df()
    assert list(result.columns) == list(original.columns) + [
        HOSTILE + suffix, "'] = 1 #" + suffix, "column_name" + suffix, HOSTILE + "_f" + suffix]
    assert result[HOSTILE + "_f" + suffix].tolist() == ["02'\"\\\n<b>{}%01", "04'\"\\\n<b>{}%03"]
    assert result["column_name" + suffix].tolist() == ["1", "2"]
    assert result[HOSTILE].dtype == DATETIME
    pd.testing.assert_series_equal(result["other"], original["other"])
    assert_export_rebuilds(fk, original)


# --------------------------------- a new column that replaces another one is announced
@pytest.mark.parametrize("columns, suffix, replaced", [
    (["a"], "_n", ["a"]),
    (["a", HOSTILE, "b"], "_n", ["a", HOSTILE]),
    (["a", HOSTILE], "", []),  # written over the columns themselves
    (["a_n"], "_n", []),
    (["a", "a_n"], "_n", ["a"]),  # "a_n" is chosen too: its own new column is made from it as it was
])
def test_the_form_announces_the_columns_that_new_columns_replace(columns, suffix, replaced,
                                                                   wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"a": [1], "a_n": ["5"], HOSTILE: [2], HOSTILE + "_n": [3], "b": [4]})
    ui = make_ui(df)
    ui.wrangler.search.value = [mk.Masskind]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    fill(form, ["b"], "float64", suffix="_n")
    fill(form, columns, "float64", suffix=suffix)  # a change of either input updates the notice
    assert find_widgets(form.outlet, lambda w: w is form.replaced_columns_notice)  # shown in the form
    notices = html_texts(form.replaced_columns_notice)
    if replaced:
        assert notices == ["<br>".join(
            f"The new column of <b>{html.escape(c)}</b> replaces the existing column <b>{html.escape(c + suffix)}</b>."
            for c in replaced)]
        assert "vireolib-notification-warning" in form.replaced_columns_notice.children[0]._dom_classes
    else:
        assert notices == []
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    for column in columns:
        assert ui.fk.get_current_df()[column + suffix].tolist() == [float(df[column][0])]
    assert_export_rebuilds(ui.fk, df)
