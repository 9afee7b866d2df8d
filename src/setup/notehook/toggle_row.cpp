// ToggleRow: the header row above a displayed frame that switches between
// the static table and the interface.
#include "notehook.hpp"

namespace notehook {

namespace {

// After render, exactly one of the two views carries this class: the static table or the
// interface's outlet.
constexpr const char* kHidden = "vireolib-hidden";

// Sets every attribute that render reads before calling it, then puts both views into `df_outlet`.
// The caller's outlet held the static table alone until then; its children are replaced, not
// extended.
void init_impl(py::object self, py::object df, py::object df_outlet, py::object static_html,
               py::object vireolib_ui, py::object show_vireolib_ui) {
    vb::super(self, kModule, "ToggleRow").attr("__init__")();
    self.attr("df") = df;
    self.attr("show_vireolib_ui") = show_vireolib_ui;
    // Must be set before render, which may ask _get_show_vireolib_button for the header, and that
    // method reads this flag. Only register_ui clears it.
    self.attr("loading") = py::bool_(true);
    self.attr("static_html") = static_html;
    if (vireolib_ui.is_none()) vireolib_ui = self.attr("_get_loading_widget")();
    self.attr("vireolib_ui") = vireolib_ui;
    py::list outlet_children;
    outlet_children.append(vireolib_ui);
    // This box stays the same object for the life of the row. register_ui swaps its child, so the
    // hidden class that render put on the box outlasts the swap.
    self.attr("vireolib_ui_outlet") = G("widgets").attr("VBox")(outlet_children);
    self.attr("render")();
    py::list children;
    children.append(static_html);
    children.append(self.attr("vireolib_ui_outlet"));
    df_outlet.attr("children") = children;
}

// Takes the finished interface or, when the build failed, the error notice; both end the loading
// state. The flag has to be cleared before render, or a row showing the static table would keep
// the loading text as its header instead of getting the button.
void register_ui_impl(py::object self, py::object vireolib_ui) {
    self.attr("vireolib_ui") = vireolib_ui;
    py::list children;
    children.append(vireolib_ui);
    self.attr("vireolib_ui_outlet").attr("children") = children;
    self.attr("loading") = py::bool_(false);
    self.attr("render")();
    self.attr("_maybe_notify_vireolib_ui")();
}

// Switches views by moving the hidden class, so neither widget is rebuilt or taken out of its
// parent. For example, with show_vireolib_ui false and loading true, the table is visible under
// the loading text; after register_ui the same branch yields the "Show vireolib UI" button.
void render_impl(py::object self) {
    py::object header;
    py::object static_html = self.attr("static_html");
    py::object outlet = self.attr("vireolib_ui_outlet");
    if (vb::truthy(self.attr("show_vireolib_ui"))) {
        // This button is offered during loading too, so the user can go back to the table while
        // the outlet still shows the loading text.
        header = self.attr("_get_show_static_html_button")();
        static_html.attr("add_class")(kHidden);
        outlet.attr("remove_class")(kHidden);
    } else {
        header = self.attr("_get_show_vireolib_button")();
        static_html.attr("remove_class")(kHidden);
        outlet.attr("add_class")(kHidden);
    }
    py::list children;
    children.append(header);
    self.attr("children") = children;
}

void maybe_notify_vireolib_ui_impl(py::object self) {
    // The registered widget may be no interface (the loading text, or the
    // notice for a frame without a variable name): it has no show_ui.
    try {
        self.attr("vireolib_ui").attr("show_ui")();
    } catch (py::error_already_set& e) {
        // Only the missing-attribute case is dropped; any other Python error goes on to the
        // caller.
        if (!e.matches(PyExc_AttributeError)) throw;
    }
}

py::object get_loading_widget_impl(py::object /*self*/) {
    // Makes a new widget on each call, so the header and the outlet do not share one.
    return G("widgets").attr("HTML")("value"_a = "vireolib is loading ...");
}

py::object get_show_vireolib_button_impl(py::object self) {
    if (vb::truthy(self.attr("loading"))) return self.attr("_get_loading_widget")();
    py::list css;
    css.append("vireolib-show-ui-button");
    // The partial binds the row as first argument, which leaves the button as the one argument to
    // be supplied on a click.
    return G("Button")("description"_a = "Show vireolib UI", "style"_a = "primary",
                       "css_classes"_a = css,
                       "on_click"_a = vb::partial_of(G("_click_show_vireolib_ui"), self));
}

py::object get_show_static_html_button_impl(py::object self) {
    py::list css;
    css.append("vireolib-button-secondary-outline");
    return G("Button")("description"_a = "Show static HTML", "css_classes"_a = css,
                       "on_click"_a = vb::partial_of(G("_click_show_static_html"), self));
}

// Click functions; bound to their row with functools.partial so that the
// row -> button -> handler -> row cycle stays visible to the GC.
void click_show_vireolib_ui(py::object row, py::object /*button*/) {
    row.attr("show_vireolib_ui") = py::bool_(true);
    py::object config = G("_config");
    // Also changes the starting view of frames displayed later, since build_display reads this
    // setting for each new row. Rows that already exist keep their own flag.
    config.attr("SHOW_VIREOLIB_UI") = py::bool_(true);
    config.attr("SHOW_NEW_VERSION_NOTIFICATION") = py::bool_(false);
    // The outlet is made visible first, and only then is the interface told to show itself.
    row.attr("render")();
    row.attr("_maybe_notify_vireolib_ui")();
    G("log_action")("general", "JupyterCell", "click 'Show vireolib UI' button");
}

void click_show_static_html(py::object row, py::object /*button*/) {
    row.attr("show_vireolib_ui") = py::bool_(false);
    G("_config").attr("SHOW_VIREOLIB_UI") = py::bool_(false);
    row.attr("render")();
    // The view has already switched here, and an error from logging goes to an empty handler, so
    // it does not surface from the click.
    vb::try_except([] { G("log_action")("general", "JupyterCell", "click 'Show static HTML' button"); },
                   [](py::object) {});
}

}  // namespace

void define_toggle_row(py::module_& m) {
    m.def("_click_show_vireolib_ui", &click_show_vireolib_ui, py::arg("row"), py::arg("button"));
    m.def("_click_show_static_html", &click_show_static_html, py::arg("row"), py::arg("button"));

    // The base class is read from `m` at definition time, so rebinding `widgets` later does not
    // change it, unlike the lookups through G.
    vb::ClassBuilder c(m, "ToggleRow", vb::bases(m.attr("widgets").attr("HBox")));
    c.doc(
        "The row above a displayed DataFrame: switches between the frame's static\n"
        "HTML table and the vireolib interface, which is handed over with\n"
        "`register_ui` once it is built. Shows a loading text until then.");
    // Without `vireolib_ui` the row starts with the loading text in its outlet; build_display
    // relies on this default and passes only the view flag by keyword.
    c.def("__init__", &init_impl, py::arg("self"), py::arg("df"), py::arg("df_outlet"),
          py::arg("static_html"), py::arg("vireolib_ui") = py::none(),
          py::arg("show_vireolib_ui") = false);
    c.def("register_ui", &register_ui_impl, py::arg("self"), py::arg("vireolib_ui"));
    c.def("render", &render_impl, py::arg("self"));
    c.def("_maybe_notify_vireolib_ui", &maybe_notify_vireolib_ui_impl, py::arg("self"));
    c.def("_get_loading_widget", &get_loading_widget_impl, py::arg("self"));
    c.def("_get_show_vireolib_button", &get_show_vireolib_button_impl, py::arg("self"));
    c.def("_get_show_static_html_button", &get_show_static_html_button_impl, py::arg("self"));
    c.finish();
}

}  // namespace notehook
