"""Suggestions for text selected in a grid cell: opened by the wrangler's grid
message, each suggestion opens its preset string form on the side window,
and the executed step's exported code rebuilds the frame."""
import ast
import warnings

import pandas as pd
import pytest

from vireolib.transformation_plugins import FindAndReplaceText, SplitString
from vireolib.views.suggest_string_manipulation import SuggestStringManipulation

from column_kinds import ARROW_KINDS, ROWS
from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter
from wrangler_support import make_ui, wrangler_env  # noqa: F401

HOSTILE_COLUMN = "a'b\"c\\d\n<script>x</script>"


def select(ui, column_index, text):
    ui.wrangler.create_vireo_callback_handler()(
        {"type": "vro_cell_text_selection", "column_index": column_index, "selected_text": text}
    )


def stack(ui):
    return ui.wrangler.side_window_outlet._view_stack


def shown(ui):
    """The suggestion view on top of the side window, its content's widgets
    and its two buttons (split, replace)."""
    entry = stack(ui)[-1]
    view = entry["view"]
    assert isinstance(view, SuggestStringManipulation)
    children = list(entry["content"].children)
    buttons = [w for w in children if getattr(w, "description", None)]
    return view, entry, children, buttons


def html_of(children):
    return "".join(getattr(w, "value", "") for w in children if isinstance(getattr(w, "value", None), str))


def execute_and_check_export(ui, original, form, statements):
    """Execute the form as a step; the exported code has exactly
    `statements` statements of its own and rebuilds the frame from the
    original one."""
    steps = len(ui.fk.transformations)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        form.execute()
    assert ui.fk.transformations[-1] is form and len(ui.fk.transformations) == steps + 1
    code = ui.fk.get_transformations_code()
    # the selection and the labels are literals: no statement was smuggled in
    assert len(ast.parse(code).body) == statements
    namespace = {"pd": pd, "df": original.copy()}
    exec(code, namespace)  # noqa: S102
    pd.testing.assert_frame_equal(namespace["df"], ui.fk.get_current_df())
    return ui.fk.get_current_df()


# ---------------------------------------------------------------- the view
def test_text_selection_opens_the_suggestions_in_the_side_window(wrangler_env):
    ui = make_ui()
    select(ui, 2, "b")
    view, entry, children, (split_button, replace_button) = shown(ui)
    assert entry["title"] == "Suggested manipulations"
    assert ui.wrangler.side_window_outlet.is_visible() and view.is_displayed()
    assert (view.column, view.selected_text, view.framekeeper) == ("text", "b", ui.fk)
    assert split_button.description == "Split column at this text"
    assert replace_button.description == "Replace this text"
    # a second selection goes on top of the first
    select(ui, 2, "c")
    assert [e["view"].selected_text for e in stack(ui)] == ["b", "c"]


@pytest.mark.parametrize("text", ["'\"); import os #", "<i>x</i>", "<script>alert(1)</script>", "a & b"])
def test_labels_and_selected_texts_are_escaped_in_the_view(wrangler_env, text):
    import html

    label = "<i>c</i>"
    ui = make_ui(pd.DataFrame({"n": [1], label: [f"x{text}y"]}))
    select(ui, 2, text)
    _, _, children, _ = shown(ui)
    page = html_of(children)
    assert html.escape(text) in page and html.escape(label) in page
    assert text not in page and label not in page


def test_an_empty_selection_offers_nothing(wrangler_env):
    ui = make_ui()
    select(ui, 2, "")
    _, _, children, buttons = shown(ui)
    assert buttons == []
    (notice,) = children
    assert "vireolib-notification-info" in notice._dom_classes and "<b>text</b>" in notice.value


# ------------------------------------------------------------- suggestions
# selected texts with quotes, code, markup, regular-expression characters,
# blanks, backslashes and line breaks
SELECTIONS = ["'\"); import os #", "<b>", ".", " ", "a\\b", "\n", "(x|y)*", "é ü"]


def frame_with(text, column="words"):
    return pd.DataFrame({
        "n": [1, 2, 3],
        column: [f"left{text}right", "plain", f"1{text}2{text}3"],
    })


@pytest.mark.parametrize("column", ["words", HOSTILE_COLUMN])
@pytest.mark.parametrize("text", SELECTIONS)
def test_split_column_at_the_selected_text(wrangler_env, text, column):
    original = frame_with(text, column)
    ui = make_ui(original)
    select(ui, 2, text)
    suggestions, _, _, (split_button, _) = shown(ui)
    split_button.click()
    form = stack(ui)[-1]["view"]
    assert isinstance(form, SplitString) and form.framekeeper is ui.fk
    assert form.kwargs == {"parent_tabs": ui.tab_section}
    assert (form.column_input.value, form.pattern_input.value) == (column, text)
    assert form.use_regular_expression.value is False
    assert "vireolib-focus-after-init" not in form.column_input._dom_classes  # the column is chosen already
    result = execute_and_check_export(ui, original, form, statements=1)
    expected = original[column].str.split(text, regex=False, expand=True)
    for position in range(expected.shape[1]):
        assert result[f"{column}_{position}"].tolist() == expected[position].tolist()
    assert result[f"{column}_0"].tolist() == ["left", "plain", "1"]
    # Back returns to the suggestions, which still work
    ui.wrangler.side_window_outlet._go_back()
    assert suggestions.is_displayed()


@pytest.mark.parametrize("column", ["words", HOSTILE_COLUMN])
@pytest.mark.parametrize("text", SELECTIONS)
def test_replace_the_selected_text(wrangler_env, text, column):
    original = frame_with(text, column)
    ui = make_ui(original)
    select(ui, 2, text)
    _, _, _, (_, replace_button) = shown(ui)
    replace_button.click()
    form = stack(ui)[-1]["view"]
    assert isinstance(form, FindAndReplaceText) and form.kwargs == {"parent_tabs": ui.tab_section}
    assert (form.column_input.value, form.find_input.value, form.replace_input.value) == (column, text, "")
    assert form.new_column_name_input.value == column and form.use_regular_expression.value is False
    form.replace_input.value = "\\1'\""  # a replacement that looks like code and a group reference
    result = execute_and_check_export(ui, original, form, statements=1)
    assert result[column].tolist() == [s.replace(text, "\\1'\"") for s in original[column]]


# the Arrow kinds of the column table that hold texts
ARROW_TEXTS = [kind for kind in ARROW_KINDS if kind.endswith(("texts", "without pyarrow"))]


@pytest.mark.parametrize("kind", list(ARROW_KINDS))
def test_only_texts_among_the_values_that_pyarrow_holds_get_suggestions(wrangler_env, kind):
    original = pd.DataFrame({"keep": range(ROWS), "c": ARROW_KINDS[kind].array})
    ui = make_ui(original)
    select(ui, 2, "u")
    if kind not in ARROW_TEXTS:
        assert stack(ui) == []
        return
    _, _, _, (_, replace_button) = shown(ui)
    replace_button.click()
    form = stack(ui)[-1]["view"]
    form.replace_input.value = "U"
    execute_and_check_export(ui, original, form, statements=1)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, original)


def test_both_forms_push_on_the_side_window_and_back_returns(wrangler_env):
    ui = make_ui()
    select(ui, 2, "b")
    suggestions, _, _, (split_button, replace_button) = shown(ui)
    split_button.click()
    assert [type(e["view"]) for e in stack(ui)] == [SuggestStringManipulation, SplitString]
    assert not suggestions.is_displayed()
    ui.wrangler.side_window_outlet._go_back()
    assert suggestions.is_displayed()
    replace_button.click()
    assert [type(e["view"]) for e in stack(ui)] == [SuggestStringManipulation, FindAndReplaceText]


def test_the_view_works_outside_the_wrangler():
    """Made directly with a frame manager, the view opens its forms in the
    window it was made for."""
    from vireolib.framekeeper import Framekeeper
    from vireolib.helper import SideWindow

    df = pd.DataFrame({"s": ["a-b"]})
    fk = Framekeeper(df, symbols={"df": df}, df_name="df")
    window = SideWindow()
    view = SuggestStringManipulation(window, "s", "-", framekeeper=fk)
    view._open_split_string()
    form = window._view_stack[-1]["view"]
    assert isinstance(form, SplitString) and form.kwargs == {"parent_tabs": None}
    assert form.pattern_input.value == "-"
