"""The wrangler's "Explore DataFrame" view: the exploration sections of the
current frame, each computed when its tab is first opened, and what the view
shows after a transformation."""
import html

import ipywidgets as widgets
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib._environment as env
import vireolib.ovalis.__modules__ as exploration
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views.df_visualization import DfVisualization
from vireolib.viz import ColumnSummary
from vireolib.widgets import GlimpseRow, Singleselect

from vro_testing import find_widgets, html_texts, record_timers
from wrangler_support import make_ui, wrangler_env  # noqa: F401

SECTIONS = ["Overview", "Columns", "Bivariate plots", "Predictors", "Predictor patterns",
            "Correlation Matrix"]


def frame():
    return pd.DataFrame({"num": [1, 2, 3, 4, 5, 6], "other": [1.5, 2.5, 0.5, 9.0, 3.0, 4.0],
                         "text": ["a", "b", "a", "c", "b", "a"]})


def of_type(widget, cls):
    return find_widgets(widget, lambda w: isinstance(w, cls))


def open_explore(ui, how="button"):
    """Open the view the way a user does; returns its tab window."""
    if how == "button":
        ui.wrangler.explore_df_button.click()
    else:
        row = next(o for o in ui.wrangler.search_options if o["label"] == "Explore DataFrame")
        assert row["description"] == "Best practice analyses for data exploration and visualization"
        ui.wrangler.search.value = [row["value"]]
    window = ui.tab_section.tab_windows[-1]
    assert isinstance(window.tab_viewable, DfVisualization)
    return window


def section(view, title):
    """Open the section `title` as a click on its tab does; returns its page."""
    index = SECTIONS.index(title)
    view.sections.selected_index = index
    return view.sections.children[index]


def glimpse_columns(view):
    return [row.name for row in of_type(view.sections.children[0], GlimpseRow)]


def shows_code(widget, code):
    return any(code in html.unescape(text) for text in html_texts(widget))


def opened_tabs(ui):
    return [window.tab_viewable for window in ui.tab_section.tab_windows]


@pytest.mark.parametrize("how", ["button", "search"])
def test_opens_as_a_tab_with_the_overview_and_computes_nothing_else(wrangler_env, how):
    ui = make_ui(frame())
    window = open_explore(ui, how)
    view = window.tab_viewable
    assert window.tab.title == "Explore DataFrame"
    assert ui.tab_section.active_window is window
    assert [view.sections.get_title(i) for i in range(len(SECTIONS))] == SECTIONS
    assert view.sections.selected_index == 0
    assert glimpse_columns(view) == ["num", "other", "text"]
    assert "<h4>6 rows and 3 columns</h4>" in html_texts(view.sections.children[0])
    # the other sections are not built before their tab is opened
    assert [len(page.children) for page in view.sections.children[1:]] == [0] * 5


def _overview(ui, page):
    of_type(page, GlimpseRow)[1]._button.click()  # a row opens its column's summary
    summary = opened_tabs(ui)[-1]
    assert isinstance(summary, ColumnSummary) and summary.column == "other"


def _column_summaries(ui, page):
    buttons = [b for b in of_type(page, widgets.Button) if b.description.startswith("show ")]
    assert [b.description for b in buttons] == ["show 'num'", "show 'other'", "show 'text'"]
    buttons[2].click()
    summary = opened_tabs(ui)[-1]
    assert isinstance(summary, ColumnSummary) and summary.column == "text"


def _bivariate_plots(ui, page):
    first, second = of_type(page, Singleselect)  # (the columns' positions, shown as their labels)
    assert (first.label, second.label) == ("num", "other") and (first.value, second.value) == (0, 1)
    assert of_type(page, go.FigureWidget)
    second.value = 2
    assert shows_code(page, "vro.plot(df, 'num', 'text')")


def _predictors(ui, page):
    (chooser,) = of_type(page, Singleselect)
    assert chooser.value is None and not of_type(page, exploration.PredictorsList)
    chooser.value = 1  # (the columns' positions, shown as their labels)
    (ranked,) = of_type(page, exploration.PredictorsList)
    assert shows_code(ranked, "vro.predictors(df, target='other')")


def _predictor_patterns(ui, page):
    assert not of_type(page, exploration.AugurixHeatmap)  # the user first chooses the columns
    (show,) = [b for b in of_type(page, widgets.Button) if b.description == "Show"]
    show.click()
    (heatmap,) = of_type(page, exploration.AugurixHeatmap)
    assert of_type(heatmap, go.FigureWidget)


def _correlation_matrix(ui, page):
    assert of_type(page, go.FigureWidget)
    assert "Pearson correlation" in html_texts(page)


@pytest.mark.parametrize("title, check", [
    ("Overview", _overview),
    ("Columns", _column_summaries),
    ("Bivariate plots", _bivariate_plots),
    ("Predictors", _predictors),
    ("Predictor patterns", _predictor_patterns),
    ("Correlation Matrix", _correlation_matrix),
])
def test_each_section_shows_its_exploration_view(wrangler_env, title, check):
    ui = make_ui(frame())
    view = open_explore(ui).tab_viewable
    page = section(view, title)
    assert page.children and not any("could not be shown" in text for text in html_texts(page))
    check(ui, page)
    # further tabs open in the frame's interface, beside the wrangler and this view
    assert opened_tabs(ui)[:2] == [ui.wrangler, view]


FAILED = "<b>This view could not be shown.</b><br>RuntimeError: no &lt;view&gt;"


def failing(*args, **kwargs):
    raise RuntimeError("no <view>")


def test_a_section_that_fails_shows_why_and_is_logged(wrangler_env, monkeypatch, caplog):
    import vireolib.views.df_visualization as module

    monkeypatch.setattr(module, "bivariate_plots", failing)
    ui = make_ui(frame())
    page = section(open_explore(ui).tab_viewable, "Bivariate plots")
    assert html_texts(page) == [FAILED]
    assert "lazy_collection | build exploration view | RuntimeError('no <view>')" in caplog.text


def test_a_section_shows_the_loader_while_it_is_built(wrangler_env, monkeypatch):
    import vireolib.views.df_visualization as module

    shown_while_built = []

    def building(df, **kwargs):
        shown_while_built.extend(view.sections.children[SECTIONS.index("Bivariate plots")].children)
        return widgets.HTML("built")

    monkeypatch.setattr(module, "bivariate_plots", building)
    ui = make_ui(frame())
    view = open_explore(ui).tab_viewable
    page = section(view, "Bivariate plots")
    assert [w._dom_classes for w in shown_while_built] == [("vireolib-loading",)]
    assert html_texts(page) == ["built"]


def test_a_column_summary_tab_that_fails_shows_why_and_is_logged(wrangler_env, monkeypatch, caplog):
    ui = make_ui(frame())
    view = open_explore(ui).tab_viewable
    monkeypatch.setattr(exploration, "_column_summary", failing)
    of_type(view.sections.children[0], GlimpseRow)[1].click()
    summary = ui.tab_section.tab_windows[-1]
    assert isinstance(summary.tab_viewable, ColumnSummary) and ui.tab_section.active_window is summary
    assert FAILED in html_texts(summary.outlet)
    assert "ColumnSummary | build exploration view | RuntimeError('no <view>')" in caplog.text


def test_a_single_column_has_no_pair_to_plot(wrangler_env):
    ui = make_ui(pd.DataFrame({"only": [1, 2, 3]}))
    page = section(open_explore(ui).tab_viewable, "Bivariate plots")
    assert html_texts(page) == ["Bivariate plots relate two columns: this DataFrame has only one."]


def test_follows_transformations_with_the_background_worker(wrangler_env, monkeypatch):
    started = record_timers(monkeypatch)
    ui = make_ui(frame())
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    window = open_explore(ui)
    view = window.tab_viewable
    wait_for_asynchronous_calls()
    assert glimpse_columns(view) == ["num", "other", "text"]
    section(view, "Bivariate plots")

    # a transformation executed from the wrangler, as a user does it
    ui.tab_section.activate_tab(ui.tab_section.tab_windows[0])
    ui.step(new_column="added")
    wait_for_asynchronous_calls()
    assert "added" in ui.fk.get_current_df().columns
    assert any("The DataFrame changed" in text for text in html_texts(view.df_outdated_note))
    assert glimpse_columns(view) == ["num", "other", "text"]  # nothing is rebuilt behind the user's back

    # back on its tab the view shows the current frame, on the section that was open
    ui.tab_section.activate_tab(window)
    wait_for_asynchronous_calls()
    assert view.sections.selected_index == SECTIONS.index("Bivariate plots")
    # (each column offered as its text and its position)
    assert ("added", 3) in of_type(view.sections.children[2], Singleselect)[0].options
    assert glimpse_columns(view) == ["num", "other", "text", "added"]
    assert view.df_outdated_note.children == ()

    # a change while the view is on screen: its refresh button rebuilds it
    ui.step(new_column="more")
    wait_for_asynchronous_calls()
    (refresh,) = [b for b in of_type(view.df_outdated_note, widgets.Button) if b.description == "Refresh"]
    refresh.click()
    wait_for_asynchronous_calls()
    assert glimpse_columns(view) == ["num", "other", "text", "added", "more"]
    assert view.df_outdated_note.children == ()


def test_the_first_exploration_of_a_session_loads_the_figures_on_the_worker():
    """Opened first in a session, Explore shows its overview and then loads
    plotly's figure widget on the background worker: the first section that
    draws a figure (the bivariate plots) does not load it on its click."""
    from vro_testing import run_python

    result = run_python("""
import sys
import pandas as pd
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.wrangler import create_dataframe_ui
df = pd.DataFrame({"a": list("xyzxyz"), "b": list("uvuvuv"), "n": range(6)})
ui = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
wait_for_asynchronous_calls()
assert "plotly.basewidget" not in sys.modules
ui.tab_windows[0].tab_viewable.explore_df_button.click()
wait_for_asynchronous_calls()
print("plotly.basewidget" in sys.modules, "plotly.graph_objs._bar" in sys.modules)
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "True"]
