"""The searchable multi-choice box and the preview column chooser."""
import pandas as pd
import pytest

from vireolib.widget_combinations import TempColumnsSelector
from vireolib.widgets import FocusPoint, Multiselect


class Marker:
    """A value without a usable truth value for ==, like a DataFrame."""

    def __eq__(self, other):
        raise ValueError("ambiguous")


OPTIONS = [
    {"label": "Filter rows", "value": int, "description": "Select rows based on a condition"},
    {"label": "Sort rows", "value": str, "description": "Sort by columns"},
    {"label": "Odd one", "value": Marker(), "description": "holds a value without =="},
]


def test_values_are_python_objects_mapped_by_position():
    changes = []
    box = Multiselect(options=OPTIONS, placeholder="Search", on_change=lambda b: changes.append(list(b.value)))
    box.choices.value = (1,)  # the browser picks the second entry
    assert box.value == [str] and changes == [[str]]
    box.value = []
    assert box.choices.value == () and changes[-1] == []
    box.value = [OPTIONS[2]["value"], int]
    assert box.choices.value == (0, 2)
    assert len(changes) == 3  # one call per change


def test_the_value_holds_only_offered_choices_and_new_options_drop_the_others():
    changes = []
    box = Multiselect(options=["a", "b", "c"], value=["c", "a"], on_change=lambda b: changes.append(list(b.value)))
    box.options = ["c", "a", "d"]
    assert box.value == ["c", "a"] and changes == []  # all still offered: no change
    box.options = [("label of a", "a"), "d"]
    assert box.value == ["a"] and changes == [["a"]] and box.choices.value == (0,)
    box.value = [None, "d", "gone"]  # the value holds only what the options offer
    assert box.value == ["d"] and box.choices.value == (1,)


def test_search_narrows_the_list_and_keeps_hidden_choices():
    box = Multiselect(options=OPTIONS)
    box.value = [int]
    box.search_input.value = "sort by"
    assert [text for text, _ in box.choices.options] == ["Sort rows \u2014 Sort by columns"]
    box.choices.value = (1,)
    assert box.value == [int, str]  # the hidden choice stays
    box.search_input.value = ""
    assert box.choices.value == (0, 1)


def test_enter_in_the_search_field_chooses_the_first_match():
    changes = []
    box = Multiselect(options=OPTIONS, on_change=lambda b: changes.append(list(b.value)))
    box.search_input.value = "sort"
    box.search_input._handle_custom_msg({"event": "submit"}, [])  # what the browser sends on Enter
    assert box.value == [str] and changes == [[str]] and box.search_input.value == ""
    box.search_input.value = "no such words"
    box.choose_first_match()  # nothing listed: nothing chosen
    assert box.value == [str] and len(changes) == 1


@pytest.mark.parametrize(
    "arrived, held_back, left",
    [
        ("s", "sort", ""),  # the last keys held back: Enter is for "sort", not "s"
        ("", "sort", ""),  # nothing of the text has arrived yet
        ("s", "sortfil", "fil"),  # typed on after Enter: that stays in the field
        ("sort", None, ""),  # the text came first, as when typed slowly
    ],
)
def test_enter_acts_on_the_text_it_carries_before_that_text_arrives(arrived, held_back, left):
    """The browser holds back a change of the text while an earlier one is with
    the kernel but sends Enter at once, with the text on screen: the kernel
    chooses for that text and takes the late change for what it is."""
    box = Multiselect(options=OPTIONS)
    field = box.search_input
    field.set_state({"value": arrived})
    field._handle_custom_msg({"event": "submit", "text": "sort"}, [])
    assert box.value == [str] and field.value == ""
    if held_back is not None:
        field.set_state({"value": held_back})
    assert field.value == left and box.value == [str]
    field.set_state({"value": "sort"})  # later typing is typing again
    assert field.value == "sort" and len(box.choices.options) == 1


def click(box, version, index):
    """What the browser sends when the user clicks in the list it shows: the
    version of that list and the positions selected in it."""
    box.choices._handle_custom_msg({"event": "choose", "version": version, "index": index}, [])


@pytest.mark.parametrize(
    "chosen, typed, index, value",
    [
        ([], "sort", [0], [int]),             # the entry clicked, though the narrowed list hides it now
        ([], "sort", [2], [OPTIONS[2]["value"]]),  # past the end of the narrowed list
        ([], "", [1], [str]),                 # the list did not change
        ([int, str], "filter", [0], [int]),   # unselected in the list clicked in: dropped
        ([str], "filter", [0, 2], [int, OPTIONS[2]["value"]]),
    ],
)
def test_a_click_chooses_the_entries_of_the_list_clicked_in(chosen, typed, index, value):
    box = Multiselect(options=OPTIONS, value=chosen)
    shown = box.choices.list_version  # the full list on screen
    box.search_input.value = typed    # the narrowed list reaches the kernel first
    click(box, shown, index)
    assert box.value == value


@pytest.mark.parametrize(
    "version, index",
    [("unknown", [0]), ("shown", [3]), ("shown", [-1]), ("shown", 0), ("shown", [True]), ("shown", ["0"]),
     (None, [0]), ("before new options", [0])],
)
def test_a_click_that_names_no_entry_chooses_nothing(version, index):
    box = Multiselect(options=OPTIONS, value=[str])
    sent = []
    box.choices.send = sent.append
    versions = {"unknown": 10**6, "shown": box.choices.list_version, None: None,
                "before new options": box.choices.list_version}
    if version == "before new options":
        box.options = list(reversed(OPTIONS))  # the same entries at other places
    box.search_input.value = "rows"
    click(box, versions[version], index)
    assert box.value == [str]
    # the browser draws the kernel's choice again in place of the click
    assert sent == [{"event": "chosen"}]


def test_focus_point_is_a_focusable_widget():
    point = FocusPoint()
    point.focus()  # sends the focus request; no error without a front end
    assert "vireolib-focus-point" in point._dom_classes
    # drawn by the package's own view, which follows a focus request only
    # while the user has not moved on (tested in the browser)
    state = point.get_state()
    assert (state["_view_module"], state["_view_name"]) == ("vireolib", "VroFocusPointView")


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1], "b": [2], "c": [3]})


@pytest.mark.parametrize(
    "selection, value, stored",
    [(None, [0, 1, 2], None), (["c", "a"], [0, 2], ["a", "c"]),
     (["c", "gone"], [2], ["c"]),       # a removed column is dropped
     (["gone"], [0, 1, 2], None),       # nothing left: the default again
     (42, [0, 1, 2], None)],            # not a collection at all
)
def test_column_selector_restores_a_stored_selection(df, selection, value, stored):
    selector = TempColumnsSelector(df=df, selection=selection)
    assert selector.value == value and selector.get_selection() == stored


def test_column_selector_choice_and_wide_frames(df):
    selector = TempColumnsSelector(df=df)
    selector.multiselect.value = [1]
    assert selector.value == [1] and selector.get_selection() == ["b"]
    assert selector.toggle.description == "1 of 3 columns"
    wide = pd.DataFrame([range(150)], columns=[f"c{i}" for i in range(150)])
    first_and_last = TempColumnsSelector(df=wide, show_all_columns=False, show_first_and_last=True)
    assert first_and_last.value == list(range(50)) + list(range(100, 150))
    assert TempColumnsSelector(df=wide, show_all_columns=True).value == list(range(150))
