"""The package's text input, tab head, browser check and focus box."""
import pytest

from vireolib.widgets import BrowserCheck, Tab, Text, VroAutocompleteTextV0
from vireolib.widgets.focus_box import FocusBox


class Executable:
    def __init__(self):
        self.runs = 0

    def execute(self):
        self.runs += 1


@pytest.mark.parametrize("value, text", [(None, ""), (3, "3"), (2.5, "2.5"), ("abc", "abc")])
def test_text_takes_any_value_as_its_text(value, text):
    field = Text(value=value)
    assert field.value == text
    field.value = value
    assert field.value == text


def test_text_change_and_enter_handlers():
    target, changes, submits = Executable(), [], []
    field = Text(description="Name", width="lg", execute=target, on_change=changes.append,
                 on_submit=submits.append)
    assert "vireolib-width-lg" in field._dom_classes
    field.value = "x"
    assert changes == [field]
    field._handle_submit_message(field, {"event": "submit"}, [])  # Enter in the browser
    assert submits == [field] and target.runs == 1
    field._handle_submit_message(field, {"event": "other"}, [])
    assert target.runs == 1
    assert "vireolib-focus-after-init" in Text(focus_after_init=True)._dom_classes
    assert "vireolib-focus-after-init" not in field._dom_classes


def _fields(acted_on):
    """The text fields whose Enter acts, each noting in `acted_on` the text
    it acts on: the form field that executes, the field with a submit
    handler, the code field that completes names."""
    class Executes:
        def __init__(self):
            self.field = None

        def execute(self):
            acted_on.append(self.field.value)

    target = Executes()
    target.field = Text(execute=target)
    return {
        "execute": target.field,
        "on_submit": Text(on_submit=lambda field: acted_on.append(field.value)),
        "code": VroAutocompleteTextV0(on_submit=lambda field: acted_on.append(field.value)),
    }


@pytest.mark.parametrize("kind", ["execute", "on_submit", "code"])
@pytest.mark.parametrize(
    "arrived, held_back, left",
    [
        ("fig-r", "fig-r2.png", "fig-r2.png"),  # the last keys held back: Enter is for the whole name
        ("", "fig-r2.png", "fig-r2.png"),  # nothing of the text has arrived yet (a paste)
        ("fig-r", "fig-r2.png.x", "fig-r2.png.x"),  # typed on after Enter: that stays
        ("fig-r2.png", None, "fig-r2.png"),  # the text came first, as when typed slowly
    ],
)
def test_enter_acts_on_the_text_on_screen_before_that_text_arrives(kind, arrived, held_back, left):
    """The browser holds back a change of the text while an earlier one is with
    the kernel but sends Enter at once, with the text on screen: the field acts
    on that text, and its late copy acts on nothing again."""
    acted_on, changes = [], []
    field = _fields(acted_on)[kind]
    field.set_state({"value": arrived})
    field.on_change(lambda f: changes.append(f.value))
    field._handle_custom_msg({"event": "submit", "text": "fig-r2.png"}, [])
    assert acted_on == ["fig-r2.png"] and field.value == "fig-r2.png"
    if held_back is not None:
        field.set_state({"value": held_back})
    assert field.value == left and acted_on == ["fig-r2.png"]
    # the text changed once for Enter, and again only by what was typed after it
    assert changes == ["fig-r2.png"] * (arrived != "fig-r2.png") + [left] * (left != "fig-r2.png")


def test_a_late_copy_leaves_what_enter_did_to_the_field():
    """A field that Enter empties stays empty when the late copy of the text
    it acted on arrives; what was typed after Enter stays."""
    acted_on = []

    def take(field):
        acted_on.append(field.value)
        field.value = ""

    field = Text(on_submit=take)
    field.set_state({"value": "s"})
    field._handle_custom_msg({"event": "submit", "text": "sort"}, [])
    field.set_state({"value": "sortfil"})
    assert acted_on == ["sort"] and field.value == "fil"
    field.set_state({"value": "sort"})  # later typing is typing again
    assert field.value == "sort" and acted_on == ["sort"]


@pytest.mark.parametrize("closable", [True, False])
def test_tab_title_click_and_close_control(closable):
    tab = Tab(closable=closable)
    clicks, closes = [], []
    tab.on_click(clicks.append)
    tab.on_close(closes.append)
    tab.title = "Data"
    assert tab.title_button.description == "Data"
    tab.title_button.click()
    assert clicks == [tab]
    if closable:
        tab.close_button.click()
        assert closes == [tab]
    else:
        assert tab.close_button is None and list(tab.children) == [tab.title_button]


def test_browser_check_and_focus_box():
    check = BrowserCheck("section")
    assert "vireolib-browser-check" in check._dom_classes and check.tab_section == "section"
    box = FocusBox([check])
    assert box.children == (check,) and "vireolib-focus-box" in box._dom_classes
