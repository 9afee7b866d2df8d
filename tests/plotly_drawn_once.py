"""Imported once by the interpreter that copied figure code is forked from
(`PLOTLY_MODULES` of test_plot_creator.py): draws a small figure of each kind
the plot creator offers, so that every fork finds what plotly loads on its
first figure of a kind (the default template, the validators of each trace
type) already loaded, as a fork finds pandas imported. Nothing of it is
bound where the copied code runs: that code still imports what it reads."""
import pandas as pd
import plotly.express as px
import plotly.graph_objects as go
import plotly.io as pio

_df = pd.DataFrame({"x": [1, 2, 3, 4], "y": [2, 1, 2, 1], "k": ["u", "v", "u", "v"]})
for _figure in (
        px.scatter(_df, x="x", y="y", color="k", symbol="k", facet_row="k", facet_col="k", size="x",
                   error_x="x", hover_name="k", hover_data=["y"]),
        px.line(_df, x="x", y="y", color="k", line_dash="k", line_group="k"),
        px.area(_df, x="x", y="y", color="k"),
        px.bar(_df, x="x", y="y", color="x"),
        px.pie(_df, values="x", names="k"),
        px.scatter_matrix(_df, dimensions=["x", "y"], color="k"),
        px.histogram(_df, x="x", color="k"),
        px.box(_df, y="y"), px.violin(_df, y="y"), px.strip(_df, y="y"),
        px.density_heatmap(_df, x="x", y="y"), px.density_contour(_df, x="x", y="y"),
        px.scatter_3d(_df, x="x", y="y", z="x"),
        px.treemap(_df, path=["k"], values="x", color="y"),
        go.Figure(go.Candlestick(x=_df["x"], open=_df["y"], high=_df["y"], low=_df["y"], close=_df["y"])),
):
    _figure.update_layout(title="t", width=300, height=200)
    pio.to_json(_figure)
del _df, _figure
