"""Exploration views shown as tabs of a frame's interface."""
import html

from vireolib.helper import TabViewable


def _shown_or_error(view, build, *args, **kwargs):
    """What `build` returns, or, when it fails, the notice the exploration
    views show for a failure (the failure is logged)."""
    try:
        return build(*args, **kwargs)
    except Exception as error:  # shown in the tab, never raised into the click
        from vireolib.ovalis.base import _error_widget

        return _error_widget(error, view)


class ColumnSummary(TabViewable):
    """The summary of one column of the frame manager's current frame, in a tab
    of the frame's interface: `ColumnSummary(column=..., framekeeper=...,
    parent_tabs=...)`, then `render_in(parent_tabs)`.

    Clicks inside the summary (other columns' summaries) open further tabs in
    `parent_tabs`.
    """

    def __init__(self, column=None, parent_tabs=None, **kwargs):
        super().__init__(column=column, parent_tabs=parent_tabs, **kwargs)
        self.column = column
        self.parent_tabs = parent_tabs

    def render_in(self, outlet, *args, **kwargs):
        """Open as a tab of `outlet`; without one, as a tab of the interface
        that shows the frame manager's frame."""
        if outlet is None:
            outlet = getattr(self.framekeeper, "tab_section", None)
            if outlet is None:
                from vireolib.helper import VireolibError

                raise VireolibError(
                    f"The summary of column {self.column!r} opens as a tab of the dataframe's interface: "
                    "show the dataframe with vro.show(df) and click the column there."
                )
            self.parent_tabs = outlet
        return super().render_in(outlet, *args, **kwargs)

    def render(self, *args, **kwargs):
        from vireolib.helper import notification

        self.set_title(f"Column: {self.column}")
        if self.framekeeper is None:
            self.set_content(notification("There is no dataframe to summarize.", type="warning"))
            return
        df = self.framekeeper.get_current_df()
        if self.column not in df.columns:
            self.set_content(
                notification(
                    f"The column <b>{html.escape(str(self.column))}</b> is not in the dataframe.",
                    type="warning",
                )
            )
            return
        from vireolib.ovalis.__modules__ import _column_summary

        self.set_content(_shown_or_error(
            self, _column_summary, df, self.column, framekeeper=self.framekeeper, parent_tabs=self.parent_tabs))


class RelateColumns(TabViewable):
    """How column `x` relates to column `y` of the frame manager's current
    frame (the bivariate plots of the pair), in a tab of the frame's
    interface: `RelateColumns(x=..., y=..., framekeeper=..., parent_tabs=...)`,
    then `render_in(parent_tabs)`."""

    def __init__(self, x=None, y=None, parent_tabs=None, **kwargs):
        super().__init__(x=x, y=y, parent_tabs=parent_tabs, **kwargs)
        self.x = x
        self.y = y
        self.parent_tabs = parent_tabs

    def render(self, *args, **kwargs):
        from vireolib.helper import notification

        self.set_title(f"{self.x} vs {self.y}")
        if self.framekeeper is None:
            self.set_content(notification("There is no dataframe to relate columns of.", type="warning"))
            return
        df = self.framekeeper.get_current_df()
        missing = [label for label in (self.x, self.y) if label not in df.columns]
        if missing:
            names = ", ".join(f"<b>{html.escape(str(label))}</b>" for label in missing)
            self.set_content(notification(f"Not in the dataframe: {names}.", type="warning"))
            return
        from vireolib.ovalis.__modules__ import plot

        self.set_content(_shown_or_error(
            self, plot, df, self.x, self.y, framekeeper=self.framekeeper, parent_tabs=self.parent_tabs))
