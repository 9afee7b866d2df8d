"""The package's single-choice dropdown."""
import ipywidgets as _w
import traitlets as _t

from vireolib import __widgets_version__


def _same(a, b):
    if a is b:
        return True
    try:
        return bool(a == b)
    except (TypeError, ValueError):  # values without a plain truth value
        return False


def _offers(options, value, equals):
    """Whether `value` is the value of one of `options` (values or (label, value) pairs)."""
    for option in options:
        candidate = option[1] if isinstance(option, tuple) and len(option) == 2 else option
        if equals(candidate, value):
            return True
    return False


class _ChoiceValue(_t.Any):
    """The chosen value; under `set_soft_value`, None chooses the first option."""

    def _validate(self, obj, value):
        if value is None and getattr(obj, "set_soft_value", False):
            values = getattr(obj, "_options_values", ())
            if values:
                value = values[0]
        return super()._validate(obj, value)


class Singleselect(_w.Dropdown):
    """A dropdown of options.

    Keywords: `options` (values, or pairs of shown label and value), `value`
    (the chosen value), `placeholder` (shown by the browser while nothing is
    chosen), `set_soft_value` (True: the dropdown always holds one of its
    option values; assigning None chooses the first option), `width` (a size
    name such as "md" or "lg"), `focus_after_init` and `on_change` (called with
    the dropdown after every change of `value`, whether the user picked it or
    code assigned it).

    Without `set_soft_value` a new dropdown starts with nothing chosen
    (`value` None) and None means "no choice".
    """

    value = _ChoiceValue(None, help="Selected value", allow_none=True)
    # the package's view of the dropdown: it shows the placeholder while nothing is chosen
    _view_name = _t.Unicode("VroSingleselectView").tag(sync=True)
    _view_module = _t.Unicode("vireolib").tag(sync=True)
    _view_module_version = _t.Unicode(__widgets_version__).tag(sync=True)
    placeholder = _t.Unicode("", help="Shown while nothing is chosen").tag(sync=True)

    def __init__(self, options=(), value=None, placeholder="", set_soft_value=False, width=None,
                 focus_after_init=False, on_change=None, **kwargs):
        self.set_soft_value = bool(set_soft_value)
        kwargs["placeholder"] = "" if placeholder is None else str(placeholder)
        kwargs.setdefault("equals", _same)
        options = tuple(options)
        if value is not None and not _offers(options, value, kwargs["equals"]):
            value = None  # an initial value that is not offered chooses nothing
        if value is not None:
            kwargs["value"] = value
        elif not self.set_soft_value:
            kwargs["index"] = None
        super().__init__(options=options, **kwargs)
        self.add_class("vireolib-singleselect")
        if width:
            self.add_class(f"vireolib-width-{width}")
        self._on_change_handlers = []
        self.observe(self._on_value_change, names="value")
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            # the browser side focuses it once it is shown (a focus request
            # sent now would reach no view yet)
            self.add_class("vireolib-focus-after-init")

    # -- public ----------------------------------------------------------
    def on_change(self, handler):
        """Register `handler(dropdown)`, called after every change of `value`."""
        self._on_change_handlers.append(handler)

    # -- internal --------------------------------------------------------
    def _on_value_change(self, change):
        for handler in list(self._on_change_handlers):
            handler(self)

    @_t.observe("options")
    def _propagate_options(self, change):
        # A new option list keeps the chosen value while the list still offers
        # it (at whatever position); otherwise nothing is chosen, or under
        # `set_soft_value` the first option. (The plain dropdown keeps the
        # position instead, which silently switches to another option.)
        previous = self.value
        options = self._options_full
        self.set_trait("_options_labels", tuple(option[0] for option in options))
        self._options_values = tuple(option[1] for option in options)
        if self._initializing_traits_ is True:
            return
        position = None
        if previous is not None:
            position = next((i for i, v in enumerate(self._options_values) if _same(v, previous)), None)
        if position is None and self.set_soft_value and options:
            position = 0
        if position == self.index:
            self._notify_trait("index", position, position)  # refresh label and value
        else:
            self.index = position
