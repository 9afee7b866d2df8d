import pandas as pd
import pytest

import vireolib.framekeeper as framekeeper_module
from framekeeper_fakes import FakeStep, FakeTabSection, FakeWrangler, Recorder, RecordingNamespace, run_step
from vireolib.framekeeper import LAST_LIST_ITEM, Framekeeper
from vireolib.helper import DF_NEW, DF_OLD


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


def test_module_top_level():
    assert LAST_LIST_ITEM == -1
    for name in ("re", "pd", "widgets", "DF_OLD", "DF_NEW", "replace_code_placeholder", "log_action",
                 "guess_dataframe_name", "Button", "get_option", "updates_live_code_export",
                 "remove_html_tags"):
        assert hasattr(framekeeper_module, name), name
    assert framekeeper_module.remove_html_tags.__doc__ == "Remove HTML tags of a string."


@pytest.mark.parametrize("given, stored", [(None, ""), ("", ""), ("df = load()", "df = load()")])
def test_initial_user_code(df, given, stored):
    assert Framekeeper(df, {"df": df}, initial_user_code=given)._initial_user_code == stored


@pytest.mark.parametrize(
    "given, stored", [(None, ""), ("  \n import pandas as pd \n\n", "import pandas as pd\n"), ("", "\n")]
)
def test_setup_code(df, given, stored):
    assert Framekeeper(df, {"df": df}, setup_code=given)._setup_code == stored


def test_options_are_read_once_at_construction(df):
    from vireolib.config import set_option

    set_option("global.undo_levels", 7)
    set_option("global.show_live_code_export", False)
    fk = Framekeeper(df, {"df": df})
    set_option("global.undo_levels", 1)
    assert (fk.undo_levels, fk.show_live_code_export) == (7, False)


def test_empty_symbols_take_the_user_namespace(df, monkeypatch):
    user_ns = {"mine": df}
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: user_ns)
    for fk in (Framekeeper(df), Framekeeper(df, {})):
        assert fk.symbols is user_ns
        assert fk._original_df_name == "mine"
    own = {"other": 1}
    assert Framekeeper(df, own).symbols is own


def test_default_symbols_are_never_written(df, monkeypatch):
    user_ns = {}
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: user_ns)
    fk = Framekeeper(df, df_name="df")
    fk.update_live_code_export()
    assert user_ns == {"df": df}
    # the shared default is still empty: the next manager asks for the namespace again
    assert Framekeeper(df, df_name="x").symbols is user_ns


def test_name_is_guessed_from_the_callers_object_even_when_normalised():
    series = pd.Series([1, 2], name="v")
    frame = pd.DataFrame({"a": [1]}, index=pd.Index([5], name="id"))
    namespace = {"sales": series, "orders": frame}
    assert Framekeeper(series, namespace)._original_df_name == "sales"
    assert Framekeeper(frame, namespace)._original_df_name == "orders"


def test_unbound_frame_gets_a_fresh_name(df):
    namespace = {"df": pd.DataFrame(), "df1": 1, "x": 2}
    name = Framekeeper(df, namespace)._original_df_name
    assert name not in namespace and name.isidentifier()


def test_empty_df_name_is_kept(df, monkeypatch):
    monkeypatch.setattr(framekeeper_module, "guess_dataframe_name", lambda *a: pytest.fail("guessed"))
    assert Framekeeper(df, {"df": df}, df_name="")._original_df_name == ""


def test_constructor_arguments_by_position_and_keyword(df):
    fk = Framekeeper(df, {"q": 1}, "setup", "name", "cell")
    assert (fk._setup_code, fk._original_df_name, fk._initial_user_code) == ("setup\n", "name", "cell")
    with pytest.raises(TypeError):
        Framekeeper(df, {"q": 1}, df_name="a", **{"df_name": "b"})
    with pytest.raises(TypeError):
        Framekeeper(df, {"q": 1}, "setup", df="other")


def test_current_and_penultimate_frame_and_name(df):
    fk = Framekeeper(df, {"df": df}, df_name="df")
    assert fk.get_current_df() is fk.df and fk.get_penultimate_df() is fk.df
    assert fk.get_current_df_name() == fk.get_penultimate_df_name() == "df"
    assert fk._user_added_transformations() is False

    steps = [FakeStep(pd.DataFrame({"c": [i]}), new_df_name=f"df{i}") for i in range(3)]
    fk.update_transformation(steps[0])
    assert fk.get_current_df() is steps[0].result["result_df"]
    assert fk.get_penultimate_df() is fk.df and fk.get_penultimate_df_name() == "df"

    fk.update_transformation(steps[1])
    fk.update_transformation(steps[2])
    assert fk.get_current_df() is steps[2].result["result_df"]
    assert fk.get_current_df_name() == "df2"
    assert fk.get_penultimate_df() is steps[1].result["result_df"]
    assert fk.get_penultimate_df_name() == "df1"


def test_notification_order_and_registration(df):
    events = Recorder()
    fk = Framekeeper(df, {"df": df})
    fk._notify_df_did_change()  # nothing registered: nothing happens
    fk.register_tab_section(FakeTabSection(events))
    fk._notify_df_did_change()
    assert events == ["tab_section"]

    first, second = FakeWrangler(events), FakeWrangler(Recorder())
    fk.register_wrangler(first)
    events.clear()
    fk._notify_df_did_change()
    assert events == ["wrangler", "tab_section"]

    fk.register_wrangler(second)
    events.clear()
    fk._notify_df_did_change()
    assert events == ["tab_section"] and second.events == ["wrangler"]


def test_failing_wrangler_stops_the_notification(df):
    events = Recorder()

    class Broken:
        def df_did_change(self):
            raise ValueError("refresh failed")

    fk = Framekeeper(df, {"df": df})
    fk.register_wrangler(Broken())
    fk.register_tab_section(FakeTabSection(events))
    with pytest.raises(ValueError, match="refresh failed"):
        fk._notify_df_did_change()
    assert events == []


def test_module_globals_are_looked_up_at_call_time(df, monkeypatch):
    monkeypatch.setattr(framekeeper_module, "get_option", lambda key: {"global.undo_levels": 1}.get(key, True))
    assert Framekeeper(df, {"df": df}).undo_levels == 1


# ------------------------------------------------------- dynamic dispatch ---


def _subclass(method, body):
    return type("Custom", (Framekeeper,), {method: body})


def test_subclass_overrides_are_honoured_by_the_other_methods(df):
    events = Recorder()

    # the tidy test decides about copying in the constructor
    Strict = _subclass("_is_valid_df_index", lambda self, frame: False)
    fk = Strict(df, {"df": df})
    assert fk._did_reset_index and fk.df is not df

    # the cell text comes from the overridden export
    Fixed = _subclass("get_transformations_code", lambda self: "print('x')\n")
    fk = Fixed(df, {"df": df}, df_name="df")
    wrangler = FakeWrangler(events)
    fk.register_wrangler(wrangler)
    fk.update_transformation(run_step(fk, f"{DF_NEW} = {DF_OLD}.head(1)"))
    assert wrangler.grid.messages[-1]["code_export"] == "print('x')\ndf"

    # the decorator calls the overridden live export; undo notifies through it
    calls = []
    Counting = _subclass("update_live_code_export", lambda self: calls.append("live"))
    fk = Counting(df, {"df": df})
    fk.undo()
    fk.redo()
    assert calls == ["live", "live"]

    Noisy = _subclass("_notify_df_did_change", lambda self: calls.append("notify"))
    Noisy(df, {"df": df}).undo()
    assert calls[-1] == "notify"

    # cooperative super() reaches the compiled method
    class Super(Framekeeper):
        def get_current_df_name(self):
            return "prefix_" + super().get_current_df_name()

    fk = Super(df, {"df": df}, df_name="df")
    assert fk.get_symbols_with_masked_df()["prefix_df"] is fk.df


def test_listeners_hear_every_change_of_the_users_variables_while_they_live(df):
    import gc

    class View:
        def __init__(self, fk):
            self.fk, self.heard = fk, []
            fk.add_user_symbols_listener(self.user_symbols_did_change)

        def user_symbols_did_change(self):
            self.heard.append(self.fk.symbols["df"])

    symbols = {"df": df}
    fk = Framekeeper(df, symbols, df_name="df")
    view = View(fk)
    fk.update_transformation(run_step(fk, f"{DF_NEW} = {DF_OLD}.head(1)"))
    fk.undo()
    fk.show_live_code_export = False
    fk.redo()
    current = fk.get_current_df()
    assert [len(frame) for frame in view.heard] == [1, 3, 3]  # heard after the variables were bound
    fk.show_live_code_export = True
    fk.update_live_code_export()  # what the switch does
    assert fk._live_export_source("df", view.heard[-1]) is current
    # a view that is gone is not kept alive and no longer called
    del view
    gc.collect()
    fk.update_live_code_export()
    assert fk._user_symbols_listeners == []


# ------------------------------------------------------------ undo levels ---

@pytest.mark.parametrize("value", [-1, None, "5", 2.5, True, False])
def test_undo_levels_that_are_no_whole_number_of_zero_or_more_are_refused(value, df, monkeypatch):
    from vireolib import config
    from wrangler_support import make_ui

    with pytest.raises(ValueError, match="global.undo_levels"):
        config.set_option("global.undo_levels", value)
    assert config.get_option("global.undo_levels") == 5
    # a value that reached the store some other way is refused when a frame
    # manager reads it, before any step could fail on it
    monkeypatch.setitem(config._options, "global.undo_levels", value)
    with pytest.raises(ValueError, match="global.undo_levels"):
        make_ui(df)

