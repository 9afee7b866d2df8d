"""A container that takes the keyboard focus for its content."""
import ipywidgets as _w


class FocusBox(_w.VBox):
    """A vertical box made with one list of children. The browser side puts
    the keyboard focus on its first focusable element when it is shown, so
    the user can type (and press Enter) at once."""

    def __init__(self, children=(), **kwargs):
        super().__init__(children=list(children), **kwargs)
        self.add_class("vireolib-focus-box")
        self.add_class("vireolib-focus-after-init")
