// Constructor, current/penultimate frame and name, registration of the
// wrangler and the tab section, change notification.
#include "framekeeper.hpp"

namespace fk {

namespace {

void init_impl(py::object self, py::object df, py::object symbols, py::object setup_code,
               py::object df_name, py::object initial_user_code) {
    // the code of the cell before the interface took it over
    self.attr("_initial_user_code") = initial_user_code.is_none() ? py::str("") : initial_user_code;

    // the setup code: stripped, one line feed appended
    if (setup_code.is_none()) {
        self.attr("_setup_code") = py::str("");
    } else {
        self.attr("_setup_code") = setup_code.attr("strip")() + py::str("\n");
    }

    // an empty mapping means: the user's namespace (imported only now)
    py::object namespace_ = symbols;
    if (vb::size(symbols) == 0) {
        namespace_ = vb::attr("vireolib.setup.user_symbols", "get_user_symbols")();
    }

    // the live export and the undo limit: options read once, here
    py::object get_option = G("get_option");
    self.attr("show_live_code_export") = get_option("global.show_live_code_export");
    // a value set around set_option's check would break every later step
    self.attr("undo_levels") = vb::attr("vireolib.config", "validate_option")(
        "global.undo_levels", get_option("global.undo_levels"));

    // no interface nor tab yet; the frame as the caller gave it
    self.attr("wrangler") = py::none();
    self.attr("tab_section") = py::none();
    self.attr("_original_df") = df;
    self.attr("original_df_preview_columns_selection") = py::none();

    // the history starts from a frame of its own where copy-on-write
    //     keeps a write to one frame from the other: a new frame over the
    //     caller's columns, so that the caller going on with their frame
    //     (writing into it, adding a column) leaves the history's first frame
    //     as it was shown.  Without copy-on-write a tidy frame is taken as it
    //     is (only a copy of every column would keep the caller's writes out,
    //     as in plain pandas 2), and anything else is normalised on a copy of
    //     the columns (its labels and index change, never its data, nor
    //     anything of the caller's frame), so that a write into the caller's
    //     frame stays there
    py::object working = df;
    if (copy_on_write_is_on()) {
        working = df.attr("copy")("deep"_a = false);
    } else if (vb::truthy(self.attr("_df_needs_normalization")(df))) {
        working = df.attr("copy")();
    }
    self.attr("df") = self.attr("_maybe_perform_normalization")(working);

    // the namespace the steps' code and the frame's name are looked up in
    self.attr("symbols") = namespace_;

    // the name is guessed from the caller's own object, so that a frame
    //     that needed a normalised copy is still found by identity
    if (!df_name.is_none()) {
        self.attr("_original_df_name") = df_name;
    } else {
        self.attr("_original_df_name") = G("guess_dataframe_name")(df, namespace_);
    }

    // the history starts empty: no step to undo, none to redo
    self.attr("transformations") = py::list();
    self.attr("redo_transformations") = py::list();

    // a step on the background thread and an undo or redo of the user never
    // interleave: both hold this lock while they change the history
    self.attr("_history_lock") = G("threading").attr("RLock")();
    // steps run in the order of the queue `_step_owners`: they take their
    // place at their Execute click (or when run without one) and keep it
    // until their action has ended; this wakes the waiting steps when the
    // queue moves on
    self.attr("_history_turn") = G("threading").attr("Condition")(self.attr("_history_lock"));
    self.attr("_running_steps") = py::int_(0);
    self.attr("_step_owners") = py::list();
    // name -> what the live export bound there last and the frame it was made for, weakly
    self.attr("_live_export_frames") = py::dict();
}

bool user_added_transformations(py::object self) { return step_count(self) > 0; }

py::object get_current_df(py::object self) {
    if (vb::truthy(self.attr("_user_added_transformations")())) {
        return record_of(step_at(self, -1))["result_df"];
    }
    return self.attr("df");
}

py::object get_current_df_name(py::object self) {
    if (vb::truthy(self.attr("_user_added_transformations")())) {
        return record_of(step_at(self, -1))["new_df_name"];
    }
    return self.attr("_original_df_name");
}

py::object get_penultimate_df(py::object self) {
    Py_ssize_t n = step_count(self);
    if (n > 1) return record_of(step_at(self, n - 2))["result_df"];
    return self.attr("df");
}

py::object get_penultimate_df_name(py::object self) {
    Py_ssize_t n = step_count(self);
    if (n > 1) return record_of(step_at(self, n - 2))["new_df_name"];
    return self.attr("_original_df_name");
}

void register_wrangler(py::object self, py::object wrangler) { self.attr("wrangler") = wrangler; }

void register_tab_section(py::object self, py::object tab_section) {
    self.attr("tab_section") = tab_section;
}

// Each view hears of a change once: a wrangler shown in a tab of the tab
// section hears of it through its tab, in the tabs' order.
void notify_df_did_change(py::object self) {
    py::object wrangler = self.attr("wrangler");
    py::object tab_section = self.attr("tab_section");
    bool in_a_tab = false;
    if (!wrangler.is_none() && !tab_section.is_none()) {
        for (auto window : vb::list_copy(py::getattr(tab_section, "tab_windows", py::list())))
            in_a_tab = in_a_tab || py::getattr(window, "tab_viewable", py::none()).is(wrangler);
    }
    if (!wrangler.is_none() && !in_a_tab) wrangler.attr("df_did_change")();
    if (!tab_section.is_none()) tab_section.attr("df_did_change")();
}

}  // namespace

void add_core(vb::ClassBuilder& c) {
    c.def("__init__", &init_impl, py::arg("self"), py::arg("df"), py::arg("symbols") = py::dict(),
          py::arg("setup_code") = py::none(), py::arg("df_name") = py::none(),
          py::arg("initial_user_code") = py::none());
    c.def("get_current_df", &get_current_df, py::arg("self"));
    c.def("get_current_df_name", &get_current_df_name, py::arg("self"));
    c.def("get_penultimate_df", &get_penultimate_df, py::arg("self"));
    c.def("get_penultimate_df_name", &get_penultimate_df_name, py::arg("self"));
    c.def("_user_added_transformations", &user_added_transformations, py::arg("self"));
    c.def("register_wrangler", &register_wrangler, py::arg("self"), py::arg("wrangler"));
    c.def("register_tab_section", &register_tab_section, py::arg("self"), py::arg("tab_section"));
    c.def("_notify_df_did_change", &notify_df_did_change, py::arg("self"));
}

}  // namespace fk
