"""Exploration of a whole frame: the wrangler's "Explore DataFrame" view.

`DfVisualization` opens as a tab of the frame's interface and gathers the
exploration views of `vireolib.ovalis.__modules__` in sections, each one
computed only when its tab is first opened:

- "Overview": the glimpse of all columns (a click on a row opens that column's
  summary in a new tab);
- "Columns": one button per column, each opening its summary;
- "Bivariate plots": two column choosers and the plots of the chosen pair;
- "Predictors": the columns ranked by how well they predict a chosen column;
- "Predictor patterns": the heatmap of the predictive power of column pairs;
- "Correlation Matrix": the correlations of the numeric columns.

After a change of the frame the view shows a note with a refresh button;
when its tab is selected again it is rebuilt on the current frame, on the
section that was open.
"""
import sys

import ipywidgets as widgets

from vireolib.helper import TabViewable, notification

OUTDATED_TEXT = (
    "The DataFrame changed after these analyses were made. Refresh to analyse the current DataFrame."
)
ONE_COLUMN_TEXT = "Bivariate plots relate two columns: this DataFrame has only one."
CHOOSE_TARGET_TEXT = "Choose the column to predict: the other columns are ranked by their predictive power for it."


def _exploration_is_loaded():
    import sys

    import vireolib._environment as environment

    return "vireolib.ovalis.__modules__" in sys.modules or environment.DEACTIVATE_ASYNC_CALLS


def _exploration():
    import vireolib.ovalis.__modules__ as module

    return module


class DfVisualization(TabViewable):
    """Best practice analyses of the current frame, each section computed when
    its tab is first opened. Create with `framekeeper` and `parent_tabs` and
    open with `render_in(parent_tabs)`."""

    title = "Explore DataFrame"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.sections = None
        self.selected_section = 0
        self.df_outdated_note = widgets.VBox()

    # ---------------------------------------------------------- the view ---
    def render(self, *args, **kwargs):
        self.set_title(self.title)
        self._df_is_outdated = False
        self.df_outdated_note.children = []
        if self.framekeeper is None:
            self.sections = None
            self.set_content(notification(
                "<b>Explore DataFrame</b> needs a DataFrame, for example DfVisualization(df=df).", type="warning"))
            return
        if _exploration_is_loaded():
            self._show_sections()
            return
        # the first exploration of the session: the background worker loads
        # the exploration views, the click returns at once
        from vireolib.helper import execute_asynchronously
        from vireolib.ovalis.base import passing_loading_widget

        self.sections = None
        self.set_content(passing_loading_widget())
        execute_asynchronously(self._show_sections)

    def _show_sections(self):
        self.sections = self._build_sections(self.framekeeper.get_current_df())
        self.set_content(self.df_outdated_note, self.sections)
        if "plotly.basewidget" not in sys.modules:
            from vireolib.helper import execute_asynchronously

            execute_asynchronously(_load_figures)

    def _build_sections(self, df):
        module = _exploration()
        context = {"framekeeper": self.framekeeper, "parent_tabs": self.parent_tabs}
        lazy = module.new_lazy_widget_decorator
        pages = [
            ("Overview", lazy(module.glimpse, df, **context)),
            ("Columns", lazy(module.columns, df, **context)),
            ("Bivariate plots", lazy(bivariate_plots, df, **context)),
            ("Predictors", lazy(predictors_of_chosen_column, df, **context)),
            ("Predictor patterns", lazy(module.patterns, df, **context)),
            ("Correlation Matrix", lazy(module.correlations, df, **context)),
        ]
        sections = module.lazy_tabs([{"title": title, "content": content} for title, content in pages],
                                    **context)
        if self.selected_section:
            sections.selected_index = min(self.selected_section, len(pages) - 1)
        sections.observe(self._section_selected, names="selected_index")
        return sections

    def _section_selected(self, change):
        if change["new"] is not None:
            self.selected_section = change["new"]

    # ------------------------------------------------------ frame changes ---
    def df_did_change(self):
        """The current frame changed: the view says so and offers a refresh;
        it is rebuilt on the current frame when its tab is selected next."""
        super().df_did_change()
        if self.framekeeper is None:
            return
        from vireolib.widgets import Button

        self.df_outdated_note.children = [
            notification(OUTDATED_TEXT, type="warning"),
            Button(description="Refresh", style="primary", icon="refresh", on_click=self._refresh_clicked),
        ]

    def refresh(self):
        """Rebuild the view on the current frame."""
        self.render()

    def _refresh_clicked(self, button=None):
        self.refresh()


def _load_figures():
    """plotly's figure widget and the traces of the sections' figures, loaded
    by the background worker once the sections are shown: the first section
    that draws (the bivariate plots) draws on its click without loading them."""
    import plotly.graph_objs as go

    import vireolib.widgets.figure  # noqa: F401

    for trace in ("Bar", "Heatmap", "Histogram", "Scatter", "Box"):  # (each a module loaded on first use)
        getattr(go, trace)


def bivariate_plots(df, **kwargs):
    """The column-pair chooser and the plots of the chosen pair; a frame of a
    single column has no pair to relate."""
    if df.shape[1] == 1:
        return notification(ONE_COLUMN_TEXT, type="info")
    return _exploration().bivariate_plot(df, **kwargs)


def predictors_of_chosen_column(df, **kwargs):
    """A column chooser above the predictors of the chosen column; nothing is
    computed before a column is chosen."""
    from vireolib.widgets import Singleselect

    module = _exploration()
    outlet = widgets.VBox([notification(CHOOSE_TARGET_TEXT, type="info")])

    from vireolib._labels import label_at, label_text

    # the chooser holds the columns' positions, shown as their labels' texts:
    # None, pd.NA and tuples are labels like any other there
    def show_predictors(dropdown):
        if dropdown.value is None:
            return
        outlet.children = [module.predictors(df, label_at(df.columns, dropdown.value), **kwargs)]

    chooser = Singleselect(options=[(label_text(label), position) for position, label in enumerate(df.columns)],
                           placeholder="Choose column", width="md", on_change=show_predictors)
    label = widgets.HTML("Predictors of", layout=widgets.Layout(width="100px"))
    row = widgets.HBox([label, chooser])
    row.add_class("vireolib-overflow-visible")
    return row, outlet
