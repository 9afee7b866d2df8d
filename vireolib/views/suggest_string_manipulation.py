"""Suggestions of string manipulations for selected cell text: not available
in this version."""
from vireolib.views.not_available import not_available_class

SuggestStringManipulation = not_available_class(
    "SuggestStringManipulation", "String manipulation suggestions", module=__name__
)
