"""String transformation plugins: the text-column guard, the nine plugins'
forms, code and descriptions, executed through the frame manager, with
exported code that rebuilds the result."""
import ast
import html
import re

import numpy as np
import pandas as pd
import pytest

import vireolib._environment as env
import vireolib.transformation_plugins as plugin_package
from vireolib.config import set_option
from vireolib.helper import DF_OLD, Transformation, VireolibError, wait_for_asynchronous_calls
from vireolib.plugins import TransformationPlugin
from vireolib.transformation_plugins import textsmith as ts

import vro_testing
from column_kinds import ARROW_KINDS, OTHERS, ROWS
from vro_testing import (RecordingOutlet, assert_export_rebuilds, find_widgets, html_texts, make_framekeeper,
                         record_timers)
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

D = DF_OLD


def texts(values):
    """The values with None for missing ones (pandas 3's text columns hold NaN where pandas 2's hold None)."""
    return [None if pd.isna(v) else v for v in values]
HOSTILE = "a'b\"c\\d\n<script>alert(1)</script>"
ESCAPED_HOSTILE = "a&#x27;b&quot;c\\d\n&lt;script&gt;alert(1)&lt;/script&gt;"
NO_TEXT_MESSAGE = "<b>Error:</b> Currently, the dataframe contains no columns with data type string."

# class -> (name, phrase of the description)
CATALOGUE = {
    ts.SplitString: ("Split text column", "split a column based on a delimiter"),
    ts.ToLowercase: ("Convert to lowercase", "convert text to lowercase"),
    ts.ToUppercase: ("Convert to uppercase", "convert text to uppercase"),
    ts.ToTitle: ("Capitalize every word", "put a capital letter at the beginning of each new word"),
    ts.Capitalize: ("Capitalize", "put a capital letter at the beginning of each cell"),
    ts.RemoveLeadingAndTrailingWhitespaces: (
        "Remove leading and trailing whitespaces", "remove leading and trailing whitespaces in text column"),
    ts.LengthOfString: (
        "Count the characters in text", "count the characters in text (including spaces and punctuation)"),
    ts.FindAndReplaceText: ("Find and replace text in column", "substitute (partial) text in a single column"),
    ts.ExtractText: ("Extract text based on position", "extract a text from a column based on position of text"),
}
PLUGINS = list(CATALOGUE)


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True


def make(df, cls, name="df", **kwargs):
    fk = make_framekeeper(df, name)
    return fk, cls(framekeeper=fk, parent_tabs=None, **kwargs)


def execute_quietly(transformation):
    """Execute without any warning; the step lands at the end of the history."""
    steps = len(transformation.framekeeper.transformations)
    vro_testing.execute_quietly(transformation)
    assert transformation.framekeeper.transformations[-1] is transformation
    assert len(transformation.framekeeper.transformations) == steps + 1


def rendered(transformation):
    outlet = RecordingOutlet()
    transformation.render_in(outlet)
    return outlet


def form_children(outlet):
    """The widgets of a transformation form, without spacer and Execute button."""
    children = outlet.content.children[0].children
    assert children[-1].description == "Execute"
    return list(children[:-2])


# ------------------------------------------------------- module and catalogue
def test_catalogue_and_registration():
    assert ts.STRING_TRANSFORMATION_DESCRIPTION_PREFIX == "Change text"
    assert ts.STRING_TRANSFORMATION_DESCRIPTION_SUFFIX == "(string transformation)"
    assert ts.NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION == "Suffix of new column name - empty for overwriting column(s)"
    assert ts.NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER == "Suffix of new column name(s)"
    assert ts.StringTransformation.__bases__ == (Transformation,)
    registered = TransformationPlugin.get_plugins()
    assert ts.StringTransformation not in registered
    for cls, (name, phrase) in CATALOGUE.items():
        assert cls.__bases__ == (ts.StringTransformation, TransformationPlugin)
        assert cls.__module__ == "vireolib.transformation_plugins.textsmith"
        assert cls.name == name
        assert cls.description == f"Change text: {phrase} (string transformation)"
        # the package offers the compiled class itself, registered once, with no stand-in beside it
        assert getattr(plugin_package, cls.__name__) is cls
        assert [c for c in registered if c.__name__ == cls.__name__] == [cls]
    # the registry lists them in the order the module defines them
    assert [c for c in registered if c in CATALOGUE] == PLUGINS
    assert ts.Capitalize.__doc__ == "Put a capital letter at the beginning of each string in a cell."
    assert ts.FindAndReplaceText.__doc__ == "Find and replace a substring in a column"
    assert ts.ExtractText.__doc__ == "Extract text based on position"


def test_search_lists_opens_and_hides_the_plugins(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    options = {o["value"]: o for o in w.get_search_options()}
    for cls, (name, _) in CATALOGUE.items():
        assert options[cls] == {"label": name, "description": cls.description, "value": cls}
    w.search.value = [ts.ToUppercase]
    (form,) = [entry["view"] for entry in w.side_window_outlet._view_stack]
    assert isinstance(form, ts.ToUppercase) and form.framekeeper is ui.fk
    assert form.kwargs == {"parent_tabs": ui.tab_section}
    assert form.string_columns == ["text"]
    set_option("plugins.hide_search_options", ["ExtractText", "SplitString"])
    shown = {o["value"] for o in w.get_search_options()}
    assert ts.ExtractText not in shown and ts.SplitString not in shown and ts.ToUppercase in shown


# ------------------------------------------------------------- the guard
@pytest.mark.parametrize("df", [
    pd.DataFrame({"n": [1], "b": [True], "d": pd.to_datetime(["2020-01-01"])}),
    pd.DataFrame({"cat": pd.Series(["a"], dtype="category"), "n": [1.5]}),
    pd.DataFrame(),
], ids=["numbers-bools-dates", "categorical-text", "no-columns"])
@pytest.mark.parametrize("cls", PLUGINS)
def test_without_text_columns_the_form_is_an_error_notice(df, cls, monkeypatch):
    monkeypatch.setattr(cls, "init_string_transformation", lambda self: pytest.fail("init hook called"))
    _, t = make(df, cls)
    assert t.string_columns == [] and t.has_string_columns() is False
    outlet = rendered(t)
    assert outlet.content.value == NO_TEXT_MESSAGE
    assert "vireolib-notification-error" in outlet.content._dom_classes
    assert outlet.title is None  # shown alone: no title, no Execute button


@pytest.mark.parametrize("df, expected", [
    (pd.DataFrame({"s": pd.Series(["x"], dtype="string"), "n": [1]}), ["s"]),
    (pd.DataFrame({"n": [1, 2], "mixed": pd.Series([1, "a"], dtype=object), "num_obj": pd.Series([1, 2.5], dtype=object)}),
     ["mixed", "num_obj"]),
    (pd.DataFrame({"later": pd.Series([], dtype=object), "first": pd.Series([], dtype="string")}),
     ["later", "first"]),
    # of the values that pyarrow holds only texts (pandas counts bytes, lists, dates, ... as objects)
    (OTHERS.assign(**{kind: values.array for kind, values in ARROW_KINDS.items()}),
     ["group", *[kind for kind in ARROW_KINDS if kind.endswith(("texts", "without pyarrow"))]]),
])
def test_text_columns_are_chosen_by_data_type(df, expected):
    _, t = make(df, ts.ToLowercase)
    assert t.string_columns == expected
    assert t.has_string_columns() is True
    assert [o["value"] for o in t.columns_input.options] == expected


def test_constructors_cooperate_and_keep_keyword_only(monkeypatch):
    calls = []
    original = Transformation.__init__

    def counting_init(self, *args, **kwargs):
        calls.append(type(self))
        original(self, *args, **kwargs)

    monkeypatch.setattr(Transformation, "__init__", counting_init)
    df = pd.DataFrame({"s": ["x"]})
    for cls in PLUGINS:
        make(df, cls)
    assert calls == PLUGINS  # the base constructor ran exactly once per plugin
    with pytest.raises(ValueError, match=r"SplitString only accepts keyword arguments, e.g. SplitString\(df=df\)"):
        ts.SplitString(df)


# --------------------------------------------------- column-wise plugins
# class, method, default suffix, title, texts of the form around the chooser, description pieces
COLUMN_WISE = [
    (ts.ToLowercase, "lower", "_lower", "To lower case", ["Convert", "*", "to lowercase"],
     ("Convert ", " to <b>lowercase</b>")),
    (ts.ToUppercase, "upper", "_upper", "To uppercase", ["Convert", "*", "to uppercase"],
     ("Convert ", " to <b>uppercase</b>")),
    (ts.ToTitle, "title", "_title", "Capitalize every word", ["Capitalize every word in", "*"],
     ("<b>Capitalize every word</b> in ", "")),
    (ts.Capitalize, "capitalize", "_capitalize", "Capitalize text", ["Capitalize text in", "*"],
     ("<b>Capitalize</b> text in ", "")),
    (ts.RemoveLeadingAndTrailingWhitespaces, "strip", "_stripped", "Remove leading and trailing whitespaces",
     ["Remove leading and trailing whitespaces in", "*"], ("<b>Remove leading and trailing whitespaces</b> in ", "")),
    (ts.LengthOfString, "len", "_length", "Count characters",
     ["Spaces and punctuation will also be counted", "Count the characters in", "*"],
     ("<b>Count characters</b> in ", "")),
]
TEXTS = pd.DataFrame({"a": [" hello World ", "ÉTÉ x", None], "n": [1, 2, 3], "b": ["mIxEd", "", "x y"]})


@pytest.mark.parametrize("cls, method, suffix, title, texts, description", COLUMN_WISE,
                         ids=[row[0].__name__ for row in COLUMN_WISE])
def test_column_wise_plugin(cls, method, suffix, title, texts, description):
    fk, t = make(TEXTS, cls)
    outlet = rendered(t)
    assert outlet.title == title
    children = form_children(outlet)
    assert [c.value if c is not t.columns_input else "*" for c in children[:-2]] == texts
    assert children[-2:] == [t.new_column_name_suffix_input, t.replaced_columns_notice]
    assert t.new_column_name_suffix_input.value == suffix
    assert t.new_column_name_suffix_input.execute is t
    assert "vireolib-focus-after-init" in t.columns_input.search_input._dom_classes
    assert t.get_code() == ""  # nothing chosen yet

    t.columns_input.value = ["b", "a"]
    assert t.get_code() == (f"{D}['b{suffix}'] = {D}['b'].str.{method}()\n"
                            f"{D}['a{suffix}'] = {D}['a'].str.{method}()")
    assert t.get_description() == f"{description[0]}b, a{description[1]}"
    execute_quietly(t)
    result = fk.get_current_df()
    for column in ["b", "a"]:
        expected = getattr(TEXTS[column].str, method)()
        pd.testing.assert_series_equal(result[column + suffix], expected, check_names=False)
    assert list(result.columns) == ["a", "n", "b", f"b{suffix}", f"a{suffix}"]
    assert_export_rebuilds(fk, TEXTS)


def test_empty_suffix_overwrites_and_hostile_labels_stay_literal():
    original = pd.DataFrame({HOSTILE: ["Ab"], "'] = 1 #": ["Cd"], "keep": ["x"]})
    fk, t = make(original, ts.ToUppercase)
    t.columns_input.value = [HOSTILE, "'] = 1 #"]
    t.new_column_name_suffix_input.value = ""
    assert t.get_code().splitlines()[1] == f"{D}[\"'] = 1 #\"] = {D}[\"'] = 1 #\"].str.upper()"
    assert t.get_description() == f"Convert {ESCAPED_HOSTILE}, &#x27;] = 1 # to <b>uppercase</b>"
    execute_quietly(t)
    assert fk.get_current_df().values.tolist() == [["AB", "CD", "x"]]
    assert list(fk.get_current_df().columns) == list(original.columns)

    t = ts.LengthOfString(framekeeper=fk)
    t.columns_input.value = [HOSTILE]
    t.new_column_name_suffix_input.value = "\"'\\\n<b>"
    execute_quietly(t)
    assert fk.get_current_df()[HOSTILE + "\"'\\\n<b>"].tolist() == [2]
    assert_export_rebuilds(fk, original)


def test_form_fillers():
    _, lower = make(TEXTS, ts.ToLowercase)
    lower.new_column_name_suffix_input.value = "_mine"
    assert lower.test_set_to_lowercase_input(["a"]) is None
    assert lower.columns_input.value == ["a"]
    assert lower.new_column_name_suffix_input.value == "_lower"  # back to the default
    lower.test_set_to_lowercase_input(["b"], "")
    assert lower.get_code() == f"{D}['b'] = {D}['b'].str.lower()"

    for cls, filler in [(ts.ToUppercase, "test_set_to_uppercase_input"), (ts.ToTitle, "test_set_to_title_input"),
                        (ts.Capitalize, "test_set_capitalize_input"),
                        (ts.RemoveLeadingAndTrailingWhitespaces, "test_set_remove_whitespaces_input")]:
        _, t = make(TEXTS, cls)
        t.new_column_name_suffix_input.value = "_mine"
        getattr(t, filler)(["b"])
        assert t.columns_input.value == ["b"] and t.new_column_name_suffix_input.value == "_mine"
        with pytest.raises(TypeError, match="column_names"):
            getattr(t, filler)("b")
        assert t.columns_input.value == ["b"]
    assert not any(name.startswith("test_set_") for name in dir(ts.LengthOfString))

    with pytest.raises(TypeError, match="column_names"):
        lower.test_set_to_lowercase_input(("a",))
    with pytest.raises(TypeError, match="suffix"):
        lower.test_set_to_lowercase_input(["a"], None)
    assert lower.columns_input.value == ["b"]  # no field was set


def test_simple_code_function_reads_the_suffix_once():
    class Once:
        reads = 0

        @property
        def value(self):
            Once.reads += 1
            return "_x"

    class Plugin:
        columns_input = type("C", (), {"value": ["p", "q"]})()
        new_column_name_suffix_input = Once()

        def get_df(self):
            return pd.DataFrame({"p": ["a"], "q": ["b"]})

    code = ts.get_simple_string_transformation_code(Plugin(), "upper")
    assert code == f"{D}['p_x'] = {D}['p'].str.upper()\n{D}['q_x'] = {D}['q'].str.upper()"
    assert Once.reads == 1


# ----------------------------------------------------------------- split
def test_escape_is_the_rule_of_re_escape():
    split = ts.SplitString.__new__(ts.SplitString)
    every = "".join(chr(i) for i in range(128)) + "é€\u00a0"
    assert split._escape(every) == re.escape(every)
    assert split._escape(", ") == ",\\ "


SPLIT_TEXTS = pd.DataFrame({"s": ["a.b.c", "x", None, "p|q.r"], "t": ["1, 2", "a'\\b", "c\td", "3,4"]})


@pytest.mark.parametrize("column, separator, regex, limit, values_of_0_1", [
    ("s", ".", False, "0", [["a", "b"], ["x", None], [None, None], ["p|q", "r"]]),
    ("s", ".", False, "1", [["a", "b.c"], ["x", None], [None, None], ["p|q", "r"]]),
    ("s", "[.|]", True, "", [["a", "b"], ["x", None], [None, None], ["p", "q"]]),
    ("s", "|", False, "-2", [["a.b.c", None], ["x", None], [None, None], ["p", "q.r"]]),
    # a one-character regular expression is a regular expression too
    ("s", "$", True, "x", [["a.b.c", ""], ["x", ""], [None, None], ["p|q.r", ""]]),
    ("t", ", ", False, "2.5", [["1", "2"], ["a'\\b", None], ["c\td", None], ["3,4", None]]),
    ("t", "'\\", False, "", [["1, 2", None], ["a", "b"], ["c\td", None], ["3,4", None]]),
    ("t", "\t", False, "", [["1, 2", None], ["a'\\b", None], ["c", "d"], ["3,4", None]]),
    ("t", r"\s*,\s*", True, "", [["1", "2"], ["a'\\b", None], ["c\td", None], ["3", "4"]]),
])
def test_split(column, separator, regex, limit, values_of_0_1):
    fk, t = make(SPLIT_TEXTS, ts.SplitString)
    outlet = rendered(t)
    assert outlet.title == "Split string"
    assert form_children(outlet) == [t.column_input, t.pattern_input, t.use_regular_expression,
                                     t.max_number_of_splits]
    t.test_set_split_string_input(column, separator, regex, limit)
    lines = t.get_code().split("\n")
    assert lines[:4] == [
        f"{D} = {D}.pipe(",
        "    lambda frame, parts: frame.assign(**parts.set_axis(pd.Index(",
        f"        [name for name in ('{column}' + '_%d' % number for number in range(len(frame.columns) + "
        "len(parts.columns)))",
        "         if name not in frame.columns][:len(parts.columns)], dtype=object), axis=1)),",
    ]
    escaped = separator if regex else re.escape(separator)
    limit_text = f", n={int(limit)}" if limit.lstrip("-").isdigit() and int(limit) > 0 else ""
    assert lines[4:] == [f"    {D}['{column}'].str.split({escaped!r}{limit_text}"
                         f"{', regex=True' if regex else ''}, expand=True))"]
    assert t.get_description() == (f"<b>Manipulate strings</b> of '{column}' and perform a split on "
                                   f"'{separator.replace(chr(39), '&#x27;')}'")
    execute_quietly(t)
    result = fk.get_current_df()
    got = result[[f"{column}_0", f"{column}_1"]].astype(object).where(result[[f"{column}_0", f"{column}_1"]].notna(),
                                                                      None)
    assert got.values.tolist() == values_of_0_1
    assert list(result.columns[:2]) == ["s", "t"] and len(result) == 4
    assert_export_rebuilds(fk, SPLIT_TEXTS)


def test_split_presets_and_defaults():
    df = pd.DataFrame({"n": [1], "s": ["a b"], "t": ["c"]})
    _, t = make(df, ts.SplitString)
    assert t.column_input.value is None and t.pattern_input.value == ""
    assert t.use_regular_expression.value is False and t.max_number_of_splits.value == ""
    assert "vireolib-focus-after-init" in t.column_input._dom_classes
    assert "vireolib-checkbox" in t.use_regular_expression._dom_classes
    assert t.use_regular_expression.description == "Use regular expression in Separator"
    t.test_set_split_string_input("t", ";")
    assert t.use_regular_expression.value is False and t.max_number_of_splits.value == "0"

    _, t = make(df, ts.SplitString, default_manipulation_options={"selected_column_name": "t", "other": 1})
    assert (t.column_input.value, t.pattern_input.value) == ("t", "")
    assert "vireolib-focus-after-init" in t.column_input._dom_classes
    options = {"selected_column_name": "s", "selected_pattern": " ", "focus_column_input_after_init": False}
    fk, t = make(df, ts.SplitString, default_manipulation_options=options)
    assert (t.column_input.value, t.pattern_input.value) == ("s", " ")
    assert "vireolib-focus-after-init" not in t.column_input._dom_classes
    t.pattern_input.submit()  # Enter in the separator field executes
    assert fk.get_current_df()[["s_0", "s_1"]].values.tolist() == [["a", "b"]]


@pytest.mark.parametrize("df, columns, parts", [
    # a repeated row index, as pd.concat leaves it: the parts stay with their rows
    (pd.DataFrame({"s": ["a.b", "c", "d.e", None], "n": [1, 2, 3, 4]}, index=[0, 1, 0, 1]), ["s"],
     {"s_0": ["a", "c", "d", None], "s_1": ["b", None, "e", None]}),
    # a part name that a column has already: the parts take the next free numbers
    (pd.DataFrame({"s": ["a.b", "c"], "s_0": [7, 8], "s_2": ["x", "y"]}), ["s"],
     {"s_1": ["a", "c"], "s_3": ["b", None]}),
    # the same column split twice: the earlier parts keep their names
    (pd.DataFrame({"s": ["a.b", "c"]}, index=[5, 5]), ["s", "s"],
     {"s_0": ["a", "c"], "s_1": ["b", None], "s_2": ["a", "c"], "s_3": ["b", None]}),
], ids=["repeated-index", "taken-names", "split-twice"])
def test_split_keeps_every_row_and_column(df, columns, parts, wrangler_env, monkeypatch):  # noqa: F811
    started = record_timers(monkeypatch)
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    ui = make_ui(df)
    for column in columns:
        ui.wrangler.search.value = [ts.SplitString]
        form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
        form.test_set_split_string_input(column, ".")
        form.execute_button.click()
        started.pop()
        wait_for_asynchronous_calls()
        assert ui.fk.transformations[-1] is form
    result = ui.fk.get_current_df()
    assert list(result.columns) == list(df.columns) + list(parts)
    pd.testing.assert_frame_equal(result[list(df.columns)], df)
    got = result[list(parts)]
    assert got.astype(object).where(got.notna(), None).to_dict("list") == parts
    assert ui.fk._live_export_source("df", ui.fk.symbols["df"]) is result
    assert_export_rebuilds(ui.fk, df)


# ------------------------------------------------------- find and replace
REPLACE_TEXTS = pd.DataFrame({"city": ["a.b'c", "x\\ny 12", None], "n": [1, 2, 3]})


@pytest.mark.parametrize("find, replace, regex, expected", [
    ("a", "b", False, ["b.b'c", "x\\ny 12", None]),
    (".", "-", False, ["a-b'c", "x\\ny 12", None]),
    (".", "-", True, ["-----", "-------", None]),
    ("'", "\"'", False, ["a.b\"'c", "x\\ny 12", None]),
    ("\\n", "<NL>", False, ["a.b'c", "x<NL>y 12", None]),  # the two typed characters, not a line feed
    (r"\d+", "#", True, ["a.b'c", "x\\ny #", None]),
    (r"(\d)(\d)", r"\2\1", True, ["a.b'c", "x\\ny 21", None]),
    ("b", "", False, ["a.'c", "x\\ny 12", None]),
])
def test_find_and_replace(find, replace, regex, expected):
    fk, t = make(REPLACE_TEXTS, ts.FindAndReplaceText)
    outlet = rendered(t)
    assert outlet.title == "Find and replace text"
    assert form_children(outlet) == [t.column_input, t.find_input, t.replace_input, t.use_regular_expression,
                                     t.rename_column_group]
    t.test_set_find_replace_input("city", find, replace, regex)
    assert t.new_column_name_input.value == "city"
    assert t.get_code() == f"{D}['city'] = {D}['city'].str.replace({find!r}, {replace!r}, regex={regex})"
    execute_quietly(t)
    assert texts(fk.get_current_df()["city"]) == expected
    assert_export_rebuilds(fk, REPLACE_TEXTS)


def test_find_and_replace_target_column_description_and_presets():
    df = pd.DataFrame({HOSTILE: ["ab"], "city": ["aa"], "n": [1]})
    fk, t = make(df, ts.FindAndReplaceText)
    assert t.column_input.value is None
    assert (t.column, t.new_column_name_input.value) == ("", "")
    with pytest.raises(VireolibError) as error:
        t.execute()
    assert error.value.args[0] == ("\n                You haven't specified the column in which you want to replace"
                                   " text.\n                Please select a column.\n            ")
    assert fk.transformations == []

    t.column_input.value = "city"
    t.new_column_name_input.value = "typed"
    t.column_input.value = HOSTILE  # another choice overwrites the typed name
    assert (t.column, t.new_column_name_input.value) == (HOSTILE, HOSTILE)
    t.new_column_name_input.value = "city_new"
    t.find_input.value = "<i>'"
    t.replace_input.value = "x"
    assert t.get_description() == (f"<b>Manipulate strings</b> of '{ESCAPED_HOSTILE}' via Find '&lt;i&gt;&#x27;' "
                                   f"and Replace with 'x'")
    t.find_input.value = "a"
    t.replace_input.submit()  # Enter in a field executes
    result = fk.get_current_df()
    assert result["city_new"].tolist() == ["xb"] and result[HOSTILE].tolist() == ["ab"]
    assert_export_rebuilds(fk, df)

    _, t = make(df, ts.FindAndReplaceText,
                default_manipulation_options={"selected_column_name": "city", "find": "a",
                                              "focus_column_input_after_init": False})
    assert (t.column_input.value, t.find_input.value, t.replace_input.value) == ("city", "a", "")
    assert t.use_regular_expression.value is False
    assert t.new_column_name_input.value == "city"
    assert "vireolib-focus-after-init" not in t.column_input._dom_classes
    assert t.is_valid_transformation() is True


# ---------------------------------------------------------------- extract
@pytest.mark.parametrize("start, stop, code_positions, described, expected", [
    ("", "", "start=None, stop=None", ("beginning", "end"), ["Hello", "ab", None]),
    ("0", "3", "start=0, stop=3", ("0", "3"), ["Hel", "ab", None]),
    ("-3", "", "start=-3, stop=None", ("-3", "end"), ["llo", "ab", None]),
    (" 2 ", "+4", "start=2, stop=4", ("2", "4"), ["ll", "", None]),
])
def test_extract(start, stop, code_positions, described, expected):
    df = pd.DataFrame({"w": ["Hello", "ab", None], "n": [1, 2, 3]})
    fk, t = make(df, ts.ExtractText)
    outlet = rendered(t)
    assert outlet.title == "Extract text based on position"
    assert form_children(outlet) == [t.column_input, t.start_position, t.stop_position, t.rename_column_group]
    assert "vireolib-focus-after-init" in t.column_input._dom_classes
    t.column_input.value = "w"
    assert t.new_column_name_input.value == "w"
    t.start_position.value, t.stop_position.value = start, stop
    assert t.get_code() == f"{D}['w'] = {D}['w'].str.slice({code_positions})"
    assert t.get_description() == (f"<b>Extract text</b> from 'w' from the position '{described[0]}' "
                                   f"until the position '{described[1]}'")
    t.stop_position.submit()  # Enter in a position field executes
    assert texts(fk.get_current_df()["w"]) == expected
    assert_export_rebuilds(fk, df)


@pytest.mark.parametrize("position", ["2.5", "abc", "  ", "1e3"])
def test_extract_refuses_positions_that_are_no_whole_number(position):
    fk, t = make(pd.DataFrame({"w": ["Hello"]}), ts.ExtractText)
    t.column_input.value = "w"
    t.start_position.value = position
    with pytest.raises(ValueError):
        t.execute()
    assert fk.transformations == []


def test_extract_reads_the_dropdown_and_writes_the_named_column():
    df = pd.DataFrame({HOSTILE: ["Hello"], "other": ["abc"]})
    fk, t = make(df, ts.ExtractText)
    assert t.column_input.value is None
    t.column_input.value = HOSTILE
    t.new_column_name_input.value = "'\"\\\n<b>"
    t.stop_position.value = "2"
    assert ESCAPED_HOSTILE in t.get_description() and "<script>" not in t.get_description()
    execute_quietly(t)
    result = fk.get_current_df()
    assert result["'\"\\\n<b>"].tolist() == ["He"] and result[HOSTILE].tolist() == ["Hello"]
    assert_export_rebuilds(fk, df)


def test_split_hostile_label_and_separator():
    df = pd.DataFrame({HOSTILE: ["x<'\\>y<'\\>z", "plain"], "n": [1, 2]})
    fk, t = make(df, ts.SplitString)
    t.test_set_split_string_input(HOSTILE, "<'\\>")
    assert ESCAPED_HOSTILE in t.get_description() and "&lt;&#x27;\\&gt;" in t.get_description()
    execute_quietly(t)
    result = fk.get_current_df()
    assert [texts(row) for row in result[[f"{HOSTILE}_{i}" for i in range(3)]].values] == [["x", "y", "z"], ["plain", None, None]]
    assert list(result.columns[:2]) == [HOSTILE, "n"]
    assert_export_rebuilds(fk, df)


SURROGATE = "a\udcff"  # a label decoded from bytes with surrogateescape, e.g. a file name


def _fill_extract(t):
    t.column_input.value = SURROGATE
    t.stop_position.value = "1"


@pytest.mark.parametrize("cls, fill, made", [
    (ts.ToUppercase, lambda t: t.test_set_to_uppercase_input([SURROGATE]), SURROGATE + "_upper"),
    (ts.SplitString, lambda t: t.test_set_split_string_input(SURROGATE, " "), SURROGATE + "_1"),
    (ts.FindAndReplaceText, lambda t: t.test_set_find_replace_input(SURROGATE, "a", "A", False), SURROGATE),
    (ts.ExtractText, _fill_extract, SURROGATE),
], ids=["column-wise", "split", "find-replace", "extract"])
def test_labels_with_lone_surrogates_work_as_in_python(cls, fill, made):
    # labels held as objects: pandas 3's text held by pyarrow cannot hold such a label
    df = pd.DataFrame([["a b", 1]], columns=pd.Index([SURROGATE, "n"], dtype=object))
    fk, t = make(df, cls)
    fill(t)
    assert SURROGATE in t.get_description()
    execute_quietly(t)
    assert made in fk.get_current_df().columns
    assert_export_rebuilds(fk, df)


def test_editing_the_last_step_runs_the_same_plugin_on_the_frame_before_it():
    df = pd.DataFrame({"w": ["Hello", "abc"]})
    fk, t = make(df, ts.FindAndReplaceText)
    t.test_set_find_replace_input("w", "l", "L", False)
    execute_quietly(t)
    assert fk.get_current_df()["w"].tolist() == ["HeLLo", "abc"]
    t.test_set_find_replace_input("w", "[lc]", "_", True)
    t.execute()  # the form shown again after editing: an update of the same step
    assert fk.transformations == [t]
    assert fk.get_current_df()["w"].tolist() == ["He__o", "ab_"]
    assert_export_rebuilds(fk, df)


def test_guarded_execute_shows_a_missing_column_and_then_runs(wrangler_env, monkeypatch):
    started = record_timers(monkeypatch)
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    ui = make_ui(pd.DataFrame({"city": ["Berlin"], "n": [1]}))
    w = ui.wrangler
    w.search.value = [ts.FindAndReplaceText]
    form = w.side_window_outlet._view_stack[-1]["view"]

    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    notice = w.side_window_outlet.__error_modal__.children[-1]
    assert "You haven't specified the column" in notice.value
    assert "vireolib-notification-error" in notice._dom_classes
    assert ui.fk.transformations == [] and w.side_window_outlet.is_visible()

    form.test_set_find_replace_input("city", "e", "3", False)
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    assert ui.fk.get_current_df()["city"].tolist() == ["B3rlin"]
    assert not w.side_window_outlet.is_visible()


# ------------------------------------- texts change, other values stay as they are
MIXED = pd.DataFrame({"code": ["A-1", 17, 2.5, None, " b c ", float("nan")], "n": range(6)})
# (the count of characters is no text: see the test of counts below)
MIXED_METHODS = {ts.ToLowercase: "lower", ts.ToUppercase: "upper", ts.ToTitle: "title", ts.Capitalize: "capitalize",
                 ts.RemoveLeadingAndTrailingWhitespaces: "strip"}


def _over_the_column(columns):
    def fill(form):
        form.columns_input.value = columns
        form.new_column_name_suffix_input.value = ""
    return fill


def _extract_first_character(form):
    form.column_input.value = "code"
    form.start_position.value, form.stop_position.value = "0", "1"


def run_in_wrangler(df, opener, fill, started):
    """Open a form (a class: from the wrangler's search; else `opener(ui)`),
    fill it and execute it with the background worker on (`started`: its
    timers); return the interface."""
    ui = make_ui(df)
    if isinstance(opener, type):
        ui.wrangler.search.value = [opener]
    else:
        opener(ui)
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    fill(form)
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    return ui


def _replace_selected_dash(ui):
    """The find and replace form preset from a selection of "-" in a cell of the first column."""
    ui.wrangler.create_vireo_callback_handler()(
        {"type": "vro_cell_text_selection", "column_index": 1, "selected_text": "-"})
    suggestions = ui.wrangler.side_window_outlet._view_stack[-1]["content"].children
    (replace_button,) = [w for w in suggestions if getattr(w, "description", None) == "Replace this text"]
    replace_button.click()


def _kept(method):
    return lambda v: getattr(v, method)() if isinstance(v, str) else v


@pytest.mark.parametrize("cls, fill, change", [
    *[(cls, _over_the_column(["code"]), _kept(method)) for cls, method in MIXED_METHODS.items()],
    (ts.FindAndReplaceText, lambda f: f.test_set_find_replace_input("code", "-", "_", False),
     lambda v: v.replace("-", "_") if isinstance(v, str) else v),
    (ts.FindAndReplaceText, lambda f: f.test_set_find_replace_input("code", r"\s", "", True),
     lambda v: re.sub(r"\s", "", v) if isinstance(v, str) else v),
    (ts.ExtractText, _extract_first_character, lambda v: v[:1] if isinstance(v, str) else v),
    (_replace_selected_dash, lambda f: setattr(f.replace_input, "value", "_"),
     lambda v: v.replace("-", "_") if isinstance(v, str) else v),
], ids=[c.__name__ for c in MIXED_METHODS] + ["replace", "replace-regex", "extract", "replace-preset"])
def test_steps_over_a_mixed_column_change_its_texts_only(cls, fill, change, wrangler_worker):  # noqa: F811
    ui = run_in_wrangler(MIXED, cls, fill, wrangler_worker)
    result = ui.fk.get_current_df()
    assert list(result.columns) == ["code", "n"] and result["code"].dtype == object
    # the same objects as before where the value is no text: 17 stays the int 17, None stays None
    assert [repr(v) for v in result["code"]] == [repr(change(v)) for v in MIXED["code"]]
    assert_export_rebuilds(ui.fk, MIXED)


def test_a_column_without_texts_stays_as_it_is_and_new_columns_keep_values_that_are_no_text(
        wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"numbers": pd.Series([17, 2.5, None], dtype=object), "code": ["A-1", 17, None]})
    ui = run_in_wrangler(df, ts.ToUppercase, _over_the_column(["numbers"]), wrangler_worker)
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), df)
    assert_export_rebuilds(ui.fk, df)
    # written into a new column, the values the step writes over the column: 17 stays the int 17
    ui = run_in_wrangler(df, ts.ToLowercase, lambda f: f.test_set_to_lowercase_input(["code"]), wrangler_worker)
    result = ui.fk.get_current_df()
    assert [repr(v) for v in result["code_lower"]] == ["'a-1'", "17", "None"]
    pd.testing.assert_frame_equal(result[["numbers", "code"]], df)
    assert_export_rebuilds(ui.fk, df)


@pytest.mark.parametrize("suffix, made", [("", "code"), ("_length", "code_length")], ids=["in-place", "beside"])
@pytest.mark.parametrize("values, counts", [
    (["abc", 7, 2.5, True], [3, None, None, None]),
    (["ab", None, 17, "", np.nan, b"xyz"], [2, None, None, 0, None, None]),
])
def test_a_count_of_characters_holds_counts_or_missing_values_in_place_as_beside(suffix, made, values, counts,
                                                                               wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"code": pd.Series(values, dtype=object), "n": range(len(values))})

    def fill(form):
        form.columns_input.value = ["code"]
        form.new_column_name_suffix_input.value = suffix

    ui = run_in_wrangler(df, ts.LengthOfString, fill, wrangler_worker)
    result = ui.fk.get_current_df()
    # 7 is no count of seven characters: a value that is no text has no count
    pd.testing.assert_series_equal(result[made], pd.Series(counts, dtype="float64", name=made))
    assert list(result.columns) == ["code", "n"] + ([made] if suffix else [])
    vro_testing.assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, df)


ODD = pd.DataFrame({"code": pd.Series(["Ab-c", b"by-tes", ["li", "st"], {"d": 1}, np.int64(5), pd.NA, None, True],
                                     dtype=object)})


def _into_new(fill, column):
    def into(form):
        fill(form)
        form.new_column_name_input.value = column
    return into


@pytest.mark.parametrize("cls, fill, made, change", [
    (ts.ToUppercase, lambda f: f.test_set_to_uppercase_input(["code"]), "code_upper", _kept("upper")),
    (ts.LengthOfString, lambda f: setattr(f.columns_input, "value", ["code"]), "code_length", None),
    (ts.ExtractText, _into_new(_extract_first_character, "new"), "new", lambda v: v[:1] if isinstance(v, str) else v),
    (ts.FindAndReplaceText, _into_new(lambda f: f.test_set_find_replace_input("code", "-", "_", False), "new"),
     "new", lambda v: v.replace("-", "_") if isinstance(v, str) else v),
], ids=["suffix", "length", "extract", "replace"])
def test_a_new_column_of_a_mixed_column_changes_its_texts_only(cls, fill, made, change,
                                                                wrangler_worker):  # noqa: F811
    ui = run_in_wrangler(ODD, cls, fill, wrangler_worker)
    out = ui.fk.get_current_df()
    assert [repr(v) for v in out["code"]] == [repr(v) for v in ODD["code"]]  # the source as it was
    if change is None:  # a count of the text; a value that is no text has none, a missing value stays missing
        assert out[made][0] == 4 and out[made][1:].isna().all()
    else:  # a byte string, a list, a mapping, a number of numpy or a flag is kept as it is, as over the column
        assert [repr(v) for v in out[made]] == [repr(change(v)) for v in ODD["code"]]
    assert_export_rebuilds(ui.fk, ODD)


# ------------------------- a new column holds what the same step writes over the column
PANDAS_3 = int(pd.__version__.split(".")[0]) >= 3
COLUMN_WISE = {**MIXED_METHODS, ts.LengthOfString: "len"}


@pytest.fixture(params=[True] if PANDAS_3 else [False, True],
                ids=lambda on: "copy-on-write" if on else "no-copy-on-write")
def copy_on_write(request):
    """Always on with pandas 3; off (the default) and on with pandas 2."""
    if PANDAS_3:
        yield
        return
    before = pd.get_option("mode.copy_on_write")
    pd.set_option("mode.copy_on_write", request.param)
    yield
    pd.set_option("mode.copy_on_write", before)


def _column_wise_into(columns, in_place):
    """Choose the columns; in place empties the suffix, else the plugin's default suffix stays."""
    def fill(form):
        form.columns_input.value = columns
        if in_place:
            form.new_column_name_suffix_input.value = ""
    return fill


def run_column_wise(df, cls, column, in_place, started):
    """Run the plugin on `column` (in place or into its default new column);
    the exported code rebuilds the frame in a fresh interpreter. Returns the
    result, the name of the column that holds the step's values and the
    step's code."""
    ui = run_in_wrangler(df, cls, _column_wise_into([column], in_place), started)
    form = ui.fk.transformations[-1]
    made = column + form.new_column_name_suffix_input.value
    vro_testing.assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, df)
    return ui.fk.get_current_df(), made, form.get_code()


def _step_values(method):
    """The values the step gives: a text's result, any other value as it is; a count of a text, missing else."""
    if method == "len":
        return lambda v: float(len(v)) if isinstance(v, str) else float("nan")
    return _kept(method)


# the column of a user's report (texts, numbers and a missing value), named with quotes and a line feed
REPORTED = pd.DataFrame({HOSTILE: [" AB-1", 1234, 5.5, None, "x y ", float("nan")], "n": range(6)})


@pytest.mark.parametrize("in_place", [True, False], ids=["in-place", "new-column"])
@pytest.mark.parametrize("cls", list(COLUMN_WISE), ids=lambda cls: cls.__name__)
def test_a_new_column_of_a_mixed_column_holds_what_the_step_writes_over_the_column(cls, in_place, copy_on_write,
                                                                                  wrangler_worker):  # noqa: F811
    df = REPORTED
    before = df.copy(deep=True)
    assert df[HOSTILE].dtype == object  # texts and numbers: an object column with pandas 2 and 3
    result, made, code = run_column_wise(df, cls, HOSTILE, in_place, wrangler_worker)
    method = COLUMN_WISE[cls]
    expected = [_step_values(method)(v) for v in df[HOSTILE]]
    assert [repr(v) for v in result[made]] == [repr(v) for v in expected]
    assert result[made].dtype == ("float64" if method == "len" else object)
    assert list(result.columns) == [HOSTILE, "n"] + ([] if in_place else [made])
    if not in_place:  # the source as it was
        assert [repr(v) for v in result[HOSTILE]] == [repr(v) for v in df[HOSTILE]]
    pd.testing.assert_frame_equal(df, before)  # the user's frame is not changed
    # the labels enter the code as literals: one statement, whatever quotes and line feeds they hold
    (statement,) = ast.parse(code.replace(D, "df")).body
    assert ast.literal_eval(statement.targets[0].slice) == made


TEXT_DTYPES = ["object", "string"] + (["str"] if PANDAS_3 else [])


@pytest.mark.parametrize("dtype", TEXT_DTYPES)
@pytest.mark.parametrize("cls", list(COLUMN_WISE), ids=lambda cls: cls.__name__)
def test_a_column_of_texts_only_gets_the_pandas_results_in_place_and_in_a_new_column(cls, dtype,
                                                                                    wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"t": pd.Series([" Ab c", None, "x"], dtype=dtype)})
    expected = getattr(df["t"].str, COLUMN_WISE[cls])()  # its data type too
    for in_place in (True, False):
        result, made, _ = run_column_wise(df, cls, "t", in_place, wrangler_worker)
        pd.testing.assert_series_equal(result[made], expected, check_names=False)
        assert result["t"].dtype == (expected.dtype if in_place else df["t"].dtype)


# --------------------------------- a new column that replaces another one is announced
REPLACING = pd.DataFrame({"code": ["Ab"], "code_lower": ["kept?"], HOSTILE: ["Cd"], HOSTILE + "_lower": ["x"],
                          "other": ["Ef"]})


@pytest.mark.parametrize("columns, suffix, replaced", [
    (["code"], "_lower", ["code"]),
    (["code", HOSTILE, "other"], "_lower", ["code", HOSTILE]),
    (["code", HOSTILE], "", []),  # written over the column itself, as the suffix field says
    (["code"], "_upper", []),
    (["code_lower"], "_lower", []),
    (["code", "code_lower"], "_lower", ["code"]),  # "code_lower" is chosen too: its new column is made from it
])
def test_the_form_announces_the_columns_that_new_columns_replace(columns, suffix, replaced,
                                                                   wrangler_worker):  # noqa: F811
    df = REPLACING
    def fill(form):
        form.test_set_to_lowercase_input(["code"], "_upper")  # a change of both inputs updates the notice
        form.test_set_to_lowercase_input(columns, suffix)
        assert find_widgets(form.outlet, lambda w: w is form.replaced_columns_notice)  # shown in the form
        notices = html_texts(form.replaced_columns_notice)
        if not replaced:
            assert notices == []
            return
        (notice,) = notices
        assert "vireolib-notification-warning" in form.replaced_columns_notice.children[0]._dom_classes
        assert notice == "<br>".join(
            f"The new column of <b>{html.escape(c)}</b> replaces the existing column <b>{html.escape(c + suffix)}</b>."
            for c in replaced)

    ui = run_in_wrangler(df, ts.ToLowercase, fill, wrangler_worker)
    result = ui.fk.get_current_df()
    for column in columns:
        assert result[column + suffix].tolist() == [df[column][0].lower()]
    assert_export_rebuilds(ui.fk, df)


def _replace_into(name):
    def fill(form):
        form.test_set_find_replace_input("code", "b", "B", False)
        form.new_column_name_input.value = name
    return fill


def _extract_into(name):
    def fill(form):
        form.column_input.value = "code"
        form.stop_position.value = "1"
        form.new_column_name_input.value = name
    return fill


@pytest.mark.parametrize("cls, fill_into", [(ts.FindAndReplaceText, _replace_into), (ts.ExtractText, _extract_into)],
                         ids=["replace", "extract"])
@pytest.mark.parametrize("name, replaced", [(HOSTILE, True), ("other", True), ("code", False), ("new", False)])
def test_the_form_announces_a_typed_column_name_that_replaces_another_column(cls, fill_into, name, replaced,
                                                                             wrangler_worker):  # noqa: F811
    def fill(form):
        fill_into(name)(form)
        assert find_widgets(form.outlet, lambda w: w is form.replaced_column_notice)  # shown in the form
        expected = [f"The new column of <b>code</b> replaces the existing column <b>{html.escape(name)}</b>."]
        assert html_texts(form.replaced_column_notice) == (expected if replaced else [])
        form.column_input.value = name if name in REPLACING.columns else "code"  # the source chosen again
        form.new_column_name_input.value = name
        assert html_texts(form.replaced_column_notice) == []  # written over its own column
        fill_into(name)(form)

    ui = run_in_wrangler(REPLACING, cls, fill, wrangler_worker)
    assert list(ui.fk.get_current_df().columns) == list(REPLACING.columns) + ([] if replaced or name == "code" else [name])
    assert_export_rebuilds(ui.fk, REPLACING)


EMPTY_NAME_REFUSAL = "The new column name is empty."


@pytest.mark.parametrize("cls, fill_into", [(ts.FindAndReplaceText, _replace_into), (ts.ExtractText, _extract_into)],
                         ids=["replace", "extract"])
def test_an_empty_new_column_name_is_refused_in_plain_words(cls, fill_into, wrangler_worker):  # noqa: F811
    ui = make_ui(REPLACING)
    side = ui.wrangler.side_window_outlet
    ui.wrangler.search.value = [cls]
    form = side._view_stack[-1]["view"]
    fill_into("")(form)
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    notice = side.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert notice.value.startswith(EMPTY_NAME_REFUSAL) and "Error" not in notice.value
    assert ui.fk.transformations == [] and "" not in ui.fk.get_current_df().columns
    # a name typed then: the step runs
    fill_into("new")(form)
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form] and "new" in ui.fk.get_current_df().columns
    assert_export_rebuilds(ui.fk, REPLACING)


# --------------------------------------- a split of a column that holds no texts
@pytest.mark.parametrize("values, named", [
    ([17, 2.5, None], ["17", "2.5"]),
    ([b"a b", True, b"c"], [html.escape(repr(b"a b")), "True"]),
])
def test_a_split_of_a_column_without_texts_is_refused_in_plain_words(values, named, wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"code": pd.Series(values, dtype=object), "t": ["a b"] * len(values)})
    ui = make_ui(df)
    side = ui.wrangler.side_window_outlet
    ui.wrangler.search.value = [ts.SplitString]
    form = side._view_stack[-1]["view"]
    form.test_set_split_string_input("code", " ")
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    notice = side.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert notice.value.startswith("The column <b>code</b> holds no texts, so there is nothing to split")
    assert all(value in notice.value for value in named)
    assert "Error" not in notice.value and "accessor" not in notice.value
    assert ui.fk.transformations == []
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), df)


# ------------------------------------------------------------ texts that pyarrow holds
def _over_c(form):
    form.columns_input.value = ["c"]


def _beside_c(form):
    form.columns_input.value = ["c"]
    form.new_column_name_suffix_input.value = "_new"


def _fill_c(**values):
    def fill(form):
        for name, value in values.items():
            getattr(form, name).value = value
    return fill


TEXT_STEPS = {
    **{f"{cls.__name__} {where}": (cls, fill) for cls in [ts.ToLowercase, ts.ToUppercase, ts.ToTitle, ts.Capitalize,
                                                          ts.RemoveLeadingAndTrailingWhitespaces, ts.LengthOfString]
       for where, fill in [("in place", _over_c), ("beside", _beside_c)]},
    "split": (ts.SplitString, _fill_c(column_input="c", pattern_input="u")),
    "find and replace": (ts.FindAndReplaceText, lambda f: f.test_set_find_replace_input("c", "u", "U'", False)),
    "find and replace a pattern": (ts.FindAndReplaceText, lambda f: f.test_set_find_replace_input("c", "[uv]", "", True)),
    "extract": (ts.ExtractText, _fill_c(column_input="c", start_position="0", stop_position="1")),
}
ARROW_TEXTS = [kind for kind in ARROW_KINDS if kind.endswith(("texts", "without pyarrow"))]


@pytest.mark.parametrize("step", list(TEXT_STEPS))
@pytest.mark.parametrize("kind", ARROW_TEXTS)
def test_every_plugin_changes_texts_that_pyarrow_holds_as_its_code_does(kind, step, wrangler_worker):  # noqa: F811
    df = pd.DataFrame({"c": ARROW_KINDS[kind].array, "keep": range(ROWS)})
    ui = run_in_wrangler(df, *TEXT_STEPS[step], wrangler_worker)
    pd.testing.assert_series_equal(ui.fk.get_current_df()["keep"], df["keep"])
    vro_testing.assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, df)
