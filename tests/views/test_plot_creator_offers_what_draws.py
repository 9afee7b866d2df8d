"""The plot creator offers only what draws: the marker symbols of the figure
type, the colour scale types that draw the colour column, and a plain note
instead of plotly's error for a treemap over columns with missing values."""
import datetime
import html
import re

import pandas as pd
import plotly.graph_objs as go
import pytest

from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pc

from test_plot_creator import (CopiedCodes, assert_copied_code_draws_shown, config_of, open_plot_creator, pick,  # noqa: F401
                               shown)
from column_kinds import ARROW_KINDS
from column_kinds import KINDS as COLUMN_KINDS
from vro_testing import a_share, html_texts
from wrangler_support import wrangler_env, wrangler_worker  # noqa: F401

POINTS = pd.DataFrame({
    "x": [1, 2, 3, 4], "y": [4, 3, 2, 1], "z": [1, 3, 2, 4], "kind": ["u", "v", "u", "w"],
    "when": pd.to_datetime(["2020-01-01", "2020-03-01", "2021-01-01", "2022-06-01"]),
    "took": pd.to_timedelta([1, 2, 3, 4], unit="h"),
    "month": pd.period_range("2020-01", periods=4, freq="M"),
    "n": [0.5, 1.5, 2.5, 3.5],
})


def figure_drawn(creator):
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget), "".join(o.get("text", "") for o in getattr(figure, "outputs", ()))
    return figure


def three_d(creator):
    creator.set_figure_type("3D scatter plot")
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "ZAxis", "z")


def mark_dropdowns(creator, prop):
    """The symbol dropdowns of the mark property `prop` (added when missing)."""
    cls = getattr(cr, prop)
    if not any(type(config) is cls for config in creator.configs):
        creator.config_got_selected(cls)
    config = config_of(creator, cls)
    if prop == "MarkTheme":
        return [item for item in config.symbol_sequence.items]
    return [item.value_widget for item in config.symbol_map.items]


# mark property -> what else the figure needs
MARK_PROPERTIES = {
    "MarkTheme": [("MarkShape", "singleselect", "kind")],
    "MarkStyleForValue": [("MarkShape", "singleselect", "kind")],
}


@pytest.mark.parametrize("prop", MARK_PROPERTIES)
def test_a_3d_scatter_offers_only_the_symbols_it_draws(open_plot_creator, prop):  # noqa: F811
    ui, creator = open_plot_creator(POINTS.copy())
    three_d(creator)
    for name, widget, value in MARK_PROPERTIES[prop]:
        pick(creator, name, value, widget)
    ui.settle()
    (dropdown,) = mark_dropdowns(creator, prop)
    offered = [option[1] if isinstance(option, tuple) else option for option in dropdown.options]
    assert offered and set(offered) <= set(go.scatter3d.Marker()._get_validator("symbol").values)
    if prop == "MarkStyleForValue":
        config_of(creator, cr.MarkStyleForValue).symbol_map.items[0].key_widget.value = "u"
    for symbol in offered:
        dropdown.value = symbol
        creator.request_figure_update()
        ui.settle()
        figure_drawn(creator)
    assert_copied_code_draws_shown(creator, POINTS)


@pytest.mark.parametrize("prop", MARK_PROPERTIES)
def test_a_symbol_chosen_on_x_y_axes_gives_way_to_one_a_3d_scatter_draws(open_plot_creator, prop):  # noqa: F811
    ui, creator = open_plot_creator(POINTS.copy())
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    for name, widget, value in MARK_PROPERTIES[prop]:
        pick(creator, name, value, widget)
    (dropdown,) = mark_dropdowns(creator, prop)
    if prop == "MarkStyleForValue":
        config_of(creator, cr.MarkStyleForValue).symbol_map.items[0].key_widget.value = "u"
    dropdown.value = "star-triangle-up"
    creator.request_figure_update()
    ui.settle()
    figure_drawn(creator)
    three_d(creator)
    ui.settle()
    assert dropdown.value in go.scatter3d.Marker()._get_validator("symbol").values
    figure_drawn(creator)
    assert_copied_code_draws_shown(creator, POINTS)
    # back on x/y axes every symbol is offered again
    creator.set_figure_type("Scatter plot")
    ui.settle()
    assert "star-triangle-up" in dropdown.options
    figure_drawn(creator)


# colour column -> the scale types that draw it
SCALE_TYPES = {
    "n": [cr.DISCRETE_COLOR_SCALE, cr.CONTINUOUS_COLOR_SCALE],
    "when": [cr.DISCRETE_COLOR_SCALE],
    "took": [cr.DISCRETE_COLOR_SCALE],
    "month": [cr.DISCRETE_COLOR_SCALE],
}


@pytest.mark.parametrize("column", SCALE_TYPES)
def test_the_colour_scale_types_offered_draw_the_colour_column(open_plot_creator, column):  # noqa: F811
    ui, creator = open_plot_creator(POINTS.copy())
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "Color", column)
    creator.config_got_selected(cr.ColorScaleType)
    ui.settle()
    dropdown = config_of(creator, cr.ColorScaleType).singleselect
    assert list(dropdown.options) == SCALE_TYPES[column]
    for scale_type in SCALE_TYPES[column]:
        dropdown.value = scale_type
        ui.settle()
        figure_drawn(creator)
        assert_copied_code_draws_shown(creator, POINTS)


def test_a_continuous_scale_gives_way_when_the_colour_column_turns_to_dates(open_plot_creator):  # noqa: F811
    ui, creator = open_plot_creator(POINTS.copy())
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "Color", "n")
    pick(creator, "ColorScaleType", cr.CONTINUOUS_COLOR_SCALE)
    ui.settle()
    assert figure_drawn(creator).layout.coloraxis.colorbar is not None
    pick(creator, "Color", "when")
    ui.settle()
    dropdown = config_of(creator, cr.ColorScaleType).singleselect
    assert dropdown.value is None and list(dropdown.options) == [cr.DISCRETE_COLOR_SCALE]
    assert "'float'" not in creator.get_final_code()
    figure_drawn(creator)
    assert_copied_code_draws_shown(creator, POINTS)
    pick(creator, "Color", "n")  # a number column again: both are offered
    ui.settle()
    assert list(dropdown.options) == [cr.DISCRETE_COLOR_SCALE, cr.CONTINUOUS_COLOR_SCALE]


# hierarchy with missing values -> the columns the note names
TREEMAPS = {
    "missing above a value": (pd.DataFrame({"a": ["x", "x", None, "y"], "b": ["p", "q", "r", "s"]}), ["a", "b"],
                              ["a"]),
    "missing below a value": (pd.DataFrame({"a": ["x", "x", "y"], "b": ["p", None, None]}), ["a", "b"], ["b"]),
    "missing in the only level": (pd.DataFrame({"a": ["x", None, "y"], "b": [1, 2, 3]}), ["a"], ["a"]),
    "missing in both levels": (pd.DataFrame({"a": ["x", None, "y", "y"], "b": ["p", "q", None, "r"]}), ["a", "b"],
                               ["a", "b"]),
}


@pytest.mark.parametrize("case", TREEMAPS)
def test_a_treemap_over_missing_values_says_what_to_change(open_plot_creator, case):  # noqa: F811
    df, path, named = TREEMAPS[case]
    ui, creator = open_plot_creator(df.copy())
    creator.set_figure_type("Treemap")
    pick(creator, "TreemapHierarchy", path, widget="columns")
    ui.settle()
    note = shown(creator)
    assert not isinstance(note, go.FigureWidget)
    text = " ".join(html_texts(note))
    assert "None entries" not in text and "Non-leaves" not in text and "Traceback" not in text
    assert "missing values" in text and "fill the missing values" in text
    for column in df.columns:
        assert (f"<b>{html.escape(column)}</b>" in text) == (column in named)
    # filled, the same hierarchy draws
    filled = df.fillna("unknown")
    ui2, creator2 = open_plot_creator(filled)
    creator2.set_figure_type("Treemap")
    pick(creator2, "TreemapHierarchy", path, widget="columns")
    ui2.settle()
    figure_drawn(creator2)
    assert_copied_code_draws_shown(creator2, filled)


# a column of Python objects -> the scale types that draw it
OBJECT_COLUMNS = {
    "dates": ([datetime.date(2020, 1, d) for d in (1, 2, 3, 4)], [cr.DISCRETE_COLOR_SCALE]),
    "times of day": ([datetime.time(h) for h in (1, 2, 3, 4)], [cr.DISCRETE_COLOR_SCALE]),
    "texts": (["u", "v", "u", None], [cr.DISCRETE_COLOR_SCALE]),
    "numbers": ([1, 2.5, None, 4], [cr.DISCRETE_COLOR_SCALE, cr.CONTINUOUS_COLOR_SCALE]),
}


@pytest.mark.parametrize("case", OBJECT_COLUMNS)
def test_the_colour_scale_types_offered_draw_a_column_of_objects(open_plot_creator, case):  # noqa: F811
    values, offered = OBJECT_COLUMNS[case]
    df = pd.DataFrame({"x": [1, 2, 3, 4], "y": [4, 3, 2, 1], "c": pd.Series(values, dtype=object)})
    ui, creator = open_plot_creator(df.copy())
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "Color", "c")
    creator.config_got_selected(cr.ColorScaleType)
    ui.settle()
    dropdown = config_of(creator, cr.ColorScaleType).singleselect
    assert list(dropdown.options) == offered
    for scale_type in offered:
        dropdown.value = scale_type
        ui.settle()
        figure_drawn(creator)
        assert_copied_code_draws_shown(creator, df)


@pytest.mark.parametrize("orientation", ["h", "v"])
@pytest.mark.parametrize("y", [None, "y"])
def test_a_histogram_draws_in_either_orientation(open_plot_creator, orientation, y):  # noqa: F811
    ui, creator = open_plot_creator(POINTS.copy())
    creator.set_figure_type("Histogram")
    pick(creator, "XAxis", "x")
    if y:
        pick(creator, "YAxisWithSingleColumn", y)
    pick(creator, "BarOrientation", orientation)
    ui.settle()
    figure = figure_drawn(creator)
    assert figure.data[0].orientation == orientation
    # the bars stand on the axis of the chosen column: it is binned, or grouped with y
    binned = figure.data[0].y if orientation == "h" and not y else figure.data[0].x
    assert sorted(binned) == [1, 2, 3, 4]
    assert_copied_code_draws_shown(creator, POINTS)


def test_a_colour_map_is_offered_from_the_variables_that_hold_dictionaries(wrangler_worker):  # noqa: F811
    from test_plot_creator_user_names import assert_copy_draws_shown, open_creator

    symbols = {"df": POINTS.copy(), "colors": {"u": "red", "v": "blue", "w": "green"}, "other": {"u": "black"},
               "listed": ["red"], "text": "red", "In": ["", "df"], "Out": {}, "pd": pd}
    ui, creator = open_creator(symbols, wrangler_worker, True)
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "Color", "kind")
    pick(creator, "ColorStyleForDiscreteValue", cr.COLOR_MAP_BY_VARIABLE, widget="mode")
    variable = config_of(creator, cr.ColorStyleForDiscreteValue).variable
    assert list(variable.options) == ["colors", "other"]
    variable.value = "colors"
    ui.settle()
    figure = figure_drawn(creator)
    assert {trace.name: trace.marker.color for trace in figure.data} == symbols["colors"]
    del symbols["pd"]  # a module does not travel to the fresh interpreter
    assert_copy_draws_shown(creator, symbols)


def facet_with_shapes(creator):
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "FacetColumn", "kind")
    creator.config_got_selected(cr.ShapeDrawRectangle)
    creator.config_got_selected(cr.ShapeDrawLine)


def discrete_colours(creator):
    pick(creator, "XAxis", "x")
    pick(creator, "YAxisWithSingleColumn", "y")
    pick(creator, "Color", "kind")
    pick(creator, "ColorScaleType", cr.DISCRETE_COLOR_SCALE)
    pick(creator, "ColorDiscreteTheme", "px.colors.qualitative.Bold", widget="theme")


@pytest.mark.parametrize("name", ["str", "enumerate", "len"])
@pytest.mark.parametrize("draw", [facet_with_shapes, discrete_colours])
@pytest.mark.parametrize("live_export", [True, False])
def test_a_frame_named_like_a_builtin_still_plots(wrangler_worker, name, draw, live_export):  # noqa: F811
    from test_plot_creator_user_names import assert_copy_draws_shown, open_creator

    symbols = {name: POINTS.copy()}
    ui, creator = open_creator(symbols, wrangler_worker, live_export, name=name)
    draw(creator)
    creator.request_figure_update()
    ui.settle()
    figure = figure_drawn(creator)
    if draw is facet_with_shapes:
        assert len(figure.layout.shapes) == 2 * 3  # both shapes on each of the three subplots
    assert_copy_draws_shown(creator, symbols)


SIZES = POINTS.assign(flag=[True, False, True, True], group=pd.Categorical(["a", "b", "a", "c"]),
                      negative=[-1, 2, 3, 4], gaps=[1.0, None, 3.0, 4.0], digits=["1", "2", "3", "4"])
# size property -> (figure type, what else the figure needs, the columns that draw)
SIZE_PROPERTIES = {
    "MarkSize": ("Scatter plot", [("XAxis", "x", "singleselect"), ("YAxisWithSingleColumn", "y", "singleselect")],
                 ["x", "y", "z", "n"]),
    "TreemapSectorSize": ("Treemap", [("TreemapHierarchy", ["kind"], "columns")],
                          ["x", "y", "z", "n", "flag", "negative", "gaps", "digits"]),
}


@pytest.mark.parametrize("prop", SIZE_PROPERTIES)
def test_sizes_are_offered_only_from_columns_that_draw(open_plot_creator, prop):  # noqa: F811
    """plotly refuses marker sizes of texts, times, categories, truth values,
    missing and negative values, and sector sizes it cannot read as numbers:
    such columns are not offered, and every column offered draws."""
    figure_type, needed, drawing = SIZE_PROPERTIES[prop]
    ui, creator = open_plot_creator(SIZES.copy())
    creator.set_figure_type(figure_type)
    for name, value, widget in needed:
        pick(creator, name, value, widget)
    creator.config_got_selected(getattr(cr, prop))
    config = config_of(creator, getattr(cr, prop))
    assert list(config.singleselect.options) == drawing
    for column in drawing:
        config.singleselect.value = column
        creator.request_figure_update()
        ui.settle()
        figure_drawn(creator)
    assert_copied_code_draws_shown(creator, SIZES)


# columns with missing values of each kind pandas keeps them in, and kinds that
# plotly reads in its own ways
MISSING = pd.DataFrame({
    "x": [1, 2, 3, 4], "y": [4, 3, 2, 1],
    "Int64": pd.array([1, None, 2, 1], dtype="Int64"),
    "boolean": pd.array([True, None, False, True], dtype="boolean"),
    "Float64": pd.array([1.5, None, 2.5, 1.5], dtype="Float64"),
    "string": pd.array(["u", None, "v", "u"], dtype="string"),
    "float": [1.5, None, 2.5, 1.5],
    "tz-aware dates": pd.to_datetime(["2020-01-01", None, "2020-01-02", "2020-01-01"]).tz_localize("Europe/Berlin"),
    "category": pd.Categorical(["u", None, "v", "u"]),
    "object": pd.Series(["u", None, "v", "u"], dtype=object),
    "period": pd.PeriodIndex(["2020-01", None, "2020-02", "2020-01"], freq="M"),
    "interval": pd.arrays.IntervalArray.from_tuples([(0, 1), None, (1, 2), (0, 1)]),
    "time span": pd.to_timedelta([1, 2, None, 4], unit="h"),
})
KINDS = ["Int64", "boolean", "Float64", "string", "float", "tz-aware dates", "category", "object", "period",
         "interval", "time span"]
FIGURES = {
    "scatter": ("Scatter plot", [("XAxis", "x", "singleselect"), ("YAxisWithSingleColumn", "y", "singleselect")]),
    "line": ("Line plot", [("XAxisWithMaybeSortColumn", "x", "singleselect"),
                           ("YAxisWithMultipleColumns", ["y"], "columns")]),
    "bar": ("Bar chart", [("XAxis", "x", "singleselect"), ("YAxisWithMultipleColumns", ["y"], "columns")]),
    "pie": ("Pie chart", [("PiechartSectorValue", "x", "singleselect")]),
    "scatter matrix": ("Scatter matrix", []),
    "histogram": ("Histogram", [("XAxis", "x", "singleselect")]),
    "box": ("Box plot", [("YAxisWithSingleColumn", "y", "singleselect")]),
    "violin": ("Violin plot", [("YAxisWithSingleColumn", "y", "singleselect")]),
    "strip": ("Strip plot", [("YAxisWithSingleColumn", "y", "singleselect")]),
    "area": ("Area chart", [("XAxisWithMaybeSortColumn", "x", "singleselect"),
                            ("YAxisWithMultipleColumns", ["y"], "columns")]),
    "density heatmap": ("Density heatmap", [("XAxis", "x", "singleselect"),
                                            ("YAxisWithSingleColumn", "y", "singleselect")]),
    "density contour": ("Density contour", [("XAxis", "x", "singleselect"),
                                            ("YAxisWithSingleColumn", "y", "singleselect")]),
    "3d scatter": ("3D scatter plot", [("XAxis", "x", "singleselect"), ("YAxisWithSingleColumn", "y", "singleselect"),
                                       ("ZAxis", "x", "singleselect")]),
    "treemap": ("Treemap", [("TreemapHierarchy", ["y"], "columns")]),
}
# a property that groups the rows by a column's values, on a figure type that offers it
GROUPINGS = [("MarkShape", "scatter"), ("FacetRow", "scatter"), ("FacetColumn", "bar"), ("LineType", "line"),
             ("LineGroup", "line"), ("Color", "line"), ("Color", "bar"), ("Color", "scatter matrix")]


def open_figure(open_plot_creator, df, figure):  # noqa: F811
    figure_type, needed = FIGURES[figure]
    ui, creator = open_plot_creator(df.copy())
    creator.set_figure_type(figure_type)
    for name, value, widget in needed:
        pick(creator, name, value, widget)
    return ui, creator


def groups_drawn(figure, column):
    """The groups of the rows by `column`: the value each trace's hover names
    (a trace per group) and the subplot titles."""
    hovers = [re.search(rf"(?:^|<br>){re.escape(column)}=(?!%{{)(.*?)(?:<br>|<extra>)", trace.hovertemplate)
              for trace in figure.data]
    return {found[1] for found in hovers if found} | {note.text.split("=", 1)[-1] for note in figure.layout.annotations}


# each grouping with half of the kinds in each environment, the groupings
# taking turns (every kind with every grouping in the long tests)
@pytest.mark.shares
@pytest.mark.parametrize("prop, figure, kind", [(prop, figure, kind) for index, (prop, figure) in enumerate(GROUPINGS)
                                                for kind in a_share(KINDS, index)])
def test_a_column_with_missing_values_groups_the_rows_it_is_offered_for(open_plot_creator, prop, figure, kind):  # noqa: F811
    """Rows whose value is missing form a group of their own, "<NA>", as on a
    discrete colour scale, instead of plotly's traceback or rows left out."""
    df = MISSING
    ui, creator = open_figure(open_plot_creator, df, figure)
    creator.config_got_selected(getattr(cr, prop))
    assert kind in config_of(creator, getattr(cr, prop)).singleselect.options
    pick(creator, prop, kind)
    ui.settle()
    figure = assert_copied_code_draws_shown(creator, df)
    if any(trace.marker.coloraxis for trace in figure.data):
        return  # numbers on a continuous colour scale: no groups
    assert "<NA>" in groups_drawn(figure, kind)
    drawn = [len(trace.dimensions[0].values if trace.type == "splom" else trace.x) for trace in figure.data]
    assert sum(drawn) == len(df)  # every row is drawn


@pytest.mark.parametrize("figure", ["scatter", "pie", "scatter matrix"])
def test_every_column_shows_in_the_hover(open_plot_creator, figure):  # noqa: F811
    ui, creator = open_figure(open_plot_creator, MISSING, figure)
    pick(creator, "HoverInfoColumns", [cr.ALL_COLUMNS], widget="columns")
    ui.settle()
    figure = assert_copied_code_draws_shown(creator, MISSING)
    template = figure.data[0].hovertemplate
    assert all(f"{column}=" in template for column in MISSING.columns)


@pytest.mark.parametrize("prop", ["MarkShape", "FacetRow", "FacetColumn"])
def test_a_nullable_column_draws_as_a_group(open_plot_creator, prop):  # noqa: F811
    df = pd.DataFrame({"a": [1, 2, 3, 4], "b": [3, 1, 2, 4], "n": pd.array([1, None, 2, 1], dtype="Int64")})
    ui, creator = open_plot_creator(df.copy())
    pick(creator, "XAxis", "a")
    pick(creator, "YAxisWithSingleColumn", "b")
    pick(creator, prop, "n")
    ui.settle()
    figure = assert_copied_code_draws_shown(creator, df)
    assert groups_drawn(figure, "n") == {"1", "<NA>", "2"}


# column kinds that plotly takes in ways of its own: points and spans of time
# and intervals, which it takes for no numbers and cannot write as JSON (spans
# of time on pandas 3), with and without gaps; nullable numbers, truth values
# and texts with missing values, unordered categories, times with a zone and
# NaT, Python objects of kinds that do not compare (numbers beside texts),
# which a sort and a treemap's sectors fail on
KINDS_FRAME = pd.DataFrame({
    "x": [1, 2, 3, 4], "y": [2, 1, 2, 1],  # a treemap over y has sectors of two rows
    "period": pd.period_range("2020-01", periods=4, freq="M"),
    "period with gaps": pd.PeriodIndex(["2020-01", None, "2020-03", "2020-01"], freq="M"),
    "interval": pd.interval_range(0, 4),
    "interval with gaps": pd.arrays.IntervalArray.from_tuples([(0, 1), None, (2, 3), (0, 1)]),
    "time span": pd.to_timedelta([1, 2, 3, 4], unit="h"),
    "time span with gaps": pd.to_timedelta([1, None, 3, 1], unit="h"),
    "Int64 with gaps": pd.array([1, None, 2, 1], dtype="Int64"),
    "boolean with gaps": pd.array([True, None, False, True], dtype="boolean"),
    "Float64 with gaps": pd.array([1.5, None, 2.5, 1.5], dtype="Float64"),
    "string with gaps": pd.array(["u", None, "v", "u"], dtype="string"),
    "category": pd.Categorical(["u", "v", "w", "u"]),
    "category with gaps": pd.Categorical(["u", None, "v", "u"]),
    "zoned times with gaps": pd.to_datetime(["2020-01-01", None, "2020-01-02", "2020-01-01"]).tz_localize("UTC"),
    "mixed objects": pd.Series([1, "a", "b", 2.5], dtype=object),
    "mixed objects with gaps": pd.Series([1, "a", None, 2], dtype=object),
    # and the first rows of the kinds every view draws that the columns above
    # do not hold: JSON holds none of their values (Decimal, bytes that are
    # not UTF-8, pd.cut's intervals), or they are Python objects of a sort
    # of their own, or categories some of which no row holds
    **{kind: COLUMN_KINDS[kind].head(4).array for kind in ("binned numbers", "decimals", "bytes", "lists", "dicts",
                                                           "unused categories", "byte categories")},
    # the kinds pyarrow holds (`convert_dtypes(dtype_backend="pyarrow")`, parquet, pandas 3's text)
    **{kind: ARROW_KINDS[kind].head(4).array for kind in ARROW_KINDS},
})
KIND_COLUMNS = [column for column in KINDS_FRAME.columns if column not in ("x", "y")]


def _plotly_reads_arrow():
    """Whether plotly's narwhals takes the installed pyarrow (it refuses the
    oldest that pandas 2.2 takes): else the plot creator says so in words."""
    import narwhals

    try:
        narwhals.from_native(pd.Series([1], dtype="int64[pyarrow]"), series_only=True).dtype  # noqa: B018
    except ValueError:
        return False
    return True


PLOTLY_READS_ARROW = _plotly_reads_arrow()
FIGURES["candlestick"] = ("Candlestick chart", [("CandlestickProperties", "x", "date_column")] + [
    ("CandlestickProperties", "y", f"{price}_column") for price in ("open", "high", "low", "close")])
# properties that take their column's values for sizes or lengths: no point or
# span of time, nor interval, is offered
QUANTITIES = {"XAxisErrorBar", "XAxisNegativeErrorBar", "YAxisErrorBar", "YAxisNegativeErrorBar", "ZAxisErrorBar",
              "ZAxisNegativeErrorBar", "MarkSize", "PiechartSectorValue", "TreemapSectorSize"}
NO_JSON = ["period", "period with gaps", "interval", "interval with gaps", "time span", "time span with gaps"]
# the columns of a property of several, beside the kind's (a treemap sorts a
# hierarchy of one level by its values)
SEVERAL = {"YAxisWithMultipleColumns": [], "TreemapHierarchy": [], "HoverInfoColumns": ["x"],
           "FigureSelectColumns": ["x"]}


def column_properties(figure):
    """(property, widget) of every property that takes a column and that the
    figure type of `figure` offers (the candlestick's five columns too)."""
    figure_type = next(t for t in pc.FIGURE_TYPES if t.name == FIGURES[figure][0])
    found = []
    for cls in figure_type.get_all_supported_configs():
        if cls is cr.CandlestickProperties:
            found += [(cls.__name__, widget) for *_, widget in FIGURES["candlestick"][1]]
        elif issubclass(cls, cr.MultipleDataframeColumnsKwarg):
            found.append((cls.__name__, "columns"))
        elif issubclass(cls, cr.SingleDataframeColumnKwarg):
            found.append((cls.__name__, "singleselect"))
    return found


# every figure type with every property that takes a column
COLUMN_PROPERTIES = [(figure, prop, widget) for figure in FIGURES for prop, widget in column_properties(figure)]


# each figure type and property with half of the kinds in each environment,
# taking turns (every kind with every one in the long tests)
@pytest.mark.shares
@pytest.mark.parametrize("figure, prop, widget", COLUMN_PROPERTIES)
def test_every_column_kind_draws_where_offered(open_plot_creator, figure, prop, widget):  # noqa: F811
    """Every property of every figure type draws each column kind it offers,
    the copied code drawing the same traces fresh; plotly's failures on them
    (no JSON, a failed sort or treemap sector) never show. Properties that
    need numbers do not offer points or spans of time, nor intervals."""
    kinds = a_share(KIND_COLUMNS, COLUMN_PROPERTIES.index((figure, prop, widget)))
    ui, creator = open_figure(open_plot_creator, KINDS_FRAME, figure)
    cls = getattr(cr, prop)
    if not any(type(config) is cls for config in creator.configs):
        creator.config_got_selected(cls)
    config = config_of(creator, cls)
    options = [option["value"] if isinstance(option, dict) else option[1] if isinstance(option, tuple) else option
               for option in getattr(config, widget).options]
    several = prop in SEVERAL
    codes = CopiedCodes(KINDS_FRAME)
    for kind in kinds:
        assert kind in options or prop in QUANTITIES, kind
        assert kind not in options or kind not in NO_JSON or prop not in QUANTITIES, kind
        if kind not in options:
            continue
        pick(creator, prop, SEVERAL[prop] + [kind] if several else kind, widget)
        ui.settle()
        if not PLOTLY_READS_ARROW and not isinstance(shown(creator), go.FigureWidget) and "only with pyarrow" in " ".join(
                html_texts(shown(creator))):  # a scatter matrix and a treemap's hover draw every column
            continue
        if not isinstance(shown(creator), go.FigureWidget) and prop == "TreemapHierarchy" and KINDS_FRAME[
                kind].isna().any():  # the note that says what to change, where plotly refuses the gaps
            assert "fill the missing values" in " ".join(html_texts(shown(creator))), kind
            continue
        codes.add(creator, kind)
    codes.check()


SIDE_BY_SIDE = pd.DataFrame({
    "x": [1, 2, 3, 4], "a": [0.5, 1.5, 2.5, 3.5], "n": [3, 1, 4, 1], "flag": [True, False, True, True],
    "maybe": pd.array([True, None, False, True], dtype="boolean"), "kind": ["u", "v", "u", "w"],
    "when": pd.to_datetime(["2020-01-01", "2020-03-01", "2021-01-01", "2022-06-01"]),
})
# the charts that draw several y columns side by side -> their x property
WIDE_FORM_CHARTS = {"Line plot": "XAxisWithMaybeSortColumn", "Bar chart": "XAxis",
                    "Area chart": "XAxisWithMaybeSortColumn"}
# y columns of numbers and truth values -> the values each truth-value column is drawn with
DRAWN_AS_NUMBERS = {
    ("a", "flag"): {"flag": [1, 0, 1, 1]},
    ("n", "maybe", "a"): {"maybe": [1, None, 0, 1]},
    ("flag", "n"): {"flag": [1, 0, 1, 1]},
}


@pytest.mark.parametrize("chart", WIDE_FORM_CHARTS)
def test_y_columns_of_numbers_and_truth_values_are_drawn_together(open_plot_creator, chart):  # noqa: F811
    ui, creator = open_plot_creator(SIDE_BY_SIDE.copy())
    creator.set_figure_type(chart)
    codes = CopiedCodes(SIDE_BY_SIDE)
    for columns, drawn in DRAWN_AS_NUMBERS.items():
        pick(creator, WIDE_FORM_CHARTS[chart], "x")
        pick(creator, "YAxisWithMultipleColumns", list(columns), widget="columns")
        ui.settle()
        figure = figure_drawn(creator)
        assert [trace.name for trace in figure.data] == list(columns)
        for trace in figure.data:
            expected = drawn.get(trace.name, SIDE_BY_SIDE[trace.name].tolist())
            assert [None if pd.isna(v) else v for v in trace.y] == expected, (columns, trace.name)
        codes.add(creator, f"{chart} of {columns}")
    codes.check()


# y columns of kinds that share no axis -> the columns the note names
NOT_DRAWN_TOGETHER = {
    "numbers and dates": ["a", "when"],
    "truth values and dates": ["flag", "when"],
    "numbers and texts": ["n", "kind", "a"],
}


@pytest.mark.parametrize("case", NOT_DRAWN_TOGETHER)
@pytest.mark.parametrize("chart", WIDE_FORM_CHARTS)
def test_y_columns_of_kinds_that_share_no_axis_are_explained(open_plot_creator, chart, case):  # noqa: F811
    columns = NOT_DRAWN_TOGETHER[case]
    ui, creator = open_plot_creator(SIDE_BY_SIDE.copy())
    creator.set_figure_type(chart)
    pick(creator, WIDE_FORM_CHARTS[chart], "x")
    pick(creator, "YAxisWithMultipleColumns", columns, widget="columns")
    ui.settle()
    note = shown(creator)
    assert not isinstance(note, go.FigureWidget)
    text = " ".join(html_texts(note))
    assert "Traceback" not in text and "Plotly Express" not in text
    assert "different kinds" in text and "y columns of one kind" in text
    for column in SIDE_BY_SIDE.columns:
        assert (f"<b>{column}</b>" in text) == (column in columns)
    # the columns of one kind among them draw, and so does their copied code
    numbers = [column for column in columns if column in ("a", "n", "flag")]
    pick(creator, "YAxisWithMultipleColumns", numbers, widget="columns")
    ui.settle()
    figure_drawn(creator)
    assert_copied_code_draws_shown(creator, SIDE_BY_SIDE)
