"""The package's text input, tab head, browser check and focus box."""
import pytest

from vireolib.widgets import BrowserCheck, Tab, Text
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
