"""Exploration of a whole frame: not available in this version."""
from vireolib.views.not_available import not_available_class

DfVisualization = not_available_class("DfVisualization", "Explore DataFrame", module=__name__)
