"""Code export view: empty and non-empty code, the copy button and its usage
log, the text area, step descriptions, and the wrangler's Export button."""
import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib._environment as env
from vireolib import config
from vireolib.helper import DF_NEW, DF_OLD, Transformation
from vireolib.views import ScribeView
from vireolib.views import scribe
from vireolib.widgets.clipboard import CopyButton

from vro_testing import RecordingOutlet, make_framekeeper
from wrangler_support import make_ui, wrangler_env  # noqa: F401

EMPTY_MESSAGE = "Currently, there is no code to export. Please add some transformations"
HOSTILE = "it's \"<script>alert(1)</script>\"\\\n"


@pytest.fixture(autouse=True)
def _direct_execution():
    env.DEACTIVATE_ASYNC_CALLS = True


class AddConstant(Transformation):
    """Adds a column named `label` holding `text`."""

    label = "added"
    text = "x"

    def render(self):
        self.set_content(widgets.HTML("adds a column"))

    def get_description(self):
        return "<b>Add</b> a column"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(**{{{self.label!r}: {self.text!r}}})"


def add_step(fk, label="added", text="x"):
    step = AddConstant(framekeeper=fk)
    step.label, step.text = label, text
    step.execute()
    return step


def rendered(fk):
    view = ScribeView(framekeeper=fk)
    outlet = RecordingOutlet()
    view.render_in(outlet)
    return view, outlet


def test_the_package_uses_the_compiled_view():
    assert ScribeView is scribe.ScribeView
    assert ScribeView.__doc__ == "A view to export the current transformations code"
    assert ScribeView.__mro__[1].__name__ == "Viewable"


def test_no_code_shows_only_the_message():
    df = pd.DataFrame({"a": [1, 2]})
    view, outlet = rendered(make_framekeeper(df))
    assert view.code == "" and outlet.title == "Export code"
    (message,) = outlet.content.children
    assert isinstance(message, widgets.HTML) and message.value == EMPTY_MESSAGE
    # the button and the area exist, unshown
    assert isinstance(view.copy_button, CopyButton) and isinstance(view.textarea, widgets.Textarea)


@pytest.mark.parametrize("with_descriptions", [True, False])
def test_code_of_all_steps_in_the_area_and_on_the_button(with_descriptions):
    config.set_option("global.export_transformation_descriptions", with_descriptions)
    original = pd.DataFrame({"a": [1, 2]})
    fk = make_framekeeper(original)
    add_step(fk, "first")
    add_step(fk, HOSTILE, HOSTILE)
    view, outlet = rendered(fk)

    assert view.code == fk.get_transformations_code() != ""
    assert ("# Step: Add a column" in view.code) is with_descriptions
    assert list(outlet.content.children) == [view.copy_button, view.textarea]
    assert view.copy_button.copy_string == view.code and "vireolib-copy-button-primary" in view.copy_button._dom_classes
    assert view.textarea.value == view.code and view.textarea.layout.width == "auto"
    assert "vireolib-code-export" in view.textarea._dom_classes

    namespace = {"df": original.copy()}
    exec(view.textarea.value, namespace)  # noqa: S102 - the exported code runs as it stands
    pd.testing.assert_frame_equal(namespace["df"], fk.get_current_df())
    assert list(namespace["df"][HOSTILE]) == [HOSTILE, HOSTILE]


def test_normalised_frame_without_steps_has_code():
    df = pd.DataFrame({1: [1, 2]}, index=pd.Index([5, 6], name="key"))
    fk = make_framekeeper(df)
    view, outlet = rendered(fk)
    assert view.code != ""
    assert list(outlet.content.children) == [view.copy_button, view.textarea]


def test_each_click_logs_once_and_copies_the_rendered_code(monkeypatch):
    logs = []
    monkeypatch.setattr(scribe, "log_action", lambda *args: logs.append(args) or "logged")
    df = pd.DataFrame({"a": [1]})
    fk = make_framekeeper(df)
    add_step(fk)
    view, _ = rendered(fk)
    code = view.code
    view.textarea.value = "edited by the user"
    for ok in (True, False):  # what the browser reports after each click
        view.copy_button._handle_copy_msg(view.copy_button, {"event": "copied", "ok": ok})
    assert logs == [("export", view, "click copy code")] * 2
    assert view.copy_button.copy_string == code


def test_rendering_again_shows_the_current_code():
    df = pd.DataFrame({"a": [1]})
    fk = make_framekeeper(df)
    view, outlet = rendered(fk)
    add_step(fk)
    assert view.code == ""  # no change notification reaches the view
    view.render()
    assert view.code == fk.get_transformations_code() != ""
    assert list(outlet.content.children) == [view.copy_button, view.textarea]


def test_failure_of_the_frame_manager_propagates():
    df = pd.DataFrame({"a": [1]})
    fk = make_framekeeper(df)

    def broken():
        raise RuntimeError("no code")

    fk.get_transformations_code = broken
    with pytest.raises(RuntimeError, match="no code"):
        rendered(fk)


def test_export_button_of_the_wrangler_shows_the_code(wrangler_env):
    ui = make_ui(pd.DataFrame({"a": [1, 2]}))
    ui.step("b")
    ui.line.export_button.click()
    side = ui.wrangler.side_window_outlet
    entry = side._view_stack[-1]
    view = entry["view"]
    assert isinstance(view, ScribeView) and view.framekeeper is ui.fk
    assert side.is_visible()
    assert view.textarea in list(entry["content"].children)
    assert view.code == ui.fk.get_transformations_code() and "b" in view.code
