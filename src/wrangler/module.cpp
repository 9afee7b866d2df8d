// Module top level of vireolib.wrangler: the imports it binds as module
// globals (so tests and plugins can replace them), its constants and its
// classes and functions.
#include "wrangler.hpp"

namespace wr {

namespace {

// The partial made by log_handler supplies the three leading texts, and whatever the caller adds
// lands in the unnamed args and kwargs and is dropped: a click that passes its button runs
// log_record(category, view, action, button) and logs three values.
void log_record(py::object category, py::object view, py::object action, py::args, py::kwargs) {
    G("log_action")(category, view, action);
}

void call_fn(py::object fn, py::args, py::kwargs) { fn(); }

}  // namespace

// G resolves log_action on each call, so a replacement set on the module takes effect at once.
void log(const char* category, const char* view, const char* action) {
    G("log_action")(py::str(category), py::str(view), py::str(action));
}

py::object log_handler(const char* category, const char* view, const char* action) {
    static const char* kName = "_log_click";
    py::cpp_function fn(&log_record, py::name(kName));
    return vb::partial_of(fn, py::str(category), py::str(view), py::str(action));
}

py::object call_ignoring_arguments(py::object fn) {
    py::cpp_function impl(&call_fn, py::name("_call_ignoring_arguments"));
    return vb::partial_of(impl, fn);
}

}  // namespace wr

PYBIND11_MODULE(wrangler, m) {
    namespace py = pybind11;

    // help texts hold exactly the documented text, without a signature line
    py::options options;
    // The setting lasts as long as `options` lives, so it has to precede the definitions made
    // below.
    options.disable_function_signatures();

    // The pause before refocusing calls sleep through this global, so a replacement here can
    // shorten it.
    m.attr("time") = vb::import("time");
    m.attr("run_on_own_thread") = vb::attr("vireolib.helper.asynchronous", "run_on_own_thread");
    m.attr("widgets") = vb::import("ipywidgets");

    m.attr("Framekeeper") = vb::attr("vireolib.framekeeper", "Framekeeper");

    py::object helper = vb::import("vireolib.helper");
    // These are bindings of their own: replacing log_action in vireolib.helper after this import
    // leaves the one used here unchanged.
    for (const char* name : {"log_action", "notification", "VSpace", "get_dataframe_variable_names",
                             "Window", "SideWindow", "FullParentModal", "Viewable", "TabViewable",
                             "TabSection"}) {
        m.attr(name) = helper.attr(name);
    }
    for (const char* name : {"Button", "Multiselect", "FocusPoint"}) {
        m.attr(name) = vb::attr("vireolib.widgets", name);
    }
    m.attr("TempColumnsSelector") = vb::attr("vireolib.widget_combinations", "TempColumnsSelector");
    m.attr("show_grid") = vb::attr("vireolib.grid", "show_grid");
    m.attr("get_option") = vb::attr("vireolib.config", "get_option");
    m.attr("set_option") = vb::attr("vireolib.config", "set_option");
    m.attr("maybe_show_new_version_notification") =
        vb::attr("vireolib.version", "maybe_show_new_version_notification");
    // the views, loaded when first opened
    vb::lazy_names(m, {{"DfVisualization", "vireolib.views.df_visualization", "DfVisualization"},
                       {"PlotCreator", "vireolib.views.plot_creator", "PlotCreator"}});

    // The comparison is strict: a frame of 100 columns still shows them all, while 101 switches
    // the preview to first and last columns.
    m.attr("MAX_PREVIEW_COLUMNS") = py::int_(100);
    m.attr("SHOW_TRANSFORMATION_STEPS") = py::str("History");

    wr::define_history(m);

    // The base class is read back from the module, so the loop that binds TabViewable must have
    // run before this line.
    vb::ClassBuilder c(m, "Wrangler", vb::bases(m.attr("TabViewable")));
    wr::add_wrangler_view(c);
    wr::add_wrangler_search(c);
    wr::add_wrangler_messages(c);
    wr::add_wrangler_refresh(c);
    wr::add_wrangler_selection(c);
    c.finish();

    wr::define_entry_points(m);
}
