"""A view that shows any Python object, for example what a step's code
returned when it was no DataFrame."""
import html

import ipywidgets as widgets

from vireolib.helper import Viewable

# longer texts are cut, so a huge object cannot flood the notebook
MAX_SHOWN_CHARACTERS = 10_000


class DisplayOutput(Viewable):
    """`DisplayOutput(obj, message, framekeeper=...)`: shows `message` (a
    widget, or None) above the text form of `obj`."""

    def __init__(self, output, message=None, title="Output", **kwargs):
        self.output = output
        self.message = message
        self.output_title = title
        super().__init__(**kwargs)

    def render(self, *args, **kwargs):
        self.set_title(self.output_title)
        children = [] if self.message is None else [self.message]
        children.append(widgets.HTML(value=self.output_html()))
        self.set_content(*children)

    def output_html(self):
        text = repr(self.output)
        if len(text) > MAX_SHOWN_CHARACTERS:
            text = text[:MAX_SHOWN_CHARACTERS] + " ..."
        return f"<pre>{html.escape(text)}</pre>"
