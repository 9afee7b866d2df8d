"""The package's widgets: thin, real layers over ipywidgets."""
import ipywidgets as _w
import traitlets as _traitlets

from vireolib import __widgets_version__ as _widgets_version

# style names used by the package -> ipywidgets button_style
_BUTTON_STYLES = {
    None: "",
    "": "",
    "primary": "primary",
    "secondary": "",
    "success": "success",
    "info": "info",
    "warning": "warning",
    "danger": "danger",
}


class Button(_w.Button):
    """A button: `Button(description=..., icon=..., style="primary", on_click=fn)`.

    `on_click(fn)` registers a further handler; every handler is called with
    the button as its one argument, in the order of registration.
    `css_classes` (a list of CSS class names) are added to the button.
    """

    def __init__(self, description="", icon="", style=None, on_click=None, css_classes=None, **kwargs):
        button_style = _BUTTON_STYLES.get(style, style if isinstance(style, str) else "")
        super().__init__(description=description, icon=icon or "", button_style=button_style, **kwargs)
        for class_name in css_classes or ():
            self.add_class(class_name)
        if on_click is not None:
            self.on_click(on_click)

    def add_class(self, class_name):
        return super().add_class(class_name)


# ------------------------------------------------------------- Multiselect ---
import traitlets as _t


def _option_text(option):
    label = str(option.get("label", ""))
    description = option.get("description")
    return f"{label} \u2014 {description}" if description else label


class ChoiceList(_w.SelectMultiple):
    """The list of a `Multiselect`: a multi-choice list whose browser view
    reports a click as the positions selected in the list it showed and the
    `list_version` of that list (a custom message {"event": "choose",
    "version": ..., "index": [...]}), never as a bare position: a list
    redrawn meanwhile holds other entries at those places."""

    _view_name = _t.Unicode("VroChoiceListView").tag(sync=True)
    _view_module = _t.Unicode("vireolib").tag(sync=True)
    _view_module_version = _t.Unicode("").tag(sync=True)
    list_version = _t.Int(0).tag(sync=True)

    def __init__(self, **kwargs):
        from vireolib import __widgets_version__

        kwargs.setdefault("_view_module_version", __widgets_version__)
        super().__init__(**kwargs)


# the lists a browser may still show when its click arrives: a click in an
# older list chooses nothing
_KEPT_LISTS = 64


def _positions(index, length):
    """The positions of a click message, or None when it names no entry of a
    list of `length` entries."""
    if not isinstance(index, list):
        return None
    if not all(type(i) is int and 0 <= i < length for i in index):
        return None
    return index


def _as_option(option):
    """An option map from a map, a (label, value) pair or a plain value (a
    column label, say), whose text is its label."""
    if isinstance(option, dict):
        return option
    if isinstance(option, tuple) and len(option) == 2:
        return {"label": str(option[0]), "value": option[1]}
    return {"label": str(option), "value": option}


class Multiselect(_w.VBox):
    """A searchable multi-choice box.

    `options` is a list of maps with "label", "value" and optionally
    "description" (a (label, value) pair or a plain value, such as a frame's
    column labels, stands for the map of that label and value). The values may be any Python objects (classes, column
    positions, ...): the browser only ever sees the option's position.
    `value` is the list of the chosen options' values, in option order; it can
    be set (also to `[]`), and holds only values that the options offer
    (others are left out). `on_change(box)` is called after every change of
    `value`, with the box itself.

    Typing into the search field narrows the list to the options whose label
    or description contains every typed word; choices outside the narrowed
    list stay chosen. Enter in the search field chooses the first listed
    option. A click chooses the entries selected in the list the browser
    showed, even when a list narrowed further reached the kernel first; a
    click in a list older than the current options chooses nothing.
    """

    value = _t.List()

    @property
    def options(self):
        """The option maps. Assigning a new list (maps, (label, value) pairs or
        plain values) replaces the options and redraws the list; the chosen
        values that it still offers stay chosen, the others are dropped from
        `value` (a change of `value`)."""
        return self._options

    @options.setter
    def options(self, options):
        self._options = [_as_option(option) for option in (list(options) if options is not None else [])]
        if getattr(self, "choices", None) is not None:
            self._shown_lists.clear()  # their positions name the old options
            self._render_choices()
            self.value = list(self.value)  # without what the new options no longer offer

    def __init__(self, options=None, placeholder="", select_on_tab=False, width="md",
                 on_change=None, value=None, rows=6, focus_after_init=False, **kwargs):
        super().__init__(**kwargs)
        self.options = [_as_option(option) for option in (list(options) if options is not None else [])]
        self.placeholder = placeholder
        self.select_on_tab = select_on_tab
        self.width = width
        self._on_change_handlers = []
        self._syncing = False
        # (Enter acts on the text on screen, also before its own change arrives)
        self.search_input = EnterText(placeholder=placeholder, continuous_update=True,
                                      layout=_w.Layout(width="100%"), on_submit=self._on_enter)
        self.search_input.add_class("vireolib-multiselect-search")
        self.choices = ChoiceList(options=[], rows=max(1, min(rows, len(self.options) or 1)),
                                  layout=_w.Layout(width="100%"))
        self.choices.add_class("vireolib-multiselect-choices")
        self.add_class("vireolib-multiselect")
        if width:
            self.add_class(f"vireolib-width-{width}")
        self.children = [self.search_input, self.choices]
        self.search_input.observe(self._on_search_text, names="value")
        self.choices.observe(self._on_choices, names="value")
        self.choices.on_msg(self._on_choices_message)
        self._visible_indices = []
        self._shown_lists = {}  # list version -> the option indices it lists
        self._render_choices()
        if value:
            self.value = list(value)
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            # the browser side focuses the search field once it is shown
            self.search_input.add_class("vireolib-focus-after-init")

    # -- public ----------------------------------------------------------
    def on_change(self, handler):
        """Register `handler(box)`, called after every change of `value`."""
        self._on_change_handlers.append(handler)

    def focus(self):
        self.search_input.focus()

    # -- internal --------------------------------------------------------
    def _index_of(self, value):
        for i, option in enumerate(self.options):
            candidate = option.get("value")
            if candidate is value:
                return i
        for i, option in enumerate(self.options):
            try:
                if bool(option.get("value") == value):
                    return i
            except (TypeError, ValueError):  # values without a plain truth value
                continue
        return None

    def _chosen_indices(self):
        indices = []
        for v in self.value:
            i = self._index_of(v)
            if i is not None and i not in indices:
                indices.append(i)
        return indices

    def _matches(self, option, words):
        text = _option_text(option).lower()
        return all(word in text for word in words)

    def _render_choices(self):
        words = self.search_input.value.lower().split()
        self._visible_indices = [i for i, o in enumerate(self.options) if self._matches(o, words)]
        chosen = set(self._chosen_indices())
        version = self.choices.list_version + 1
        self._shown_lists[version] = tuple(self._visible_indices)
        self._shown_lists.pop(version - _KEPT_LISTS, None)
        self._syncing = True
        try:
            with self.choices.hold_sync():  # the browser gets the list and its version at once
                self.choices.options = [(_option_text(self.options[i]), i) for i in self._visible_indices]
                self.choices.value = tuple(i for i in self._visible_indices if i in chosen)
                self.choices.list_version = version
        finally:
            self._syncing = False

    def _on_search_text(self, change):
        self._render_choices()

    def _on_enter(self, _field):
        # Enter in the search field chooses the first option listed for its
        # text and clears the field
        self.choose_first_match()

    def choose_first_match(self):
        """Add the first option that the search lists to `value` (as Enter
        in the search field does) and clear the search text."""
        if not self._visible_indices:
            return
        first = self._visible_indices[0]
        chosen = set(self._chosen_indices()) | {first}
        self.search_input.value = ""
        self.value = [self.options[i]["value"] for i in range(len(self.options)) if i in chosen]

    def _on_choices_message(self, _widget, content, _buffers=None):
        if not isinstance(content, dict) or content.get("event") != "choose":
            return
        try:
            version = content.get("version")
            listed = self._shown_lists.get(version) if type(version) is int else None
            positions = _positions(content.get("index"), len(listed)) if listed is not None else None
            if positions is not None:
                # within the list clicked in, the entries selected there are
                # chosen; choices outside it stay
                clicked = {listed[p] for p in positions}
                shown = set(listed)
                picked = {i for i in self._chosen_indices() if i not in shown} | clicked
                self.value = [self.options[i]["value"] for i in range(len(self.options)) if i in picked]
        finally:
            # the browser shows the click until then: it draws the kernel's
            # choice again (a click that names no entry leaves it unchanged)
            self.choices.send({"event": "chosen"})

    def _on_choices(self, change):
        if self._syncing:
            return
        visible = set(self._visible_indices)
        kept = [i for i in self._chosen_indices() if i not in visible]
        picked = set(kept) | set(change["new"])
        self.value = [self.options[i]["value"] for i in range(len(self.options)) if i in picked]

    @_t.validate("value")
    def _offered_values(self, proposal):
        # the box shows only what its options offer: `value` holds no more
        return [value for value in proposal["value"] if self._index_of(value) is not None]

    @_t.observe("value")
    def _value_changed(self, change):
        if not self._syncing:
            self._syncing = True
            try:
                chosen = set(self._chosen_indices())
                self.choices.value = tuple(i for i in self._visible_indices if i in chosen)
            finally:
                self._syncing = False
        for handler in list(self._on_change_handlers):
            handler(self)


# -------------------------------------------------------------- FocusPoint ---
class FocusPoint(_w.Button):
    """An invisible stop for the keyboard focus; `focus()` moves the browser's
    focus onto it (so one Tab press reaches the widget after it). Its view
    (the package's own) follows the request only while the interface's cell
    is the active one, nothing outside the interface holds the focus and no
    field, list, dropdown or editor holds it: a user who has moved on to
    another cell, or typed into the search box while the request was on its
    way, keeps the keyboard."""

    _view_name = _traitlets.Unicode("VroFocusPointView").tag(sync=True)
    _view_module = _traitlets.Unicode("vireolib").tag(sync=True)
    _view_module_version = _traitlets.Unicode(_widgets_version).tag(sync=True)

    def __init__(self, **kwargs):
        super().__init__(description="", **kwargs)
        self.add_class("vireolib-focus-point")
        self.layout.width = "1px"
        self.layout.padding = "0px"
        self.layout.border = "none"


# ------------------------------------------------- Text, Tab, BrowserCheck ---
from vireolib.widgets.text import EnterText, Text  # noqa: E402,F401
from vireolib.widgets.tabs import BrowserCheck, Tab  # noqa: E402,F401
from vireolib.widgets.singleselect import Singleselect  # noqa: E402,F401
from vireolib.widgets.autocomplete import VroAutocompleteTextV0  # noqa: E402,F401
from vireolib.widgets.glimpse import GlimpseHeader, GlimpseRow  # noqa: E402,F401


# ------------------------------------------------------------- CloseButton ---
class CloseButton(Button):
    """A small close control (an "x"): `CloseButton(on_click=fn)`; each click
    calls fn(button)."""

    def __init__(self, on_click=None, **kwargs):
        kwargs.setdefault("icon", "times")
        kwargs.setdefault("tooltip", "Remove")
        kwargs.setdefault("layout", _w.Layout(width="auto"))
        super().__init__(on_click=on_click, css_classes=["vireolib-close-button"], **kwargs)


# ---------------------------------------------------------------- Mainpulse ---
def __getattr__(name):
    # compiled widgets, imported on first use
    if name == "Mainpulse":
        from vireolib.widgets.mainpulse import Mainpulse

        return Mainpulse
    if name == "CopyButton":
        from vireolib.widgets.clipboard import CopyButton

        return CopyButton
    raise AttributeError(f"module 'vireolib.widgets' has no attribute {name!r}")
