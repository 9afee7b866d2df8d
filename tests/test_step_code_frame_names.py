"""The code of every generated step works whatever the frame is called: no
name of its own (a temporary, a loop variable, a lambda's parameter, `pd`, a
builtin) meets the frame's name, in the step and in the exported code."""
import pandas as pd
import pytest

from vireolib.helper import DF_NEW, DF_OLD, keep_apart_from_frames, wait_for_asynchronous_calls
from vireolib.transformation_plugins import masskind as mk
from vireolib.transformation_plugins import textsmith as ts

from vro_testing import assert_export_rebuilds
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"s": ["a.b", "c"], "m": ["A-1", 17], "n": [1, 2], "d": ["2020-01-01", "2020-01-02"]})


def _extract(form):
    form.column_input.value = "s"
    form.stop_position.value = "1"


def _bulk(form):
    form.test_set_column_names(["d"])
    form.test_set_target_dtype("datetime64[ns]")


def _searched(cls):
    def open_form(ui):
        ui.wrangler.search.value = [cls]
        return ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    return open_form


def _dtype_of_n(ui):
    ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "n"})
    return ui.wrangler.side_window_outlet._view_stack[-1]["view"]


# step -> (how the form opens, how it is filled)
STEPS = {
    "split": (_searched(ts.SplitString), lambda f: f.test_set_split_string_input("s", ".")),
    "replace-mixed": (_searched(ts.FindAndReplaceText), lambda f: f.test_set_find_replace_input("m", "-", "_", False)),
    "lower-over-mixed": (_searched(ts.ToLowercase), lambda f: f.test_set_to_lowercase_input(["m"], "")),
    "length": (_searched(ts.LengthOfString), lambda f: setattr(f.columns_input, "value", ["s"])),
    "extract": (_searched(ts.ExtractText), _extract),
    "bulk-datetime": (_searched(mk.Masskind), _bulk),
    "float": (_dtype_of_n, lambda f: f.test_set_target_dtype("float64")),
}
NAMES = ["split_df", "name", "part_names", "pd", "column_name", "frame", "parts", "number", "isinstance", "str",
         "len", "range"]


def run_step(name, step, started):
    """The frame as the step leaves it, executed through its form in the
    wrangler with the background worker on (`started`: its timers); the
    exported code rebuilds it."""
    ui = make_ui(FRAME.copy(), name=name)
    open_form, fill = STEPS[step]
    form = open_form(ui)
    fill(form)
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    assert ui.fk.get_current_df_name() == name
    assert_export_rebuilds(ui.fk, FRAME, name)
    return ui.fk.get_current_df()


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("step", list(STEPS))
def test_the_frame_may_have_any_name(step, name, wrangler_worker):  # noqa: F811
    expected = run_step("df", step, wrangler_worker)
    pd.testing.assert_frame_equal(run_step(name, step, wrangler_worker), expected)
    assert list(expected.columns[:4]) == list(FRAME.columns)


def test_only_names_that_a_frame_has_are_changed():
    loop = f"for column_name in ['a']:\n    {DF_OLD}[column_name] = pd.to_numeric({DF_OLD}[column_name]).astype(int)"
    assert keep_apart_from_frames(loop, ["df", "df2"]) == loop
    assert keep_apart_from_frames(loop, ["pd", "column_name"]) == (
        f"import pandas\nfor column_name_1 in ['a']:\n"
        f"    {DF_OLD}[column_name_1] = pandas.to_numeric({DF_OLD}[column_name_1]).astype(int)")
    assert keep_apart_from_frames(loop, ["int", "pandas"]).splitlines()[:2] == [
        "from builtins import int as int_1", "for column_name in ['a']:"]
    # texts, attributes and keywords of a call are no names of the code
    other = f"{DF_NEW} = {DF_OLD}.pd.assign(pd='pd')"
    assert keep_apart_from_frames(other, ["pd"]) == other


# frames that the frame manager normalises, and a custom step whose result it normalises
UNTIDY = {
    "number labels": pd.DataFrame([["a", "b"]], columns=[0, 1]),
    "two-level labels": pd.DataFrame([["a", "b"]], columns=pd.MultiIndex.from_tuples([("x", 1), ("x", 2)])),
    "named index": pd.DataFrame({"a": ["b"]}, index=pd.Index([7], name="index")),
}


@pytest.mark.parametrize("name", ["str", "index", "multi_index", "column", "pd"])
@pytest.mark.parametrize("frame", list(UNTIDY))
def test_normalisation_code_works_whatever_the_frame_is_called(frame, name, wrangler_worker):  # noqa: F811
    from vireolib.transformations.freeform import Freeform

    original = UNTIDY[frame]
    ui = make_ui(original.copy(), name=name)
    custom = Freeform(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    ui.wrangler.display_transformation(custom)
    custom.input_.value = f"{name}.T"  # labels 0, 1, ... again
    custom.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [custom]
    assert list(ui.fk.get_current_df().columns) == ["index", "0"]
    assert_export_rebuilds(ui.fk, original, name)
