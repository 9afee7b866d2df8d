// ConfigItem, the base of every pivot property row, and its text-field and
// multi-column kinds.
#include "quadrille.hpp"

namespace quadrille {

constexpr const char* kOverride = "TO BE OVERRIDEN";

// ------------------------------------------------------------- ConfigItem ---

static void config_item_init(py::object self, py::object parent, py::args args,
                             py::object was_added_automatically, py::kwargs kwargs) {
    // `parent` and `was_added_automatically` are taken out by the signature, so only the remaining
    // arguments reach the HBox constructor.
    vb::super(self, MOD, "ConfigItem").attr("__init__")(*args, **kwargs);
    self.attr("_content") = py::list();
    self.attr("parent") = parent;
    self.attr("was_added_automatically") = was_added_automatically;
}

// Since `is_valid` calls `get_code`, a kind without its own `get_code` raises here instead of
// being skipped as empty.
static py::object abstract(py::object /*self*/) { vb::raise(PyExc_NotImplementedError); }

// Hook that `render` calls before it reads `_content`, so an override can still change what is
// shown. It must assign `_content` directly: `set_content` calls `render` again and would recurse
// without end.
static void render_again(py::object /*self*/) {}

static void item_set_content(py::object self, py::args widgets, py::kwargs /*unused*/) {
    self.attr("_content") = vb::list_copy(widgets);
    self.attr("render")();
}

// The code builder drops items that are not valid, so a kind with nothing to add must return
// exactly "". None would count as valid and then break the joining of the fragments.
static bool is_valid(py::object self) {
    return !vb::eq(self.attr("get_code")(), py::str(""));
}

// Decides where the fragment lands: keyword fragments go inside the `pd.pivot_table(` call, method
// fragments after `.style`. A type that is neither would be left out of the code silently.
static bool is_kwarg(py::object self) {
    return vb::eq(self.attr("get_type")(), g("CONFIG_TYPE_KWARGS"));
}

static bool is_method(py::object self) {
    return vb::eq(self.attr("get_type")(), g("CONFIG_TYPE_METHOD"));
}

// Assigning `children` is what updates the widget; changing `_content` in place shows nothing
// until this runs.
static void item_render(py::object self) {
    self.attr("render_again")();
    self.attr("children") = vb::list_copy(self.attr("_content"));
}

// click handler of the close button: the button is ignored
static py::object on_delete_click(py::object self, py::object /*button*/) {
    return self.attr("parent").attr("remove_config")(self);
}

// -------------------------------------------------------------- text kinds ---

static void textfield_init(py::object self, py::args args, py::kwargs kwargs) {
    // The class is named explicitly because TextfieldMethodItem inherits this constructor; going
    // by the type of `self` would call it again endlessly. It has to run first, as it sets the
    // `parent` read next.
    vb::super(self, MOD, "TextfieldKwargsItem").attr("__init__")(*args, **kwargs);
    py::object parent = self.attr("parent");
    // From here on `self.name` is the label widget and hides the class attribute of the same name,
    // which holds the text.
    self.attr("name") = label_widget(vb::str(cls_attr(self, "name")) + py::str(":"));
    // The callback is the view's `update_output`, which accepts any arguments and ignores them, so
    // the view must have that method by the time the item is built.
    self.attr("textfield") = g("Text")(
        "value"_a = cls_attr(self, "value"), "placeholder"_a = cls_attr(self, "placeholder"),
        "focus_after_init"_a = true, "width"_a = "lg", "on_submit"_a = parent.attr("update_output"));
    self.attr("delete_button") = g("CloseButton")("on_click"_a = self.attr("_on_delete_click"));
    py::list children;
    children.append(self.attr("name"));
    children.append(self.attr("textfield"));
    children.append(self.attr("delete_button"));
    // This already renders, so an override of `render_again` runs during construction, once the
    // three widgets exist.
    self.attr("set_content")(g("widgets").attr("HBox")(children));
}

// the typed text as code: a string literal, or the text itself
static py::object textfield_value_code(py::object self) {
    py::object value = self.attr("textfield").attr("value");
    // With the flag set, Total becomes the literal 'Total'; without it, 0 stays 0, and the text
    // must itself be a Python expression, or evaluating the pivot code fails and the view shows
    // the error.
    if (vb::truthy(cls_attr(self, "has_string_value"))) return g("string_to_code")(value);
    return value;
}

// Only the exact empty string counts as empty; a single space is a value and makes the item valid.
static bool textfield_is_empty(py::object self) {
    return vb::eq(self.attr("textfield").attr("value"), py::str(""));
}

// The fragment brings its own leading comma because it directly follows the frame expression and
// fragments are joined without a separator: kwarg `fill_value` and text 0 give `, fill_value=0`.
static py::object textfield_kwargs_code(py::object self) {
    if (textfield_is_empty(self)) return py::str("");
    return py::str(", ") + vb::str(cls_attr(self, "kwarg")) + py::str("=") +
           vb::str(textfield_value_code(self));
}

static py::object textfield_method_code(py::object self) {
    if (textfield_is_empty(self)) return py::str("");
    py::object code = cls_attr(self, "code");
    py::object value = textfield_value_code(self);
    // Python's `%` operator: the template `.format(precision=%s)` with text 2 gives
    // `.format(precision=2)`. A literal percent sign in a template must be written `%%`. A null
    // result means a Python exception is already set; otherwise the new reference is handed over.
    PyObject* result = PyNumber_Remainder(code.ptr(), value.ptr());
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

// A kind's `get_type` must match the shape of its `get_code`: a fragment starting with a comma is
// valid only inside the call, one starting with a dot only after it.
static py::object type_kwargs(py::object /*self*/) { return g("CONFIG_TYPE_KWARGS"); }
static py::object type_method(py::object /*self*/) { return g("CONFIG_TYPE_METHOD"); }

// ------------------------------------------------------------ column kind ---

static void columns_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, MOD, "MultipleColumnsKwargsItem").attr("__init__")(*args, **kwargs);
    py::object parent = self.attr("parent");
    py::object widgets = g("widgets");
    self.attr("name") = label_widget(vb::str(cls_attr(self, "name")) + py::str(":"));
    // The options are read once, at construction, through an overridable method. Each change of
    // the selection starts a new evaluation, whereas the text field waits for a submit.
    self.attr("columns_list") = g("Multiselect")(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = cls_attr(self, "placeholder"),
        "focus_after_init"_a = true, "width"_a = "lg", "on_change"_a = parent.attr("update_output"));
    self.attr("delete_button") = g("CloseButton")("on_click"_a = self.attr("_on_delete_click"));
    py::list children;
    children.append(self.attr("name"));
    children.append(self.attr("columns_list"));
    children.append(self.attr("delete_button"));
    py::object hbox = widgets.attr("HBox")(children);
    // Set on the inner box and on the item itself, since either one could clip a list that opens
    // beyond its edges.
    hbox.attr("add_class")("vireolib-overflow-visible");
    self.attr("set_content")(hbox);
    self.attr("add_class")("vireolib-overflow-visible");
}

static py::object columns_options(py::object self) {
    return self.attr("parent").attr("df").attr("columns");
}

static py::object columns_code(py::object self) {
    py::object chosen = self.attr("columns_list").attr("value");
    // Without a selection the item is invalid and adds no keyword at all, rather than an empty
    // list.
    if (vb::size(chosen) == 0) return py::str("");
    // every label as a Python literal, in the order the selector reports them
    py::list literals;
    py::object to_code = g("string_to_code");
    for (auto label : chosen) literals.append(to_code(label));
    // With kwarg `index` and the labels a and b this gives `, index=['a', 'b']`; a single label is
    // still wrapped in a list.
    return py::str(", ") + vb::str(cls_attr(self, "kwarg")) + py::str("=[") +
           py::str(", ").attr("join")(literals) + py::str("]");
}

// The order of the blocks matters: each class looks up its base by name, so the base has to be
// finished first.
void define_items(py::module_& m) {
    {
        vb::ClassBuilder c(m, "ConfigItem", vb::bases(vb::attr("ipywidgets", "HBox")));
        c.doc("A pivot property: one row of the view that adds one fragment to the pivot code.");
        c.def("__init__", &config_item_init, py::arg("self"), py::arg("parent"),
              py::arg("was_added_automatically") = false);
        c.def("get_code", &abstract, py::doc("MUST BE OVERRIDEN: the item's code fragment."));
        c.def("get_type", &abstract, py::doc("MUST BE OVERRIDEN: one of the CONFIG_TYPE_ values."));
        c.def("render_again", &render_again);
        c.def("set_content", &item_set_content);
        c.def("is_valid", &is_valid);
        c.def("is_kwarg", &is_kwarg);
        c.def("is_method", &is_method);
        c.def("render", &item_render);
        // The default lets the item be removed from code as well, without a button to pass.
        c.def("_on_delete_click", &on_delete_click, py::arg("self"), py::arg("button") = py::none());
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "TextfieldKwargsItem", vb::bases(vb::defined_class(MOD, "ConfigItem")));
        c.doc("A keyword argument whose value is typed into a text field.");
        c.attr("name", py::str(kOverride));
        c.attr("kwarg", py::str(kOverride));
        c.attr("code", py::none());
        c.attr("placeholder", py::str(""));
        c.attr("value", py::str(""));
        c.attr("has_string_value", py::bool_(false));
        c.def("__init__", &textfield_init);
        c.def("get_type", &type_kwargs);
        c.def("get_code", &textfield_kwargs_code);
        c.finish();
    }
    {
        // Inherits the constructor, the field and the empty check; only the template, the type and
        // the way the fragment is built differ.
        vb::ClassBuilder c(m, "TextfieldMethodItem", vb::bases(vb::defined_class(MOD, "TextfieldKwargsItem")));
        c.doc("A method call on the styled result, filled from a text field.");
        c.attr("code", py::str(kOverride));
        c.def("get_type", &type_method);
        c.def("get_code", &textfield_method_code);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "MultipleColumnsKwargsItem", vb::bases(vb::defined_class(MOD, "ConfigItem")));
        c.doc("A keyword argument whose value is a list of the frame's columns.");
        c.attr("name", py::str(kOverride));
        c.attr("kwarg", py::str(kOverride));
        c.attr("code", py::none());
        c.attr("placeholder", py::str("Choose columns"));
        c.attr("value", py::none());
        c.attr("has_string_value", py::none());
        c.def("__init__", &columns_init);
        c.def("_get_options", &columns_options);
        c.def("get_type", &type_kwargs);
        c.def("get_code", &columns_code);
        c.finish();
    }
}

}  // namespace quadrille
