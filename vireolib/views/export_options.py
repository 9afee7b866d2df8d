"""Export options of the wrangler's steps: not available in this version."""
from vireolib.views.not_available import not_available_class

ExportOptionsView = not_available_class("ExportOptionsView", "Export", module=__name__)
