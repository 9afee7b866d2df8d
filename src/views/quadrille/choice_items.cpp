// The single-choice property rows: a dropdown whose choice becomes one
// keyword argument of the pivot call.
#include "quadrille.hpp"

namespace quadrille {

// The base initialiser runs first, and parent and was_added_automatically are read only after it.
// Options come from the subclass's _get_options, called once here, so the dropdown keeps the list
// it was built with.
static void single_choice_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, MOD, "SingleChoiceKwargsItem").attr("__init__")(*args, **kwargs);
    py::object parent = self.attr("parent");
    // The instance attribute shadows the class text of the same name: with "Margins" on the class,
    // the row's label is built from "Margins:". The text is therefore read through cls_attr, while
    // self.name is the widget from here on.
    self.attr("name") = label_widget(vb::str(cls_attr(self, "name")) + py::str(":"));
    // A row that was added automatically must not take the focus when it appears.
    bool focus_after_init = !vb::truthy(self.attr("was_added_automatically"));
    bool set_soft_value = vb::truthy(cls_attr(self, "set_soft_value"));
    self.attr("dropdown") = g("Singleselect")(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = cls_attr(self, "placeholder"),
        "focus_after_init"_a = focus_after_init, "set_soft_value"_a = set_soft_value, "width"_a = "lg",
        "on_change"_a = parent.attr("update_output"));
    self.attr("delete_button") = g("CloseButton")("on_click"_a = self.attr("_on_delete_click"));
    py::object hbox = g("widgets").attr("HBox")();
    hbox.attr("add_class")("vireolib-overflow-visible");
    self.attr("hbox") = hbox;
    self.attr("set_content")(hbox);
    self.attr("add_class")("vireolib-overflow-visible");
    // Must follow the assignments above, since it reads name, dropdown, delete_button and hbox
    // from self.
    self.attr("render_again")();
    // With a soft value the output is updated once here, without waiting for the user to change
    // the dropdown.
    if (set_soft_value) parent.attr("update_output")();
}

static void single_choice_render_again(py::object self) {
    py::list children;
    children.append(self.attr("name"));
    children.append(self.attr("dropdown"));
    children.append(self.attr("delete_button"));
    self.attr("hbox").attr("children") = children;
}

// Builds a fragment with a leading comma, to be placed after an earlier argument. Choosing True
// for Margins gives ", margins=True"; for Dropna the label "True" carries the value False and
// gives ", dropna=False".
static py::object single_choice_code(py::object self) {
    py::object value = self.attr("dropdown").attr("value");
    // Only None counts as no choice and leaves the argument out; a chosen False still writes its
    // argument.
    if (value.is_none()) return py::str("");
    // a chosen text (an aggregation name, a column label) enters the code as
    // a Python literal; a number label stays a number
    py::object value_code = vb::truthy(cls_attr(self, "has_string_value"))
                                ? g("string_to_code")(value)
                                : py::object(vb::str(value));
    return py::str(", ") + vb::str(cls_attr(self, "kwarg")) + py::str("=") + vb::str(value_code);
}

static py::object single_choice_type(py::object /*self*/) { return g("CONFIG_TYPE_KWARGS"); }

// The constructor calls this, so a class that does not override it fails with NotImplementedError
// when instantiated.
static py::object abstract_options(py::object /*self*/) { vb::raise(PyExc_NotImplementedError); }

static py::object boolean_options(py::object /*self*/) {
    py::list options;
    // The value is a real bool, whose str() is already valid Python code, so has_string_value can
    // stay false.
    options.append(py::make_tuple("True", true));
    options.append(py::make_tuple("False", false));
    return options;
}

// Hands over the column labels themselves instead of (label, value) pairs, as they are when the
// row is built.
static py::object column_options(py::object self) {
    return self.attr("parent").attr("df").attr("columns");
}

void define_choice_items(py::module_& m) {
    {
        // Bases are looked up by name, so ConfigItem must already be defined and the blocks below
        // must stay in base-first order.
        vb::ClassBuilder c(m, "SingleChoiceKwargsItem", vb::bases(vb::defined_class(MOD, "ConfigItem")));
        c.doc("A keyword argument whose value is one choice of a dropdown.");
        c.attr("name", py::str("TO BE OVERRIDEN"));
        c.attr("kwarg", py::str("TO BE OVERRIDEN"));
        c.attr("placeholder", py::str("Choose option"));
        c.attr("has_string_value", py::bool_(false));
        c.attr("set_soft_value", py::bool_(false));
        c.def("__init__", &single_choice_init);
        c.def("render_again", &single_choice_render_again);
        c.def("get_code", &single_choice_code);
        c.def("get_type", &single_choice_type);
        c.def("_get_options", &abstract_options, py::doc("MUST BE OVERRIDEN: the (label, value) options."));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "BooleanKwargsItem", vb::bases(vb::defined_class(MOD, "SingleChoiceKwargsItem")));
        c.doc("A keyword argument that is True or False.");
        c.attr("placeholder", py::str("Choose state"));
        c.def("_get_options", &boolean_options);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "SingleStringChoiceKwargsItem",
                           vb::bases(vb::defined_class(MOD, "SingleChoiceKwargsItem")));
        c.doc("A keyword argument whose chosen value is written as a string literal.");
        // Sends the choice through string_to_code, so that sum is written as a quoted literal and
        // not as a bare Python name.
        c.attr("has_string_value", py::bool_(true));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "SingleColumnNameKwargsItem",
                           vb::bases(vb::defined_class(MOD, "SingleStringChoiceKwargsItem")));
        c.doc("A keyword argument whose value is one column of the frame.");
        c.attr("placeholder", py::str("Choose column"));
        c.def("_get_options", &column_options);
        c.finish();
    }
}

}  // namespace quadrille
