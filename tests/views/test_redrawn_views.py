"""A view that draws its result again with every choice (the plot creator's
figure, the pivot table's table, each with its code and copy button) closes
what it drew before: however long the user keeps choosing, the widgets open
in the kernel (each a model the browser keeps too) are those of one drawing."""
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import vireolib.views.quadrille as q
from vireolib import views
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views import plot_creator as pcm

from vro_testing import serialize_as_a_kernel_sends
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401
from test_plot_creator import scatter
from test_quadrille import add

DF = pd.DataFrame({"region": ["n", "s", "n", "e"], "year": [2020, 2021, 2020, 2021], "a": [1, 2, 3, 4],
                   "b": [3, 1, 2, 4], "c": [1, 1, 2, 2]})


def open_view(ui, cls):
    row = next(o for o in ui.wrangler.search_options if o["value"] is cls)
    ui.wrangler.search.value = [row["value"]]
    wait_for_asynchronous_calls()
    return ui.tab_section.tab_windows[-1].tab_viewable


def plot_creator_choice(view, round_):
    scatter(view, "a", ["b", "c"][round_ % 2])


def pivot_table_choice(view, round_):
    view.config_items[0].columns_list.value = [["region"], ["region", "year"]][round_ % 2]
    view.update_output()


@pytest.mark.parametrize("cls, choose, first", [(pcm.PlotCreator, plot_creator_choice, None),
                                                (views.Quadrille, pivot_table_choice, q.Rows)])
def test_a_view_drawn_again_and_again_keeps_the_widgets_of_one_drawing(wrangler_worker, cls, choose, first):  # noqa: F811
    ui = make_ui(DF)
    view = open_view(ui, cls)
    if first is not None:
        add(view, first, ["region"])
    open_after = []
    for round_ in range(24):
        choose(view, round_)
        wait_for_asynchronous_calls()
        if round_ in (3, 23):
            open_after.append(len(_instances))
    assert open_after[1] == open_after[0], f"{open_after[1] - open_after[0]} widgets more after 20 drawings"
    assert serialize_as_a_kernel_sends() > 0
