// The display functions of the hook and their installation on pandas.
#include "notehook.hpp"

#include <string>

namespace notehook {

namespace {

constexpr const char* kWidgetViewMime = "application/vnd.jupyter.widget-view+json";

void display_raw(py::handle bundle) { G("display")(bundle, "raw"_a = true); }

// A module-level function that binds as a method when it is installed as a
// class attribute (pandas' DataFrame._ipython_display_): a plain Python
// function whose body is the C++ implementation. Extra arguments are
// accepted and ignored.
void def_display_function(py::module_& m, const char* name, py::cpp_function impl,
                          const char* doc) {
    py::dict globals;
    globals["__name__"] = m.attr("__name__");
    globals["_impl"] = impl;
    std::string source = std::string("def ") + name +
                         "(df, *args, **kwargs):\n"
                         "    return _impl(df)\n";
    py::object fn = vb::py_function(source.c_str(), name, globals);
    fn.attr("__doc__") = py::str(doc);
    m.attr(name) = fn;
}

void pandas_display_df_impl(py::object df) {
    G("log_jupyter_action")("other", "JupyterCell", "pandas display(df)");
    display_raw(static_bundle(df));
}

py::object get_df_html_output_impl(py::object df) {
    py::dict bundle = static_bundle(df);
    py::object output = G("widgets").attr("Output")();
    // with output: display(bundle, raw=True)
    output.attr("__enter__")();
    try {
        display_raw(bundle);
    } catch (py::error_already_set& e) {
        py::object suppress = output.attr("__exit__")(e.type(), e.value(), e.trace());
        if (!vb::truthy(suppress)) throw;
        return output;
    }
    output.attr("__exit__")(py::none(), py::none(), py::none());
    return output;
}

void display_rich_df_impl(py::object df, py::object app) {
    py::dict bundle = static_bundle(df);
    py::dict view;
    view["model_id"] = app.attr("_model_id");
    bundle[kWidgetViewMime] = view;
    display_raw(bundle);
}

py::object ownership(const char* name) { return vb::attr("vireolib.helper.ownership", name); }

py::object build_display(py::object df) {
    py::object get_user_symbols = vb::attr("vireolib.setup.user_symbols", "get_user_symbols");
    py::object show_vireolib_ui = G("_config").attr("SHOW_VIREOLIB_UI");
    G("log_jupyter_action")("other", "JupyterCell",
                            vb::truthy(show_vireolib_ui) ? "vireolib display(df) - UI"
                                                         : "vireolib display(df) - static");

    py::object widgets = G("widgets");
    py::object df_html_output = G("get_df_html_output")(df);
    py::list outlet_children;
    outlet_children.append(df_html_output);
    py::object df_outlet = widgets.attr("VBox")(outlet_children);
    py::object toggle_row =
        G("ToggleRow")(df, df_outlet, df_html_output, "show_vireolib_ui"_a = show_vireolib_ui);
    py::list app_children;
    app_children.append(toggle_row);
    app_children.append(df_outlet);
    py::object app_outlet = ownership("Interface")(app_children);
    G("display_rich_df")(df, app_outlet);
    // the cell's output shows it until the cell runs again
    ownership("shown_in_this_cell")(app_outlet);

    // The cell's output is written; the interface is built in the background.
    py::object symbols = get_user_symbols();
    py::object possible_df_names = G("get_dataframe_variable_names")(df, symbols);
    py::object df_name = py::none();
    if (vb::size(possible_df_names) != 0) df_name = possible_df_names.attr("__getitem__")(0);
    G("lazy_load_vireolib_ui")(df, toggle_row, symbols, df_name);
    return app_outlet;
}

// The output and the interface built for it are one interface, made under
// its own owner: closed as a whole, and when the cell runs again.
void vireolib_display_df_impl(py::object df) { ownership("build_interface")(G("_build_display"), df); }

// The background job of lazy_load_vireolib_ui (bound with functools.partial).
// When the build fails, the row gets an error notice in place of the
// interface (so it does not stay "loading"), and the failure goes on to the
// background worker, which logs it.
void load_vireolib_ui(py::object df, py::object toggle_row, py::object symbols, py::object df_name,
                      py::object create_dataframe_ui) {
    py::object ui;
    py::object failure = vb::capture_exception([&] {
        ui = create_dataframe_ui(df, "symbols"_a = symbols, "origin"_a = "notehook", "df_name"_a = df_name);
    });
    if (failure.is_none()) {
        toggle_row.attr("register_ui")(ui);
        return;
    }
    py::object text = vb::format("vireolib could not be loaded: {}: {}",
                                 py::type::handle_of(failure).attr("__name__"), failure);
    toggle_row.attr("register_ui")(
        vb::attr("vireolib.helper", "notification")(vb::html_escape(text), "type"_a = "error"));
    vb::raise_instance(failure);
}

void lazy_load_vireolib_ui_impl(py::object df, py::object toggle_row, py::object symbols,
                                py::object df_name) {
    py::object create_dataframe_ui = vb::attr("vireolib.wrangler", "create_dataframe_ui");
    py::object job = vb::partial_of(G("_load_vireolib_ui"), df, toggle_row, symbols, df_name,
                                    create_dataframe_ui);
    vb::attr("vireolib.helper", "execute_asynchronously")(job);
}

void extend_pandas_notehook_impl() {
    G("pd").attr("DataFrame").attr("_ipython_display_") = G("vireolib_display_df");
}

void reset_pandas_notehook_impl() {
    G("pd").attr("DataFrame").attr("_ipython_display_") = G("pandas_display_df");
}

}  // namespace

py::dict static_bundle(py::handle df) {
    py::dict bundle;
    bundle["text/plain"] = df.attr("__repr__")();
    py::object html = df.attr("_repr_html_")();
    // pandas gives no HTML when display.notebook_repr_html is off; a null
    // "text/html" entry would be an invalid notebook output.
    if (!html.is_none()) bundle["text/html"] = html;
    return bundle;
}

void define_pandas_display_df(py::module_& m) {
    def_display_function(m, "pandas_display_df",
                         py::cpp_function(&pandas_display_df_impl, py::arg("df")),
                         "Display a DataFrame as pandas does: its text and HTML table.");
}

void define_hook_functions(py::module_& m) {
    m.def("get_df_html_output", &get_df_html_output_impl, py::arg("df"),
          "An Output widget that holds the frame's text and HTML table.");
    m.def("display_rich_df", &display_rich_df_impl, py::arg("df"), py::arg("app"),
          "Display the frame's text, its HTML table and the widget `app` as one output.");
    def_display_function(m, "vireolib_display_df",
                         py::cpp_function(&vireolib_display_df_impl, py::arg("df")),
                         "Display a DataFrame with the toggle row above its table; the vireolib\n"
                         "interface for it is built in the background.");
    m.def("_build_display", &build_display, py::arg("df"));
    m.def("_load_vireolib_ui", &load_vireolib_ui, py::arg("df"), py::arg("toggle_row"),
          py::arg("symbols"), py::arg("df_name"), py::arg("create_dataframe_ui"));
    m.def("lazy_load_vireolib_ui", &lazy_load_vireolib_ui_impl, py::arg("df"),
          py::arg("toggle_row"), py::arg("symbols"), py::arg("df_name"),
          "Build the frame's interface in the background and hand it to the toggle row.");
    m.def("extend_pandas_notehook", &extend_pandas_notehook_impl,
          "Show every displayed DataFrame with the vireolib toggle row and interface.");
    m.def("reset_pandas_notehook", &reset_pandas_notehook_impl,
          "Show displayed DataFrames as plain pandas output again.");
}

}  // namespace notehook
