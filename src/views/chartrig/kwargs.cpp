// Kwarg configurations typed into text fields (numbers, texts, min-max
// ranges) and the helpers that all kwarg, axis and layout configurations
// share.
#include "kwargs.hpp"

namespace chartrig {
namespace kw {

// Each part is turned into text on its own, so Python strings, numbers and widget values can be
// mixed. The parts "width", "=" and "400" give width=400.
py::str cat(std::initializer_list<py::object> parts) {
    py::list items;
    for (const auto& p : parts) items.append(vb::str(p));
    return py::str("").attr("join")(items);
}

// The separator goes between items only: one label gives a list with no trailing comma, and no
// labels give [].
py::str labels_code(py::handle labels) {
    py::list items;
    for (py::handle label : labels) items.append(G("string_to_code")(label));
    return py::str("[") + py::str(", ").attr("join")(items) + py::str("]");
}

// The configuration comes first, bound by update_handler. py::args takes whatever the widget adds,
// so one function serves on_submit, on_change and observe, whose arguments may differ.
static void request_update(py::object config, py::args) {
    config.attr("plot_creator").attr("request_figure_update")();
}

py::object update_handler(py::handle config) {
    py::cpp_function fn(&request_update, py::name("request_figure_update_of"));
    // The handle owns no reference, so borrowing adds one and the handler keeps the configuration
    // alive.
    return vb::partial_of(fn, py::reinterpret_borrow<py::object>(config));
}

// The field name is known only at run time, so it goes through a dict that is expanded into
// keyword arguments. The callers use "kwargs" for an argument of the figure call and
// "figure_adjustments" for a statement on the finished figure.
py::object code(const char* field, py::handle text) {
    py::dict kw;
    kw[field] = text;
    return G("Code")(**kw);
}

// Reads the class and not the instance: an instance attribute of the same name is not seen, while
// a value set on a subclass wins over the one it inherits.
py::object cls_attr(py::handle self, const char* name) {
    return py::type::of(self).attr(name);
}

py::object checkbox(py::handle config, bool value, const char* description) {
    py::object box = G("widgets").attr("Checkbox")("value"_a = value, "description"_a = description);
    box.attr("add_class")("vireolib-checkbox");
    // Observes "value" alone, so changes to other traits of the box, such as its description, ask
    // for no figure. The start value is set before this line and therefore triggers nothing.
    box.attr("observe")(update_handler(config), "names"_a = "value");
    return box;
}

// Is the text, exactly as it goes between the parentheses of the figure
// code, a number literal (an int or float, optionally signed, with blanks of
// the code's own around it)?  Texts that Python's int()/float() accept but
// that are no literal ("inf", "nan", "007", digits of other scripts, a number
// padded with a no-break or other non-code blank) would give figure code that
// does not run.
static bool is_number_literal(py::handle text) {
    // Stays false when literal_eval raises, because the handler below swallows the error and the
    // assignment is not reached.
    bool ok = false;
    vb::try_except(
        [&] {
            py::object source = py::str("(") + py::reinterpret_borrow<py::object>(text) + py::str(")");
            py::object value = vb::import("ast").attr("literal_eval")(source);
            // The exact type is compared because bool is a subclass of int: an isinstance test
            // would let "True" through. A text such as "1, 2" parses as a tuple and is refused
            // here too.
            py::object t = py::type::of(value);
            ok = vb::is(t, vb::builtin("int")) || vb::is(t, vb::builtin("float"));
        },
        [](py::object) {});
    return ok;
}

// A text has to pass two tests: Python's own conversion and the literal check. "007" converts to 7
// but is no literal, so the result is None; "1e3" fails with int and passes with float. The
// returned number serves for range checks, while the figure code receives the text as typed.
static py::object convert(py::handle text, const char* conversion) {
    py::object result = py::none();
    vb::try_except([&] { result = vb::builtin(conversion)(text); }, [](py::object) {});
    // The conversion result is tested first, so a text that already failed is not parsed a second
    // time.
    if (result.is_none() || !is_number_literal(text)) return py::none();
    return result;
}

// A float literal such as "4.5" gives None here, since int() does not accept that text.
py::object typed_int(py::handle text) { return convert(text, "int"); }
py::object typed_float(py::handle text) { return convert(text, "float"); }

// The attributes are in place before finish() creates the class, so an __init_subclass__ hook of a
// base can read them. define_family in kwargs_axes.cpp relies on this.
py::object simple_class(py::module_& m, const char* name, py::tuple bases, Attrs attrs) {
    vb::ClassBuilder c(m, name, bases);
    for (const auto& a : attrs) c.attr(a.first, a.second);
    return c.finish();
}

// The comparison is left to Python, so integers of any size work without a cast. A negative result
// means that Python raised an error, which is passed on as a C++ exception.
static bool compare(py::handle a, py::handle b, int op) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

// ------------------------------------------------------- text-field kwargs ---

static void textfield_init(py::object self, py::args args, py::kwargs kwargs) {
    // super starts from the class that owns this method, not from the type of self. With the type
    // of self, a subclass such as FigureWidth would end up here again without end.
    vb::super(self, kModule, "TextfieldKwarg").attr("__init__")(*args, **kwargs);
    // Start value and placeholder come from the class, so a subclass sets up its field through
    // attributes alone and needs no __init__ of its own.
    self.attr("textfield") = G("Text")("value"_a = cls_attr(self, "value"),
                                       "placeholder"_a = cls_attr(self, "placeholder"),
                                       "focus_after_init"_a = true, "width"_a = "xl",
                                       "on_submit"_a = update_handler(self));
}

static void textfield_render(py::object self) { self.attr("set_content")(self.attr("textfield")); }

// Numbers go in as typed and texts as a quoted literal: FigureHeight with 600 gives height=600,
// FigureTitle with Sales gives title='Sales'. Nothing is checked here; that is the task of
// is_valid.
static py::object textfield_get_code(py::object self) {
    py::object value = self.attr("textfield").attr("value");
    if (vb::truthy(cls_attr(self, "has_string_value"))) value = G("string_to_code")(value);
    return code("kwargs", cat({cls_attr(self, "kwarg"), py::str("="), value}));
}

// Any non-empty text will do; the numeric subclasses replace this with a stricter test.
static bool textfield_is_valid(py::object self) { return vb::truthy(self.attr("textfield").attr("value")); }

// "400" is valid, while "0", "-3", "4.5" and an empty field are not. The None test has to come
// first, because None cannot be ordered against 0.
static bool positive_integer_is_valid(py::object self) {
    py::object n = typed_int(self.attr("textfield").attr("value"));
    return !n.is_none() && compare(n, py::int_(0), Py_GT);
}

// Both ends belong to the range: 0, 0.3 and 1 are valid, 1.5 and -0.1 are not.
static bool between_0_and_1_is_valid(py::object self) {
    py::object x = typed_float(self.attr("textfield").attr("value"));
    return !x.is_none() && compare(x, py::int_(0), Py_GE) && compare(x, py::int_(1), Py_LE);
}

// Takes numbers of either sign and any size, for a midpoint that has no natural bounds.
static bool any_number_is_valid(py::object self) {
    return !typed_float(self.attr("textfield").attr("value")).is_none();
}

// ------------------------------------------------------------ min-max range ---

static const char* kRangeUsage = "You need to set min and max. Press ENTER when done.";

// Both fields use the same kind of handler, so Enter in the first one already asks for a figure.
// With the second field still empty, range_is_valid answers false at that point.
static void range_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "AnyDimensionMinMaxRangeKwarg").attr("__init__")(*args, **kwargs);
    py::object text = G("Text");
    self.attr("min_number") = text("placeholder"_a = "min e.g. 0 or 0.1", "focus_after_init"_a = true,
                                   "on_submit"_a = update_handler(self));
    self.attr("max_number") = text("placeholder"_a = "max e.g. 5 or 12.2", "on_submit"_a = update_handler(self));
    py::object widgets = G("widgets");
    self.attr("range_box") = widgets.attr("HBox")(py::list(py::make_tuple(self.attr("min_number"), self.attr("max_number"))));
    self.attr("usage_info") = widgets.attr("HTML")(kRangeUsage);
}

static void range_render(py::object self) {
    self.attr("set_content")(self.attr("range_box"), self.attr("usage_info"));
}

// Each field is checked on its own and both have to hold a number; the two values are not compared
// with each other.
static bool range_is_valid(py::object self) {
    return !typed_float(self.attr("min_number").attr("value")).is_none() &&
           !typed_float(self.attr("max_number").attr("value")).is_none();
}

// With 0 and 12.2 typed in, XAxisMinMaxRange gives range_x=(0, 12.2).
static py::object range_get_code(py::object self) {
    return code("kwargs", cat({cls_attr(self, "kwarg"), py::str("=("), self.attr("min_number").attr("value"),
                               py::str(", "), self.attr("max_number").attr("value"), py::str(")")}));
}

// Base classes are built before the classes that derive from them, because each base is fetched
// from the module by name.
void define_text_kwargs(py::module_& m) {
    const char* todo = "TO BE OVERRIDEN";
    {
        vb::ClassBuilder c(m, "TextfieldKwarg", vb::bases(G("Configuration")));
        c.doc("A configuration that sets one keyword argument of the figure call from a text field; "
              "Enter in the field asks for a new figure.");
        c.attr("kwarg", py::str(todo));
        c.attr("placeholder", py::str(todo));
        c.attr("value", py::str(""));
        c.attr("has_string_value", py::bool_(false));
        c.def("__init__", &textfield_init);
        c.def("render", &textfield_render);
        c.def("get_code", &textfield_get_code);
        c.def("is_valid", &textfield_is_valid);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "PositiveIntegerKwarg", vb::bases(m.attr("TextfieldKwarg")));
        c.def("is_valid", &positive_integer_is_valid);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "FloatBetween0And1Kwarg", vb::bases(m.attr("TextfieldKwarg")));
        c.def("is_valid", &between_0_and_1_is_valid);
        c.finish();
    }
    // Inherits the non-empty test and changes only the flag that makes get_code quote the text.
    simple_class(m, "StringTextfieldKwarg", vb::bases(m.attr("TextfieldKwarg")),
                 {{"has_string_value", py::bool_(true)}});

    // A null placeholder or value leaves the attribute to the base class, while an empty string
    // sets it to empty. XAxisNumberOfBins thus keeps the placeholder "Positive integer e.g. 10" of
    // FigureNumberOfBins.
    struct Row {
        const char *cls, *base, *name, *description, *kwarg, *placeholder, *value;
    };
    // The order matters: a row can name an earlier row as its base, as the two axis bin counts do
    // with FigureNumberOfBins, which has to be in the module by then.
    const Row rows[] = {
        {"FigureWidth", "PositiveIntegerKwarg", "Figure: width", "Set plot width in pixel (size)", "width",
         "Width in pixel e.g. 400", ""},
        {"FigureHeight", "PositiveIntegerKwarg", "Figure: height", "Set plot height in pixel (size)", "height",
         "Height in pixel e.g. 600", "600"},
        {"FigureNumberOfBins", "PositiveIntegerKwarg", "Figure: number of bins", "Set the number of bins", "nbins",
         "Positive integer e.g. 10", ""},
        {"XAxisNumberOfBins", "FigureNumberOfBins", "xAxis: number of bins", "Set the number of bins", "nbinsx",
         nullptr, nullptr},
        {"YAxisNumberOfBins", "FigureNumberOfBins", "yAxis: number of bins", "Set the number of bins", "nbinsy",
         nullptr, nullptr},
        {"MarkMaxSize", "PositiveIntegerKwarg", "Mark: max size", "Set the maximum size of a marker", "size_max",
         "Positive integer e.g. 20", "20"},
        {"FacetColumnWrap", "PositiveIntegerKwarg", "Facet: column wrap", "Limit maximum number of columns in a row",
         "facet_col_wrap", "Number of columns e.g. 3", "3"},
        {"TreemapMaxDepth", "PositiveIntegerKwarg", "Treemap: max depth",
         "Set the number of hierarchies to display at once", "maxdepth", "Maximal depth e.g. 3", "3"},
        {"ColorContinuousThemeMidpoint", "TextfieldKwarg", "Color: continuous theme midpoint",
         "Set the midpoint of the continuous color scale", "color_continuous_midpoint", "Number of midpoint e.g. 3.5",
         ""},
        {"ColorOpacity", "FloatBetween0And1Kwarg", "Color: opacity", "Set opacity of plot markers (points, bars, etc.)",
         "opacity", "Number between 0 and 1 e.g. 0.3", ""},
        {"FacetRowSpacing", "FloatBetween0And1Kwarg", "Facet: row spacing", "During faceting: set space between rows",
         "facet_row_spacing", "Number between 0 and 1 e.g. 0.02", "0.02"},
        {"FacetColumnSpacing", "FloatBetween0And1Kwarg", "Facet: column spacing",
         "During faceting: set space between columns", "facet_col_spacing", "Number between 0 and 1 e.g. 0.03", "0.03"},
        {"FigureTitle", "StringTextfieldKwarg", "Figure: title", "Set figure title", "title", "Figure title", ""},
        {"TrendlineColor", "StringTextfieldKwarg", "Trendline: color", "Set the trendline color",
         "trendline_color_override", "CSS color e.g. green or #DC143C", ""},
    };
    for (const Row& r : rows) {
        vb::ClassBuilder c(m, r.cls, vb::bases(m.attr(r.base)));
        c.attr("name", py::str(r.name));
        c.attr("description", py::str(r.description));
        c.attr("kwarg", py::str(r.kwarg));
        if (r.placeholder) c.attr("placeholder", py::str(r.placeholder));
        if (r.value) c.attr("value", py::str(r.value));
        // Its base TextfieldKwarg would accept any non-empty text, and the midpoint is written
        // without quotes, so this class needs a number test.
        if (std::string(r.cls) == "ColorContinuousThemeMidpoint") c.def("is_valid", &any_number_is_valid);
        c.finish();
    }

    {
        vb::ClassBuilder c(m, "AnyDimensionMinMaxRangeKwarg", vb::bases(G("Configuration")));
        c.doc("A configuration that sets one keyword argument to a (min, max) pair typed into two text fields.");
        c.attr("kwarg", py::str(todo));
        c.def("__init__", &range_init);
        c.def("render", &range_render);
        c.def("is_valid", &range_is_valid);
        c.def("get_code", &range_get_code);
        c.finish();
    }
    struct RangeRow {
        const char *cls, *name, *description, *kwarg;
    };
    const RangeRow ranges[] = {
        {"XAxisMinMaxRange", "xAxis: min & max range", "Set the minimum and maximum values of the axis", "range_x"},
        {"YAxisMinMaxRange", "yAxis: min & max range", "Set the minimum and maximum values of the axis", "range_y"},
        {"ZAxisMinMaxRange", "zAxis: min & max range", "Set the minimum and maximum values of the axis", "range_z"},
        {"ColorContinuousThemeRange", "Color: continuous theme range",
         "Set the minimum and maximum values of color scale", "range_color"},
    };
    for (const RangeRow& r : ranges)
        simple_class(m, r.cls, vb::bases(m.attr("AnyDimensionMinMaxRangeKwarg")),
                     {{"name", py::str(r.name)}, {"description", py::str(r.description)}, {"kwarg", py::str(r.kwarg)}});
}

}  // namespace kw

// Keep the order: define_column_kwargs fetches SingleselectStringKwarg from the module, so that
// class has to exist before the third call.
void define_kwarg_configs(py::module_& m) {
    kw::define_text_kwargs(m);
    kw::define_select_kwargs(m);
    kw::define_column_kwargs(m);
    kw::define_axis_configs(m);
    kw::define_layout_configs(m);
}

}  // namespace chartrig
