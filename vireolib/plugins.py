"""Plugin registries.

Subclassing `TransformationPlugin`, `ViewPlugin` or `LoaderPlugin` registers
the class; the wrangler's search lists the registered transformation and view
plugins (their `name` and `description` class attributes). A class opts out
with the class attribute `register_plugin = False` (used by abstract
intermediate classes).
"""


class _PluginRegistry:
    _registered = None  # each registry base gets its own list

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        if "_registered" in cls.__dict__:
            return  # a registry base itself
        if not cls.__dict__.get("register_plugin", True):
            return
        registry = cls._registered
        if registry is not None and cls not in registry:
            registry.append(cls)

    @classmethod
    def get_plugins(cls):
        """The registered plugin classes, in the order of registration."""
        return list(cls._registered or [])


class TransformationPlugin(_PluginRegistry):
    _registered = []


class ViewPlugin(_PluginRegistry):
    _registered = []


class LoaderPlugin(_PluginRegistry):
    _registered = []
