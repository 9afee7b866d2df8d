"""Marker symbols that the plot creator offers: the symbol names that the
installed plotly accepts for the markers of a figure type, in plotly's order."""


def _marker_names(marker):
    names = []
    for value in marker._get_validator("symbol").values:
        if isinstance(value, str) and not value.isdigit() and value not in names:
            names.append(value)
    return names


def _scatter_marker():
    import plotly.graph_objects as go

    return go.scatter.Marker()


def _scatter3d_marker():
    import plotly.graph_objects as go

    return go.scatter3d.Marker()


# the symbols of the figures on x/y axes
MARKERS = _marker_names(_scatter_marker())
# the few symbols that a 3D scatter draws
MARKERS_3D = _marker_names(_scatter3d_marker())


def markers_for(function):
    """The symbols that the figure of the plotly-express function `function`
    (a name such as "scatter_3d"; None for none) draws."""
    return MARKERS_3D if function == "scatter_3d" else MARKERS
