// Wrangler: construction, the layout built by `render`, tab selection and
// the visualisation window's handlers.
#include "wrangler.hpp"

namespace wr {

namespace {

using namespace pybind11::literals;

void init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "Wrangler").attr("__init__")(*args, **kwargs);
    self.attr("framekeeper").attr("register_wrangler")(self);
}

// show handler of the visualisation window: hide the main window
py::object on_show_visualization_window(py::object self) {
    return self.attr("wrangle_window").attr("hide")();
}

py::object bound(py::object self, py::object (*fn)(py::object), const char* name) {
    return vb::partial_of(py::cpp_function(fn, py::name(name)), self);
}
py::object bound(py::object self, void (*fn)(py::object), const char* name) {
    return vb::partial_of(py::cpp_function(fn, py::name(name)), self);
}

// The grid redraw, the pause and the focus after the grid was hidden, on a
// thread of their own: the cell that shows the frame, a step's thread and a
// click's handler do not wait for the pause.
void redraw_grid_and_focus(py::object self) {
    self.attr("grid").attr("refresh_grid")();
    self.attr("_focus_the_focus_point")();
}

void redraw_grid_and_focus_soon(py::object self) {
    G("run_on_own_thread")(bound(self, &redraw_grid_and_focus, "_redraw_grid_and_focus"));
}

// hide handler of the visualisation window: back to the main window
void on_hide_visualization_window(py::object self) {
    self.attr("wrangle_window").attr("show")();
    redraw_grid_and_focus_soon(self);
}

void render(py::object self) {
    py::object widgets = G("widgets");

    // the grid, with its message handler
    py::object grid = G("show_grid")();
    self.attr("grid") = grid;
    grid.attr("set_vireo_callback_handler")(self.attr("create_vireo_callback_handler")());

    // the label of the frame's dimensions
    py::object shape_label = widgets.attr("Label")();
    shape_label.attr("add_class")("vireolib-element-next-to-selectize");
    shape_label.attr("add_class")("vireolib-wrangler-shape-label");
    self.attr("shape_label") = shape_label;

    // the window of the wrangler, the modal over it, the side window (whose
    // closing reselects the tab) and the window of the exploration views
    py::list without_border;
    without_border.append("vireolib-window-without-border");
    self.attr("wrangle_window") = G("Window")("show_header"_a = false, "css_classes"_a = without_border);
    self.attr("full_parent_modal_outlet") = G("FullParentModal")();
    self.attr("side_window_outlet") = G("SideWindow")("on_hide"_a = self.attr("tab_got_selected"));
    self.attr("visualization_window") = G("Window")(
        "on_show"_a = bound(self, &on_show_visualization_window, "on_show_visualization_window"),
        "on_hide"_a = bound(self, &on_hide_visualization_window, "on_hide_visualization_window"));

    // the search box over the transformations
    py::object search_options = shown_search_options(self);
    self.attr("search_options") = search_options;
    py::list options;
    for (py::handle record : search_options) {
        py::dict option;
        option["label"] = record["label"];
        option["value"] = record["value"];
        option["description"] = record["description"];
        options.append(option);
    }
    py::object show_search_result = vb::partial_of(show_search_result_function(), self);
    self.attr("search") = G("Multiselect")("options"_a = options, "placeholder"_a = "Search transformations",
                                           "select_on_tab"_a = false, "width"_a = "xl",
                                           "on_change"_a = show_search_result);

    // the buttons that open the exploration view and the plot creator
    py::object tabs = self.attr("parent_tabs");
    self.attr("explore_df_button") = self.attr("make_button")(
        "Explore DataFrame", named_later(kModule, "DfVisualization"), "outlet"_a = tabs, "style"_a = "primary");
    self.attr("plot_button") =
        self.attr("make_button")("Create plot", named_later(kModule, "PlotCreator"), "outlet"_a = tabs);

    // the action line: the focus point, the search box and those buttons
    self.attr("focus_point") = G("FocusPoint")();
    py::list buttons;
    buttons.append(widgets.attr("HTML")("value"_a = " or "));
    buttons.append(self.attr("plot_button"));
    buttons.append(widgets.attr("HTML")("value"_a = " or "));
    buttons.append(self.attr("explore_df_button"));
    py::object button_row = widgets.attr("HBox")(buttons);
    button_row.attr("add_class")("vireolib-element-next-to-selectize");
    py::list action_children;
    action_children.append(self.attr("focus_point"));
    action_children.append(self.attr("search"));
    action_children.append(button_row);
    py::object action_line = widgets.attr("HBox")(action_children);
    action_line.attr("add_class")("vireolib-overflow-visible");
    self.attr("action_line") = action_line;

    // the history line, the outlet of insights and the dimensions line
    self.attr("history_line") = G("HistoryLine")(self);
    self.attr("insight_outlet") = widgets.attr("VBox")();
    py::object dimensions_line = widgets.attr("HBox")(py::list());
    dimensions_line.attr("add_class")("vireolib-overflow-visible");
    self.attr("dimensions_line") = dimensions_line;

    // the wrangler's window: the main column beside the side window
    py::list column;
    column.append(G("maybe_show_new_version_notification")());
    column.append(self.attr("history_line"));
    column.append(self.attr("insight_outlet"));
    column.append(G("VSpace")("xxxl"));
    column.append(action_line);
    column.append(G("VSpace")("xxl"));
    column.append(dimensions_line);
    column.append(grid);
    column.append(self.attr("full_parent_modal_outlet"));
    py::object main_column =
        widgets.attr("VBox")(column, "layout"_a = widgets.attr("Layout")("width"_a = "100%"));
    py::list main_row;
    main_row.append(main_column);
    main_row.append(self.attr("side_window_outlet"));
    self.attr("wrangle_window").attr("set_content")(widgets.attr("HBox")(main_row));

    // shown, drawn with the frame, titled and put into the view's content
    self.attr("wrangle_window").attr("show")();
    self.attr("df_did_change")();
    self.attr("set_title")("Data");
    self.attr("set_content")(self.attr("wrangle_window"), self.attr("visualization_window"));
}

void tab_got_selected(py::object self) { redraw_grid_and_focus_soon(self); }

void focus_the_focus_point(py::object self) {
    G("time").attr("sleep")(0.2);
    self.attr("focus_point").attr("focus")();
}

void display_transformation(py::object self, py::object transformation) {
    transformation.attr("render_in")(self.attr("side_window_outlet"));
}

}  // namespace

void add_wrangler_view(vb::ClassBuilder& c) {
    c.def("__init__", &init);
    c.def("render", &render);
}

void add_wrangler_selection(vb::ClassBuilder& c) {
    c.def("tab_got_selected", &tab_got_selected);
    c.def("_focus_the_focus_point", &focus_the_focus_point);
    c.def("display_transformation", &display_transformation, py::arg("self"), py::arg("transformation"));
}

}  // namespace wr
