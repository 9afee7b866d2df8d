// Small module-level helpers shared by the classes of this module.
#include "panelry.hpp"

namespace panelry {

static const char* const kInvalidNameTail =
    "</b> is invalid because it is not a valid name for a Python variable.<br>\n"
    "        <br>\n"
    "        Please adjust the name and ensure the following:\n"
    "        <ul>\n"
    "        <li>The name contains no whitespace</li>\n"
    "        <li>The name does not start with a number</li>\n"
    "        <li>The name contains no special characters like !,#,@,%,$</li>\n"
    "        </ul>\n"
    "        <br>\n"
    "        The following examples are valid names:\n"
    "        <ul>\n"
    "        <li>result</li>\n"
    "        <li>dataframe_cleaned_2014</li>\n"
    "        <li>df_IMPORTANT</li>\n"
    "        </ul>\n"
    "        ";

void raise_if_invalid_df_name(py::handle name) {
    if (vb::isinstance(name, vb::builtin("str")) && vb::truthy(name.attr("isidentifier")())) {
        if (!vb::truthy(vb::attr("keyword", "iskeyword")(name))) return;
        // class, None, True, lambda, ...: Python reads them as its own words,
        // so code that binds them can never run
        py::object shown = vb::html_escape(vb::str(name));
        vb::raise(G("VireolibError"),
                  vb::format("The name of the new dataframe <b>{}</b> is a word of Python itself (a keyword), "
                             "so no variable can have it.<br>Please choose another name, for example "
                             "<b>{}_df</b>.",
                             shown, shown));
    }
    // The typed name is shown inside HTML: escape it.
    py::str message = py::str("The name of the new dataframe <b>") + py::str(vb::html_escape(vb::str(name))) +
                      py::str(kInvalidNameTail);
    vb::raise(G("VireolibError"), message);
}

// Python reads every identifier in its NFKC form (full-width ｏｕｔ is out, the
// ligature ﬁ is fi): the frame is bound under the name that its exported code
// binds.  Anything that is no identifier stays as typed, for the name check.
py::object df_name_as_python_reads_it(py::object name) {
    if (!vb::isinstance(name, vb::builtin("str")) || !vb::truthy(name.attr("isidentifier")())) return name;
    return vb::attr("unicodedata", "normalize")("NFKC", name);
}

void dispatch_execute(py::object self, py::args args, py::kwargs kwargs) {
    if (vb::truthy(G("env").attr("DEACTIVATE_ASYNC_CALLS"))) {
        self.attr("_execute_internal")(*args, **kwargs);
    } else {
        self.attr("_execute_asynchronously_and_with_error_catching")(*args, **kwargs);
    }
}

// fn() -- for click handlers that must not pass the clicked widget on
static py::object call_ignoring_arguments(py::object fn, py::args, py::kwargs) { return fn(); }

// fn(arg) -- for tab handlers bound to one tab window
static py::object call_with(py::object fn, py::object arg, py::args, py::kwargs) { return fn(arg); }

// did-render callback of every transformation
static void refresh_code_preview(py::object view) { view.attr("_maybe_update_code_preview")(); }

void define_module_helpers(py::module_& m) {
    m.def("_call_ignoring_arguments", &call_ignoring_arguments, py::arg("fn"));
    m.def("_call_with", &call_with, py::arg("fn"), py::arg("arg"));
    m.def("_refresh_code_preview", &refresh_code_preview, py::arg("view"));
}

}  // namespace panelry
