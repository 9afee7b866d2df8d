"""The plot creator: build a plotly-express figure of the current frame by
adding properties.

The properties are the configuration classes of the compiled module
`vireolib.views.chartrig`. The plot creator creates them, tells them when
the figure type or the frame changed, asks the valid ones for their code,
merges the code records into the figure code and hands it to the
result renderer, which runs it in the background and shows the figure.

Figure types decide which properties are offered (`get_all_supported_configs`),
which are required (added automatically, without a delete button) and which
sibling of a configuration family replaces a property the type does not
support. A keyword property is offered only where the plotly-express function
of the figure type accepts its keyword.

The renderer runs the figure code on the current frame and shows the figure
at once; static images are written beside it afterwards by programs of their
own (`vireolib.views.image_export`), ended after IMAGE_EXPORT_TIMEOUT seconds,
when a newer figure is requested or when the plot creator closes, and their
state (being written, written, or what failed) shows above the figure. The
code it shows and copies draws the figure shown from what the user's
variables hold now (it repeats the steps that no variable holds the result
of, on a copy) and writes the static images itself, so it runs in a fresh
kernel that holds only the user's frame. It is rebuilt whenever the user's variables change, and every name it
binds but the figure's is one the user's namespace does not hold.
"""
import ast
import functools
import html
import inspect
import os
import textwrap
import threading
import weakref

import ipywidgets as widgets

from vireolib import _labels, _texts
from vireolib.helper import TabViewable
from vireolib.helper import names as code_names
from vireolib.helper.utils import notification, replace_code_placeholder, string_to_code
from vireolib.widgets import plotly_columns
from vireolib.views.image_export import ImageExport, StaticImageTimeout  # noqa: F401 - named here too

CHARTRIG = "vireolib.views.chartrig"

# keyword of the plotly-express call that each keyword property sets; used to
# offer a property only where the figure's function takes the keyword
KWARG_OF_CONFIG = {
    "XAxis": "x",
    "XAxisWithMaybeSortColumn": "x",
    "YAxisWithSingleColumn": "y",
    "YAxisWithMultipleColumns": "y",
    "ZAxis": "z",
    "Color": "color",
    "ColorScaleType": "color",
    "ColorDiscreteTheme": "color_discrete_sequence",
    "ColorStyleForDiscreteValue": "color_discrete_map",
    "ColorContinuousTheme": "color_continuous_scale",
    "ColorContinuousThemeMidpoint": "color_continuous_midpoint",
    "ColorContinuousThemeRange": "range_color",
    "ColorOpacity": "opacity",
    "FigureTitle": "title",
    "FigureWidth": "width",
    "FigureHeight": "height",
    "FigureTheme": "template",
    "FigureColumnLabels": "labels",
    "FigureCategoryOrders": "category_orders",
    "FigureNumberOfBins": "nbins",
    "XAxisNumberOfBins": "nbinsx",
    "YAxisNumberOfBins": "nbinsy",
    "FigureRenderMode": "render_mode",
    "FigureMarginalDistribution": "marginal",
    "XAxisMarginalDistribution": "marginal_x",
    "YAxisMarginalDistribution": "marginal_y",
    "FigureShowDataPoints": "points",
    "FigureAddBoxPlotToViolinPlot": "box",
    "FigureNormalizeGroups": "groupnorm",
    "FigureSelectColumns": "dimensions",
    "XAxisMinMaxRange": "range_x",
    "YAxisMinMaxRange": "range_y",
    "ZAxisMinMaxRange": "range_z",
    "XAxisErrorBar": "error_x",
    "XAxisNegativeErrorBar": "error_x_minus",
    "YAxisErrorBar": "error_y",
    "YAxisNegativeErrorBar": "error_y_minus",
    "ZAxisErrorBar": "error_z",
    "ZAxisNegativeErrorBar": "error_z_minus",
    "LineGroup": "line_group",
    "LineType": "line_dash",
    "LineTypeTheme": "line_dash_sequence",
    "LineTypeStyleForValue": "line_dash_map",
    "LineShapeInterpolation": "line_shape",
    "MarkShape": "symbol",
    "MarkTheme": "symbol_sequence",
    "MarkStyleForValue": "symbol_map",
    "MarkSize": "size",
    "MarkMaxSize": "size_max",
    "MarkTextLabel": "text",
    "HoverTitle": "hover_name",
    "HoverInfoColumns": "hover_data",
    "FacetRow": "facet_row",
    "FacetColumn": "facet_col",
    "FacetColumnWrap": "facet_col_wrap",
    "FacetRowSpacing": "facet_row_spacing",
    "FacetColumnSpacing": "facet_col_spacing",
    "Trendline": "trendline",
    "TrendlineColor": "trendline_color_override",
    "BarOrientation": "orientation",
    "BarNormalizeValues": "barnorm",
    "BarDisplayMode": "barmode",
    "BoxNotchStyle": "notched",
    "StripPlotColorGroupMode": "stripmode",
    "BoxPlotColorGroupMode": "boxmode",
    "ViolinPlotColorGroupMode": "violinmode",
    "HistogramNormalization": "histnorm",
    "HistogramAggregationFunction": "histfunc",
    "CumulativeSumOfValues": "cumulative",
    "PiechartSectorValue": "values",
    "PiechartSectorLabel": "names",
    "TreemapSectorSize": "values",
    "TreemapHierarchy": "path",
    "TreemapMaxDepth": "maxdepth",
    "TreemapSectorSizeDisplayMode": "branchvalues",
}

# properties that group the rows by the values of their column (a colour
# does so on a discrete scale)
GROUPING_CONFIGS = ["MarkShape", "FacetRow", "FacetColumn", "LineType", "LineGroup"]

# properties that change the finished figure; offered by every figure type
# with axes ...
AXIS_STATEMENT_CONFIGS = [
    "XAxisTitle", "XAxisType", "XAxisCategoryOrder", "XAxisRotateAxisLabels", "XAxisLinearScale",
    "XAxisLogScale", "XAxisDistanceBetweenTicks", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors",
    "YAxisAxisTitle", "YAxisRotateAxisLabels", "YAxisLinearScale", "YAxisLogScale", "YAxisDistanceBetweenTicks",
]
# ... and by every figure type
FIGURE_STATEMENT_CONFIGS = [
    "FigureAutoSize", "LegendTitle", "ShapeDrawRectangle", "ShapeDrawLine", "FigureExportAsStaticImage",
    "FigureExportAsJSON", "FigureExportAsPlotlyFile",
]
# added to every figure and never offered: it samples large frames
AUTOMATIC_CONFIGS = ["Sampling"]
# shapes are drawn on the x/y axes; figure types without such axes leave them out
SHAPE_CONFIGS = ["ShapeDrawRectangle", "ShapeDrawLine"]
# write the finished figure to a file: their statements come after all others
EXPORT_CONFIGS = ["FigureExportAsStaticImage", "FigureExportAsJSON", "FigureExportAsPlotlyFile"]
# stand for the plotted frame and for the user's frame that the copied code
# starts from while the code is assembled
FRAME = "frame__vireolib_placeholder"
# a scatter matrix is sized by its number of columns: each cell takes this
# many pixels each way, the margins, axis titles and gaps around them the rest
MATRIX_CELL_SIZE = 120
MATRIX_MARGINS = 160
START = "start__vireolib_placeholder"
# stand for a variable of the user that the figure code reads (a colour map)
USERS = "user{}__vireolib_placeholder"


# A static image is drawn by a browser that plotly's image engine (kaleido)
# starts, which can take long or never answer: the renderer draws the figure
# first and writes its images beside it (an ImageExport), ended with all it
# started when they have not been written after this many seconds (or when a
# newer figure is requested, or the plot creator closes).
IMAGE_EXPORT_TIMEOUT = 100


def write_image_in_time(figure, file):
    """`figure.write_image(file)`, ended after IMAGE_EXPORT_TIMEOUT seconds
    (StaticImageTimeout) together with the browser that it started; another
    failure raises a RuntimeError with the image engine's own message."""
    import plotly.io as pio

    ImageExport(pio.to_json(figure, validate=False), [file], None, IMAGE_EXPORT_TIMEOUT).write(os.fspath(file))


def _plotting_is_loaded():
    """Whether a plot creator builds as it is made: the plotting modules are
    loaded, or the background worker is off."""
    import sys

    import vireolib._environment as environment

    return (CHARTRIG in sys.modules and "plotly.express" in sys.modules) or environment.DEACTIVATE_ASYNC_CALLS


def chartrig():
    import importlib

    return importlib.import_module(CHARTRIG)


def _classes(names):
    module = chartrig()
    found = []
    for name in names:
        cls = getattr(module, name, None)
        if cls is not None and cls not in found:
            found.append(cls)
    return found


@functools.lru_cache(maxsize=None)
def _keywords_of(function):
    """The keywords a plotly express function takes: read once per function
    (the figure type's properties ask for them at every redraw, and reading a
    signature took a tenth of the plot creator's time)."""
    return frozenset(inspect.signature(function).parameters)


class FigureType:
    """One kind of figure: a plotly-express function (or an empty graph-objects
    figure), the properties it offers and the ones it requires."""

    def __init__(self, name, function=None, required=(), extra=(), axes=True, excluded=()):
        self.name = name
        self.function = function
        self.required_names = list(required)
        self.extra_names = list(extra)
        self.axes = axes
        self.excluded_names = set(excluded)
        # a family has one member per figure type: the one named here wins
        self._chosen_family_members = set(self.required_names) | set(self.extra_names)
        self._found = {}  # (module of the properties, classes) of each list of names

    def __repr__(self):
        return f"FigureType({self.name!r})"

    def _function_keywords(self):
        if self.function is None:
            return set()
        import plotly.express as px

        return _keywords_of(getattr(px, self.function))

    def _supported_names(self):
        keywords = self._function_keywords()
        taken_keywords = {KWARG_OF_CONFIG.get(name) for name in self._chosen_family_members}
        names = list(self.required_names) + list(self.extra_names)
        for name, keyword in KWARG_OF_CONFIG.items():
            if keyword not in keywords or name in names or name in self.excluded_names:
                continue
            if keyword in taken_keywords and keyword in ("x", "y"):
                continue  # the other member of the axis family
            names.append(name)
        if self.axes:
            names += [name for name in AXIS_STATEMENT_CONFIGS if name not in self.excluded_names]
        names += [name for name in FIGURE_STATEMENT_CONFIGS if name not in self.excluded_names]
        names += AUTOMATIC_CONFIGS
        return names

    def get_all_supported_configs(self):
        return list(self._classes_of("_supported_names", self._supported_names))

    def get_required_configs(self):
        return list(self._classes_of("required_names", lambda: self.required_names))

    def _classes_of(self, key, names):
        """The classes of the properties `names()` names, found once per module of
        properties (the figure's code asks which take part many times a redraw)."""
        module = chartrig()
        found = self._found.get(key)
        if found is None or found[0] is not module:
            found = self._found[key] = (module, _classes(names()))
        return found[1]

    def supports_config(self, config):
        return _class_of(config) in self.get_all_supported_configs()

    def requires_config(self, config):
        return _class_of(config) in self.get_required_configs()

    def maybe_get_supported_config_class_from_same_family(self, config):
        module = chartrig()
        own = _class_of(config)
        for cls in self.get_all_supported_configs():
            if cls is not own and module.config_classes_belong_to_same_family(own, cls):
                return cls
        return None


def _class_of(config):
    return config if inspect.isclass(config) else type(config)


def _renamed(code, renames):
    """`code` with each variable that `renames` maps under its new name
    (attributes, keywords and texts stay as they are)."""
    renamed = code_names.rename_variables(code, renames)
    if renamed is None:  # no Python: only the placeholders' own texts are replaced
        for old, new in renames.items():
            code = code.replace(old, new) if old.endswith("__vireolib_placeholder") else code
        return code
    return renamed


def _uses_name(code, name):
    """Whether `code` writes the variable `name`."""
    found = code_names.uses_name(code, name)
    return name in code if found is None else found


def _names_in(code):
    """The variables that `code` writes, as a set."""
    found = code_names.read_names(code)
    return set() if found is None else found.names


def _users_variables_read(config):
    """The user's variables that the code of `config` reads on purpose: the
    dictionary that holds a colour map."""
    color_map = getattr(chartrig(), "ColorStyleForDiscreteValue", None)
    if color_map is None or not isinstance(config, color_map) or config._custom_color_map_is_selected():
        return []
    value = config.variable.value
    return [] if value is None else [str(value)]


def _missing_as_text(label):
    """The frame adjustment that turns pandas text in the column `label` into
    Python text, its missing values into the text "<NA>": plotly groups the
    rows of each text, those of missing values too."""
    return plotly_columns.preparation_code(string_to_code(label), plotly_columns.AS_TEXT[1:])


def _as_text(label):
    """The frame adjustment that turns the column `label` into Python text, its
    missing values (NaN, None, NaT, NA) into "<NA>": as a discrete colour scale
    has it (pandas text first, then _missing_as_text)."""
    return plotly_columns.preparation_code(string_to_code(label), plotly_columns.AS_TEXT)


def _column(df, label):
    """The values of the column `label` of `df` (the first of a repeated
    label), or None when no column has that label."""
    try:
        values = df[label]
    except (KeyError, TypeError, ValueError):
        return None
    return values.iloc[:, 0] if values.ndim == 2 else values


def _mixed(values):
    """Whether `values` are Python objects of kinds that do not compare
    (numbers beside texts), by which neither pandas nor plotly can sort; or
    lists, structs, maps or dictionaries that pyarrow holds, which it does
    not sort."""
    import pandas as pd

    if values is not None and isinstance(values.dtype, pd.ArrowDtype):
        return plotly_columns.arrow_nested(values.dtype.pyarrow_dtype)
    if values is None or values.dtype != object:
        return False
    return pd.api.types.infer_dtype(values, skipna=True) in ("mixed", "mixed-integer")


def _wide_form_kind(values):
    """The kind that plotly takes the column `values` for where it draws
    several y columns side by side (wide form), as prepared for it: numbers
    of every size are one kind, any other data type its own; plotly draws
    only columns of one kind together."""
    import narwhals

    dtype = narwhals.from_native(plotly_columns.prepared(values, plotly_columns.preparation(values)),
                                 series_only=True).dtype
    return "number" if dtype.is_numeric() else str(dtype)


def _weak(obj):
    """A weak reference to `obj`; a call of it gives None once `obj` is gone
    (None for None)."""
    if obj is None:
        return lambda: None
    try:
        return weakref.ref(obj)
    except TypeError:
        return lambda: obj


def _result_renderer_class(base):
    """The result renderer of the plot creator: it runs the figure code on the
    current frame and shows and copies the code that runs on the user's own
    frame (`export_code`, set by the plot creator with each figure request).
    Once the figure is drawn, the static images of the request are written
    beside it (an ImageExport, whose state `export_outlet` shows above the
    figure); a newer request, or anything shown in place of the figure, ends
    that export, so at most one runs. Closing the renderer (`close`, also
    when the plot creator's tab closes) ends it, and none starts after."""
    if base not in _RESULT_RENDERER_CLASSES:
        class PlotCreatorResultRenderer(base):
            export_code = ""

            def __init__(self, *args, **kwargs):
                super().__init__(*args, **kwargs)
                self.export_outlet = widgets.VBox()
                self.image_export = None
                self._image_request = (None, [])  # the render id and the images it writes
                self._export_lock = threading.RLock()
                self._closed = False

            def render(self):
                self.set_content(self.code_outlet, self.export_outlet, self.result_outlet, width="100%")

            def _get_full_code(self):
                return self.export_code or super()._get_full_code()

            def show_code_result(self, code, result_name, *args, image_files=(), **kwargs):
                """Run `code` in the background and show the figure bound to
                `result_name`, then write it to the static images `image_files`
                beside it; the export of an earlier request ends."""
                with self._export_lock:
                    self._end_image_export()
                    self._image_request = (self._current_render_id + 1, list(image_files))
                    super().show_code_result(code, result_name, *args, **kwargs)

            def show_embeddable(self, embeddable):
                """Show `embeddable` in place of the figure: a figure of an earlier
                request still being drawn and its export are dropped."""
                with self._export_lock:
                    self._end_image_export()
                    self._current_render_id += 1
                    super().show_embeddable(embeddable)

            def _try_to_render_code(self, render_id, on_exception):
                super()._try_to_render_code(render_id, on_exception)
                requested, files = self._image_request
                figure = self.result_object
                if not files or requested != render_id or figure is None:
                    return
                import plotly.io as pio

                export = ImageExport(pio.to_json(figure, validate=False), files, self._show_image_export,
                                     IMAGE_EXPORT_TIMEOUT)
                with self._export_lock:
                    if self._current_render_id != render_id or self._closed:
                        return  # a newer figure is on its way, or none is shown any more
                    self._end_image_export()
                    self.image_export = export
                    self._show_image_export(export)
                export.start()

            def close(self):
                """Close the widget: the static-image export ends, and none starts after."""
                with self._export_lock:
                    self._closed = True
                    self._end_image_export()
                super().close()

            def _end_image_export(self):
                export, self.image_export = self.image_export, None
                if export is not None:
                    export.end()
                self.export_outlet.children = []

            def _show_image_export(self, export):
                with self._export_lock:
                    if export is self.image_export:
                        self.export_outlet.children = [notification(html.escape(text), type=kind)
                                                       for kind, text in export.notices()]

        PlotCreatorResultRenderer.__doc__ = _result_renderer_class.__doc__
        _RESULT_RENDERER_CLASSES[base] = PlotCreatorResultRenderer
    return _RESULT_RENDERER_CLASSES[base]


_RESULT_RENDERER_CLASSES = {}


FIGURE_TYPES = [
    FigureType("Scatter plot", "scatter", required=["XAxis", "YAxisWithSingleColumn"]),
    FigureType("Line plot", "line", required=["XAxisWithMaybeSortColumn", "YAxisWithMultipleColumns"],
               extra=["LineAddMarkers"]),
    FigureType("Bar chart", "bar", required=["XAxis", "YAxisWithMultipleColumns"]),
    FigureType("Histogram", "histogram", required=["XAxis"], extra=["YAxisWithSingleColumn"]),
    FigureType("Box plot", "box", required=["YAxisWithSingleColumn"], extra=["XAxis"]),
    FigureType("Violin plot", "violin", required=["YAxisWithSingleColumn"], extra=["XAxis"]),
    FigureType("Strip plot", "strip", required=["YAxisWithSingleColumn"], extra=["XAxis"]),
    FigureType("Area chart", "area", required=["XAxisWithMaybeSortColumn", "YAxisWithMultipleColumns"]),
    # plotly rejects the opacity of the heatmap's marks
    FigureType("Density heatmap", "density_heatmap", required=["XAxis", "YAxisWithSingleColumn"],
               excluded=["ColorOpacity"]),
    FigureType("Density contour", "density_contour", required=["XAxis", "YAxisWithSingleColumn"]),
    FigureType("Scatter matrix", "scatter_matrix", extra=["FigureSelectColumns"], axes=False),
    FigureType("3D scatter plot", "scatter_3d", required=["XAxis", "YAxisWithSingleColumn", "ZAxis"],
               axes=False, excluded=SHAPE_CONFIGS),
    FigureType("Pie chart", "pie", required=["PiechartSectorValue"], extra=["PiechartSectorLabel"], axes=False,
               excluded=["TreemapSectorSize"] + SHAPE_CONFIGS),
    FigureType("Treemap", "treemap", required=["TreemapHierarchy"],
               extra=["TreemapSectorSize", "TreemapHint", "TreemapAggregationFunctionHint"], axes=False,
               excluded=["PiechartSectorValue", "PiechartSectorLabel"] + SHAPE_CONFIGS),
    FigureType("Candlestick chart", None, required=["CandlestickProperties"],
               extra=["XAxisRangeSlider", "XAxisDefaultDateRangeSelectors", "FigureTitle", "FigureWidth",
                      "FigureHeight"]),
]


def _close_removed(config, creator):
    """Close a property taken out of the plot creator `creator`, which
    nothing shows any more, with the widgets it made (those it shows only at
    times too: its delete button, its refresh mark); none that the
    creator's other properties show."""
    from vireolib.helper.ownership import close_with_its_parts

    if isinstance(config, widgets.Widget) and config.comm is not None:
        close_with_its_parts(config, still_shown=creator.configs)


class PlotCreator(TabViewable):
    """Create a plotly figure of the current DataFrame by choosing a figure
    type and adding properties; the figure code is shown with a copy button."""

    RESULT_NAME = "fig"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.df_is_outdated = False
        self.figure_types = list(FIGURE_TYPES)
        self.figure_type = self.figure_types[0]
        self.configs = []
        self.unavailable_reason = None
        self._shown = None  # what the figure shown comes from (see _steps_of_the_figure)
        self._written = None  # what the properties write, while a figure request writes its codes
        self._built = False
        if self.framekeeper is None:
            self.unavailable_reason = "it needs a DataFrame, for example PlotCreator(df=df)"
            return
        if _plotting_is_loaded():
            self._build()

    def _build(self):
        """Make the view's blocks and its first properties, which load the
        plotting modules (plotly express); the view is built once they are all
        there."""
        try:
            module = chartrig()
        except ImportError as error:
            self.unavailable_reason = f"it is not available in this version of vireolib ({error})"
            self._built = True
            return
        from vireolib.widgets import Singleselect

        self.figure_type_select = Singleselect(
            options=[(figure_type.name, figure_type) for figure_type in self.figure_types],
            value=self.figure_type,
            placeholder="Choose figure type",
            width="lg",
            on_change=self._figure_type_select_changed,
        )
        self.config_outlet = widgets.VBox()
        self.config_outlet.add_class("vireolib-overflow-visible")
        self.df_outdated_note = module.DfOutdatedNote(plot_creator=self)
        self.config_selector = module.ConfigurationSelector(plot_creator=self)
        self.result_renderer = _result_renderer_class(module.ResultRenderer)(plot_creator=self)
        listen = getattr(self.framekeeper, "add_user_symbols_listener", None)
        if listen is not None:
            listen(self._user_symbols_did_change)
        self.df_outdated_note.render()
        self.result_renderer.render()
        for cls in _classes(AUTOMATIC_CONFIGS):
            self._add_config(cls, request_update=False)
        self._add_required_configs()
        self._render_config_area()
        self.request_figure_update()
        self._built = True

    def _build_and_render(self):
        if not self._built:
            self._build()
        self.render()

    # ---------------------------------------------------------- the view ---
    def render(self, *args, **kwargs):
        self.set_title("Plot creator")
        if not self._built and self.unavailable_reason is None:
            # the first plot creator of the session: the background worker loads
            # plotly express and builds the view, the click returns at once
            from vireolib.helper import execute_asynchronously
            from vireolib.ovalis.base import passing_loading_widget

            self.set_content(passing_loading_widget())
            execute_asynchronously(self._build_and_render)
            return
        if self.unavailable_reason is not None:
            self.set_content(notification(
                f"<b>Plot creator</b> cannot be shown: {html.escape(self.unavailable_reason)}", type="warning"))
            return
        tab = getattr(self.outlet, "tab", None)  # shown in a tab: closing it closes the figure's renderer
        if tab is not None and tab is not getattr(self, "_tab", None):
            self._tab = tab
            tab.on_close(self._tab_closed)
        label = widgets.HTML("Figure type", layout=widgets.Layout(width=chartrig().LABEL_WIDTH))
        header = widgets.HBox([label, self.figure_type_select])
        header.add_class("vireolib-overflow-visible")
        self.set_content(header, self.df_outdated_note, self.config_outlet, self.config_selector,
                         self.result_renderer)

    def _tab_closed(self, _tab):
        self.result_renderer.close()

    def df_did_change(self):
        """The current frame changed: frame-dependent properties show the
        refresh mark until the user refreshes the interface."""
        if self.unavailable_reason is not None or not self._built:
            return super().df_did_change()
        self.df_is_outdated = True
        for config in list(self.configs):
            config.df_did_change()
        self.df_outdated_note.render()

    def refresh_ui(self):
        """Bring every property to the current frame and draw the figure again."""
        self.df_is_outdated = False
        for config in list(self.configs):
            if config._depends_on_df_state():
                config.adjust_to_new_df()
            else:
                config.render()
        self.df_outdated_note.render()
        self.config_selector.render()
        self.request_figure_update()

    # ------------------------------------------------------ figure types ---
    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return self.figure_type.name

    def set_figure_type(self, figure_type):
        """Switch to `figure_type` (a figure type or its name)."""
        if isinstance(figure_type, str):
            figure_type = next(t for t in self.figure_types if t.name == figure_type)
        if figure_type is self.figure_type:
            return
        self.figure_type = figure_type
        if self.figure_type_select.value is not figure_type:
            self.figure_type_select.value = figure_type
        for config in list(self.configs):
            config.figure_type_did_change()
        self._add_required_configs()
        self._render_config_area()
        self.request_figure_update()

    def _figure_type_select_changed(self, _select):
        value = self.figure_type_select.value
        if value is not None:
            self.set_figure_type(value)

    # ----------------------------------------------------------- configs ---
    def config_can_be_selected_by_user(self, config_class):
        if not config_class.show_in_config_selector:
            return False
        if config_class.can_be_added_multiple_times:
            return True
        return self.maybe_get_similar_config(config_class) is None

    def config_got_selected(self, config_class):
        self._add_config(config_class, focus_after_init=True)

    def _add_config(self, config_class, focus_after_init=False, request_update=True):
        config = config_class(plot_creator=self, focus_after_init=focus_after_init)
        config.render()
        self.configs.append(config)
        if request_update:
            self._render_config_area()
            self.request_figure_update()
        return config

    def _add_required_configs(self):
        for config_class in self.figure_type.get_required_configs():
            if self.maybe_get_similar_config(config_class) is None:
                self._add_config(config_class, request_update=False)

    def remove_config(self, config):
        if config in self.configs:
            self.configs.remove(config)
            self._render_config_area()
            self.request_figure_update()
            _close_removed(config, self)

    def replace_config(self, old_config, new_config):
        if old_config in self.configs:
            self.configs[self.configs.index(old_config)] = new_config
        else:
            self.configs.append(new_config)
        self._render_config_area()
        if old_config is not new_config and old_config not in self.configs:
            _close_removed(old_config, self)

    def maybe_get_similar_config(self, config_class):
        for config in self.configs:
            if config.is_similar_to(config_class):
                return config
        return None

    def has_similar_and_valid_config(self, config_class):
        """Whether a property similar to `config_class` takes part in the figure:
        one that the current figure type supports and that is valid."""
        return any(config.is_similar_to(config_class) and self.figure_type.supports_config(config)
                   and config.is_valid() for config in self.configs)

    def _render_config_area(self):
        self.config_outlet.children = list(self.configs)
        self.config_selector.render()

    # ------------------------------------------------------------- code ---
    def _frame_names(self):
        """The names of the user's variables that the figure code may read: the
        current frame's and the starting frame's."""
        fk = self.framekeeper
        steps = fk.transformations
        return {fk.get_current_df_name(), steps[0].result["old_df_name"] if steps else fk.get_current_df_name()}

    def _users(self):
        """The user's namespace (name -> object): the code keeps away from its
        names, so running it changes none of them."""
        symbols = getattr(self.framekeeper, "symbols", None) or {}
        return {str(name): value for name, value in list(symbols.items())}

    def _figure_name(self):
        """`fig`, unless a frame or another object of the user that is no
        figure holds that name (a figure there is one the code drew before)."""
        import plotly.basedatatypes

        users = self._users()
        frame_names = self._frame_names()
        held = users.get(self.RESULT_NAME)
        if self.RESULT_NAME not in frame_names and (
                held is None or isinstance(held, plotly.basedatatypes.BaseFigure)):
            return self.RESULT_NAME
        return code_names.free_name("figure", set(users) | frame_names)

    def _configs_taking_part(self):
        return [config for config in self.configs
                if self.figure_type.supports_config(config) and config.is_valid()]

    def _color_scale_adjustments(self, config):
        """A discrete colour scale turns the colour column into pandas text (its
        own code), whose missing values plotly cannot group: see _missing_as_text."""
        module = chartrig()
        if config.get_color_scale_type() != getattr(module, "DISCRETE_COLOR_SCALE", None):
            return []
        return [_missing_as_text(self.maybe_get_similar_config(module.Color).get_columns()[0])]

    def _grouped_by(self, config):
        """The column by whose values `config` groups the rows, or None: the
        grouping properties' and the colour's where plotly draws it on a
        discrete scale of its own choice (a chosen scale type writes its own code)."""
        module = chartrig()
        if not isinstance(config, tuple(_classes(GROUPING_CONFIGS + ["Color"]))):
            return None
        (label,) = config.get_columns()
        if isinstance(config, module.Color):
            values = _column(self.framekeeper.get_current_df(), label)
            if self.has_similar_and_valid_config(module.ColorScaleType) or values is None or (
                    values.dtype.kind in "ifc" and "color_continuous_scale" in self.figure_type._function_keywords()):
                return None
        return label

    def _columns_drawn(self, config):
        """The columns of the frame that `config` draws: its own columns, and
        the five that a candlestick property chose (it reports none of them)."""
        candlestick = getattr(chartrig(), "CandlestickProperties", None)
        if candlestick is not None and isinstance(config, candlestick):
            return [config.date_column.value, config.open_column.value, config.high_column.value,
                    config.low_column.value, config.close_column.value]
        return list(getattr(config, "get_columns", list)())

    def _column_preparation(self, configs):
        """The frame adjustments that prepare the columns of `configs` for
        plotly, for every figure type: those that come before the properties'
        own adjustments (right after the sampling) and those that come after.

        Before: bytes turn into their repr wherever they are drawn (see
        plotly_columns.bytes_as_repr). Python objects of kinds that do not
        compare (numbers beside texts) turn into text where rows are sorted
        by them: an x column sorted on request, and a treemap's hierarchy,
        whose missing values stay missing (the treemap's note names them).
        After: a column that groups the rows and holds missing values turns
        into text, as on a discrete colour scale: the missing values form a
        group "<NA>" (plotly fails on pandas' NA and leaves out the rows of NaN
        or None). Periods, intervals and spans of time (categories of them
        too, as pd.cut gives) turn into text wherever
        they are drawn, a candlestick's columns too (plotly writes no JSON of
        them, of spans of time on pandas 3): properties that take their values
        for sizes or lengths do not offer them, and a treemap makes text of
        its hierarchy itself. A treemap takes the largest value of the hover
        columns, the hover title and a discrete colour within each sector,
        which fails on missing values among objects and on unordered
        categories: they turn into text (plotly shows them as text anyway).
        plotly puts the hover columns side by side in one array: nullable
        numbers and truth values beside dates make no such array. Nullable
        columns become Python objects (drawn as before wherever else they are
        drawn, as a scatter matrix draws every column) where no other property
        draws them."""
        import pandas as pd

        module = chartrig()
        df = self.framekeeper.get_current_df()
        hover = getattr(module, "HoverInfoColumns", None)
        dimensions = getattr(module, "FigureSelectColumns", None)
        hierarchy = getattr(module, "TreemapHierarchy", None)
        sorted_x = getattr(module, "XAxisWithMaybeSortColumn", None)
        treemap = self.figure_type.function == "treemap"
        grouped, hovered, drawn, shown, sorted_by, levels, aggregated, as_numbers = [], [], [], [], [], [], [], []
        if self.figure_type.function == "scatter_matrix" and not any(
                dimensions is not None and isinstance(config, dimensions) for config in configs):
            shown += list(df.columns)  # every column is a dimension
        for config in configs:
            label = self._grouped_by(config)
            values = None if label is None else _column(df, label)
            if values is not None and (values.isna().any() or treemap) and label not in grouped:
                grouped.append(label)
            columns = self._columns_drawn(config)
            if hover is not None and isinstance(config, hover):
                columns = list(df.columns) if module.ALL_COLUMNS in columns else columns
                hovered += columns
            elif not (dimensions is not None and isinstance(config, dimensions)):
                drawn += columns
            if hierarchy is not None and isinstance(config, hierarchy):
                levels += columns
            else:
                shown += columns
            if sorted_x is not None and isinstance(config, sorted_x) and getattr(
                    getattr(config, "sort_column", None), "value", False):
                sorted_by += columns
            if treemap and getattr(config, "kwarg", None) in ("hover_name", "hover_data"):
                aggregated += columns
            elif treemap and label is None:
                as_numbers += columns  # a continuous colour, the sector sizes
        # bytes (which pandas' text reads as UTF-8, and plotly writes no JSON
        # of) as their repr, before any property's own adjustment makes text
        before = [plotly_columns.preparation_code(string_to_code(label), steps)
                  for label in dict.fromkeys(drawn + hovered + shown + levels + grouped)
                  for steps in [plotly_columns.bytes_as_repr(_column(df, label))] if steps]
        before += [_as_text(label) for label in dict.fromkeys(sorted_by) if _mixed(_column(df, label))]
        before += [plotly_columns.preparation_code(string_to_code(label), plotly_columns.AS_PANDAS_TEXT)
                   for label in dict.fromkeys(levels)
                   if label not in sorted_by and _mixed(_column(df, label))]
        aggregated = [label for label in aggregated + hovered if label not in levels + as_numbers] if treemap else []
        textual = [label for label in dict.fromkeys(grouped + aggregated + shown)
                   if label in grouped + aggregated or plotly_columns.preparation(_column(df, label))]
        after = [_as_text(label) for label in textual if not (label in sorted_by and _mixed(_column(df, label)))]
        self._category_orders = self._category_orders_of(df, drawn + shown + grouped, textual)
        for label in dict.fromkeys(hovered):
            values = _column(df, label)
            if values is None or label in drawn or label in textual:
                continue
            if pd.api.types.is_extension_array_dtype(values.dtype) and values.dtype.kind in "iufb":
                after.append(plotly_columns.preparation_code(string_to_code(label), plotly_columns.AS_OBJECTS))
        # y columns drawn side by side: truth values beside numbers are drawn as numbers (1 and 0)
        kinds = self._wide_form_kinds(configs)
        if set(kinds.values()) == {"number", "Boolean"}:
            after += [plotly_columns.preparation_code(string_to_code(label), plotly_columns.AS_NUMBERS)
                      for label, kind in kinds.items() if kind == "Boolean"]
        return before, after

    def _category_orders_of(self, df, labels, textual):
        """The `category_orders` of the columns `labels` that hold categories
        (their order, ordered or not) or intervals (the order of their
        bounds): plotly draws groups in the order they come in the rows. A
        column turned into text (`textual`, or one whose categories are
        bytes) is ordered by the texts of its groups, any other by its
        categories where they are texts or numbers (written as literals)."""
        import pandas as pd

        orders = {}
        for label in dict.fromkeys(labels):
            values = _column(df, label)
            if values is None or not isinstance(values.dtype, (pd.CategoricalDtype, pd.IntervalDtype)):
                continue
            if isinstance(values.dtype, pd.CategoricalDtype):
                values = values.cat.remove_unused_categories()  # (an axis of them would show them empty)
            if label in textual or _texts.holds_bytes(values) or plotly_columns.preparation(values):
                order = _texts.group_order(values)
            else:
                order = values.dtype.categories.tolist()
                if not all(isinstance(value, (str, int, float)) for value in order):
                    continue
            if order:
                orders[label] = order
        return orders

    def _category_orders_kwarg(self, kwargs):
        """The keyword that draws the groups of categories in their order
        (see _category_orders_of), where the figure type takes it and the
        user has not chosen the orders."""
        orders = getattr(self, "_category_orders", None)
        if not orders or "category_orders" not in self.figure_type._function_keywords() or any(
                kwarg.split("=", 1)[0].strip() == "category_orders" for kwarg in kwargs):
            return []
        items = ", ".join(f"{string_to_code(label)}: {order!r}" for label, order in orders.items())
        return [f"category_orders={{{items}}}"]

    def _wide_form_kinds(self, configs):
        """The y columns of `configs` that plotly draws side by side (several
        y columns of a line, bar or area chart), each with the kind plotly
        takes it for (_wide_form_kind); none for one y column."""
        wide = getattr(chartrig(), "YAxisWithMultipleColumns", None)
        df = self.framekeeper.get_current_df()
        for config in configs:
            if wide is not None and isinstance(config, wide):
                labels = list(dict.fromkeys(config.get_columns()))
                columns = {label: _column(df, label) for label in labels}
                if len(labels) > 1 and all(values is not None for values in columns.values()):
                    return {label: _wide_form_kind(values) for label, values in columns.items()}
        return {}

    def _explain_before_drawing(self):
        """The notification that says why the properties chosen draw no
        figure and what to change, before plotly is asked; None where they
        draw. Several y columns are drawn on one axis: they must be of one
        kind (truth values go with numbers, see _column_preparation)."""
        kinds = self._wide_form_kinds(self._configs_taking_part())
        if len(set(kinds.values())) < 2 or set(kinds.values()) == {"number", "Boolean"}:
            return None
        df = self.framekeeper.get_current_df()
        names = ", ".join(f"<b>{html.escape(_labels.label_text(label))}</b> ({html.escape(str(_column(df, label).dtype))})"
                          for label in kinds)
        return notification(
            f"The figure cannot be drawn: its y columns {names} hold values of different kinds, and all y "
            "columns are drawn on one axis. Please choose y columns of one kind (numbers and truth values "
            "go together), or draw the others in a figure of their own.", type="error")

    def _histogram_kwargs(self, kwargs):
        """A horizontal histogram of one column bins it on the y axis: the column
        is given as y (plotly 6.1 fails on a horizontal histogram of x alone)."""
        def value(keyword):
            for kwarg in kwargs:
                name, _, text = kwarg.partition("=")
                if name.strip() == keyword:
                    try:
                        return ast.literal_eval(text.strip())
                    except (ValueError, SyntaxError):
                        return None
            return None

        if self.figure_type.function != "histogram" or value("orientation") != "h" or value("y") is not None:
            return kwargs
        return ["y=" + kwarg.partition("=")[2] if kwarg.partition("=")[0].strip() == "x" else kwarg
                for kwarg in kwargs]

    def _properties_code(self):
        """What the properties taking part write, as _figure_code puts it
        together: the imports, the keywords, the frame adjustments, each
        figure statement (with whether it is an export's and a static image's)
        and the stand-ins of the user's variables the code reads. Written once
        for both codes of a figure request (the figure's and the copied one)."""
        if self._written is not None:
            return self._written
        module = chartrig()
        exports = tuple(_classes(EXPORT_CONFIGS))
        static_image = getattr(module, "FigureExportAsStaticImage", None)
        scale_type = getattr(module, "ColorScaleType", None)
        sampling = tuple(_classes(AUTOMATIC_CONFIGS))
        imports = ["import plotly.express as px", "import plotly.graph_objects as go"]
        kwargs, adjustments = [], []
        # the columns are prepared on the sample, before the properties' own
        # adjustments (a sort) and after them
        before, after = self._column_preparation(self._configs_taking_part())
        sampled, df_adjustments = [], []
        # the user's variables that the code reads stand in for themselves while
        # the code's own names keep away from the user's (a dictionary named
        # `go` or `map` stays the user's dictionary)
        stand_ins = {}
        for config in self._configs_taking_part():
            code = config.get_code()
            imports += [line for line in code.imports if line not in imports]
            read = {name: stand_ins.setdefault(name, USERS.format(len(stand_ins)))
                    for name in _users_variables_read(config)}
            # a keyword is read as the argument of a call, whose name is none
            # that the keyword reads (the user's dictionary may be called `_`)
            call = code_names.free_name("_", set(read))
            kwargs += [_renamed(f"{call}({kwarg})", read)[len(call) + 1:-1] if read else kwarg
                       for kwarg in code.kwargs]
            (sampled if isinstance(config, sampling) else df_adjustments).extend(code.df_adjustments)
            if scale_type is not None and isinstance(config, scale_type):
                df_adjustments += self._color_scale_adjustments(config)
            image = static_image is not None and isinstance(config, static_image)
            adjustments += [(statement, isinstance(config, exports), image) for statement in code.figure_adjustments]
        kwargs += self._category_orders_kwarg(kwargs)
        return imports, self._histogram_kwargs(kwargs), sampled + before + df_adjustments + after, adjustments, stand_ins

    def _figure_code(self, frame_name, users, figure_name, preparation=(), start=None, images_beside=False):
        """The figure code of the properties taking part, on the frame `frame_name`,
        for the user's namespace `users`: the figure is bound to `figure_name`; the
        `preparation` statements come right after the imports, reading the user's
        frame `start`. `images_beside`: the code writes no static image (the
        renderer writes them beside the figure it drew)."""
        module = chartrig()
        imports, kwargs, df_adjustments, adjustments, stand_ins = self._properties_code()
        kwargs = list(kwargs)
        # exports write the figure: after every statement that changes it
        adjustments = [(statement, export) for statement, export, image in adjustments if not (images_beside and image)]
        figure_adjustments = [statement for statement, export in adjustments if not export]
        export_adjustments = [statement for statement, export in adjustments if export]

        statements = [textwrap.dedent(statement).strip() for statement in figure_adjustments + export_adjustments]
        statements = [_renamed(replace_code_placeholder(s, old_df_name=FRAME), {module.FIGURE: figure_name})
                      for s in statements if s]
        taken = set(users) | {figure_name, frame_name}
        for statement in [*preparation, *statements]:
            taken |= _names_in(statement)
        frame = FRAME + "".join(df_adjustments)
        binding = []
        if df_adjustments and any(_uses_name(statement, FRAME) for statement in statements):
            # statements that read the frame (candlestick traces) read the sampled one
            plotted = code_names.free_name(f"{frame_name}_plotted", taken)
            binding = [f"{plotted} = {frame}"]
            statements = [_renamed(statement, {FRAME: plotted}) for statement in statements]
            frame = plotted
        kwargs += self._matrix_size(kwargs)
        if self.figure_type.function is None:
            creation = [f"{figure_name} = go.Figure()"]
            if kwargs:
                creation.append(f"{figure_name}.update_layout({', '.join(kwargs)})")
        else:
            creation = [f"{figure_name} = px.{self.figure_type.function}({', '.join([frame] + kwargs)})"]
        code = "\n".join([*imports, *preparation, *binding, *creation, *statements, figure_name])
        # every other name the code binds (the modules, the loop over the
        # subplots, a replayed step's loop variable) keeps away from the user's
        code = code_names.keep_apart(code, users, keep={figure_name, FRAME, START, *stand_ins.values()})
        placeholders = {FRAME: frame_name, **{stand_in: name for name, stand_in in stand_ins.items()}}
        if start is not None:
            placeholders[START] = start
        return _renamed(code, placeholders)

    def _matrix_size(self, kwargs):
        """The width and height keywords that give each cell of a scatter
        matrix room (a few columns in the box's width would squeeze many
        cells into slivers), where the user has not set them."""
        if self.figure_type.function != "scatter_matrix":
            return []
        chosen = [config for config in self._configs_taking_part()
                  if isinstance(config, getattr(chartrig(), "FigureSelectColumns", ()))]
        columns = chosen[0].get_columns() if chosen else self.framekeeper.get_current_df().columns
        size = MATRIX_MARGINS + MATRIX_CELL_SIZE * max(len(columns), 1)
        return [f"{keyword}={size}" for keyword in ("width", "height")
                if not any(kwarg.split("=", 1)[0].strip() == keyword for kwarg in kwargs)]

    def get_final_code(self):
        """The figure code of the valid, supported properties, as it runs on the
        current frame (its static images are written beside the figure: see
        get_static_image_files)."""
        fk = self.framekeeper
        users = self._users()
        users[fk.get_current_df_name()] = fk.get_current_df()
        return self._figure_code(fk.get_current_df_name(), users, self._figure_name(), images_beside=True)

    def get_static_image_files(self):
        """The files that the static-image exports taking part write."""
        static_image = getattr(chartrig(), "FigureExportAsStaticImage", None)
        if static_image is None:
            return []
        return [config.file_name.value for config in self._configs_taking_part() if isinstance(config, static_image)]

    def _steps_of_the_figure(self):
        """What the figure about to be drawn comes from: the user's frame as
        given and its name, the code of the steps since, and each step's names,
        code and frame. Frames are held weakly: the copy only asks whether a
        variable of the user still holds one of them."""
        fk = self.framekeeper
        steps = []
        for step in fk.transformations:
            result = step.result
            code = replace_code_placeholder(textwrap.dedent(result["code"]), old_df_name=result["old_df_name"],
                                            new_df_name=result["new_df_name"])
            steps.append({"old": result["old_df_name"], "new": result["new_df_name"], "code": code,
                          "frame": _weak(result["result_df"])})
        return {"start": steps[0]["old"] if steps else fk.get_current_df_name(),
                "start_frame": _weak(getattr(fk, "_original_df", None)), "code": fk.get_transformations_code(),
                "steps": steps, "figure_name": self._figure_name()}

    def _frame_preparation(self, shown, users):
        """The statements that make the frame of the figure `shown` from what the
        user's variables hold now, the name of that frame and the name of the
        user's variable they start from (None without statements).

        They start from the latest frame of the figure's steps that a variable
        of the user holds: with live code export on, the current frame itself
        (no statements), after an undo or with the export off an earlier one,
        at the latest the frame as given. The frame manager may have normalised
        that one (index turned into a column, labels turned into unique texts):
        its own export code does the same. The steps run on a copy, each of
        their frames named `<name>_normalized`, so the user's variables stay as
        they are."""
        steps = shown["steps"]
        for done in range(len(steps), -1, -1):
            name, frame = (steps[done - 1]["new"], steps[done - 1]["frame"]) if done else (
                shown["start"], shown["start_frame"])
            held = frame()
            if held is not None and name in users and self._user_holds(users, name, held):
                break
        else:
            fk = self.framekeeper
            current = fk.get_current_df_name()
            if current in users and self._user_holds(users, current, fk.get_current_df()):
                # live code export after later steps: no variable holds the figure's
                # frame any more, the copy draws the current one (as a refresh will)
                return [], current, None
            # the user's variable was bound anew: it is taken for the frame as given
            done, name = 0, shown["start"]
        code = (shown["code"] if done == 0 else "\n".join(step["code"] for step in steps[done:])).strip()
        if not code:
            return [], name, None
        # the copies take names that neither the user's namespace nor the code holds
        taken = set(users) | _names_in(code)
        names = {}
        for frame_name in [name, *(frame_name for step in steps[done:] for frame_name in (step["old"], step["new"]))]:
            if frame_name not in names:
                names[frame_name] = code_names.free_name(f"{frame_name}_normalized", taken)
        # a step may change its frame in place: only a deep copy keeps the user's frame as it is
        copy = f"{names[name]} = {START}.copy()" if steps[done:] else f"{names[name]} = {START}.copy(deep=False)"
        code = _renamed(code, names)
        # steps write pandas as pd (a change of data type), which a fresh kernel has not imported
        found = code_names.read_names(code)
        imports = ["import pandas as pd"] if found is None or "pd" in found.free else []
        current = steps[-1]["new"] if steps[done:] else name
        return [*imports, copy, code], names[current], name

    def _user_holds(self, users, name, frame):
        """Whether the user's variable `name` holds `frame`: the frame itself, or
        what the live export bound there for it (with copy-on-write a new frame
        over its columns)."""
        value = users[name]
        if value is frame:
            return True
        source = getattr(self.framekeeper, "_live_export_source", None)
        return source is not None and source(name, value) is frame

    def get_export_code(self):
        """The figure code as it is copied: it draws the figure shown, runs in
        a fresh kernel that holds only the user's frame and leaves every name
        of the user's namespace as it is."""
        shown = self._shown or self._steps_of_the_figure()
        users = self._users()
        preparation, frame_name, start = self._frame_preparation(shown, users)
        return self._figure_code(frame_name, users, shown["figure_name"], preparation, start)

    def _user_symbols_did_change(self):
        """The user's variables changed (a step, an undo, the live-export
        switch): the copied code starts anew from what they hold now."""
        if self._shown is None or self.unavailable_reason is not None:
            return
        self.result_renderer.export_code = self.get_export_code()
        self.result_renderer._render_code_outlet()

    def _missing_required_configs(self):
        missing = []
        for config_class in self.figure_type.get_required_configs():
            config = self.maybe_get_similar_config(config_class)
            if config is None or not config.is_valid():
                missing.append(config_class.name)
        return missing

    def _offer_only_what_draws(self):
        """Properties whose choices depend on other properties (the colour
        scale types that draw the colour column) offer what draws now."""
        scale_type = getattr(chartrig(), "ColorScaleType", None)
        for config in list(self.configs):
            if scale_type is not None and isinstance(config, scale_type):
                config.offer_scale_types_of_color_column()

    def _explain_failure(self, exception):
        """A figure that plotly refuses for a reason the user can change: the
        notification that says what to change; None for other failures (the
        renderer shows the error and its trace)."""
        import re

        # plotly reads columns that pyarrow holds through narwhals, which
        # refuses a pyarrow older than the one it supports (where plotly
        # catches that refusal, as a treemap's sector sizes do, it is the
        # context of plotly's own error)
        older, cause, seen = None, exception, set()
        while cause is not None and id(cause) not in seen and older is None:
            seen.add(id(cause))
            if isinstance(cause, ValueError):
                older = re.search(r"Minimum version of pyarrow supported by Narwhals is \(([\d, ]+)\), found: "
                                  r"\(([\d, ]+)\)", str(cause))
            cause = cause.__cause__ or cause.__context__
        if isinstance(exception, ValueError) and older:
            needed, found = (".".join(part.strip() for part in group.split(",") if part.strip())
                             for group in older.groups())
            return notification(
                f"The figure cannot be drawn: plotly draws columns that pyarrow holds only with pyarrow {needed} "
                f"or newer, and pyarrow {found} is installed. Please upgrade pyarrow (pip install "
                f"\"pyarrow>={needed}\"), or draw columns that pandas holds itself (for example after "
                "df.convert_dtypes(dtype_backend=\"numpy_nullable\")).", type="error")
        if self.figure_type.function != "treemap" or not isinstance(exception, ValueError):
            return None
        hierarchy = self.maybe_get_similar_config(chartrig().TreemapHierarchy)
        if hierarchy is None:
            return None
        df = self.framekeeper.get_current_df()
        columns = [column for column in hierarchy.get_columns()
                   if column in df.columns and bool(df[column].isna().to_numpy().any())]
        if not columns:
            return None
        names = ", ".join(f"<b>{html.escape(str(column))}</b>" for column in columns)
        return notification(
            f"The treemap cannot be drawn: its hierarchy column{'s' if len(columns) > 1 else ''} {names} "
            f"{'have' if len(columns) > 1 else 'has'} missing values, and every row needs a value in each "
            "column of the hierarchy. Please fill the missing values (for example with a text such as "
            "\"unknown\") or remove the rows that have them, or choose hierarchy columns without missing "
            "values.", type="error")

    def request_figure_update(self):
        """Draw the figure anew from the current properties."""
        self._offer_only_what_draws()
        missing = self._missing_required_configs()
        if missing:
            names = ", ".join(html.escape(str(name)) for name in missing)
            # the renderer drops a figure of the earlier properties that is still
            # being drawn in the background (it must not replace the hint) and
            # its static images
            self.result_renderer.show_embeddable(
                notification(f"Please set the required properties: {names}", type="info"))
            return
        explanation = self._explain_before_drawing()
        if explanation is not None:
            self.result_renderer.show_embeddable(explanation)
            return
        self._shown = self._steps_of_the_figure()
        self._written = self._properties_code()
        try:
            export_code, final_code = self.get_export_code(), self.get_final_code()
        finally:
            self._written = None
        self.result_renderer.export_code = export_code
        self.result_renderer.show_code_result(final_code, self._shown["figure_name"],
                                              self._explain_failure, image_files=self.get_static_image_files())

    def force_figure_update(self):
        self.request_figure_update()
