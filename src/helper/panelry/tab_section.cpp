// TabSection: the tabs of one frame's interface; OutletManager: its pool of
// content boxes.
#include "panelry.hpp"

namespace panelry {

namespace {

constexpr int kBatchSize = 10;
// The first batch: the box of the interface's own tab and the one into which
// the next batch nests, made with the second tab (most interfaces show one
// tab: each box made in advance is a widget the browser is sent while the
// cell that shows the interface runs).
constexpr int kFirstBatchSize = 2;

// ------------------------------------------------------------ OutletManager

void outlet_manager_init(py::object self) {
    vb::super(self, kModule, "OutletManager").attr("__init__")();
    py::object outlets = self.attr("_new_outlets")(kFirstBatchSize);
    self.attr("outlets") = outlets;
    self.attr("children") = outlets;
}

py::list new_outlets(py::object, int count) {
    py::list boxes;
    for (int i = 0; i < count; ++i) boxes.append(widget("VBox")());
    return boxes;
}

py::object get_index_of_empty_outlet(py::object self) {
    py::object outlets = self.attr("outlets");
    Py_ssize_t n = vb::size(outlets);
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (vb::size(outlets[py::int_(i)].attr("children")) == 0) return py::int_(i);
    }
    return py::none();
}

py::object get_new_outlet(py::object self) {
    py::object outlets = self.attr("outlets");
    py::object index = self.attr("_get_index_of_empty_outlet")();
    // the last box is never handed out: a new batch is nested into it
    if (vb::eq(index, py::int_(vb::size(outlets) - 1))) {
        // made where the pool was made, so the interface that holds the pool
        // closes the batch with it
        py::object batch = vb::attr("vireolib.helper.ownership", "made_like")(self, self.attr("_new_outlets"));
        outlets[index].attr("children") = batch;
        outlets.attr("extend")(batch);
        index = index + py::int_(1);
    }
    return outlets[index];
}

// --------------------------------------------------------------- TabSection

void tab_section_init(py::object self, py::object framekeeper) {
    vb::super(self, kModule, "TabSection").attr("__init__")();
    self.attr("add_class")("vireolib-ui");
    self.attr("framekeeper") = framekeeper;
    framekeeper.attr("register_tab_section")(self);
    self.attr("tab_windows") = py::list();
    self.attr("active_window") = py::none();
    py::object header = widget("HBox")();
    header.attr("add_class")("vireolib-tab-header");
    self.attr("header") = header;
    self.attr("main_outlet") = G("OutletManager")();
    self.attr("render")();
    py::list children;
    children.append(vb::attr("vireolib.widgets", "BrowserCheck")(self));
    children.append(header);
    children.append(self.attr("main_outlet"));
    self.attr("children") = children;
}

// Each tab has a widget owner (vireolib.helper.ownership), that of its view:
// it records every widget made for the tab (its head, its window, and all
// the view makes as it is made and built, on the background worker and in
// its callbacks), and closing the tab closes them all.

// `tab_window.<method>()` with the tab's owner active.
void call_as_tab(py::handle tab_window, const char* method) {
    py::object owner = vb::getattr(tab_window, "widget_owner", py::none());
    py::object bound = tab_window.attr(method);
    if (owner.is_none())
        bound();
    else
        ownership("run_as")(owner, bound);
}

void add_tab(py::object self, py::object viewable, py::object closable) {
    py::object owner = ownership("view_owner")(viewable);
    ownership("run_as")(owner, G("_open_tab"), self, viewable, closable, owner);
}

void open_tab(py::object self, py::object viewable, py::object closable, py::object owner) {
    py::object Tab = vb::attr("vireolib.widgets", "Tab");
    py::object tab = Tab("closable"_a = closable);
    // the pool's boxes serve one tab after another: no tab owns them
    py::object outlet = ownership("unowned")(self.attr("main_outlet").attr("get_new_outlet"));
    // (where the browser finds the tab shown, to give it the keyboard of a
    // part that another tab hides)
    outlet.attr("add_class")("vireolib-tab-outlet");
    py::object tab_window = G("TabWindow")(self, viewable, tab, outlet);
    tab.attr("on_click")(vb::partial_of(G("_call_with"), self.attr("activate_tab"), tab_window));
    tab.attr("on_close")(vb::partial_of(G("_call_with"), self.attr("remove_tab"), tab_window));
    tab_window.attr("widget_owner") = owner;
    viewable.attr("render_in")(tab_window);
}

void register_window(py::object self, py::object tab_window) {
    self.attr("tab_windows").attr("append")(tab_window);
}

void activate_tab(py::object self, py::object tab_window) {
    py::object active = self.attr("active_window");
    if (!active.is_none()) {
        active.attr("tab").attr("remove_class")("vireolib-tab-active");
        active.attr("outlet").attr("add_class")("vireolib-hidden");
    }
    tab_window.attr("tab").attr("add_class")("vireolib-tab-active");
    tab_window.attr("outlet").attr("remove_class")("vireolib-hidden");
    call_as_tab(tab_window, "tab_got_selected");
    self.attr("active_window") = tab_window;
    self.attr("render")();
}

void tab_section_render(py::object self) {
    py::list tabs;
    py::object windows = self.attr("tab_windows");
    for (auto window : windows) tabs.append(window.attr("tab"));
    py::object header = self.attr("header");
    header.attr("children") = tabs;
    if (vb::size(windows) < 2)
        header.attr("add_class")("vireolib-hidden");
    else
        header.attr("remove_class")("vireolib-hidden");
}

py::object get_new_active_tab_window(py::object self, py::object closed_tab_window) {
    py::object windows = self.attr("tab_windows");
    py::object old_index = windows.attr("index")(closed_tab_window);
    py::object last_index = py::int_(vb::size(windows) - 1);
    if (old_index >= last_index) return windows[py::int_(-2)];
    return windows[old_index + py::int_(1)];
}

void remove_tab(py::object self, py::object tab_window) {
    if (vb::is(self.attr("active_window"), tab_window))
        self.attr("activate_tab")(self.attr("_get_new_active_tab_window")(tab_window));
    tab_window.attr("outlet").attr("children") = py::list();
    vb::try_except([&] { self.attr("tab_windows").attr("remove")(tab_window); }, [](py::object) {});
    self.attr("render")();
    // a closed tab lets go of everything it made: its widgets, and through
    // them the data and the callbacks of its view (its pending background
    // work is dropped)
    py::object owner = vb::getattr(tab_window, "widget_owner", py::none());
    if (!owner.is_none()) owner.attr("close")();
}

// Closing the interface closes every tab and all their views made, shown
// or pending (and drops their background work).
void tab_section_close(py::object self) {
    ownership("close_interface")(self);
    vb::super(self, kModule, "TabSection").attr("close")();
}

void tab_section_df_did_change(py::object self) {
    py::object windows = self.attr("tab_windows");
    for (auto window : vb::list_copy(windows)) call_as_tab(window, "df_did_change");
}

void show_ui(py::object self) {
    py::object active = self.attr("active_window");
    if (!active.is_none()) call_as_tab(active, "tab_got_selected");
}

}  // namespace

void define_tab_section(py::module_& m) {
    m.def("_open_tab", &open_tab, py::arg("self"), py::arg("viewable"), py::arg("closable"), py::arg("owner"));
    {
        vb::ClassBuilder c(m, "OutletManager", vb::bases(widget("VBox")));
        c.doc(
            "The content area of a TabSection: a pool of empty boxes, one per tab. New tabs go "
            "into boxes made empty in advance, so adding a tab never re-renders other tabs.");
        c.def("__init__", &outlet_manager_init);
        c.def("get_new_outlet", &get_new_outlet);
        c.def("_new_outlets", &new_outlets, py::arg("self"), py::arg("count") = kBatchSize);
        c.def("_get_index_of_empty_outlet", &get_index_of_empty_outlet);
        c.finish();
    }
    vb::ClassBuilder c(m, "TabSection", vb::bases(widget("VBox")));
    c.doc("The tabs of one DataFrame's interface: a header row of tabs over their content.");
    c.def("__init__", &tab_section_init, py::arg("self"), py::arg("framekeeper"));
    c.def("add_tab", &add_tab, py::arg("self"), py::arg("viewable"), py::arg("closable") = true);
    c.def("register_window", &register_window, py::arg("self"), py::arg("tab_window"));
    c.def("activate_tab", &activate_tab, py::arg("self"), py::arg("tab_window"));
    c.def("remove_tab", &remove_tab, py::arg("self"), py::arg("tab_window"));
    c.def("render", &tab_section_render);
    c.def("df_did_change", &tab_section_df_did_change);
    c.def("show_ui", &show_ui);
    c.def("close", &tab_section_close);
    c.def("_get_new_active_tab_window", &get_new_active_tab_window, py::arg("self"), py::arg("closed_tab_window"));
    c.finish();
}

}  // namespace panelry
