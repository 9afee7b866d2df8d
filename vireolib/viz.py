"""Column summaries: not available in this version."""
from vireolib.views.not_available import not_available_class

ColumnSummary = not_available_class("ColumnSummary", "Column summary", module=__name__)
