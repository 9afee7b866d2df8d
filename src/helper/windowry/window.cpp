// Window: an outlet with a stack of views, a header and registered modals.
#include "windowry.hpp"

namespace windowry {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace window_parts {
namespace {

py::object new_entry(py::object view, py::object title) {
    py::dict entry;
    entry["view"] = std::move(view);
    entry["title"] = std::move(title);
    // (a placeholder until the view sets its content, closed when replaced)
    py::object placeholder = W("VBox")();
    vb::attr("vireolib.helper.ownership", "wraps_alone")(placeholder);
    entry["content"] = placeholder;
    return std::move(entry);
}

py::object top_entry(py::handle self) {
    py::list stack = self.attr("_view_stack");
    return stack[py::len(stack) - 1];
}

py::object build_view_header(py::object self);

py::object default_callback(py::handle self, const char* name) {
    py::object hook = py::getattr(self, name, py::none());
    return hook.is_none() ? G("_do_nothing") : hook;
}

void window_init(py::object self, py::object embeddable_content, py::object on_show,
                 py::object on_hide, py::object title, py::object show_header,
                 py::object css_classes) {
    vb::super(self, MOD, "Window").attr("__init__")();
    // Both callbacks are stored on the window.  Without one (or with None) the
    // window keeps the hook a subclass defines as a method of that name, else
    // a callback that does nothing.
    self.attr("on_show") = on_show.is_none() ? default_callback(self, "on_show") : on_show;
    self.attr("on_hide") = on_hide.is_none() ? default_callback(self, "on_hide") : on_hide;
    self.attr("show_header") = show_header;
    // The constructor's title is the title of every default view; the
    // content is kept for callers that read it but never shown by itself.
    self.attr("_embeddable_content") = embeddable_content;
    self.attr("_title") = title.is_none() ? py::str("") : title;
    self.attr("_registered_modals") = py::list();
    self.attr("_view_stack_lock") = G("threading").attr("RLock")();
    self.attr("_view_stack") = py::list();
    self.attr("_is_visible") = py::bool_(false);
    self.attr("_last_viewable") = py::none();
    if (css_classes.is_none()) css_classes = py::make_tuple("vireolib-window");
    for (auto css_class : css_classes) self.attr("add_class")(css_class);
}

void set_title(py::object self, py::object title) {
    with_stack_lock(self, [&] {
        self.attr("_maybe_add_default_view")();
        top_entry(self)["title"] = title;
        self.attr("_render_view")();
    });
}

void set_content(py::object self, py::object embeddable_content) {
    with_stack_lock(self, [&] {
        self.attr("_maybe_add_default_view")();
        py::object entry = top_entry(self);
        py::object replaced = entry["content"];
        entry["content"] = embeddable_content;
        self.attr("_render_view")();
        vb::attr("vireolib.helper.ownership", "replaced")(replaced, embeddable_content);
    });
}

// Each rendering makes a new header: the one it replaces, which nothing
// shows any more, is closed with its buttons (vireolib.helper.ownership).
// The content it replaced is closed as a replaced content is, unless an
// entry of the view stack keeps it (shown again by the back button): a
// view shown anew, a form edited again, draws a new content each time.
void render_view(py::object self) {
    with_stack_lock(self, [&] {
        py::object before = self.attr("children");
        py::list children;
        py::list made;
        if (vb::truthy(self.attr("show_header"))) {
            py::object header = self.attr("_create_view_header")();
            children.append(header);
            made.append(header);
        }
        py::object content = top_entry(self)["content"];
        children.append(content);
        for (auto modal : self.attr("_registered_modals")) children.append(modal);
        py::object ownership = vb::import("vireolib.helper.ownership");
        ownership.attr("show_drawing")(self, "window", self, children, made);
        py::list kept;
        for (auto entry : self.attr("_view_stack")) kept.append(entry["content"]);
        ownership.attr("content_no_longer_shown")(self, before, content, kept);
    });
}

// The registered modals after the rest of `box`'s children, where `box`
// shows something already (a modal made after the window was drawn joins
// it; one drawn before is not drawn twice); nothing in an empty box, which
// gets them with its first drawing.
void draw_modals_into(py::object box, py::object modals) {
    py::list children;
    py::object shown = box.attr("children");
    if (vb::size(shown) == 0) return;
    for (auto child : shown) {
        bool modal = false;
        for (auto m : modals)
            if (vb::is(child, m)) modal = true;
        if (!modal) children.append(child);
    }
    for (auto m : modals) children.append(m);
    box.attr("children") = children;
}

void draw_registered_modals(py::object self) {
    with_stack_lock(self, [&] { draw_modals_into(self, self.attr("_registered_modals")); });
}

void go_back(py::object self) {
    with_stack_lock(self, [&] {
        py::list stack = self.attr("_view_stack");
        if (py::len(stack) < 2) return;
        stack.attr("pop")();
        self.attr("_last_viewable") = top_entry(self)["view"];
        self.attr("_render_view")();
    });
}

py::object create_view_header(py::object self) {
    return with_stack_lock(self, [&] { return build_view_header(self); });
}

py::object build_view_header(py::object self) {
    py::list stack = self.attr("_view_stack");
    py::object title = top_entry(self)["title"];
    py::object middle =
        W("HTML")("value"_a = py::str("").attr("join")(py::make_tuple("<h4>", vb::str(title), "</h4>")));

    py::object log_click = G("_log_header_click");
    py::object call_window = G("_call_window_method");

    py::object close_button = G("CloseButton")();
    close_button.attr("on_click")(vb::partial_of(log_click, self, "click close button"));
    close_button.attr("on_click")(vb::partial_of(call_window, self, "hide"));

    py::object start = W("HTML")("value"_a = "");
    if (py::len(stack) >= 2) {
        start = G("BackButton")();
        start.attr("on_click")(vb::partial_of(log_click, self, "click back button"));
        start.attr("on_click")(vb::partial_of(call_window, self, "_go_back"));
    }
    py::object layout = W("Layout")("align_items"_a = "center", "justify_content"_a = "space-between",
                                    "width"_a = "100%", "padding"_a = "0rem 0rem 1.5rem 0rem");
    return W("Box")("children"_a = py::make_tuple(start, middle, close_button), "layout"_a = layout);
}

void show(py::object self) {
    with_stack_lock(self, [&] {
        self.attr("add_class")("vireolib-active-window");
        self.attr("_is_visible") = py::bool_(true);
    });
    self.attr("on_show")();
}

void hide(py::object self) {
    with_stack_lock(self, [&] {
        self.attr("remove_class")("vireolib-active-window");
        self.attr("_is_visible") = py::bool_(false);
        self.attr("_reset_view_stack_history")();
    });
    self.attr("on_hide")();
}

void reset_view_stack_history(py::object self) {
    with_stack_lock(self, [&] { self.attr("_view_stack") = py::list(); });
}

void register_modal(py::object self, py::object modal) {
    self.attr("_registered_modals").attr("append")(modal);
}

void maybe_add_default_view(py::object self) {
    with_stack_lock(self, [&] {
        if (py::len(self.attr("_view_stack")) == 0) self.attr("_add_default_view")();
    });
}

void add_default_view(py::object self) {
    with_stack_lock(self, [&] {
        py::object title = vb::getattr(self, "_title", py::str(""));
        self.attr("_view_stack").attr("append")(new_entry(py::none(), title));
    });
}

void show_view(py::object self, py::object view) {
    with_stack_lock(self, [&] {
        self.attr("_reset_view_stack_history")();
        self.attr("_add_default_view")();
        top_entry(self)["view"] = view;
        self.attr("_last_viewable") = view;
    });
}

void push_view(py::object self, py::object view) {
    with_stack_lock(self, [&] {
        self.attr("_view_stack").attr("append")(new_entry(view, py::str("")));
        self.attr("_last_viewable") = view;
    });
}

bool does_display(py::object self, py::object viewable) {
    return with_stack_lock(self, [&] {
        if (py::len(self.attr("_view_stack")) == 0) return false;
        return vb::is(top_entry(self)["view"], viewable);
    });
}

py::object is_visible(py::object self) { return self.attr("_is_visible"); }

// Header button callbacks: module functions bound with functools.partial, so
// the garbage collector sees the window they hold.
void log_header_click(py::object window, py::object action, py::args /*button*/) {
    G("log_view")("views", vb::getattr(window, "_last_viewable", py::none()), action);
}

void call_window_method(py::object window, py::str name, py::args /*button*/) {
    window.attr(name)();
}

void do_nothing() {}

}  // namespace
}  // namespace window_parts

void draw_modals_into(py::object box, py::object modals) { window_parts::draw_modals_into(box, modals); }

void define_window(py::module_& m) {
    using namespace window_parts;
    m.def("_log_header_click", &log_header_click);
    m.def("_call_window_method", &call_window_method);
    m.def("_do_nothing", &do_nothing, "The default on_show and on_hide of a window: does nothing.");

    vb::ClassBuilder c(m, "Window", vb::bases(vb::attr("ipywidgets", "VBox")));
    c.doc("A box in which views are shown: a stack of views, a header with back and close\n"
          "buttons, registered modals drawn after the content, shown and hidden through\n"
          "the CSS class \"vireolib-active-window\".");
    c.def("__init__", &window_init, py::arg("self"), py::arg("embeddable_content") = py::none(),
          py::arg("on_show") = py::none(), py::arg("on_hide") = py::none(), py::arg("title") = "",
          py::arg("show_header") = true, py::arg("css_classes") = py::none());
    c.def("set_title", &set_title, py::arg("self"), py::arg("title"));
    c.def("set_content", &set_content, py::arg("self"), py::arg("embeddable_content"));
    c.def("_render_view", &render_view, py::arg("self"));
    c.def("_draw_registered_modals", &draw_registered_modals, py::arg("self"));
    c.def("_go_back", &go_back, py::arg("self"));
    c.def("_create_view_header", &create_view_header, py::arg("self"));
    c.def("show", &show, py::arg("self"));
    c.def("hide", &hide, py::arg("self"));
    c.def("_reset_view_stack_history", &reset_view_stack_history, py::arg("self"));
    c.def("register_modal", &register_modal, py::arg("self"), py::arg("modal"));
    c.def("_maybe_add_default_view", &maybe_add_default_view, py::arg("self"));
    c.def("_add_default_view", &add_default_view, py::arg("self"));
    c.def("show_view", &show_view, py::arg("self"), py::arg("view"));
    c.def("push_view", &push_view, py::arg("self"), py::arg("view"));
    c.def("does_display", &does_display, py::arg("self"), py::arg("viewable"));
    c.def("is_visible", &is_visible, py::arg("self"));
    py::object window = c.finish();

    vb::ClassBuilder placeholder(m, "WindowToBeOverriden", vb::bases(window));
    placeholder.doc("The outlet of a view before it is shown in a real window; never displayed.");
    placeholder.finish();
}

}  // namespace windowry
