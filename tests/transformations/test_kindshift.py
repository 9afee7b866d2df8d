"""Single-column data-type change: table, handlers, panels, selector, form,
presets, and every cast executed through the frame manager."""
import html
import logging
import warnings

import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib.helper import DF_OLD, VireolibError, wait_for_asynchronous_calls
from vireolib.transformations import kindshift as ks
from vireolib.widgets import Singleselect

import vro_testing
from vro_testing import RecordingOutlet, execute_quietly, make_framekeeper, record_timers
from wrangler_support import assert_cast_refused, make_ui, wrangler_env, wrangler_worker  # noqa: F401

SEPARATOR = "advanced section separator"
# pandas 3 parses dates to microseconds where pandas 2 gives nanoseconds
DATETIME = str(pd.to_datetime(["2020-01-01"]).dtype)
SECOND = float(pd.to_datetime(["1970-01-01 00:00:01"]).astype("int64")[0])  # one second in that unit
KEYS = [k for k in ks.DTYPE_TRANSFORMATION if k != SEPARATOR]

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
    "bool": ks.ToBoolTransformer,
    "category": ks.ToCategoryTransformer,
    "string": ks.ToStringTransformer,
    "object": ks.ToObjectTransformer,
    "datetime64[ns]": ks.ToDatetimeTransformer,
    "timedelta64[ns]": ks.ToTimedeltaTransformer,
}


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True


def make(df, cls=ks.Kindshift, name="df", **kwargs):
    fk = make_framekeeper(df, name)
    return fk, cls(framekeeper=fk, **kwargs)


def assert_export_rebuilds(fk, original, name="df"):
    """The exported code rebuilds the frame and leaves no name behind."""
    namespace = vro_testing.assert_export_rebuilds(fk, original, name)
    assert set(namespace) - {"__builtins__"} == {"pd", name}


# ------------------------------------------------------------ the cast matrix
SOURCES = {
    "int": pd.Series([1, 2, 3]),
    "float": pd.Series([1.5, 2.0, np.nan]),
    "whole_float": pd.Series([1.0, 2.0, 3.0]),
    "nullable_int": pd.Series([1, None, 3], dtype="Int64"),
    "bool": pd.Series([True, False, True]),
    "text": pd.Series(["1", "x", "3"]),
    "numeric_text": pd.Series(["1", "2", "3"]),
    "date_text": pd.Series(["2020-01-01", "2021-02-03", None]),
    "datetime": pd.Series(pd.to_datetime(["2020-01-01", "2021-02-03", None])),
    "category": pd.Series(["a", "b", "a"], dtype="category"),
    "mixed": pd.Series(["1", 2, None], dtype=object),
}

SIZED_INTS = ["int32", "int16", "int8"]
UINTS = ["uint64", "uint32", "uint16", "uint8"]

# (source, target) -> the resulting dtype when it is not the target itself,
# or the error pandas raises for a cast it cannot make
OUTCOMES = {
    **{("float", k): TypeError for k in ["int64", *SIZED_INTS, *UINTS]},
    ("nullable_int", "int64"): "Int64",
    **{("nullable_int", k): k.capitalize() for k in SIZED_INTS},
    **{("nullable_int", k): "UInt" + k[4:] for k in UINTS},
    # missing values stay missing: the nullable boolean type
    **{(s, "bool"): "boolean" for s in ["float", "nullable_int", "datetime", "mixed"]},
    ("bool", "datetime64[ns]"): VireolibError,  # truth values are no times
    ("bool", "timedelta64[ns]"): VireolibError,
    # texts that read as neither true nor false ("x", "2", a date, "a") are refused
    **{(s, "bool"): VireolibError for s in ["text", "numeric_text", "date_text", "category"]},
    # text that is no number is refused, not made missing
    **{("text", k): ValueError for k in ["int64", "float64", "datetime64[ns]", "timedelta64[ns]",
                                         *SIZED_INTS, *UINTS, "float32", "float16"]},
    ("numeric_text", "datetime64[ns]"): ValueError,
    **{("date_text", k): ValueError for k in ["int64", "float64", "timedelta64[ns]", *SIZED_INTS, *UINTS,
                                              "float32", "float16"]},
    # a number is a count of nanoseconds, which has no fraction: 1.5 is refused, not cut to 1 ns
    **{("float", k): VireolibError for k in ["datetime64[ns]", "timedelta64[ns]"]},
    # datetimes become their numbers, as floats do; numbers that do not fit are refused
    ("datetime", "timedelta64[ns]"): TypeError,
    ("datetime", "int64"): "Int64",
    ("datetime", "uint64"): "UInt64",
    **{("datetime", k): VireolibError for k in [*SIZED_INTS, *UINTS[1:], "float16"]},
    **{("category", k): ValueError for k in ["int64", "float64", "datetime64[ns]", "timedelta64[ns]",
                                             *SIZED_INTS, *UINTS, "float32", "float16"]},
    ("mixed", "int64"): TypeError,
    ("mixed", "datetime64[ns]"): ValueError,
    **{("mixed", k): TypeError for k in [*SIZED_INTS, *UINTS]},
}

# the values of the two general numeric targets, written out
INTEGER_VALUES = {
    "int": [1, 2, 3], "whole_float": [1, 2, 3], "nullable_int": [1, None, 3],
    "bool": [1, 0, 1], "numeric_text": [1, 2, 3],
    "datetime": [1577836800 * int(SECOND), 1612310400 * int(SECOND), None],
}
FLOAT_VALUES = {
    "int": [1.0, 2.0, 3.0], "float": [1.5, 2.0, None], "whole_float": [1.0, 2.0, 3.0],
    "nullable_int": [1.0, None, 3.0], "bool": [1.0, 0.0, 1.0],
    "numeric_text": [1.0, 2.0, 3.0],
    "datetime": [1577836800 * SECOND, 1612310400 * SECOND, None],
    "mixed": [1.0, 2.0, None],
}
# the truth of each value, and missing where it is missing
BOOLEAN_VALUES = {"float": [True, True, None], "nullable_int": [True, None, True], "date_text": [True, True, None],
                  "datetime": [True, True, None], "mixed": [True, True, None]}


def expected_column(source, key, dtype):
    s = SOURCES[source]
    if key == "int64":
        return pd.Series(INTEGER_VALUES[source], dtype="Int64")
    if key == "float64":
        return pd.Series(FLOAT_VALUES[source], dtype="float64")
    if dtype == "boolean":
        return pd.Series(BOOLEAN_VALUES[source], dtype="boolean")
    if source == "datetime" and key in ("uint64", "float32"):
        return pd.Series(FLOAT_VALUES[source]).astype(dtype)
    if key == "datetime64[ns]":
        return pd.to_datetime(s)
    if key == "timedelta64[ns]":
        return pd.to_timedelta(s)
    if key == "string":
        return s.astype("string")
    return s.astype(dtype)


@pytest.mark.parametrize("key", KEYS)
@pytest.mark.parametrize("source", list(SOURCES))
@pytest.mark.parametrize("via", ["form", "preset"])
def test_cast_matrix(source, key, via):
    original = pd.DataFrame({"c": SOURCES[source], "other": ["x", "y", "z"]})
    if via == "form":
        fk, t = make(original, column="c")
        t.test_set_target_dtype(key)
    else:
        fk, t = make(original, cls=PRESETS[key], column="c")
    outcome = OUTCOMES.get((source, key), key)
    if outcome == "datetime64[ns]":  # the unit pandas gives: us for dates parsed from text in pandas 3
        outcome = str(expected_column(source, key, outcome).dtype)

    if isinstance(outcome, type):
        with pytest.raises(outcome), warnings.catch_warnings():
            warnings.simplefilter("ignore")  # pandas may warn before it gives up
            t.execute()
        assert fk.transformations == []
        return

    execute_quietly(t)
    result = fk.get_current_df()
    assert str(result["c"].dtype) == outcome
    assert list(result.columns) == ["c", "other"]
    pd.testing.assert_series_equal(result["other"], original["other"])
    expected = expected_column(source, key, outcome)
    pd.testing.assert_series_equal(result["c"], expected.astype(outcome), check_names=False)
    assert_export_rebuilds(fk, original)


def test_general_numeric_targets_keep_full_precision():
    big = 2**53 + 1  # not representable in float64
    original = pd.DataFrame({"big": [big, 1], "text_big": [str(big), "1"], "half": [2.5, 1.0],
                             "small": [1, 2], "big_na": pd.Series([big, None], dtype=object)})
    fk, t = make(original, cls=ks.ToIntegerTransformer, column="text_big")
    execute_quietly(t)
    assert fk.get_current_df()["text_big"].tolist() == [big, 1]
    assert fk.get_current_df()["text_big"].dtype == "int64"

    fk, t = make(original, cls=ks.ToIntegerTransformer, column="big_na")
    execute_quietly(t)
    assert fk.get_current_df()["big_na"].dtype == "Int64"
    assert fk.get_current_df()["big_na"].tolist()[0] == big

    _, t = make(original, cls=ks.ToIntegerTransformer, column="half")
    with pytest.raises(TypeError):  # 2.5 is not cut to 2
        t.execute()

    fk, t = make(original, cls=ks.ToFloatTransformer, column="small")
    execute_quietly(t)
    assert fk.get_current_df()["small"].dtype == "float64"


@pytest.mark.parametrize("key,values", [
    ("int8", [1, 300]), ("uint8", [1, -1]), ("int32", [1.0, 2.7]), ("uint64", [1.0, 2.5]),
])
def test_sized_integers_refuse_values_that_do_not_fit(key, values):
    _, t = make(pd.DataFrame({"c": values}), cls=PRESETS[key], column="c")
    with pytest.raises(TypeError):
        t.execute()


# ------------------------------------------------------------- generated code
D = DF_OLD
# pandas 3's text held by pyarrow, which parses fewer forms of integers than int(), is read as objects
TEXTS = f"{DF_OLD}['c']" + (".astype(object)" if hasattr(pd.Series(["1"]).array, "_pa_array") else "")


CAST_EXPRESSIONS = [
    (pd.Series([1, None]), "int32", None, f"{D}['c'].astype('Int32')"),
    (pd.Series([1, 2]), "int32", None, f"{D}['c'].astype('Int32').astype('int32')"),
    (pd.Series([True, None]), "int64", None, f"{D}['c'].astype('Int64')"),
    (pd.Series(["1", None]), "int64", None, f"{TEXTS}.astype('Int64')"),
    (pd.Series([True, False]), "int64", None, f"{D}['c'].astype(int)"),
    (pd.Series([1, 2], dtype="int16"), "int64", None, f"{D}['c'].astype('int64')"),
    (pd.Series(["1"]), "int64", None, f"{TEXTS}.astype('Int64').astype('int64')"),
    # texts of integers become numbers before the cast that checks them (pandas 2 would wrap '300' to 44)
    (pd.Series(["1"]), "int8", None, f"{TEXTS}.astype('int64').astype('Int8').astype('int8')"),
    (pd.Series(["1", None]), "uint16", None, f"{TEXTS}.astype('Int64').astype('float64').astype('UInt16')"),
    # (the texts are of another type on pandas 3: both environments run it)
    pytest.param(pd.Series(["1", None]), "uint64", None,
                 f"{TEXTS}.pipe(lambda t: t.astype('UInt64').pipe(lambda u: u if pd.Series(t[u >= 2**63]"
                 ".to_numpy('U1')).isin(list('0123456789')).all() else t.astype('string').astype(object)"
                 ".map(int, na_action='ignore').astype(object))).astype('UInt64')",
                 marks=pytest.mark.each_environment, id="texts with a gap-uint64"),
    (pd.Series(["1", 2]), "int8", None, f"{D}['c'].astype('Int8').astype('int8')"),
    (pd.Series([1, 2], dtype="Int64"), "int8", None, f"{D}['c'].astype(object).astype('Int8').astype('int8')"),
    (pd.Series(["1"]), "float64", None, f"{D}['c'].astype('float64')"),
    (pd.Series(pd.PeriodIndex(["2020-01", None], freq="M")), "float64", None,
     f"{D}['c'].astype('int64').where({D}['c'].notna()).astype('float64')"),
    (pd.Series([1]), "uint16", None, f"{D}['c'].astype('UInt16').astype('uint16')"),
    (pd.Series([1, None]), "uint16", None, f"{D}['c'].astype('UInt16')"),
    (pd.Series([1]), "bool", None, f"{D}['c'].astype(bool)"),
    pytest.param(pd.Series([1, None]), "bool", None,
                 f"{D}['c'].astype(object).map(bool, na_action='ignore').mask({D}['c'].isna()).astype('boolean')",
                 marks=pytest.mark.each_environment, id="numbers with a gap-bool"),
    (pd.Series([1]), "timedelta64[ns]", None, f"pd.to_timedelta({D}['c'])"),
    (pd.Series(["2020"]), "datetime64[ns]", "", f"pd.to_datetime({D}['c'])"),
    (pd.Series(["2020"]), "datetime64[ns]", "%Y", f"pd.to_datetime({D}['c'], format='%Y')"),
    (pd.Series(pd.to_datetime(["2020"])), "string", "%Y", f"{D}['c'].dt.strftime('%Y').astype('string')"),
    (pd.Series(pd.to_datetime(["2020"])), "string", "", f"{D}['c'].astype('string')"),
    (pd.Series([1]), "string", None, f"{D}['c'].astype('string')"),
]


def _cast_case(case):
    """The case with an id that names it alike on both pandas majors (whose
    expected code may differ): its values and target."""
    if hasattr(case, "marks"):  # (a pytest.param of its own id)
        return case
    series, key, fmt, _ = case
    values = "-".join((repr(value) if isinstance(value, str) else str(value)) if pd.notna(value) else "gap"
                      for value in series)
    return pytest.param(*case, id=f"{values}-{key}-{fmt}")


@pytest.mark.parametrize("series,key,fmt,code", [_cast_case(case) for case in CAST_EXPRESSIONS])
def test_cast_expression(series, key, fmt, code):
    _, t = make(pd.DataFrame({"c": series}), column="c")
    t.test_set_target_dtype(key)
    if fmt is not None:
        t.test_set_string_format(fmt)
    assert t.dtype_selector.get_code() == code
    assert t.get_code() == f"{D}['c'] = {code}"


def test_datetime_options():
    original = pd.DataFrame({"d": ["30.12.2020 23:59", "01.02.2021 00:00"]})
    fk, t = make(original, cls=ks.ToDatetimeTransformer, column="d")
    t.test_set_string_format("%d.%m.%Y %H:%M")
    execute_quietly(t)
    assert fk.get_current_df()["d"].tolist() == [pd.Timestamp("2020-12-30 23:59"),
                                                 pd.Timestamp("2021-02-01")]
    t = ks.ToStringTransformer(framekeeper=fk, column="d")
    t.test_set_string_format("%Y/%m")
    t.new_column_name_input.value = "month"
    execute_quietly(t)
    assert fk.get_current_df()["month"].tolist() == ["2020/12", "2021/02"]
    assert fk.get_current_df()["month"].dtype == "string"
    assert fk.get_current_df()["d"].dtype == DATETIME
    assert_export_rebuilds(fk, original)


def test_missing_datetimes_stay_missing_as_floats():
    original = pd.DataFrame({"d": pd.to_datetime(["1970-01-01 00:00:01", None])})
    fk, t = make(original, cls=ks.ToFloatTransformer, column="d")
    execute_quietly(t)
    assert fk.get_current_df()["d"].tolist()[0] == SECOND
    assert np.isnan(fk.get_current_df()["d"].tolist()[1])
    assert_export_rebuilds(fk, original)


HOSTILE = "a'b\"c\\d\n<script>alert(1)</script>"


@pytest.mark.parametrize("new_name", [None, "x'\"\\\n<i>"])
def test_hostile_labels_and_formats(new_name):
    original = pd.DataFrame({
        HOSTILE: ["2020-01-02", "2021-03-04"],
        "'] = 1 #": [1, 2],
        "other": ["p", "q"],
    })
    fk, t = make(original, cls=ks.ToDatetimeTransformer, column=HOSTILE)
    t.test_set_string_format("%Y-%m-%d")
    execute_quietly(t)

    t = ks.Kindshift(framekeeper=fk, column=HOSTILE)
    t.test_set_target_dtype("string")
    fmt = "%d'\"\\\n<b>{}%%%m"
    t.test_set_string_format(fmt)
    if new_name is not None:
        t.new_column_name_input.value = new_name
    execute_quietly(t)

    t = ks.Kindshift(framekeeper=fk, column="'] = 1 #")
    t.test_set_target_dtype("float64")
    execute_quietly(t)

    result = fk.get_current_df()
    target = HOSTILE if new_name is None else new_name
    assert result[target].tolist() == ["02'\"\\\n<b>{}%01", "04'\"\\\n<b>{}%03"]
    assert result["'] = 1 #"].tolist() == [1.0, 2.0]
    pd.testing.assert_series_equal(result["other"], original["other"])
    expected_columns = list(original.columns) + ([] if new_name is None else [new_name])
    assert list(result.columns) == expected_columns
    assert_export_rebuilds(fk, original)


def test_html_texts_escape_column_labels():
    _, t = make(pd.DataFrame({HOSTILE: [1]}), column=HOSTILE)
    t.test_set_target_dtype("float64")
    escaped = "a&#x27;b&quot;c\\d\n&lt;script&gt;alert(1)&lt;/script&gt;"
    assert t.get_description() == f"<b>Change data type</b> of {escaped} to Float"
    assert t.column_header.children[1].value == f"Change '{escaped}' to"
    assert "<script>" not in t.old_dtype_output.value


# ------------------------------------------------------------------ the table
def test_table_and_choices():
    assert [k for k in ks.DTYPE_TRANSFORMATION][:8] == [
        "string", "int64", "float64", "bool", "category", "datetime64[ns]", "timedelta64[ns]",
        SEPARATOR]
    assert len(ks.DTYPE_CHOICES) == 18
    assert ks.DTYPE_CHOICES[7] == ("---- advanced options ----", SEPARATOR)
    assert ks.DTYPE_CHOICES[-1] == ("Unsigned integer (8-bit)", "uint8")
    assert ks.ADVANCED_SECTION_SEPARATOR == SEPARATOR
    for key, row in ks.DTYPE_TRANSFORMATION.items():
        assert set(row) == {"name", "handler"}
        assert issubclass(row["handler"], ks.DefaultHandler)
    assert ks.DATETIME_FORMAT_HELP_TEXT.startswith("\n<u>Format string examples:</u> <a href=")
    assert ks.DATETIME_FORMAT_HELP_TEXT.endswith("</ul>\n")
    assert ks.DATETIME_FORMAT_HELP_TEXT.count("\n") == 7


def test_presets():
    assert len(PRESETS) == 17
    for key, cls in PRESETS.items():
        assert cls.__bases__ == (ks.Kindshift,)
        assert cls.target_dtype == key
        assert cls.__doc__ is None
    assert ks.ToUnsignedIntegerTransformer.modal_title == "To Unsigned Integer"
    assert ks.ToCategoryTransformer.modal_title == "To Category"
    assert ks.Kindshift.target_dtype is None
    assert ks.Kindshift.modal_title == "Change data type"


# ------------------------------------------------------------------ handlers
def test_kwargs_to_string_and_has_na():
    h = ks.DefaultHandler(column="c", source_dtype=np.dtype("int64"), has_na=False)
    assert h.kwargs_to_string({}) == ""
    assert h.kwargs_to_string({"a": True, "b": "x'y", "n": 1, "f": 1.5, "z": None}) == \
        "a=True, b=\"x'y\""
    assert h.embeddable_kwargs == {}
    assert h.get_options_embeddable() is ks.NoOptionsEmbeddable
    assert not ks.has_na(pd.Series([1, 2]))
    assert not ks.has_na(pd.Series([], dtype=float))
    for missing in (None, np.nan, pd.NaT):
        assert ks.has_na(pd.Series([1, missing], dtype=object))


def test_separator_handler_has_no_cast():
    h = ks.AdvancedSection(column="c", source_dtype=np.dtype("int64"), has_na=False)
    assert h.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    with pytest.raises(TypeError):
        h.get_code(ks.NoOptionsEmbeddable())


# -------------------------------------------------------------------- panels
def test_panels():
    assert ks.NoOptionsEmbeddable(transformation=object(), focus_after_init=True).get_kwargs() == {}
    html = ks.HTMLEmbeddable(transformation=object())
    assert html.get_kwargs() == {"html": ""} and html.children[0].value == ""

    panel = ks.DatetimeOptionsEmbeddable(transformation=None, extra=1)
    assert panel.get_kwargs() == {}  # no deprecated infer_datetime_format
    panel.string_format_text.value = "  "
    assert panel.get_kwargs() == {"format": "  "}
    assert panel.children[1].value == ks.DATETIME_FORMAT_HELP_TEXT

    panel = ks.DatetimeToStringOptionsEmbeddable()
    assert panel.get_kwargs() == {}
    panel.string_format_text.value = "%Y"
    assert panel.get_kwargs() == {"date_format": "%Y"}


def test_enter_in_format_input_executes():
    fk, t = make(pd.DataFrame({"d": ["2020-01-02"]}), cls=ks.ToDatetimeTransformer, column="d")
    field = t.dtype_selector.option_section.string_format_text
    field.value = "%Y-%m-%d"
    field.submit()
    assert len(fk.transformations) == 1
    assert fk.get_current_df()["d"].dtype == DATETIME


# ------------------------------------------------------------------ selector
class RecordingSelect(Singleselect):
    made = []

    def __init__(self, **kwargs):
        RecordingSelect.made.append(kwargs)
        super().__init__(**kwargs)


@pytest.fixture
def recording_select(monkeypatch):
    RecordingSelect.made = []
    monkeypatch.setattr(ks, "Singleselect", RecordingSelect)
    return RecordingSelect.made


def test_selector_follows_the_dropdown():
    df = pd.DataFrame({"d": pd.to_datetime(["2020"]), "i": [1]})
    s = ks.DtypeSelector(None, df, "d", None, focus_after_init=False)
    assert list(s.children) == [s.dropdown, s.option_section]
    assert s.dropdown.value in ks.DTYPE_TRANSFORMATION
    s.dropdown.value = "datetime64[ns]"
    assert type(s.option_section) is ks.DatetimeOptionsEmbeddable
    s.option_section.string_format_text.value = "%Y"
    s.dropdown.value = "string"
    assert type(s.option_section) is ks.DatetimeToStringOptionsEmbeddable
    s.dropdown.value = "datetime64[ns]"
    assert s.option_section.string_format_text.value == ""
    s.dropdown.value = "int64"
    assert type(s.option_section) is ks.NoOptionsEmbeddable
    s.dropdown.value = SEPARATOR
    assert isinstance(s.dtype_change_handler, ks.AdvancedSection)
    assert "This is a separator" in s.option_section.children[0].value

    text = ks.DtypeSelector(None, df, "i", None)
    text.dropdown.value = "string"
    assert type(text.option_section) is ks.NoOptionsEmbeddable


def test_selector_focus_and_panels(recording_select, monkeypatch):
    panels = []
    original_init = ks.DatetimeOptionsEmbeddable.__init__

    def recording_init(self, **kwargs):
        panels.append(kwargs["focus_after_init"])
        original_init(self, **kwargs)

    monkeypatch.setattr(ks.DatetimeOptionsEmbeddable, "__init__", recording_init)
    df = pd.DataFrame({"c": ["2020"]})
    s = ks.DtypeSelector(None, df, "c", "datetime64[ns]", True)
    assert recording_select[-1]["focus_after_init"] is True
    assert recording_select[-1]["options"] == ks.DTYPE_CHOICES
    assert panels == [False]  # the first panel never takes the focus
    s.dropdown.value = "string"
    s.dropdown.value = "datetime64[ns]"
    assert panels == [False, True]


def test_selector_preset_description_and_metainfos():
    df = pd.DataFrame({"price": [1, 2]})
    s = ks.DtypeSelector(None, df, "price", "float64")
    assert s.children[0].value == "<b>Float</b>"
    assert s.children[1] is s.option_section
    assert s.get_code() == f"{D}['price'].astype('float64')"
    s = ks.DtypeSelector(None, df, "price", "string")
    assert s.get_description() == "<b>Change data type</b> of price to String/Text"
    assert list(s.get_metainfos().items()) == [
        ("dtype_change_from_int64", True), ("dtype_change_to_string", True),
        ("dtype_change_pair", "int64 to string")]


@pytest.mark.parametrize("series,logged", [
    (pd.Series(["a"], dtype="category"), None),
    (pd.Series(["a", None]), None),  # text: object, or str in pandas 3
    (pd.Series(pd.to_datetime(["2020-01-02"])), None),  # datetime64[us] in pandas 3
    (pd.Series([1], dtype="Int64"), "Int64"),
    # (datetime64[ns, UTC] on pandas 2, [us, UTC] on pandas 3)
    pytest.param(pd.Series(pd.to_datetime(["2020"]).tz_localize("UTC")), f"{DATETIME[:-1]}, UTC]",
                 marks=pytest.mark.each_environment, id="datetime64 in UTC"),
])
def test_unknown_source_dtype_is_logged(caplog, series, logged):
    with caplog.at_level(logging.WARNING, logger="vireolib.usage"):
        s = ks.DtypeSelector(None, pd.DataFrame({"c": series}), "c", None)
    messages = [r.getMessage() for r in caplog.records if "missing feature" in r.getMessage()]
    if logged is None:
        assert messages == []
    else:
        assert messages == [f"missing feature | DtypeSelector | unavailable column dtype: {logged}"]
    assert s.get_code()  # the form works as usual


# ----------------------------------------------------------------- the form
def test_opened_for_a_column(recording_select):
    fk, t = make(pd.DataFrame({"x": ["a"], "price": [1]}), column="price")
    outlet = RecordingOutlet()
    t.render_in(outlet)
    assert outlet.title == "Change data type"
    assert t.old_dtype_output.value == "Old data type: <b>int64</b>"
    assert [w.value for w in t.column_header.children] == [t.old_dtype_output.value,
                                                           "Change 'price' to"]
    assert t.new_column_name_input.value == "price"
    assert recording_select[-1]["focus_after_init"] is True
    assert "vireolib-focus-after-init" in t.dtype_selector.dropdown._dom_classes
    assert not hasattr(t, "column_selector")
    form = outlet.content.children[0].children
    assert form[2] is t.column_header and form[3] is t.dtype_selector_wrapper
    assert form[4] is t.rename_column_group
    assert form[-1] is t.execute_button
    assert "Bulk change data types" in form[0].value


def test_opened_from_search_and_picking_columns(recording_select):
    df = pd.DataFrame({"a": [1, 2], "b": pd.to_datetime(["2020-01-01", "2020-02-01"])})
    fk, t = make(df)
    picker_kwargs, dropdown_kwargs = recording_select[0], recording_select[1]
    assert picker_kwargs["placeholder"] == "Choose column"
    assert picker_kwargs["focus_after_init"] is True
    assert dropdown_kwargs["focus_after_init"] is False
    assert "vireolib-focus-after-init" in t.column_selector._dom_classes
    assert "vireolib-focus-after-init" not in t.dtype_selector.dropdown._dom_classes
    assert t.column == "a" and t.new_column_name_input.value == "a"
    assert [getattr(w, "value", None) for w in t.column_header.children] == [
        "Change data type of column", t.column_selector.value, "to"]

    t.test_set_target_dtype("datetime64[ns]")
    t.new_column_name_input.value = "typed"
    old_selector = t.dtype_selector
    t.test_set_column_name("b")
    assert t.column == "b" and t.new_column_name_input.value == "b"
    assert t.dtype_selector is not old_selector
    assert list(t.dtype_selector_wrapper.children) == [t.dtype_selector]
    assert recording_select[-1]["focus_after_init"] is True
    assert t.old_dtype_output.value == f"Old data type: <b>{DATETIME}</b>"
    t.test_set_target_dtype("string")
    t.test_set_string_format("%m")
    execute_quietly(t)
    assert fk.get_current_df()["b"].tolist() == ["01", "02"]
    assert_export_rebuilds(fk, df)


def test_rename_keeps_the_source_column():
    df = pd.DataFrame({"price": [1, 2]})
    fk, t = make(df, column="price")
    t.test_set_target_dtype("string")
    t.new_column_name_input.value = "price_text"
    assert t.get_code() == f"{D}['price_text'] = {D}['price'].astype('string')"
    execute_quietly(t)
    assert fk.get_current_df()["price"].dtype == "int64"
    assert fk.get_current_df()["price_text"].dtype == "string"


def test_separator_refuses_to_execute():
    fk, t = make(pd.DataFrame({"c": [1]}), column="c")
    t.test_set_target_dtype(SEPARATOR)
    assert t.is_valid_transformation() is False
    t.execute()
    assert fk.transformations == []
    t.test_set_target_dtype("float64")
    assert t.is_valid_transformation() is True
    t.execute()
    assert len(fk.transformations) == 1


def test_preset_form(recording_select):
    fk, t = make(pd.DataFrame({"d": ["2020"], "t": ["x"]}), cls=ks.ToDatetimeTransformer)
    outlet = RecordingOutlet()
    t.render_in(outlet)
    assert outlet.title == "To Datetime"
    heading, panel = t.dtype_selector.children
    assert heading.value == "<b>Datetime</b>"
    assert isinstance(panel, ks.DatetimeOptionsEmbeddable)
    assert panel.string_format_text.value == ""
    t.test_set_string_format("%Y")
    t.test_set_column_name("t")
    assert t.dtype_selector.children[0].value == "<b>Datetime</b>"
    assert t.dtype_selector.option_section.string_format_text.value == ""

    # an instance attribute of the preset's names changes nothing
    t.target_dtype = "int64"
    t.modal_title = "Other"
    t._update_dtype_selector()
    assert t.dtype_selector.dropdown.value == "datetime64[ns]"
    t.render_in(outlet)
    assert outlet.title == "To Datetime"

    text = ks.ToStringTransformer(framekeeper=fk, column="t")
    assert type(text.dtype_selector.option_section) is ks.NoOptionsEmbeddable


def test_preset_and_form_give_the_same_step():
    df = pd.DataFrame({"c": ["1", "2"]})
    _, preset = make(df, cls=ks.ToUnsignedIntegerTransformer, column="c")
    _, form = make(df, column="c")
    form.test_set_target_dtype("uint64")
    assert preset.get_code() == form.get_code()
    assert preset.get_description() == form.get_description()
    assert preset.get_metainfos() == form.get_metainfos()


def test_falsy_column_label(recording_select):
    df = pd.DataFrame({"": [1, 2], "b": ["a", "b"]})
    fk, t = make(df, column="")
    assert recording_select[-1]["focus_after_init"] is False  # a falsy label takes no focus
    assert not hasattr(t, "column_selector")
    assert t.column_header.children[1].value == "Change '' to"
    t.test_set_target_dtype("float64")
    execute_quietly(t)
    assert fk.get_current_df()[""].dtype == "float64"
    assert list(fk.get_current_df().columns) == ["", "b"]
    assert_export_rebuilds(fk, df)


def test_construction_errors():
    with pytest.raises(VireolibError):
        make(pd.DataFrame(index=[0, 1]))
    with pytest.raises(ValueError, match="ToFloatTransformer only accepts keyword arguments"):
        ks.ToFloatTransformer(pd.DataFrame({"a": [1]}))


def test_edited_step_reads_the_frame_before_it():
    df = pd.DataFrame({"c": ["1", "2"]})
    fk, t = make(df, column="c")
    t.test_set_target_dtype("int64")
    execute_quietly(t)
    t.test_set_target_dtype("float64")
    execute_quietly(t)
    assert len(fk.transformations) == 1
    assert fk.get_current_df()["c"].dtype == "float64"
    assert_export_rebuilds(fk, df)


def test_the_transformations_package_offers_the_compiled_classes():
    import vireolib.transformations as package

    for cls in [ks.Kindshift, *PRESETS.values()]:
        assert getattr(package, cls.__name__) is cls


def test_from_the_grid_through_the_guarded_execution(wrangler_env, monkeypatch):
    started = record_timers(monkeypatch)
    ui = make_ui(pd.DataFrame({"num": [1, 2], "text": ["1", "2.5"]}))
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    handler = ui.wrangler.create_vireo_callback_handler()
    side = ui.wrangler.side_window_outlet

    handler({"type": "vro_change_dtype", "field": "text"})
    form = side._view_stack[-1]["view"]
    assert isinstance(form, ks.Kindshift) and form.column == "text"
    form.test_set_target_dtype("float64")
    form.execute()
    wait_for_asynchronous_calls()
    assert ui.fk.get_current_df()["text"].tolist()[0] == 1.0
    assert not side.is_visible()

    errors = []
    monkeypatch.setattr(side, "show_error_modal", errors.append)
    handler({"type": "vro_change_dtype", "field": "num"})
    form = side._view_stack[-1]["view"]
    form.new_column_name_input.value = "when"
    form.test_set_target_dtype("datetime64[ns]")
    form.test_set_string_format("%Y-%m")  # 1 and 2 do not match
    form.execute()
    wait_for_asynchronous_calls()
    assert len(errors) == 1
    assert len(ui.fk.transformations) == 1
    assert side.is_visible()


# ------------------------------------- checked casts, with the worker on
def change_through_the_wrangler(started, original, key, via):
    """Change column "c" of `original` to `key` in the wrangler: through the
    form opened from the grid, or through the preset of that type."""
    ui = make_ui(original)
    side = ui.wrangler.side_window_outlet
    if via == "form":
        ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "c"})
        form = side._view_stack[-1]["view"]
        form.test_set_target_dtype(key)
    else:
        PRESETS[key](framekeeper=ui.fk, column="c").add_to(side)
        form = side._view_stack[-1]["view"]
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    return ui


# values that the cast cannot keep: the step is refused and names them
REFUSED = [
    (pd.array([1, 300, None], dtype="Int64"), "int8", [300]),
    (pd.array([1.5, None], dtype="Float64"), "int64", [1.5]),
    (pd.array([2**64 - 1, None], dtype="UInt64"), "int64", [2**64 - 1]),
    (pd.array([1, -1], dtype="Int64"), "uint8", [-1]),
    (pd.array([1, -1, -2]), "uint8", [-1, -2]),
    (pd.array([70000, None], dtype="Int64"), "int16", [70000]),
    (["1,200", "350", "2,000"], "int64", ["1,200", "2,000"]),
    (["1,200", "350", "2,000"], "float64", ["1,200", "2,000"]),
    (pd.Categorical(["Male", "Female", "Male"]), "int64", ["Male"]),
    (pd.Categorical(["Male", "Female"]), "float64", ["Male"]),
    ([np.iinfo("int64").min, 0], "datetime64[ns]", [np.iinfo("int64").min]),
    ([np.inf, 0.0, -np.inf], "datetime64[ns]", [np.inf, -np.inf]),
    ([1e300, 0.0, -1e300], "datetime64[ns]", [1e300, -1e300]),
    ([70000.0, 1.0], "float16", [70000.0]),
    ([1e300, 1.0], "float32", [1e300]),
    # the search for the values that fail the cast warns of no overflow either
    (["1e300", "x"], "float32", ["x"]),
    ([1e300, 1.0], "int64", [1e300]),
]


@pytest.mark.parametrize("via", ["form", "preset"])
@pytest.mark.parametrize("values,key,offending", REFUSED)
def test_a_cast_that_would_change_values_is_refused(wrangler_worker, values, key, offending, via):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ui = change_through_the_wrangler(wrangler_worker, original, key, via)
    assert_cast_refused(ui, original, "c", ks.DTYPE_TRANSFORMATION[key]["name"], offending)
    # the refusal says it all: no numeric warning of the tried cast reaches the cell
    assert [w for w in caught if issubclass(w.category, RuntimeWarning)] == []


# casts that keep every value: the result, on both pandas majors
KEPT = [
    (["350", None], "int64", pd.array([350, None], dtype="Int64")),
    (["350", "2"], "int64", np.array([350, 2])),
    ([1.0, None, 3.0], "uint8", pd.array([1, None, 3], dtype="UInt8")),
    (pd.array([1, None], dtype="Int64"), "uint16", pd.array([1, None], dtype="UInt16")),
    ([2.0, 1.0], "uint64", np.array([2, 1], dtype="uint64")),
    ([1.0, np.nan, 0.0], "bool", pd.array([True, None, False], dtype="boolean")),
    (pd.Series(["TRUE", None, " false"], dtype=object), "bool", pd.array([True, None, False], dtype="boolean")),
    (pd.Series(["0", 0, 2.5, "1.0"], dtype=object), "bool", np.array([False, False, True, True])),
    (pd.array([2, None, 0], dtype="Int64"), "bool", pd.array([True, None, False], dtype="boolean")),
    (pd.to_datetime(["2020-01-01", None]), "bool", pd.array([True, None], dtype="boolean")),
    (pd.Categorical(["true", None]), "bool", pd.array([True, None], dtype="boolean")),
    ([0, 2], "bool", np.array([False, True])),
    (pd.PeriodIndex(["2020-01", None], freq="M"), "float64", np.array([600.0, np.nan])),
    (pd.PeriodIndex(["2020-01", "1970-03"], freq="M"), "float64", np.array([600.0, 2.0])),
    ([np.nan, 0.0], "datetime64[ns]", np.array(["NaT", "1970-01-01"], dtype="datetime64[ns]")),
    ([np.inf, 1.0], "float16", np.array([np.inf, 1.0], dtype="float16")),
]


@pytest.mark.parametrize("via", ["form", "preset"])
@pytest.mark.parametrize("values,key,expected", KEPT)
def test_a_cast_that_keeps_the_values_gives_them_and_its_code_rebuilds_the_frame(wrangler_worker, values, key,
                                                                                 expected, via):
    original = pd.DataFrame({"c": values, "keep": range(len(values))})
    ui = change_through_the_wrangler(wrangler_worker, original, key, via)
    assert len(ui.fk.transformations) == 1
    result = ui.fk.get_current_df()
    pd.testing.assert_series_equal(result["c"], pd.Series(expected, name="c"))
    assert_export_rebuilds(ui.fk, original)


@pytest.mark.parametrize("name, replaced", [("text", True), ("<b>'x", True), ("num", False), ("num_text", False)])
def test_the_form_announces_a_new_column_that_replaces_another_column(name, replaced,
                                                                       wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"num": [1, 2], "text": ["a", "b"], "<b>'x": [3, 4]})
    ui = make_ui(df)
    ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "num"})
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.test_set_target_dtype("string")
    form.new_column_name_input.value = name
    assert vro_testing.find_widgets(form.outlet, lambda w: w is form.replaced_column_notice)
    expected = [f"The new column of <b>num</b> replaces the existing column <b>{html.escape(name)}</b>."]
    assert vro_testing.html_texts(form.replaced_column_notice) == (expected if replaced else [])
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.get_current_df()[name].tolist() == ["1", "2"]
    vro_testing.assert_export_rebuilds(ui.fk, df)


def test_an_empty_new_column_name_is_refused_in_plain_words(wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"num": [1, 2], "text": ["a", "b"]})
    ui = make_ui(df)
    ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "num"})
    side = ui.wrangler.side_window_outlet
    form = side._view_stack[-1]["view"]
    form.test_set_target_dtype("string")
    form.new_column_name_input.value = ""
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    notice = side.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert notice.value.startswith("The new column name is empty.") and "Error" not in notice.value
    assert ui.fk.transformations == []
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), df)
