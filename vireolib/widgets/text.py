"""The package's single-line text input."""
import ipywidgets as _w
import traitlets as _t


class _TextValue(_t.Unicode):
    """A text trait that takes any value as its text (None as the empty text)."""

    def validate(self, obj, value):
        if value is None:
            value = ""
        elif not isinstance(value, str):
            value = str(value)
        return super().validate(obj, value)


class Text(_w.Text):
    """A text input.

    Keywords: `value` (initial text; any value is shown as its text, None as
    the empty text), `description`, `placeholder`, `width` (a size name such
    as "lg"), `focus_after_init`, `on_change` (called with the input after
    every change of `value`), `on_submit` (called with the input when the user
    presses Enter) and `execute` (an object whose `execute()` runs when the
    user presses Enter, e.g. the transformation the input belongs to).
    """

    value = _TextValue("", help="String value").tag(sync=True)

    def __init__(self, value="", description="", placeholder="", width=None, focus_after_init=False,
                 on_change=None, on_submit=None, execute=None, **kwargs):
        kwargs.setdefault("style", {"description_width": "initial"})
        super().__init__(value=self._as_text(value), description=description, placeholder=placeholder,
                         **kwargs)
        self.add_class("vireolib-text")
        if width:
            self.add_class(f"vireolib-width-{width}")
        self.execute = execute
        self._on_change_handlers = []
        self._on_submit_handlers = []
        self.observe(self._on_value_change, names="value")
        self.on_msg(self._handle_submit_message)
        if on_change is not None:
            self.on_change(on_change)
        if on_submit is not None:
            self.on_submit(on_submit)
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

    def on_submit(self, handler):
        """Register `handler(input)`, called when the user presses Enter."""
        self._on_submit_handlers.append(handler)

    def submit(self):
        """What pressing Enter does: the submit handlers, then `execute()` of
        the object given as `execute`."""
        for handler in list(self._on_submit_handlers):
            handler(self)
        if self.execute is not None:
            self.execute.execute()

    # -- internal --------------------------------------------------------
    def _on_value_change(self, change):
        for handler in list(self._on_change_handlers):
            handler(self)

    def _handle_submit_message(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("event") == "submit":
            self.submit()
