"""Bases of the exploration views.

An exploration view is a box that builds its content from its creation
arguments: the constructor keeps the frame manager (keyword `framekeeper`)
and calls `init_embeddable` with all creation arguments; `init_embeddable`
builds the widgets and hands them to `set_content`.

- `Embeddable` builds at once, on the creating thread.
- `AsyncEmbeddable` shows its loading indicator and builds on the package's
  background worker (`execute_asynchronously`; at once in the synchronous
  mode of tests).

A failure while building is shown inside the view as an error notice (and
written to the usage log); it never escapes into the notebook cell.
"""
import html

import ipywidgets as widgets


def css_spinner():
    """The HTML text of a small spinning loading indicator."""
    return '<i class="fa fa-spinner fa-spin vireolib-spinner" aria-hidden="true"></i>'


def _frame_manager_for(args):
    """A frame manager for the frame given first, when the caller gave none."""
    import pandas as pd

    if args and isinstance(args[0], pd.DataFrame):
        from vireolib.framekeeper import Framekeeper

        return Framekeeper(args[0])
    return None


class Embeddable(widgets.VBox):
    """Base of the exploration views that build on the creating thread.

    `Embeddable(*args, framekeeper=None, **kwargs)` calls
    `self.init_embeddable(*args, framekeeper=..., **kwargs)`; without a
    `framekeeper` and with a DataFrame as first argument the view makes its
    own frame manager for that frame.
    """

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.add_class("vireolib-embeddable")
        framekeeper = kwargs.get("framekeeper")
        if framekeeper is None:
            framekeeper = _frame_manager_for(args)
            if framekeeper is not None:
                kwargs["framekeeper"] = framekeeper
        self.framekeeper = framekeeper
        self.loading = widgets.HTML(value=css_spinner() + " Loading ...")
        self.loading.add_class("vireolib-loading")
        self._start(args, kwargs)

    # -- to be provided by the views -------------------------------------
    def init_embeddable(self, *args, **kwargs):
        raise NotImplementedError

    # -- services ----------------------------------------------------------
    def set_content(self, *content):
        """Make the given widgets, in order, the visible content."""
        self.children = list(content)

    # -- building ----------------------------------------------------------
    def _start(self, args, kwargs):
        self._build(args, kwargs)

    def _build(self, args, kwargs):
        try:
            self.init_embeddable(*args, **kwargs)
        except Exception as error:  # shown in the view, never raised into the cell
            self._show_error(error)

    def _show_error(self, error):
        from vireolib.helper import log_error, notification

        log_error("catched error", self, "build exploration view", error=error)
        message = (
            f"<b>This view could not be shown.</b><br>{html.escape(type(error).__name__)}: "
            f"{html.escape(str(error))}"
        )
        self.set_content(notification(message, type="error"))


class AsyncEmbeddable(Embeddable):
    """Base of the exploration views that build on the background worker;
    the loading indicator stands in the view until the content is set."""

    def _start(self, args, kwargs):
        from vireolib.helper import execute_asynchronously

        self.set_content(self.loading)
        execute_asynchronously(self._build, args, kwargs)
