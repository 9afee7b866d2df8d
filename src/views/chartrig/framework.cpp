// The framework of the plot creator's property area: the block every
// property and helper block stands on.
#include "chartrig.hpp"

namespace chartrig {

namespace {

// Click handler of the delete button. block_init binds the block as the first argument, so the
// button that the click passes comes second and is ignored. The plot creator does the removal.
// There is no None check here, because block_set_content lays the button out only when the block
// has a plot creator.
void block_remove_from_plot_creator(py::object block, py::object /*button*/) {
    block.attr("plot_creator").attr("remove_config")(block);
}

// Takes its own two keywords out of a copy of the map before the rest goes to the base
// constructor, which would otherwise receive them too.
void block_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    py::object plot_creator = pop_kwarg(kwargs, "plot_creator", py::none());
    py::object focus_after_init = pop_kwarg(kwargs, "focus_after_init", py::bool_(false));
    vb::super(self, kModule, "PlotCreatorBlock").attr("__init__")(*args, **kwargs);
    self.attr("plot_creator") = plot_creator;
    self.attr("focus_after_init") = focus_after_init;
    self.attr("add_class")("vireolib-overflow-visible");
    // The tag is the name of the instance's own class, so a ResultRenderer is tagged
    // "ResultRenderer" and not "PlotCreatorBlock".
    self.attr("add_tag")(py::type::handle_of(self).attr("__name__"));

    py::object widgets = G("widgets");
    // The text is read from `name` once, here. Assigning a new `name` later does not by itself
    // change the label.
    self.attr("name_label") = widgets.attr("HTML")(
        "value"_a = vb::str(self.attr("name")), "layout"_a = widgets.attr("Layout")("width"_a = G("LABEL_WIDTH")));
    // a partial of a plain function keeps the block visible to the collector
    py::cpp_function remove(&block_remove_from_plot_creator, py::name("remove_from_plot_creator"));
    self.attr("delete_button") = G("CloseButton")("on_click"_a = vb::partial_of(remove, self));
    self.attr("needs_to_be_refreshed_label") = G("notification")("!", "type"_a = "warning");
}

void block_set_content(py::object self, py::args embeddables, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    py::object show_name_label = pop_kwarg(kwargs, "show_name_label", py::bool_(false));
    py::object show_delete_button = pop_kwarg(kwargs, "show_delete_button", py::bool_(false));
    py::object show_not_supported_label = pop_kwarg(kwargs, "show_not_supported_label", py::bool_(false));
    py::object width = pop_kwarg(kwargs, "width", py::none());
    // Whatever is left after the pops is unknown. A misspelt `show_nam_label` raises a TypeError
    // that names it, before any widget is built.
    for (auto item : kwargs)
        vb::raise(PyExc_TypeError, "PlotCreatorBlock.set_content() got an unexpected keyword argument '" +
                                       vb::s(item.first) + "'");

    // The row, the box of the embeddables and the not-supported label are
    // this drawing's own: closed when the block draws again (Block.set_content).
    py::object ownership = vb::import("vireolib.helper.ownership");
    py::object widgets = G("widgets");
    py::object content = widgets.attr("VBox")(vb::list_copy(embeddables));
    ownership.attr("wraps_alone")(content);
    content.attr("add_class")("vireolib-overflow-visible");
    // Without a width the box keeps its default layout. A given width, such as the "100%" of the
    // result renderer, replaces the whole layout object.
    if (!width.is_none()) content.attr("layout") = widgets.attr("Layout")("width"_a = width);

    // the delete button and the not-supported label need a plot creator: a
    // block without one shows neither
    bool has_plot_creator = !self.attr("plot_creator").is_none();
    // The order of the appends is the order on screen. With a plot creator, the name and delete
    // flags on and the other two off, the row is name label, content, delete button.
    py::list row_children;
    if (vb::truthy(show_name_label)) row_children.append(self.attr("name_label"));
    row_children.append(content);
    if (vb::truthy(show_delete_button) && has_plot_creator) row_children.append(self.attr("delete_button"));
    // This flag comes from the attribute and not from a keyword, so df_did_change can set it and
    // simply render again. It needs no plot creator.
    if (vb::truthy(self.attr("show_needs_to_be_refreshed_label")))
        row_children.append(self.attr("needs_to_be_refreshed_label"));
    if (vb::truthy(show_not_supported_label) && has_plot_creator) {
        py::object figure_type_name = self.attr("plot_creator").attr("get_figure_type_name")();
        row_children.append(ownership.attr("drawn_once")(widgets.attr("HTML")(
            "value"_a = py::str("not supported by ") + vb::str(figure_type_name))));
    }
    py::object row = widgets.attr("HBox")(row_children);
    ownership.attr("wraps_alone")(row);
    row.attr("add_class")("vireolib-overflow-visible");
    // The base receives the finished row as its single child. Calling the block's own set_content
    // here would come straight back to this function.
    vb::super(self, kModule, "PlotCreatorBlock").attr("set_content")(row);
}

}  // namespace

void define_plot_creator_block(py::module_& m) {
    vb::ClassBuilder c(m, "PlotCreatorBlock", vb::bases(G("Block")));
    c.doc("A block of the plot creator's property area: holds its `plot_creator`, a name label, a "
          "delete button and a \"!\" warning shown while the block needs a refresh, and lays its "
          "widgets and these decorations out in one row (`set_content`).");
    c.attr("name", py::str("TO BE OVERRIDEN"));
    // A class-wide default: assigning it on one block shadows it for that block alone.
    c.attr("show_needs_to_be_refreshed_label", py::bool_(false));
    c.def("__init__", &block_init);
    c.def("set_content", &block_set_content,
          py::doc("set_content(*embeddables, show_name_label=False, show_delete_button=False, "
                  "show_not_supported_label=False, width=None): show the widgets in one row with the "
                  "wanted decorations."));
    c.finish();
}

void define_framework(py::module_& m) {
    // This comes first because ResultRenderer and Configuration both name PlotCreatorBlock as
    // their base when they are built.
    define_plot_creator_block(m);
    define_result_renderer(m);
    define_note_and_selector(m);
    define_code_record(m);
    define_families(m);
    define_configuration(m);
}

}  // namespace chartrig
