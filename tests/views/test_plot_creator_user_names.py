"""The plot creator's copied code leaves the user's other names alone: its own
temporaries (the frame prepared from the user's frame, the sampled frame of a
candlestick, the loop over the subplots of a faceted figure) take names that
the user's namespace does not hold."""
import json
import pickle
import tempfile

import pandas as pd
import plotly.graph_objs as go
import pytest

from vireolib.config import set_option
from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pcm

from test_plot_creator import CANDLES, config_of, copied_code, pick, settle, shown
from vro_testing import run_python
from wrangler_support import UI, wrangler_env, wrangler_worker  # noqa: F401

_CHILD = """
import pickle, sys
import plotly.io as pio
with open(sys.argv[1], "rb") as file:
    names, code, figure_name = pickle.load(file)
namespace = dict(names)
exec(code, namespace)
changed = sorted(name for name in names if namespace[name] is not names[name])
assert not changed, f"the copied code rebinds the user's names {changed}"
print(pio.to_json(namespace[figure_name]))
"""


def draw_with_users_names(creator, names):
    """Run the copied code in a fresh interpreter holding only the user's names;
    it must leave every one of them bound as it was. Returns the figure's JSON."""
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((names, copied_code(creator), creator.result_renderer.result_name), file)
    done = run_python(_CHILD, file.name)
    assert done.returncode == 0, done.stderr + "\n" + copied_code(creator)
    return json.loads(done.stdout)


def facet_with_shapes(creator):
    pick(creator, "XAxis", "Open")
    pick(creator, "YAxisWithSingleColumn", "High")
    pick(creator, "FacetColumn", "kind")
    creator.config_got_selected(cr.ShapeDrawRectangle)
    creator.config_got_selected(cr.ShapeDrawLine)
    creator.request_figure_update()


def candlestick(creator):
    creator.set_figure_type("Candlestick chart")
    pick(creator, "FigureTitle", "candles", widget="textfield")


def scatter(creator):
    pick(creator, "XAxis", "Open")
    pick(creator, "YAxisWithSingleColumn", "High")
    pick(creator, "LegendTitle", "legend", widget="input")


TAKEN = pd.DataFrame({"mine": [1]})
# case -> (live code export, a step before the figure, a row limit, the figure,
# the user's other names)
CASES = {
    "frame prepared from the user's": (False, True, None, scatter, {"df_normalized": TAKEN}),
    "sampled candlestick": (True, False, 4, candlestick, {"df_plotted": TAKEN}),
    "sampled candlestick of a prepared frame": (False, True, 4, candlestick,
                                                {"df_normalized": TAKEN, "df_normalized_plotted": 7,
                                                 "df_normalized_1": "mine"}),
    "shapes on every subplot": (True, False, None, facet_with_shapes,
                                {"row_idx": 5, "col_idx": "x", "row_figs": [1, 2], "col_fig": {"a": 1}}),
    "shapes on every subplot of a prepared frame": (False, True, None, facet_with_shapes,
                                                    {"row_idx": 5, "col_fig": TAKEN, "df_normalized": TAKEN}),
}


@pytest.mark.parametrize("case", CASES)
def test_copied_code_keeps_the_users_names(case, wrangler_worker):  # noqa: F811
    from vireolib.wrangler import create_dataframe_ui

    live_export, with_step, row_limit, draw, others = CASES[case]
    set_option("global.show_live_code_export", live_export)
    if row_limit:
        set_option("plotly.row_limit", row_limit)
    df = CANDLES.copy()
    symbols = {"df": df, **others}
    ui = UI(create_dataframe_ui(df, origin="vro.show", symbols=symbols, df_name="df"))
    if with_step:
        ui.step(new_column="added")
        settle(wrangler_worker)
    ui.wrangler.plot_button.click()
    settle(wrangler_worker)
    creator = ui.tab_section.tab_windows[-1].tab_viewable
    assert isinstance(creator, pcm.PlotCreator)
    draw(creator)
    settle(wrangler_worker)

    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget), "".join(o.get("text", "") for o in getattr(figure, "outputs", ()))
    seen = json.loads(figure.to_json())
    users = {name: symbols[name] for name in ["df", *others]}
    exported = draw_with_users_names(creator, users)
    assert exported["data"] == seen["data"]
    for key in ("title", "legend"):
        assert exported["layout"].get(key) == seen["layout"].get(key), key
    assert len(exported["layout"].get("shapes", [])) == len(seen["layout"].get("shapes", []))
    if draw is facet_with_shapes:
        assert len(seen["layout"]["shapes"]) == 4  # two shapes on each of the two subplots
    if row_limit:
        assert len(seen["data"][0]["x"]) == row_limit
