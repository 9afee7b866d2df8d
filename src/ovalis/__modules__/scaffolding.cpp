// Scaffolding of the exploration views: lazy tabs and accordions, the
// overview and glimpse entries, the glimpse table's statistics, toggle
// outputs and the grid preview.
#include "scaffolding.hpp"

#include <vector>

namespace ovalis {

namespace scaffolding {

// Reads the module's own dictionary instead of its attributes, so a name that is not bound yet
// stops the import with the NameError Python would raise for it. GlimpseTable's base class is
// looked up through here too.
py::object decorator(py::module_& m, const char* name) {
    py::dict d = m.attr("__dict__");
    if (!d.contains(name)) vb::raise(vb::builtin("NameError"), std::string("name '") + name + "' is not defined");
    return d[name];
}

// The decorators come innermost first: {"embeddable_plain_blocking", "high_level_function"} binds
// high_level_function(embeddable_plain_blocking(fn)). All of them are found before one is applied,
// so a missing name leaves `name` unbound rather than half wrapped.
py::object bind(py::module_& m, const char* name, py::object fn, std::initializer_list<const char*> decorators) {
    std::vector<py::object> found;
    for (const char* d : decorators) found.push_back(py::none());
    // look up outermost first, as a decorator list is evaluated
    size_t i = decorators.size();
    // Walks the list backwards but stores each decorator at its own index: with two, the outermost
    // is looked up first and lands in found[1], the innermost in found[0]. The loop below can then
    // apply them front to back.
    for (auto it = std::rbegin(decorators); it != std::rend(decorators); ++it) found[--i] = decorator(m, *it);
    for (py::object& d : found) fn = d(fn);
    m.attr(name) = fn;
    return fn;
}

py::object W(const char* name) { return G("widgets").attr(name); }

// A str comes back as the same object; any other value goes through the shared label writer, so
// callers can join the result to other text.
py::object text(py::handle value) {
    if (py::isinstance<py::str>(value)) return py::reinterpret_borrow<py::object>(value);
    return label_text(value);
}

// Python's own `+`, so text joins and numbers add. Borrowing takes a new reference, which leaves
// the caller's handles valid.
py::object add(py::handle a, py::handle b) {
    return py::reinterpret_borrow<py::object>(a) + py::reinterpret_borrow<py::object>(b);
}

namespace {

// ------------------------------------------------------------ lazy tabs ---

py::object lazy_accordion(py::object contents, py::kwargs kwargs) {
    // The flag is fixed here, so a caller who also passes render_first_content gets a TypeError
    // for a repeated keyword. lazy_collection is bound by a later step of the module init, which
    // works because it is looked up at call time.
    return G("lazy_collection")(W("Accordion"), contents, "render_first_content"_a = false, **kwargs);
}

// render_first_content is a named parameter here, so it never lands in kwargs and cannot clash
// with the keyword passed on.
py::object lazy_tabs(py::object contents, py::object render_first_content, py::kwargs kwargs) {
    return G("lazy_collection")(W("Tab"), contents, "render_first_content"_a = render_first_content, **kwargs);
}

// ------------------------------------------------------------- overview ---

py::dict page(const char* title, py::object content) {
    py::dict record;
    record["title"] = title;
    record["content"] = content;
    return record;
}

py::object overview(py::object df, py::object with_preview, py::object target, py::kwargs kwargs) {
    (void)with_preview;
    py::object hint = G("get_function_hint")(add(add(py::str("vro.plot("), G("DF_OLD")), py::str(")")), **kwargs);
    py::object lazy = G("new_lazy_widget_decorator");
    py::list pages;
    // The function and its arguments are handed over separately instead of a finished view, so
    // building the page list computes none of the three views. The names themselves are looked up
    // right here and must be bound by the time overview is called.
    pages.append(page("Glimpse", lazy(G("glimpse"), df, **kwargs)));
    pages.append(page("Predictor patterns", lazy(G("patterns"), df, **kwargs)));
    // Only this page receives `target`; the other two get the frame and the shared options.
    pages.append(page("Correlation Matrix", lazy(G("correlations"), df, target, **kwargs)));
    py::object tabs = G("lazy_tabs")(pages, **kwargs);
    return py::make_tuple(hint, tabs);
}

// -------------------------------------------------------------- glimpse ---

// The reducer's render callback: a new glimpse table of the chosen columns
// (their labels and positions: a label may name several columns).
py::object glimpse_table_of(py::object df, py::dict kwargs, py::object df_column_indices,
                            py::object df_column_positions) {
    // Each call builds a fresh table. `df` and `kwargs` are bound in advance by glimpse, the last
    // two arguments come from the reducer; kwargs must not repeat either of them, or the call
    // raises a TypeError.
    return G("GlimpseTable")(df, "df_column_indices"_a = df_column_indices,
                             "df_column_positions"_a = df_column_positions, **kwargs);
}

// Fills the given outlet and returns that same object. Although the parameter defaults to None, a
// widget must have been supplied by the time this body runs, because its children are set at the
// end.
py::object glimpse(py::object df, py::object outlet, py::object loading, py::kwargs kwargs) {
    (void)loading;
    py::object hint =
        G("get_function_hint")(add(add(py::str("vro.glimpse("), G("DF_OLD")), py::str(")")), **kwargs);
    py::object spacer = G("VSpace")("md");
    py::tuple shape = df.attr("shape");
    // The format groups thousands: a shape of (1234567, 12) reads "1,234,567 rows and 12 columns".
    py::object heading = py::str("<h4>{:,} rows and {:,} columns</h4>").attr("format")(shape[0], shape[1]);
    py::object size_line = W("HTML")(heading);
    py::cpp_function render(&glimpse_table_of, py::name("glimpse_table_of"), py::arg("df"), py::arg("kwargs"),
                            py::arg("df_column_indices"), py::arg("df_column_positions"));
    // The options are bound as one positional dict, not unpacked, which keeps them apart from the
    // column arguments that the reducer adds; glimpse_table_of unpacks them later.
    py::object on_render = vb::partial_of(render, df, py::dict(kwargs));
    py::object table = G("ColumnsReducer")("df"_a = df, "max_columns"_a = 100, "on_render"_a = on_render,
                                           "with_positions"_a = true, **kwargs);
    py::object note = G("notification")("Click on a row for column details.", "type"_a = "info");
    py::list children;
    // The one spacer widget is listed twice, above and below the table; ipywidgets draws a
    // separate view for each place.
    for (py::object w : {hint, size_line, spacer, table, spacer, note}) children.append(w);
    outlet.attr("children") = children;
    return outlet;
}

// ------------------------------------------------------- glimpse table ---

py::object glimpse_missings(py::object self, py::object df, py::object column) {
    (void)self;
    py::object rows = py::tuple(df.attr("shape"))[0];
    // A label carried by one column gives a single number here: 3 missing entries in 12 rows
    // return (3, 25.0), the count first and the percentage second.
    py::object count = column_of(df, column).attr("isnull")().attr("sum")();
    return py::make_tuple(count, (count / rows) * py::int_(100));
}

// The entries of an object column as texts (lists and dictionaries become
// countable; bytes their repr), a missing entry as the text of its marker
// (None, nan, NaT, <NA>): pandas 2 writes those so, pandas 3 keeps them
// missing.
py::object object_texts(py::object series) {
    py::object texts = vb::attr("vireolib._texts", "as_texts")(series).attr("to_numpy")("dtype"_a = "object");
    // The mask comes from the original series, not from its texts, because a missing entry may
    // already have become an ordinary string there.
    py::object missing = series.attr("isna")().attr("to_numpy")("dtype"_a = "bool");
    if (!vb::truthy(missing.attr("any")())) return texts;
    // numpy's texts of objects are their str()
    py::object entries = series.attr("to_numpy")("dtype"_a = "object");
    // The same mask picks the places on both sides, so entries stay aligned. None and nan become
    // different texts and count as two values, while a missing None and the string "None" count as
    // one.
    texts.attr("__setitem__")(missing, entries.attr("__getitem__")(missing).attr("astype")(vb::builtin("str")));
    return texts;
}

py::object glimpse_uniques(py::object self, py::object df, py::object column) {
    (void)self;
    // The row count is the divisor of the percentage below, so the frame needs at least one row.
    py::object rows = py::tuple(df.attr("shape"))[0];
    py::object series = column_of(df, column);
    // How missing entries count depends on the dtype. Text columns count them as one value, so
    // "a", missing, "a" gives 2. Other non-object columns leave them out, so 1.0, NaN, 1.0 gives
    // 1. Object columns count each kind of marker by its text, and go through texts because lists
    // and dictionaries cannot be hashed.
    py::object count;
    // pandas 3's text columns (as the user's frame holds them: the views
    // hold other texts of pyarrow so too): missing values count as one value
    if (vb::eq(G("given_dtype")(df, column), py::str("str")))
        count = series.attr("nunique")("dropna"_a = false);
    else if (py::object(series.attr("dtype")).not_equal(py::str("object")))
        count = series.attr("nunique")();
    else
        count = py::int_(py::len(vb::attr("pandas", "unique")(object_texts(series))));
    return py::make_tuple(count, (count / rows) * py::int_(100));
}

// --------------------------------------------------------- toggle output ---

void toggle_click_button(py::object deactive_description, py::object deactive_callback,
                         py::object active_description, py::object active_callback, py::object button) {
    // The button's text is the only record of the state. "Deactive" names the closed state, so
    // deactive_callback is what runs when a closed view is clicked: it opens the details.
    if (vb::eq(button.attr("description"), deactive_description)) {
        // The text changes only after the callback returns. If the callback raises, the button
        // keeps its text and the next click tries the same action again.
        deactive_callback();
        button.attr("description") = active_description;
    } else {
        active_callback();
        button.attr("description") = deactive_description;
    }
}

py::object toggle_create_activatable_button(py::object style, py::object deactive_description,
                                            py::object deactive_callback, py::object active_description,
                                            py::object active_callback) {
    py::cpp_function click(&toggle_click_button, py::name("click_button"));
    // Four arguments are bound here; the fifth, the button itself, is supplied by the click.
    py::object on_click =
        vb::partial_of(click, deactive_description, deactive_callback, active_description, active_callback);
    // The button must start with the deactive text, since click_button compares against it to
    // decide that the first click opens.
    return G("Button")("description"_a = deactive_description, "style"_a = style, "icon"_a = "search",
                       "layout"_a = W("Layout")("width"_a = "200px"), "on_click"_a = on_click);
}

// The outlet is put in the box before the callback runs, so whatever the callback draws there
// appears in a box already on display. The callback runs on the first successful opening only.
void toggle_open_details(py::object outlet, py::object callback, py::list already_loaded,
                         py::object toggable_outlet) {
    py::list children;
    children.append(outlet);
    toggable_outlet.attr("children") = children;
    if (vb::truthy(already_loaded[0])) return;
    callback();
    // Set after the callback, so one that raised runs again at the next opening. The flag sits in
    // a one-element list because the partial passes the same list object to every click, and a
    // plain bool could not carry the change over.
    already_loaded[0] = py::bool_(true);
}

// Only empties the box. The outlet stays alive in the partial of open_details, so reopening shows
// its content without loading it again.
void toggle_close_details(py::object toggable_outlet) { toggable_outlet.attr("children") = py::list(); }

py::object create_toggle_output(py::object button_name, py::object lazy_widget_old, py::object style,
                                py::kwargs kwargs) {
    (void)kwargs;
    // Accepts any iterable of exactly two items, the outlet and the callback that fills it. Other
    // lengths raise the ValueError of Python's own unpacking; one item ends in "got 1".
    py::list items = vb::list_copy(lazy_widget_old);
    if (py::len(items) > 2) vb::raise(vb::builtin("ValueError"), "too many values to unpack (expected 2)");
    if (py::len(items) < 2)
        vb::raise(vb::builtin("ValueError"),
                  "not enough values to unpack (expected 2, got " + std::to_string(py::len(items)) + ")");
    py::object outlet = items[0];
    py::object callback = items[1];
    py::list already_loaded;
    already_loaded.append(py::bool_(false));
    // Starts empty, so nothing of the details shows before the first click. Both partials hold
    // this same box.
    py::object toggable_outlet = W("HBox")(py::list());
    py::object open_details = vb::partial_of(
        py::cpp_function(&toggle_open_details, py::name("open_details")), outlet, callback, already_loaded,
        toggable_outlet);
    py::object close_details =
        vb::partial_of(py::cpp_function(&toggle_close_details, py::name("close_details")), toggable_outlet);
    py::object name = text(button_name);
    py::object button = toggle_create_activatable_button(style, add(py::str("show "), name), open_details,
                                                         add(py::str("hide "), name), close_details);
    // The button and the box are returned separately, so the caller decides where each goes.
    return py::make_tuple(button, toggable_outlet);
}

// ---------------------------------------------------------- grid preview ---

py::object qgrid_widget(py::object df, py::object show_rows, py::kwargs kwargs) {
    (void)kwargs;
    // Without a given height, small frames show all their rows and larger ones ten: 3 rows make 5
    // visible lines after the addition below, 500 rows make 12. A given show_rows is not capped.
    if (show_rows.is_none()) show_rows = vb::builtin("min")(vb::len(df), 10);
    py::object visible = add(show_rows, py::int_(2));
    py::dict options;
    options["forceFitColumns"] = false;
    options["editable"] = true;
    options["enableColumnReorder"] = true;
    // Equal minimum and maximum fix the grid's height.
    options["minVisibleRows"] = visible;
    options["maxVisibleRows"] = visible;
    return G("ipylattice").attr("show_grid")(df, "show_toolbar"_a = false, "grid_options"_a = options);
}

py::object preview(py::object df, py::kwargs kwargs) {
    (void)kwargs;
    return G("qgrid_widget")(df);
}

// `df` with the columns at the positions `top_positions` first (in that
// order, each once), then the others in their order, taken by position: a
// label is never looked up (0 reads as False, NaN equals no label, pandas 3
// reads None in a list as NaN, [False] is a mask of one row).
py::object change_df_column_order(py::object df, py::object top_positions, py::kwargs kwargs) {
    (void)kwargs;
    Py_ssize_t n = py::len(df.attr("columns"));
    std::vector<bool> taken(static_cast<size_t>(n), false);
    py::list order;
    // Positions that are negative, past the end or repeated are skipped without an error; a
    // negative one does not count from the end. With four columns, [2, 0, 2, 7] leaves 2, 0 here,
    // and the loop below completes it to 2, 0, 1, 3.
    for (py::handle p : top_positions) {
        Py_ssize_t at = py::cast<Py_ssize_t>(p);
        if (at < 0 || at >= n || taken[static_cast<size_t>(at)]) continue;
        taken[static_cast<size_t>(at)] = true;
        order.append(py::int_(at));
    }
    for (Py_ssize_t at = 0; at < n; ++at)
        if (!taken[static_cast<size_t>(at)]) order.append(py::int_(at));
    // Selects all rows and the columns in `order`, which holds every position exactly once, so no
    // column is lost or doubled. The result is a new frame; `df` keeps its order.
    return df.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()), order)];
}

}  // namespace

void define_lazy_collections(py::module_& m) {
    bind(m, "lazy_accordion", fn(m, "lazy_accordion", &lazy_accordion, py::arg("contents")), {});
    bind(m, "lazy_tabs",
         fn(m, "lazy_tabs", &lazy_tabs, py::arg("contents"), py::arg("render_first_content") = true), {});
}

void define_entries(py::module_& m) {
    bind(m, "overview",
         fn(m, "overview", &overview, py::arg("df"), py::arg("with_preview") = false,
            py::arg("target") = py::none()),
         {"embeddable_plain_blocking", "high_level_function"});
}

void define_glimpse_table(py::module_& m) {
    vb::ClassBuilder c(m, "GlimpseTable", vb::bases(decorator(m, "AsyncEmbeddable")));
    c.doc("\n    Create a glimpse on a dataset, typically containin column names, data types, number of missings\n"
          "    and number of unique values.\n    ");
    c.def("missings", &glimpse_missings, py::arg("self"), py::arg("df"), py::arg("column"));
    c.def("uniques", &glimpse_uniques, py::arg("self"), py::arg("df"), py::arg("column"));
    // the builder lives with the column summaries (summaries*.cpp)
    c.def("init_embeddable", &glimpse_table_init_embeddable, py::arg("self"), py::arg("df"), py::arg("df_column_indices"),
          py::arg("framekeeper") = py::none(), py::arg("parent_tabs") = py::none(),
          py::arg("df_column_positions") = py::none());
    c.finish();

    // catch_empty_df wraps the outlet decorator, so it is entered before glimpse's body. Keep this
    // order when adding a decorator, as the list runs from the inside out.
    bind(m, "glimpse",
         fn(m, "glimpse", &glimpse, py::arg("df"), py::arg("outlet") = py::none(), py::arg("loading") = py::none()),
         {"embeddable_with_outlet_async", "catch_empty_df", "user_exposed_function", "high_level_function"});
}

void define_preview(py::module_& m) {
    // preview is bound before the qgrid_widget it calls, which is fine because it looks that name
    // up when called.
    bind(m, "preview", fn(m, "preview", &preview, py::arg("df")), {"embeddable_plain_async", "high_level_function"});
    bind(m, "qgrid_widget", fn(m, "qgrid_widget", &qgrid_widget, py::arg("df"), py::arg("show_rows") = py::none()),
         {});
}

void define_toggle_output(py::module_& m) {
    bind(m, "change_df_column_order",
         fn(m, "change_df_column_order", &change_df_column_order, py::arg("df"), py::arg("top_positions")), {});
    bind(m, "create_toggle_output",
         fn(m, "create_toggle_output", &create_toggle_output, py::arg("button_name"), py::arg("lazy_widget_old"),
            py::arg("style") = "secondary"),
         {});
}

}  // namespace scaffolding

// Must run after the imports are bound: decorators and base classes are looked up immediately
// while these steps run. Functions that the views call are looked up later, at call time, so those
// may be bound by a later step.
void define_scaffolding(py::module_& m) {
    using namespace scaffolding;
    define_lazy_collections(m);
    define_entries(m);
    define_missing_values(m);  // missing_values_count first, then the views further down
    define_glimpse_table(m);
    define_preview(m);
    define_numeric_distribution(m);
    define_column_summary_entries(m);
    define_datetime_distribution(m);
    define_columns_list(m);
    define_over_time(m);
    define_toggle_output(m);
}

}  // namespace ovalis
