"""Marker symbols that the plot creator offers: the symbol names that the
installed plotly accepts for scatter markers, in plotly's order."""


def _marker_names():
    import plotly.graph_objects as go

    names = []
    for value in go.scatter.Marker()._get_validator("symbol").values:
        if isinstance(value, str) and not value.isdigit() and value not in names:
            names.append(value)
    return names


MARKERS = _marker_names()
