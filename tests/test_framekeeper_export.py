import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from framekeeper_fakes import FakeStep, FakeWrangler, Recorder, add_column_code, run_step
from vireolib.config import set_option
from vireolib.framekeeper import Framekeeper, remove_html_tags
from vireolib.helper import DF_NEW, DF_OLD


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3]})


@pytest.fixture
def fk(df):
    return Framekeeper(df, {"df": df}, df_name="df")


def test_export_without_steps(df, fk):
    assert fk.get_transformations_code() == ""
    untidy = pd.DataFrame([[1, 2]], columns=["a", "a"])
    assert Framekeeper(untidy, {"raw": untidy}).get_transformations_code() == "raw.columns = ['a', 'a_2']\n"


def test_export_with_and_without_descriptions(df, fk):
    first = run_step(fk, add_column_code("b", 1), description="Add <b>b</b>")
    fk.update_transformation(first)
    second = run_step(fk, f"{DF_NEW} = {DF_OLD}.head(2)\n", new_df_name="small", description="Head")
    fk.update_transformation(second)

    set_option("global.export_transformation_descriptions", False)
    plain = fk.get_transformations_code()
    assert plain == "df = df.assign(**{'b': 1})\nsmall = df.head(2)\n\n"

    set_option("global.export_transformation_descriptions", True)
    described = fk.get_transformations_code()
    assert described == (
        "# Step: Add b\ndf = df.assign(**{'b': 1})\n\n"
        "# Step: Head\nsmall = df.head(2)\n\n\n"
    )
    namespace = {"df": df.copy(), "pd": pd}
    exec(described, namespace)
    assert_frame_equal(namespace["small"], fk.get_current_df())


def test_descriptions_cannot_inject_code(df, fk):
    hostile = "Step\nimport os; os.environ['HACKED'] = '1'\r__import__('sys').exit(3)\n<b>x</b>"
    fk.update_transformation(run_step(fk, add_column_code("b", 1), description=hostile))
    code = fk.get_transformations_code()
    assert code.startswith(
        "# Step: Step\n# import os; os.environ['HACKED'] = '1'\n# __import__('sys').exit(3)\n# x\n"
    )
    namespace = {"df": df.copy(), "pd": pd}
    exec(code, namespace)  # would raise SystemExit if the description escaped its comment
    assert "os" not in namespace


def test_step_comments_show_escaped_data_as_plain_text(df, fk):
    description = "Change <b>&#x27;&lt;col&gt;&#x27;</b> to int&#10;import os"
    fk.update_transformation(run_step(fk, add_column_code("b", 1), description=description))
    code = fk.get_transformations_code()
    assert code.startswith("# Step: Change '<col>' to int\n# import os\n")
    namespace = {"df": df.copy(), "pd": pd}
    exec(code, namespace)
    assert "os" not in namespace


@pytest.mark.parametrize(
    "label, comment",
    [("a\x00b", "# Step: Cast a\\x00b\n"), ("a\udcffb", "# Step: Cast a\\udcffb\n")],
    ids=["nul", "lone surrogate"],
)
def test_labels_python_source_cannot_hold_are_escaped_in_step_comments(label, comment):
    # labels held as objects: pandas 3's text held by pyarrow cannot hold a lone surrogate
    df = pd.DataFrame([[1], [2], [3]], columns=pd.Index(["a"], dtype=object))
    fk = Framekeeper(df, {"df": df}, df_name="df")
    # a column label from messy data ends up in the step's description
    fk.update_transformation(run_step(fk, add_column_code(label, 1), description=f"Cast {label}"))
    code = fk.get_transformations_code()
    assert code.startswith(comment)
    namespace = {"df": df.copy(), "pd": pd}
    exec(code, namespace)
    assert_frame_equal(namespace["df"], fk.get_current_df())


def test_empty_description_gives_an_empty_step_comment(df, fk):
    fk.update_transformation(FakeStep(df, code="df2 = df", description=""))
    assert fk.get_transformations_code() == "# Step: \ndf2 = df\n\n"


def test_undone_steps_are_absent_and_released_steps_present(df):
    set_option("global.undo_levels", 0)
    set_option("global.export_transformation_descriptions", False)
    fk = Framekeeper(df, {"df": df}, df_name="df")
    for name in "bcd":
        fk.update_transformation(run_step(fk, add_column_code(name, 1)))
    full = fk.get_transformations_code()
    assert [s.result["result_df"] is None for s in fk.transformations] == [True, True, False]
    assert full.count("assign") == 3
    fk.undo()  # refused: the frame before the last step was released
    assert fk.get_transformations_code() == full
    set_option("global.undo_levels", 5)
    fk = Framekeeper(df, {"df": df}, df_name="df")
    for name in "bc":
        fk.update_transformation(run_step(fk, add_column_code(name, 1)))
    fk.undo()
    assert fk.get_transformations_code() == "df = df.assign(**{'b': 1})\n"
    fk.redo()
    assert fk.get_transformations_code().count("assign") == 2


@pytest.mark.parametrize(
    "raw, cleaned",
    [
        ("<b>bold</b> text", "bold text"),
        ("a < b > c", "a  c"),
        ("a < b", "a < b"),
        ("<b\n>x", "<b\n>x"),
        ("&lt;kept&gt;", "&lt;kept&gt;"),
    ],
)
def test_remove_html_tags(raw, cleaned):
    assert remove_html_tags(raw) == cleaned


# ------------------------------------------------------- live code export ---


def _registered(fk):
    events = Recorder()
    wrangler = FakeWrangler(events)
    fk.register_wrangler(wrangler)
    return wrangler.grid.messages


def test_live_message_fields(df):
    fk = Framekeeper(df, {"df": df}, setup_code="import pandas as pd", df_name="df", initial_user_code="old()")
    messages = _registered(fk)
    fk.update_live_code_export()
    assert messages[-1] == {"type": "vro_live_code_export", "code_export": "import pandas as pd\ndf",
                            "initial_user_code": "old()"}
    assert list(messages[-1]) == ["type", "code_export", "initial_user_code"]

    fk.update_transformation(run_step(fk, add_column_code("b", 1), new_df_name="df2", description="B"))
    assert messages[-1]["code_export"] == "import pandas as pd\n# Step: B\ndf2 = df.assign(**{'b': 1})\n\ndf2"

    fk.set_initial_user_code(None)
    assert fk.get_initial_user_code() is None
    fk.show_live_code_export = False
    fk.update_live_code_export()
    assert messages[-1] == {"type": "vro_live_code_export", "code_export": "", "initial_user_code": None}


@pytest.mark.parametrize("setup_code, expected", [(None, ""), ("", "\ndf")])
def test_live_message_without_steps(df, setup_code, expected):
    fk = Framekeeper(df, {"df": df}, setup_code=setup_code, df_name="df")
    messages = _registered(fk)
    fk.update_live_code_export()
    assert messages[-1]["code_export"] == expected


def test_nothing_is_sent_without_wrangler_or_grid(df):
    symbols = {"df": df}
    fk = Framekeeper(df, symbols, df_name="df")
    step = run_step(fk, add_column_code("b", 1), new_df_name="df2")
    fk.update_transformation(step)  # no wrangler: namespace still updated
    assert fk._live_export_source("df2", symbols["df2"]) is step.result["result_df"]
    fk.register_wrangler(FakeWrangler(Recorder(), with_grid=False))
    fk.update_live_code_export()  # not rendered yet: skipped


def test_user_namespace_follows_the_history(df):
    symbols = {"df": df}
    fk = Framekeeper(df, symbols, df_name="df")
    a = run_step(fk, add_column_code("b", 1), new_df_name="df2")
    fk.update_transformation(a)
    b = run_step(fk, add_column_code("c", 1), new_df_name="df2")
    fk.update_transformation(b)
    assert fk._live_export_source("df2", symbols["df2"]) is b.result["result_df"]
    assert symbols["df"] is df

    fk.undo()
    fk.undo()
    # all undone: the starting frame is bound again; df2 keeps the frame of
    # the last update that bound it (the first step, after the first undo)
    assert symbols["df"] is df and fk._live_export_source("df2", symbols["df2"]) is a.result["result_df"]

    fk.redo()
    fk.show_live_code_export = False
    symbols["df"] = "changed"
    fk.update_live_code_export()
    assert symbols["df"] is df


def test_released_frames_never_overwrite_user_variables(df):
    set_option("global.undo_levels", 0)
    symbols = {"df": df}
    fk = Framekeeper(df, symbols, df_name="df")
    first = run_step(fk, add_column_code("b", 1), new_df_name="first")
    fk.update_transformation(first)
    fk.update_transformation(run_step(fk, add_column_code("c", 1), new_df_name="second"))
    assert first.result["result_df"] is None
    # the variable keeps the frame it was bound to while it was held
    assert isinstance(symbols["first"], pd.DataFrame)
    assert list(symbols["first"].columns) == ["a", "b"]


def test_user_imported_compares_identity(df):
    import json

    fk = Framekeeper(df, {"df": df, "json": json, "numbers": [1, 2]}, df_name="df")
    assert fk.user_imported(json) is True
    assert fk.user_imported([1, 2]) is False


def test_symbols_with_masked_df(df, fk):
    masked = fk.get_symbols_with_masked_df()
    assert masked["df"] is fk.df and masked is not fk.symbols
    other = pd.DataFrame({"z": [0]})
    assert fk.get_symbols_with_masked_df(other)["df"] is other
    assert fk.symbols["df"] is df


def test_preview_selection_travels_with_the_last_step(df, fk):
    fk.set_preview_columns_selection("initial")
    step = run_step(fk, add_column_code("b", 1))
    step.result["preview_columns_selection"] = fk.get_preview_columns_selection()
    fk.update_transformation(step)
    fk.set_preview_columns_selection("after step")
    assert step.result["preview_columns_selection"] == "after step"
    fk.undo()
    assert fk.get_preview_columns_selection() == "initial"
    fk.redo()
    assert fk.get_preview_columns_selection() == "after step"
