"""Constants of the exploration views: colours, bin counts, breakpoints."""

# CSS colours of the summary tables
COLOR_BLUE_LIGHT = "#cce5ff"
COLOR_GREEN = "#d4edda"
COLOR_RED = "#f8d7da"

# histogram bins (the relation plots' bin sliders start at 10: the first
# drawing uses as many bins as the slider shows)
DEFAULT_N_BINS = 10
MIN_N_BINS = 2
MAX_N_BINS = 100

# a category column with at most this many distinct values is "cat10"; a
# reduced high-cardinality column keeps this many most common values
CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT = 10

# plot looks
HEATMAP_TILE_PADDING = 1
BAR_OPACITY = 0.75
MARGINAL_DENSITY_COLOR = "#6c757d"
MULTIPLOT_FIGURE_HEIGHT = 300
PATTERNS_HEATMAP_COLORSCALE = [[0.0, "#ffffff"], [1.0, "#1f4e9c"]]
CORRELATION_HEATMAP_COLORSCALE = [[0.0, "#b2182b"], [0.5, "#ffffff"], [1.0, "#2166ac"]]
# merged last into every layout of the exploration plots
PLOTLY_BACKGROUND = {"plot_bgcolor": "#ffffff", "paper_bgcolor": "#ffffff"}

AUGURIX_REPO_LINK = "https://pypi.org/project/augurix/"

__all__ = [
    "COLOR_BLUE_LIGHT",
    "COLOR_GREEN",
    "COLOR_RED",
    "DEFAULT_N_BINS",
    "MIN_N_BINS",
    "MAX_N_BINS",
    "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT",
    "HEATMAP_TILE_PADDING",
    "BAR_OPACITY",
    "MARGINAL_DENSITY_COLOR",
    "MULTIPLOT_FIGURE_HEIGHT",
    "PATTERNS_HEATMAP_COLORSCALE",
    "CORRELATION_HEATMAP_COLORSCALE",
    "PLOTLY_BACKGROUND",
    "AUGURIX_REPO_LINK",
]
