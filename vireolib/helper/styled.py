"""Show a pandas Styler (or a DataFrame) as a widget."""
import warnings

import ipywidgets as widgets


def return_styled_df_as_widget(styled_df):
    """An output widget that displays the styled table (a pandas Styler or a DataFrame)."""
    output = widgets.Output()
    output.add_class("vireolib-styled-table")
    with warnings.catch_warnings():
        # Styler.bar divides by the span of its values: 0 when they are all
        # equal (one row, or nothing missing), not a number when they are
        # infinite or too large for a float; numpy's notes on that arithmetic
        # are not for the user
        warnings.filterwarnings("ignore", category=RuntimeWarning, module=r"pandas\.io\.formats\.style")
        output.append_display_data(styled_df)
    return output
