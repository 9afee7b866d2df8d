"""Tab heads of a frame's tab section, and the browser-extension check."""
import ipywidgets as _w
import traitlets as _t


class Tab(_w.HBox):
    """The head of one tab: its title, a click target and, when `closable`,
    a close control. `on_click(handler)` and `on_close(handler)` register
    handlers that are called with the tab as their one argument."""

    title = _t.Unicode("")

    def __init__(self, closable=True, title="", **kwargs):
        super().__init__(**kwargs)
        self.closable = bool(closable)
        self._click_handlers = _w.CallbackDispatcher()
        self._close_handlers = _w.CallbackDispatcher()
        self.title_button = _w.Button(description="", tooltip="")
        self.title_button.add_class("vireolib-tab-title")
        self.title_button.on_click(self._title_clicked)
        children = [self.title_button]
        self.close_button = None
        if self.closable:
            self.close_button = _w.Button(icon="times", tooltip="Close tab")
            self.close_button.add_class("vireolib-tab-close")
            self.close_button.on_click(self._close_clicked)
            children.append(self.close_button)
        self.children = children
        self.add_class("vireolib-tab")
        self.title = "" if title is None else str(title)

    @_t.validate("title")
    def _validate_title(self, proposal):
        value = proposal["value"]
        return "" if value is None else str(value)

    @_t.observe("title")
    def _on_title_change(self, change):
        self.title_button.description = change["new"]
        self.title_button.tooltip = change["new"]

    def on_click(self, handler, remove=False):
        self._click_handlers.register_callback(handler, remove=remove)

    def on_close(self, handler, remove=False):
        self._close_handlers.register_callback(handler, remove=remove)

    def click(self):
        """What a click on the tab's title does."""
        self._click_handlers(self)

    def _title_clicked(self, _button):
        self.click()

    def _close_clicked(self, _button):
        self.request_close()

    def request_close(self):
        """What a click on the close control does (only offered when closable)."""
        self._close_handlers(self)


_BROWSER_CHECK_MESSAGE = (
    "<b>The vireolib browser extension is not active.</b> "
    "The interface below needs it: install the package into the Jupyter server's "
    "environment, then reload the browser page."
)


class BrowserCheck(_w.HTML):
    """A notice that is shown only while the package's browser extension is
    missing: the extension's stylesheet hides every element with the CSS
    class "vireolib-browser-check"."""

    def __init__(self, tab_section=None, **kwargs):
        super().__init__(value=_BROWSER_CHECK_MESSAGE, **kwargs)
        self.tab_section = tab_section
        self.add_class("vireolib-browser-check")
