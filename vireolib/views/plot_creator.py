"""The plot creator: not available in this version."""
from vireolib.views.not_available import not_available_class

PlotCreator = not_available_class("PlotCreator", "Plot creator", module=__name__)
