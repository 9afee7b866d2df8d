// TabWindow: the outlet of a view shown as one tab of a tab section.
//
// Once its tab is removed, the window's outlet box goes back to the section's
// pool and may hold another tab's content; so a removed tab window ignores
// late calls that would write into that box (content, loader, error modal).
#include "windowry.hpp"

namespace windowry {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace tab_window_parts {
namespace {

constexpr const char* MIN_HEIGHT = "vireolib-min-height-for-error-modal";

bool listed_in(py::handle windows, py::handle self) {
    for (auto w : vb::list_copy(windows))
        if (vb::is(w, self)) return true;
    return false;
}

// Whether the section no longer lists this window after having listed it,
// or the window removed its own tab.
bool is_removed(py::handle self) {
    if (vb::truthy(vb::getattr(self, "_tab_removed", py::bool_(false)))) return true;
    if (!vb::truthy(vb::getattr(self, "_tab_registered", py::bool_(false)))) return false;
    py::object section = vb::getattr(self, "tab_section", py::none());
    py::object windows = vb::getattr(section, "tab_windows", py::none());
    if (windows.is_none()) return false;
    return !listed_in(windows, self);
}

void tab_window_init(py::object self, py::object tab_section, py::object tab_viewable,
                     py::object tab, py::object outlet) {
    vb::super(self, MOD, "TabWindow").attr("__init__")();
    self.attr("tab_section") = tab_section;
    self.attr("tab_viewable") = tab_viewable;
    self.attr("tab") = tab;
    self.attr("outlet") = outlet;
    self.attr("_tab_registered") = py::bool_(false);
    self.attr("_tab_removed") = py::bool_(false);
}

void set_title(py::object self, py::object title) { self.attr("tab").attr("title") = title; }

void set_content(py::object self, py::object embeddable_content) {
    if (is_removed(self)) return;
    py::list children;
    children.append(embeddable_content);
    for (auto modal : self.attr("_registered_modals")) children.append(modal);
    py::object outlet = self.attr("outlet");
    py::object shown = outlet.attr("children");
    outlet.attr("children") = children;
    // (the box of the view's content it showed before, which nothing shows now)
    if (py::len(shown) > 0) vb::attr("vireolib.helper.ownership", "replaced")(shown[py::int_(0)], embeddable_content);
}

void draw_registered_modals(py::object self) {
    if (is_removed(self)) return;
    draw_modals_into(self.attr("outlet"), self.attr("_registered_modals"));
}

void df_did_change(py::object self) { self.attr("tab_viewable").attr("df_did_change")(); }

void tab_got_selected(py::object self) { self.attr("tab_viewable").attr("tab_got_selected")(); }

void show(py::object self) {
    if (is_removed(self)) return;
    self.attr("tab_section").attr("activate_tab")(self);
}

void hide(py::object self) {
    if (is_removed(self)) return;
    self.attr("tab_section").attr("remove_tab")(self);
    self.attr("_tab_removed") = py::bool_(true);
}

void show_view(py::object self, py::object /*view*/) {
    if (is_removed(self)) return;
    py::object section = self.attr("tab_section");
    py::object windows = vb::getattr(section, "tab_windows", py::none());
    // A view pushed into a listed window must not list the window twice.
    if (windows.is_none() || !listed_in(windows, self)) section.attr("register_window")(self);
    self.attr("_tab_registered") = py::bool_(true);
}

void push_view(py::object self, py::object view) { self.attr("show_view")(view); }

bool does_display(py::object /*self*/, py::object /*viewable*/) { return true; }

void register_modal(py::object self, py::object modal) {
    self.attr("_registered_modals").attr("append")(modal);
}

void is_visible(py::object /*self*/) { vb::raise(PyExc_NotImplementedError); }

void show_loader(py::object self) {
    if (is_removed(self)) return;
    vb::super(self, MOD, "TabWindow").attr("show_loader")();
}

void prepare_loader(py::object self) {
    if (is_removed(self)) return;
    vb::super(self, MOD, "TabWindow").attr("_prepare_loader")();
}

void hide_loader(py::object self) {
    if (is_removed(self)) return;
    vb::super(self, MOD, "TabWindow").attr("hide_loader")();
}

void show_error_modal(py::object self, py::object embeddable) {
    if (is_removed(self)) return;
    self.attr("outlet").attr("add_class")(MIN_HEIGHT);
    vb::super(self, MOD, "TabWindow").attr("show_error_modal")(embeddable);
}

void hide_error_modal(py::object self) {
    if (is_removed(self)) return;
    self.attr("outlet").attr("remove_class")(MIN_HEIGHT);
    vb::super(self, MOD, "TabWindow").attr("hide_error_modal")();
}

}  // namespace
}  // namespace tab_window_parts

void define_tab_window(py::module_& m) {
    using namespace tab_window_parts;
    vb::ClassBuilder c(m, "TabWindow", vb::bases(vb::defined_class(MOD, "WindowWithLoaderAndErrorModal")));
    c.doc("The window of one tab of a tab section: the title goes to the tab, the content\n"
          "and the modals into the tab's outlet box; show activates and hide removes the tab.");
    c.def("__init__", &tab_window_init, py::arg("self"), py::arg("tab_section"), py::arg("tab_viewable"),
          py::arg("tab"), py::arg("outlet"));
    c.def("set_title", &set_title, py::arg("self"), py::arg("title"));
    c.def("set_content", &set_content, py::arg("self"), py::arg("embeddable_content"));
    c.def("_draw_registered_modals", &draw_registered_modals, py::arg("self"));
    c.def("df_did_change", &df_did_change, py::arg("self"));
    c.def("tab_got_selected", &tab_got_selected, py::arg("self"));
    c.def("show", &show, py::arg("self"));
    c.def("hide", &hide, py::arg("self"));
    c.def("show_view", &show_view, py::arg("self"), py::arg("view"));
    c.def("push_view", &push_view, py::arg("self"), py::arg("view"));
    c.def("does_display", &does_display, py::arg("self"), py::arg("viewable"));
    c.def("register_modal", &register_modal, py::arg("self"), py::arg("modal"));
    c.def("is_visible", &is_visible, py::arg("self"));
    c.def("show_loader", &show_loader, py::arg("self"));
    c.def("_prepare_loader", &prepare_loader, py::arg("self"));
    c.def("hide_loader", &hide_loader, py::arg("self"));
    c.def("show_error_modal", &show_error_modal, py::arg("self"), py::arg("embeddable"));
    c.def("hide_error_modal", &hide_error_modal, py::arg("self"));
    c.finish();
}

}  // namespace windowry
