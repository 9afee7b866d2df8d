// Colour, line-type and mark themes and per-value maps, column labels and
// category orders: properties whose code is one keyword argument built from
// the text form of a list or dictionary input.
#include "style.hpp"

namespace chartrig {
namespace style {

namespace {

// "<keyword>=" followed by str(value)
py::object kwarg_code(const char* keyword, py::handle value) {
    // The value goes in by its str() and without added quotes, so a list with dot and dash gives
    // line_dash_sequence=['dot', 'dash'], while a text such as my_map becomes a bare name that the
    // generated code looks up.
    return code_record("kwargs"_a = join({py::str(keyword), py::str("="), py::reinterpret_borrow<py::object>(value)}));
}

// ------------------------------------------------- discrete colour theme ---

bool default_theme_is_selected(py::object self) {
    return vb::eq(self.attr("mode").attr("value"), G("COLOR_SEQUENCE_DEFAULT_THEME"));
}

void color_theme_init(py::object self) {
    // A change of mode goes to _user_changed_the_mode, because the visible input has to be swapped
    // as well; the other inputs only request a figure update.
    self.attr("mode") = G("Singleselect")(
        "options"_a = py::list(py::make_tuple(G("COLOR_SEQUENCE_DEFAULT_THEME"), G("COLOR_SEQUENCE_CUSTOM_LIST"))),
        "value"_a = G("COLOR_SEQUENCE_DEFAULT_THEME"), "placeholder"_a = "Select mode", "width"_a = "xl",
        "on_change"_a = method_handler(self, "_user_changed_the_mode"));
    // A fixed container whose content is swapped. The theme dropdown and the colour list are both
    // created here and kept, so switching the mode back and forth does not lose what was entered.
    py::object outlet = ipyw("VBox")();
    outlet.attr("add_class")("vireolib-overflow-visible");
    self.attr("mode_outlet") = outlet;
    self.attr("theme") = G("Singleselect")(
        "options"_a = G("plotly_color_themes").attr("QUALITATIVE_SEQUENCES"), "placeholder"_a = "Choose theme",
        "set_soft_value"_a = true, "focus_after_init"_a = self.attr("focus_after_init"), "width"_a = "xl",
        "on_change"_a = request_update_handler(self));
    self.attr("color_list") = G("ListInput")(
        "header"_a = ipyw("HTML")("value"_a = "Create color theme - press ENTER when done"),
        "item_class"_a = G("Text"), "item_is_valid"_a = text_is_not_empty_predicate(),
        "item_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Color e.g. #228b22 or green", "width"_a = "lg",
                                   "on_submit"_a = request_update_handler(self)));
    py::object reverse = ipyw("Checkbox")("value"_a = false, "description"_a = "Reverse scale");
    reverse.attr("add_class")("vireolib-checkbox");
    // The checkbox is a plain ipywidgets control, so the handler is attached with observe.
    // Limiting it to "value" keeps changes of other traits from triggering a figure update; the
    // change record it receives is ignored.
    reverse.attr("observe")(request_update_handler(self), "names"_a = "value");
    self.attr("reverse_scale") = reverse;
}

void color_theme_render(py::object self) {
    self.attr("set_content")(self.attr("mode"), self.attr("mode_outlet"), self.attr("reverse_scale"));
    // The outlet starts out as an empty box, so drawing has to fill it. The call goes through the
    // Python attribute, which also lets a subclass replace the method.
    self.attr("_update_mode_outlet")();
}

void color_theme_update_outlet(py::object self) {
    py::object shown = vb::truthy(self.attr("_default_theme_is_selected")()) ? self.attr("theme")
                                                                              : self.attr("color_list");
    // ipywidgets notices a change of children only when the attribute is assigned, so a new list
    // is set instead of altering the present one.
    self.attr("mode_outlet").attr("children") = py::list(py::make_tuple(shown));
}

// Registered for both the colour theme and the colour map; looking up _update_mode_outlet on self
// picks the version of the class at hand. The outlet is swapped before the update is requested, so
// the user sees the matching input at once. The extra arguments allow it to be called with or
// without a widget.
void changed_the_mode(py::object self, py::args) {
    self.attr("_update_mode_outlet")();
    self.attr("plot_creator").attr("request_figure_update")();
}

py::object color_theme_code(py::object self) {
    bool use_theme = vb::truthy(self.attr("_default_theme_is_selected")());
    py::object value = use_theme ? self.attr("theme").attr("value") : self.attr("color_list").attr("value");
    // The reversal is left to the generated code, so one suffix serves both modes. A typed list of
    // red and blue with the box ticked gives color_discrete_sequence=['red', 'blue'][::-1], which
    // makes blue the first colour.
    py::str suffix(vb::truthy(self.attr("reverse_scale").attr("value")) ? "[::-1]" : "");
    return code_record("kwargs"_a = join({py::str("color_discrete_sequence="), value, suffix}));
}

bool color_theme_is_valid(py::object self) {
    // A theme is accepted without a further check, while a typed list needs at least one colour;
    // otherwise the code would pass an empty sequence.
    if (vb::truthy(self.attr("_default_theme_is_selected")())) return true;
    return vb::size(self.attr("color_list").attr("value")) > 0;
}

void define_color_theme(py::module_& m) {
    // The two texts are both the labels in the dropdown and the values compared in
    // default_theme_is_selected. They are read at run time, so they must be set before the first
    // object of the class is created.
    m.attr("COLOR_SEQUENCE_DEFAULT_THEME") = py::str("Default theme");
    m.attr("COLOR_SEQUENCE_CUSTOM_LIST") = py::str("Custom hex or css color sequence");
    vb::ClassBuilder c(m, "ColorDiscreteTheme", vb::bases(m.attr("Configuration")));
    c.doc("The colour sequence for discrete values: a named theme or a typed list of colours, optionally reversed.");
    c.attr("name", py::str("Color: *discrete* theme"));
    c.attr("description", py::str("Choose or create theme (palette, sequence)"));
    c.def("init_configuration", &color_theme_init);
    c.def("render", &color_theme_render);
    c.def("get_code", &color_theme_code);
    c.def("is_valid", &color_theme_is_valid);
    // These three underscore methods are called by name from the functions above or from the mode
    // handler, so the registered names are part of how the class works.
    c.def("_default_theme_is_selected", &default_theme_is_selected);
    c.def("_user_changed_the_mode", &changed_the_mode);
    c.def("_update_mode_outlet", &color_theme_update_outlet);
    c.finish();
}

// ----------------------------------------------- colour map for values ---

bool custom_color_map_is_selected(py::object self) {
    // Reads the mode afresh on each call, so outlet, code and validity follow the same choice
    // without a stored flag.
    return vb::eq(self.attr("mode").attr("value"), G("COLOR_MAP_BY_CUSTOM_DICT"));
}

// Names of the user's namespace that generated code can refer to and that
// hold a dictionary: plotly maps values to colours only through one. Code
// reads a name as Python does (NFKC: `ｍap` is `map`, `ﬁg` is `fig`), so a
// name that Python reads as another one would draw what that one holds: only
// names that code reads as written are offered.
py::list dictionary_variable_names(py::object symbols) {
    // Keeps the order of the namespace. With colors = {'a': 'red'}, df = a frame, Out = {1: 2} and
    // x = 3, the result is just colors: df and x are not dictionaries, and Out is skipped by name.
    py::list names;
    py::object reads_as_written = vb::attr("vireolib.helper.names", "reads_as_written");
    // Walks over a copy of the items, because the loop calls back into Python and a dictionary
    // that changes size while it is iterated raises an error.
    for (py::handle item : vb::list_copy(symbols.attr("items")())) {
        py::object key = py::reinterpret_borrow<py::object>(item)[py::int_(0)];
        py::object value = py::reinterpret_borrow<py::object>(item)[py::int_(1)];
        if (!vb::truthy(reads_as_written(key))) continue;
        // Subclasses of dict pass this test too, for example an OrderedDict or a defaultdict.
        if (!py::isinstance<py::dict>(value)) continue;
        // IPython's table of results (Out, _oh) and the interpreter's own
        // names (__builtins__) are dictionaries that hold no colours
        if (vb::eq(key, py::str("Out")) || vb::eq(key, py::str("_oh")) ||
            vb::truthy(key.attr("startswith")("__")))
            continue;
        names.append(key);
    }
    return names;
}

void color_map_init(py::object self) {
    std::string eight(8, ' ');
    std::string usage = "\n" + eight + "E.g. set the color <i>red</i> to value <i>male</i> in column <i>Gender</i><br>\n" +
                        eight + "This requires that you added the <b>Color</b> property and selected a column\n" +
                        eight;
    self.attr("usage_info") = G("notification")(py::str(usage));
    self.attr("mode") = G("Singleselect")(
        "options"_a = py::list(py::make_tuple(G("COLOR_MAP_BY_CUSTOM_DICT"), G("COLOR_MAP_BY_VARIABLE"))),
        "value"_a = G("COLOR_MAP_BY_CUSTOM_DICT"), "placeholder"_a = "Select mode", "width"_a = "xl",
        "on_change"_a = method_handler(self, "_user_changed_the_mode"));
    py::object outlet = ipyw("VBox")();
    outlet.attr("add_class")("vireolib-overflow-visible");
    self.attr("mode_outlet") = outlet;
    self.attr("variable_info") = ipyw("HTML")("value"_a = "Choose a variable that contains a dictionary");
    // The variable names are collected once, when the block is created; drawing the block again
    // does not collect them anew.
    py::object symbols = self.attr("plot_creator").attr("framekeeper").attr("symbols");
    self.attr("variable") = G("Singleselect")("options"_a = dictionary_variable_names(symbols),
                                              "placeholder"_a = "Choose variable", "set_soft_value"_a = false,
                                              "width"_a = "xl", "on_change"_a = request_update_handler(self));
    // The keys are column values and the values are colours. Both sides use the same predicate,
    // which turns down the empty text that a newly added row starts with.
    self.attr("color_map") = G("DictInput")(
        "header"_a = ipyw("HTML")("value"_a = "Create color dictionary - press ENTER when done"),
        "item_class"_a = G("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
        "key_class"_a = G("Text"), "key_is_valid"_a = text_is_not_empty_predicate(),
        "key_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Column value", "width"_a = "lg",
                                  "on_submit"_a = request_update_handler(self)),
        "value_class"_a = G("Text"), "value_is_valid"_a = text_is_not_empty_predicate(),
        "value_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Color e.g. #228b22 or green", "width"_a = "lg",
                                    "on_submit"_a = request_update_handler(self)));
}

void color_map_render(py::object self) {
    self.attr("set_content")(self.attr("usage_info"), self.attr("mode"), self.attr("mode_outlet"));
    // As with the colour theme, the outlet is empty until this call fills it for the selected
    // mode.
    self.attr("_update_mode_outlet")();
}

void color_map_update_outlet(py::object self) {
    // A new list for each swap. The variable mode needs two children, the explanation above the
    // dropdown, while the dictionary input brings its own header.
    py::list children;
    if (vb::truthy(self.attr("_custom_color_map_is_selected")())) {
        children.append(self.attr("color_map"));
    } else {
        children.append(self.attr("variable_info"));
        children.append(self.attr("variable"));
    }
    self.attr("mode_outlet").attr("children") = children;
}

py::object color_map_code(py::object self) {
    bool custom = vb::truthy(self.attr("_custom_color_map_is_selected")());
    // The two modes reach the code in different forms. A typed dictionary is written out, as in
    // color_discrete_map={'male': 'red'}; a chosen variable my_colors is written as its bare name,
    // color_discrete_map=my_colors, so the generated code uses whatever that variable holds when
    // it runs.
    py::object value = custom ? self.attr("color_map").attr("value") : self.attr("variable").attr("value");
    return kwarg_code("color_discrete_map", value);
}

bool color_map_is_valid(py::object self) {
    // The typed dictionary is accepted in whatever state it is. The variable mode needs a choice,
    // because an unset dropdown would put None into the code.
    if (vb::truthy(self.attr("_custom_color_map_is_selected")())) return true;
    return !self.attr("variable").attr("value").is_none();
}

void define_color_map(py::module_& m) {
    // As with the theme texts, these serve as labels and as the values that
    // custom_color_map_is_selected compares, so they have to exist before an object of the class
    // is created.
    m.attr("COLOR_MAP_BY_CUSTOM_DICT") = py::str("Create custom dictionary");
    m.attr("COLOR_MAP_BY_VARIABLE") = py::str("Variable with dictionary");
    vb::ClassBuilder c(m, "ColorStyleForDiscreteValue", vb::bases(m.attr("Configuration")));
    c.doc("Fixed colours for individual values: a typed dictionary or a dictionary variable of the notebook.");
    c.attr("name", py::str("Color: style for *discrete* value"));
    c.attr("description", py::str("Set hex or CSS color for individual values (map)"));
    c.def("init_configuration", &color_map_init);
    c.def("render", &color_map_render);
    c.def("get_code", &color_map_code);
    c.def("is_valid", &color_map_is_valid);
    c.def("_custom_color_map_is_selected", &custom_color_map_is_selected);
    // The same function as in the colour theme; it works here because this class registers its own
    // _update_mode_outlet under the same name.
    c.def("_user_changed_the_mode", &changed_the_mode);
    c.def("_update_mode_outlet", &color_map_update_outlet);
    c.finish();
}

// --------------------------------------------------------- column labels ---

void define_column_labels(py::module_& m) {
    vb::ClassBuilder c(m, "FigureColumnLabels", vb::bases(m.attr("Configuration")));
    c.doc("Shows columns under other labels (the `labels` keyword).");
    c.attr("name", py::str("Figure: column labels"));
    c.attr("description", py::str("Rename column labels"));
    c.def("init_configuration", [](py::object self) {
        // Keys are the present column names and values the labels to show, so a row with sales and
        // Revenue gives labels={'sales': 'Revenue'}. Empty text is turned down on both sides by
        // the predicate.
        self.attr("labels") = G("DictInput")(
            "header"_a = ipyw("HTML")("value"_a = "Add new column names - press ENTER when done"),
            "item_class"_a = G("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
            "key_class"_a = G("Text"),
            "key_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Old column value", "width"_a = "lg",
                                      "on_submit"_a = request_update_handler(self)),
            "key_is_valid"_a = text_is_not_empty_predicate(), "value_class"_a = G("Text"),
            "value_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "New column name", "width"_a = "lg",
                                        "on_submit"_a = request_update_handler(self)),
            "value_is_valid"_a = text_is_not_empty_predicate());
    });
    c.def("render", [](py::object self) { self.attr("set_content")(self.attr("labels")); });
    c.def("get_code", [](py::object self) { return kwarg_code("labels", self.attr("labels").attr("value")); });
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

// ------------------------------------------- line-type and mark themes ---

struct ThemeSpec {
    // The class builders keep these pointers in lambdas that live as long as the class, so the
    // texts must be string literals or otherwise last for the whole run.
    const char* cls;
    const char* name;
    const char* description;
    // Name of the instance attribute that holds the input widget; init_configuration sets it, and
    // render and get_code read it.
    const char* attribute;
    // Keyword written into the generated code. It equals the attribute name in all four specs
    // below, but the two are used independently.
    const char* keyword;
    bool markers;  // MARKERS of the marker module, else the line dash styles
};

// The styles offered: the line dash styles, or the marker symbols that the
// current figure type draws (a 3D scatter draws only a few of them).
py::object style_options(py::handle self, bool markers) {
    // Line styles do not depend on the figure, so this path returns without asking the plot
    // creator.
    if (!markers) return G("PLOTLY_LINESTYLE_OPTIONS");
    py::object figure_type = self.attr("plot_creator").attr("get_figure_type")();
    // A figure type without a function attribute is passed on as None instead of raising an error
    // here.
    return G("plotly_marker_options").attr("markers_for")(vb::getattr(figure_type, "function", py::none()));
}

// Offers the marker symbols of the current figure type in every dropdown of
// the input (and in those it adds later); a chosen symbol that the figure type
// does not draw gives way to the first one it draws.
void offer_markers_of_figure_type(py::handle self, py::handle input, const char* kwargs_name,
                                  const char* item_widget) {
    py::object options = style_options(self, true);
    py::object kwargs = input.attr(kwargs_name);
    // Comparing with the stored options makes repeated drawings cheap: as long as the figure type
    // offers the same symbols, no dropdown is touched. It also means that the stored options and
    // those of the dropdowns must be changed together.
    if (vb::eq(kwargs.attr("get")("options"), options)) return;
    // Updates the arguments for items still to be created; the loop below then brings the existing
    // ones into line. Doing only one of the two would leave old and new rows with different
    // symbols.
    kwargs.attr("__setitem__")("options", options);
    for (py::handle item : input.attr("items")) {
        // In a list input the item is itself the dropdown, so no name is given. In a dictionary
        // input the item is a pair, and the name tells which of its widgets is the dropdown.
        py::object dropdown = item_widget ? item.attr(item_widget) : py::reinterpret_borrow<py::object>(item);
        dropdown.attr("options") = options;
    }
}

void define_theme(py::module_& m, const ThemeSpec& spec) {
    vb::ClassBuilder c(m, spec.cls, vb::bases(m.attr("Configuration")));
    c.attr("name", py::str(spec.name));
    c.attr("description", py::str(spec.description));
    // The fields are copied out because the lambdas outlive this call, while the spec is a
    // temporary that ends with it. Capturing the reference would leave them reading a dead object.
    const char* attribute = spec.attribute;
    const char* keyword = spec.keyword;
    bool markers = spec.markers;
    c.def("init_configuration", [attribute, markers](py::object self) {
        // These arguments are kept by the list input for its rows, which is why
        // offer_markers_of_figure_type can later change the options under the same "options" key.
        py::dict item_kwargs("options"_a = style_options(self, markers), "placeholder"_a = "Select style",
                             "set_soft_value"_a = true, "width"_a = "lg", "on_change"_a = request_update_handler(self));
        self.attr(attribute) = G("ListInput")("focus_after_init"_a = self.attr("focus_after_init"),
                                              "item_class"_a = G("Singleselect"),
                                              "item_is_valid"_a = always_true_predicate(),
                                              "item_kwargs"_a = item_kwargs);
    });
    c.def("render", [attribute, markers](py::object self) {
        // The figure type may have changed since the block was created, so the symbols are
        // refreshed before the input is shown. Line styles need no such step.
        if (markers) offer_markers_of_figure_type(self, self.attr(attribute), "item_kwargs", nullptr);
        self.attr("set_content")(self.attr(attribute));
    });
    c.def("get_code",
          [attribute, keyword](py::object self) { return kwarg_code(keyword, self.attr(attribute).attr("value")); });
    // Accepted even without an entry; an empty list is then written into the keyword like any
    // other value.
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

// The counterpart of define_theme for single values: the input is a dictionary from a typed column
// value to a style, so the code becomes, for example, line_dash_map={'male': 'dot'} instead of a
// sequence.
void define_style_for_value(py::module_& m, const ThemeSpec& spec) {
    vb::ClassBuilder c(m, spec.cls, vb::bases(m.attr("Configuration")));
    c.attr("name", py::str(spec.name));
    c.attr("description", py::str(spec.description));
    const char* attribute = spec.attribute;
    const char* keyword = spec.keyword;
    bool markers = spec.markers;
    c.def("init_configuration", [attribute, markers](py::object self) {
        self.attr(attribute) = G("DictInput")(
            "item_class"_a = G("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
            "key_class"_a = G("Text"), "key_is_valid"_a = text_is_not_empty_predicate(),
            "key_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Column value", "width"_a = "lg",
                                      "on_submit"_a = request_update_handler(self)),
            "value_class"_a = G("Singleselect"), "value_is_valid"_a = always_true_predicate(),
            "value_kwargs"_a = py::dict("options"_a = style_options(self, markers), "placeholder"_a = "Select style",
                                        "set_soft_value"_a = true, "width"_a = "lg",
                                        "on_change"_a = request_update_handler(self)));
    });
    c.def("render", [attribute, markers](py::object self) {
        // Here the dropdown sits inside a key and value pair, so both the argument set and the
        // widget are named differently than in define_theme.
        if (markers) offer_markers_of_figure_type(self, self.attr(attribute), "value_kwargs", "value_widget");
        self.attr("set_content")(self.attr(attribute));
    });
    c.def("get_code",
          [attribute, keyword](py::object self) { return kwarg_code(keyword, self.attr(attribute).attr("value")); });
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

// ------------------------------------------------------- category orders ---

void define_category_orders(py::module_& m) {
    vb::ClassBuilder c(m, "FigureCategoryOrders", vb::bases(m.attr("Configuration")));
    c.doc("Fixes the order of the values of columns (the `category_orders` keyword).");
    c.attr("name", py::str("Figure: category orders"));
    c.attr("description", py::str("Set *exact* order for column values e.g. in axis or legend"));
    c.def("init_configuration", [](py::object self) {
        // The arguments for the inner input: each column gets a list input of its own, whose rows
        // are text fields. The empty text is turned down at this inner level.
        py::dict value_kwargs(
            "add_button_text"_a = "add column value", "item_class"_a = G("Text"),
            "item_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Column value", "width"_a = "lg",
                                       "on_submit"_a = request_update_handler(self)),
            "item_is_valid"_a = text_is_not_empty_predicate());
        // Nests a list input in a dictionary input, so a column size with the rows S, M and L
        // gives category_orders={'size': ['S', 'M', 'L']}. The order of the rows is the order in
        // the plot. The outer level checks only the column name and accepts each list as it is.
        self.attr("category_orders") = G("DictInput")(
            "header"_a = ipyw("HTML")("value"_a = "Order for each column - press ENTER when done"),
            "item_class"_a = G("IndentationDictItem"), "add_button_text"_a = "add column",
            "focus_after_init"_a = self.attr("focus_after_init"), "key_class"_a = G("Text"),
            "key_kwargs"_a = py::dict("value"_a = "", "placeholder"_a = "Column name", "width"_a = "lg",
                                      "on_submit"_a = request_update_handler(self)),
            "key_is_valid"_a = text_is_not_empty_predicate(), "value_class"_a = G("ListInput"),
            "value_kwargs"_a = value_kwargs, "value_is_valid"_a = always_true_predicate());
    });
    c.def("render", [](py::object self) { self.attr("set_content")(self.attr("category_orders")); });
    c.def("get_code",
          [](py::object self) { return kwarg_code("category_orders", self.attr("category_orders").attr("value")); });
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

}  // namespace

// All classes here derive directly from Configuration, which must already be in the module. None
// is the base of another, so the calls do not depend on each other.
void define_themes(py::module_& m) {
    define_color_theme(m);
    // The fields are filled by position, and five of the six are texts, so swapping two of them
    // would still compile. The final flag chooses between line dash styles (false) and marker
    // symbols (true).
    define_theme(m, {"LineTypeTheme", "Line type: theme", "Set theme of styles (line dash sequence)",
                     "line_dash_sequence", "line_dash_sequence", false});
    define_theme(m, {"MarkTheme", "Mark: theme", "Set theme of styles (symbol sequence)", "symbol_sequence",
                     "symbol_sequence", true});
    define_color_map(m);
    define_style_for_value(m, {"LineTypeStyleForValue", "Line type: style for value",
                               "Set style for individual values (line_dash_map)", "line_dash_map", "line_dash_map",
                               false});
    define_style_for_value(m, {"MarkStyleForValue", "Mark: style for value",
                               "Set style for individual values (symbol_map)", "symbol_map", "symbol_map", true});
    define_column_labels(m);
    define_category_orders(m);
}

}  // namespace style
}  // namespace chartrig
