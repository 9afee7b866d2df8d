// Wrangler: the handler of the grid's browser messages.
#include "wrangler.hpp"

namespace wr {

namespace {

using namespace pybind11::literals;

bool is_type(py::handle type, const char* name) { return vb::eq(type, py::str(name)); }

void open_text_manipulations(py::object self, py::object message) {
    py::object position = vb::builtin("int")(message["column_index"]) - py::int_(1);
    py::object selected_text = message["selected_text"];
    py::object df = self.attr("framekeeper").attr("get_current_df")();
    py::object columns = df.attr("columns");
    // a position outside the frame's columns names no column (no wrap-around)
    if (position < py::int_(0) || position >= vb::len(columns)) return;
    py::object column = columns[position];
    py::object dtype = df.attr("dtypes").attr("iloc")[position];
    // a column of objects or texts; of the values that pyarrow holds only texts
    // (pandas gives bytes, lists, dates, ... that pyarrow holds the kind "O",
    // and their large texts another one), as the text plugins offer them
    if (vb::isinstance(dtype, vb::attr("pandas", "ArrowDtype"))) {
        py::object type = dtype.attr("pyarrow_dtype");
        if (!vb::truthy(vb::attr("pyarrow.types", "is_string")(type)) &&
            !vb::truthy(vb::attr("pyarrow.types", "is_large_string")(type)))
            return;
    } else if (!vb::eq(dtype.attr("kind"), py::str("O"))) {
        return;
    }
    py::object view = vb::attr("vireolib.views.suggest_string_manipulation", "SuggestStringManipulation")(
        self.attr("side_window_outlet"), column, selected_text, "framekeeper"_a = self.attr("framekeeper"));
    view.attr("add_to")(self.attr("side_window_outlet"));
}

void vireo_callback_handler(py::object self, py::object message) {
    py::object type = message["type"];
    if (is_type(type, "vro_grid_rendered")) {
        // Only the cell text: a grid is rendered again on every page reload,
        // and rebinding the frames then would replace what the user assigned
        // to those names since.
        self.attr("framekeeper").attr("_update_jupyter_cell")();
    }
    if (is_type(type, "vro_initial_user_code")) {
        self.attr("framekeeper").attr("set_initial_user_code")(message["initial_user_code"]);
    }
    if (is_type(type, "vro_rename_column")) {
        log("general", "DfGrid", "click column name");
        py::object column = message["field"];
        py::object parent_tabs = self.attr("parent_tabs");
        py::object summary = vb::attr("vireolib.viz", "ColumnSummary")(
            "column"_a = column, "framekeeper"_a = self.attr("framekeeper"), "parent_tabs"_a = parent_tabs);
        summary.attr("render_in")(parent_tabs);
    }
    if (is_type(type, "vro_change_dtype")) {
        log("general", "DfGrid", "click column dtype");
        py::object column = message["field"];
        py::object form = vb::attr("vireolib.transformations", "Kindshift")(
            "framekeeper"_a = self.attr("framekeeper"), "column"_a = column);
        form.attr("add_to")(self.attr("side_window_outlet"));
    }
    if (is_type(type, "vro_cell_text_selection")) {
        open_text_manipulations(self, message);
    }
}

py::object create_vireo_callback_handler(py::object self) {
    py::cpp_function handler(&vireo_callback_handler, py::name("vireo_callback_handler"), py::arg("wrangler"),
                             py::arg("message"));
    return vb::partial_of(handler, self);
}

}  // namespace

void add_wrangler_messages(vb::ClassBuilder& c) {
    c.def("create_vireo_callback_handler", &create_vireo_callback_handler, "Create vireolib specific callbacks.");
}

}  // namespace wr
