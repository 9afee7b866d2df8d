"""vireolib: an interactive interface for pandas DataFrames in Jupyter."""
__version__ = "0.1.0"
# version of the browser-side widget module "vireolib"
__widgets_version__ = "0.1.0"


def show(*args, **kwargs):
    """Show the interactive interface of a DataFrame: `vro.show(df)`."""
    from vireolib.wrangler import show as _show

    return _show(*args, **kwargs)


def enable():
    """Show the vireolib interface for every DataFrame the notebook displays."""
    from vireolib.setup.notehook import extend_pandas_notehook

    extend_pandas_notehook()


def disable():
    """Show DataFrames as plain pandas tables again (undoes `enable`)."""
    from vireolib.setup.notehook import reset_pandas_notehook

    reset_pandas_notehook()


# ------------------------------------------------------------ exploration ---
# The exploration views live in the compiled module vireolib.ovalis.__modules__,
# imported on the first call (importing vireolib stays light).
def _exploration_function(name, doc):
    def call(*args, **kwargs):
        import importlib

        exploration = importlib.import_module("vireolib.ovalis.__modules__")
        return getattr(exploration, name)(*args, **kwargs)

    call.__name__ = call.__qualname__ = name
    call.__doc__ = doc
    return call


glimpse = _exploration_function(
    "glimpse",
    "Glimpse of a DataFrame: its size and one row per column with data type, missing and "
    "unique values; click a row for the column's details: `vro.glimpse(df)`.",
)
over_time = _exploration_function(
    "over_time",
    "Values of column x over each datetime column of the DataFrame: `vro.over_time(df, x)`.",
)
preview = _exploration_function("preview", "Rows of a DataFrame in an interactive grid: `vro.preview(df)`.")
column_summary = _exploration_function(
    "column_summary",
    "Summary of one column: `vro.column_summary(df, column)` or `vro.column_summary(series)`.",
)
plot = _exploration_function(
    "plot",
    "The view that fits the arguments: `vro.plot(df)` gives the overview, `vro.plot(df, x)` the "
    "summary of column x, `vro.plot(df, x, y)` how x and y relate.",
)
bivariate_plot = _exploration_function(
    "bivariate_plot",
    "Compare two columns chosen from dropdowns: `vro.bivariate_plot(df, col_a, col_b)`.",
)
columns = _exploration_function(
    "columns",
    "One button per column of a DataFrame; a click opens the column's summary: `vro.columns(df)`.",
)
predictors = _exploration_function(
    "predictors",
    "Feature columns ranked by their predictive power score for a target column: "
    "`vro.predictors(df, target)`.",
)
patterns = _exploration_function(
    "patterns",
    "Heatmap of the predictive power scores between the chosen columns: `vro.patterns(df)`.",
)
correlations = _exploration_function(
    "correlations",
    "Heatmap of the Pearson correlations between the chosen numeric columns: "
    "`vro.correlations(df)`.",
)
