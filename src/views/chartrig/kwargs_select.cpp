// Kwarg configurations chosen from a dropdown: the single-select bases, the
// option tables, line markers, the colour scale type and the continuous
// colour theme.
#include "kwargs.hpp"

#include <vector>

namespace chartrig {
namespace kw {

// ------------------------------------------------------------ single select ---

static void singleselect_init(py::object self, py::args args, py::kwargs kwargs) {
    // The base initializer runs first because the lines below already use the instance:
    // get_options is called on self, so an override in a subclass supplies the options.
    // ColorScaleType's override reads self.plot_creator, which must therefore be set by the time
    // the dropdown is built.
    vb::super(self, kModule, "SingleselectKwarg").attr("__init__")(*args, **kwargs);
    self.attr("singleselect") = G("Singleselect")(
        "options"_a = self.attr("get_options")(), "placeholder"_a = cls_attr(self, "placeholder"),
        "set_soft_value"_a = false, "width"_a = "xl", "focus_after_init"_a = self.attr("focus_after_init"),
        "on_change"_a = update_handler(self));
    // The default goes in after the dropdown is stored on self, so code that reacts to the new
    // value can already find self.singleselect. The test is for None and not for truth, so a
    // default of False would be applied too.
    py::object default_value = cls_attr(self, "default_value");
    if (!default_value.is_none()) self.attr("singleselect").attr("value") = default_value;
}

// Stands in for get_options on the base. Since the initializer calls get_options, a class that
// does not override it raises NotImplementedError as soon as it is instantiated.
static py::object not_implemented(py::object) { vb::raise(PyExc_NotImplementedError); }

static void singleselect_render(py::object self) { self.attr("set_content")(self.attr("singleselect")); }

// None means that nothing is chosen, and options such as "No trendline" carry None as their value,
// so picking one of them adds no argument. False is a real choice: "Show straight box" stays valid
// and yields notched=False.
static bool singleselect_is_valid(py::object self) { return !self.attr("singleselect").attr("value").is_none(); }

// Builds one "kwarg=value" fragment. With has_string_value false the value's str() is pasted as it
// is, so False gives points=False, and a text must bring its own quotes: the value 'all', quotes
// included, gives points='all'. With has_string_value true, string_to_code turns the value into a
// literal.
static py::object singleselect_get_code(py::object self) {
    py::object value = self.attr("singleselect").attr("value");
    py::object text = vb::truthy(cls_attr(self, "has_string_value")) ? G("string_to_code")(value) : vb::str(value);
    return code("kwargs", cat({cls_attr(self, "kwarg"), py::str("="), text}));
}

// Takes over the choice of another configuration, which must itself have a singleselect. The value
// alone is copied; the options of this dropdown stay as they are.
static void singleselect_apply_family_state(py::object self, py::object config) {
    self.attr("singleselect").attr("value") = config.attr("singleselect").attr("value");
}

// Each option is a (label, value) tuple. The values are Python bools, so the inherited get_code
// writes them as True or False.
static py::object boolean_options(py::object) {
    return py::list(py::make_tuple(py::make_tuple("True", true), py::make_tuple("False", false)));
}

// Emits a statement on the finished figure instead of a keyword argument, so the inherited kwarg
// text is not used here. The chosen value is not looked at either: line_markers_is_valid has to
// rule out False beforehand.
static py::object line_markers_get_code(py::object) {
    return code("figure_adjustments", cat({G("FIGURE"), py::str(".update_traces(mode='lines+markers')")}));
}

// Stricter than the base check, which accepts False. Here False must mean "add nothing", because
// get_code would write the markers call whatever the value is.
static bool line_markers_is_valid(py::object self) { return vb::truthy(self.attr("singleselect").attr("value")); }

// ------------------------------------------------------------------ colour ---

// Whether the figure's colour column holds numbers, the only values a
// continuous scale draws (its code casts them to floats): not points or spans
// of time, nor Python objects other than numbers (dates, times of day, texts).
// Without a colour column the question is open: both scale types are offered.
static bool color_column_holds_numbers(py::object self) {
    // Each early "return true" below stands for "cannot tell": no way to look up the colour
    // setting, no valid colour, no column, or a column that the current dataframe lacks. Both
    // scale types then stay on offer.
    py::object plot_creator = self.attr("plot_creator");
    py::object find = vb::getattr(plot_creator, "maybe_get_similar_config", py::none());
    py::object framekeeper = vb::getattr(plot_creator, "framekeeper", py::none());
    if (find.is_none() || framekeeper.is_none()) return true;
    py::object color = find(G("Color"));
    if (color.is_none() || !vb::truthy(color.attr("is_valid")())) return true;
    py::object columns = color.attr("get_columns")();
    if (vb::size(columns) == 0) return true;
    py::object column = columns[py::int_(0)];
    py::object df = framekeeper.attr("get_current_df")();
    // The current dataframe may no longer have the chosen column, and indexing it with a missing
    // label would raise KeyError.
    if (!vb::truthy(df.attr("columns").attr("__contains__")(column))) return true;
    py::object values = df[column];
    // duplicated labels: the first column of that label is the one drawn
    if (vb::isinstance(values, vb::import("pandas").attr("DataFrame"))) {
        // Three None values make the full slice, so this is iloc[:, 0] in Python: all rows of the
        // first matching column, which gives a Series with a single dtype.
        py::slice all{py::none(), py::none(), py::none()};
        values = values.attr("iloc")[py::make_tuple(all, py::int_(0))];
    }
    py::object types = vb::import("pandas.api.types");
    py::object dtype = values.attr("dtype");
    // A categorical column is judged by its categories, since its own dtype says nothing about
    // what they are. Categories 1, 2, 3 have an integer dtype and count as numbers; "a", "b" do
    // not.
    if (vb::isinstance(dtype, vb::import("pandas").attr("CategoricalDtype"))) {
        values = values.attr("cat").attr("categories");
        dtype = values.attr("dtype");
    }
    // Booleans count as numbers because they cast to 0.0 and 1.0.
    if (vb::truthy(types.attr("is_bool_dtype")(dtype))) return true;
    if (vb::truthy(types.attr("is_object_dtype")(dtype))) {
        // An object dtype can hold anything, so the values themselves are inspected, with missing
        // ones skipped. Decimals give "decimal" and pass, a column with nothing but missing values
        // gives "empty" and passes, while 1 next to "a" gives "mixed-integer", which is not in the
        // list, and fails.
        py::object kind = types.attr("infer_dtype")(values, "skipna"_a = true);
        for (const char* number : {"integer", "floating", "mixed-integer-float", "decimal", "boolean", "empty"}) {
            if (vb::eq(kind, py::str(number))) return true;
        }
        return false;
    }
    // Dates, time spans and pandas' string dtype are not numeric for pandas and end up as false
    // here.
    return vb::truthy(types.attr("is_numeric_dtype")(dtype));
}

// Discrete is on offer in both cases, since its code casts the column to strings, which does not
// need numbers. Continuous is added when the column can be cast to floats or when that cannot be
// determined.
static py::object scale_type_options(py::object self) {
    if (!color_column_holds_numbers(self)) return py::list(py::make_tuple(G("DISCRETE_COLOR_SCALE")));
    return py::list(py::make_tuple(G("DISCRETE_COLOR_SCALE"), G("CONTINUOUS_COLOR_SCALE")));
}

// Offers the scale types that draw the current colour column: a choice that
// no longer draws is dropped.
static void offer_scale_types_of_color_column(py::object self) {
    // The options are assigned only when they differ, so rendering again with the same kind of
    // column leaves the dropdown untouched. The current options are turned into a list first
    // because in Python a tuple never equals a list, even with the same entries.
    py::object options = self.attr("get_options")();
    py::object dropdown = self.attr("singleselect");
    if (!vb::eq(py::list(dropdown.attr("options")), options)) dropdown.attr("options") = options;
}

// The options were computed when the dropdown was built, and the colour column may have changed
// since. They are refreshed on each render, before the dropdown is shown.
static void scale_type_render(py::object self) {
    self.attr("offer_scale_types_of_color_column")();
    self.attr("set_content")(self.attr("singleselect"));
}

// Both parts are needed by get_code: a chosen scale type, and a valid colour configuration from
// which it takes the column to cast.
static bool scale_type_is_valid(py::object self) {
    if (self.attr("singleselect").attr("value").is_none()) return false;
    return vb::truthy(self.attr("plot_creator").attr("has_similar_and_valid_config")(G("Color")));
}

// Expects scale_type_is_valid to hold, as the colour configuration and its first column are used
// without a check. The scale type is set through the column's dtype and not through a keyword
// argument: for a column "price", continuous gives .astype({'price': 'float'}) and discrete casts
// to 'string'.
static py::object scale_type_get_code(py::object self) {
    py::object color = self.attr("plot_creator").attr("maybe_get_similar_config")(G("Color"));
    py::object column = color.attr("get_columns")()[py::int_(0)];
    bool discrete = vb::eq(self.attr("singleselect").attr("value"), G("DISCRETE_COLOR_SCALE"));
    const char* type = discrete ? ": 'string'})" : ": 'float'})";
    return code("df_adjustments", cat({py::str(".astype({"), G("string_to_code")(column), py::str(type)}));
}

// Gives other code the chosen scale type, or None as long as nothing is chosen.
static py::object scale_type_get_value(py::object self) { return self.attr("singleselect").attr("value"); }

// The inherited initializer builds the dropdown, and the checkbox is added afterwards. Code that
// runs during the inherited part, such as get_options, therefore cannot rely on
// self.reverse_scale.
static void color_theme_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "GenericColorTheme").attr("__init__")(*args, **kwargs);
    self.attr("reverse_scale") = checkbox(self, false, "Reverse scale");
}

static void color_theme_render(py::object self) {
    self.attr("set_content")(self.attr("singleselect"), self.attr("reverse_scale"));
}

static py::object continuous_theme_options(py::object) {
    return G("plotly_color_themes").attr("CONTINUOUS_SCALES");
}

// Plotly names the reversed form of a scale with the suffix "_r", so "Viridis" with the box ticked
// is written as "Viridis_r". The suffix goes on a local name; the dropdown keeps the plain one.
static py::object continuous_theme_get_code(py::object self) {
    py::object name = self.attr("singleselect").attr("value");
    if (vb::truthy(self.attr("reverse_scale").attr("value"))) name = name + py::str("_r");
    return code("kwargs", cat({py::str("color_continuous_scale="), G("string_to_code")(name)}));
}

// ------------------------------------------------------------ option tables ---

static py::object pair(const char* label, py::object value) { return py::make_tuple(label, value); }

// A class whose get_options returns a fresh copy of `options`.
static void options_class(py::module_& m, const char* cls, const char* base, const char* name,
                          const char* description, const char* kwarg, py::list options,
                          const char* placeholder = nullptr) {
    // The base is looked up on the module by name, so it must have been defined before this call.
    // Text arguments passed as nullptr are not set on the class, which then inherits them from the
    // base, for example the placeholder "Choose option".
    vb::ClassBuilder c(m, cls, vb::bases(m.attr(base)));
    if (name) c.attr("name", py::str(name));
    if (description) c.attr("description", py::str(description));
    if (kwarg) c.attr("kwarg", py::str(kwarg));
    if (placeholder) c.attr("placeholder", py::str(placeholder));
    // The lambda holds its own reference to the list, which keeps it alive as long as the method.
    // Handing out copies means that a caller who changes the result does not alter the options of
    // later instances.
    c.def("get_options", [options](py::object) { return vb::list_copy(options); });
    c.finish();
}

static py::list texts(std::initializer_list<const char*> items) {
    py::list l;
    for (const char* t : items) l.append(py::str(t));
    return l;
}

static py::list pairs(std::initializer_list<std::pair<const char*, py::object>> items) {
    py::list l;
    for (const auto& p : items) l.append(pair(p.first, p.second));
    return l;
}

// Order matters here: a class is looked up on the module when it serves as a base, so each base
// comes before its subclasses, and Configuration must exist before this function runs.
void define_select_kwargs(py::module_& m) {
    py::object F = py::bool_(false), T = py::bool_(true), N = py::none();
    {
        vb::ClassBuilder c(m, "SingleselectKwarg", vb::bases(G("Configuration")));
        c.doc("A configuration that sets one keyword argument to the value chosen in a dropdown.");
        // Applies until a subclass sets its own keyword. Subclasses that keep the inherited
        // get_code need to do so, or this text would end up in the generated call; those with
        // their own get_code do not read it.
        c.attr("kwarg", py::str("TO BE OVERRIDEN"));
        c.attr("placeholder", py::str("Choose option"));
        c.attr("has_string_value", py::bool_(false));
        c.attr("default_value", py::none());
        c.def("__init__", &singleselect_init);
        c.def("get_options", &not_implemented);
        c.def("render", &singleselect_render);
        c.def("get_code", &singleselect_get_code);
        c.def("is_valid", &singleselect_is_valid);
        c.def("apply_family_state", &singleselect_apply_family_state, py::arg("self"), py::arg("config"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "BooleanKwarg", vb::bases(m.attr("SingleselectKwarg")));
        c.attr("placeholder", py::str("Choose state"));
        c.def("get_options", &boolean_options);
        c.finish();
    }
    // Differs from its base in this one switch, which makes get_code pass the value through
    // string_to_code. Its options therefore hold bare texts without quotes.
    simple_class(m, "SingleselectStringKwarg", vb::bases(m.attr("SingleselectKwarg")),
                 {{"has_string_value", py::bool_(true)}});
    {
        vb::ClassBuilder c(m, "LineAddMarkers", vb::bases(m.attr("BooleanKwarg")));
        c.attr("name", py::str("Line: add markers"));
        c.attr("description", py::str("Add markers to data points"));
        // With True preselected the configuration is valid from the start and adds markers without
        // any further choice.
        c.attr("default_value", py::bool_(true));
        c.def("get_code", &line_markers_get_code);
        c.def("is_valid", &line_markers_is_valid);
        c.finish();
    }

    // These strings are both the options shown in the scale type dropdown and the values that
    // get_code compares against.
    m.attr("DISCRETE_COLOR_SCALE") = py::str("discrete");
    m.attr("CONTINUOUS_COLOR_SCALE") = py::str("continuous");
    {
        vb::ClassBuilder c(m, "ColorScaleType", vb::bases(m.attr("SingleselectKwarg")));
        c.attr("name", py::str("Color: scale type"));
        c.attr("description", py::str("Discrete or continuous color scale"));
        c.def("get_options", &scale_type_options);
        c.def("offer_scale_types_of_color_column", &offer_scale_types_of_color_column,
              py::doc("Offer only the scale types that draw the current colour column."));
        c.def("render", &scale_type_render);
        c.def("get_code", &scale_type_get_code);
        c.def("is_valid", &scale_type_is_valid);
        c.def("get_color_scale_type", &scale_type_get_value);
        c.finish();
    }
    {
        // Leaves get_options to its subclasses, so it cannot be instantiated by itself.
        vb::ClassBuilder c(m, "GenericColorTheme", vb::bases(m.attr("SingleselectKwarg")));
        c.doc("A colour theme: a dropdown of themes and a \"Reverse scale\" checkbox beside it.");
        c.def("__init__", &color_theme_init);
        c.def("render", &color_theme_render);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ColorContinuousTheme", vb::bases(m.attr("GenericColorTheme")));
        c.attr("name", py::str("Color: *continuous* theme"));
        c.attr("description", py::str("Set theme of scale (palette)"));
        c.def("get_options", &continuous_theme_options);
        c.def("get_code", &continuous_theme_get_code);
        c.finish();
    }

    // values written in their plain text form
    const char* S = "SingleselectKwarg";
    options_class(m, "BoxNotchStyle", S, "Box: notch style", "Display box with notches or not", "notched",
                  pairs({{"Show straight box", F}, {"Show notches", T}}));
    options_class(m, "FigureAddBoxPlotToViolinPlot", S, "Figure: add box plot", "Add box plot to violin", "box",
                  pairs({{"Do not show box plot", F}, {"Show box plot inside violins", T}}));
    // The values mix quoted texts with the bool False, which is why this class uses the plain text
    // base: the choices give points='outliers', points='all' and points=False.
    options_class(m, "FigureShowDataPoints", S, "Figure: show data points",
                  "Show outliers, no data points or all data points", "points",
                  pairs({{"Only show outliers", py::str("'outliers'")}, {"Show all points", py::str("'all'")},
                         {"Show no points", F}}));
    // Called once per class, so the two normalization classes hold separate lists.
    auto normalization = [&] {
        return pairs({{"No normalization", N}, {"Fraction", py::str("'fraction'")},
                      {"Percentage", py::str("'percent'")}});
    };
    options_class(m, "BarNormalizeValues", S, "Bar: normalize values",
                  "Display bar heights as fraction (0 to 1) or percent (0 to 100)", "barnorm", normalization());
    options_class(m, "FigureNormalizeGroups", S, "Figure: normalize groups",
                  "Display groups as fraction (0 to 1) or percent (0 to 100)", "groupnorm", normalization());
    // The None option makes the configuration invalid, so no trendline argument is written; the
    // others carry their quotes, as in trendline='ols'.
    options_class(m, "Trendline", S, "Trendline", "Show a trendline (linear or non-linear)", "trendline",
                  pairs({{"No trendline", N},
                         {"OLS: ordinary least squares", py::str("'ols'")},
                         {"LoWeSS: locally weighted scatterplot smoothing line", py::str("'lowess'")}}));
    options_class(m, "HistogramNormalization", S, "Histogram normalization", "Normalize bar heights", "histnorm",
                  pairs({{"No normalization", N},
                         {"Percentage", py::str("'percent'")},
                         {"Probability", py::str("'probability'")},
                         {"Density", py::str("'density'")},
                         {"Probability density", py::str("'probability density'")}}));
    options_class(m, "TreemapSectorSizeDisplayMode", S, "Sector size: display mode",
                  "Calculate size of clusters relative to current level or relative to the total sum (branchvalues)",
                  "branchvalues",
                  pairs({{"Relative to current level (fill)", py::str("'total'")},
                         {"Relative to total sum", py::str("'remainder'")}}));

    // Needs no options of its own: the inherited True and False give cumulative=True or
    // cumulative=False.
    simple_class(m, "CumulativeSumOfValues", vb::bases(m.attr("BooleanKwarg")),
                 {{"name", py::str("Cumulative: sum values")},
                  {"description", py::str("Show cumulative sum of values")},
                  {"kwarg", py::str("cumulative")}});

    // values written as string literals
    const char* SS = "SingleselectStringKwarg";
    // Here "none" is a text and not None, so it counts as a choice and is written out as the
    // template name.
    options_class(m, "FigureTheme", SS, "Figure: theme", "Set plotly figure theme (template)", "template",
                  texts({"ggplot2", "seaborn", "plotly", "plotly_white", "plotly_dark", "presentation", "xgridoff",
                         "none"}),
                  "Choose template");
    options_class(m, "LineShapeInterpolation", SS, "Line shape: interpolation", "Smoothen line plot", "line_shape",
                  texts({"linear", "spline"}));
    options_class(m, "FigureRenderMode", SS, "Figure: render mode", "Set render mode", "render_mode",
                  texts({"auto", "svg", "webgl"}));
    // Label and value differ: choosing "horizontal" writes orientation='h'.
    options_class(m, "BarOrientation", SS, "Bar: orientation", "Display bars vertically or horizontally",
                  "orientation", pairs({{"horizontal", py::str("h")}, {"vertical", py::str("v")}}));
    {
        // Built by hand because options_class has no parameter for config_family.
        vb::ClassBuilder c(m, "BarDisplayMode", vb::bases(m.attr(SS)));
        c.attr("name", py::str("Bar: display mode"));
        c.attr("description", py::str("Set how bars are displayed e.g. stacked or side-by-side (barmode)"));
        c.attr("kwarg", py::str("barmode"));
        c.attr("config_family", py::str("barmode"));
        py::list options = texts({"relative", "overlay", "group"});
        c.def("get_options", [options](py::object) { return vb::list_copy(options); });
        c.finish();
    }
    options_class(m, "AnyPlotColorGroupMode", SS, "Color: group mode", nullptr, nullptr,
                  pairs({{"Separate groups", py::str("group")}, {"Overlay groups", py::str("overlay")}}));
    const char* group_modes[][2] = {{"StripPlotColorGroupMode", "stripmode"},
                                    {"BoxPlotColorGroupMode", "boxmode"},
                                    {"ViolinPlotColorGroupMode", "violinmode"}};
    // For example, "Overlay groups" in BoxPlotColorGroupMode gives boxmode='overlay'.
    for (auto& g : group_modes)
        simple_class(m, g[0], vb::bases(m.attr("AnyPlotColorGroupMode")), {{"kwarg", py::str(g[1])}});

    options_class(m, "FigureMarginalDistribution", SS, "Figure: marginal distribution",
                  "Add a marginal distribution to the plot", "marginal",
                  pairs({{"Histogram", py::str("histogram")},
                         {"Box plot", py::str("box")},
                         {"Violin plot", py::str("violin")},
                         {"Rug plot", py::str("rug")}}));
    // The axis variants inherit the four options and replace the keyword, so "Box plot" gives
    // marginal_x='box' here and marginal_y='box' in the next class.
    simple_class(m, "XAxisMarginalDistribution", vb::bases(m.attr("FigureMarginalDistribution")),
                 {{"name", py::str("xAxis: marginal distribution")},
                  {"description", py::str("Add a marginal distribution of the x values")},
                  {"kwarg", py::str("marginal_x")}});
    simple_class(m, "YAxisMarginalDistribution", vb::bases(m.attr("FigureMarginalDistribution")),
                 {{"name", py::str("yAxis: marginal distribution")},
                  {"description", py::str("Add a marginal distribution of the y values")},
                  {"kwarg", py::str("marginal_y")}});
    options_class(m, "HistogramAggregationFunction", SS, "Histogram: aggregation function",
                  "Apply aggregation function to bins (default: count)", "histfunc",
                  texts({"count", "sum", "avg", "min", "max"}));
}

}  // namespace kw
}  // namespace chartrig
