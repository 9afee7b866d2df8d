"""The package's single-line text inputs."""
import ipywidgets as _w
import traitlets as _t

from vireolib import __widgets_version__ as _widgets_version


class _TextValue(_t.Unicode):
    """A text trait that takes any value as its text (None as the empty text)."""

    def validate(self, obj, value):
        if value is None:
            value = ""
        elif not isinstance(value, str):
            value = str(value)
        return super().validate(obj, value)


class EnterText(_w.Text):
    """A text input whose Enter acts on the text on screen.

    The browser sends each change of the text as a state update, which it holds
    back while an earlier one is still with the kernel, but sends Enter at once:
    an Enter pressed just after the last key (typed fast, pasted, filled in by
    the browser) would arrive before the text it was meant for. The package's
    view sends Enter with the text on screen ({"event": "submit", "text": ...}):
    the input takes that text, then calls the handlers registered with
    `on_submit(handler)` (each called with the input). The held-back update
    that follows is a late copy of that text: where Enter changed the text
    (emptied it, say), what Enter left stays, with what was typed after Enter.
    """

    value = _TextValue("", help="String value").tag(sync=True)
    _view_name = _t.Unicode("VroTextView").tag(sync=True)
    _view_module = _t.Unicode("vireolib").tag(sync=True)
    _view_module_version = _t.Unicode(_widgets_version).tag(sync=True)

    def __init__(self, *args, on_submit=None, **kwargs):
        super().__init__(*args, **kwargs)
        self._on_submit_handlers = []
        # the text of an Enter whose own update is still to come, where Enter
        # changed the input's text
        self._late_text = None
        self.on_msg(self._handle_submit_message)
        if on_submit is not None:
            self.on_submit(on_submit)

    def on_submit(self, handler):
        """Register `handler(input)`, called when the user presses Enter."""
        self._on_submit_handlers.append(handler)

    def submit(self):
        """What pressing Enter does: the submit handlers."""
        for handler in list(self._on_submit_handlers):
            handler(self)

    def set_state(self, sync_data):
        late, self._late_text = self._late_text, None
        new = sync_data.get("value")
        if late is None or not isinstance(new, str) or not new.startswith(late):
            super().set_state(sync_data)
            return
        # the late copy: what Enter left, with what was typed after Enter
        kept = self.value + new[len(late):]
        super().set_state({**sync_data, "value": kept})
        if kept != new:
            self.send_state("value")  # (the browser shows the copy it sent until then)

    def _handle_submit_message(self, _widget, content, _buffers):
        if not isinstance(content, dict) or content.get("event") != "submit":
            return
        text = content.get("text")
        # the text on screen, not here yet: its own update is still to come
        late = isinstance(text, str) and text != self.value
        self._late_text = None
        if late:
            self.value = text
        self.submit()
        if late and self.value != text:
            self._late_text = text


class Text(EnterText):
    """A text input.

    Keywords: `value` (initial text; any value is shown as its text, None as
    the empty text), `description`, `placeholder`, `width` (a size name such
    as "lg"), `focus_after_init`, `on_change` (called with the input after
    every change of `value`), `on_submit` (called with the input when the user
    presses Enter) and `execute` (an object whose `execute()` runs when the
    user presses Enter, e.g. the transformation the input belongs to). Enter
    acts on the text on screen (see `EnterText`).
    """

    def __init__(self, value="", description="", placeholder="", width=None, focus_after_init=False,
                 on_change=None, on_submit=None, execute=None, **kwargs):
        kwargs.setdefault("style", {"description_width": "initial"})
        super().__init__(value=self._as_text(value), description=description, placeholder=placeholder,
                         on_submit=on_submit, **kwargs)
        self.add_class("vireolib-text")
        if width:
            self.add_class(f"vireolib-width-{width}")
        self.execute = execute
        self._on_change_handlers = []
        self.observe(self._on_value_change, names="value")
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            # the browser side focuses it once it is shown
            self.add_class("vireolib-focus-after-init")

    @staticmethod
    def _as_text(value):
        if value is None:
            return ""
        return value if isinstance(value, str) else str(value)

    # -- public ----------------------------------------------------------
    def on_change(self, handler):
        """Register `handler(input)`, called after every change of `value`."""
        self._on_change_handlers.append(handler)

    def submit(self):
        """What pressing Enter does: the submit handlers, then `execute()` of
        the object given as `execute`."""
        super().submit()
        if self.execute is not None:
            self.execute.execute()

    # -- internal --------------------------------------------------------
    def _on_value_change(self, change):
        for handler in list(self._on_change_handlers):
            handler(self)
