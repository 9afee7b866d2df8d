// ScribeView: the pandas code of all steps of a frame, with a copy button.
#include "vb.hpp"

namespace scribe {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.views.scribe";

namespace {

py::object g(const char* name) { return vb::G(MOD, name); }

// Only logs the click; the text to copy was given to the button as copy_string. The click's own
// arguments are accepted and dropped.
py::object on_copy_click(py::object self, py::args /*click*/) {
    return g("log_action")("export", self, "click copy code");
}

// Fetches the code anew at each call, so a step added later shows only after the next render. The
// button and the text area get the same string, and the button keeps it even if the user edits the
// text area.
void render(py::object self) {
    py::object widgets = g("widgets");
    py::object code = self.attr("framekeeper").attr("get_transformations_code")();
    self.attr("code") = code;
    self.attr("copy_button") = g("CopyButton")(
        "copy_string"_a = code, "style"_a = "primary",
        "on_click"_a = vb::partial_of(py::cpp_function(&on_copy_click, py::name("_on_copy_click")), self));
    self.attr("textarea") =
        widgets.attr("Textarea")("value"_a = code, "layout"_a = widgets.attr("Layout")("width"_a = "auto"));
    self.attr("textarea").attr("add_class")("vireolib-code-export");

    self.attr("set_title")("Export code");
    // The button and the text area are on self in both cases by now; the branch decides only what
    // is displayed.
    if (vb::eq(code, py::str(""))) {
        self.attr("set_content")(widgets.attr("HTML")(
            "value"_a = "Currently, there is no code to export. Please add some transformations"));
    } else {
        self.attr("set_content")(self.attr("copy_button"), self.attr("textarea"));
    }
}

}  // namespace

}  // namespace scribe

PYBIND11_MODULE(scribe, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    using namespace scribe;
    m.doc() = "The code export view: the pandas code of all steps of a frame.";
    // These attributes come before the class: its base Viewable is read from the module below, and
    // render and the click handler look up the others by name when they run.
    m.attr("widgets") = vb::import("ipywidgets");
    py::object helper = vb::import("vireolib.helper");
    m.attr("Viewable") = helper.attr("Viewable");
    m.attr("log_action") = helper.attr("log_action");
    m.attr("CopyButton") = vb::attr("vireolib.widgets", "CopyButton");

    vb::ClassBuilder c(m, "ScribeView", vb::bases(m.attr("Viewable")));
    c.doc("A view to export the current transformations code");
    c.def("render", &render);
    c.finish();
}
