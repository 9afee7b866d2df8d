"""vireolib: an interactive interface for pandas DataFrames in Jupyter."""
from vireolib._source_tree import use_installed as _use_installed

# started in a checkout, Python finds the source folder first: its compiled
# modules are all the checkout's (compiled in place) or all the installed
# package's
_use_installed(__name__, __path__)
import functools as _functools
import importlib as _importlib
import inspect as _inspect
import sys as _sys

__version__ = "0.1.0"
# version of the browser-side widget module "vireolib"
__widgets_version__ = "0.1.0"


# ------------------------------------------------------- public functions ---
# Each public function is declared by a stub: its signature and docstring are
# the function's, and its body checks the kinds of the arguments. A call that
# does not fit raises TypeError naming the signature at once, in the caller's
# cell, before any view is built; a call that fits goes, unchanged, to the
# function of the same name in `module` (imported on the first call, so
# importing vireolib stays light). The first exploration call returns a box
# at once and leaves loading the exploration views to the background worker
# (see `_first_exploration_call`).
def _public(module):
    def decorate(stub):
        signature = _inspect.signature(stub)
        usage = f"vro.{stub.__name__}{signature}"

        @_functools.wraps(stub)
        def call(*args, **kwargs):
            try:
                signature.bind(*args, **kwargs)
                stub(*args, **kwargs)
            except TypeError as error:
                raise TypeError(f"{usage}: {error}") from None
            if module == _EXPLORATION:
                kwargs = _with_frame_manager(args, kwargs)
            if module == _EXPLORATION and module not in _sys.modules:
                box = _first_exploration_call(stub.__name__, args, kwargs)
                if box is not None:
                    return box
            return getattr(_importlib.import_module(module), stub.__name__)(*args, **kwargs)

        return call

    return decorate


def _view_framekeeper(frame, symbols=None, df_name=None):
    """The frame manager of a view shown outside a frame's interface: it
    names `frame` in the view's hints and copied code (`df_name`, else as
    the user's namespace `symbols` holds it) and hands out the user's frame
    itself. Such a view takes no steps, so the frame is not normalised:
    a frame whose labels are no texts (pandas' default 0, 1, ...) keeps its
    columns uncopied on pandas 2, where the history's normalised frame would
    be a copy of them."""
    from vireolib.framekeeper import Framekeeper

    keeper = Framekeeper(frame.iloc[:0], symbols={} if symbols is None else symbols,
                         df_name="df" if df_name is None else df_name)
    if df_name is None:
        from vireolib.helper.utils import guess_dataframe_name

        keeper._original_df_name = guess_dataframe_name(frame, keeper.symbols)
    keeper._original_df = frame
    keeper.df = frame
    return keeper


def _with_frame_manager(args, kwargs):
    """The keyword arguments of an exploration call, with a frame manager of
    the DataFrame passed (keyword `framekeeper`) unless the caller gave one.
    It is made here, on the caller's thread while the cell runs, so it names
    the frame as the user's namespace holds it at the call: every code hint
    and copied code of the view and of the views opened from it names the
    variable the user passed (or a name no variable holds yet, which the hint
    says, when no variable holds the frame). A Series that a variable holds
    (`vro.column_summary(s)`) is named as the frame of its one column,
    `s.to_frame()`, which the views show."""
    if kwargs.get("framekeeper") is not None:
        return kwargs
    import pandas as pd

    frame = args[0] if args else kwargs.get("df")
    if isinstance(frame, pd.Series):
        from vireolib.helper.utils import get_dataframe_variable_names
        from vireolib.setup.user_symbols import get_user_symbols

        names = [name for name in get_dataframe_variable_names(frame, get_user_symbols()) if name.isidentifier()]
        if not names:
            return kwargs
        
        try:
            return {**kwargs, "framekeeper": _view_framekeeper(frame.to_frame(), df_name=f"{names[0]}.to_frame()")}
        except Exception:  # a frame the manager cannot take: the view shows what fails, as before
            return kwargs
    if not isinstance(frame, pd.DataFrame):
        return kwargs
    
    try:
        return {**kwargs, "framekeeper": _view_framekeeper(frame)}
    except Exception:  # a frame the manager cannot take: the view shows what fails, as before
        return kwargs


def _first_exploration_call(name, args, kwargs):
    """The first exploration call of a session: a box with a loading
    indicator, returned at once; the background worker loads the exploration
    views (and what they import) and shows the view `name(*args, **kwargs)`
    in the box. In the synchronous mode of tests, None: the caller builds the
    view as later calls do."""
    from vireolib import _environment

    if _environment.DEACTIVATE_ASYNC_CALLS:
        return None
    from vireolib.helper import execute_asynchronously
    from vireolib.helper.ownership import run_as
    from vireolib.ovalis.base import ViewBox, passing_loading_widget

    box = ViewBox([passing_loading_widget()])
    run_as(box.own_widgets(), execute_asynchronously, _show_in, box, name, args, kwargs)
    return box


def _show_in(box, name, args, kwargs):
    from vireolib.ovalis.base import _error_widget

    try:
        view = getattr(_importlib.import_module(_EXPLORATION), name)(*args, **kwargs)
    except Exception as error:  # shown in the box, as the views show theirs
        box.children = [_error_widget(error, name)]
        return
    box.children = [view]


def _needs(value, *kinds):
    """TypeError unless the frame argument `value` is of one of the pandas
    classes `kinds`."""
    import pandas as pd

    if not isinstance(value, tuple(getattr(pd, kind) for kind in kinds)):
        raise TypeError(f"df must be a pandas {' or '.join(kinds)}, not {type(value).__name__}")


_EXPLORATION = "vireolib.ovalis.__modules__"


@_public("vireolib.wrangler")
def show(df, **kwargs):
    """Show the interactive interface of a DataFrame (or Series) held by a variable: `vro.show(df)`."""
    _needs(df, "DataFrame", "Series")


def enable():
    """Show the vireolib interface for every DataFrame the notebook displays."""
    from vireolib.setup.notehook import extend_pandas_notehook

    extend_pandas_notehook()


def disable():
    """Show DataFrames as plain pandas tables again (undoes `enable`)."""
    from vireolib.setup.notehook import reset_pandas_notehook

    reset_pandas_notehook()


# ------------------------------------------------------------ exploration ---
@_public(_EXPLORATION)
def glimpse(df, **kwargs):
    """Glimpse of a DataFrame: its size and one row per column with data type, missing and
    unique values; click a row for the column's details: `vro.glimpse(df)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def over_time(df, x, **kwargs):
    """Values of column x over each datetime column of the DataFrame: `vro.over_time(df, x)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def preview(df, **kwargs):
    """Rows of a DataFrame in an interactive grid: `vro.preview(df)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def column_summary(df, column=None, **kwargs):
    """Summary of one column: `vro.column_summary(df, column)` or `vro.column_summary(series)`."""
    _needs(df, "DataFrame", "Series")
    # None is a column only where a frame has a column labelled None
    if column is None and df.ndim == 2 and None not in df.columns:
        raise TypeError("a DataFrame needs the column to summarise: vro.column_summary(df, column)")


@_public(_EXPLORATION)
def plot(df, x=None, y=None, **kwargs):
    """The view that fits the arguments: `vro.plot(df)` gives the overview, `vro.plot(df, x)` the
    summary of column x, `vro.plot(df, x, y)` how x and y relate."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def bivariate_plot(df, col_a=None, col_b=None, **kwargs):
    """Compare two columns chosen from dropdowns: `vro.bivariate_plot(df, col_a, col_b)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def columns(df, target=None, **kwargs):
    """One button per column of a DataFrame; a click opens the column's summary: `vro.columns(df)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def predictors(df, target, **kwargs):
    """Feature columns ranked by their predictive power score for a target column:
    `vro.predictors(df, target)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def patterns(df, **kwargs):
    """Heatmap of the predictive power scores between the chosen columns: `vro.patterns(df)`."""
    _needs(df, "DataFrame")


@_public(_EXPLORATION)
def correlations(df, **kwargs):
    """Heatmap of the Pearson correlations between the chosen numeric columns:
    `vro.correlations(df)`."""
    _needs(df, "DataFrame")


# ------------------------------------------------------ loading after import ---
# What the interface of `vro.show` (and of a frame displayed once `enable` ran)
# loads on its first use. In a kernel, importing vireolib stays light in its
# cell; once that cell has ended, a thread loads these while the user reads
# the cell or writes the next one, so the first interface is built at once. A
# cell that imports and shows at once loads them itself (the thread then finds
# them loaded).
_INTERFACE_MODULES = (
    "vireolib.helper", "vireolib.wrangler", "vireolib._labels", "vireolib.helper.held_messages",
    "vireolib.helper.names", "vireolib.setup.user_symbols", "vireolib.plugins",
    "vireolib.transformations.columns_selector", "vireolib.transformations.freeform",
    "vireolib.transformations.kindshift", "vireolib.transformation_plugins.masskind",
    "vireolib.transformation_plugins.textsmith", "vireolib.views.display_output", "vireolib.views.not_available",
)


def _load_the_interface():
    for name in _INTERFACE_MODULES:
        try:
            _importlib.import_module(name)
        except Exception:  # noqa: BLE001 (the first interface loads it and says what fails)
            return


def _load_once_the_cell_ends():
    kernel_base = _sys.modules.get("ipykernel.kernelbase")
    if kernel_base is None or not kernel_base.Kernel.initialized():
        return
    events = getattr(getattr(kernel_base.Kernel.instance(), "shell", None), "events", None)
    if events is None:
        return

    def after_the_cell(result=None):
        import threading

        events.unregister("post_run_cell", after_the_cell)
        # not a daemon: an interpreter that ends meanwhile lets it finish
        # (one stopped inside a compiled module's import would crash it)
        threading.Thread(target=_load_the_interface, name="vireolib-loader", daemon=False).start()

    try:
        events.register("post_run_cell", after_the_cell)
    except Exception:  # noqa: BLE001 (a shell without the event: loaded on first use)
        pass


_load_once_the_cell_ends()
