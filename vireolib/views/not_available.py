"""Views and transformations that this version of vireolib does not offer.

The wrangler's search, its buttons and its grid actions name more views and
transformations than this version builds. Each missing one is a class made by
`not_available_class`: it accepts the caller's arguments, opens like any view
(in a side window, or as a new tab of the frame's tab section) and says
plainly that it is not available. Nothing is executed and no step is added.
"""
import html
import logging



from vireolib.helper import TabViewable
from vireolib.helper.utils import notification

_log = logging.getLogger("vireolib")


class NotAvailableView(TabViewable):
    """A view that tells the user that a feature is missing in this version."""

    feature_title = "This feature"
    feature_description = ""

    def __init__(self, *args, **kwargs):
        # positional arguments of callers that create the real view with them
        self.args = args
        super().__init__(**kwargs)

    def render(self, *args, **kwargs):
        self.set_title(self.feature_title)
        text = (
            f"<b>{html.escape(self.feature_title)}</b> is not available in this version of vireolib."
        )
        if self.feature_description:
            text += f"<br><i>{html.escape(self.feature_description)}</i>"
        self.set_content(notification(text, type="warning"))


def not_available_class(class_name, title=None, description="", module=None, attributes=None):
    """A `NotAvailableView` subclass called `class_name` (the name that the
    option "plugins.hide_search_options" matches), titled `title`; the map
    `attributes` holds further class attributes."""
    namespace = {
        "feature_title": title or class_name,
        "feature_description": description,
        "__doc__": f"{title or class_name}: not available in this version of vireolib.",
        "__module__": module or __name__,
        "__qualname__": class_name,
    }
    namespace.update(attributes or {})
    return type(NotAvailableView)(class_name, (NotAvailableView,), namespace)


def import_or_not_available(module_name, names, namespace, titles=None, base_attributes=None):
    """Bind `names` from the compiled module `module_name` into `namespace`;
    when that module cannot be imported, bind "not available" classes instead.

    `titles` maps a name to its title (and `modal_title`); `base_attributes`
    maps a name to further class attributes of its stand-in.
    """
    import importlib

    titles = titles or {}
    base_attributes = base_attributes or {}
    try:
        module = importlib.import_module(module_name)
    except ImportError as error:
        if getattr(error, "name", None) != module_name:
            # the module exists but failed to import: worth knowing about
            _log.warning("vireolib: %s could not be imported: %r", module_name, error)
        module = None
    for name in names:
        if module is not None and hasattr(module, name):
            namespace[name] = getattr(module, name)
            continue
        title = titles.get(name, name)
        attributes = {"modal_title": title}
        attributes.update(base_attributes.get(name, {}))
        namespace[name] = not_available_class(
            name, title, module=namespace.get("__name__"), attributes=attributes
        )
    return module is not None
