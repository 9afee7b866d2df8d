"""Version notices. The package never asks the network for newer releases,
so there is never anything to announce: the notice is an empty widget."""
import ipywidgets as widgets


def maybe_show_new_version_notification():
    """The widget that announces a newer release: always empty (no network)."""
    return widgets.VBox()
