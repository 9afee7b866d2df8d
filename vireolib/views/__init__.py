"""Views of the package: the pivot table (compiled) and the views this
version does not offer, which open and say so."""
from vireolib.views.not_available import import_or_not_available as _import_or_not_available
from vireolib.views.not_available import not_available_class as _not_available_class

_import_or_not_available("vireolib.views.quadrille", ["Quadrille"], globals(), titles={"Quadrille": "Pivot table"})
_import_or_not_available("vireolib.views.scribe", ["ScribeView"], globals(), titles={"ScribeView": "Export code"})

RequestFeature = _not_available_class(
    "RequestFeature",
    "Feature requests",
    "This version sends nothing over the network; please ask the maintainers of your installation.",
    module=__name__,
)
