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
