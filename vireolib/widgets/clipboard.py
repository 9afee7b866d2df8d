"""A button that copies a text to the user's clipboard (in the browser)."""
import traitlets
from ipywidgets import CallbackDispatcher, DOMWidget

from vireolib import __widgets_version__


class CopyButton(DOMWidget):
    """`CopyButton(text=..., description="Copy code")`: a click in the browser puts
    `text` on the clipboard and shows `copied_description` for a moment.

    `on_copy(callback)` registers `callback(button, ok)`, called after each
    click with whether the browser could write the clipboard.
    """

    _model_name = traitlets.Unicode("VroCopyButtonModel").tag(sync=True)
    _view_name = traitlets.Unicode("VroCopyButtonView").tag(sync=True)
    _model_module = traitlets.Unicode("vireolib").tag(sync=True)
    _view_module = traitlets.Unicode("vireolib").tag(sync=True)
    _model_module_version = traitlets.Unicode(__widgets_version__).tag(sync=True)
    _view_module_version = traitlets.Unicode(__widgets_version__).tag(sync=True)

    text = traitlets.Unicode("").tag(sync=True)
    description = traitlets.Unicode("Copy to clipboard").tag(sync=True)
    copied_description = traitlets.Unicode("Copied").tag(sync=True)

    def __init__(self, text="", description="Copy to clipboard", copy_string=None, style=None,
                 on_click=None, **kwargs):
        # `copy_string` is another name of `text`; `style` ("primary", ...)
        # becomes the CSS class "vireolib-copy-button-<style>"; `on_click` is
        # called with the button after each click
        if copy_string is not None:
            text = copy_string
        super().__init__(text=text, description=description, **kwargs)
        self._copy_callbacks = CallbackDispatcher()
        self.on_msg(self._handle_copy_msg)
        if style:
            self.add_class(f"vireolib-copy-button-{style}")
        if on_click is not None:
            self.on_copy(_ClickCallback(on_click))

    def on_copy(self, callback, remove=False):
        self._copy_callbacks.register_callback(callback, remove=remove)

    @property
    def copy_string(self):
        """The text that a click copies (another name of `text`, settable)."""
        return self.text

    @copy_string.setter
    def copy_string(self, value):
        self.text = value

    def _handle_copy_msg(self, _widget, content, buffers=None):
        if isinstance(content, dict) and content.get("event") == "copied":
            self._copy_callbacks(self, bool(content.get("ok")))


class _ClickCallback:
    """Adapts a one-argument click handler to `on_copy(button, ok)`."""

    def __init__(self, handler):
        self.handler = handler

    def __call__(self, button, ok=True):
        return self.handler(button)
