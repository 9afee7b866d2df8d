"""A one-line code input that completes notebook names and column names."""
import re

import ipywidgets as _w
import traitlets as _t

from vireolib.widgets.text import Text

# the column key being typed: `[` and an opening quote, then the text so far
_COLUMN_KEY = re.compile(r"""\[\s*(['"])([^'"\[\]]*)$""")
# the name being typed
_NAME = re.compile(r"""(?<![\w.'"])([A-Za-z_]\w*)$""")


class VroAutocompleteTextV0(Text, _w.Combobox):
    """A code input (`value` is its text) whose browser-side list offers
    completions of the text typed so far.

    Keywords: `symbols` (a namespace map whose public names are offered when
    `show_symbol_completions` is true, those that code reads as written),
    `column_names` (offered after `["` or `['`, completed as Python
    literals), `placeholder`, `focus_after_init`,
    `max_completions`; `on_submit(handler)` registers `handler(input)`,
    called when the user presses Enter.
    """

    show_symbol_completions = _t.Bool(False)
    # the completions in a list under the field; Enter carries the text on screen
    _view_name = _t.Unicode("VroComboboxView").tag(sync=True)

    def __init__(self, symbols=None, column_names=None, show_symbol_completions=False,
                 max_completions=20, **kwargs):
        self.symbols = symbols if symbols is not None else {}
        self.column_names = list(column_names or [])
        self.max_completions = max_completions
        super().__init__(**kwargs)
        self.show_symbol_completions = bool(show_symbol_completions)
        self.add_class("vireolib-autocomplete-text")
        self.observe(self._update_completions, names="value")
        self._update_completions()

    def get_completions(self, text):
        """The completed texts offered for `text`: `text` with its last
        column key or name completed."""
        match = _COLUMN_KEY.search(text)
        if match:
            start = match.start()
            typed = match.group(2)
            return [
                f"{text[:start]}[{_literal(name)}]"
                for name in self.column_names
                if str(name).startswith(typed)
            ]
        match = _NAME.search(text)
        if match and self.show_symbol_completions:
            from vireolib.helper.names import reads_as_written

            typed = match.group(1)
            # a name that Python reads as another one (`mａp` is `map`) would
            # complete to code that reads that other variable
            names = sorted(
                name
                for name in self.symbols
                if reads_as_written(name) and not name.startswith("_") and name.startswith(typed)
                and name != typed
            )
            return [text[: match.start(1)] + name for name in names]
        return []

    def _update_completions(self, change=None):
        options = tuple(self.get_completions(self.value)[: self.max_completions])
        if options != tuple(self.options):
            self.options = options


def _literal(label):
    from vireolib.helper.utils import string_to_code

    return string_to_code(label)
