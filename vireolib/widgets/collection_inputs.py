"""Inputs for a list of values and for a map of keys to values, built from
one item widget class (a `Text`, a `Singleselect`, ...)."""
import ipywidgets as _w

from vireolib.widgets import Button, CloseButton


def _always_valid(value):
    return True


def _is_valid(predicate, value):
    try:
        return bool(predicate(value))
    except Exception:  # a predicate that fails on a value rejects it
        return False


class ListInput(_w.VBox):
    """Items made from `item_class(**item_kwargs)`, one per row with a remove
    button, and a button that adds an item.

    `value` is the list of the items' values, in item order, without the
    values that `item_is_valid` rejects.
    """

    def __init__(self, header=None, item_class=None, item_kwargs=None, item_is_valid=None,
                 add_button_text="add item", focus_after_init=False, **kwargs):
        super().__init__(**kwargs)
        from vireolib.widgets import Text

        self.add_class("vireolib-overflow-visible")
        self.header = header
        self.item_class = item_class or Text
        self.item_kwargs = dict(item_kwargs or {})
        self.item_is_valid = item_is_valid or _always_valid
        self.items = []
        self.add_button = Button(description=add_button_text, on_click=self._on_add_click)
        self._add_item(focus_after_init=focus_after_init)

    @property
    def value(self):
        values = [item.value for item in self.items]
        return [value for value in values if _is_valid(self.item_is_valid, value)]

    def _on_add_click(self, _button):
        self._add_item(focus_after_init=True)

    def _make_item(self, focus_after_init):
        kwargs = dict(self.item_kwargs)
        if focus_after_init:
            kwargs.setdefault("focus_after_init", True)
        try:
            return self.item_class(**kwargs)
        except TypeError:
            kwargs.pop("focus_after_init", None)
            return self.item_class(**kwargs)

    def _add_item(self, focus_after_init=False):
        self.items.append(self._make_item(focus_after_init))
        self._render()

    def _remove_item(self, item):
        if item in self.items:
            self.items.remove(item)
            self._render()

    def _render(self):
        rows = []
        for item in self.items:
            remove = CloseButton(on_click=lambda _button, item=item: self._remove_item(item))
            row = _w.HBox([item, remove])
            row.add_class("vireolib-overflow-visible")
            rows.append(row)
        header = [self.header] if self.header is not None else []
        self.children = header + rows + [self.add_button]


class SideBySideDictItem(_w.HBox):
    """One entry of a `DictInput`: key and value in one row."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        super().__init__([key_widget, value_widget, remove_button], **kwargs)
        self.add_class("vireolib-overflow-visible")
        self.key_widget = key_widget
        self.value_widget = value_widget


class IndentationDictItem(_w.VBox):
    """One entry of a `DictInput`: the key, and the value indented below it."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        key_row = _w.HBox([key_widget, remove_button])
        key_row.add_class("vireolib-overflow-visible")
        value_row = _w.HBox([_w.HTML(layout=_w.Layout(width="24px")), value_widget])
        value_row.add_class("vireolib-overflow-visible")
        super().__init__([key_row, value_row], **kwargs)
        self.add_class("vireolib-overflow-visible")
        self.key_widget = key_widget
        self.value_widget = value_widget


class DictInput(_w.VBox):
    """Entries of a key widget and a value widget (`key_class(**key_kwargs)`,
    `value_class(**value_kwargs)`), laid out by `item_class`, and a button
    that adds an entry.

    `value` maps each entry's key value to its value widget's value, for the
    entries whose key passes `key_is_valid` and whose value passes
    `value_is_valid`; of two entries with the same key the later one counts.
    """

    def __init__(self, header=None, item_class=SideBySideDictItem, add_button_text="add item",
                 focus_after_init=False, key_class=None, key_kwargs=None, key_is_valid=None,
                 value_class=None, value_kwargs=None, value_is_valid=None, **kwargs):
        super().__init__(**kwargs)
        from vireolib.widgets import Text

        self.add_class("vireolib-overflow-visible")
        self.header = header
        self.item_class = item_class or SideBySideDictItem
        self.key_class = key_class or Text
        self.key_kwargs = dict(key_kwargs or {})
        self.key_is_valid = key_is_valid or _always_valid
        self.value_class = value_class or Text
        self.value_kwargs = dict(value_kwargs or {})
        self.value_is_valid = value_is_valid or _always_valid
        self.items = []
        self.add_button = Button(description=add_button_text, on_click=self._on_add_click)
        self._add_item(focus_after_init=focus_after_init)

    @property
    def value(self):
        result = {}
        for item in self.items:
            key, value = item.key_widget.value, item.value_widget.value
            if _is_valid(self.key_is_valid, key) and _is_valid(self.value_is_valid, value):
                result[key] = value
        return result

    def _on_add_click(self, _button):
        self._add_item(focus_after_init=True)

    def _add_item(self, focus_after_init=False):
        key_kwargs = dict(self.key_kwargs)
        if focus_after_init:
            key_kwargs.setdefault("focus_after_init", True)
        try:
            key_widget = self.key_class(**key_kwargs)
        except TypeError:
            key_kwargs.pop("focus_after_init", None)
            key_widget = self.key_class(**key_kwargs)
        value_widget = self.value_class(**self.value_kwargs)
        holder = {}
        remove = CloseButton(on_click=lambda _button: self._remove_item(holder["item"]))
        holder["item"] = self.item_class(key_widget, value_widget, remove)
        self.items.append(holder["item"])
        self._render()

    def _remove_item(self, item):
        if item in self.items:
            self.items.remove(item)
            self._render()

    def _render(self):
        header = [self.header] if self.header is not None else []
        self.children = header + list(self.items) + [self.add_button]
