"""Data-type changes report only the change they made, on every pandas: a
cast that would lose values (texts of numbers beyond the float range or
beyond the integer type, times of several time-zone offsets) is refused and
names the values it cannot keep; a cast that keeps every value converts; no pandas warning reaches the
cell. Every change runs as a user makes it: the single-column form opened
from the grid (over the column or into a new one), the preset, and the bulk
change (in place or with a suffix), with the background worker on. The code
of every performed change is run again in a fresh interpreter that holds
only the user's frame."""
import html
import pickle
import warnings
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

from vireolib.transformation_plugins import masskind as mk
from vireolib.transformations import kindshift as ks

from column_kinds import ARROW_KINDS, ROWS
from vro_testing import (assert_export_rebuilds_in_a_fresh_interpreter, run_handed_out_code,
                         serialize_as_a_kernel_sends)
from wrangler_support import assert_cast_refused, make_ui, wrangler_env, wrangler_worker  # noqa: F401

PANDAS_3 = int(pd.__version__.split(".")[0]) >= 3
# the unit of the times at which periods begin: ns on pandas 2, us on pandas 3
PERIOD_START_UNIT = pd.PeriodIndex(["2020-01"], freq="M").to_timestamp().unit
PRESETS = {
    "int64": ks.ToIntegerTransformer,
    "int32": ks.ToInteger32Transformer,
    "int16": ks.ToInteger16Transformer,
    "int8": ks.ToInteger8Transformer,
    "uint64": ks.ToUnsignedIntegerTransformer,
    "uint32": ks.ToUnsignedInteger32Transformer,
    "uint16": ks.ToUnsignedInteger16Transformer,
    "uint8": ks.ToUnsignedInteger8Transformer,
    "float64": ks.ToFloatTransformer,
    "float32": ks.ToFloat32Transformer,
    "float16": ks.ToFloat16Transformer,
    "datetime64[ns]": ks.ToDatetimeTransformer,
    "timedelta64[ns]": ks.ToTimedeltaTransformer,
    "bool": ks.ToBoolTransformer,
    "string": ks.ToStringTransformer,
    "category": ks.ToCategoryTransformer,
    "object": ks.ToObjectTransformer,
}
# how the change is made, and the column it writes (None: over the source column)
WAYS = {"form": None, "form-new": "c_new", "preset": None, "bulk": None, "bulk-new": "c_new"}


def finish(started):
    """Wait for the step that the background worker runs."""
    timer = started.pop()
    timer.join(300)
    assert not timer.is_alive()


def change(started, original, key, way, fmt=None):
    """Change the column "c" of `original` to `key` (with the date format
    `fmt`, if any) in the wrangler, the `way` a user would (see WAYS);
    return the interface and the warnings that reached the cell."""
    ui = make_ui(original)
    side = ui.wrangler.side_window_outlet
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ResourceWarning)  # Python shows none; one here is a leftover of an earlier test collected now
        if way.startswith("form"):
            ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "c"})
            form = side._view_stack[-1]["view"]
            form.test_set_target_dtype(key)
            if WAYS[way]:
                form.new_column_name_input.value = WAYS[way]
        elif way == "preset":
            PRESETS[key](framekeeper=ui.fk, column="c").add_to(side)
            form = side._view_stack[-1]["view"]
        else:
            ui.wrangler.search.value = [mk.Masskind]
            form = side._view_stack[-1]["view"]
            form.test_set_column_names(["c"])
            form.test_set_target_dtype(key)
            if WAYS[way]:
                form.new_column_name_suffix_input.value = WAYS[way][1:]
        if fmt is not None:
            form.test_set_string_format(fmt)
        form.execute_button.click()
        finish(started)
    assert serialize_as_a_kernel_sends() > 0  # what the front end then gets
    ui.form = form
    return ui, [f"{w.category.__name__}: {w.message}" for w in caught]


def label(key):
    return ks.DTYPE_TRANSFORMATION[key]["name"]


def refusal_text(ui):
    return ui.wrangler.side_window_outlet.__error_modal__.children[-1].value


def assert_converted(ui, original, key, way, expected, heard):
    assert heard == []
    assert len(ui.fk.transformations) == 1
    result = ui.fk.get_current_df()
    written = WAYS[way] or "c"
    pd.testing.assert_series_equal(result[written], pd.Series(expected, name=written))
    if WAYS[way]:
        pd.testing.assert_series_equal(result["c"], original["c"])
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


# ------------------------------------ texts of numbers beyond the float range
BEYOND = [
    (["1e400", "2"], "float64", ["1e400"]),
    (["2", "-1e400"], "float64", ["-1e400"]),
    (["1e309", "2"], "float32", ["1e309"]),
    (["1e400", "2"], "float16", ["1e400"]),
    (pd.Categorical(["1e400", "2"]), "float64", ["1e400"]),
    (pd.Series([b"1e400", b"2"], dtype=object), "float64", [b"1e400"]),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,key,offending", BEYOND)
def test_texts_of_numbers_beyond_the_float_range_are_refused(wrangler_worker, values, key, offending, way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), offending)
    assert "would become infinite" in refusal_text(ui)


# texts that name infinity are infinite already; large numbers that fit stay
WITHIN = [
    (["inf", "-Infinity", "2"], "float64", np.array([np.inf, -np.inf, 2.0])),
    (pd.Categorical(["1e300", "INF"]), "float64", np.array([1e300, np.inf])),
    (["1e38", "inf"], "float32", np.array([1e38, np.inf], dtype="float32")),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,key,expected", WITHIN)
def test_texts_of_infinity_and_of_large_numbers_that_fit_convert(wrangler_worker, values, key, expected, way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, key, way)
    assert_converted(ui, original, key, way, expected, heard)


# ------------------------------------ texts of integers beyond the integer type
# every integer target, just beyond its bounds, in the forms int() reads (signs,
# spaces), among missing values, as categories and as pandas' text type
TEXTS_BEYOND_INTEGERS = [
    (["300", "-1", "7"], "int8", ["300"]),
    (["127", "128"], "int8", ["128"]),
    (["-129", None, "-128"], "int8", ["-129"]),
    (["+128", " 0 "], "int8", ["+128"]),
    (["32767", "32768"], "int16", ["32768"]),
    (["70000", None], "int16", ["70000"]),
    (["-2147483649", "2147483647"], "int32", ["-2147483649"]),
    (["2147483648", None], "int32", ["2147483648"]),
    (["9223372036854775808", "1"], "int64", ["9223372036854775808"]),
    (["-9223372036854775809", None], "int64", ["-9223372036854775809"]),
    (["-1", "7"], "uint8", ["-1"]),
    (["255", "256"], "uint8", ["256"]),
    ([" -1 ", None, "2"], "uint16", [" -1 "]),
    (["65536", "+1"], "uint16", ["65536"]),
    (["4294967296", "4294967295"], "uint32", ["4294967296"]),
    (["-1", None], "uint32", ["-1"]),
    (["-1", "18446744073709551615"], "uint64", ["-1"]),
    (["18446744073709551616", None], "uint64", ["18446744073709551616"]),
    (["-9223372036854775808", "1"], "uint64", ["-9223372036854775808"]),
    (pd.Categorical(["300", "1"]), "int8", ["300"]),
    (pd.Categorical(["-1", None]), "uint64", ["-1"]),
    (pd.array(["1", "70000", None], dtype="string"), "int16", ["70000"]),
    (pd.array(["-5", "5"], dtype="string"), "uint8", ["-5"]),
    # texts of numbers that int() does not read are refused as ever, also where they fit
    (["3.0", "1"], "int8", ["3.0"]),
    (["1e3", None], "int16", ["1e3"]),
    (["1", "2.5"], "uint64", ["2.5"]),
    (["0x10", None], "int16", ["0x10"]),
    (["0x10", "18446744073709551615"], "uint64", ["0x10"]),
    # a negative text among numbers beyond int64, also after a space; among missing values
    (["18446744073709551615", "-1", None], "uint64", ["-1"]),
    (["9223372036854775808", " -5"], "uint64", [" -5"]),
    # only the categories that the column uses are read, and each of them counts
    (pd.Categorical(["1", "x"], categories=["1", "x", "300"]), "int8", ["x"]),
    (pd.Categorical(["-129", None, "1"], categories=["1", "-129", "y"]), "int8", ["-129"]),
    (pd.Categorical(["7", "-1"], categories=["7", "-1", "x"]), "uint64", ["-1"]),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,key,offending", TEXTS_BEYOND_INTEGERS)
def test_texts_of_integers_that_the_type_does_not_hold_are_refused_and_the_code_does_not_wrap(
        wrangler_worker, values, key, offending, way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), offending)
    # the code the step would hand out fails on the frame as well, in a fresh interpreter
    code = ui.form.get_final_code()
    frame = f"import pandas as pd, pickle\ndf = pickle.loads({pickle.dumps(original)!r})\n"
    done = run_handed_out_code(f"{frame}{code}\nprint(df.to_dict('list'))")
    assert done.returncode != 0, f"{code}\ngave {done.stdout}"
    failure = done.stderr.strip().splitlines()[-1]
    # pandas' text held by pyarrow fails with pyarrow's own exception (ArrowInvalid, ...)
    assert "Error" in failure or failure.startswith("pyarrow.lib.Arrow"), done.stderr


# --------------------------------------- the refusal names the values that fail
BYTES = pd.Series([b"1", b"2", b"x"], dtype=object)


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", ["int64", "int32", "uint16"])
def test_the_refusal_names_the_values_that_cannot_be_cast(wrangler_worker, key, way):
    original = pd.DataFrame({"c": BYTES, "keep": range(3)})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), [b"x"])
    # the reason and the values agree: b'x' is no number, and it alone is named
    assert refusal_text(ui).endswith("; offending values: " + html.escape(repr(b"x")))


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", ["datetime64[ns]", "timedelta64[ns]"])
def test_the_refusal_is_told_also_when_a_failing_value_is_missing(wrangler_worker, key, way):
    # every value of the column fails, pd.NA among them, which equals no value
    original = pd.DataFrame({"c": pd.array([True, None, False], dtype="boolean"), "keep": range(3)})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), [True, pd.NA])


# ------------------------------------------- times of several time-zone offsets
MIXED_OFFSETS = [
    (["2020-01-01 00:00+01:00", "2020-06-01 00:00+02:00", None],
     ["2020-01-01 00:00+01:00", "2020-06-01 00:00+02:00"]),
    ([None, "2020-01-01 00:00+01:00", "2020-01-02 00:00+01:00", "2020-06-01 00:00+02:00"],
     ["2020-01-01 00:00+01:00", "2020-06-01 00:00+02:00"]),
    (pd.Categorical(["2020-06-01 00:00+02:00", "2020-01-01 00:00+01:00"]),
     ["2020-06-01 00:00+02:00", "2020-01-01 00:00+01:00"]),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,offending", MIXED_OFFSETS)
def test_times_of_several_time_zone_offsets_are_refused_on_every_pandas(wrangler_worker, values, offending, way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, "datetime64[ns]", way)
    assert heard == []
    assert_cast_refused(ui, original, "c", "Datetime", offending)
    assert "Reason: ValueError: the texts hold times with different time-zone offsets" in refusal_text(ui)


@pytest.mark.parametrize("way", list(WAYS))
def test_times_of_one_time_zone_offset_convert(wrangler_worker, way):
    values = ["2020-01-01 00:00+01:00", "2020-06-01 00:00+01:00", None]
    original = pd.DataFrame({"c": values, "keep": range(3)})
    ui, heard = change(wrangler_worker, original, "datetime64[ns]", way)
    assert_converted(ui, original, "datetime64[ns]", way, pd.to_datetime(pd.Series(values)), heard)
    assert str(ui.fk.get_current_df()[WAYS[way] or "c"].dt.tz) == "UTC+01:00"


# ------------------------------------ lossless casts convert, quietly
OBJECTS_WITH_MISSING = pd.Series([np.nan, pd.NA, None, 1], dtype=object)


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", ["float64", "float32", "float16"])
def test_missing_values_of_any_kind_stay_missing_as_floats(wrangler_worker, key, way):
    original = pd.DataFrame({"c": OBJECTS_WITH_MISSING, "keep": range(4)})
    ui, heard = change(wrangler_worker, original, key, way)
    assert_converted(ui, original, key, way, np.array([np.nan, np.nan, np.nan, 1.0], dtype=key), heard)


@pytest.mark.parametrize("way", list(WAYS))
def test_missing_values_among_texts_that_are_no_numbers_are_no_reason_of_the_refusal(wrangler_worker, way):
    original = pd.DataFrame({"c": pd.Series([pd.NA, "1", "x", None], dtype=object), "keep": range(4)})
    ui, heard = change(wrangler_worker, original, "float64", way)
    assert heard == []
    assert_cast_refused(ui, original, "c", "Float", ["x"])
    assert "NAType" not in refusal_text(ui)


@pytest.mark.parametrize("way", list(WAYS))
def test_a_date_beyond_the_range_of_datetimes_warns_nothing_into_the_cell(wrangler_worker, way):
    original = pd.DataFrame({"c": ["3000-01-01", "2020-01-01"], "keep": range(2)})
    ui, heard = change(wrangler_worker, original, "datetime64[ns]", way)
    if PANDAS_3:  # dates of any year fit pandas 3's datetimes
        assert_converted(ui, original, "datetime64[ns]", way, pd.to_datetime(original["c"]), heard)
    else:
        assert heard == []
        assert_cast_refused(ui, original, "c", "Datetime", ["3000-01-01"])


# --------------------------------------- values that the target type cannot hold
UNHOLDABLE = [
    (pd.Series([1, 2**64 - 1], dtype="uint64"), "timedelta64[ns]", [2**64 - 1], "too large"),
    (pd.array([2**64 - 1, None], dtype="UInt64"), "timedelta64[ns]", [2**64 - 1], "too large"),
    (pd.Series([1 + 2j, 3 + 0j]), "float64", [1 + 2j], "imaginary part"),
    (pd.Series([1 + 0j, 3 - 1j]), "float32", [3 - 1j], "imaginary part"),
    (pd.Series([1 + 2j, 3 + 0j]), "int64", [1 + 2j], "imaginary part"),
    (pd.Series([2 + 0j, 1 - 1j, np.nan]), "uint16", [1 - 1j], "imaginary part"),
    (pd.Series([1 + 0j, 2 + 0j]), "datetime64[ns]", [1 + 0j, 2 + 0j], "complex numbers are no points in time"),
    (pd.Series([1 + 0j, np.nan]), "timedelta64[ns]", [1 + 0j], "complex numbers are no time spans"),
    (pd.Series([Decimal("1e400"), Decimal("2")], dtype=object), "float64", [Decimal("1e400")], "infinite"),
    (pd.Series([Decimal("1e39"), Decimal("2")], dtype=object), "float32", [Decimal("1e39")], "infinite"),
    (["True", "no", "False", "2"], "bool", ["no", "2"], "read as neither true nor false"),
    (pd.array(["yes", None, "false"], dtype="string"), "bool", ["yes"], "read as neither true nor false"),
    (pd.array([True, None], dtype="boolean"), "datetime64[ns]", [True, pd.NA], "truth values"),
    # a number is read as a count of nanoseconds, which has no fraction: 2.5 is not cut to 2 ns
    (pd.Series([1.0, 2.5, np.nan]), "datetime64[ns]", [2.5], "these numbers have a fraction"),
    (pd.Series([-0.5, 3.0], dtype="float32"), "timedelta64[ns]", [-0.5], "these numbers have a fraction"),
    (pd.array([1.0, None, 2.25], dtype="Float64"), "timedelta64[ns]", [2.25], "these numbers have a fraction"),
    (pd.Categorical([2.5, 1.0, None]), "datetime64[ns]", [2.5], "these numbers have a fraction"),
    (pd.Series([1, 7.5, None], dtype=object), "timedelta64[ns]", [7.5], "these numbers have a fraction"),
    # a category holds one of the values that equal each other: True would become 1, 0 would become False
    (pd.Series([1, True, 0, False], dtype=object), "category", [1, True], "would become one category"),
    (pd.Series(["x", 0.0, None, np.False_], dtype=object), "category", [0.0, np.False_],
     "would become one category"),
    # times as numbers: a count of nanoseconds does not fit a small integer, one before 1970 no unsigned one
    (pd.Series(pd.to_datetime(["1970-01-01", "2020-01-01"]).as_unit("ns")), "int32", [pd.Timestamp("2020-01-01")],
     "do not fit this type"),
    (pd.to_timedelta(["-1ns", "1s"]).as_unit("ns"), "uint16", [pd.Timedelta(-1), pd.Timedelta("1s")],
     "do not fit this type"),
    (pd.PeriodIndex(["1969-12", None, "1970-01"], freq="M"), "uint16", [pd.Period("1969-12", freq="M")],
     "do not fit this type"),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,key,offending,reason", UNHOLDABLE)
def test_a_value_that_the_target_type_cannot_hold_is_refused(wrangler_worker, values, key, offending, reason, way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), offending)
    text = refusal_text(ui)
    assert reason in text
    # said in the product's words, not in pandas' or numpy's
    assert "Error:" not in text and "dtype" not in text


# ------------------------------------- converted values keep their meaning, quietly
CATEGORIES_WITH_MISSING = pd.Categorical([1, 2, np.nan])
MEANINGS = [
    (CATEGORIES_WITH_MISSING, "string", None, pd.array(["1", "2", None], dtype="string")),
    (CATEGORIES_WITH_MISSING, "timedelta64[ns]", None, pd.to_timedelta([1, 2, None])),
    (["True", "False", " true", "FALSE"], "bool", None, np.array([True, False, True, False])),
    (pd.array(["False", None, "True"], dtype="string"), "bool", None, pd.array([False, None, True], dtype="boolean")),
    (pd.Series([1 + 0j, 3 + 0j]), "float64", None, np.array([1.0, 3.0])),
    (pd.Series([1 + 0j, np.nan, 3 + 0j]), "int64", None, pd.array([1, None, 3], dtype="Int64")),
    (pd.Series([1 + 0j, 3 + 0j]), "uint16", None, np.array([1, 3], dtype="uint16")),
    (pd.period_range("2020-01", periods=2, freq="M"), "bool", None, np.array([True, True])),
    (pd.arrays.SparseArray([np.nan, 2.0]), "timedelta64[ns]", None, pd.to_timedelta([None, 2])),
    ([20200101, 20211231], "datetime64[ns]", "%Y%m%d", pd.to_datetime(["2020-01-01", "2021-12-31"])),
    (pd.array([20200101, None], dtype="Int64"), "datetime64[ns]", "%Y%m%d",
     pd.to_datetime(["2020-01-01", None], format="%Y-%m-%d")),
    (["1/1/20", "2/3/21"], "datetime64[ns]", None, pd.to_datetime(["2020-01-01", "2021-02-03"])),
    # truth values and numbers that differ from every one of them stay apart as categories
    (pd.Series([True, 2, "x", False], dtype=object), "category", None,
     pd.Categorical([True, 2, "x", False])),
    # times become their numbers, as they do as floats: nanoseconds (or the column's unit), period ordinals
    (pd.to_datetime(["2020-01-01", "1969-12-31"]).as_unit("ns"), "int64", None,
     np.array([1577836800 * 10**9, -86400 * 10**9])),
    (pd.to_datetime(["2020-01-01", None]).as_unit("ns"), "int64", None,
     pd.array([1577836800 * 10**9, None], dtype="Int64")),
    (pd.DatetimeIndex(["2020-01-01 01:00", None], tz="Europe/Berlin").as_unit("ns"), "int64", None,
     pd.array([1577836800 * 10**9, None], dtype="Int64")),
    (pd.to_timedelta(["1s", None, "-2ms"]).as_unit("ns"), "int64", None,
     pd.array([10**9, None, -2 * 10**6], dtype="Int64")),
    (pd.PeriodIndex(["2020-01", "1970-03"], freq="M"), "int64", None, np.array([600, 2])),
    (pd.PeriodIndex(["2020-01", None], freq="M"), "uint16", None, pd.array([600, None], dtype="UInt16")),
    (pd.to_timedelta(["1s", "2s"]).as_unit("ns"), "float32", None, np.array([1e9, 2e9], dtype="float32")),
    # texts of integers at the bounds of their type, in the forms int() reads, keep every digit
    (["127", "-128", " +7 "], "int8", None, np.array([127, -128, 7], dtype="int8")),
    (["-32768", None, "32767"], "int16", None, pd.array([-32768, None, 32767], dtype="Int16")),
    (["2147483647", "-2147483648"], "int32", None, np.array([2**31 - 1, -2**31], dtype="int32")),
    (["-9223372036854775808", "9223372036854775807", None], "int64", None,
     pd.array([-2**63, 2**63 - 1, None], dtype="Int64")),
    (["255", "0", "\t1\n"], "uint8", None, np.array([255, 0, 1], dtype="uint8")),
    (["65535", None], "uint16", None, pd.array([65535, None], dtype="UInt16")),
    (["4294967295", "-0"], "uint32", None, np.array([2**32 - 1, 0], dtype="uint32")),
    (["18446744073709551615", "9223372036854775808"], "uint64", None, np.array([2**64 - 1, 2**63], dtype="uint64")),
    (["9007199254740993", None], "uint64", None, pd.array([2**53 + 1, None], dtype="UInt64")),
    (pd.Categorical(["-128", "127", None]), "int8", None, pd.array([-128, 127, None], dtype="Int8")),
    (pd.array(["255", "1"], dtype="string"), "uint8", None, np.array([255, 1], dtype="uint8")),
    # every form that int() reads, also among missing values, in pandas' text type and beyond int64
    (["+5", " 5", "1_000", "\uff11\uff12", "-0", None], "int16", None, pd.array([5, 5, 1000, 12, 0, None], dtype="Int16")),
    (pd.array(["+5", " 5", "1_000", "\uff11\uff12", "-0", None], dtype="string"), "int16", None,
     pd.array([5, 5, 1000, 12, 0, None], dtype="Int16")),
    (["+5", " 5 ", "1_000", "\uff11\uff12", "-0", "18446744073709551615"], "uint64", None,
     np.array([5, 5, 1000, 12, 0, 2**64 - 1], dtype="uint64")),
    (["\u00a018446744073709551615", "+9223372036854775808", "\uff11" * 19, None], "uint64", None,
     pd.array([2**64 - 1, 2**63, int("1" * 19), None], dtype="UInt64")),
    # categories the column does not use are no values of it, whatever they hold; texts of one integer are one
    (pd.Categorical(["1", "2", None], categories=["x", "1", "300", "2"]), "int8", None,
     pd.array([1, 2, None], dtype="Int8")),
    (pd.Categorical(["1", "01", " +1"]), "int8", None, np.array([1, 1, 1], dtype="int8")),
    (pd.Categorical(["18446744073709551615", "7", None], categories=["x", "-1", "7", "18446744073709551615"]),
     "uint64", None, pd.array([2**64 - 1, 7, None], dtype="UInt64")),
    (pd.Categorical(["-5", "5"], categories=["5", "-5", "1e400"]), "int64", None, np.array([-5, 5])),
    # periods become the times at which they begin, whatever a format says
    (pd.PeriodIndex(["2020-03", None], freq="M"), "datetime64[ns]", None,
     pd.DatetimeIndex(["2020-03-01", None]).as_unit(PERIOD_START_UNIT)),
    (pd.PeriodIndex(["2020-03-02", "2021-01-01"], freq="D"), "datetime64[ns]", "%Y-%m-%d",
     pd.DatetimeIndex(["2020-03-02", "2021-01-01"]).as_unit(PERIOD_START_UNIT)),
]


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("values,key,fmt,expected", MEANINGS)
def test_converted_values_keep_their_meaning_and_the_code_runs_quietly(wrangler_worker, values, key, fmt, expected,
                                                                       way):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui, heard = change(wrangler_worker, original, key, way, fmt)
    assert_converted(ui, original, key, way, expected, heard)


# ------------------------------------------- categories that the column does not use
# texts of numbers (and of truth values) among whose categories one is no number and unused
UNUSED_CATEGORY = {
    "whole": pd.Categorical(["1", "0", "1"], categories=["0", "1", "x"]),
    "missing": pd.Categorical(["1", None, "0"], categories=["0", "1", "x"]),
}
INTEGERS = {"whole": [1, 0, 1], "missing": [1, None, 0]}


def unused_category_outcome(key, kind):
    """What the change of the column UNUSED_CATEGORY[kind] to `key` gives, or,
    for a refusal, the values it names (a list)."""
    values, integers = UNUSED_CATEGORY[kind], INTEGERS[kind]
    missing = kind == "missing"
    if key.startswith(("int", "uint")):
        nullable = key.capitalize().replace("Uint", "UInt")
        return pd.array(integers, dtype=nullable) if missing else np.array(integers, dtype=key)
    if key.startswith("float"):
        return np.array([np.nan if n is None else n for n in integers], dtype=key)
    if key == "bool":
        truths = [None if n is None else bool(n) for n in integers]
        return pd.array(truths, dtype="boolean") if missing else np.array(truths)
    if key == "datetime64[ns]":
        return ["1", "0"]  # no dates: refused, naming values the column holds
    if key == "timedelta64[ns]":
        return pd.to_timedelta([None if n is None else str(n) for n in integers])
    if key == "string":
        return pd.array(np.asarray(values, dtype=object), dtype="string")
    if key == "object":
        return pd.Series(np.asarray(values, dtype=object), dtype=object)
    return values  # a category keeps its categories


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", list(PRESETS))
@pytest.mark.parametrize("kind", list(UNUSED_CATEGORY))
def test_categorical_texts_cast_the_categories_they_use_to_every_target(wrangler_worker, kind, key, way):
    original = pd.DataFrame({"c": UNUSED_CATEGORY[kind], "keep": range(3)})
    ui, heard = change(wrangler_worker, original, key, way)
    expected = unused_category_outcome(key, kind)
    if isinstance(expected, list):
        assert heard == []
        assert_cast_refused(ui, original, "c", label(key), expected)
        assert "&#x27;x&#x27;" not in refusal_text(ui)
    else:
        assert_converted(ui, original, key, way, expected, heard)


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", ["float64", "float32", "float16", "int64", "uint8"])
def test_a_refusal_names_the_used_category_that_is_no_number(wrangler_worker, key, way):
    values = pd.Categorical(["1", "x", "1", None], categories=["1", "x", "y"])
    original = pd.DataFrame({"c": values, "keep": range(4)})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    assert_cast_refused(ui, original, "c", label(key), ["x"])
    assert refusal_text(ui).endswith("; offending values: " + html.escape(repr("x")))


# ------------------------------------------------------ columns that pyarrow holds
INTEGER_KEYS = ["int64", "int32", "int16", "int8", "uint64", "uint32", "uint16", "uint8"]
NUMBER_KEYS = [*INTEGER_KEYS, "float64", "float32", "float16"]
SMALL_NUMBER_KEYS = ["int32", "int16", "int8", "uint32", "uint16", "uint8", "float16"]
TIMES = ["datetime64[ns]", "timedelta64[ns]"]
TEXTS_REFUSED = [*NUMBER_KEYS, *TIMES, "bool"]  # texts of letters are no numbers, times or truth values
# each Arrow kind of the column table -> the targets that refuse its values
# (every other target converts them)
ARROW_REFUSED = {
    "arrow texts": TEXTS_REFUSED,
    "arrow large texts": TEXTS_REFUSED,
    "texts": TEXTS_REFUSED,
    "texts without pyarrow": TEXTS_REFUSED,
    "arrow dictionary": TEXTS_REFUSED,
    "arrow truth values": TIMES,
    "arrow integers": ["uint64", "uint32", "uint16", "uint8"],  # negative numbers
    "arrow small unsigned": ["int8"],  # numbers above 127
    "arrow floats": [*INTEGER_KEYS, *TIMES],  # numbers with a fraction
    "arrow decimals": [*INTEGER_KEYS, *TIMES],
    # counts of the column's unit since 1970 (or of time spans) fit no small type
    "arrow times": [*SMALL_NUMBER_KEYS, "timedelta64[ns]"],
    "arrow zoned times": [*SMALL_NUMBER_KEYS, "timedelta64[ns]"],
    "arrow durations": [*SMALL_NUMBER_KEYS, "datetime64[ns]"],
    "arrow dates": [*NUMBER_KEYS, "timedelta64[ns]"],
    "arrow times of day": [*NUMBER_KEYS, *TIMES],
    "arrow bytes": [*NUMBER_KEYS, *TIMES, "string"],  # bytes that are not UTF-8
    "arrow lists": [*NUMBER_KEYS, *TIMES, "bool", "category"],  # lists are no categories
    "arrow structs": [*NUMBER_KEYS, *TIMES, "category"],
}


@pytest.mark.parametrize("way", list(WAYS))
@pytest.mark.parametrize("key", list(PRESETS))
@pytest.mark.parametrize("kind", list(ARROW_KINDS))
def test_a_column_held_by_pyarrow_changes_as_its_code_does_or_is_refused_in_words(wrangler_worker, kind, key, way):
    original = pd.DataFrame({"c": ARROW_KINDS[kind].array, "keep": range(ROWS)})
    ui, heard = change(wrangler_worker, original, key, way)
    assert heard == []
    if key in ARROW_REFUSED[kind]:
        assert_cast_refused(ui, original, "c", label(key), [])
        return
    assert len(ui.fk.transformations) == 1, refusal_text(ui)
    result = ui.fk.get_current_df()
    pd.testing.assert_series_equal(result["keep"], original["keep"])
    if WAYS[way]:
        pd.testing.assert_series_equal(result["c"], original["c"])
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)
