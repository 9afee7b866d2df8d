// HistoryLine (the row of undo, redo, edit, history, export and the live
// code export switch) and HistoryView (the list of steps).
#include "wrangler.hpp"

namespace wr {

namespace {

using namespace pybind11::literals;

constexpr int LAST_LIST_ITEM = -1;

// ---------------------------------------------------------------- HistoryLine

void line_init(py::object self, py::object wrangler) {
    vb::super(self, kModule, "HistoryLine").attr("__init__")();
    self.attr("wrangler") = wrangler;
    self.attr("framekeeper") = wrangler.attr("framekeeper");
    self.attr("history_view") = G("HistoryView")("framekeeper"_a = self.attr("framekeeper"));
    self.attr("_setup_layout_elements")();
    self.attr("render")();
    py::list children;
    children.append(self.attr("header"));
    self.attr("children") = children;
}

void open_history(py::object self, py::object /*button*/) {
    self.attr("history_view").attr("render_in")(self.attr("wrangler").attr("side_window_outlet"));
}

void open_export(py::object self, py::object export_view_class, py::object /*button*/) {
    py::object wrangler = self.attr("wrangler");
    py::object view = export_view_class(wrangler.attr("full_parent_modal_outlet"), wrangler.attr("side_window_outlet"),
                                        "framekeeper"_a = self.attr("framekeeper"));
    view.attr("render_in")(wrangler.attr("side_window_outlet"));
}

void on_checkbox_change(py::object self, py::object /*change*/) { self.attr("_toggle_live_code_export_checkbox")(); }

py::object method_handler(py::object self, void (*fn)(py::object, py::object), const char* name) {
    return vb::partial_of(py::cpp_function(fn, py::name(name)), self);
}

// `action()` while this thread holds the frame manager's history lock; when
// another thread holds it (a step, an undo or a redo changing the history),
// nothing.
void holding_history(py::object framekeeper, const std::function<void()>& action) {
    py::object lock = vb::getattr(framekeeper, "_history_lock", py::none());
    if (!lock.is_none() && !vb::truthy(lock.attr("acquire")("blocking"_a = false))) return;
    auto release = [&] {
        if (!lock.is_none()) lock.attr("release")();
    };
    try {
        action();
    } catch (...) {
        vb::capture_exception(release);
        throw;
    }
    release();
}

// A click on undo or redo acts only while the frame manager still offers the
// change: a click that arrives after the history has changed (the click
// before the buttons are disabled, a second quick click, a click from
// another thread) does nothing. The look and the change hold the history
// lock, so no other change comes between them.
void history_change_if_possible(py::object framekeeper, py::object possible, py::object change, py::args,
                                py::kwargs) {
    holding_history(framekeeper, [&] {
        if (vb::truthy(framekeeper.attr(py::str(possible))())) framekeeper.attr(py::str(change))();
    });
}

py::object history_change_handler(py::object framekeeper, const char* possible, const char* change) {
    py::cpp_function fn(&history_change_if_possible, py::name("_history_change_if_possible"));
    return vb::partial_of(fn, framekeeper, py::str(possible), py::str(change));
}

void setup_layout_elements(py::object self) {
    py::object Button = G("Button");
    py::object framekeeper = self.attr("framekeeper");

    self.attr("show_steps_button") =
        Button("description"_a = G("SHOW_TRANSFORMATION_STEPS"),
               "on_click"_a = log_handler("general", "Wrangler", "click history button"));
    self.attr("show_steps_button").attr("on_click")(method_handler(self, &open_history, "_open_history"));

    py::object export_view_class = named_later("vireolib.views.export_options", "ExportOptionsView");
    self.attr("export_button") =
        Button("description"_a = "Export", "on_click"_a = log_handler("general", "Wrangler", "click export button"));
    self.attr("export_button")
        .attr("on_click")(vb::partial_of(py::cpp_function(&open_export, py::name("_open_export")), self,
                                         export_view_class));

    py::object checkbox = G("widgets").attr("Checkbox")("description"_a = "Live Code Export",
                                                        "value"_a = framekeeper.attr("show_live_code_export"));
    checkbox.attr("add_class")("vireolib-checkbox");
    checkbox.attr("observe")(method_handler(self, &on_checkbox_change, "_on_live_code_export_change"),
                             "names"_a = "value");
    self.attr("live_code_export_checkbox") = checkbox;

    py::object undo = history_change_handler(framekeeper, "undo_is_possible", "undo");
    py::object redo = history_change_handler(framekeeper, "redo_is_possible", "redo");

    // the icons carry the labelled buttons' texts as their tooltips: their name
    // where a screen reader says it, and on the pointer
    self.attr("undo_icon_button") =
        Button("icon"_a = "undo", "tooltip"_a = "Undo last step", "disabled"_a = true, "on_click"_a = undo);
    self.attr("undo_icon_button").attr("on_click")(log_handler("general", "Wrangler", "click undo button"));

    self.attr("redo_icon_button") =
        Button("icon"_a = "repeat", "tooltip"_a = "Recover last step", "disabled"_a = true, "on_click"_a = redo);
    self.attr("redo_icon_button").attr("on_click")(log_handler("general", "Wrangler", "click redo button"));

    self.attr("edit_icon_button") = Button("icon"_a = "pencil", "tooltip"_a = "Edit last step", "disabled"_a = true,
                                           "on_click"_a = self.attr("_open_edit_last_transformation"));
    self.attr("edit_icon_button").attr("on_click")(log_handler("general", "Wrangler", "click edit button"));

    self.attr("header") = G("widgets").attr("HBox")(py::list());
}

void line_render(py::object self) {
    self.attr("_update_undo_redo_buttons")();
    self.attr("_render_header")();
    self.attr("history_view").attr("update")();
}

void update_undo_redo_buttons(py::object self) {
    self.attr("update_undo_buttons")();
    self.attr("update_redo_buttons")();
}

// The history view's "Undo last step" and "Recover last step" buttons are
// made when the view first shows them (`undo_button`, `redo_button`), under
// the owner of the line, enabled as the history allows then: the line is
// part of the first screen of a frame's interface, and each widget made
// while the cell that shows it runs is sent to the browser then.
struct TextButton {
    const char* attribute;
    const char* description;
    const char* icon;
    const char* possible;
    const char* change;
    const char* logged;
};
constexpr TextButton kUndoButton{"undo_button", "Undo last step", "undo", "undo_is_possible", "undo",
                                 "click undo button"};
constexpr TextButton kRedoButton{"redo_button", "Recover last step", "repeat", "redo_is_possible", "redo",
                                 "click redo button"};

py::object made_button(py::handle self, const char* attribute) {
    py::dict state = self.attr("__dict__");
    return state.contains(attribute) ? py::object(state[attribute]) : py::object(py::none());
}

template <const TextButton& B>
py::object new_text_button(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    bool possible = vb::truthy(framekeeper.attr(B.possible)());
    py::object button = G("Button")("description"_a = B.description, "icon"_a = B.icon, "disabled"_a = !possible,
                                    "on_click"_a = history_change_handler(framekeeper, B.possible, B.change));
    button.attr("on_click")(log_handler("general", "HistoryView", B.logged));
    return button;
}

template <const TextButton& B>
py::object text_button(py::object self) {
    py::object made = made_button(self, B.attribute);
    if (!made.is_none()) return made;
    made = vb::attr("vireolib.helper.ownership", "made_like")(self, py::cpp_function(&new_text_button<B>), self);
    py::dict state = self.attr("__dict__");
    if (state.contains(B.attribute)) return state[B.attribute];  // another thread made it meanwhile
    state[B.attribute] = made;
    return made;
}

template <const TextButton& B>
void set_text_button(py::object self, py::object button) {
    self.attr("__dict__")[B.attribute] = button;
}

// (a text button not made yet takes the state of the history when it is made)
void set_disabled(py::object self, std::initializer_list<const char*> names, bool disabled) {
    for (const char* name : names) {
        bool lazy = std::string(name) == kUndoButton.attribute || std::string(name) == kRedoButton.attribute;
        py::object button = lazy ? made_button(self, name) : py::object(self.attr(name));
        if (!button.is_none()) button.attr("disabled") = py::bool_(disabled);
    }
}

void update_undo_buttons(py::object self) {
    bool possible = vb::truthy(self.attr("framekeeper").attr("undo_is_possible")());
    set_disabled(self, {"undo_button", "undo_icon_button", "edit_icon_button"}, !possible);
}

void update_redo_buttons(py::object self) {
    bool possible = vb::truthy(self.attr("framekeeper").attr("redo_is_possible")());
    set_disabled(self, {"redo_button", "redo_icon_button"}, !possible);
}

void render_header(py::object self) {
    py::list children;
    for (const char* name : {"edit_icon_button", "undo_icon_button", "redo_icon_button", "show_steps_button",
                             "export_button", "live_code_export_checkbox"}) {
        children.append(self.attr(name));
    }
    self.attr("header").attr("children") = children;
}

// The edit button acts on the history at the time of the click: a click
// after an undo emptied the history, or while a step, an undo or a redo
// changes it on another thread, does nothing (the button is disabled then,
// or is about to be).
void open_edit_last_transformation(py::object self, py::args, py::kwargs) {
    py::object framekeeper = self.attr("framekeeper");
    holding_history(framekeeper, [&] {
        if (!vb::truthy(framekeeper.attr("undo_is_possible")())) return;
        py::list steps = vb::list_copy(framekeeper.attr("transformations"));
        if (py::len(steps) == 0) return;
        py::object last = steps[py::len(steps) + LAST_LIST_ITEM];
        last.attr("add_to")(self.attr("wrangler").attr("side_window_outlet"));
    });
}

void toggle_live_code_export_checkbox(py::object self) {
    py::object value = self.attr("live_code_export_checkbox").attr("value");
    log("general", "Wrangler", vb::truthy(value) ? "enable live code export" : "disable live code export");
    G("set_option")("global.show_live_code_export", value);
    py::object framekeeper = self.attr("framekeeper");
    framekeeper.attr("show_live_code_export") = value;
    framekeeper.attr("update_live_code_export")();
}

// ---------------------------------------------------------------- HistoryView

void view_render(py::object self, py::args, py::kwargs) {
    py::object history_line = self.attr("framekeeper").attr("wrangler").attr("history_line");
    py::list buttons;
    buttons.append(history_line.attr("undo_button"));
    buttons.append(history_line.attr("redo_button"));
    py::object button_row = G("widgets").attr("HBox")(buttons);
    py::object steps = self.attr("framekeeper").attr("render_steps")();
    self.attr("set_title")("Transformations history");
    self.attr("set_content")(steps, button_row);
}

}  // namespace

void define_history(py::module_& m) {
    {
        vb::ClassBuilder c(m, "HistoryView", vb::bases(m.attr("Viewable")));
        c.doc("Manages the Transformation history view.");
        c.def("render", &view_render);
        c.finish();
    }
    vb::ClassBuilder c(m, "HistoryLine", vb::bases(m.attr("widgets").attr("VBox")));
    c.doc("Manages all elements above the search bar (undo, redo, history button).");
    c.def("__init__", &line_init, py::arg("self"), py::arg("wrangler"));
    c.def("_setup_layout_elements", &setup_layout_elements);
    c.property(kUndoButton.attribute, &text_button<kUndoButton>, &set_text_button<kUndoButton>);
    c.property(kRedoButton.attribute, &text_button<kRedoButton>, &set_text_button<kRedoButton>);
    c.def("render", &line_render);
    c.def("_update_undo_redo_buttons", &update_undo_redo_buttons);
    c.def("update_undo_buttons", &update_undo_buttons);
    c.def("update_redo_buttons", &update_redo_buttons);
    c.def("_render_header", &render_header);
    c.def("_open_edit_last_transformation", &open_edit_last_transformation);
    c.def("_toggle_live_code_export_checkbox", &toggle_live_code_export_checkbox);
    c.finish();
}

}  // namespace wr
