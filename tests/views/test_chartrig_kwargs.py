"""Kwarg, axis and layout configurations of the plot creator: code record
fragments, validity, headless rendering, and figure code that runs."""
import re

import pandas as pd
import pytest

import vireolib._environment as env
from vireolib.framekeeper import Framekeeper
from vireolib.views import chartrig as ch

HOSTILE = ['say "hi"', "it's", "back\\slash", "new\nline", "<script>alert(1)</script>"]


# ------------------------------------------------------------------ host ---
class FigureType:
    """Supports every configuration except those in `unsupported`; offers
    `siblings[family]` as the supported member of a family."""

    def __init__(self, unsupported=(), required=(), siblings=None):
        self.unsupported = set(unsupported)
        self.required = set(required)
        self.siblings = siblings or {}

    def supports_config(self, config):
        return type(config) not in self.unsupported

    def requires_config(self, config):
        return type(config) in self.required

    def maybe_get_supported_config_class_from_same_family(self, config):
        return self.siblings.get(getattr(config, "config_family", None))


class Host:
    """The part of the plot creator that the configurations talk to."""

    def __init__(self, df):
        self.framekeeper = Framekeeper(df, symbols={"df": df}, df_name="df")
        self.figure_type = FigureType()
        self.configs = []
        self.updates = 0
        self.replaced = []

    # called by the configurations
    def request_figure_update(self):
        self.updates += 1

    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return "Test figure"

    def replace_config(self, old, new):
        self.replaced.append((old, new))
        self.configs[self.configs.index(old)] = new

    def remove_config(self, config):
        self.configs.remove(config)

    def has_similar_and_valid_config(self, cls):
        return any(c.is_similar_to(cls) and c.is_valid() for c in self.configs)

    def maybe_get_similar_config(self, cls):
        return next((c for c in self.configs if c.is_similar_to(cls)), None)

    # driving
    def add(self, cls, focus_after_init=True):
        config = cls(plot_creator=self, focus_after_init=focus_after_init)
        self.configs.append(config)
        config.render()
        return config

    def figure_code(self, function):
        """Figure code merged from the valid configurations, as exported."""
        kwargs, df_adjustments, statements = [], [], []
        for config in self.configs:
            if config.is_valid():
                code = config.get_code()
                kwargs += code.kwargs
                df_adjustments += code.df_adjustments
                statements += code.figure_adjustments
        call = ", ".join([f"df{''.join(df_adjustments)}"] + kwargs)
        lines = ["import plotly.express as px", "import plotly.graph_objs as go", f"fig = px.{function}({call})"]
        return "\n".join(lines + statements).replace(ch.FIGURE, "fig")


def run_exported(code, df):
    namespace = {"df": df.copy()}
    exec(compile(code, "<exported>", "exec"), namespace)
    return namespace["fig"]


@pytest.fixture
def df():
    return pd.DataFrame({"b": [1.0, 2.0, 3.0, 4.0], "a": [3, 1, 2, 5], "c": ["x", "y", "x", "y"]})


@pytest.fixture
def host(df):
    env.DEACTIVATE_ASYNC_CALLS = True
    return Host(df)


def only(code, field):
    """The one text of `field`; every other field of the record is empty."""
    fields = ("kwargs", "df_adjustments", "figure_adjustments", "imports")
    assert all(getattr(code, f) == [] for f in fields if f != field), code
    (text,) = getattr(code, field)
    return text


def typed(config, widget_name, text):
    getattr(config, widget_name).value = text
    return config


# ----------------------------------------------------------- text fields ---
@pytest.mark.parametrize(
    "cls, text, expected",
    [
        ("FigureWidth", "", None),
        ("FigureWidth", "0", None),
        ("FigureWidth", "-5", None),
        ("FigureWidth", "3.0", None),
        ("FigureWidth", "400", "width=400"),
        ("FigureWidth", " 7 ", "width= 7 "),
        ("XAxisNumberOfBins", "1_000", "nbinsx=1_000"),
        ("YAxisNumberOfBins", "12", "nbinsy=12"),
        ("MarkMaxSize", "abc", None),
        ("ColorOpacity", "0", "opacity=0"),
        ("ColorOpacity", "1", "opacity=1"),
        ("ColorOpacity", "1e-1", "opacity=1e-1"),
        ("ColorOpacity", "1.01", None),
        ("ColorOpacity", "-0.1", None),
        ("ColorOpacity", "nan", None),
        ("ColorContinuousThemeMidpoint", "0", "color_continuous_midpoint=0"),
        ("ColorContinuousThemeMidpoint", "-2.5", "color_continuous_midpoint=-2.5"),
        ("ColorContinuousThemeMidpoint", "abc", None),
        ("FigureTitle", "", None),
        ("FigureTitle", " ", "title=' '"),
        ("TrendlineColor", "#DC143C", "trendline_color_override='#DC143C'"),
        # accepted by int()/float() but no number literal: the code would not run
        ("FigureWidth", "007", None),
        ("ColorContinuousThemeMidpoint", "inf", None),
        ("FacetRowSpacing", "\u0661", None),
        # padded with blanks that the code does not take (no-break, ideographic, vertical tab)
        ("FigureWidth", "400\u00a0", None),
        ("ColorOpacity", "\u30000.5", None),
        ("ColorContinuousThemeMidpoint", "\x0b1", None),
        ("FigureHeight", "\t500 ", "height=\t500 "),
    ],
)
def test_text_field_validity_and_code(host, cls, text, expected):
    config = typed(host.add(getattr(ch, cls)), "textfield", text)
    assert config.is_valid() is (expected is not None)
    if expected is not None:
        assert only(config.get_code(), "kwargs") == expected


@pytest.mark.parametrize(
    "cls, expected",
    [("FigureHeight", "height=600"), ("FacetColumnSpacing", "facet_col_spacing=0.03"),
     ("FacetRowSpacing", "facet_row_spacing=0.02"), ("MarkMaxSize", "size_max=20"),
     ("FacetColumnWrap", "facet_col_wrap=3"), ("TreemapMaxDepth", "maxdepth=3"),
     ("FigureWidth", None), ("ColorOpacity", None), ("FigureTitle", None)],
)
def test_text_field_initial_state(host, cls, expected):
    config = host.add(getattr(ch, cls))
    assert config.is_valid() is (expected is not None)
    if expected:
        assert only(config.get_code(), "kwargs") == expected


@pytest.mark.parametrize("title", HOSTILE)
def test_string_text_fields_write_literals(host, title):
    config = typed(host.add(ch.FigureTitle), "textfield", title)
    keyword, _, literal = only(config.get_code(), "kwargs").partition("=")
    assert keyword == "title" and eval(literal) == title


def test_text_field_asks_for_a_figure_only_on_enter(host):
    config = host.add(ch.FigureWidth, focus_after_init=False)
    config.textfield.value = "300"
    assert host.updates == 0
    config.textfield.submit()
    assert host.updates == 1
    # the text field always takes the focus
    assert "vireolib-focus-after-init" in config.textfield._dom_classes
    assert config.textfield.placeholder == "Width in pixel e.g. 400"


def test_class_attributes():
    assert ch.TextfieldKwarg.name == "TextfieldKwarg" == ch.PositiveIntegerKwarg.name
    assert ch.TextfieldKwarg.kwarg == "TO BE OVERRIDEN"
    assert issubclass(ch.XAxisNumberOfBins, ch.FigureNumberOfBins)
    assert ch.XAxisNumberOfBins.placeholder == "Positive integer e.g. 10"
    assert (ch.FigureTitle.name, ch.FigureTitle.description) == ("Figure: title", "Set figure title")
    assert ch.ColorOpacity.show_in_config_selector and not ch.ColorOpacity.can_be_added_multiple_times
    assert {ch.StripPlotColorGroupMode.name, ch.BoxPlotColorGroupMode.name, ch.ViolinPlotColorGroupMode.name} == {
        "Color: group mode"}
    assert ch.StripPlotColorGroupMode.description == ""
    assert ch.BarDisplayMode.config_family == "barmode"
    assert ch.YAxisWithSingleColumn.config_family == "vireolib.views.chartrig.YAxisConfigFamily"
    assert ch.YAxisWithMultipleColumns.config_family == ch.YAxisWithSingleColumn.config_family
    assert (ch.XAxis.config_family, ch.Color.config_family) == ("xaxis", "color")
    assert ch.XAxisWithMaybeSortColumn.name == "xAxis"
    assert ch.ColorContinuousTheme.name == "Color: *continuous* theme"
    assert (ch.DISCRETE_COLOR_SCALE, ch.CONTINUOUS_COLOR_SCALE) == ("discrete", "continuous")


def test_config_descriptions_are_spelled_right():
    descriptions = {
        cls.description for cls in vars(ch).values() if isinstance(cls, type) and isinstance(getattr(cls, "description", None), str)
    }
    assert "Show outliers, no data points or all data points" in descriptions
    assert not [d for d in descriptions if re.search(r"\bouliers\b", d)]


# --------------------------------------------------------- single select ---
@pytest.mark.parametrize(
    "cls, label, expected",
    [
        ("BoxNotchStyle", "Show straight box", "notched=False"),
        ("BoxNotchStyle", "Show notches", "notched=True"),
        ("FigureShowDataPoints", "Show all points", "points='all'"),
        ("FigureShowDataPoints", "Show no points", "points=False"),
        ("BarNormalizeValues", "No normalization", None),
        ("FigureNormalizeGroups", "Percentage", "groupnorm='percent'"),
        ("Trendline", "No trendline", None),
        ("Trendline", "OLS: ordinary least squares", "trendline='ols'"),
        ("HistogramNormalization", "Probability density", "histnorm='probability density'"),
        ("TreemapSectorSizeDisplayMode", "Relative to current level (fill)", "branchvalues='total'"),
        ("CumulativeSumOfValues", "False", "cumulative=False"),
        ("FigureTheme", "ggplot2", "template='ggplot2'"),
        ("BarOrientation", "vertical", "orientation='v'"),
        ("BoxPlotColorGroupMode", "Overlay groups", "boxmode='overlay'"),
        ("ViolinPlotColorGroupMode", "Separate groups", "violinmode='group'"),
        ("YAxisMarginalDistribution", "Rug plot", "marginal_y='rug'"),
        ("HistogramAggregationFunction", "avg", "histfunc='avg'"),
    ],
)
def test_single_select_choice_to_code(host, cls, label, expected):
    config = host.add(getattr(ch, cls))
    assert not config.is_valid()
    config.singleselect.label = label
    assert host.updates == (config.singleselect.value is not None)  # None was the choice already
    assert config.is_valid() is (expected is not None)
    if expected:
        assert only(config.get_code(), "kwargs") == expected


def test_single_select_options_and_defaults(host):
    theme = host.add(ch.FigureTheme)
    assert list(theme.singleselect.options)[0] == "ggplot2" and list(theme.singleselect.options)[-1] == "none"
    assert len(theme.singleselect.options) == 8 and theme.singleselect.placeholder == "Choose template"
    assert host.add(ch.CumulativeSumOfValues).singleselect.placeholder == "Choose state"
    assert [v for _, v in host.add(ch.HistogramNormalization).singleselect.options] == [
        None, "'percent'", "'probability'", "'density'", "'probability density'"]
    for focus in (False, True):
        config = host.add(ch.FigureRenderMode, focus_after_init=focus)
        assert ("vireolib-focus-after-init" in config.singleselect._dom_classes) is focus
    with pytest.raises(NotImplementedError):
        ch.SingleselectKwarg(plot_creator=host)
    with pytest.raises(NotImplementedError):
        ch.GenericColorTheme(plot_creator=host)


def test_line_markers(host):
    config = host.add(ch.LineAddMarkers)
    assert config.is_valid()
    assert only(config.get_code(), "figure_adjustments") == ch.FIGURE + ".update_traces(mode='lines+markers')"
    config.singleselect.value = False
    assert not config.is_valid()
    config.singleselect.value = True
    assert config.is_valid()


def test_bar_mode_family_takes_over_the_choice(host):
    class BarModeSibling(ch.BarDisplayMode):
        pass

    config = host.add(ch.BarDisplayMode)
    config.singleselect.value = "group"
    host.figure_type = FigureType(unsupported={ch.BarDisplayMode}, siblings={"barmode": BarModeSibling})
    config.figure_type_did_change()
    (old, new), = host.replaced
    assert old is config and type(new) is BarModeSibling and new.singleselect.value == "group"


# ---------------------------------------------------------- min-max range ---
@pytest.mark.parametrize(
    "cls, low, high, expected",
    [
        ("XAxisMinMaxRange", "0", "", None),
        ("XAxisMinMaxRange", "", "", None),
        ("ColorContinuousThemeRange", "0", "0.1", "range_color=(0, 0.1)"),
        ("YAxisMinMaxRange", "10", "0", "range_y=(10, 0)"),
        ("ZAxisMinMaxRange", "1e3", "2e3", "range_z=(1e3, 2e3)"),
        ("XAxisMinMaxRange", " 1 ", "2", "range_x=( 1 , 2)"),
        ("XAxisMinMaxRange", "a", "2", None),
        ("XAxisMinMaxRange", "inf", "2", None),
        ("XAxisMinMaxRange", "1", "2\u00a0", None),
    ],
)
def test_min_max_range(host, cls, low, high, expected):
    config = host.add(getattr(ch, cls))
    config.min_number.value, config.max_number.value = low, high
    assert config.is_valid() is (expected is not None)
    if expected:
        assert only(config.get_code(), "kwargs") == expected


def test_min_max_range_widgets(host):
    config = host.add(ch.XAxisMinMaxRange, focus_after_init=False)
    assert list(config.range_box.children) == [config.min_number, config.max_number]
    assert config.usage_info.value == "You need to set min and max. Press ENTER when done."
    assert "vireolib-focus-after-init" in config.min_number._dom_classes
    config.max_number.submit()
    config.min_number.submit()
    assert host.updates == 2


# -------------------------------------------------------- single columns ---
SINGLE_COLUMN_KWARGS = [
    ("YAxisWithSingleColumn", "y"), ("XAxis", "x"), ("XAxisWithMaybeSortColumn", "x"), ("ZAxis", "z"),
    ("LineGroup", "line_group"), ("Color", "color"), ("MarkShape", "symbol"), ("MarkSize", "size"),
    ("LineType", "line_dash"), ("HoverTitle", "hover_name"), ("MarkTextLabel", "text"), ("FacetRow", "facet_row"),
    ("FacetColumn", "facet_col"), ("XAxisErrorBar", "error_x"), ("XAxisNegativeErrorBar", "error_x_minus"),
    ("YAxisErrorBar", "error_y"), ("YAxisNegativeErrorBar", "error_y_minus"), ("ZAxisErrorBar", "error_z"),
    ("ZAxisNegativeErrorBar", "error_z_minus"), ("PiechartSectorValue", "values"),
    ("PiechartSectorLabel", "names"), ("TreemapSectorSize", "values"),
]


@pytest.mark.parametrize("cls, kwarg", SINGLE_COLUMN_KWARGS)
def test_single_column_kwargs(host, cls, kwarg):
    config = host.add(getattr(ch, cls))
    # sizes are offered from the number columns only (plotly refuses texts)
    assert list(config.singleselect.options) == (["b", "a"] if cls in ("MarkSize", "TreemapSectorSize")
                                                 else ["b", "a", "c"])
    assert not config.is_valid() and config.get_columns() == [None]
    assert config.singleselect.placeholder == "Choose column"
    config.singleselect.value = "a"
    assert host.updates == 1 and config.is_valid() and config.get_columns() == ["a"]
    code = config.get_code()
    assert code.kwargs == [f"{kwarg}='a'"] and code.figure_adjustments == [] and code.imports == []


def test_x_axis_sorting(host):
    config = host.add(ch.XAxisWithMaybeSortColumn)
    config.singleselect.value = "a"
    assert config.sort_column.value and "vireolib-checkbox" in config.sort_column._dom_classes
    code = config.get_code()
    assert code.kwargs == ["x='a'"] and code.df_adjustments == [".sort_values(by=['a'], ascending=[True])"]
    config.sort_column.value = False
    assert host.updates == 2
    assert config.get_code().df_adjustments == []


def test_single_column_follows_frame_changes(host):
    config = host.add(ch.Color)
    config.singleselect.value = "a"
    host.framekeeper = Framekeeper(pd.DataFrame({"a": [1], "d": [2]}), symbols={}, df_name="df")
    config.df_did_change()
    assert config.show_needs_to_be_refreshed_label and list(config.singleselect.options) == ["b", "a", "c"]
    config.adjust_to_new_df()
    assert not config.show_needs_to_be_refreshed_label
    assert list(config.singleselect.options) == ["a", "d"] and config.singleselect.value == "a"


def test_y_axis_family_transfer(host):
    single = host.add(ch.YAxisWithSingleColumn)
    multiple = host.add(ch.YAxisWithMultipleColumns)
    multiple.columns.value = []
    single.apply_family_state(multiple)
    assert single.singleselect.value is None
    multiple.columns.value = ["a", "b"]
    single.apply_family_state(multiple)
    assert single.singleselect.value == "a"
    fresh = host.add(ch.YAxisWithMultipleColumns)
    fresh.apply_family_state(single)
    assert fresh.columns.value == ["a"] and only(fresh.get_code(), "kwargs") == "y='a'"
    # the framework swaps the unsupported member for its sibling
    host.figure_type = FigureType(unsupported={ch.YAxisWithSingleColumn},
                                  siblings={ch.YAxisWithSingleColumn.config_family: ch.YAxisWithMultipleColumns})
    single.figure_type_did_change()
    (old, new), = host.replaced
    assert old is single and new.columns.value == ["a"]


def test_x_axis_family_transfer_starts_sorting(host):
    config = host.add(ch.XAxis)
    config.singleselect.value = "c"
    host.figure_type = FigureType(unsupported={ch.XAxis}, siblings={"xaxis": ch.XAxisWithMaybeSortColumn})
    config.figure_type_did_change()
    new = host.replaced[0][1]
    assert new.singleselect.value == "c" and new.sort_column.value


# ------------------------------------------------------- several columns ---
def test_multiple_columns(host):
    config = host.add(ch.FigureSelectColumns)
    assert not config.is_valid() and config.columns.placeholder == "Choose columns"
    config.columns.value = ["b", "a"]
    assert host.updates == 1 and config.is_valid()
    assert only(config.get_code(), "kwargs") == "dimensions=['b', 'a']"
    tree = host.add(ch.TreemapHierarchy)
    tree.columns.value = ["a", "b"]
    assert only(tree.get_code(), "kwargs") == "path=['a', 'b']"
    y = host.add(ch.YAxisWithMultipleColumns)
    assert not y.is_valid()
    y.columns.value = ["c"]
    assert only(y.get_code(), "kwargs") == "y='c'"
    y.columns.value = ["c", "a"]
    assert only(y.get_code(), "kwargs") == "y=['c', 'a']"


def test_multiple_columns_default_value(host):
    class Preset(ch.FigureSelectColumns):
        default_value = ["a"]

    config = host.add(Preset)
    assert config.is_valid() and config.get_columns() == ["a"]


def test_hover_columns_all_columns_entry(host):
    config = host.add(ch.HoverInfoColumns)
    assert config.get_code().kwargs == []
    assert [o["value"] for o in config.columns.options] == [ch.ALL_COLUMNS, "b", "a", "c"]
    config.columns.value = [ch.ALL_COLUMNS]
    assert only(config.get_code(), "kwargs") == "hover_data=['b', 'a', 'c']"
    config.columns.value = [ch.ALL_COLUMNS, "a"]
    assert only(config.get_code(), "kwargs") == "hover_data=['b', 'a', 'c']"
    host.framekeeper = Framekeeper(pd.DataFrame({"b": [1], "a": [1], "c": [1], "d": [1]}), symbols={}, df_name="df")
    assert only(config.get_code(), "kwargs") == "hover_data=['b', 'a', 'c', 'd']"
    config.adjust_to_new_df()
    assert [o["value"] for o in config.columns.options] == [ch.ALL_COLUMNS, "b", "a", "c", "d"]
    assert config.is_valid()
    config.columns.value = ["c"]
    assert only(config.get_code(), "kwargs") == "hover_data=['c']"


# --------------------------------------------------------------- colours ---
def test_color_scale_type(host):
    config = host.add(ch.ColorScaleType)
    assert list(config.singleselect.options) == ["discrete", "continuous"]
    assert config.get_color_scale_type() is None
    config.singleselect.value = "discrete"
    assert config.get_color_scale_type() == "discrete"
    assert not config.is_valid()  # no colour property yet
    color = host.add(ch.Color)
    assert not config.is_valid()  # no colour column chosen
    color.singleselect.value = "c"
    assert config.is_valid()
    assert only(config.get_code(), "df_adjustments") == ".astype({'c': 'string'})"
    config.singleselect.value = "continuous"
    assert only(config.get_code(), "df_adjustments") == ".astype({'c': 'float'})"


def test_continuous_color_theme(host):
    config = host.add(ch.ColorContinuousTheme)
    assert not config.is_valid() and not config.reverse_scale.value
    assert list(config.singleselect.options) == list(ch.plotly_color_themes.CONTINUOUS_SCALES)
    config.singleselect.value = "viridis"
    assert only(config.get_code(), "kwargs") == "color_continuous_scale='viridis'"
    config.reverse_scale.value = True
    assert host.updates == 2
    assert only(config.get_code(), "kwargs") == "color_continuous_scale='viridis_r'"


# ------------------------------------------------------------------ axes ---
AXIS_FAMILIES = [
    ("RotateAxisLabels", ": rotate axis labels"), ("LinearScale", ": linear scale"), ("LogScale", ": log scale"),
    ("DistanceBetweenTicks", ": distance between ticks"),
]


def axis_class(axis, family):
    if family == "Title":
        return getattr(ch, "XAxisTitle" if axis == "X" else f"{axis}AxisAxisTitle")
    return getattr(ch, f"{axis}Axis{family}")


@pytest.mark.parametrize("axis", ["X", "Y", "Z"])
def test_axis_names(axis):
    for family, suffix in AXIS_FAMILIES + [("Title", ": title")]:
        cls = axis_class(axis, family)
        assert cls.name == f"{axis.lower()}Axis{suffix}"
        assert cls.axis_code == f"{axis.lower()}axes"
    assert axis_class(axis, "Title").default_value == f"{axis.lower()}Axis title"
    assert ch.AnyAxisTitle.name == "AnyAxisTitle"


@pytest.mark.parametrize(
    "text, valid",
    [("360", True), ("-360", True), ("361", False), ("-361", False), ("45.5", False), ("1e2", False),
     ("abc", False), ("", False), (" 90 ", True), ("\u00a090", False)],
)
def test_rotation_validity(host, text, valid):
    config = typed(host.add(ch.XAxisRotateAxisLabels), "input", text)
    assert config.is_valid() is valid


@pytest.mark.parametrize(
    "text, valid",
    [("100", True), ("0.1", True), ("0", True), ("-5", True), ("1e3", True), ("1_000", True), ("", False),
     ("abc", False), ("1,5", False), ("inf", False), ("\u20031", False)],
)
def test_tick_distance_validity(host, text, valid):
    config = typed(host.add(ch.YAxisDistanceBetweenTicks), "input", text)
    assert config.is_valid() is valid


def test_axis_statements(host):
    F = ch.FIGURE
    assert only(typed(host.add(ch.XAxisRotateAxisLabels), "input", " 90 ").get_code(),
                "figure_adjustments") == F + ".update_xaxes(tickangle= 90 )"
    assert only(typed(host.add(ch.YAxisRotateAxisLabels), "input", "45").get_code(),
                "figure_adjustments") == F + ".update_yaxes(tickangle=45)"
    assert only(host.add(ch.XAxisLinearScale).get_code(), "figure_adjustments") == F + ".update_xaxes(type='linear')"
    log = host.add(ch.YAxisLogScale)
    assert only(log.get_code(), "figure_adjustments") == F + ".update_yaxes(type='log', tickformat='.1e')"
    assert log.is_valid()
    log.input.value = False
    assert not log.is_valid()
    log.input.value = True
    assert log.is_valid() and host.updates == 2
    assert only(typed(host.add(ch.XAxisDistanceBetweenTicks), "input", "0.5").get_code(),
                "figure_adjustments") == F + ".update_xaxes(dtick=0.5)"
    title = host.add(ch.YAxisAxisTitle, focus_after_init=False)
    assert title.input.value == "yAxis title" and title.is_valid()
    assert "vireolib-focus-after-init" in title.input._dom_classes
    title.input.value = ""
    assert only(title.get_code(), "figure_adjustments") == F + ".update_yaxes(title_text='')"
    # the 3D figure keeps its z-axis in the scene
    assert only(typed(host.add(ch.ZAxisRotateAxisLabels), "input", "30").get_code(),
                "figure_adjustments") == F + ".update_scenes(zaxis_tickangle=30)"


@pytest.mark.parametrize("title", HOSTILE)
def test_axis_and_legend_titles_are_literals(host, title):
    for cls, prefix in [(ch.XAxisTitle, ".update_xaxes(title_text="), (ch.LegendTitle, ".update_layout(legend_title_text=")]:
        config = typed(host.add(cls), "input", title)
        statement = only(config.get_code(), "figure_adjustments")
        assert statement.startswith(ch.FIGURE + prefix) and eval(statement[len(ch.FIGURE + prefix):-1]) == title


# --------------------------------------------------------- x-axis, layout ---
def test_x_axis_type_and_category_order(host):
    kind = host.add(ch.XAxisType, focus_after_init=False)
    assert kind.is_valid() and [label for label, _ in kind.choice.options] == [
        "Linear", "Logarithmic", "Date", "Categorical"]
    assert "vireolib-focus-after-init" in kind.choice._dom_classes
    assert only(kind.get_code(), "figure_adjustments") == ch.FIGURE + ".update_xaxes(type='linear')"
    kind.choice.label = "Logarithmic"
    assert host.updates == 1
    assert only(kind.get_code(), "figure_adjustments") == ch.FIGURE + ".update_xaxes(type='log')"
    order = host.add(ch.XAxisCategoryOrder)
    order.choice.label = "Descending by bar height"
    assert only(order.get_code(), "figure_adjustments") == ch.FIGURE + ".update_xaxes(categoryorder='total descending')"
    host.figure_type = FigureType(unsupported={ch.XAxisCategoryOrder})
    order.figure_type_did_change()
    assert order.choice.value == "total descending" and not host.replaced


DATE_SELECTORS = """.update_layout(xaxis_rangeselector_buttons=list([
                dict(label="1m", count=1, step="month", stepmode="backward"),
                dict(label="6m", count=6, step="month", stepmode="backward"),
                dict(label="YTD", count=1, step="year", stepmode="todate"),
                dict(label="1y", count=1, step="year", stepmode="backward"),
                dict(step="all")
            ]))"""


def test_range_slider_and_date_selectors(host):
    slider = host.add(ch.XAxisRangeSlider)
    assert only(slider.get_code(), "figure_adjustments") == ch.FIGURE + ".update_layout(xaxis_rangeslider_visible=True)"
    slider.input.value = False
    assert slider.is_valid() and host.updates == 1
    assert only(slider.get_code(), "figure_adjustments").endswith("visible=False)")
    selectors = host.add(ch.XAxisDefaultDateRangeSelectors)
    assert selectors.is_valid() and only(selectors.get_code(), "figure_adjustments") == ch.FIGURE + DATE_SELECTORS
    selectors.input.value = False
    assert not selectors.is_valid()
    selectors.input.value = True
    assert only(selectors.get_code(), "figure_adjustments") == ch.FIGURE + DATE_SELECTORS


def test_auto_size_and_legend_title(host):
    size = host.add(ch.FigureAutoSize)
    assert size.is_valid() and only(size.get_code(), "figure_adjustments") == ch.FIGURE + ".update_layout(autosize=False)"
    size.input.value = True
    assert host.updates == 1 and size.get_code().figure_adjustments == [ch.FIGURE + ".update_layout(autosize=True)"]
    legend = host.add(ch.LegendTitle, focus_after_init=False)
    assert "vireolib-focus-after-init" in legend.input._dom_classes
    assert only(legend.get_code(), "figure_adjustments") == ch.FIGURE + ".update_layout(legend_title_text='Legend title')"
    legend.input.value = "Kinds"  # typed without Enter: no update, but the next code uses it
    assert host.updates == 1
    assert legend.get_code().figure_adjustments == [ch.FIGURE + ".update_layout(legend_title_text='Kinds')"]
    legend.input.submit()
    assert host.updates == 2


# ------------------------------------------------------ rendering, export ---
CONCRETE = [
    "FigureWidth", "FigureHeight", "FigureNumberOfBins", "XAxisNumberOfBins", "YAxisNumberOfBins", "MarkMaxSize",
    "FacetColumnWrap", "TreemapMaxDepth", "ColorContinuousThemeMidpoint", "ColorOpacity", "FacetRowSpacing",
    "FacetColumnSpacing", "FigureTitle", "TrendlineColor", "BoxNotchStyle", "FigureAddBoxPlotToViolinPlot",
    "FigureShowDataPoints", "BarNormalizeValues", "FigureNormalizeGroups", "Trendline", "HistogramNormalization",
    "TreemapSectorSizeDisplayMode", "CumulativeSumOfValues", "LineAddMarkers", "FigureTheme",
    "LineShapeInterpolation", "FigureRenderMode", "BarOrientation", "BarDisplayMode", "StripPlotColorGroupMode",
    "BoxPlotColorGroupMode", "ViolinPlotColorGroupMode", "FigureMarginalDistribution", "XAxisMarginalDistribution",
    "YAxisMarginalDistribution", "HistogramAggregationFunction", "XAxisMinMaxRange", "YAxisMinMaxRange",
    "ZAxisMinMaxRange", "ColorContinuousThemeRange", "ColorScaleType", "ColorContinuousTheme",
    "XAxisType", "XAxisCategoryOrder", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors", "FigureAutoSize",
    "LegendTitle", "YAxisWithMultipleColumns", "HoverInfoColumns", "FigureSelectColumns", "TreemapHierarchy",
] + [cls for cls, _ in SINGLE_COLUMN_KWARGS] + [
    axis_class(axis, family).__name__ for axis in "XYZ" for family, _ in AXIS_FAMILIES + [("Title", "")]]


@pytest.mark.parametrize("cls", CONCRETE)
def test_every_configuration_renders_headless(host, cls):
    config = host.add(getattr(ch, cls))
    assert isinstance(config, ch.Configuration)
    (row,) = config.children
    assert config.name_label in row.children and config.delete_button in row.children
    assert isinstance(config.is_valid(), bool)
    # an unsupported, required property: no delete button, a note instead
    host.figure_type = FigureType(unsupported={type(config)}, required={type(config)})
    config.figure_type_did_change()
    (row,) = config.children
    assert config.delete_button not in row.children and "not supported by" in row.children[-1].value


@pytest.fixture
def hostile_df():
    return pd.DataFrame({HOSTILE[0]: [1.0, 2.0, 3.0, 4.0], HOSTILE[1]: [3, 1, 2, 5], HOSTILE[2]: ["x", "y", "x", "y"],
                         HOSTILE[3]: [1, 2, 1, 2], HOSTILE[4]: ["p", "q", "r", "s"]})


def choose(config, value):
    for widget in ("singleselect", "choice", "columns"):
        if hasattr(config, widget):
            getattr(config, widget).value = value
            return config
    raise AssertionError(f"no choice in {config!r}")


def test_exported_scatter_code_runs_on_hostile_labels(hostile_df):
    host = Host(hostile_df)
    h = HOSTILE
    choose(host.add(ch.XAxisWithMaybeSortColumn), h[1])
    choose(host.add(ch.YAxisWithMultipleColumns), [h[0], h[3]])
    choose(host.add(ch.HoverInfoColumns), [h[4]])
    typed(host.add(ch.FigureTitle), "textfield", h[0])
    typed(host.add(ch.ColorOpacity), "textfield", "0.5")
    typed(host.add(ch.XAxisRotateAxisLabels), "input", "45")
    typed(host.add(ch.YAxisDistanceBetweenTicks), "input", "1e0")
    typed(host.add(ch.XAxisTitle), "input", h[4])
    typed(host.add(ch.LegendTitle), "input", h[3])
    for cls in ["YAxisLogScale", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors", "FigureAutoSize",
                "FigureHeight"]:
        host.add(getattr(ch, cls))
    choose(host.add(ch.XAxisType), "category")
    choose(host.add(ch.XAxisCategoryOrder), "category descending")
    min_max = host.add(ch.YAxisMinMaxRange)
    min_max.min_number.value, min_max.max_number.value = "0", "10"
    fig = run_exported(host.figure_code("scatter"), hostile_df)
    assert fig.layout.title.text == h[0] and fig.layout.xaxis.title.text == h[4]
    assert fig.layout.legend.title.text == h[3] and fig.layout.height == 600
    assert fig.layout.xaxis.tickangle == 45 and fig.layout.yaxis.type == "log"
    assert list(fig.data[0].x) == sorted(hostile_df[h[1]])


def test_exported_color_and_facet_code_runs(hostile_df):
    host = Host(hostile_df)
    h = HOSTILE
    choose(host.add(ch.XAxis), h[0])
    choose(host.add(ch.YAxisWithSingleColumn), h[1])
    choose(host.add(ch.Color), h[3])
    choose(host.add(ch.ColorScaleType), "continuous")
    choose(host.add(ch.ColorContinuousTheme), "viridis").reverse_scale.value = True
    choose(host.add(ch.FacetColumn), h[2])
    choose(host.add(ch.HoverTitle), h[4])
    choose(host.add(ch.Trendline), None)
    choose(host.add(ch.LineAddMarkers), True)
    typed(host.add(ch.ColorContinuousThemeMidpoint), "textfield", "1.5")
    fig = run_exported(host.figure_code("scatter"), hostile_df)
    assert fig.layout.coloraxis.cmid == 1.5 and len(fig.data) == 2
    choose(host.configs[3], "discrete")
    host.configs[4:6] = []  # a continuous theme does not fit discrete colours
    fig = run_exported(host.figure_code("scatter"), hostile_df)
    assert {trace.name for trace in fig.data} == {"1", "2"}


def test_exported_3d_code_runs(df):
    host = Host(df)
    for cls, column in [("XAxis", "b"), ("YAxisWithSingleColumn", "a"), ("ZAxis", "b")]:
        choose(host.add(getattr(ch, cls)), column)
    typed(host.add(ch.ZAxisRotateAxisLabels), "input", "30")
    typed(host.add(ch.ZAxisDistanceBetweenTicks), "input", "2")
    typed(host.add(ch.ZAxisAxisTitle), "input", "depth")
    host.add(ch.ZAxisLogScale)
    fig = run_exported(host.figure_code("scatter_3d"), df)
    z = fig.layout.scene.zaxis
    assert (z.tickangle, z.dtick, z.title.text, z.type) == (30, 2, "depth", "log")


def test_exported_histogram_and_treemap_code_runs(df):
    host = Host(df)
    choose(host.add(ch.XAxis), "c")
    choose(host.add(ch.HistogramNormalization), "'percent'")
    choose(host.add(ch.HistogramAggregationFunction), "count")
    choose(host.add(ch.BarDisplayMode), "group")
    choose(host.add(ch.CumulativeSumOfValues), False)
    typed(host.add(ch.FigureNumberOfBins), "textfield", "5")
    run_exported(host.figure_code("histogram"), df)
    host = Host(df)
    choose(host.add(ch.TreemapHierarchy), ["c"])
    choose(host.add(ch.TreemapSectorSize), "a")
    choose(host.add(ch.TreemapSectorSizeDisplayMode), "'total'")
    host.add(ch.TreemapMaxDepth)
    run_exported(host.figure_code("treemap"), df)


# ------------------------------------------------ in the real plot creator ---
def selected(creator, cls):
    creator.config_got_selected(cls)
    return [config for config in creator.configs if type(config) is cls][-1]


def required(creator, cls):
    return next(config for config in creator.configs if type(config) is cls)


def test_kwarg_properties_in_the_plot_creator_run_as_exported(real_plot_creator, hostile_df):
    h = HOSTILE
    creator = real_plot_creator(hostile_df)
    creator.set_figure_type("Line plot")
    choose(required(creator, ch.XAxisWithMaybeSortColumn), h[1])
    choose(required(creator, ch.YAxisWithMultipleColumns), [h[0], h[3]])
    selected(creator, ch.LineAddMarkers)
    choose(selected(creator, ch.HoverInfoColumns), [h[2], h[4]])
    typed(selected(creator, ch.LegendTitle), "input", h[4])
    typed(selected(creator, ch.XAxisRotateAxisLabels), "input", "-45")
    for cls in (ch.XAxisRangeSlider, ch.XAxisDefaultDateRangeSelectors, ch.FigureAutoSize, ch.FigureHeight):
        selected(creator, cls)
    namespace = {"df": hostile_df}
    exec(compile(creator.get_final_code(), "<exported>", "exec"), namespace)
    fig = namespace["fig"]
    assert [trace.mode for trace in fig.data] == ["lines+markers"] * 2
    assert fig.layout.legend.title.text == h[4] and fig.layout.xaxis.tickangle == -45
    assert len(fig.layout.xaxis.rangeselector.buttons) == 5 and list(fig.data[0].x) == sorted(hostile_df[h[1]])

    # a bar chart takes the x column over into its own x-axis property
    creator.set_figure_type("Bar chart")
    x = next(config for config in creator.configs if config.is_similar_to(ch.XAxis))
    assert type(x) is ch.XAxis and x.singleselect.value == h[1]
    choose(selected(creator, ch.Color), h[2])
    choose(selected(creator, ch.ColorScaleType), "discrete")
    choose(selected(creator, ch.BarDisplayMode), "group")
    namespace = {"df": hostile_df}
    exec(compile(creator.get_final_code(), "<exported>", "exec"), namespace)
    assert {trace.name for trace in namespace["fig"].data} >= {"x", "y"}
