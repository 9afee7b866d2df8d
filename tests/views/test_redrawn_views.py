"""A view that draws its result again with every choice (the plot creator's
figure, the pivot table's table, each with its code and copy button, the
pair that a column summary's bivariate plots show) closes what it drew
before: however long the user keeps choosing, the widgets open
in the kernel (each a model the browser keeps too) are those of one drawing."""
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import vireolib as vro
import vireolib.views.quadrille as q
from vireolib import views
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views import plot_creator as pcm
from vireolib.widgets import Singleselect

from vro_testing import find_widgets, look_at_every_tab, serialize_as_a_kernel_sends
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
    return view


def plot_creator_choice(view, round_):
    scatter(view, "a", ["b", "c"][round_ % 2])


def pivot_table_choice(view, round_):
    view.config_items[0].columns_list.value = [["region"], ["region", "year"]][round_ % 2]
    view.update_output()


def pair_choice(view, round_):
    # the second of the two dropdowns of the pair shown (the columns' positions)
    second = find_widgets(view, lambda w: isinstance(w, Singleselect))[1]
    second.value = [3, 4][round_ % 2]


VIEWS = {
    "plot creator": (lambda: open_view(pcm.PlotCreator), plot_creator_choice),
    "pivot table": (open_pivot_table, pivot_table_choice),
    # a pair chosen in a column summary's bivariate plots, every tab of each pair looked at
    "pair of a summary": (lambda: vro.plot(DF, "a"), pair_choice),
}


@pytest.mark.parametrize("name", VIEWS)
def test_a_view_drawn_again_and_again_keeps_the_widgets_of_one_drawing(wrangler_worker, name):  # noqa: F811
    make_view, choose = VIEWS[name]
    view = make_view()
    wait_for_asynchronous_calls()
    look_at_every_tab(view)
    open_after = []
    for round_ in range(24):
        choose(view, round_)
        wait_for_asynchronous_calls()
        look_at_every_tab(view)
        if round_ in (3, 23):
            open_after.append(len(_instances))
    assert open_after[1] == open_after[0], f"{open_after[1] - open_after[0]} widgets more after 20 drawings"
    assert serialize_as_a_kernel_sends() > 0
