"""Style, shape and special properties of the plot creator: themes, per-value
maps, labels, category orders, hints, shapes, sampling, export, candlestick."""
import importlib.util
import json

import pandas as pd
import pytest

from vireolib import config as vro_config
from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_OLD, string_to_code

import vireolib.views.chartrig as ct

FIGURE = ct.FIGURE
HOSTILE = ["it's", 'say "hi"', "back\\slash", "new\nline", "<script>alert(1)</script>"]


# --------------------------------------------------------------- doubles ---
class FigureType:
    def __init__(self, supported=True, required=False):
        self.supported = supported
        self.required = required

    def supports_config(self, config):
        return self.supported

    def requires_config(self, config):
        return self.required

    def maybe_get_supported_config_class_from_same_family(self, config):
        return None


class PlotCreator:
    """What the properties use of the plot creator: a frame manager, update
    requests, the facet question and the figure type."""

    def __init__(self, df=None, symbols=None, facet=False):
        df = df if df is not None else pd.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]})
        self.framekeeper = Framekeeper(df, symbols=symbols if symbols is not None else {})
        self.facet = facet
        self.figure_type = FigureType()
        self.updates = 0
        self.forced = 0
        self.asked = []

    def request_figure_update(self):
        self.updates += 1

    def force_figure_update(self):
        self.forced += 1

    def has_similar_and_valid_config(self, config_class):
        self.asked.append(config_class)
        return self.facet

    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return "Scatter plot"

    def remove_config(self, config):
        pass

    def replace_config(self, old, new):
        pass


def make(cls, df=None, symbols=None, facet=False, focus_after_init=False):
    creator = PlotCreator(df, symbols=symbols, facet=facet)
    config = cls(plot_creator=creator, focus_after_init=focus_after_init)
    config.render()
    return config, creator


def run_figure(df, codes, call="px.scatter", base_kwargs=None):
    """Run figure code assembled from Code records the way the plot creator
    does, in a fresh namespace; returns the figure."""
    kwargs = list(base_kwargs or []) + [k for c in codes for k in c.kwargs]
    frame = "df" + "".join(a for c in codes for a in c.df_adjustments)
    lines = ["import plotly.express as px", "import plotly.graph_objects as go",
             f"{FIGURE} = {call}({', '.join([frame] + kwargs)})"]
    lines += [a for c in codes for a in c.figure_adjustments]
    code = "\n".join(lines).replace(DF_OLD, "df")
    namespace = {"df": df}
    exec(compile(code, "<figure>", "exec"), namespace)
    return namespace[FIGURE]


def set_items(list_input, values):
    """Give a list input exactly these item values."""
    while len(list_input.items) < len(values):
        list_input.add_button.click()
    for item, value in zip(list_input.items, values):
        item.value = value


def set_entries(dict_input, pairs):
    while len(dict_input.items) < len(pairs):
        dict_input.add_button.click()
    for item, (key, value) in zip(dict_input.items, pairs):
        item.key_widget.value = key
        if isinstance(value, list):
            set_items(item.value_widget, value)
        else:
            item.value_widget.value = value


def row_of(config):
    return config.children[0].children


def sampling_box(config):
    return content_of(config)[0].children


def content_of(config):
    return [w for w in row_of(config) if w.__class__.__name__ == "VBox"][0].children


# ------------------------------------------------- discrete colour theme ---
def test_color_theme_modes_validity_and_code():
    config, creator = make(ct.ColorDiscreteTheme)
    assert config.name == "Color: *discrete* theme"
    assert config.is_valid()
    assert config.mode_outlet.children == (config.theme,)
    assert config.get_code().kwargs == ["color_discrete_sequence=" + str(config.theme.value)]

    config.mode.value = ct.COLOR_SEQUENCE_CUSTOM_LIST
    assert creator.updates == 1
    assert config.mode_outlet.children == (config.color_list,)
    assert not config.is_valid()
    set_items(config.color_list, ["#228b22", "green"])
    assert config.is_valid()
    config.reverse_scale.value = True
    assert creator.updates == 2
    assert config.get_code().kwargs == ["color_discrete_sequence=['#228b22', 'green'][::-1]"]

    # back to the theme: the typed list stays, the theme is shown again
    config.mode.value = ct.COLOR_SEQUENCE_DEFAULT_THEME
    assert config.mode_outlet.children == (config.theme,)
    assert config.get_code().kwargs[0].endswith("[::-1]")
    config.mode.value = ct.COLOR_SEQUENCE_CUSTOM_LIST
    assert config.color_list.value == ["#228b22", "green"]
    config.mode.value = None
    assert config.mode_outlet.children == (config.color_list,)


def test_color_theme_code_runs_for_every_offered_theme_and_typed_colours():
    df = pd.DataFrame({"x": [1, 2, 3], "g": ["a", "b", "c"]})
    config, _ = make(ct.ColorDiscreteTheme)
    config.reverse_scale.value = True
    for value in [o[1] if isinstance(o, tuple) else o for o in config.theme.options][:5]:
        config.theme.value = value
        fig = run_figure(df, [config.get_code()], base_kwargs=["x='x'", "y='x'", "color='g'"])
        assert len(fig.data) == 3
    config.mode.value = ct.COLOR_SEQUENCE_CUSTOM_LIST
    set_items(config.color_list, ["red", "#00ff00", "it's"])
    # a typed text is a literal in the code, whatever it holds
    assert eval(config.get_code().kwargs[0].split("=", 1)[1]) == ["it's", "#00ff00", "red"]


# ----------------------------------------------- colour map for values ---
def test_color_map_modes_and_variable_names():
    symbols = {"colors": {"a": "red"}, "_private": {"b": "blue"}, "number": 1, "a b": {}, 3: {}, "class": {}}
    config, creator = make(ct.ColorStyleForDiscreteValue, symbols=symbols)
    assert config.is_valid()
    assert config.get_code().kwargs == ["color_discrete_map={}"]
    assert config.mode_outlet.children == (config.color_map,)
    assert config.usage_info in content_of(config)
    # only names that code can refer to and that hold dictionaries are offered
    assert list(config.variable.options) == ["colors", "_private"]
    symbols["later"] = {}
    config.mode.value = ct.COLOR_MAP_BY_VARIABLE
    assert config.mode_outlet.children == (config.variable_info, config.variable)
    assert "later" not in config.variable.options
    assert not config.is_valid()
    config.variable.value = "colors"
    assert creator.updates == 2
    assert config.is_valid()
    assert config.get_code().kwargs == ["color_discrete_map=colors"]


def test_color_map_dictionary_code_runs_with_hostile_values():
    df = pd.DataFrame({"x": [1, 2, 3], "g": HOSTILE[:3]})
    config, _ = make(ct.ColorStyleForDiscreteValue)
    set_entries(config.color_map, [(HOSTILE[0], "red"), (HOSTILE[2], "#0000ff"), ("", "green")])
    text = config.get_code().kwargs[0]
    assert eval(text.split("=", 1)[1]) == {HOSTILE[0]: "red", HOSTILE[2]: "#0000ff"}
    fig = run_figure(df, [config.get_code()], base_kwargs=["x='x'", "y='x'", "color='g'"])
    colors = {trace.name: trace.marker.color for trace in fig.data}
    assert colors[HOSTILE[0]] == "red" and colors[HOSTILE[2]] == "#0000ff"


# --------------------------------------------- labels and category orders ---
def test_column_labels_with_hostile_names():
    df = pd.DataFrame({HOSTILE[0]: [1, 2], HOSTILE[4]: [3, 4]})
    config, creator = make(ct.FigureColumnLabels)
    assert config.is_valid() and config.get_code().kwargs == ["labels={}"]
    set_entries(config.labels, [(HOSTILE[0], 'new "x"'), (HOSTILE[4], "y\\"), ("not a column", "z")])
    config.labels.items[0].key_widget.submit()
    assert creator.updates == 1
    fig = run_figure(df, [config.get_code()], base_kwargs=[f"x={HOSTILE[0]!r}", f"y={HOSTILE[4]!r}"])
    assert fig.layout.xaxis.title.text == 'new "x"'
    assert fig.layout.yaxis.title.text == "y\\"


def test_category_orders_code():
    config, creator = make(ct.FigureCategoryOrders)
    assert config.get_code().kwargs == ["category_orders={}"]
    dict_input = config.category_orders
    assert dict_input.value_is_valid([]) and not dict_input.key_is_valid("") and dict_input.key_is_valid(" ")
    set_entries(dict_input, [("day", ["Sat", "Sun", "1"]), ("empty", [])])
    assert config.get_code().kwargs == ["category_orders={'day': ['Sat', 'Sun', '1'], 'empty': []}"]
    dict_input.items[0].value_widget.items[0].submit()
    assert creator.updates == 1
    df = pd.DataFrame({"day": ["Sun", "1", "Sat"], "v": [1, 2, 3]})
    fig = run_figure(df, [config.get_code()], call="px.bar", base_kwargs=["x='day'", "y='v'"])
    assert list(fig.layout.xaxis.categoryarray) == ["Sat", "Sun", "1"]


# ------------------------------------------- line-type and mark styles ---
@pytest.mark.parametrize("cls, attribute, keyword, options", [
    (ct.LineTypeTheme, "line_dash_sequence", "line_dash_sequence", None),
    (ct.MarkTheme, "symbol_sequence", "symbol_sequence", "markers"),
])
def test_style_themes(cls, attribute, keyword, options):
    from vireolib.views import plotly_marker_options

    config, creator = make(cls)
    expected = plotly_marker_options.MARKERS if options else ["solid", "dot", "dash", "longdash", "dashdot", "longdashdot"]
    list_input = getattr(config, attribute)
    assert list(list_input.items[0].options) == list(expected)
    set_items(list_input, [expected[1], expected[2], expected[1]])
    assert creator.updates >= 1
    assert config.is_valid()
    assert config.get_code().kwargs == [f"{keyword}={[expected[1], expected[2], expected[1]]!r}"]
    list_input.items.clear()
    assert config.get_code().kwargs == [f"{keyword}=[]"]


@pytest.mark.parametrize("cls, attribute, keyword, column_kw", [
    (ct.LineTypeStyleForValue, "line_dash_map", "line_dash_map", "line_dash"),
    (ct.MarkStyleForValue, "symbol_map", "symbol_map", "symbol"),
])
def test_style_for_value_maps_run(cls, attribute, keyword, column_kw):
    df = pd.DataFrame({"x": [1, 2, 3, 4], "g": ["it's", "it's", "b", "b"]})
    config, creator = make(cls)
    dict_input = getattr(config, attribute)
    assert config.get_code().kwargs == [f"{keyword}={{}}"] and config.is_valid()
    assert not dict_input.key_is_valid("") and dict_input.key_is_valid("  ") and dict_input.value_is_valid(None)
    options = list(dict_input.items[0].value_widget.options)
    set_entries(dict_input, [("it's", options[1])])
    assert creator.updates == 1  # the dropdown change
    assert config.get_code().kwargs == [f"{keyword}={{\"it's\": {options[1]!r}}}"]
    call = "px.line" if column_kw == "line_dash" else "px.scatter"
    fig = run_figure(df, [config.get_code()], call=call, base_kwargs=["x='x'", "y='x'", f"{column_kw}='g'"])
    styles = [t.line.dash if column_kw == "line_dash" else t.marker.symbol for t in fig.data if t.name == "it's"]
    assert styles == [options[1]]


def test_style_widgets_survive_rerender_and_frame_change():
    config, creator = make(ct.LineTypeTheme)
    set_items(config.line_dash_sequence, ["dot"])
    config.figure_type_did_change()
    config.df_did_change()
    config.adjust_to_new_df()
    assert config.line_dash_sequence in content_of(config)
    assert config.get_code().kwargs == ["line_dash_sequence=['dot']"]


# ------------------------------------------------------------------ hints ---
def test_hints_and_demand_test():
    hint, _ = make(ct.TreemapHint)
    assert hint.is_valid()
    code = hint.get_code()
    assert (code.kwargs, code.df_adjustments, code.figure_adjustments, code.imports) == ([], [], [], [])
    first = content_of(hint)[0]
    hint.render()
    second = content_of(hint)[0]
    assert first is not second and first.value == second.value == ct.TreemapHint.html
    assert ct.TreemapHint.description == "" and ct.HTMLHint.name == "HTMLHint"
    base, _ = make(ct.HTMLHint)
    assert content_of(base)[0].value == "TO BE OVERRIDEN"

    demand, _ = make(ct.Animation_DemandTest)
    assert demand.html.startswith("Currently, '<b>Figure: add animation</b>' is not yet supported.<br>\n")
    assert "?subject=Feature request 'Figure: add animation'&body=Hi, I would like" in demand.html
    assert demand.html.endswith("</a>") and 'target="_blank"' in demand.html

    class Odd(ct.FakeDoorDemandTest):
        name = "a<b & 'c'"

    odd, _ = make(Odd)
    assert odd.html.count("a<b & 'c'") == 3

    class Surrogate(ct.FakeDoorDemandTest):
        name = "x\ud800y"

    assert make(Surrogate)[0].html.count("x\ud800y") == 3  # as Python would insert it


# ----------------------------------------------------------------- shapes ---
def test_rectangle_code_forms():
    config, creator = make(ct.ShapeDrawRectangle)
    assert ct.ShapeDrawRectangle.can_be_added_multiple_times and config.is_valid()
    assert config.opacity.value == "0.8"
    assert config.get_code().figure_adjustments == [
        f"{FIGURE}.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
        + " " * 19 + "opacity=0.8, xref='x', yref='y', layer='below')"]
    assert creator.asked == [ct.FacetRow, ct.FacetColumn]
    creator.facet = True
    assert config.get_code().figure_adjustments == [
        f"for row_idx, row_figs in enumerate({FIGURE}._grid_ref):\n"
        "    for col_idx, col_fig in enumerate(row_figs):\n"
        f"        {FIGURE}.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
        + " " * 27 + "opacity=0.8, xref='x', yref='y', layer='below', row=row_idx+1, col=col_idx+1)"]
    assert creator.asked[-1] is ct.FacetRow  # a facet row answers the question
    config.x_from.submit()
    assert creator.updates == 1
    rows = content_of(config)
    assert [w.value for w in rows[0].children if hasattr(w, "value") and w not in (config.x_from, config.x_to)] == ["x from", "to"]


def test_line_code_forms_and_dash_choice():
    config, creator = make(ct.ShapeDrawLine)
    assert list(config.linestyle.options) == ct.PLOTLY_LINESTYLE_OPTIONS
    config.linestyle.value = "longdashdot"
    assert creator.updates == 1
    assert config.get_code().figure_adjustments == [
        f"{FIGURE}.add_shape(type='line', x0=0, x1=1, y0=0, y1=1, opacity=0.8,\n"
        + " " * 20 + "line=dict(color='green', width=1, dash='longdashdot'),\n"
        + " " * 20 + "xref='x', yref='y', layer='above')"]
    creator.facet = True
    lines = config.get_code().figure_adjustments[0].split("\n")
    assert len(lines) == 5 and lines[3].startswith(" " * 28 + "line=dict(")
    assert lines[4] == " " * 28 + "xref='x', yref='y', layer='above', row=row_idx+1, col=col_idx+1)"
    rows = content_of(config)
    assert ["vireolib-overflow-visible" in r._dom_classes for r in rows] == [False, False, False, True]


@pytest.mark.parametrize("facet", [False, True])
def test_shapes_draw_on_every_subplot_and_keep_typed_text_literal(facet):
    df = pd.DataFrame({"d": pd.to_datetime(["2020-01-01", "2020-03-01"] * 2), "y": [1, 2, 3, 4], "f": ["a", "a", "b", "b"]})
    rect, creator = make(ct.ShapeDrawRectangle, facet=facet)
    rect.x_from.value, rect.x_to.value = "2020-01-01", "2020-02-01"
    rect.fillcolor.value = "red'); import os #"
    line, _ = make(ct.ShapeDrawLine, facet=facet)
    line.x_from.value, line.y_to.value = " -1.5 ", "__import__('os').getcwd()"
    line.linewidth.value = "3"
    kwargs = ["x='d'", "y='y'"] + (["facet_col='f'"] if facet else [])
    with pytest.raises(ValueError):  # the odd fill colour reaches plotly as a text, and plotly rejects it
        run_figure(df, [rect.get_code()], base_kwargs=kwargs)
    rect.fillcolor.value = "red"
    fig = run_figure(df, [rect.get_code(), line.get_code()], base_kwargs=kwargs)
    shapes = fig.layout.shapes
    assert len(shapes) == (4 if facet else 2)
    rects = [s for s in shapes if s.type == "rect"]
    assert rects[0].x0 == "2020-01-01" and rects[0].fillcolor == "red" and rects[0].layer == "below"
    lines = [s for s in shapes if s.type == "line"]
    assert lines[0].x0 == -1.5 and lines[0].y1 == "__import__('os').getcwd()" and lines[0].line.width == 3
    if facet:
        assert {s.xref for s in rects} == {"x", "x2"}


@pytest.mark.parametrize("typed, code", [
    (" -1.5 ", "-1.5"), ("1e3", "1e3"), ("0.25", "0.25"),
    ("2020-01-01", "'2020-01-01'"), ("True", "'True'"), ("1j", "'1j'"),
    # a comment or a line break would swallow or split the rest of the call
    ("1 # note", "'1 # note'"), ("(1\r)", repr("(1\r)")),
])
def test_shape_writes_typed_numbers_as_typed_and_other_texts_as_literals(typed, code):
    rect, _ = make(ct.ShapeDrawRectangle)
    rect.x_from.value = typed
    text = rect.get_code().figure_adjustments[0]
    assert text.split("\n")[0] == (f"{FIGURE}.add_shape(type='rect', x0={code}, x1=1, y0=0, y1=1, "
                                    "fillcolor='green',")


# --------------------------------------------------------------- sampling ---
def test_sampling_boundary_fragment_and_removal():
    vro_config.set_option("plotly.row_limit", 5)
    vro_config.set_option("global.random_seed", 7)
    exact, creator = make(ct.Sampling, df=pd.DataFrame({"a": range(5)}))
    assert ct.Sampling.name == "Sampling" and not ct.Sampling.show_in_config_selector
    assert sampling_box(exact) == () and len(row_of(exact)) == 1  # no label, no button, no note
    assert exact.get_code().df_adjustments == [] and exact.is_valid()

    df = pd.DataFrame({"a": range(6)})
    sampling, creator = make(ct.Sampling, df=df)
    assert sampling.get_code().df_adjustments == [
        ".iloc[lambda frame: frame[[]].reset_index(drop=True).sample(n=5, replace=False, random_state=7)"
        ".index.sort_values()]"]
    warning, button, spacer = sampling_box(sampling)
    assert "more than 5 rows" in warning.value and "vireolib-notification-warning" in warning._dom_classes
    assert spacer.value == "<br>"
    fig = run_figure(df, [sampling.get_code()], base_kwargs=["x='a'"])
    assert list(fig.data[0].x) == sorted(df.sample(n=5, replace=False, random_state=7)["a"])
    button.click()
    assert creator.forced == 1 and sampling_box(sampling) == ()
    assert sampling.get_code().df_adjustments == []
    sampling.render()
    assert sampling_box(sampling) == () and creator.forced == 1


def test_sampling_warning_groups_digits_and_follows_frame_only_on_render():
    vro_config.set_option("plotly.row_limit", 100_000)
    df = pd.DataFrame({"a": [1]})
    sampling, creator = make(ct.Sampling, df=df)
    assert sampling.get_code().df_adjustments == []
    creator.framekeeper.get_current_df = lambda: pd.DataFrame({"a": range(100_001)})
    assert sampling.get_code().df_adjustments == []
    sampling.render()
    assert sampling_box(sampling)[0].value.count("100,000") == 2
    assert ".sample(n=100000," in sampling.get_code().df_adjustments[0]


# ----------------------------------------------------------------- export ---
def test_export_json_and_plotly_files(tmp_path):
    df = pd.DataFrame({"a": [1, 2]})
    for cls, ext in [(ct.FigureExportAsJSON, ".json"), (ct.FigureExportAsPlotlyFile, ".plotly")]:
        config, creator = make(cls)
        assert not config.is_valid() and not cls.can_be_added_multiple_times
        assert content_of(config) == (config.file_name, config.info_enter, config.info)
        assert config.info.value == "The file should end with " + ext
        assert config.file_name.placeholder == "File name e.g. fig" + ext
        target = tmp_path / f"it's \"{ext}\"{ext}"
        config.file_name.value = str(target)
        config.file_name.submit()
        assert creator.updates == 1 and config.is_valid()
        assert config.get_code().figure_adjustments == [
            f"import plotly.io as pio\npio.write_json({FIGURE}, {string_to_code(str(target))})"]
        run_figure(df, [config.get_code()], base_kwargs=["x='a'"])
        assert json.loads(target.read_text())["data"][0]["type"] == "scatter"


def test_export_static_image(tmp_path):
    config, creator = make(ct.FigureExportAsStaticImage)
    assert ct.FigureExportAsStaticImage.can_be_added_multiple_times and not config.is_valid()
    assert config.info.value == "Supported file types are png, jpeg, svg, pdf, webp"
    config.file_name.value = "fig.txt"
    assert config.is_valid()
    assert config.get_code().figure_adjustments == [f"{FIGURE}.write_image('fig.txt')"]
    target = tmp_path / "o'dd.svg"
    config.file_name.value = str(target)
    df = pd.DataFrame({"a": [1, 2]})
    if importlib.util.find_spec("kaleido") is None:
        # without the image engine the export fails at once, saying what is missing
        with pytest.raises(RuntimeError, match="Kaleido"):
            run_figure(df, [config.get_code()], base_kwargs=["x='a'"])
    else:
        run_figure(df, [config.get_code()], base_kwargs=["x='a'"])
        assert target.read_text().startswith("<svg")


# ------------------------------------------------------------ candlestick ---
def stock_frame(names=("Date", "Open", "High", "Low", "Close")):
    return pd.DataFrame({
        names[0]: pd.date_range("2024-01-01", periods=3),
        names[1]: [1.0, 2.0, 3.0], names[2]: [2.0, 3.0, 4.0], names[3]: [0.5, 1.5, 2.5], names[4]: [1.5, 2.5, 3.5],
    })


def test_candlestick_defaults_code_and_validity():
    df = stock_frame()
    config, creator = make(ct.CandlestickProperties, df=df)
    assert config.is_valid() and config.get_columns() == []
    code = config.get_code().figure_adjustments[0]
    assert code.split("\n") == [
        f"{FIGURE}.add_trace(go.Candlestick(",
        f"                x={DF_OLD}['Date'], open={DF_OLD}['Open'], high={DF_OLD}['High'],",
        f"                low={DF_OLD}['Low'], close={DF_OLD}['Close']))"]
    config.low_column.value = None
    assert not config.is_valid()
    config.low_column.value = "Low"
    assert config.is_valid() and creator.updates == 2


def test_candlestick_hostile_labels_and_frame_change():
    names = tuple(HOSTILE)
    config, creator = make(ct.CandlestickProperties, df=stock_frame())
    new = stock_frame(names)
    creator.framekeeper.get_current_df = lambda: new
    config.df_did_change()
    assert config.needs_to_be_refreshed_label in row_of(config)
    config.adjust_to_new_df()
    assert config.needs_to_be_refreshed_label not in row_of(config)
    for select, name in zip([config.date_column, config.open_column, config.high_column, config.low_column,
                             config.close_column], names):
        assert list(select.options) == list(names)
        select.value = name
    fig = run_figure(new, [config.get_code()], base_kwargs=[f"x={names[0]!r}", f"y={names[1]!r}"])
    candle = [t for t in fig.data if t.type == "candlestick"][0]
    assert list(candle.close) == list(new[names[4]])


def test_candlestick_selects_keep_their_columns_across_frame_changes():
    df = stock_frame()
    config, creator = make(ct.CandlestickProperties, df=df)
    # a step that puts a new column first and drops "Low"
    new = df.drop(columns=["Low"]).assign(Extra=1)[["Extra", "Close", "Date", "Open", "High"]]
    creator.framekeeper.get_current_df = lambda: new
    config.adjust_to_new_df()
    chosen = [s.value for s in (config.date_column, config.open_column, config.high_column, config.low_column,
                                config.close_column)]
    assert chosen == ["Date", "Open", "High", None, "Close"]
    assert not config.is_valid()

    # a frame without the usual names: nothing is chosen, the property waits for a choice
    bare, _ = make(ct.CandlestickProperties, df=pd.DataFrame({"t": [1], "v": [2]}))
    assert bare.date_column.value is None and not bare.is_valid()


# ------------------------------------------------ in the real plot creator ---
def added(creator, cls):
    creator.config_got_selected(cls)
    return [config for config in creator.configs if type(config) is cls][-1]


def test_style_properties_in_the_plot_creator_give_code_that_runs_as_exported(real_plot_creator, tmp_path):
    vro_config.set_option("plotly.row_limit", 4)
    df = pd.DataFrame({"x": range(6), "y it's": [3, 1, 2, 5, 4, 6], "f": ["a", "b"] * 3})
    creator = real_plot_creator(df)
    for config in creator.configs:
        if hasattr(config, "singleselect"):
            config.singleselect.value = "x" if "X" in type(config).__name__ else "y it's"
    added(creator, ct.FacetColumn).singleselect.value = "f"
    rect = added(creator, ct.ShapeDrawRectangle)
    rect.fillcolor.value = "#ff0000"
    theme = added(creator, ct.ColorDiscreteTheme)
    theme.mode.value = ct.COLOR_SEQUENCE_CUSTOM_LIST
    set_items(theme.color_list, ["red", "blue"])
    export = added(creator, ct.FigureExportAsJSON)
    export.file_name.value = str(tmp_path / "fig's.json")
    labels = added(creator, ct.FigureColumnLabels)
    set_entries(labels.labels, [("y it's", "<b>why</b>")])

    code = creator.get_final_code()
    namespace = {"df": df}
    exec(compile(code, "<exported>", "exec"), namespace)
    fig = namespace["fig"]
    assert sum(len(trace.x) for trace in fig.data) == 4  # sampled down to the row limit
    assert len(fig.layout.shapes) == 2 and {s.fillcolor for s in fig.layout.shapes} == {"#ff0000"}
    assert fig.layout.yaxis.title.text == "<b>why</b>"
    assert json.loads((tmp_path / "fig's.json").read_text())["layout"]["shapes"][0]["type"] == "rect"


def test_candlestick_chart_in_the_plot_creator(real_plot_creator):
    df = stock_frame()
    creator = real_plot_creator(df)
    creator.set_figure_type("Candlestick chart")
    candle = [config for config in creator.configs if type(config) is ct.CandlestickProperties][0]
    assert candle.is_valid()
    namespace = {"df": df}
    exec(compile(creator.get_final_code(), "<exported>", "exec"), namespace)
    (trace,) = namespace["fig"].data
    assert trace.type == "candlestick" and list(trace.high) == list(df["High"])


def test_demand_test_mails_the_configured_support_address(monkeypatch):
    import vireolib.config as config

    monkeypatch.setattr(config, "SUPPORT_EMAIL", "help@team.test")
    demand, _ = make(ct.Animation_DemandTest)
    assert demand.html.count("help@team.test") == 2 and "mailto:help@team.test?subject=" in demand.html
