"""The package's option store.

Options are read with `get_option(key)` and changed with `set_option(key, value)`.
Documented options and their defaults:

- "global.undo_levels" (int, 5): how many earlier frames the frame manager keeps
  for undo; older frames are released. A whole number of 0 or more.
- "global.show_live_code_export" (bool, True): write the code of all steps into
  the notebook cell that shows the interface.
- "global.export_transformation_descriptions" (bool, True): exported code gets a
  comment line per step with the step's description.
- "global.random_seed" (int, 42): seed of random row samples, written into the
  code that draws them. A whole number from 0 to 2**32 - 1 (numpy's seeds).
- "plotly.row_limit" (int, 10_000): row count above which plots sample. A whole
  number of 0 or more.
- "plugins.hide_search_options" (collection of class names, ()): search options
  the wrangler does not offer, named by the class they open; a single text
  counts as one name (None: none).

`set_option` refuses a value of the wrong kind with a `ValueError` that names
the option and what it takes: a whole number is an int (True and False are
switches, not numbers; floats and texts are refused), a switch is True or
False. A numpy integer or bool is stored as the Python value of the same value.
"""
import copy
import numbers
from collections.abc import Collection

import numpy as np

# Process-wide choices of the notebook display (plain attributes, not options):
# SHOW_VIREOLIB_UI (True): a DataFrame displayed after `vro.enable()` opens on
#     the vireolib interface rather than its static table; the toggle row's
#     buttons set it, so the user's last choice holds for later displays.
# SHOW_NEW_VERSION_NOTIFICATION (True): version notices may be shown; the
#     toggle row turns it off once the user opens the interface.
SHOW_VIREOLIB_UI = True
SHOW_NEW_VERSION_NOTIFICATION = True
# Address of the plot creator's feature-request mail links.  The default is a
# reserved example domain: set it to the address of whoever supports your
# installation.
SUPPORT_EMAIL = "support@example.org"

_DEFAULTS = {
    "global.undo_levels": 5,
    "global.show_live_code_export": True,
    "global.export_transformation_descriptions": True,
    "global.random_seed": 42,
    "plotly.row_limit": 10_000,
    "plugins.hide_search_options": (),
}

_options = copy.deepcopy(_DEFAULTS)


class UnknownOptionError(KeyError):
    """Raised for an option key that the package does not know."""


def _check_key(key):
    if key not in _options:
        known = ", ".join(sorted(_options))
        raise UnknownOptionError(f"Unknown option {key!r}. Known options: {known}")


def _refuse(key, value, kind):
    raise ValueError(f"The option {key!r} must be {kind}, not {value!r}.")


def _whole_number(largest=None):
    kind = "a whole number of 0 or more" if largest is None else f"a whole number from 0 to {largest}"

    def check(key, value):
        # True/False are ints to Python but no count: a mix-up with a switch
        # option (and numpy's bools are no Integral at all)
        if (isinstance(value, bool) or not isinstance(value, numbers.Integral) or value < 0
                or (largest is not None and value > largest)):
            _refuse(key, value, kind)
        # a numpy integer can wrap around in arithmetic (the frame manager counts frames)
        return int(value)

    return check


def _switch(key, value):
    # a text such as "False" would count as true; the live-export checkbox
    # takes nothing but a bool
    if not isinstance(value, (bool, np.bool_)):
        _refuse(key, value, "True or False")
    return bool(value)


def _class_names(key, value):
    # the wrangler's search asks `name in value` for every entry it offers
    if value is None or isinstance(value, str):
        return value
    if not isinstance(value, Collection) or not all(isinstance(name, str) for name in value):
        _refuse(key, value, "a class name or a collection of class names")
    return value


_VALIDATORS = {
    "global.undo_levels": _whole_number(),
    # seeds of numpy's random states, which pandas' samples use
    "global.random_seed": _whole_number(2**32 - 1),
    "plotly.row_limit": _whole_number(),
    "global.show_live_code_export": _switch,
    "global.export_transformation_descriptions": _switch,
    "plugins.hide_search_options": _class_names,
}


def validate_option(key, value):
    """Raise ValueError when `value` is not allowed for the option `key`;
    return the value to store otherwise (a numpy number or bool as the Python
    value)."""
    check = _VALIDATORS.get(key)
    if check is not None:
        return check(key, value)
    return value


def get_option(key):
    _check_key(key)
    return _options[key]


def set_option(key, value):
    _check_key(key)
    _options[key] = validate_option(key, value)


def reset_option(key=None):
    """Restore one option (or all options) to the documented default."""
    if key is None:
        _options.clear()
        _options.update(copy.deepcopy(_DEFAULTS))
    else:
        _check_key(key)
        _options[key] = copy.deepcopy(_DEFAULTS[key])
