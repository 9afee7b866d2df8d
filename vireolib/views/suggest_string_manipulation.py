"""Suggestions for text that the user selected in a grid cell of a text
column: split the column at that text, or replace the text.

Each suggestion opens the matching string transformation with the column and
the text filled in, on top of the same window, so that the window's back
button returns to the suggestions.
"""
import html

import ipywidgets as widgets

from vireolib.helper import Viewable
from vireolib.helper.utils import log_action, notification
from vireolib.widgets import Button

TITLE = "Suggested manipulations"


def _shown_text(text):
    """HTML of a selected text: escaped, with blanks and line breaks kept."""
    return (
        '<code style="white-space: pre-wrap; word-break: break-all;">'
        f"{html.escape(text)}</code>"
    )


class SuggestStringManipulation(Viewable):
    """`SuggestStringManipulation(outlet, column, selected_text, framekeeper=...)`:
    string manipulations of `column` suggested for `selected_text`.

    `outlet` is the window in which the suggestions and the forms they open
    are shown (the wrangler's side window).
    """

    def __init__(self, outlet, column, selected_text, **kwargs):
        self.side_window_outlet = outlet
        self.column = column
        self.selected_text = "" if selected_text is None else str(selected_text)
        super().__init__(**kwargs)

    # ------------------------------------------------------------ rendering
    def render(self, *args, **kwargs):
        self.set_title(TITLE)
        column_html = html.escape(str(self.column))
        if not self.selected_text:
            self.set_content(
                notification(
                    f"Select some text in a cell of the column <b>{column_html}</b> "
                    "to get suggestions for it.",
                    type="info",
                )
            )
            return
        summary = widgets.HTML(
            value=f"Column <b>{column_html}</b>, selected text {_shown_text(self.selected_text)}"
        )
        split_button = Button(
            description="Split column at this text", style="primary", on_click=self._open_split_string
        )
        replace_button = Button(description="Replace this text", on_click=self._open_find_and_replace)
        self.set_content(
            summary,
            self.spacer,
            split_button,
            widgets.HTML(
                value=f"Splits every cell of <b>{column_html}</b> wherever the text occurs and adds "
                "the parts as new columns."
            ),
            self.spacer,
            replace_button,
            widgets.HTML(
                value=f"Replaces the text in <b>{column_html}</b> by a text of your choice."
            ),
        )

    # -------------------------------------------------------------- actions
    def _open_split_string(self, _button=None):
        from vireolib.transformation_plugins import SplitString

        log_action("views", "SuggestStringManipulation", "click split column")
        self._open_form(
            SplitString,
            {
                "selected_column_name": self.column,
                "selected_pattern": self.selected_text,
                "focus_column_input_after_init": False,
            },
        )

    def _open_find_and_replace(self, _button=None):
        from vireolib.transformation_plugins import FindAndReplaceText

        log_action("views", "SuggestStringManipulation", "click replace text")
        self._open_form(
            FindAndReplaceText,
            {
                "selected_column_name": self.column,
                "find": self.selected_text,
                "focus_column_input_after_init": False,
            },
        )

    def _open_form(self, plugin_class, options):
        """Push the preset form of `plugin_class` on the window that shows
        these suggestions; returns the form."""
        form = plugin_class(
            framekeeper=self.framekeeper,
            parent_tabs=self._parent_tabs(),
            default_manipulation_options=options,
        )
        form.add_to(self._window())
        return form

    def _window(self):
        # the window this view was placed in; before any placement, the one
        # it was made for
        outlet = vars(self).get("outlet")
        return self.side_window_outlet if outlet is None else outlet

    def _parent_tabs(self):
        """The tab section of the frame's wrangler, as the wrangler's own
        search hands it to the forms it opens."""
        wrangler = getattr(self.framekeeper, "wrangler", None)
        return getattr(wrangler, "parent_tabs", None)
