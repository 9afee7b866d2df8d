// Wrangler: the search options catalogue, the plugin entries, the search
// box's selection handler and the buttons that open views.
#include "wrangler.hpp"

namespace wr {

namespace {

using namespace pybind11::literals;

// One fixed entry of the search box. search_options turns it into a dict by looking up `value` as
// an attribute of vireolib.transformations, so a name that does not exist there raises and no list
// is returned at all.
struct Row {
    const char* label;  // nullptr: the class's `modal_title`
    const char* description;
    const char* value;  // class name in vireolib.transformations
};

// The fixed transformation entries, in the order of the search box.
const Row kTransformations[] = {
    {"Select or drop columns", "Select/delete one or multiple columns", "SelectColumns"},
    {"Filter rows", "Select/delete rows based on a condition", "FilterTransformer"},
    {"Sort rows", "Sort rows based on values in one or more columns", "SortTransformer"},
    {"Group by and aggregate (default)",
     "Group rows by columns and calculate MULTIPLE aggregations (no renaming possible)", "GroupbyWithMultiselect"},
    {"Group by and aggregate (with renaming)",
     "Group rows by columns and calculate a SINGLE aggregation that can be named", "GroupbyWithRename"},
    {"Join / Merge dataframes", "Add columns from another dataframe based on keys", "JoinTransformation"},
    {"Change column data type", "Change the data type of a single column", "Kindshift"},
    {"Clean column names", "Cleans the column names (make them lower case / snake_case, remove punctuation, etc.)",
     "CleanColumnNames"},
    {nullptr, "Change the data type of a single column to integer", "ToIntegerTransformer"},
    {nullptr, "Change the data type of a single column to unsigned integer", "ToUnsignedIntegerTransformer"},
    {nullptr, "Change the data type of a single column to float", "ToFloatTransformer"},
    {nullptr, "Change the data type of a single column to text/string", "ToStringTransformer"},
    {nullptr, "Change the data type of a single column to dtype Object", "ToObjectTransformer"},
    {nullptr, "Change the data type of a single column to datetime", "ToDatetimeTransformer"},
    {nullptr, "Change the data type of a single column to timedelta", "ToTimedeltaTransformer"},
    {nullptr, "Change the data type of a single column to category", "ToCategoryTransformer"},
    {nullptr, "Change the data type of a single column to boolean", "ToBoolTransformer"},
    {"Rename columns", "Rename one or more columns", "RenameMultipleColumnsTransformation"},
    {"Find and replace (global)", "Substitute *exact* cell values in one or all columns",
     "ReplaceValueTransformation"},
    {"Conditional replace (if else logic)", "Update column values based on boolean condition",
     "SetValuesTransformation"},
    {"Change datetime frequency",
     "EITHER expand timeseries column and fill it with values OR group by and calculate aggregations (also known "
     "as: resample or expand grid). E.g. based on year, quarter, month, week, weekday, day, hour, minute, second "
     "calculate forward fill, backward fill, interpolation and more.",
     "ChangeDatetimeFrequency"},
    {"Extract datetime property",
     "Create new column and get properties like year, quarter, month, week, weekday, day, hour, minute, second or "
     "timestamp from a datetime column",
     "DatetimeAttributesTransformer"},
    {"Move column(s)",
     "Change the order of one or multiple columns e.g. to the start/end of the dataframe or before/after another "
     "column.",
     "MoveColumns"},
    {"Bin column",
     "Form discrete categories from a numeric column e.g. fixed number of bins, fixed intervals, named intervals "
     "or quantile binning",
     "BinColumn"},
    {"Concatenate", "Concatenate (union / stack) multiple dataframes vertically or horizontally", "Concat"},
    {"Pivot/Spread", "Reshape the dataframe from long to wide format", "PivotTransformation"},
    {"Unpivot/Melt", "Reshape the dataframe from wide to long format", "MeltTransformation"},
    {"OneHotEncoder", "Create a column for each unique value indicating its presence or absence",
     "OneHotEncoderTransformation"},
    {"LabelEncoder", "Turn a categoric column into numeric integer codes (factorize)", "LabelEncoder"},
    {"Copy Dataframe", "Create a copy of an existing dataframe", "CopyDataframe"},
    {"Copy Column", "Create a copy of an existing column", "CopyColumn"},
    {"Drop missing values", "Remove rows with missing values (NAs) in one or more columns", "DropNaTransformation"},
    {"Drop/Remove duplicates", "Remove duplicated rows in a dataframe, i.e. only keep distinct rows",
     "DropDuplicatesTransformer"},
    {"Find and replace missing values", "Fill / Impute missing values (NAs) in one or more columns",
     "ReplaceMissingValues"},
    {"New column formula", "Create a new column from a formula e.g. math expression", "ColumnFormulaTransformation"},
    {"Add Python Code", "Add custom Python code as a transformation", "Freeform"},
};

// Returns a new dict on each call, so callers can add an "outlet" key without touching other
// entries. An entry without that key opens in the side window.
py::dict record(py::object label, py::object description, py::object value) {
    py::dict r;
    r["label"] = label;
    r["description"] = description;
    r["value"] = value;
    return r;
}

// The names that "plugins.hide_search_options" hides.  One text counts as
// one name (a membership test on a text would match substrings).
py::object hidden_names() {
    // Read anew for each list, so a changed option applies the next time the entries are built.
    py::object hidden = G("get_option")("plugins.hide_search_options");
    if (hidden.is_none()) return py::tuple();
    if (py::isinstance<py::str>(hidden)) return py::make_tuple(hidden);
    return hidden;
}

// The entries of the search box; with `later`, the views as stand-ins that
// load them when first chosen (what the interface's own box holds), else as
// their classes.
py::list search_options(py::object self, bool later) {
    // Builds the list in display order: fixed transformations, plugins, then views. Hidden names
    // are filtered out at the end, so the filter covers plugins and views as well.
    py::object transformations = vb::import("vireolib.transformations");
    py::list options;
    for (const Row& row : kTransformations) {
        py::object cls = transformations.attr(row.value);
        // Entries with a null label take the title from the class itself, which keeps the search
        // box and the opened form under the same name.
        py::object label = row.label ? py::object(py::str(row.label)) : cls.attr("modal_title");
        options.append(record(label, py::str(row.description), cls));
    }
    // Called through self, so a subclass that overrides get_plugins changes these entries too.
    for (py::handle plugin_record : self.attr("get_plugins")()) options.append(plugin_record);

    py::object views = vb::import("vireolib.views");
    struct ViewRow {
        const char* label;
        const char* description;
        py::object value;
        const char* outlet;
    };
    auto view = [later](const char* module, const char* name) {
        py::object stand_in = named_later(module, name);
        return later ? stand_in : py::object(stand_in.attr("named")());
    };
    const ViewRow view_rows[] = {
        {"Explore DataFrame", "Best practice analyses for data exploration and visualization",
         view(kModule, "DfVisualization"), "parent_tabs"},
        {"Plot creator", "Visualize your data by creating custom plotly figures", view(kModule, "PlotCreator"),
         "parent_tabs"},
        {"Pivot table", "Nothing more to say...", view("vireolib.views", "Quadrille"), "parent_tabs"},
        {"Not found what you're looking for?", "Let us know so that we can build it for you!",
         views.attr("RequestFeature"), "side_window_outlet"},
    };
    // The outlets are read from self here, so parent_tabs and side_window_outlet must already
    // exist; render creates the side window before it asks for the entries.
    for (const ViewRow& row : view_rows) {
        py::dict r = record(py::str(row.label), py::str(row.description), row.value);
        r["outlet"] = self.attr(row.outlet);
        options.append(r);
    }

    py::object hidden = hidden_names();
    py::list shown;
    for (py::handle option : options) {
        py::object name = option["value"].attr("__name__");
        if (!hidden.contains(name)) shown.append(option);
    }
    return shown;
}

py::list get_search_options(py::object self) { return search_options(self, false); }

py::list get_plugins(py::object self) {
    // This import must come before the get_plugins calls below, or the shipped plugins would be
    // absent from the first list.
    vb::import("vireolib.transformation_plugins");  // registers the shipped plugins
    py::object plugins = vb::import("vireolib.plugins");
    py::list records;
    for (py::handle cls : plugins.attr("TransformationPlugin").attr("get_plugins")()) {
        // The loop yields a borrowed handle, while the record needs an owning reference to the
        // class.
        records.append(record(cls.attr("name"), cls.attr("description"), py::reinterpret_borrow<py::object>(cls)));
    }
    for (py::handle cls : plugins.attr("ViewPlugin").attr("get_plugins")()) {
        py::dict r = record(cls.attr("name"), cls.attr("description"), py::reinterpret_borrow<py::object>(cls));
        // View plugins open as tabs; the transformation plugins above get no outlet and so fall
        // back to the side window.
        r["outlet"] = self.attr("parent_tabs");
        records.append(r);
    }
    return records;
}

// The error of a choice that cannot open (a VireolibError), shown in the
// side window under the entry's label.
void show_opening_error(py::object self, py::object label, py::object exception) {
    py::object side = self.attr("side_window_outlet");
    side.attr("show_view")(py::none());
    side.attr("set_title")(label);
    side.attr("set_content")(
        vb::attr("vireolib.helper.windowry", "_create_notification_from_vireoliberror")(exception));
    // Shown last, when the title and the notification are already in place.
    side.attr("show")();
}

// Runs in three stages: find the outlet of the chosen class and open its view while capturing any
// exception, empty the box, then deal with the captured failure. Raising straight away would skip
// the emptying.
void show_search_result(py::object self, py::object search_widget) {
    py::object value = search_widget.attr("value");
    // An empty box has nothing to open. If the reset below triggers this handler again, that call
    // ends here.
    if (!vb::truthy(value)) return;
    py::object chosen = value[py::int_(0)];
    // Declared outside the lambda, which captures it by reference, so the label found before a
    // failure is still available for the error display.
    py::object label = py::none();
    py::object failure = vb::capture_exception([&] {
        py::list outlets;
        for (py::handle option : self.attr("search_options")) {
            // Several records may offer the same class, for example a plugin listed twice; the
            // first match decides both the label and the outlet.
            if (!vb::eq(option["value"], chosen)) continue;
            py::dict record = py::reinterpret_borrow<py::dict>(option);
            if (label.is_none()) label = record["label"];
            outlets.append(record.contains("outlet") ? py::object(record["outlet"])
                                                     : py::object(self.attr("side_window_outlet")));
        }
        py::object outlet = outlets[py::int_(0)];  // IndexError when no record offers the class
        // Reached only after a matching record was found, so an error raised by the view comes
        // with that record's label.
        py::object view =
            chosen("framekeeper"_a = self.attr("framekeeper"), "parent_tabs"_a = self.attr("parent_tabs"));
        // Rendering is inside the capture too, so a view that fails while drawing itself is
        // handled like one that fails on construction.
        view.attr("render_in")(outlet);
    });
    // The box is emptied in every case: a choice left selected would stay the
    // first element of every later choice and fail again.
    search_widget.attr("value") = py::list();
    if (failure.is_none()) return;
    // Only a VireolibError becomes a notification. Anything else, including the IndexError of an
    // unmatched choice, is raised again for the caller.
    if (!vb::isinstance(failure, vb::attr("vireolib.helper.error", "VireolibError"))) vb::raise_instance(failure);
    show_opening_error(self, label, failure);
}

// The first three arguments are bound by make_button and the click supplies the button, which is
// unused. Unlike the search handler, it captures nothing, so an exception from the view reaches
// whoever called the click handler.
void open_viewable(py::object self, py::object viewable, py::object outlet, py::object /*button*/) {
    py::object view =
        viewable("framekeeper"_a = self.attr("framekeeper"), "parent_tabs"_a = self.attr("parent_tabs"));
    view.attr("render_in")(outlet);
}

py::object make_button(py::object self, py::object description, py::object viewable, py::object outlet,
                       py::object style) {
    // The default outlet is resolved when the button is made, not when it is clicked, so
    // side_window_outlet must exist by then unless an outlet is passed.
    if (outlet.is_none()) outlet = self.attr("side_window_outlet");
    py::cpp_function open(&open_viewable, py::name("open_viewable"));
    py::object on_click = vb::partial_of(open, self, viewable, outlet);
    return G("Button")("description"_a = description, "style"_a = style, "on_click"_a = on_click);
}

}  // namespace

// Chooses between a subclass's own catalogue and the built-in one with views that load later.
py::object shown_search_options(py::object self) {
    // a subclass's own entries as it gives them
    py::object own = py::type::of(self).attr("get_search_options");
    // Looking the method up on the type gives the plain function, which can be compared by
    // identity; a bound method is a new object on each access. An inherited method is the same
    // function, so only a real override takes this branch.
    if (!own.is(vb::attr(kModule, "Wrangler").attr("get_search_options"))) return self.attr("get_search_options")();
    return search_options(self, true);
}

// The wrangler comes first so that render can bind it with a partial, which leaves the search
// widget as the one argument the box passes on a change.
py::object show_search_result_function() {
    return py::cpp_function(&show_search_result, py::name("show_search_result"), py::arg("wrangler"),
                            py::arg("search_widget"));
}

void add_wrangler_search(vb::ClassBuilder& c) {
    c.def("get_search_options", &get_search_options);
    c.def("get_plugins", &get_plugins);
    // The defaults give a secondary button that opens in the side window; render overrides the
    // outlet for both of its buttons, and the style for the exploration one.
    c.def("make_button", &make_button, py::arg("self"), py::arg("description"), py::arg("viewable"),
          py::arg("outlet") = py::none(), py::arg("style") = "secondary");
}

}  // namespace wr
