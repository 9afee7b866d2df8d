// Module top level of vireolib.framekeeper: imports bound as module globals,
// the LAST_LIST_ITEM constant, the decorator `updates_live_code_export`, the
// function `remove_html_tags` and the class `Framekeeper`.
#include "framekeeper.hpp"
#include "numpy_api.hpp"

namespace fk {

namespace {

// The wrapper that `updates_live_code_export` hands out: call the method,
// then refresh the live code export of the object.
py::object call_and_update_live_code_export(py::object function, py::object self, py::args args,
                                            py::kwargs kwargs) {
    py::object result = function(self, *args, **kwargs);
    self.attr("update_live_code_export")();
    return result;
}

}  // namespace

py::object updates_live_code_export(py::object function) {
    py::cpp_function impl(&call_and_update_live_code_export,
                          py::name("function_that_updates_live_code_export"), py::arg("function"),
                          py::arg("self"), py::pos_only());
    // a partial keeps `function` visible to the garbage collector
    py::object wrapper = vb::partial_of(impl, function);
    wrapper.attr("__name__") = py::str("function_that_updates_live_code_export");
    wrapper.attr("__qualname__") =
        py::str("updates_live_code_export.<locals>.function_that_updates_live_code_export");
    wrapper.attr("__module__") = py::str(kModule);
    wrapper.attr("__doc__") = vb::getattr(function, "__doc__", py::none());
    wrapper.attr("__wrapped__") = function;
    // bind `self` like a Python function stored in a class
    return vb::as_method(wrapper);
}

py::object remove_html_tags(py::object raw_html) {
    py::object pattern = G("re").attr("compile")("<.*?>");
    return pattern.attr("sub")("", raw_html);
}

}  // namespace fk

PYBIND11_MODULE(framekeeper, m) {
    namespace py = pybind11;
    using fk::kModule;

    // docstrings hold exactly the documented text
    py::options options;
    options.disable_function_signatures();

    vb::load_numpy_api();  // (the normalisation's arrays)
    m.attr("re") = vb::import("re");
    m.attr("threading") = vb::import("threading");
    m.attr("pd") = vb::import("pandas");
    m.attr("widgets") = vb::import("ipywidgets");
    py::object helper = vb::import("vireolib.helper");
    for (const char* name :
         {"DF_OLD", "DF_NEW", "replace_code_placeholder", "keep_apart_from_frames", "log_action",
          "guess_dataframe_name", "frame_names_in_reach"}) {
        m.attr(name) = helper.attr(name);
    }
    m.attr("Button") = vb::attr("vireolib.widgets", "Button");
    m.attr("get_option") = vb::attr("vireolib.config", "get_option");
    m.attr("background_work_stops") = vb::attr("vireolib.helper.asynchronous", "background_work_stops");
    m.attr("VireolibError") = vb::attr("vireolib.helper.error", "VireolibError");

    m.attr("LAST_LIST_ITEM") = py::int_(-1);

    m.def("updates_live_code_export", &fk::updates_live_code_export, py::arg("function"));
    m.def("remove_html_tags", &fk::remove_html_tags, "Remove HTML tags of a string.",
          py::arg("raw_html"));

    vb::ClassBuilder c(m, "Framekeeper");
    c.doc("Manages one DataFrame of the interface: its normalised initial form, the\n"
          "history of applied steps with undo and redo, the generated code of all\n"
          "steps and the live code export into the notebook cell and namespace.");
    fk::add_core(c);
    fk::add_history(c, m.attr("updates_live_code_export"));
    fk::add_normalization(c);
    fk::add_code_export(c);
    fk::add_live_export(c);
    fk::add_steps_view(c);
    c.finish();
}
