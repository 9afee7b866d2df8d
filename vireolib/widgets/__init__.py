"""The package's widgets: thin, real layers over ipywidgets."""
import ipywidgets as _w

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
    """

    def __init__(self, description="", icon="", style=None, on_click=None, **kwargs):
        button_style = _BUTTON_STYLES.get(style, style if isinstance(style, str) else "")
        super().__init__(description=description, icon=icon or "", button_style=button_style, **kwargs)
        if on_click is not None:
            self.on_click(on_click)

    def add_class(self, class_name):
        return super().add_class(class_name)
