"""The wrangler's export: the code of all steps, to copy.

The history line's "Export" button creates `ExportOptionsView` with the
wrangler's full-size modal and side window (positionally) and the frame
manager, and shows it in the side window. This version offers one way of
exporting: the code export view `ScribeView`.
"""
import logging

from vireolib.views.not_available import not_available_class

try:
    from vireolib.views.scribe import ScribeView as _ScribeView
except ImportError as _error:  # the compiled view is not built
    if getattr(_error, "name", None) != "vireolib.views.scribe":
        logging.getLogger("vireolib").warning("vireolib: the code export could not be imported: %r", _error)
    _ScribeView = None


if _ScribeView is None:
    ExportOptionsView = not_available_class("ExportOptionsView", "Export", module=__name__)
else:

    class ExportOptionsView(_ScribeView):
        """The code of all steps of the frame, with a copy button."""

        def __init__(self, *args, **kwargs):
            # the wrangler's outlets, given positionally; the code export
            # shows in the window it is rendered in and needs neither
            self.args = args
            super().__init__(**kwargs)
