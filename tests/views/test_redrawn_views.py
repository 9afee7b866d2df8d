"""A view that draws its result again with every choice (the plot creator's
figure, the pivot table's table, each with its code and copy button, the
pair that a column summary's bivariate plots show) closes what it drew
before, and the plot creator closes the properties it takes out (removed,
or replaced by those of another figure type) with every widget they made: however long the user keeps choosing, the widgets open
in the kernel (each a model the browser keeps too) are those of one drawing."""
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import vireolib as vro
import vireolib.views.quadrille as q
from vireolib import views
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pcm
from vireolib.widgets import Singleselect

from vro_testing import find_widgets, look_at_every_tab, open_widgets_as_a_kernel_does, serialize_as_a_kernel_sends
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401
from test_plot_creator import scatter
from test_quadrille import add

DF = pd.DataFrame({"region": ["n", "s", "n", "e"], "year": [2020, 2021, 2020, 2021], "a": [1, 2, 3, 4],
                   "b": [3, 1, 2, 4], "c": [1, 1, 2, 2]})


def open_view(cls):
    ui = make_ui(DF)
    ui.wrangler.search.value = [cls]
    wait_for_asynchronous_calls()
    return ui.tab_section.tab_windows[-1].tab_viewable


def open_pivot_table():
    view = open_view(views.Quadrille)
    add(view, q.Rows, ["region"])
    add(view, q.Values, "a")
    add(view, q.AggFunc_AggregationFunction, "sum")
    return view


def open_scatter_plot():
    view = open_view(pcm.PlotCreator)
    scatter(view, "a", "b")
    return view


def plot_creator_choice(view, round_):
    scatter(view, "a", ["b", "c"][round_ % 2])


def plot_creator_property(view, round_):
    # a colour added, chosen and removed
    view.config_got_selected(cr.Color)
    (color,) = [config for config in view.configs if type(config) is cr.Color]
    color.singleselect.value = "region"
    view.request_figure_update()
    color.delete_button.click()


def plot_creator_figure_type(view, round_):
    view.set_figure_type(["Line plot", "Bar chart", "Scatter plot"][round_ % 3])


def pivot_table_choice(view, round_):
    rows, values, aggregation = view.config_items[:3]
    rows.columns_list.value = [["region"], ["region", "year"]][round_ % 2]
    values.dropdown.value = ["a", "b", "c"][round_ % 3]
    aggregation.dropdown.value = ["sum", "mean", "count", "max"][round_ % 4]
    view.update_output()


def pair_choice(view, round_):
    # the second of the two dropdowns of the pair shown (the columns' positions)
    second = find_widgets(view, lambda w: isinstance(w, Singleselect))[1]
    second.value = [3, 4][round_ % 2]


VIEWS = {
    "plot creator": (lambda: open_view(pcm.PlotCreator), plot_creator_choice),
    "plot creator, a property added and removed": (open_scatter_plot, plot_creator_property),
    "plot creator, its figure type switched": (open_scatter_plot, plot_creator_figure_type),
    "pivot table": (open_pivot_table, pivot_table_choice),
    # a pair chosen in a column summary's bivariate plots, every tab of each pair looked at
    "pair of a summary": (lambda: vro.plot(DF, "a"), pair_choice),
}


@pytest.mark.parametrize("name", VIEWS)
def test_a_view_drawn_again_and_again_keeps_the_widgets_of_one_drawing(wrangler_worker, monkeypatch,  # noqa: F811
                                                                       name):
    open_widgets_as_a_kernel_does(monkeypatch)
    make_view, choose = VIEWS[name]
    view = make_view()
    wait_for_asynchronous_calls()
    look_at_every_tab(view)
    open_after = []
    for round_ in range(24):
        choose(view, round_)
        wait_for_asynchronous_calls()
        look_at_every_tab(view)
        if round_ in (11, 23):  # (the same choices: each cycle of choices is 2, 3 or 4 long)
            open_after.append(len(_instances))
    assert open_after[1] == open_after[0], f"{open_after[1] - open_after[0]} widgets more after 12 drawings"
    assert serialize_as_a_kernel_sends() > 0
