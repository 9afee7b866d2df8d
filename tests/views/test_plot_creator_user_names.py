"""The plot creator's copied code leaves the user's other names alone: its own
temporaries (the frame prepared from the user's frame, the sampled frame of a
candlestick, the loop over the subplots of a faceted figure) take names that
the user's namespace does not hold."""
import json
import keyword
import pickle
import tempfile
import unicodedata

import pandas as pd
import plotly.graph_objs as go
import pytest

from vireolib.config import set_option
from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pcm

from test_plot_creator import CANDLES, PLOTLY_MODULES, config_of, copied_code, pick, settle, shown
from vro_testing import run_handed_out_code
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
    it must leave every one of them bound as it was (plotly imported there as
    for every copied code: the code still imports what it reads). Returns the
    figure's JSON."""
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((names, copied_code(creator), creator.result_renderer.result_name), file)
    done = run_handed_out_code(_CHILD, file.name, preload=PLOTLY_MODULES)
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


def bulk_change(ui):
    """Change two columns to floats with the bulk data-type form: its step
    binds a loop variable."""
    from vireolib.transformation_plugins import masskind as mk

    ui.wrangler.search.value = [mk.Masskind]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.test_set_column_names(["Open", "High"])
    form.test_set_target_dtype("float64")
    form.execute_button.click()


def run_code_step(ui, code):
    from test_plot_creator import run_step

    run_step(ui, code)


def open_creator(symbols, worker, live_export, steps=(), name="df"):
    """The plot creator of the interface of the frame `symbols[name]`, opened
    after `steps`, in the user's namespace `symbols`."""
    from vireolib.wrangler import create_dataframe_ui

    set_option("global.show_live_code_export", live_export)
    ui = UI(create_dataframe_ui(symbols[name], origin="vro.show", symbols=symbols, df_name=name))
    ui.settle = lambda: settle(worker)
    for step in steps:
        step(ui)
        settle(worker)
    ui.wrangler.plot_button.click()
    settle(worker)
    creator = ui.tab_section.tab_windows[-1].tab_viewable
    assert isinstance(creator, pcm.PlotCreator)
    return ui, creator


def assert_copy_draws_shown(creator, symbols):
    """Run the copied code where the user's names are as they are now: it draws
    the traces shown and leaves every name bound as it was."""
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget), "".join(o.get("text", "") for o in getattr(figure, "outputs", ()))
    seen = json.loads(figure.to_json())
    exported = draw_with_users_names(creator, dict(symbols))
    assert exported["data"] == seen["data"], copied_code(creator)
    return seen


# the user's names that the code of the figure or of a replayed step would bind
OWN_NAMES = {
    "a loop variable of a replayed step": (False, [bulk_change], scatter, {"column_name": "mine"}),
    "plotly's module names holding other values": (True, [], scatter, {"px": 1, "go": "mine", "pio": [2]}),
    "module names after a replayed step": (False, [bulk_change], scatter, {"pd": "mine", "px": 3}),
}


@pytest.mark.parametrize("case", OWN_NAMES)
def test_names_the_copied_code_binds_are_free_in_the_users_namespace(case, wrangler_worker):  # noqa: F811
    live_export, steps, draw, others = OWN_NAMES[case]
    symbols = {"df": CANDLES.copy(), **others}
    ui, creator = open_creator(symbols, wrangler_worker, live_export, steps)
    draw(creator)
    ui.settle()
    assert_copy_draws_shown(creator, symbols)


def switch(on):
    def toggle(ui):
        ui.line.live_code_export_checkbox.value = on
    return toggle


def filter_step(ui):
    run_code_step(ui, "{new} = {old}[{old}['Open'] > 4]")


def double_step(ui):
    run_code_step(ui, "{new} = {old}.copy()\n{new}['Open'] = {new}['Open'] * 2")


def undo(ui):
    ui.line.undo_button.click()


# live export at the start, the steps before the figure, what happens after it
# (the shown figure stays until the interface is refreshed)
AFTER_THE_FIGURE = {
    "switched off after a filter": (True, [filter_step], [switch(False)]),
    "switched on after a doubling": (False, [double_step], [switch(True)]),
    "switched off and on again": (True, [double_step], [switch(False), switch(True)]),
    "a step without live export": (False, [filter_step], [double_step]),
    "an undo with live export": (True, [double_step], [undo]),
    "an undo without live export": (False, [double_step, filter_step], [undo]),
    "a step, its undo and the switch": (False, [double_step], [filter_step, undo, switch(True)]),
}


@pytest.mark.parametrize("case", AFTER_THE_FIGURE)
def test_the_copy_follows_what_the_users_names_hold(case, wrangler_worker):  # noqa: F811
    live_export, before, after = AFTER_THE_FIGURE[case]
    symbols = {"df": CANDLES.copy()}
    ui, creator = open_creator(symbols, wrangler_worker, live_export, before)
    scatter(creator)
    ui.settle()
    assert_copy_draws_shown(creator, symbols)
    for change in after:
        change(ui)
        ui.settle()
        assert_copy_draws_shown(creator, symbols)
    # after a refresh the figure and its copy show the current frame
    creator.refresh_ui()
    ui.settle()
    assert_copy_draws_shown(creator, symbols)
    assert list(shown(creator).data[0].x) == list(ui.fk.get_current_df()["Open"])


def uppercase_kind(ui):
    """The texts of `kind` in uppercase, as the new column `kind_upper`: its
    code reads the `.str` accessor."""
    from vireolib.transformation_plugins import textsmith as ts

    ui.wrangler.search.value = [ts.ToUppercase]
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.test_set_to_uppercase_input(["kind"])
    form.execute_button.click()


def open_as_float(ui):
    """Change the data type of `Open` to float: its code reads `.astype`."""
    ui.wrangler.create_vireo_callback_handler()({"type": "vro_change_dtype", "field": "Open"})
    form = ui.wrangler.side_window_outlet._view_stack[-1]["view"]
    form.test_set_target_dtype("float64")
    form.execute_button.click()


def colored_scatter(creator, column="kind"):
    pick(creator, "XAxis", "Open")
    pick(creator, "YAxisWithSingleColumn", "High")
    pick(creator, "Color", column)


@pytest.mark.parametrize("name", ["str", "upper", "astype", "df"])
def test_a_replayed_step_renames_the_frame_and_nothing_else(name, wrangler_worker):  # noqa: F811
    """Without live code export the copy repeats the step on a copy of the
    user's frame: only the frame variable takes the copy's name, never the
    accessor or method that the frame is named like."""
    symbols = {name: CANDLES.copy()}
    ui, creator = open_creator(symbols, wrangler_worker, False, [uppercase_kind, open_as_float], name=name)
    assert "astype" in ui.fk.get_transformations_code()
    colored_scatter(creator, "kind_upper")
    ui.settle()
    seen = assert_copy_draws_shown(creator, symbols)
    assert sorted(trace["name"] for trace in seen["data"]) == ["A", "B"]
    assert ui.fk.get_current_df()["Open"].dtype == "float64"
    pd.testing.assert_frame_equal(symbols[name], CANDLES)


COLOURS = {"a": "#ff0000", "b": "#0000ff"}


# `_` and `_1`: IPython's last result and a result of its history
@pytest.mark.shares("cases")
@pytest.mark.parametrize("name", ["map", "dict", "vars", "id", "go", "px", "pio", "str", "_", "_1", "fig"])
@pytest.mark.parametrize("live_export", [True, False], ids=["live export", "replayed step"])
def test_a_colour_map_of_the_users_dictionary_stays_the_users(name, live_export, wrangler_worker):  # noqa: F811
    """A dictionary named like a builtin or a plotly module is offered as a
    colour map; the figure and its copy read that dictionary, while the copy's
    own modules take other names."""
    symbols = {"df": CANDLES.copy(), name: dict(COLOURS)}
    ui, creator = open_creator(symbols, wrangler_worker, live_export, [] if live_export else [uppercase_kind])
    colored_scatter(creator)
    pick(creator, "ColorStyleForDiscreteValue", cr.COLOR_MAP_BY_VARIABLE, widget="mode")
    assert name in config_of(creator, cr.ColorStyleForDiscreteValue).variable.options
    pick(creator, "ColorStyleForDiscreteValue", name, widget="variable")
    ui.settle()
    seen = assert_copy_draws_shown(creator, symbols)
    assert {trace["name"]: trace["marker"]["color"] for trace in seen["data"]} == COLOURS
    assert symbols[name] == COLOURS


# Python reads every name of code in its normal form (NFKC): code that writes
# one of these names reads the variable of its normal form, never the object
# that the user's namespace holds under the name as written
READ_AS_ANOTHER = ["ﬁg", "ｍap", "ｐｘ", "ｇｏ", "ｆｉｇ", "ªx"]
OTHER_COLOURS = {"a": "#00ff00", "b": "#ffff00"}


@pytest.mark.parametrize("name", READ_AS_ANOTHER)
@pytest.mark.parametrize("beside", [False, True], ids=["alone", "beside its normal form"])
def test_a_dictionary_under_a_name_python_reads_as_another_is_not_offered(name, beside, wrangler_worker):  # noqa: F811
    """Only names that the code reads as written are offered: the dictionary
    under the normal form draws its own colours, in the figure and its copy.
    The names the copy binds (`fig`, `px`, `go`) are the variables of their
    normal form: binding them leaves the dictionary under the other form as
    it is."""
    normal = unicodedata.normalize("NFKC", name)
    assert normal != name and normal.isidentifier()
    symbols = {"df": CANDLES.copy(), name: dict(OTHER_COLOURS)}
    if beside:
        symbols[normal] = dict(COLOURS)
    ui, creator = open_creator(symbols, wrangler_worker, True)
    colored_scatter(creator)
    pick(creator, "ColorStyleForDiscreteValue", cr.COLOR_MAP_BY_VARIABLE, widget="mode")
    offered = list(config_of(creator, cr.ColorStyleForDiscreteValue).variable.options)
    assert offered == ([normal] if beside else []), offered
    if beside:
        pick(creator, "ColorStyleForDiscreteValue", normal, widget="variable")
    ui.settle()
    seen = assert_copy_draws_shown(creator, symbols)
    if beside:
        assert {trace["name"]: trace["marker"]["color"] for trace in seen["data"]} == COLOURS
    assert symbols[name] == OTHER_COLOURS


FRAME_READ_AS_ANOTHER = ["ｄｆ", "ﬁg", "ªx", "ｃｌａｓｓ"]


@pytest.mark.parametrize("name", FRAME_READ_AS_ANOTHER)
@pytest.mark.parametrize("live_export", [True, False], ids=["live export", "replayed step"])
def test_a_frame_under_a_name_python_reads_as_another_gets_a_name_of_its_own(name, live_export,
                                                                             wrangler_worker):  # noqa: F811
    """A frame that the user holds only under a name that code reads as
    another one (`ｄｆ` is read as `df`, which holds another frame here) gets
    a fresh name, as a frame that no variable holds: the copy of its figure,
    run where that name stands for the frame, draws the figure shown, and
    among the user's names alone it fails instead of drawing another frame."""
    from vireolib.framekeeper import Framekeeper
    from vireolib.helper import TabSection
    from vireolib.wrangler import Wrangler

    frame = CANDLES.copy()
    other = CANDLES.assign(Open=CANDLES["Open"] * 100, High=CANDLES["High"] * 100)
    symbols = {name: frame, "df": other}
    set_option("global.show_live_code_export", live_export)
    fk = Framekeeper(frame, symbols=symbols)
    chosen = fk.get_current_df_name()
    tab_section = TabSection(fk)
    tab_section.add_tab(Wrangler(framekeeper=fk, parent_tabs=tab_section), closable=False)
    ui = UI(tab_section)
    ui.wrangler.plot_button.click()
    settle(wrangler_worker)
    creator = ui.tab_section.tab_windows[-1].tab_viewable
    scatter(creator)
    settle(wrangler_worker)
    assert_copy_draws_shown(creator, {**symbols, chosen: frame})
    assert list(shown(creator).data[0].x) == list(frame["Open"])
    # the fresh name is one that code reads as written and as no name of the user's
    assert chosen.isidentifier() and unicodedata.normalize("NFKC", chosen) == chosen
    assert chosen not in {unicodedata.normalize("NFKC", key) for key in symbols} and not keyword.iskeyword(chosen)
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((symbols, copied_code(creator), creator.result_renderer.result_name), file)
    done = run_handed_out_code(_CHILD, file.name, preload=PLOTLY_MODULES)
    assert done.returncode != 0 and "NameError" in done.stderr, copied_code(creator)
    # a step names the frame so too, and the figure after it draws the step's frame
    ui.step(new_column="added")
    settle(wrangler_worker)
    code = ui.fk.get_transformations_code()
    assert chosen in code and name not in code, code
    creator.refresh_ui()
    settle(wrangler_worker)
    held = {**symbols, chosen: frame}
    if live_export:  # the interface bound the step's frame in the user's namespace
        name = ui.fk.get_current_df_name()
        assert ui.fk._live_export_source(name, symbols[name]) is ui.fk.get_current_df()
    assert_copy_draws_shown(creator, held)
    assert list(shown(creator).data[0].x) == list(frame["Open"])
