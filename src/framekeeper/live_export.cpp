// Live code export into the notebook cell, the user's namespace, the cell's
// initial code and the grid's preview-column selection.
#include "framekeeper.hpp"

namespace fk {

namespace {

void update_live_code_export(py::object self) {
    self.attr("_update_jupyter_cell")();
    self.attr("_maybe_update_user_symbols")();
    self.attr("_notify_user_symbols_did_change")();
}

// Views whose output depends on what the user's variables hold (the copied
// code of a figure) hear about every change of them: a step, an undo or redo,
// the live-export switch. Each listener is a bound method held weakly, so a
// closed view is not kept alive by the frame manager.
void add_user_symbols_listener(py::object self, py::object method) {
    py::object listeners = vb::getattr(self, "_user_symbols_listeners", py::none());
    if (listeners.is_none()) {
        listeners = py::list();
        self.attr("_user_symbols_listeners") = listeners;
    }
    listeners.attr("append")(vb::attr("weakref", "WeakMethod")(method));
}

void notify_user_symbols_did_change(py::object self) {
    py::object listeners = vb::getattr(self, "_user_symbols_listeners", py::none());
    if (listeners.is_none()) return;
    for (py::handle reference : vb::list_copy(listeners)) {
        py::object method = reference();
        if (method.is_none()) {
            listeners.attr("remove")(reference);
            continue;
        }
        method();
    }
}

void update_jupyter_cell(py::object self) {
    py::object text = py::str("");
    if (vb::truthy(self.attr("show_live_code_export"))) {
        text = py::object(self.attr("_setup_code")) + self.attr("get_transformations_code")();
        if (vb::truthy(text)) text = text + vb::str(self.attr("get_current_df_name")());
    }
    py::object wrangler = self.attr("wrangler");
    if (wrangler.is_none()) return;
    // a wrangler that has not rendered yet has no grid to carry the message
    py::object grid = vb::getattr(wrangler, "grid", py::none());
    if (grid.is_none()) return;
    py::dict message;
    message["type"] = "vro_live_code_export";
    message["code_export"] = text;
    message["initial_user_code"] = self.attr("_initial_user_code");
    grid.attr("send")(message);
}

// What the live export binds for a frame of the history: with copy-on-write a
// new frame over its columns, so that the user going on with their variable
// (writing into it, adding a column) leaves the history's frame as the step
// made it.  Without copy-on-write the frame itself: only a copy of every
// column would keep the user's writes out, as in plain pandas 2.
py::object handed_out(py::object frame) {
    return copy_on_write_is_on() ? frame.attr("copy")("deep"_a = false) : frame;
}

py::object handed_out_frame(py::object /*self*/, py::object frame) { return handed_out(frame); }

// A weak reference to `obj`, or None where its type takes none.
py::object weak(py::object obj) {
    try {
        return vb::attr("weakref", "ref")(obj);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        return py::none();
    }
}

// name -> (what the live export last bound to it, the history's frame it was
// made for), both held weakly
py::dict live_export_frames(py::object self) {
    py::object frames = vb::getattr(self, "_live_export_frames", py::none());
    if (!vb::isinstance(frames, vb::builtin("dict"))) {
        frames = py::dict();
        self.attr("_live_export_frames") = frames;
    }
    return py::reinterpret_borrow<py::dict>(frames);
}

void maybe_update_user_symbols(py::object self) {
    py::object symbols = self.attr("symbols");
    // The starting name first, then every step's name in history order: each
    // name ends bound to the frame that the exported code gives it, also when
    // an edited or undone step no longer writes the starting name.
    symbols[self.attr("_original_df_name")] = self.attr("_original_df");
    if (vb::truthy(self.attr("show_live_code_export")) &&
        vb::truthy(self.attr("_user_added_transformations")())) {
        py::dict bound = live_export_frames(self);
        for (py::handle step : self.attr("transformations")) {
            py::object result = record_of(step);
            py::object frame = result["result_df"];
            // a released frame never replaces what the user's variable holds
            if (frame.is_none()) continue;
            py::object name = result["new_df_name"];
            py::object value = handed_out(frame);
            symbols[name] = value;
            py::object value_reference = weak(value), frame_reference = weak(frame);
            if (value_reference.is_none() || frame_reference.is_none()) {
                if (bound.contains(name)) PyDict_DelItem(bound.ptr(), name.ptr());
            } else {
                bound[name] = py::make_tuple(value_reference, frame_reference);
            }
        }
    }
}

// The frame of the history for which the live export bound `value` to `name`
// (its last binding there), else None: `value` is then the user's own.
py::object live_export_source(py::object self, py::object name, py::object value) {
    py::object entry = live_export_frames(self).attr("get")(name);
    if (entry.is_none()) return py::none();
    if (!py::tuple(entry)[0]().is(value)) return py::none();
    return py::tuple(entry)[1]();
}

void set_initial_user_code(py::object self, py::object code) { self.attr("_initial_user_code") = code; }

py::object get_initial_user_code(py::object self) { return self.attr("_initial_user_code"); }

bool user_imported(py::object self, py::object symbol) {
    for (py::handle value : self.attr("symbols").attr("values")()) {
        if (vb::is(value, symbol)) return true;
    }
    return false;
}

py::object get_symbols_with_masked_df(py::object self, py::object df_mask) {
    py::object frame = df_mask.is_none() ? self.attr("get_current_df")() : df_mask;
    py::object symbols = vb::dict_copy(self.attr("symbols"));
    symbols[self.attr("get_current_df_name")()] = frame;
    return symbols;
}

void set_preview_columns_selection(py::object self, py::object selection) {
    if (vb::truthy(self.attr("_user_added_transformations")())) {
        record_of(step_at(self, -1))["preview_columns_selection"] = selection;
    } else {
        self.attr("original_df_preview_columns_selection") = selection;
    }
}

py::object get_preview_columns_selection(py::object self) {
    if (vb::truthy(self.attr("_user_added_transformations")())) {
        return record_of(step_at(self, -1))["preview_columns_selection"];
    }
    return self.attr("original_df_preview_columns_selection");
}

}  // namespace

void add_live_export(vb::ClassBuilder& c) {
    c.def("update_live_code_export", &update_live_code_export, py::arg("self"));
    c.def("add_user_symbols_listener", &add_user_symbols_listener,
          "Call the bound method `method` (held weakly) whenever the user's variables may have changed.",
          py::arg("self"), py::arg("method"));
    c.def("_notify_user_symbols_did_change", &notify_user_symbols_did_change, py::arg("self"));
    c.def("_update_jupyter_cell", &update_jupyter_cell,
          "Writes the current code export to the jupyter cell.", py::arg("self"));
    c.def("_maybe_update_user_symbols", &maybe_update_user_symbols, py::arg("self"));
    c.def("_handed_out_frame", &handed_out_frame,
          "What the user's namespace gets for the history's `frame`: with copy-on-write a new frame over its\n"
          "columns (a write of the user's into it leaves the history's frame as it was), else the frame.",
          py::arg("self"), py::arg("frame"));
    c.def("_live_export_source", &live_export_source,
          "The frame of the history for which the live export bound `value` to `name` (its last binding\n"
          "there; a new frame over that frame's columns with copy-on-write), else None.",
          py::arg("self"), py::arg("name"), py::arg("value"));
    c.def("set_initial_user_code", &set_initial_user_code, py::arg("self"), py::arg("code"));
    c.def("get_initial_user_code", &get_initial_user_code, py::arg("self"));
    c.def("user_imported", &user_imported, "Returns True if the user imported a library",
          py::arg("self"), py::arg("symbol"));
    c.def("get_symbols_with_masked_df", &get_symbols_with_masked_df,
          "Helper method used for the custom code transformation.", py::arg("self"),
          py::arg("df_mask") = py::none());
    c.def("set_preview_columns_selection", &set_preview_columns_selection, py::arg("self"),
          py::arg("selection"));
    c.def("get_preview_columns_selection", &get_preview_columns_selection, py::arg("self"));
}

}  // namespace fk
