"""List and map inputs built from one item widget class."""
from vireolib.widget_combinations import DictInput, IndentationDictItem, ListInput, SideBySideDictItem
from vireolib.widgets import Singleselect, Text


def test_list_input_adds_removes_and_filters_items():
    calls = []
    box = ListInput(header=Text(value="head"), item_class=Text,
                    item_kwargs={"placeholder": "color", "on_submit": calls.append},
                    item_is_valid=lambda value: value.startswith("#"), add_button_text="add color")
    assert box.add_button.description == "add color" and box.children[0].value == "head"
    box.items[0].value = "#fff"
    box.add_button.click()
    box.items[1].value = "red"
    box.add_button.click()
    box.items[2].value = "#000"
    assert len(box.items) == 3 and box.items[2].placeholder == "color"
    assert box.value == ["#fff", "#000"]  # the invalid item is left out
    remove = box.children[1 + 1].children[1]  # the second row's remove button
    remove.click()
    assert [item.value for item in box.items] == ["#fff", "#000"]


def test_list_input_with_a_failing_predicate():
    box = ListInput(item_class=Text, item_is_valid=lambda value: int(value) > 0)
    box.items[0].value = "x"
    assert box.value == []


def test_dict_input_maps_valid_keys_to_values():
    box = DictInput(item_class=IndentationDictItem, key_class=Singleselect, key_kwargs={"options": ["a", "b"]},
                    key_is_valid=lambda key: key is not None, value_class=ListInput,
                    value_kwargs={"item_class": Text})
    first = box.items[0]
    assert isinstance(first, IndentationDictItem)
    first.key_widget.value = "a"
    first.value_widget.items[0].value = "x"
    box.add_button.click()  # an entry without a key is left out
    assert box.value == {"a": ["x"]}
    box.add_button.click()
    box.items[2].key_widget.value = "a"
    assert box.value == {"a": [""]}  # the later entry of a key counts
    box.items[2].children[0].children[1].click()  # its remove button
    assert box.value == {"a": ["x"]} and len(box.items) == 2


def test_side_by_side_items():
    box = DictInput(key_class=Text, value_class=Text)
    item = box.items[0]
    assert isinstance(item, SideBySideDictItem)
    item.key_widget.value, item.value_widget.value = "k", "v"
    assert box.value == {"k": "v"}
    item.children[2].click()
    assert box.items == [] and box.value == {}
