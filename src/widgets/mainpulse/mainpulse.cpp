#include "mainpulse.hpp"

namespace mainpulse {

namespace {

// A synced Unicode trait with a fixed default: Unicode(value).tag(sync=True)
py::object synced_unicode(py::handle value) {
    return vb::G(kModule, "Unicode")(value).attr("tag")("sync"_a = true);
}

void init_impl(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "Mainpulse").attr("__init__")(*args, **kwargs);
    py::object widgets = vb::G(kModule, "widgets");
    self.attr("_trigger_callbacks") = widgets.attr("CallbackDispatcher")();
    // a bound method: the comm -> widget reference stays visible to the GC
    self.attr("on_msg")(self.attr("_handle_message_from_js"));
}

void trigger_impl(py::object self) {
    // The browser side answers every message; the answer is handled on the
    // kernel's main thread (see _handle_message_from_js).
    self.attr("send")(py::dict());
}

void on_trigger_impl(py::object self, py::object callback, py::object remove) {
    self.attr("_trigger_callbacks").attr("register_callback")(callback, "remove"_a = remove);
}

void handle_message_from_js_impl(py::object self, py::object /*widget*/, py::object /*content*/,
                                 py::object /*buffers*/) {
    self.attr("_trigger_callbacks")(self);
}

}  // namespace

void define_mainpulse(py::module_& m) {
    py::object widgets = m.attr("widgets");
    py::object version = m.attr("__widgets_version__");

    vb::ClassBuilder c(m, "Mainpulse", vb::bases(widgets.attr("Box")));
    c.doc(
        "A widget that brings callbacks back to the kernel's main thread.\n\n"
        "`trigger()` may be called from any thread: it sends a message to the\n"
        "browser side, which answers; the answer is handled on the kernel's main\n"
        "thread and calls every callback registered with `on_trigger`, in order,\n"
        "with the widget as the only argument. Each display of the widget runs\n"
        "the callbacks once as well. Works only while the widget is displayed.");
    c.attr("_view_name", synced_unicode(py::str("VroMainpulseView")));
    c.attr("_model_name", synced_unicode(py::str("VroMainpulseModel")));
    c.attr("_view_module", synced_unicode(py::str("vireolib")));
    c.attr("_model_module", synced_unicode(py::str("vireolib")));
    c.attr("_view_module_version", synced_unicode(version));
    c.attr("_model_module_version", synced_unicode(version));

    c.def("__init__", &init_impl, py::arg("self"));
    c.def("trigger", &trigger_impl, py::arg("self"),
          py::doc("Send one message to the browser side; its answer runs the callbacks."));
    c.def("on_trigger", &on_trigger_impl, py::arg("self"), py::arg("callback"),
          py::arg("remove") = false,
          py::doc("Register `callback(widget)`, or unregister it with remove=True."));
    c.def("_handle_message_from_js", &handle_message_from_js_impl, py::arg("self"),
          py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none());
    py::object cls = c.finish();

    // make the class known to ipywidgets' widget registry (model/view names
    // and versions above)
    py::object registered = widgets.attr("register")(cls);
    m.attr("Mainpulse") = registered;
}

}  // namespace mainpulse
