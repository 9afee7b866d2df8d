// Quadrille: the pivot-table view's state, layout and life cycle — the
// add-property search, adding and removing properties, the notice when the
// frame's columns changed, and the reset.
#include "quadrille.hpp"

namespace quadrille {

static py::object widgets() { return g("widgets"); }

// The base constructor has to run first, because framekeeper is read from self right after it and
// is not set here.
static void quadrille_init(py::object self, py::args args, py::kwargs kwargs) {
    // the view base refuses positional arguments with its own message
    vb::super(self, MOD, "Quadrille").attr("__init__")(*args, **kwargs);
    self.attr("symbols") = self.attr("framekeeper").attr("symbols");
    self.attr("initialize_view")();
}

static py::object boxed(const char* kind, const char* css_class = nullptr) {
    py::object box = widgets().attr(kind)();
    if (css_class) box.attr("add_class")(css_class);
    return box;
}

// Serves both the first setup and a reset, so it replaces the lists and outlets with new empty
// ones. On a reset the new outlets appear only once render() hands them to set_content.
static void initialize_view(py::object self) {
    py::object df = self.attr("framekeeper").attr("get_current_df")();
    self.attr("df") = df;
    // Snapshot that _df_columns_did_change compares with. It is taken only here, so the notice
    // about changed columns stays until a reset, or until the old columns are back.
    self.attr("old_df_columns") = vb::list_copy(df.attr("columns"));
    py::list spacers;
    for (int i = 0; i < 15; ++i) spacers.append(self.attr("spacer"));
    self.attr("big_spacer") = widgets().attr("VBox")("children"_a = spacers);
    self.attr("top_notification_outlet") = boxed("VBox");
    self.attr("pivot_outlet") = boxed("HBox", "vireolib-pivot-html");
    self.attr("code_outlet") = boxed("VBox");
    // The render counter goes on across resets: an evaluation started before
    // a reset can never match a request made after it, so it never shows its
    // result in the new, empty view.
    if (!vb::hasattr(self, "_current_render_id")) self.attr("_current_render_id") = 0;
    // These two lists go together: _add_config appends an item's class here and the item to
    // config_items, and remove_config takes both out again.
    self.attr("rendered_config_classes") = py::list();
    self.attr("config_items") = py::list();
    self.attr("config_outlet_for_search") = boxed("HBox", "vireolib-overflow-visible");
    self.attr("config_outlet_for_items") = boxed("VBox", "vireolib-overflow-visible");
    // Needs the class list and the search outlet made above. Only this call asks for the focus;
    // the renderings after adding or removing a property use the default, false.
    self.attr("_render_config_search")("focus_after_init"_a = true);
    self.attr("update_output")();
}

// Builds the search anew from the catalogue entries not in use. With three classes in
// PIVOT_CONFIGS and one of them rendered, two options are left.
static void render_config_search(py::object self, py::object focus_after_init) {
    py::list options;
    py::object rendered = self.attr("rendered_config_classes");
    for (auto config_class : g("PIVOT_CONFIGS")) {
        if (PySequence_Contains(rendered.ptr(), config_class.ptr()) == 1) continue;
        // A pair of label and value: the value is the class itself, which _config_search_changed
        // passes on to _add_config to be called.
        options.append(py::make_tuple(config_class.attr("name"), config_class));
    }
    // With every property in use the search row is emptied. self.label and self.config_search then
    // still refer to the previous widgets, which are no longer displayed.
    if (options.empty()) {
        self.attr("config_outlet_for_search").attr("children") = py::list();
        return;
    }
    self.attr("label") = widgets().attr("HTML")(
        "value"_a = "Add property:", "layout"_a = widgets().attr("Layout")("width"_a = g("LABEL_WIDTH")));
    self.attr("config_search") = g("Singleselect")(
        "options"_a = options, "placeholder"_a = "Add property", "focus_after_init"_a = focus_after_init,
        "width"_a = "lg", "set_soft_value"_a = false, "on_change"_a = self.attr("_config_search_changed"));
    py::list children;
    children.append(self.attr("label"));
    children.append(self.attr("config_search"));
    self.attr("config_outlet_for_search").attr("children") = children;
}

// The value is read from the widget, not from the arguments. Adding the property replaces
// self.config_search while this handler of the old widget is still running, so the choice has to
// be read before that.
static void config_search_changed(py::object self, py::args /*ignored*/) {
    py::object chosen = self.attr("config_search").attr("value");
    if (chosen.is_none()) return;  // a reported change without a choice
    self.attr("_add_config")(chosen);
}

static void remove_config(py::object self, py::object item) {
    bool removed = true;
    vb::try_except(
        [&] {
            // The item goes first: if it is not in the list, remove raises before the class list
            // is touched. A second removal of the same item therefore changes neither list and
            // skips the rendering below.
            self.attr("config_items").attr("remove")(item);
            self.attr("rendered_config_classes").attr("remove")(py::type::handle_of(item));
        },
        [&](py::object) { removed = false; });
    if (!removed) return;
    self.attr("_render_config_outlet")();
    // The removed class is free again, so the search has to be rebuilt to offer it.
    self.attr("_render_config_search")();
    self.attr("update_output")();
}

// The class is recorded before its item is constructed, so it already counts as used while the
// constructor runs. Both lists must be up to date before the two renderings, which read them.
// Unlike remove_config, this does not call update_output itself.
static void add_config(py::object self, py::object config_class, py::object was_added_automatically) {
    self.attr("rendered_config_classes").attr("append")(config_class);
    py::object item = config_class(self, "was_added_automatically"_a = was_added_automatically);
    self.attr("config_items").attr("append")(item);
    self.attr("_render_config_outlet")();
    self.attr("_render_config_search")();
}

static void render_config_outlet(py::object self, py::args, py::kwargs) {
    py::object items = self.attr("config_items");
    for (auto item : items) item.attr("render")();
    // The outlet gets a copy, so a later change to config_items shows only after this method has
    // run again.
    self.attr("config_outlet_for_items").attr("children") = vb::list_copy(items);
}

// The order matters: initialize_view creates the empty outlets, and render then puts them in place
// of the old ones.
static void reset_view(py::object self) {
    self.attr("initialize_view")();
    self.attr("render")();
}

static void render(py::object self) {
    self.attr("set_title")("Pivot Table");
    self.attr("set_content")(self.attr("top_notification_outlet"), self.attr("config_outlet_for_items"),
                             self.attr("config_outlet_for_search"), self.attr("code_outlet"),
                             self.attr("pivot_outlet"));
    self.attr("update_output")();
    self.attr("_update_top_notification_outlet")();
}

// Compares the labels as lists, so order counts: ["a", "b"] against ["b", "a"] is a change, while
// new values under the same labels are not.
static bool df_columns_did_change(py::object self) {
    py::object columns = vb::list_copy(self.attr("framekeeper").attr("get_current_df")().attr("columns"));
    int unequal = PyObject_RichCompareBool(columns.ptr(), self.attr("old_df_columns").ptr(), Py_NE);
    // A negative result means that comparing two labels raised a Python exception, which is passed
    // on instead of being taken for an answer.
    if (unequal < 0) throw py::error_already_set();
    return unequal == 1;
}

// click handler of "Reset UI": the button is ignored
static void reset_clicked(py::object self, py::object /*button*/) { self.attr("reset_view")(); }

py::object reset_button(py::object self) {
    // The view is bound as the first argument, so a click calling handler(button) becomes
    // _reset_clicked(view, button).
    py::object handler = vb::partial_of(vb::import(MOD).attr("_reset_clicked"), self);
    return g("Button")("Reset UI", "on_click"_a = handler);
}

// Runs at each render. With unchanged columns the list stays empty, and assigning it clears a
// notice shown earlier.
static void update_top_notification_outlet(py::object self) {
    py::list children;
    if (vb::truthy(self.attr("_df_columns_did_change")())) {
        children.append(g("notification")(
            "The columns of the dataframe did change. You might want to reset the UI:"));
        children.append(reset_button(self));
        children.append(widgets().attr("HTML")("value"_a = "<br>"));
    }
    self.attr("top_notification_outlet").attr("children") = children;
}

static py::dict get_metainfos(py::object self) {
    py::dict metainfos;
    for (auto item : self.attr("config_items")) {
        // The key comes from the class name, so an item of class Rows gives
        // {"quadrille_config_Rows": True}. Items of the same class would share one key.
        metainfos[py::str("quadrille_config_") + vb::str(py::type::handle_of(item).attr("__name__"))] = true;
    }
    return metainfos;
}

// Adds a property the way a user does: setting the search value triggers _config_search_changed,
// which appends the new item. This relies on the handler having finished when the assignment
// returns, and on the class not being in use yet.
static void set_column_property(py::object self, const char* class_name, py::object labels) {
    self.attr("config_search").attr("value") = g(class_name);
    py::object items = self.attr("config_items");
    // The new item is the last one: with two items before the call, the list now has three and
    // index 2 is used.
    items[py::int_(vb::size(items) - 1)].attr("columns_list").attr("value") = labels;
}

static void test_set_columns(py::object self, py::object column_names) {
    set_column_property(self, "Columns", column_names);
}

static void test_set_rows(py::object self, py::object row_names) {
    set_column_property(self, "Rows", row_names);
}

void define_view(py::module_& m) {
    define_evaluation_helpers(m);
    // Has to be a module attribute, because reset_button looks it up there by name.
    m.def("_reset_clicked", &reset_clicked, py::arg("view"), py::arg("button") = py::none(),
          "Click handler of a \"Reset UI\" button: resets the view.");

    vb::ClassBuilder c(m, "Quadrille", vb::bases(g("TabViewable")));
    c.doc("The pivot table of a frame: properties, generated pandas code and the styled result.");
    c.def("__init__", &quadrille_init);
    c.def("initialize_view", &initialize_view);
    c.def("_render_config_search", &render_config_search, py::arg("self"),
          py::arg("focus_after_init") = false);
    c.def("_config_search_changed", &config_search_changed);
    c.def("remove_config", &remove_config, py::arg("self"), py::arg("item"));
    c.def("_add_config", &add_config, py::arg("self"), py::arg("config_class"),
          py::arg("was_added_automatically") = false);
    c.def("_render_config_outlet", &render_config_outlet);
    add_evaluation_methods(c);
    add_error_output_method(c);
    c.def("reset_view", &reset_view);
    add_stacktrace_method(c);
    c.def("render", &render);
    c.def("_df_columns_did_change", &df_columns_did_change);
    c.def("_update_top_notification_outlet", &update_top_notification_outlet);
    c.def("get_metainfos", &get_metainfos);
    c.def("test_set_columns", &test_set_columns, py::arg("self"), py::arg("column_names"));
    c.def("test_set_rows", &test_set_rows, py::arg("self"), py::arg("row_names"));
    c.finish();
}

}  // namespace quadrille
