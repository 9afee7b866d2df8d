"""Transformation plugins shipped with the package.

Importing the compiled plugin modules registers their classes with
`vireolib.plugins.TransformationPlugin`. Where a module is missing in this
build, stand-ins with the same names are registered that open and say that
the plugin is not available.
"""
from vireolib.views.not_available import import_or_not_available as _import_or_not_available

_STRING_DESCRIPTION = "Change text: {} (string transformation)"
# class name -> (search label, phrase of the description)
_STRING_PLUGINS = {
    "SplitString": ("Split text column", "split a column based on a delimiter"),
    "ToLowercase": ("Convert to lowercase", "convert text to lowercase"),
    "ToUppercase": ("Convert to uppercase", "convert text to uppercase"),
    "ToTitle": ("Capitalize every word", "put a capital letter at the beginning of each new word"),
    "Capitalize": ("Capitalize", "put a capital letter at the beginning of each cell"),
    "RemoveLeadingAndTrailingWhitespaces": (
        "Remove leading and trailing whitespaces",
        "remove leading and trailing whitespaces in text column",
    ),
    "LengthOfString": (
        "Count the characters in text",
        "count the characters in text (including spaces and punctuation)",
    ),
    "FindAndReplaceText": ("Find and replace text in column", "substitute (partial) text in a single column"),
    "ExtractText": ("Extract text based on position", "extract a text from a column based on position of text"),
}
_MASSKIND = {
    "Masskind": (
        "Bulk change data types",
        "Change data types of multiple columns e.g. to boolean, to integer, to float, to string, "
        "to category, to datetime, to timedelta",
    )
}


def _register_stand_ins(names):
    from vireolib.plugins import register_plugin

    for name in names:
        register_plugin("TransformationPlugin", globals()[name])


def _load(module_name, table, description_format="{}"):
    titles = {name: label for name, (label, _) in table.items()}
    attributes = {
        name: {"name": label, "description": description_format.format(phrase)}
        for name, (label, phrase) in table.items()
    }
    found = _import_or_not_available(module_name, list(table), globals(), titles=titles, base_attributes=attributes)
    if not found:
        _register_stand_ins(table)


_load("vireolib.transformation_plugins.textsmith", _STRING_PLUGINS, _STRING_DESCRIPTION)
_load("vireolib.transformation_plugins.masskind", _MASSKIND)
