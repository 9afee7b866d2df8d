"""Plugin registries.

Subclassing `TransformationPlugin` (a `Transformation`), `ViewPlugin` (a
`TabViewable`) or `LoaderPlugin` (a `Loader`) registers the class; the
wrangler's search lists the registered transformation and view plugins by
their `name` and `description` class attributes. A class opts out with the
class attribute `register_plugin = False` (for abstract intermediate classes).

The three bases derive from the compiled view bases, so they are created on
first access (importing this module never imports a compiled module).
"""
# what plugin writers need besides the bases (plain Python, no compiled module)
from vireolib.helper.utils import DF_OLD  # noqa: E402,F401
from vireolib.widgets import Multiselect, Singleselect, Text  # noqa: E402,F401

_REGISTRIES = {"TransformationPlugin": [], "ViewPlugin": [], "LoaderPlugin": []}
_BASES = {"TransformationPlugin": "Transformation", "ViewPlugin": "TabViewable", "LoaderPlugin": "Loader"}


def register_plugin(kind, cls):
    """Add `cls` to the registry `kind` ("TransformationPlugin", "ViewPlugin"
    or "LoaderPlugin"), once."""
    registry = _REGISTRIES[kind]
    if cls in registry:
        return cls
    # A class defined again under the same name (a notebook cell run twice)
    # replaces its earlier version, so the search lists it once.
    for i, known in enumerate(registry):
        if (known.__module__, known.__qualname__) == (cls.__module__, cls.__qualname__):
            registry[i] = cls
            return cls
    registry.append(cls)
    return cls


def _make_registry_base(kind):
    import vireolib.helper as helper

    base = getattr(helper, _BASES[kind])

    def __init_subclass__(cls, **kwargs):
        super(registry_base, cls).__init_subclass__(**kwargs)
        if cls.__dict__.get("register_plugin", True):
            register_plugin(kind, cls)

    def get_plugins(cls):
        """The registered plugin classes, in the order of registration."""
        return list(_REGISTRIES[kind])

    namespace = {
        "__module__": __name__,
        "__qualname__": kind,
        "__doc__": f"Base of {kind.replace('Plugin', '').lower()} plugins; subclasses register themselves.",
        "__init_subclass__": classmethod(__init_subclass__),
        "get_plugins": classmethod(get_plugins),
    }
    registry_base = type(base)(kind, (base,), namespace)
    return registry_base


def __getattr__(name):
    if name in _REGISTRIES:
        value = _make_registry_base(name)
        globals()[name] = value
        return value
    raise AttributeError(f"module 'vireolib.plugins' has no attribute {name!r}")
