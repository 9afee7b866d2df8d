"""Colour themes that the plot creator offers.

`QUALITATIVE_SEQUENCES`: options (label, code) of discrete colour sequences;
the code is an expression of plotly's colour modules that evaluates to a
list of colours (it still does with "[::-1]" appended).
`CONTINUOUS_SCALES`: names of plotly's continuous colour scales; each is
accepted by `color_continuous_scale`, also with "_r" appended.
"""
import plotly.express as _px

_QUALITATIVE_MODULES = [
    ("px.colors.qualitative", _px.colors.qualitative),
    ("px.colors.sequential", _px.colors.sequential),
    ("px.colors.diverging", _px.colors.diverging),
    ("px.colors.cyclical", _px.colors.cyclical),
]


def _sequences():
    options = []
    for prefix, module in _QUALITATIVE_MODULES:
        for name in sorted(dir(module)):
            if name.startswith("_") or name.endswith("_r"):
                continue
            value = getattr(module, name)
            if isinstance(value, list) and value and all(isinstance(item, str) for item in value):
                options.append((f"{name} ({prefix.rsplit('.', 1)[-1]})", f"{prefix}.{name}"))
    return options


QUALITATIVE_SEQUENCES = _sequences()


def _continuous_scales():
    from plotly.colors import named_colorscales

    return list(named_colorscales())


CONTINUOUS_SCALES = _continuous_scales()
