// The configuration base: what every property of the plot creator has in
// common (class defaults, construction, display flags from the figure type,
// reactions to figure-type and frame changes, similarity).
#include "chartrig.hpp"

namespace chartrig {

namespace {

// Shared body of the methods that a configuration has to supply; calling one that was not
// overridden raises NotImplementedError.
void abstract_method(py::object /*self*/) { vb::raise(PyExc_NotImplementedError); }

void do_nothing(py::object /*self*/) {}

// Fills in missing texts when a subclass is created. The lookup follows inheritance: if A got the
// name "A" here, a class B derived from A without its own `name` finds "A", not None, and keeps
// it.
void config_init_subclass(py::object cls) {
    vb::super(cls, kModule, "Configuration").attr("__init_subclass__")();
    if (cls.attr("name").is_none()) py::setattr(cls, "name", cls.attr("__name__"));
    if (cls.attr("description").is_none()) py::setattr(cls, "description", py::str(""));
}

void config_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "Configuration").attr("__init__")(*args, **kwargs);
    self.attr("add_tag")("Configuration");
    // Runs last because init_configuration may need what the base constructors set, such as
    // `plot_creator`.
    self.attr("init_configuration")();
}

// Asks the plot creator on each call, so a changed figure type is seen at once. It needs a plot
// creator that is not None.
py::object figure_type(py::handle self) { return self.attr("plot_creator").attr("get_figure_type")(); }

// None means "decide here", while an explicit true or false is kept. The figure type is asked only
// for a flag left at None. Other keywords, such as `width`, pass on to the block's set_content.
void config_set_content(py::object self, py::args embeddables, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    py::object show_name_label = pop_kwarg(kwargs, "show_name_label", py::none());
    py::object show_delete_button = pop_kwarg(kwargs, "show_delete_button", py::none());
    py::object show_not_supported_label = pop_kwarg(kwargs, "show_not_supported_label", py::none());
    if (show_name_label.is_none()) show_name_label = py::bool_(true);
    if (show_not_supported_label.is_none())
        show_not_supported_label = py::bool_(!vb::truthy(figure_type(self).attr("supports_config")(self)));
    // A configuration that the figure type requires gets no delete button. One that is both
    // supported and required shows only its name label, apart from the refresh warning.
    if (show_delete_button.is_none())
        show_delete_button = py::bool_(!vb::truthy(figure_type(self).attr("requires_config")(self)));
    kwargs["show_name_label"] = show_name_label;
    kwargs["show_delete_button"] = show_delete_button;
    kwargs["show_not_supported_label"] = show_not_supported_label;
    vb::super(self, kModule, "Configuration").attr("set_content")(*embeddables, **kwargs);
}

// Swaps this configuration for a sibling when it belongs to a family, the new figure type does not
// support it and that type names a supported class of the same family. In every other case it
// stays and is drawn again.
void figure_type_did_change(py::object self) {
    py::object current = figure_type(self);
    bool supported = vb::truthy(current.attr("supports_config")(self));
    py::object sibling_class = current.attr("maybe_get_supported_config_class_from_same_family")(self);
    bool in_family = vb::truthy(self.attr("_belongs_to_a_config_family")());
    if (in_family && !supported && !sibling_class.is_none()) {
        py::object plot_creator = self.attr("plot_creator");
        py::object sibling = sibling_class("plot_creator"_a = plot_creator);
        // The constructor has already run init_configuration, so the state taken over here comes
        // after the initial one. The sibling is filled and rendered before it takes the old
        // configuration's place.
        sibling.attr("apply_family_state")(self);
        sibling.attr("render")();
        plot_creator.attr("replace_config")(self, sibling);
        return;
    }
    // Drawing again lets flags left at None in set_content follow the new figure type.
    self.attr("render")();
}

// Only marks the configuration as outdated; its state stays as it is until adjust_to_new_df runs.
void df_did_change(py::object self) {
    if (!vb::truthy(self.attr("_depends_on_df_state")())) return;
    self.attr("show_needs_to_be_refreshed_label") = py::bool_(true);
    self.attr("render")();
}

void adjust_to_new_df(py::object self) {
    if (!vb::truthy(self.attr("_depends_on_df_state")())) return;
    // The state is updated before the warning is cleared, so if the update raises, the warning
    // flag stays set.
    self.attr("update_state_based_on_new_df")();
    self.attr("show_needs_to_be_refreshed_label") = py::bool_(false);
    self.attr("render")();
}

// The class decides, not the state: deriving from DataframeConfig is what opts a configuration in
// to the frame reactions above.
bool depends_on_df_state(py::object self) {
    return PyObject_IsSubclass(py::type::handle_of(self).ptr(), G("DataframeConfig").ptr()) == 1;
}

py::object belongs_to_a_config_family(py::object self) {
    return G("config_class_belongs_to_any_family")(py::type::handle_of(self));
}

// Accepts a class or an instance. The same class is similar even without a family. A subclass is a
// different class, so it is similar only if both share a family key.
py::object is_similar_to(py::object cls, py::object config) {
    py::object other = vb::truthy(G("inspect").attr("isclass")(config)) ? config
                                                                         : py::reinterpret_borrow<py::object>(py::type::handle_of(config));
    bool same_class = vb::is(other, cls);
    py::object same_family = G("config_classes_belong_to_same_family")(cls, other);
    if (same_class) return py::bool_(true);
    return same_family;
}

}  // namespace

void define_configuration(py::module_& m) {
    {
        // Has no chart-specific base of its own, so a property inherits from it alongside
        // Configuration.
        vb::ClassBuilder c(m, "DataframeConfig");
        c.doc("Base class for configs that depend on the Dataframe and which should update when the df changes");
        c.def("update_state_based_on_new_df", &abstract_method,
              py::doc("MUST BE OVERRIDEN: bring the state in line with the current DataFrame."));
        c.def("get_columns", &abstract_method,
              py::doc("MUST BE OVERRIDEN: the list of the names of the DataFrame's columns that the config uses."));
        c.finish();
    }
    vb::ClassBuilder c(m, "Configuration", vb::bases(vb::defined_class(kModule, "PlotCreatorBlock")));
    c.doc("Base class of every property of the plot creator.\n\n"
          "Implement `get_code` (returns a `Code` record) and `is_valid`, most likely also `render` "
          "(build the widgets and hand them to `set_content`), and optionally `init_configuration`.");
    // Hides the block's placeholder name. Without this None, config_init_subclass would find the
    // inherited text and never fill in the class name.
    c.attr("name", py::none());
    c.attr("description", py::none());
    c.attr("show_in_config_selector", py::bool_(true));
    c.attr("can_be_added_multiple_times", py::bool_(false));
    c.def("get_code", &abstract_method, py::doc("MUST BE OVERRIDEN: the config's `Code` record."));
    c.def("is_valid", &abstract_method, py::doc("MUST BE OVERRIDEN: whether the config's state is valid."));
    c.def("init_configuration", &do_nothing,
          py::doc("CAN BE OVERRIDEN: set up the initial state; called once, at the end of the constructor."));
    // Python does not run the hook for the class that defines it, so Configuration itself keeps
    // None for both texts.
    c.classmethod("__init_subclass__", &config_init_subclass);
    c.def("__init__", &config_init);
    c.def("set_content", &config_set_content,
          py::doc("set_content(*embeddables, show_name_label=None, show_delete_button=None, "
                  "show_not_supported_label=None, **kwargs): flags left at None follow the figure type."));
    c.def("figure_type_did_change", &figure_type_did_change);
    c.def("df_did_change", &df_did_change);
    c.def("adjust_to_new_df", &adjust_to_new_df);
    // Called through the instance by df_did_change and adjust_to_new_df, so a subclass's override
    // takes effect in both.
    c.def("_depends_on_df_state", &depends_on_df_state);
    c.def("_belongs_to_a_config_family", &belongs_to_a_config_family);
    c.classmethod("is_similar_to", &is_similar_to, py::arg("cls"), py::arg("config"));
    c.finish();
}

}  // namespace chartrig
