"""Helper services of the package.

Binds its own helpers first and re-exports the compiled window and view
classes lazily (on first access), so importing this package never imports a
compiled module that in turn imports it.
"""
from vireolib.helper.error import VireolibError  # noqa: F401
from vireolib.helper import ownership as _ownership

_ownership.install()  # every widget made by a view is recorded by it, and closed with it
from vireolib.helper.asynchronous import (  # noqa: F401
    execute_asynchronously,
    wait_for_asynchronous_calls,
)
from vireolib.helper.utils import (  # noqa: F401
    DEBUG_CODE,
    DF_NEW,
    DF_OLD,
    exec_code,
    get_dataframe_variable_names,
    guess_dataframe_name,
    is_valid_variable_name,
    list_to_string,
    log_action,
    log_error,
    log_jupyter_action,
    log_view,
    notification,
    keep_apart_from_frames,
    frame_names_in_reach,
    replace_code_placeholder,
    replaced_columns_notice,
    return_free_memory_to_system,
    suffixed_columns_notice,
    safe_cast,
    string_to_code,
    VSpace,
)
from vireolib.helper.styled import append_display_data, display_data, return_styled_df_as_widget  # noqa: F401

_LAZY = {
    # compiled window family and guarded execution
    "Window": "vireolib.helper.windowry",
    "WindowToBeOverriden": "vireolib.helper.windowry",
    "LoaderModal": "vireolib.helper.windowry",
    "ErrorModal": "vireolib.helper.windowry",
    "WindowWithLoaderAndErrorModal": "vireolib.helper.windowry",
    "SideWindow": "vireolib.helper.windowry",
    "FullParentModal": "vireolib.helper.windowry",
    "TabWindow": "vireolib.helper.windowry",
    "show_loader_and_maybe_error_modal": "vireolib.helper.windowry",
    # compiled view, tab and transformation bases
    "Viewable": "vireolib.helper.panelry",
    "TabViewable": "vireolib.helper.panelry",
    "Transformation": "vireolib.helper.panelry",
    "Loader": "vireolib.helper.panelry",
    "TabSection": "vireolib.helper.panelry",
    "OutletManager": "vireolib.helper.panelry",
}


def __getattr__(name):
    module = _LAZY.get(name)
    if module is None:
        raise AttributeError(f"module 'vireolib.helper' has no attribute {name!r}")
    import importlib

    value = getattr(importlib.import_module(module), name)
    globals()[name] = value
    return value
