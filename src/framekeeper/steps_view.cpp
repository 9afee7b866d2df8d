// Steps view: the automatic normalisation of the starting frame, one line
// per applied step and the "Edit last step" button.
#include "framekeeper.hpp"

namespace fk {

namespace {

const char* kNothingToShow = "Currently, there is nothing to show. Please add some transformations";

py::object html(const char* text) { return G("widgets").attr("HTML")(py::str(text)); }

// First click handler of the edit button: a usage-log entry.
void log_edit_click(py::object /*button*/) {
    G("log_action")("general", "HistoryView", "click edit last transformation button");
}

py::object render_steps(py::object self) {
    if (vb::truthy(self.attr("_user_added_transformations")()) ||
        vb::truthy(self.attr("_df_was_normalized")())) {
        py::object descriptions = py::list();
        descriptions = self.attr("_maybe_add_normalization_descriptions")(descriptions);
        descriptions = self.attr("_maybe_add_user_transformation_descriptions")(descriptions);
        return G("widgets").attr("VBox")(descriptions);
    }
    return html(kNothingToShow);
}

py::object maybe_add_normalization_descriptions(py::object self, py::object descriptions) {
    if (vb::truthy(self.attr("_df_was_normalized")())) {
        descriptions.attr("append")(html("<b>Automatic dataframe normalization:</b>"));
    }
    static const std::pair<const char*, const char*> notes[] = {
        {"_converted_to_frame", "Normalize series via converting to dataframe"},
        {"_flattened_columns", "Normalize columns via flattening multi-index columns"},
        {"_did_reset_index", "Normalize row index via reset"},
        {"_turned_column_names_into_strings", "Normalize column names via converting them into strings"},
        {"_renamed_duplicate_columns", "Normalize column names via renaming duplicate names"},
    };
    for (const auto& note : notes) {
        if (vb::truthy(self.attr(note.first))) descriptions.attr("append")(html(note.second));
    }
    return descriptions;
}

py::object maybe_add_user_transformation_descriptions(py::object self, py::object descriptions) {
    bool has_steps = vb::truthy(self.attr("_user_added_transformations")());
    if (vb::truthy(self.attr("_df_was_normalized")()) && has_steps) {
        descriptions.attr("append")(html("<b>Manual user transformations:</b>"));
    }
    for (py::handle step : self.attr("transformations")) {
        descriptions.attr("append")(G("widgets").attr("HTML")(record_of(step)["description"]));
    }
    if (vb::truthy(self.attr("undo_is_possible")())) {
        py::object button =
            G("Button")("description"_a = "Edit last step", "icon"_a = "pencil", "style"_a = "primary");
        button.attr("on_click")(py::cpp_function(&log_edit_click, py::arg("button")));
        button.attr("on_click")(self.attr("_open_edit_last_transformation"));
        descriptions.attr("append")(button);
    }
    return descriptions;
}

void open_edit_last_transformation(py::object self, py::args /*args*/, py::kwargs /*kwargs*/) {
    // The button acts on the history at the time of the click: with no step
    // left, or when the last step's input frame is no longer held, there is
    // nothing to edit.
    if (!vb::truthy(self.attr("_user_added_transformations")())) return;
    if (self.attr("get_penultimate_df")().is_none()) return;
    // nor while a step holds the history: its frame is still to come
    if (step_is_running(self)) return;
    py::object last = step_at(self, -1);
    last.attr("add_to")(self.attr("wrangler").attr("side_window_outlet"));
}

}  // namespace

void add_steps_view(vb::ClassBuilder& c) {
    c.def("render_steps", &render_steps,
          "Render the transformation steps. They're e.g. displayed in the Transformation history view.",
          py::arg("self"));
    c.def("_maybe_add_normalization_descriptions", &maybe_add_normalization_descriptions, py::arg("self"),
          py::arg("descriptions"));
    c.def("_maybe_add_user_transformation_descriptions", &maybe_add_user_transformation_descriptions,
          py::arg("self"), py::arg("descriptions"));
    c.def("_open_edit_last_transformation", &open_edit_last_transformation, py::arg("self"));
}

}  // namespace fk
