// Two small blocks of the property area: the note shown when the frame
// changed, and the search box that adds properties.
#include "chartrig.hpp"

namespace chartrig {

namespace {

// Shown by note_render for as long as df_is_outdated is true.
constexpr const char* kOutdatedText =
    "The DataFrame did change which influences the figure and configurations. Therefore, the user "
    "interface needs to be refreshed.";

// partial_of in note_render binds the block as first argument, so the click only has to supply the
// second one, which is not used here.
py::object refresh_plot_creator(py::object block, py::object /*button*/) {
    return block.attr("plot_creator").attr("refresh_ui")();
}

// Each render decides afresh from df_is_outdated, so the note appears or goes away only when
// render runs again after the flag has changed.
void note_render(py::object self) {
    if (vb::truthy(self.attr("plot_creator").attr("df_is_outdated"))) {
        py::cpp_function refresh(&refresh_plot_creator, py::name("refresh_ui"));
        py::object button =
            G("Button")("Refresh UI", "on_click"_a = vb::partial_of(refresh, self), "style"_a = "primary");
        py::object warning = G("notification")(kOutdatedText, "type"_a = "warning");
        self.attr("set_content")(warning, button);
    } else {
        // Called without arguments, so a note from an earlier render does not stay on screen.
        self.attr("set_content")();
    }
}

// The box is created without options; selector_render fills them in. The handler is looked up on
// self, so a subclass that overrides _selected_config gets the calls.
void selector_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "ConfigurationSelector").attr("__init__")(*args, **kwargs);
    self.attr("config_type") = G("Multiselect")("placeholder"_a = "Search properties", "width"_a = "xl",
                                                "on_change"_a = self.attr("_selected_config"));
}

void selector_render(py::object self) {
    // The options depend on the current figure type, so they are rebuilt before the box is shown.
    self.attr("_set_options")();
    self.attr("set_content")(self.attr("config_type"), "show_name_label"_a = true);
}

// Asks the current figure type for its configurations and keeps those the plot creator lets the
// user pick, in the same order. With A, B and C supported and B refused, the box offers A and then
// C.
void set_options(py::object self) {
    py::object plot_creator = self.attr("plot_creator");
    py::object supported = plot_creator.attr("get_figure_type")().attr("get_all_supported_configs")();
    py::list selectable;
    for (auto config_class : supported)
        if (vb::truthy(plot_creator.attr("config_can_be_selected_by_user")(config_class)))
            selectable.append(config_class);
    py::list options;
    for (auto config_class : selectable) {
        py::dict option;
        option["label"] = config_class.attr("name");
        // The value is the class itself, so selected_config can hand it on without looking it up
        // by name.
        option["value"] = config_class;
        option["description"] = config_class.attr("description");
        options.append(option);
    }
    self.attr("config_type").attr("options") = options;
}

void selected_config(py::object self, py::object /*_*/) {
    py::object box = self.attr("config_type");
    py::object value = box.attr("value");
    // Nothing is picked, so there is nothing to add. This also ends the call early if emptying the
    // box below triggers the handler again.
    if (vb::size(value) == 0) return;
    py::object config_class = value[py::int_(0)];
    // The box is emptied so that it is ready for the next search. The picked class has to be read
    // before this line, because the selection is gone afterwards.
    box.attr("value") = py::list();
    self.attr("plot_creator").attr("config_got_selected")(config_class);
}

}  // namespace

void define_note_and_selector(py::module_& m) {
    // Both classes derive from this one, so it has to be defined before this function runs.
    py::object block = vb::defined_class(kModule, "PlotCreatorBlock");
    {
        vb::ClassBuilder c(m, "DfOutdatedNote", vb::bases(block));
        c.doc("A note that the DataFrame changed and the user interface needs a refresh, with a "
              "\"Refresh UI\" button; empty while the DataFrame is up to date.");
        c.def("render", &note_render);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ConfigurationSelector", vb::bases(block));
        c.doc("The block that provides the input/search element for adding new configs to the PlotCreator");
        c.attr("name", py::str("Add property"));
        c.def("__init__", &selector_init);
        c.def("render", &selector_render);
        c.def("_set_options", &set_options);
        c.def("_selected_config", &selected_config, py::arg("self"), py::arg("_"));
        c.finish();
    }
}

}  // namespace chartrig
