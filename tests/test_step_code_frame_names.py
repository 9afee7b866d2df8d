"""The code of every generated step works whatever the frame is called: no
name of its own (a temporary, a loop variable, a lambda's parameter, `pd`, a
builtin) meets the frame's name, in the step and in the exported code."""
import pandas as pd
import pytest

from vireolib.helper import DF_NEW, DF_OLD, keep_apart_from_frames, wait_for_asynchronous_calls
from vireolib.transformation_plugins import masskind as mk
from vireolib.transformation_plugins import textsmith as ts
from vireolib.transformations import freeform as ff
from vireolib.transformations import kindshift as ks

from vro_testing import assert_export_rebuilds, assert_export_rebuilds_in_a_fresh_interpreter
from wrangler_support import UI, make_ui, wrangler_env, wrangler_worker  # noqa: F401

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


# the frames that the cases of a step compare with, each made (and checked) once per test process
_MADE_ONCE = {}


def made_once(key, make):
    """A copy of `make()`, called for `key` once per test process."""
    if key not in _MADE_ONCE:
        _MADE_ONCE[key] = make()
    return _MADE_ONCE[key].copy()


def step_under_df(step, started):
    """`run_step("df", step, started)`, made once per test process."""
    return made_once(("run_step", step), lambda: run_step("df", step, started))


@pytest.mark.shares("cases")
@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("step", list(STEPS))
def test_the_frame_may_have_any_name(step, name, wrangler_worker):  # noqa: F811
    expected = step_under_df(step, wrangler_worker)
    pd.testing.assert_frame_equal(run_step(name, step, wrangler_worker), expected)
    assert list(expected.columns[:4]) == list(FRAME.columns)


# names of the user's namespace that the code of a step would bind or read
USERS_OWN = {"column_name": "mine", "split_df": "mine", "name": "mine", "part_names": ["mine"], "frame": "mine",
             "parts": 7, "number": 7.5, "len": 3, "str": "text", "isinstance": None}


@pytest.mark.parametrize("step", list(STEPS))
def test_the_exported_step_leaves_every_name_of_the_user_as_it_was(step, wrangler_worker):  # noqa: F811
    """The loop variable of the bulk change and every temporary of a step keep
    away from the user's names (not only from the frames'): running the
    exported code leaves them bound as they were, and a builtin that the user
    holds another value under is still reached."""
    from vireolib.wrangler import create_dataframe_ui

    expected = step_under_df(step, wrangler_worker)
    symbols = {"df": FRAME.copy(), **USERS_OWN}
    ui = UI(create_dataframe_ui(symbols["df"], origin="vro.show", symbols=symbols, df_name="df"))
    open_form, fill = STEPS[step]
    form = open_form(ui)
    fill(form)
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert ui.fk.transformations == [form]
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), expected)
    namespace = {"pd": pd, "df": FRAME.copy(), **USERS_OWN}
    exec(ui.fk.get_transformations_code(), namespace)  # noqa: S102
    pd.testing.assert_frame_equal(namespace["df"], expected)
    assert {name: namespace[name] for name in USERS_OWN} == USERS_OWN, ui.fk.get_transformations_code()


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


def test_names_inside_f_strings_are_changed_too():
    code = (f"{DF_OLD}['a'] = f'{{{{pd}}}} {{pd.__name__!r:>{{len(str(pd))}}}} {{\"pd\"}}' + "
            f"f\"\"\"{{len(\n  pd.__name__)}}\"\"\"")
    assert keep_apart_from_frames(code, ["pd", "len"]) == (
        "import pandas\nfrom builtins import len as len_1\n"
        f"{DF_OLD}['a'] = f'{{{{pd}}}} {{pandas.__name__!r:>{{len_1(str(pandas))}}}} {{\"pd\"}}' + "
        f"f\"\"\"{{len_1(\n  pandas.__name__)}}\"\"\"")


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


@pytest.mark.parametrize("frame", list(UNTIDY))
def test_normalisation_code_reaches_the_builtins_the_users_names_hide(frame, wrangler_worker):  # noqa: F811
    """The user holds other values under `str` and the names of the lines'
    loops: the exported normalisation still reads the builtin and leaves them."""
    from vireolib.wrangler import create_dataframe_ui

    original = UNTIDY[frame]
    users = {"str": "text", "column": 1, "index": "mine", "pd": pd}
    symbols = {"df": original.copy(), **users}
    ui = UI(create_dataframe_ui(symbols["df"], origin="vro.show", symbols=symbols, df_name="df"))
    code = ui.fk.get_transformations_code()
    assert code.strip()
    namespace = {"df": original.copy(), **users}
    exec(code, namespace)  # noqa: S102
    pd.testing.assert_frame_equal(namespace["df"], ui.fk.get_current_df())
    assert {name: namespace[name] for name in users} == users, code


@pytest.mark.parametrize("name", ["str", "index", "pd"])
def test_normalisation_code_reaches_what_an_earlier_frame_is_called(name, wrangler_worker):  # noqa: F811
    original = pd.DataFrame({"a": ["b"]}, index=pd.Index([7], name="index"))
    ui = make_ui(original.copy())
    # the last frame has the labels 0 and "index" again
    _custom_code_steps(ui, wrangler_worker, ("df.copy()", name), (f"{name}.copy()", "df2"), ("df2.T", "df3"))
    assert len(ui.fk.transformations) == 3
    assert list(ui.fk.get_current_df().columns) == ["index", "0"]
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original, "df")


def _in_place(cls, fill):
    def open_and_fill(ui):
        form = _searched(cls)(ui)
        fill(form)
        return form
    return open_and_fill


def _stepped(step):
    def open_and_fill(ui):
        open_form, fill = STEPS[step]
        form = open_form(ui)
        fill(form)
        return form
    return open_and_fill


# every form with a field for the name of the new frame, opened and filled
FORMS = {
    **{step: _stepped(step) for step in STEPS},
    "to-float": _in_place(ks.ToFloatTransformer, lambda f: f.test_set_column_name("n")),
    "custom code": _in_place(ff.Freeform, lambda f: setattr(f.input_, "value", "df.assign(b=df['n'] * 2)")),
    "column formula": _in_place(ff.ColumnFormula, lambda f: setattr(f.input_, "value", "df['b'] = df['n'] * 2")),
}


def execute_under(step, new_name, started, symbols=None):
    """The interface of FRAME (`df` among the user's `symbols`) after the
    form of `step` was executed under `new_name`, with the background worker
    on; and the user's namespace."""
    from vireolib.wrangler import create_dataframe_ui

    symbols = {"df": FRAME.copy(), **(symbols or {})}
    ui = UI(create_dataframe_ui(symbols["df"], origin="vro.show", symbols=symbols, df_name="df"))
    form = FORMS[step](ui)
    form.new_df_name_input.value = new_name
    form.execute_button.click()
    started.pop()
    wait_for_asynchronous_calls()
    return ui, form, symbols


def _custom_code_steps(ui, started, *steps):
    """Custom code steps, each `(code, new frame name)`, with the worker on."""
    for code, new_name in steps:
        form = FORMS["custom code"](ui)
        form.input_.value = code
        form.new_df_name_input.value = new_name
        form.execute_button.click()
        started.pop()
        wait_for_asynchronous_calls()


@pytest.mark.parametrize("new_name", ["class", "None", "True", "lambda"])
@pytest.mark.parametrize("step", list(FORMS))
def test_a_keyword_never_names_the_new_frame(step, new_name, wrangler_worker):  # noqa: F811
    ui, form, symbols = execute_under(step, new_name, wrangler_worker)
    notice = ui.wrangler.side_window_outlet.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert notice.value.startswith(f"The name of the new dataframe <b>{new_name}</b> is a word of Python")
    assert ui.fk.transformations == [] and form.result is None
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), FRAME)
    assert list(symbols) == ["df"]
    pd.testing.assert_frame_equal(symbols["df"], FRAME)


@pytest.mark.parametrize("typed, read", [("ｏｕｔ", "out"), ("ﬁ", "fi"), ("ｄｆ２", "df2")])
@pytest.mark.parametrize("step", list(FORMS))
def test_a_new_frame_name_is_taken_as_python_reads_it(step, typed, read, wrangler_worker):  # noqa: F811
    """Python reads a name in its NFKC form: the step's frame is bound under
    the name that its exported code binds, where the user's next cell reads it."""
    ui, form, symbols = execute_under(step, typed, wrangler_worker)
    assert ui.fk.transformations == [form]
    assert ui.fk.get_current_df_name() == read
    assert ui.fk._live_export_source(read, symbols[read]) is ui.fk.get_current_df() and typed not in symbols
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME, "df")


@pytest.mark.parametrize("step", ["custom code", "bulk-datetime"])
def test_a_new_frame_name_that_python_reads_as_a_keyword_is_refused(step, wrangler_worker):  # noqa: F811
    ui, form, symbols = execute_under(step, "ｃｌａｓｓ", wrangler_worker)
    notice = ui.wrangler.side_window_outlet.__error_modal__.children[-1]
    assert notice.value.startswith("The name of the new dataframe <b>class</b> is a word of Python")
    assert ui.fk.transformations == [] and list(symbols) == ["df"]


OTHER = pd.DataFrame({"x": [9]})


@pytest.mark.parametrize("new_name, others", [("out", {}), ("other", {"other": OTHER}), ("pd", {"pd": pd})],
                         ids=["free", "another frame", "pandas"])
@pytest.mark.parametrize("step", list(FORMS))
def test_the_step_result_is_stored_under_the_new_name(step, new_name, others, wrangler_worker):  # noqa: F811
    expected = made_once(("execute_under", step),
                         lambda: execute_under(step, "df", wrangler_worker)[0].fk.get_current_df())
    ui, form, symbols = execute_under(step, new_name, wrangler_worker, others)
    assert ui.fk.transformations == [form]
    assert ui.fk.get_current_df_name() == new_name
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), expected)
    pd.testing.assert_frame_equal(symbols["df"], FRAME)  # the user's frame stays as it was
    assert ui.fk._live_export_source(new_name, symbols[new_name]) is ui.fk.get_current_df()
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME, "df")


@pytest.mark.parametrize("name", ["pd", "len"])
@pytest.mark.parametrize("step", list(STEPS))
def test_a_later_step_reaches_what_an_earlier_frame_is_called(step, name, wrangler_worker):  # noqa: F811
    """An earlier step stored its frame under the name of a module or a
    builtin; the step after a further renaming still reaches the module or
    builtin, in the interface and in the exported code."""
    expected = step_under_df(step, wrangler_worker)
    ui = make_ui(FRAME.copy())
    _custom_code_steps(ui, wrangler_worker, ("df.copy()", name), (f"{name}.copy()", "df2"))
    form = FORMS[step](ui)
    form.execute_button.click()
    wrangler_worker.pop()
    wait_for_asynchronous_calls()
    assert len(ui.fk.transformations) == 3 and ui.fk.transformations[-1] is form
    assert ui.fk.get_current_df_name() == "df2"
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), expected)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME, "df")
