// Loader: a tab view whose execution loads a DataFrame and opens its interface.
#include "panelry.hpp"

namespace panelry {

namespace {

// Takes an option out of `kwargs`, so that what is left can go on to the base class. The default
// applies only where the key is absent: an explicit None is returned as None.
py::object pop_or(py::dict& kwargs, const char* name, py::object default_value) {
    py::str key(name);
    if (!kwargs.contains(key)) return default_value;
    py::object value = kwargs[key];
    PyDict_DelItem(kwargs.ptr(), key.ptr());
    return value;
}

void loader_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    // Defaults made once, with the class, and shared by every loader made
    // without them (the display hook replaces both).
    py::object symbols = pop_or(kwargs, "symbols", G("_LOADER_DEFAULT_SYMBOLS"));
    py::object parent_outlet = pop_or(kwargs, "parent_outlet", G("_LOADER_DEFAULT_PARENT_OUTLET"));
    // The base `__init__` gets only the remaining arguments: `symbols` and `parent_outlet` were
    // popped above and are stored here instead.
    vb::super(self, kModule, "Loader").attr("__init__")(*args, **kwargs);
    self.attr("symbols") = symbols;
    self.attr("_parent_outlet") = parent_outlet;
    // None means that nothing has been loaded yet; `loader_execute_internal` tests for it.
    self.attr("framekeeper") = py::none();
    self.attr("new_df_name_input") =
        vb::attr("vireolib.widgets", "Text")("value"_a = self.attr("new_df_name_placeholder"),
                                             "description"_a = "Dataframe name", "width"_a = "lg",
                                             "execute"_a = self);
    self.attr("new_df_name_group") =
        widget("VBox")(py::make_tuple(self.attr("spacer"), self.attr("new_df_name_input")));
    // The partial drops the clicked button, which would otherwise travel through `execute` as an
    // argument to `_execute_internal`.
    self.attr("execute_button") = vb::attr("vireolib.widgets", "Button")(
        "description"_a = "Execute", "style"_a = "primary",
        "on_click"_a = vb::partial_of(G("_call_ignoring_arguments"), self.attr("execute")));
}

// Both routes of the dispatch end in `_execute_internal`, either directly or through the decorated
// `loader_guarded_body`.
void loader_execute(py::object self, py::args args, py::kwargs kwargs) { dispatch_execute(self, args, kwargs); }

py::object loader_guarded_body(py::object self, py::args args, py::kwargs kwargs) {
    return self.attr("_execute_internal")(*args, **kwargs);
}

void loader_execute_internal(py::object self, py::args, py::kwargs) {
    // The typed name is checked before any code runs.
    self.attr("_if_new_df_name_is_invalid_raise_error")();
    // Read before the attribute is replaced below: when the loader runs again, the new framekeeper
    // takes over the initial user code of the previous one.
    py::object current = self.attr("framekeeper");
    py::object initial_user_code =
        current.is_none() ? py::none() : current.attr("get_initial_user_code")();
    // `result_name` has to match the name that the code binds, so this and `get_final_code` both
    // go through `_get_new_df_name`.
    py::object df_name = self.attr("_get_new_df_name")();
    py::object code = self.attr("get_final_code")();
    py::object df = G("exec_code")(code, "symbols"_a = self.attr("symbols"), "result_name"_a = df_name,
                                   "manipulate_symbols"_a = true);
    py::object Framekeeper = vb::attr("vireolib.framekeeper", "Framekeeper");
    py::object Wrangler = vb::attr("vireolib.wrangler", "Wrangler");
    py::object framekeeper = Framekeeper(df, self.attr("symbols"), "setup_code"_a = code,
                                         "df_name"_a = df_name, "initial_user_code"_a = initial_user_code);
    self.attr("framekeeper") = framekeeper;
    // Building the new interface places the loader in a tab window that is
    // shown only at the end. Should that fail, the loader goes back to the
    // outlet it started on, where the error is shown and the loading
    // indicator is hidden.
    py::object started_outlet = self.attr("outlet");
    py::object failure = vb::capture_exception([&] {
        py::object tab_section = G("TabSection")(framekeeper);
        tab_section.attr("add_tab")(self, "closable"_a = false);
        // The wrangler takes the tab section as its parent, so the section must exist first. The
        // loader is added before it and is the first tab.
        tab_section.attr("add_tab")(Wrangler("framekeeper"_a = framekeeper, "parent_tabs"_a = tab_section),
                                    "closable"_a = false);
        // The outlet's children are replaced last, so a failure while the tabs are built leaves
        // its present content in place.
        py::list children;
        children.append(tab_section);
        self.attr("_parent_outlet").attr("children") = children;
    });
    if (!failure.is_none()) {
        self.attr("outlet") = started_outlet;
        vb::raise_instance(failure);
    }
}

// Stripping comes first because a text with outer spaces is no identifier and would skip the NFKC
// step: " ﬁ_data " becomes "ﬁ_data", then "fi_data". Blank input gives "", which the name check
// refuses.
py::object loader_get_new_df_name(py::object self) {
    return df_name_as_python_reads_it(self.attr("new_df_name_input").attr("value").attr("strip")());
}

// Checks the normalized name, so a keyword typed in full-width letters is refused too.
void loader_check_name(py::object self) { raise_if_invalid_df_name(self.attr("_get_new_df_name")()); }

// Dedenting lets `get_code` return an indented text block. With the name "sales", a line that
// binds DF_NEW binds sales.
py::object loader_get_final_code(py::object self) {
    py::object code = vb::dedent(self.attr("get_code")());
    return G("replace_code_placeholder")(code, "new_df_name"_a = self.attr("_get_new_df_name")());
}

// Without an override, execution stops here, after the name check and before any code has run.
py::object loader_get_code(py::object) { vb::raise(PyExc_NotImplementedError); }

// Each display takes the user's current symbols and makes a new window. That window first holds
// the form and, as parent outlet, later has its content replaced by the loaded frame's tabs.
void loader_ipython_display(py::object self, py::args, py::kwargs) {
    self.attr("symbols") = vb::attr("vireolib.setup.user_symbols", "get_user_symbols")();
    py::object window = G("WindowWithLoaderAndErrorModal")();
    self.attr("_parent_outlet") = window;
    self.attr("render_in")(window);
    G("display")(window);
}

}  // namespace

// Needs `TabViewable` and the globals of `bind_globals` to exist already, so the order of calls in
// the module's init matters.
void define_loader(py::module_& m) {
    m.attr("_LOADER_DEFAULT_SYMBOLS") = py::dict();
    m.attr("_LOADER_DEFAULT_PARENT_OUTLET") = widget("VBox")();
    vb::ClassBuilder c(m, "Loader", vb::bases(vb::defined_class(kModule, "TabViewable")));
    c.doc(
        "Base class of data loaders: a form whose execution runs code that creates a DataFrame and "
        "then opens the DataFrame's interface (the loader and a wrangler as tabs).\n\n"
        "Override `render` (place `new_df_name_group` and `execute_button` in the form) and "
        "`get_code` (code that binds the new DataFrame to the placeholder DF_NEW).");
    // Read through `self` in `loader_init`, so a subclass can set its own default name.
    c.attr("new_df_name_placeholder", py::str("data"));
    c.def("__init__", &loader_init);
    c.def("execute", &loader_execute,
          py::doc("Load the DataFrame with feedback about the process in the user interface."));
    // The decorator is looked up once, here; replacing that module global later does not change
    // this method.
    c.decorated("_execute_asynchronously_and_with_error_catching", G("show_loader_and_maybe_error_modal"),
                &loader_guarded_body);
    c.def("_execute_internal", &loader_execute_internal);
    c.def("_get_new_df_name", &loader_get_new_df_name);
    c.def("_if_new_df_name_is_invalid_raise_error", &loader_check_name);
    c.def("get_final_code", &loader_get_final_code,
          py::doc("The final code that a user would have to write to create the same result."));
    c.def("get_code", &loader_get_code,
          py::doc("SHOULD BE OVERRIDEN: the code for the loader, with the placeholder DF_NEW for the "
                  "DataFrame it creates."));
    c.def("_ipython_display_", &loader_ipython_display);
    c.finish();
}

}  // namespace panelry
