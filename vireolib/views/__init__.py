"""Views of the package: the pivot table and the code export (compiled, each
loaded when first named) and the views this version does not offer, which
open and say so."""
from vireolib.views.not_available import import_or_not_available as _import_or_not_available
from vireolib.views.not_available import not_available_class as _not_available_class

# name -> (its compiled module, its title)
_COMPILED = {"Quadrille": ("vireolib.views.quadrille", "Pivot table"),
             "ScribeView": ("vireolib.views.scribe", "Export code")}


def __getattr__(name):
    """A compiled view, imported (or its "not available" stand-in made) when
    first named."""
    if name not in _COMPILED:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    module, title = _COMPILED[name]
    _import_or_not_available(module, [name], globals(), titles={name: title})
    return globals()[name]


RequestFeature = _not_available_class(
    "RequestFeature",
    "Feature requests",
    "This version sends nothing over the network; please ask the maintainers of your installation.",
    module=__name__,
)
