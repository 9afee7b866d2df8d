// Quadrille: generating the pivot code from the properties, evaluating it in
// the background (newer requests supersede older ones through the view's
// render counter) and showing the code with its copy and show/hide buttons.
#include "quadrille.hpp"

namespace quadrille {

static py::object join_fragments(py::list items, const char* kind) {
    py::list fragments;
    for (auto item : items) {
        if (vb::truthy(item.attr(kind)())) fragments.append(item.attr("get_code")());
    }
    return py::str("").attr("join")(fragments);
}

// The first valid item of the property class `name`, or None.
static py::object valid_item(py::list valid, const char* name) {
    for (auto item : valid) {
        if (vb::isinstance(item, g(name))) return py::reinterpret_borrow<py::object>(item);
    }
    return py::none();
}

static bool counts_sizes(py::list valid) {
    py::object aggregation = valid_item(valid, "AggFunc_AggregationFunction");
    return !aggregation.is_none() && vb::eq(aggregation.attr("dropdown").attr("value"), py::str("size"));
}

static bool with_margins(py::list valid) {
    py::object margins = valid_item(valid, "Margins");
    return !margins.is_none() && vb::truthy(margins.attr("dropdown").attr("value"));
}

// whether the properties add margins that leave out the rows with a missing
// value (pandas' dropna, unless the user keeps them)
static bool margins_drop_missings(py::list valid) {
    if (!with_margins(valid)) return false;
    py::object dropna = valid_item(valid, "Dropna");
    return dropna.is_none() || vb::truthy(dropna.attr("dropdown").attr("value"));
}

// The labels of the chosen rows and columns as code, each once.
static py::list key_codes(py::list valid, bool rows_only = false) {
    py::list keys;
    for (auto item : valid) {
        if (!vb::isinstance(item, rows_only ? py::object(g("Rows")) : py::object(py::make_tuple(g("Rows"), g("Columns")))))
            continue;
        for (auto label : item.attr("columns_list").attr("value")) {
            py::object key = g("string_to_code")(label);
            if (!vb::truthy(keys.attr("__contains__")(key))) keys.append(key);
        }
    }
    return keys;
}

// pandas leaves every row with a missing value out of the margins (unless
// dropna is off), also a row whose missing value is only among the values:
// the margins of "Count (size)" then count fewer rows than the groups hold.
// That count reads no value, so the table counts the rows of a frame whose
// values are replaced by whether they are missing (never missing
// themselves); the keys stay as they are, and a row with a missing key is in
// no group and not in the margins, as before.  Other aggregations skip
// missing values anyway.
static py::object frame_code(py::list valid, py::object df_name) {
    if (!counts_sizes(valid) || !with_margins(valid)) return df_name;
    py::list keys = key_codes(valid);
    if (vb::size(keys) == 0) return df_name;
    return df_name + py::str(".set_index([") + py::str(", ").attr("join")(keys) +
           py::str("]).isna().reset_index()");
}

// Without a chosen value column, pandas aggregates every other column, and
// its margins then read only the rows that miss no value in any column: the
// total of a column would leave out values of its rows.  There the table is
// made of one pivot table per value column (`values=[column]`), whose margins
// read every row that has the column's value, in pandas' order of the value
// columns.  The rows come in the order of the pivot table of all columns
// without margins (no columns of it are taken), which has the rows of all of
// them, and the margins' row last.  A row of the table that has no value of a
// column is missing from that column's table: a chosen fill value fills it
// too.
// Needs rows (without rows pandas makes no margins from the data) and a
// value column; "Count (size)" reads no value (see frame_code).  The keys of
// the chosen rows and columns as code, or None where the one pivot table is
// right.
static py::object per_column_keys(py::object self, py::list valid) {
    if (counts_sizes(valid) || !margins_drop_missings(valid) || !valid_item(valid, "Values").is_none())
        return py::none();
    if (vb::size(key_codes(valid, true)) == 0) return py::none();
    py::list labels;
    for (auto item : valid) {
        if (!vb::isinstance(item, py::make_tuple(g("Rows"), g("Columns")))) continue;
        for (auto label : item.attr("columns_list").attr("value")) labels.append(label);
    }
    bool has_values = false;
    for (auto column : self.attr("framekeeper").attr("get_current_df")().attr("columns")) {
        if (!vb::truthy(labels.attr("__contains__")(column))) has_values = true;
    }
    if (!has_values) return py::none();
    return py::str("[") + py::str(", ").attr("join")(key_codes(valid)) + py::str("]");
}

// The pivot code with the frame's name: a module or builtin of the code whose
// name the frame or another name of the user's namespace holds (a frame
// called `pd`, `len = 3` where `len` counts the size of a group) is read
// under another name, imported on lines before the call, and a name the code
// binds (`column`) takes another one.
static py::object finished_code(py::object framekeeper, py::object code, py::object df_name) {
    py::object held = vb::attr("vireolib.helper.utils", "frame_names_in_reach")(framekeeper, df_name);
    code = g("keep_apart_from_frames")(code, held);
    return g("replace_code_placeholder")(code, "old_df_name"_a = df_name);
}

// the call `pd.pivot_table(<frame>` + `rest`, finished
static py::object pivot_call(py::object framekeeper, py::object frame, py::object rest, py::object df_name) {
    return finished_code(framekeeper, py::str("pd.pivot_table(") + frame + rest, df_name);
}

static py::object get_code(py::object self) {
    py::list valid;
    for (auto item : self.attr("config_items")) {
        if (vb::truthy(item.attr("is_valid")())) valid.append(item);
    }
    py::object kwargs_code = join_fragments(valid, "is_kwarg");
    py::object method_code = join_fragments(valid, "is_method");
    py::object df_name = vb::str(self.attr("framekeeper").attr("get_current_df_name")());
    py::object frame = frame_code(valid, g("DF_OLD"));
    if (vb::truthy(self.attr("_quadrille_returns_a_series")(df_name, kwargs_code))) {
        return pivot_call(self.attr("framekeeper"), frame,
                          kwargs_code + py::str(").to_frame(name='value').style") + method_code, df_name);
    }
    py::object keys = per_column_keys(self, valid);
    if (!keys.is_none()) {
        py::list without_margins;
        for (auto item : valid) {
            if (!vb::isinstance(item, py::make_tuple(g("Margins"), g("MarginsName")))) without_margins.append(item);
        }
        py::object table = py::str("pd.concat([pd.pivot_table(") + frame +
                           join_fragments(without_margins, "is_kwarg") + py::str(").iloc[:, :0], *(pd.pivot_table(") +
                           frame + py::str(", values=[column]") + kwargs_code + py::str(") for column in ") + frame +
                           py::str(".columns.drop(") + keys + py::str(").sort_values())], axis=1)");
        py::object fill = valid_item(valid, "FillValue");
        if (!fill.is_none()) table = table + py::str(".fillna(") + fill.attr("textfield").attr("value") + py::str(")");
        return finished_code(self.attr("framekeeper"), table + py::str(".style") + method_code, df_name);
    }
    return pivot_call(self.attr("framekeeper"), frame, kwargs_code + py::str(").style") + method_code, df_name);
}

// The value of pivot code in `symbols` (pandas bound as `pd` unless the frame
// has that name): its import lines run first, its last line is the value.
static py::object evaluate_code(py::object code, py::dict symbols) {
    py::list lines = code.attr("split")("\n");
    py::object last = lines.attr("pop")();
    if (vb::size(lines) > 0) vb::builtin("exec")(py::str("\n").attr("join")(lines), symbols);
    return vb::builtin("eval")(last, symbols);
}

// symbols of the user with pandas as `pd` and the frame under its name
static py::dict pivot_symbols(py::object framekeeper, py::object symbols, py::object df) {
    py::dict namespace_ = vb::dict_copy(symbols);
    namespace_["pd"] = g("pd");
    namespace_[framekeeper.attr("get_current_df_name")()] = df;
    return namespace_;
}

static bool returns_a_series(py::object self, py::object df_name, py::object kwargs_code) {
    py::object framekeeper = self.attr("framekeeper");
    py::dict symbols = pivot_symbols(framekeeper, framekeeper.attr("symbols"), framekeeper.attr("get_current_df")());
    bool is_series = false;
    vb::try_except(
        [&] {
            py::object code = pivot_call(framekeeper, g("DF_OLD") + py::str(".head(10)"),
                                         vb::str(kwargs_code) + py::str(")"), df_name);
            py::object value = evaluate_code(code, symbols);
            is_series = vb::isinstance(value, g("pd").attr("Series"));
        },
        [](py::object) {});
    return is_series;
}

// A cell of the styled result: text is escaped, any other value stays.
static py::object escape_cell(py::object value) {
    if (vb::isinstance(value, py::type::of(py::str("")))) return vb::html_escape(value);
    return value;
}

// The styled result as the browser sees it: cell texts, index and column
// labels and their names are HTML-escaped (the data may hold markup).  The
// escaping belongs to this one table: text cells are escaped in the table's
// own data, which every formatter of the table then receives (a later
// `.format(precision=...)` keeps it), and no pandas option is touched, so
// the user's own tables, built on the main thread meanwhile, stay as they are.
static py::object escaped_styler(py::object pivot) {
    py::object styler_class = vb::attr("pandas.io.formats.style", "Styler");
    if (!vb::isinstance(pivot, styler_class)) return pivot;
    pivot.attr("format_index")("escape"_a = "html", "axis"_a = 0);
    pivot.attr("format_index")("escape"_a = "html", "axis"_a = 1);
    py::object data = pivot.attr("data").attr("copy")("deep"_a = false);
    py::object escape = vb::import(MOD).attr("_escape_cell");
    Py_ssize_t position = 0;
    for (auto dtype : data.attr("dtypes")) {
        // text lives in object, string and categorical columns (kind "O")
        if (vb::eq(vb::getattr(dtype, "kind", py::none()), py::str("O"))) {
            py::object column = data.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                                                 py::int_(position))];
            data.attr("isetitem")(position, column.attr("map")(escape));
        }
        ++position;
    }
    for (const char* axis : {"index", "columns"}) {
        py::list names;
        for (auto name : data.attr(axis).attr("names")) {
            names.append(name.is_none() ? py::object(py::none()) : vb::html_escape(vb::str(name)));
        }
        data.attr(axis) = data.attr(axis).attr("set_names")(names);
    }
    pivot.attr("data") = data;
    return pivot;
}

// the value of the pivot code, escaped for display
static py::object evaluate_pivot(py::object code, py::dict symbols) {
    return escaped_styler(evaluate_code(code, symbols));
}

// The HTML of a shown pivot table: at most MAX_SHOWN_ROWS rows and
// MAX_SHOWN_COLUMNS columns of it (a table of 100,000 groups would take
// seconds to render and megabytes to send to the browser), followed by a
// line that says how much is not shown.  The code and its result stay whole.
static py::object pivot_html(py::object styler) {
    py::object max_rows = g("MAX_SHOWN_ROWS");
    py::object max_columns = g("MAX_SHOWN_COLUMNS");
    py::object html = styler.attr("to_html")("max_rows"_a = max_rows, "max_columns"_a = max_columns);
    py::object data = styler.attr("data");
    py::object builtin_max = vb::builtin("max");
    py::object hidden_rows = builtin_max(0, py::int_(vb::size(data.attr("index"))) - max_rows);
    py::object hidden_columns = builtin_max(0, py::int_(vb::size(data.attr("columns"))) - max_columns);
    if (!vb::truthy(hidden_rows) && !vb::truthy(hidden_columns)) return html;
    return html + py::str("<p>{:,} rows and {:,} columns are not shown; the code gives the whole table.</p>")
                      .format(hidden_rows, hidden_columns);
}

// Shows `children` in the outlet `outlet` of the view, `made` being what was
// made for them: what was made for what that outlet showed before is closed
// (a pivot table evaluated anew with every property keeps one drawing open).
static void show_drawing(py::handle self, const char* outlet, py::list children, py::object made = py::none()) {
    vb::attr("vireolib.helper.ownership", "show_drawing")(self, outlet, self.attr(outlet), children, made);
}

static bool is_current(py::object self, py::object render_id) {
    return vb::eq(self.attr("_current_render_id"), render_id);
}

static void evaluate_and_update(py::object self, py::object render_id) {
    if (!is_current(self, render_id)) return;  // superseded before its turn
    py::object result;
    vb::try_except(
        [&] {
            py::object framekeeper = self.attr("framekeeper");
            py::object df = framekeeper.attr("get_current_df")();
            py::dict symbols = pivot_symbols(framekeeper, self.attr("symbols"), df);
            py::object pivot = evaluate_pivot(self.attr("get_code")(), symbols);
            py::object output = g("widgets").attr("Output")();
            // rendered here, so a table that cannot be rendered (a precision
            // that is no whole number) fails like any other error, where the
            // notebook's display would only show the object's name
            if (vb::isinstance(pivot, vb::attr("pandas.io.formats.style", "Styler")))
                pivot = vb::attr("IPython.display", "HTML")(g("_pivot_html")(pivot));
            vb::attr("vireolib.helper", "append_display_data")(output, pivot);
            result = output;
        },
        [&](py::object error) {
            result = self.attr("_get_error_output")(error);
            g("log_error")("catched error", self, "show error output", "error"_a = error);
        });
    if (!is_current(self, render_id)) {  // a newer request supersedes this result
        vb::attr("vireolib.helper.ownership", "close_shown")(result);  // (its layout too)
        return;
    }
    py::list children;
    children.append(result);
    show_drawing(self, "pivot_outlet", children);
    self.attr("_render_code_outlet")();
}

static void update_output(py::object self, py::args, py::kwargs) {
    py::object rendered = self.attr("rendered_config_classes");
    bool has_dimension = PySequence_Contains(rendered.ptr(), g("Columns").ptr()) == 1 ||
                         PySequence_Contains(rendered.ptr(), g("Rows").ptr()) == 1;
    py::object current_id = self.attr("_current_render_id");
    PyObject* raised = PyNumber_Add(current_id.ptr(), py::int_(1).ptr());
    if (!raised) throw py::error_already_set();
    py::object next_id = py::reinterpret_steal<py::object>(raised);
    if (!has_dimension) {
        py::object note = g("notification")("Please add the property 'Columns' or 'Rows'");
        py::list children;
        children.append(note);
        children.append(self.attr("big_spacer"));
        py::list made;
        made.append(note);
        show_drawing(self, "pivot_outlet", children, made);
        show_drawing(self, "code_outlet", py::list());
        // evaluations still running belong to properties that are gone now
        self.attr("_current_render_id") = next_id;
        return;
    }
    py::object note = g("widgets").attr("HTML")("value"_a = "Loading ...");
    py::list children;
    children.append(note);
    children.append(self.attr("big_spacer"));
    py::list made;
    made.append(note);
    show_drawing(self, "pivot_outlet", children, made);
    self.attr("_current_render_id") = next_id;
    py::object evaluate = vb::partial_of(
        py::cpp_function(&evaluate_and_update, py::name("evaluate_and_update"), py::arg("view"),
                         py::arg("render_id")),
        self);
    g("execute_asynchronously")(evaluate, next_id);
}

static py::object copy_clicked(py::object self, py::object /*button*/) {
    return g("log_action")("export", self, "click copy code");
}

static void toggle_hide_or_show(py::object self, py::object /*button*/) {
    py::module_ module = vb::import(MOD);
    module.attr("SHOW_CODE") = py::bool_(!vb::truthy(g("SHOW_CODE")));
    self.attr("_render_code_outlet")();
}

static void render_code_outlet(py::object self) {
    py::object code_string = self.attr("get_code")();
    bool show_code = vb::truthy(g("SHOW_CODE"));
    py::object copy_button = g("CopyButton")(
        "copy_string"_a = code_string, "style"_a = "primary",
        "on_click"_a = vb::partial_of(py::cpp_function(&copy_clicked, py::name("copy_clicked"),
                                                       py::arg("view"), py::arg("button") = py::none()),
                                      self));
    py::object hide_or_show_button = g("Button")(
        "description"_a = show_code ? "Hide code" : "Show code",
        "on_click"_a = vb::partial_of(py::cpp_function(&toggle_hide_or_show, py::name("toggle_hide_or_show"),
                                                       py::arg("view"), py::arg("button") = py::none()),
                                      self));
    py::list buttons;
    buttons.append(copy_button);
    buttons.append(hide_or_show_button);
    py::list output;
    output.append(g("widgets").attr("HBox")(buttons));
    if (show_code) output.append(self.attr("_get_widget_with_code")(code_string));
    show_drawing(self, "code_outlet", output);
}

static py::object widget_with_code(py::object self, py::object code_string) {
    py::object markdown = g("Markdown")(py::str("\n```python\n") + vb::str(code_string) + py::str("\n```\n"));
    py::object output = g("widgets").attr("Output")();
    vb::attr("vireolib.helper", "append_display_data")(output, markdown);
    output.attr("add_class")("vireolib-output-wrap-text");
    return output;
}

void define_evaluation_helpers(py::module_& m) {
    m.def("_escape_cell", &escape_cell, py::arg("value"),
          "A cell of a shown pivot table: text HTML-escaped, any other value unchanged.");
    m.attr("MAX_SHOWN_ROWS") = 500;
    m.attr("MAX_SHOWN_COLUMNS") = 50;
    m.def("_pivot_html", &pivot_html, py::arg("styler"),
          "The HTML of a shown pivot table: its first MAX_SHOWN_ROWS rows and MAX_SHOWN_COLUMNS columns, "
          "and a line that says how many are not shown.");
}

void add_evaluation_methods(vb::ClassBuilder& c) {
    c.def("_render_code_outlet", &render_code_outlet);
    c.def("_get_widget_with_code", &widget_with_code, py::arg("self"), py::arg("code_string"));
    c.def("get_code", &get_code, py::doc("The pandas code of the pivot table of the current properties."));
    c.def("_quadrille_returns_a_series", &returns_a_series, py::arg("self"), py::arg("df_name"),
          py::arg("kwargs_code"));
    c.def("update_output", &update_output,
          py::doc("Show the loading text and evaluate the pivot table in the background."));
}

}  // namespace quadrille
