"""vireolib: an interactive interface for pandas DataFrames in Jupyter."""
__version__ = "0.1.0"
# version of the browser-side widget module "vireolib"
__widgets_version__ = "0.1.0"


def show(*args, **kwargs):
    """Show the interactive interface of a DataFrame: `vro.show(df)`."""
    from vireolib.wrangler import show as _show

    return _show(*args, **kwargs)
