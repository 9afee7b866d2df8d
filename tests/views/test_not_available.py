"""Stand-ins for features that this version does not offer, and the plugin
registries."""

import ipywidgets as widgets
import pandas as pd

from vireolib.helper import SideWindow, TabSection, TabViewable
from vireolib.plugins import TransformationPlugin, _REGISTRIES
from vireolib.views.not_available import import_or_not_available, not_available_class


def test_a_missing_compiled_module_falls_back_to_stand_ins():
    namespace = {"__name__": "vireolib.somewhere"}
    assert import_or_not_available("vireolib.no_such_module", ["Thing"], namespace,
                                   titles={"Thing": "To Thing"}) is False
    Thing = namespace["Thing"]
    assert Thing.__name__ == "Thing" and Thing.modal_title == "To Thing" and issubclass(Thing, TabViewable)
    # an existing module hands on its own classes
    namespace = {}
    assert import_or_not_available("vireolib.helper.panelry", ["TabViewable"], namespace) is True
    assert namespace["TabViewable"] is TabViewable


def test_a_stand_in_opens_and_says_it_is_not_available():
    from vireolib.framekeeper import Framekeeper

    df = pd.DataFrame({"a": [1]})
    fk = Framekeeper(df, symbols={"df": df}, df_name="df")
    Fancy = not_available_class("Fancy", "Fancy <view>")
    window = SideWindow()
    view = Fancy(window, "column", framekeeper=fk, parent_tabs=None)  # positional arguments are kept
    view.render_in(window)
    assert window.is_visible() and view.args == (window, "column")
    entry = window._view_stack[-1]
    assert entry["title"] == "Fancy <view>"
    html = entry["content"].children[0].value
    assert "<b>Fancy &lt;view&gt;</b> is not available in this version of vireolib." in html
    # as a tab of a tab section
    tabs = TabSection(fk)
    Fancy(framekeeper=fk).render_in(tabs)
    assert isinstance(tabs.tab_windows[-1].tab_viewable, Fancy)


def test_plugin_registry_registers_subclasses_unless_they_opt_out():
    saved = list(_REGISTRIES["TransformationPlugin"])
    try:
        class Base(TransformationPlugin):
            register_plugin = False

        class Concrete(Base):
            name, description = "Concrete", "a plugin"

        plugins = TransformationPlugin.get_plugins()
        assert Concrete in plugins and Base not in plugins
    finally:
        _REGISTRIES["TransformationPlugin"][:] = saved


def test_version_notice_is_empty():
    from vireolib.version import maybe_show_new_version_notification

    notice = maybe_show_new_version_notification()
    assert isinstance(notice, widgets.Widget) and not getattr(notice, "children", ())
