// Wrangler: the refresh after a change of the frame and the preview column
// selection.
#include "wrangler.hpp"

namespace wr {

namespace {

using namespace pybind11::literals;

// Stores the selector's choice in the framekeeper, from where _rerender_dimensions_line reads it
// back after the next change of the frame, then redraws the grid alone, since the frame's shape is
// unchanged.
void update_preview_columns_selection(py::object self) {
    self.attr("framekeeper").attr("set_preview_columns_selection")(
        self.attr("preview_columns").attr("get_selection")());
    self.attr("_rerender_grid")();
}

void on_update_click(py::object self, py::object /*button*/) { self.attr("_update_preview_columns_selection")(); }

// Updates the label in place, then either resets the existing selector or builds the whole line on
// the first call.
void rerender_dimensions_line(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    py::object shape = framekeeper.attr("get_current_df")().attr("shape");
    py::object rows = shape[py::int_(0)];
    py::object columns = shape[py::int_(1)];
    // The commas group thousands: a shape of (12345, 7) gives "12,345 rows × 7 columns - preview".
    self.attr("shape_label").attr("value") =
        vb::format("{:,} rows \u00d7 {:,} columns - preview", rows, columns);

    py::object df = framekeeper.attr("get_current_df")();
    bool too_many_columns = vb::len(df.attr("columns")) > G("MAX_PREVIEW_COLUMNS");
    py::object selection = framekeeper.attr("get_preview_columns_selection")();
    // after a change of the frame the line's selector and button stay: the
    // selector takes the new columns and stored choice in place (a new one
    // would cost a step a dozen new widgets, each sent to the browser)
    py::object shown = self.attr("dimensions_line").attr("children");
    // render starts the line empty, so the first call finds no selector; a built line holds label,
    // selector and button, with the selector at index 1.
    py::object selector = vb::size(shown) == 3 ? py::object(shown[py::int_(1)]) : py::object(py::none());
    // Reuse requires that the displayed selector is the very object in preview_columns, because
    // the grid and the update button read that attribute; otherwise the line is built anew.
    if (!selector.is_none() && py::hasattr(self, "preview_columns") &&
        selector.is(py::object(self.attr("preview_columns"))) && py::hasattr(selector, "reset")) {
        selector.attr("reset")(
            "df"_a = df, "selection"_a = selection, "show_all_columns"_a = !too_many_columns,
            "show_first_and_last"_a = too_many_columns);
        return;
    }
    self.attr("preview_columns") = G("TempColumnsSelector")(
        "df"_a = df, "selection"_a = selection, "show_all_columns"_a = !too_many_columns,
        "show_first_and_last"_a = too_many_columns, "width"_a = "sm", "multi_select_width"_a = "xl");

    py::cpp_function click(&on_update_click, py::name("_on_update_click"));
    py::object button = G("Button")("description"_a = "Update", "on_click"_a = vb::partial_of(click, self));
    button.attr("add_class")("vireolib-element-next-to-selectize");

    py::list children;
    children.append(self.attr("shape_label"));
    children.append(self.attr("preview_columns"));
    children.append(button);
    // The list is assigned as a whole because ipywidgets syncs children on assignment, not when a
    // list is changed in place.
    self.attr("dimensions_line").attr("children") = children;
}

// Reads preview_columns, which _rerender_dimensions_line creates, so that method must have run at
// least once.
void rerender_grid(py::object self) {
    self.attr("grid").attr("update_df")("df"_a = self.attr("framekeeper").attr("get_current_df")(),
                                        "df_column_indices"_a = self.attr("preview_columns").attr("value"));
}

// Shows the insight of the last transformation only; with no transformations the empty list clears
// the outlet.
void rerender_insight(py::object self) {
    py::object transformations = self.attr("framekeeper").attr("transformations");
    py::list children;
    if (vb::size(transformations) > 0) {
        children.append(transformations[py::int_(-1)].attr("_vro_transformation_insight_outlet"));
    }
    self.attr("insight_outlet").attr("children") = children;
}

// The dimensions line comes before the grid, since it creates or resets the selector whose value
// picks the grid's columns. The steps are called as attributes of self, so a subclass can override
// any of them.
void df_did_change(py::object self) {
    self.attr("history_line").attr("render")();
    self.attr("_rerender_dimensions_line")();
    self.attr("_rerender_grid")();
    self.attr("_rerender_insight")();
    self.attr("focus_point").attr("focus")();
}

}  // namespace

void add_wrangler_refresh(vb::ClassBuilder& c) {
    c.def("_rerender_dimensions_line", &rerender_dimensions_line);
    c.def("_update_preview_columns_selection", &update_preview_columns_selection);
    c.def("_rerender_grid", &rerender_grid);
    c.def("_rerender_insight", &rerender_insight);
    c.def("df_did_change", &df_did_change);
}

}  // namespace wr
