// Axis configurations (label rotation, linear and log scale, tick distance,
// title for the x-, y- and z-axis; x-axis type, category order, range slider
// and date range selectors) and the figure layout configurations (auto-size,
// legend title).  Each contributes one statement on the figure.
#include "kwargs.hpp"

#include <string>
#include <vector>

namespace chartrig {
namespace kw {

using Args = std::vector<std::pair<std::string, py::object>>;

// FIGURE.update_<axis_code>(key=value, ...).  The figure has no
// update_zaxes: the z-axis lives in the 3D scene, so z-axis statements go to
// update_scenes with the keys prefixed by "zaxis_".
static py::object axis_statement(py::handle self, const Args& args) {
    // The axis is a class attribute, so one get_code function per family serves the x, y and z
    // classes alike.
    std::string axis_code = vb::s(cls_attr(self, "axis_code"));
    bool scene = axis_code == "zaxes";
    py::list parts;
    // The values are inserted as they are, so a caller has to pass finished code, with quotes
    // where a text is meant. For the z-axis, tickangle with 90 becomes zaxis_tickangle=90.
    for (const auto& a : args) parts.append(cat({py::str((scene ? "zaxis_" : "") + a.first + "="), a.second}));
    py::object joined = py::str(", ").attr("join")(parts);
    // The x-axis case gives FIGURE.update_xaxes(tickangle=90), the z-axis case
    // FIGURE.update_scenes(zaxis_tickangle=90).
    py::object method = scene ? py::str(".update_scenes(") : cat({py::str(".update_"), py::str(axis_code), py::str("(")});
    return code("figure_adjustments", cat({G("FIGURE"), method, joined, py::str(")")}));
}

// Typing alone changes nothing in the figure: the handler is tied to on_submit, so a new figure is
// requested on Enter.
static py::object text_field(py::handle self, py::object value, const char* placeholder) {
    return G("Text")("value"_a = value, "placeholder"_a = placeholder, "focus_after_init"_a = true, "width"_a = "xl",
                     "on_submit"_a = update_handler(self));
}

static py::object html(const char* text) { return G("widgets").attr("HTML")(text); }

static void render_input(py::object self) { self.attr("set_content")(self.attr("input")); }
static void render_input_and_usage(py::object self) {
    self.attr("set_content")(self.attr("input"), self.attr("usage_info"));
}
// For configurations whose get_code has a statement for whatever state the widget is in, such as
// an empty title or an unticked box that is written as False.
static bool always_valid(py::object) { return true; }
// For boxes whose get_code ignores the tick and has just the one statement. Unticking makes the
// configuration invalid, since there is no opposite statement to write.
static bool checkbox_is_valid(py::object self) { return vb::truthy(self.attr("input").attr("value")); }
// Returns the value of whichever widget is stored as input: a text for the text fields, a truth
// value for the checkboxes. The checkbox users pass it through bool_code.
static py::object input_text(py::handle self) { return self.attr("input").attr("value"); }

// rotation
static void rotate_init(py::object self) {
    self.attr("input") = text_field(self, py::str(""), "Rotation angle e.g. 90 or -90");
    self.attr("usage_info") = html("Angle can range from -360 to 360. Press ENTER when done");
}
// Accepts whole numbers from -360 to 360 with both ends included: "-90" and "360" are valid, "361"
// and "45.5" are not.
static bool rotate_is_valid(py::object self) {
    py::object n = typed_int(input_text(self));
    if (n.is_none()) return false;
    long long v = 0;
    bool in_range = false;
    // A typed integer can be of any length. One that does not fit into long long makes the cast
    // throw before in_range is set, so it counts as out of range.
    vb::try_except([&] { v = n.cast<long long>(); in_range = true; }, [](py::object) {});
    return in_range && v >= -360 && v <= 360;
}
static py::object rotate_get_code(py::object self) { return axis_statement(self, {{"tickangle", input_text(self)}}); }

// scales
static void linear_init(py::object self) { self.attr("input") = checkbox(self, true, "Use linear scale"); }
static void log_init(py::object self) { self.attr("input") = checkbox(self, true, "Use log scale"); }
static py::object linear_get_code(py::object self) { return axis_statement(self, {{"type", py::str("'linear'")}}); }
// The quotes are part of the values, because axis_statement inserts them unchanged. The second
// argument gives tick labels in exponent form with one decimal, so 1000 reads 1.0e+3.
static py::object log_get_code(py::object self) {
    return axis_statement(self, {{"type", py::str("'log'")}, {"tickformat", py::str("'.1e'")}});
}

// tick distance
static void ticks_init(py::object self) {
    self.attr("input") = text_field(self, py::str(""), "Distance value e.g. 100 or 0.1");
}
// Whole and decimal numbers both pass, for example "100", "0.1" or "1e3"; an empty field does not.
static bool ticks_is_valid(py::object self) { return !typed_float(input_text(self)).is_none(); }
static py::object ticks_get_code(py::object self) { return axis_statement(self, {{"dtick", input_text(self)}}); }

// title
static void title_init(py::object self) {
    // The start text is computed per axis by the __init_subclass__ hook in define_family, for
    // example "xAxis title".
    self.attr("input") = text_field(self, cls_attr(self, "default_value"), "Title");
    self.attr("usage_info") = html("Press ENTER when done.");
}
// The title is free text, so it goes through string_to_code, which makes it a literal even when it
// contains quotes.
static py::object title_get_code(py::object self) {
    return axis_statement(self, {{"title_text", G("string_to_code")(input_text(self))}});
}

// One row describes a base class and its three axis classes. The function pointers become methods
// of the base, so the axis classes differ in their attributes only.
struct Family {
    const char* base;
    const char* description;
    const char* suffix;
    void (*init)(py::object);
    void (*render)(py::object);
    bool (*is_valid)(py::object);
    py::object (*get_code)(py::object);
    // In the order x, y, z, matching axis_names and axis_codes in define_family, which pairs the
    // three arrays by index.
    const char* classes[3];
};

static void define_family(py::module_& m, const Family& f) {
    // The lambda below lives on with the class after this call has returned, so it captures copies
    // of its own and no reference to f.
    std::string base = f.base, suffix = f.suffix;
    bool title = base == "AnyAxisTitle";
    {
        vb::ClassBuilder c(m, f.base, vb::bases(G("Configuration")));
        c.attr("description", py::str(f.description));
        // Python runs this hook when a subclass is created, not for the base itself, so the base
        // gets no name from it. XAxisTitle gets the name "xAxis: title" and the default value
        // "xAxis title".
        c.classmethod("__init_subclass__", [base, suffix, title](py::object cls, py::kwargs kwargs) {
            // Passes the call on, so that hooks of classes further up still run.
            vb::super(cls, kModule, base.c_str()).attr("__init_subclass__")(**kwargs);
            // Read while the subclass is being created, so axis_name has to be among the
            // attributes given to simple_class; setting it afterwards would be too late.
            py::object axis_name = cls.attr("axis_name");
            cls.attr("name") = cat({axis_name, py::str(suffix)});
            if (title) cls.attr("default_value") = cat({axis_name, py::str(" title")});
        });
        c.def("init_configuration", f.init);
        c.def("render", f.render);
        c.def("get_code", f.get_code);
        c.def("is_valid", f.is_valid);
        c.finish();
    }
    const char* axis_names[3] = {"xAxis", "yAxis", "zAxis"};
    const char* axis_codes[3] = {"xaxes", "yaxes", "zaxes"};
    for (int i = 0; i < 3; ++i)
        simple_class(m, f.classes[i], vb::bases(m.attr(f.base)),
                     {{"axis_name", py::str(axis_names[i])}, {"axis_code", py::str(axis_codes[i])}});
}

// x-axis type and category order
static void choice_init(py::object self, py::list options) {
    // Shared by the axis type and the category order, which differ in their options. The widget is
    // stored as choice, not as input, and that is where render_choice and xaxes_statement look for
    // it.
    self.attr("choice") = G("Singleselect")("options"_a = options, "focus_after_init"_a = true,
                                            "set_soft_value"_a = true, "placeholder"_a = "Choose option",
                                            "width"_a = "lg", "on_change"_a = update_handler(self));
}
static void render_choice(py::object self) { self.attr("set_content")(self.attr("choice")); }
// Each pair holds the text shown to the user and then the value for the figure code: "Logarithmic"
// is shown, "log" is written.
static py::list pairs_of(std::initializer_list<std::pair<const char*, const char*>> items) {
    py::list l;
    for (const auto& p : items) l.append(py::make_tuple(p.first, p.second));
    return l;
}
static void xaxis_type_init(py::object self) {
    choice_init(self, pairs_of({{"Linear", "linear"}, {"Logarithmic", "log"}, {"Date", "date"},
                                {"Categorical", "category"}}));
}
// The second items are plotly's own names for its category orders and must be spelled exactly so.
// The "total" ones sort by the summed values of a category, which is the bar height in a bar
// chart.
static void category_order_init(py::object self) {
    choice_init(self, pairs_of({{"Ascending alphabetically", "category ascending"},
                                {"Descending alphabetically", "category descending"},
                                {"Ascending by bar height", "total ascending"},
                                {"Descending by bar height", "total descending"}}));
}
// These settings exist for the x-axis only, so the method is fixed and no axis_code is needed.
// Choosing "Date" as type gives FIGURE.update_xaxes(type='date').
static py::object xaxes_statement(py::handle self, const char* key) {
    return code("figure_adjustments", cat({G("FIGURE"), py::str(".update_xaxes("), py::str(key), py::str("="),
                                           G("string_to_code")(self.attr("choice").attr("value")), py::str(")")}));
}
static py::object xaxis_type_get_code(py::object self) { return xaxes_statement(self, "type"); }
static py::object category_order_get_code(py::object self) { return xaxes_statement(self, "categoryorder"); }

// range slider, date range selectors, auto-size, legend title
static py::object bool_code(py::handle value) { return py::str(vb::truthy(value) ? "True" : "False"); }
static void slider_init(py::object self) { self.attr("input") = checkbox(self, true, "Show range slider"); }
// An unticked box writes False, which hides the slider explicitly instead of leaving the choice to
// plotly. Both states thus give a statement.
static py::object slider_get_code(py::object self) {
    return code("figure_adjustments", cat({G("FIGURE"), py::str(".update_layout(xaxis_rangeslider_visible="),
                                           bool_code(input_text(self)), py::str(")")}));
}
static void selectors_init(py::object self) { self.attr("input") = checkbox(self, true, "Show date range selectors"); }
// The statement is the same for each instance, so the configuration is not looked at; whether it
// is used depends on checkbox_is_valid.
static py::object selectors_get_code(py::object) {
    // The indentation only lays out the generated code; inside the brackets Python ignores it.
    const std::string pad(16, ' ');
    // "backward" counts back from the end of the shown range, "todate" goes to the start of the
    // current unit. For data ending on 15 May, "1y" starts on 15 May of the year before and "YTD"
    // on 1 January.
    std::string lines = ".update_layout(xaxis_rangeselector_buttons=list([\n" + pad +
                        "dict(label=\"1m\", count=1, step=\"month\", stepmode=\"backward\"),\n" + pad +
                        "dict(label=\"6m\", count=6, step=\"month\", stepmode=\"backward\"),\n" + pad +
                        "dict(label=\"YTD\", count=1, step=\"year\", stepmode=\"todate\"),\n" + pad +
                        "dict(label=\"1y\", count=1, step=\"year\", stepmode=\"backward\"),\n" + pad +
                        "dict(step=\"all\")\n" + std::string(12, ' ') + "]))";
    return code("figure_adjustments", cat({G("FIGURE"), py::str(lines)}));
}
// Starts unticked, unlike the other checkboxes here, so adding the configuration without touching
// it writes autosize=False.
static void autosize_init(py::object self) {
    py::object box = G("widgets").attr("Checkbox")("value"_a = false, "description"_a = "Use auto-size");
    box.attr("add_class")("vireolib-checkbox");
    box.attr("observe")(update_handler(self), "names"_a = "value");
    self.attr("input") = box;
}
static py::object autosize_get_code(py::object self) {
    return code("figure_adjustments",
                cat({G("FIGURE"), py::str(".update_layout(autosize="), bool_code(input_text(self)), py::str(")")}));
}
// The field starts with a text, so the configuration has a visible effect as soon as it is added.
static void legend_title_init(py::object self) {
    self.attr("input") = text_field(self, py::str("Legend title"), "Title");
    self.attr("usage_info") = html("Press ENTER when done.");
}
static py::object legend_title_get_code(py::object self) {
    py::object literal = G("string_to_code")(input_text(self));
    return code("figure_adjustments",
                cat({G("FIGURE"), py::str(".update_layout(legend_title_text="), literal, py::str(")")}));
}

// The counterpart of define_family for settings without a variant per axis: the name is given
// directly, and the class gets the same four methods.
static void statement_class(py::module_& m, const char* cls, const char* name, const char* description,
                            void (*init)(py::object), void (*render)(py::object), bool (*is_valid)(py::object),
                            py::object (*get_code)(py::object)) {
    vb::ClassBuilder c(m, cls, vb::bases(G("Configuration")));
    c.attr("name", py::str(name));
    c.attr("description", py::str(description));
    c.def("init_configuration", init);
    c.def("render", render);
    c.def("get_code", get_code);
    c.def("is_valid", is_valid);
    c.finish();
}

void define_axis_configs(py::module_& m) {
    const Family families[] = {
        {"AnyAxisRotateAxisLabels", "Rotate text of axis marks (tickangle)", ": rotate axis labels", &rotate_init,
         &render_input_and_usage, &rotate_is_valid, &rotate_get_code,
         {"XAxisRotateAxisLabels", "YAxisRotateAxisLabels", "ZAxisRotateAxisLabels"}},
        {"AnyAxisLinearScale", "Set axis to be in linear scale (type)", ": linear scale", &linear_init, &render_input,
         &checkbox_is_valid, &linear_get_code, {"XAxisLinearScale", "YAxisLinearScale", "ZAxisLinearScale"}},
        {"AnyAxisLogScale", "Set axis to be in logarithmic scale (type)", ": log scale", &log_init, &render_input,
         &checkbox_is_valid, &log_get_code, {"XAxisLogScale", "YAxisLogScale", "ZAxisLogScale"}},
        {"AnyAxisDistanceBetweenTicks", "Set interval between axis ticks (dtick)", ": distance between ticks",
         &ticks_init, &render_input, &ticks_is_valid, &ticks_get_code,
         {"XAxisDistanceBetweenTicks", "YAxisDistanceBetweenTicks", "ZAxisDistanceBetweenTicks"}},
        {"AnyAxisTitle", "Set title of axis (title_text)", ": title", &title_init, &render_input_and_usage,
         &always_valid, &title_get_code, {"XAxisTitle", "YAxisAxisTitle", "ZAxisAxisTitle"}},
    };
    // Each row adds four classes to the module, the shared base and one class per axis.
    for (const Family& f : families) define_family(m, f);

    statement_class(m, "XAxisType", "xAxis: type", "Set type to linear, logarithmic, categorical, or date",
                    &xaxis_type_init, &render_choice, &always_valid, &xaxis_type_get_code);
    statement_class(m, "XAxisCategoryOrder", "xAxis: category order",
                    "Sort values on xAxis alphabetically or by bar height - ascending or descending",
                    &category_order_init, &render_choice, &always_valid, &category_order_get_code);
    statement_class(m, "XAxisRangeSlider", "xAxis: range slider", "Show a range slider", &slider_init, &render_input,
                    &always_valid, &slider_get_code);
    // Uses the tick as its validity, unlike the range slider above, because its statement can only
    // show the selectors and not hide them.
    statement_class(m, "XAxisDefaultDateRangeSelectors", "xAxis: date range selectors",
                    "Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all", &selectors_init, &render_input,
                    &checkbox_is_valid, &selectors_get_code);
}

void define_layout_configs(py::module_& m) {
    statement_class(m, "FigureAutoSize", "Figure: auto-size",
                    "Toggle plotly autoscaling of figure size when resizing the browser window (autosize)",
                    &autosize_init, &render_input, &always_valid, &autosize_get_code);
    statement_class(m, "LegendTitle", "Legend: title", "Set title text for legend", &legend_title_init,
                    &render_input_and_usage, &always_valid, &legend_title_get_code);
}

}  // namespace kw
}  // namespace chartrig
