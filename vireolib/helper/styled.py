"""Show a pandas Styler (or a DataFrame) as a widget."""
import ipywidgets as widgets


def return_styled_df_as_widget(styled_df):
    """An output widget that displays the styled table (a pandas Styler or a DataFrame)."""
    output = widgets.Output()
    output.add_class("vireolib-styled-table")
    output.append_display_data(styled_df)
    return output
