"""The package's option store.

Options are read with `get_option(key)` and changed with `set_option(key, value)`.
Documented options and their defaults:

- "global.undo_levels" (int, 5): how many earlier frames the frame manager keeps
  for undo; older frames are released. A whole number of 0 or more (not True or
  False); any other value is refused with a `ValueError`. A numpy integer is
  stored as the Python int of the same value.
- "global.show_live_code_export" (bool, True): write the code of all steps into
  the notebook cell that shows the interface.
- "global.export_transformation_descriptions" (bool, True): exported code gets a
  comment line per step with the step's description.
- "global.random_seed" (int, 42): seed of random row samples.
- "plotly.row_limit" (int, 10_000): row count above which plots sample.
- "plugins.hide_search_options" (collection of class names, ()): search options
  the wrangler does not offer, named by the class they open; a single text
  counts as one name.
"""
import copy
import numbers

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


def _check_undo_levels(key, value):
    # True/False are ints to Python but no count of steps: a mix-up with a
    # switch option
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or value < 0:
        raise ValueError(f"The option {key!r} must be a whole number of 0 or more, not {value!r}.")
    # a numpy integer would wrap around in the frame manager's arithmetic
    return int(value)


_VALIDATORS = {"global.undo_levels": _check_undo_levels}


def validate_option(key, value):
    """Raise ValueError when `value` is not allowed for the option `key`;
    return the value to store otherwise (a whole number as a Python int)."""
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
