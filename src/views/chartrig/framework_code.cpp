// The code record that every property returns, and configuration families
// (alternative forms of one setting that take over each other's state).
#include "chartrig.hpp"

namespace chartrig {

namespace {

// A list is returned as the same object, not a copy, so a record shares it with its caller. The
// text "x=1" becomes ["x=1"], while a tuple or None raises a ValueError.
py::object str_to_list(py::object value) {
    if (vb::isinstance(value, vb::builtin("list"))) return value;
    if (vb::isinstance(value, vb::builtin("str"))) {
        py::list single;
        single.append(value);
        return single;
    }
    vb::raise(PyExc_ValueError, py::str("Did expect a str or a list but got ") +
                                    vb::str(py::type::handle_of(value)) + py::str(" instead."));
}

// attrs runs converters before validators, so the value has already been through str_to_list and
// is a list here. An empty list passes. The first two parameters are there because attrs calls a
// validator with the instance and the attribute as well.
void list_of_str(py::object /*instance*/, py::object /*attribute*/, py::object value) {
    for (auto item : value)
        if (!vb::isinstance(item, vb::builtin("str")))
            vb::raise(PyExc_ValueError, py::str("All items have to be str but got ") +
                                            vb::str(py::type::handle_of(item)) + py::str(" instead"));
}

// Builds a new list on each call, so records that leave a field out do not share one mutable
// default. It takes `self` because attrs passes the half-built instance to a default set through
// the decorator.
py::object create_new_list(py::object /*self*/) { return py::list(); }

// Tells only whether the lookup works and drops the value. An attribute that holds None counts as
// found, which is why belongs_to_any_family tests `config_family` for None separately.
bool lookup_succeeds(py::handle obj, const char* name) {
    bool found = true;
    vb::try_except([&] { py::object value = obj.attr(name); }, [&](py::object) { found = false; });
    return found;
}

bool belongs_to_any_family(py::object config_class) {
    if (!lookup_succeeds(config_class, "apply_family_state")) return false;
    if (!lookup_succeeds(config_class, "config_family")) return false;
    return !config_class.attr("config_family").is_none();
}

// Membership is checked first because two classes whose key is None would otherwise compare as
// equal.
bool belong_to_same_family(py::object class_a, py::object class_b) {
    py::object test = G("config_class_belongs_to_any_family");
    if (!vb::truthy(test(class_a))) return false;
    if (!vb::truthy(test(class_b))) return false;
    return vb::eq(class_a.attr("config_family"), class_b.attr("config_family"));
}

// Members of a family override this. figure_type_did_change calls it on the new configuration and
// passes the one being replaced, whose state is to be taken over.
void apply_family_state_abstract(py::object /*self*/, py::object /*config*/) {
    vb::raise(PyExc_NotImplementedError);
}

// It does not call super, so hooks of classes further along the method resolution order do not run
// for a member either.
void member_hook(py::object /*cls*/) {}

// Python runs this hook for a class derived from ConfigFamily, not for ConfigFamily itself. The
// key joins module and class name: module "a.b" and class "F" give "a.b.F".
void family_hook(py::object cls) {
    cls.attr("config_family") =
        vb::str(cls.attr("__module__")) + py::str(".") + vb::str(cls.attr("__name__"));
    // classes below the family class keep its key and run no other hook
    py::cpp_function hook(&member_hook, py::name("__init_subclass__"));
    // Python wraps `__init_subclass__` as a classmethod by itself only when it stands in the class
    // body. Set afterwards, it has to be wrapped by hand.
    py::setattr(cls, "__init_subclass__", vb::builtin("classmethod")(hook));
}

}  // namespace

void define_code_record(py::module_& m) {
    // Both functions must be on the module before the fields are made, since the loop below
    // fetches them by name.
    m.def("str_to_list", &str_to_list, py::arg("value"),
          "Converter of the code record's fields: a list stays, a text becomes a one-item list.");
    m.def("list_of_str", &list_of_str, py::arg("instance"), py::arg("attribute"), py::arg("value"),
          "Validator of the code record's fields: every item must be a text.");

    py::object attr_module = G("attr");
    vb::ClassBuilder c(m, "PlotlyFigureCode");
    c.doc("The code of one property of the plot creator.\n\n"
          "It is the source for generating the final code by populating the code template with the "
          "individual parts `kwargs`, `df_adjustments`, `figure_adjustments` and `imports`.");
    py::list fields;
    for (const char* name : {"kwargs", "df_adjustments", "figure_adjustments", "imports"}) {
        py::object field = attr_module.attr("ib")("converter"_a = G("str_to_list"), "validator"_a = G("list_of_str"));
        c.attr(name, field);
        fields.append(field);
    }
    c.def("_create_new_list", &create_new_list);
    py::object factory = c.namespace_dict()["_create_new_list"];
    // The defaults have to be attached before attr.s collects the fields in the next step. The
    // factory comes from the namespace because the class does not exist yet.
    for (auto field : fields) field.attr("default")(factory);
    // Fields are given by keyword only. A record made with just `kwargs="x=1"` holds ["x=1"] there
    // and an empty list in each of the other three.
    py::object record = attr_module.attr("s")("kw_only"_a = true)(c.finish());
    m.attr("PlotlyFigureCode") = record;
    m.attr("Code") = record;
}

void define_families(py::module_& m) {
    m.def("config_class_belongs_to_any_family", &belongs_to_any_family, py::arg("config_class"),
          "Whether the class has `apply_family_state` and a `config_family` that is not None.");
    m.def("config_classes_belong_to_same_family", &belong_to_same_family, py::arg("class_a"), py::arg("class_b"),
          "Whether both classes belong to a family and their `config_family` keys are equal.");
    {
        vb::ClassBuilder c(m, "ConfigFamilyInterface");
        c.doc("The interface that a class needs in order to belong to a certain `config_family`.\n\n"
              "The `config_family` attribute must be a valid str and `apply_family_state` must be "
              "implemented.");
        // None keeps a class outside every family until a subclass sets a key.
        c.attr("config_family", py::none());
        c.def("apply_family_state", &apply_family_state_abstract, py::arg("self"), py::arg("config"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ConfigFamily", vb::bases(vb::defined_class(kModule, "ConfigFamilyInterface")));
        c.doc("Base class for a config family: an alternative to setting the `config_family` attribute "
              "by hand.\n\n"
              "Example: `YAxisConfigFamily` derives from `ConfigFamily`; `YAxisWithSingleColumn` and "
              "`YAxisWithMultipleColumns` each derive from `YAxisConfigFamily` and a configuration base.");
        c.classmethod("__init_subclass__", &family_hook);
        c.finish();
    }
    {
        // Creating this class runs family_hook, which gives it the key that its members inherit.
        vb::ClassBuilder c(m, "YAxisConfigFamily", vb::bases(vb::defined_class(kModule, "ConfigFamily")));
        c.doc("The family for setting the yAxis value.\n\n"
              "Every member must implement or inherit `get_columns`, which returns a list of the "
              "column names (str).");
        c.finish();
    }
}

}  // namespace chartrig
