// Transformation: the form, code preview and execute life cycle of a step.
#include "panelry.hpp"

namespace panelry {

namespace {

py::object Text() { return vb::attr("vireolib.widgets", "Text"); }
py::object Button() { return vb::attr("vireolib.widgets", "Button"); }

// ---------------------------------------------------------------- the form

void transformation_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "Transformation").attr("__init__")(*args, **kwargs);
    if (self.attr("framekeeper").is_none()) {
        py::object cls_name = py::type::of(self).attr("__name__");
        vb::raise(G("VireolibError"),
                  vb::format("{} needs a DataFrame: construct it with df=... or framekeeper=...", cls_name));
    }
    self.attr("result") = py::none();
    self.attr("_vro_transformation_insight_outlet") = widget("VBox")();
    self.attr("code_preview_outlet") = widget("HTML")("value"_a = "");
    self.attr("code_preview_update_button") =
        Button()("icon"_a = "refresh", "tooltip"_a = "Update the code preview", "on_click"_a = vb::partial_of(G("_call_ignoring_arguments"),
                                                                      self.attr("update_code_preview")));
    py::object heading = widget("HBox")(py::make_tuple(
        self.attr("code_preview_update_button"), widget("HTML")("value"_a = "<b>Code preview:</b>")));
    self.attr("code_preview_group") =
        widget("VBox")(py::make_tuple(self.attr("spacer"), heading, self.attr("code_preview_outlet")));
    self.attr("new_df_name_input") =
        Text()("value"_a = self.attr("get_name_of_df")(), "description"_a = "New dataframe name",
               "on_change"_a = self.attr("_maybe_update_code_preview"), "width"_a = "lg", "execute"_a = self);
    self.attr("rename_df_group") =
        widget("VBox")(py::make_tuple(self.attr("spacer"), self.attr("new_df_name_input")));
    self.attr("new_column_name_input") =
        Text()("description"_a = "New column name", "on_change"_a = self.attr("_maybe_update_code_preview"),
               "width"_a = "lg", "execute"_a = self);
    // says before Execute when the new column replaces another existing one
    self.attr("replaced_column_notice") = widget("VBox")();
    self.attr("new_column_name_input").attr("on_change")(self.attr("_update_replaced_column_notice"));
    self.attr("rename_column_group") = widget("VBox")(
        py::make_tuple(self.attr("spacer"), self.attr("new_column_name_input"), self.attr("replaced_column_notice")));
    self.attr("execute_button") =
        Button()("description"_a = "Execute", "style"_a = "primary",
                 "on_click"_a = vb::partial_of(G("_call_ignoring_arguments"), self.attr("execute")));
    self.attr("on_did_render")(G("_refresh_code_preview"));
}

void set_column(py::object self, py::object column) {
    self.attr("column") = column;
    self.attr("new_column_name_input").attr("value") = column;
    self.attr("_update_replaced_column_notice")();  // the name may be the same, the source not
}

void update_replaced_column_notice(py::object self, py::args, py::kwargs) {
    py::list new_columns;
    new_columns.append(py::make_tuple(vb::getattr(self, "column", py::none()),
                                      self.attr("new_column_name_input").attr("value")));
    self.attr("replaced_column_notice").attr("children") =
        vb::attr("vireolib.helper", "replaced_columns_notice")(self.attr("get_df")().attr("columns"), new_columns);
}

py::object get_name_of_df(py::object self) { return self.attr("_get_old_df_name")(); }

py::object get_code_preview_value(py::object self) {
    // The code is shown as text: escaped, with its line breaks and indentation.
    py::object code = vb::html_escape(vb::str(self.attr("get_final_code")()));
    return py::str("<code style=\"white-space: pre-wrap\">") + py::str(code) + py::str("</code>");
}

void update_code_preview(py::object self, py::args, py::kwargs) {
    self.attr("code_preview_outlet").attr("value") = self.attr("_get_code_preview_value")();
}

void maybe_update_code_preview(py::object self, py::args, py::kwargs) {
    // An incomplete form may not produce code yet: keep the previous preview.
    vb::try_except([&] { self.attr("update_code_preview")(); }, [](py::object) {});
}

void transformation_set_content(py::object self, py::args embeddables, py::kwargs) {
    py::list content = vb::list_copy(embeddables);
    content.append(self.attr("spacer"));
    content.append(self.attr("execute_button"));
    py::object box = widget("VBox")(content);
    py::object FocusBox = vb::attr("vireolib.widgets.focus_box", "FocusBox");
    py::list children;
    children.append(box);
    py::object focus_box = FocusBox(children);
    // both boxes are this drawing's own: closed (alone) when the outlet shows another
    ownership("wraps_alone")(box);
    ownership("wraps_alone")(focus_box);
    self.attr("outlet").attr("set_content")(focus_box);
}

py::object get_old_df_name(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    if (vb::truthy(self.attr("_is_update")())) return framekeeper.attr("get_penultimate_df_name")();
    return framekeeper.attr("get_current_df_name")();
}

py::object get_new_df_name(py::object self) {
    return df_name_as_python_reads_it(self.attr("new_df_name_input").attr("value").attr("strip")());
}

bool df_was_renamed(py::object self) {
    py::object old_name = self.attr("_get_old_df_name")();
    py::object new_name = self.attr("_get_new_df_name")();
    PyObject* r = PyObject_RichCompare(old_name.ptr(), new_name.ptr(), Py_NE);
    if (!r) throw py::error_already_set();
    return vb::truthy(py::reinterpret_steal<py::object>(r));
}

py::object transformation_get_df(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    if (vb::truthy(self.attr("_is_update")())) return framekeeper.attr("get_penultimate_df")();
    return framekeeper.attr("get_current_df")();
}

// A shallow copy of the user's namespace with pd and np bound.
py::dict code_namespace(py::object self) {
    py::dict symbols = vb::dict_copy(self.attr("framekeeper").attr("symbols"));
    symbols["pd"] = G("pd");
    symbols["np"] = G("np");
    return symbols;
}

py::object eval_code(py::object self, py::object code) {
    py::dict symbols = code_namespace(self);
    py::object old_df_name = self.attr("_get_old_df_name")();
    symbols[old_df_name] = self.attr("get_df")();
    py::object user_code = G("replace_code_placeholder")(code, "old_df_name"_a = old_df_name);
    return vb::builtin("eval")(user_code, symbols, symbols);
}

py::object get_preview_columns_selection(py::object self) {
    if (vb::truthy(self.attr("reset_preview_columns_selection")())) return py::none();
    return self.attr("framekeeper").attr("get_preview_columns_selection")();
}

bool reset_preview_columns_selection(py::object) { return false; }

void transformation_ipython_display(py::object self, py::args, py::kwargs) {
    py::object Wrangler = vb::attr("vireolib.wrangler", "Wrangler");
    py::object framekeeper = self.attr("framekeeper");
    py::object tab_section = G("TabSection")(framekeeper);
    py::object wrangler = Wrangler("framekeeper"_a = framekeeper, "parent_tabs"_a = tab_section);
    tab_section.attr("add_tab")(wrangler, "closable"_a = false);
    wrangler.attr("display_transformation")(self);
    G("display")(tab_section);
}

// ------------------------------------------------------------- execution

// Steps run in the order in which they were executed, each on the result
// of the one before it, whichever thread runs them: the body of either road
// waits for the step's turn in its frame manager's queue of steps. (The
// direct road takes its place at the call and runs on the caller's thread.)
py::object run_in_turn(py::object self, py::args args, py::kwargs kwargs) {
    return self.attr("framekeeper").attr("_run_step_in_turn")(self, self.attr("_execute_internal"), *args, **kwargs);
}

void execute(py::object self, py::args args, py::kwargs kwargs) {
    if (vb::truthy(G("env").attr("DEACTIVATE_ASYNC_CALLS"))) {
        run_in_turn(self, args, kwargs);
    } else {
        self.attr("_execute_asynchronously_and_with_error_catching")(*args, **kwargs);
    }
}

// On the background thread the step is the only change of its history while
// it runs: an undo or redo of the user waits for it or is refused.
py::object execute_guarded_body(py::object self, py::args args, py::kwargs kwargs) {
    return run_in_turn(self, args, kwargs);
}

// The step holds its history, and its place in the queue of steps, from the
// Execute click on, not only once its timer thread runs: an undo, redo or
// edit clicked before the step started would else change the frame it is
// about to read, and a step clicked after it could run first. The guarded
// execution calls these two around the action, its failures included.
void guarded_action_accepted(py::object self) { self.attr("framekeeper").attr("_hold_history_for_step")(self); }

void guarded_action_ended(py::object self) { self.attr("framekeeper").attr("_release_history_of_step")(self); }

// Everything the history holds before a step is handed over, so that a step
// that fails on its way into the history leaves no trace there.
struct HistorySnapshot {
    py::object framekeeper;
    py::list transformations;
    py::list redo_transformations;
    py::list frames;  // (record, "result_df") of every listed step

    explicit HistorySnapshot(py::object fk) : framekeeper(std::move(fk)) {
        transformations = vb::list_copy(framekeeper.attr("transformations"));
        redo_transformations = vb::list_copy(framekeeper.attr("redo_transformations"));
        for (auto step : transformations) {
            py::object record = vb::getattr(step, "result", py::none());
            if (vb::isinstance(record, vb::builtin("dict")) && py::dict(record).contains("result_df"))
                frames.append(py::make_tuple(record, py::dict(record)["result_df"]));
        }
    }

    // Lets go of the frames; whether the history released one of them.
    bool drop_frames() {
        bool released = false;
        for (auto item : frames) {
            py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
            if (!pair[1].is_none() && pair[0].attr("get")("result_df").is_none()) released = true;
        }
        frames = py::list();
        return released;
    }

    void restore() {
        framekeeper.attr("transformations").attr("__setitem__")(
            vb::builtin("slice")(py::none()), transformations);
        framekeeper.attr("redo_transformations")
            .attr("__setitem__")(vb::builtin("slice")(py::none()), redo_transformations);
        for (auto item : frames) {
            py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
            pair[0].attr("__setitem__")("result_df", pair[1]);
        }
    }
};

void require_frame_or_series(py::object self, py::object result_df) {
    if (vb::isinstance(result_df, py::make_tuple(G("pd").attr("DataFrame"), G("pd").attr("Series")))) return;
    py::object name = vb::html_escape(vb::str(self.attr("_get_new_df_name")()));
    py::object type_name = vb::html_escape(py::type::of(result_df).attr("__name__"));
    vb::raise(G("VireolibError"),
              vb::format("The code of this step did not produce a DataFrame: the name <b>{}</b> is bound to "
                         "an object of type <code>{}</code>. Please make sure that the result is a pandas "
                         "DataFrame or Series.",
                         name, type_name));
}

py::object execute_internal(py::object self, py::args, py::kwargs) {
    // a step that is in the history but no longer its last step is refused
    // before anything runs
    self.attr("framekeeper").attr("_if_earlier_step_raise_error")(self);
    self.attr("_if_new_df_name_is_invalid_raise_error")();
    if (!vb::truthy(self.attr("is_valid_transformation")())) return py::bool_(false);
    py::object is_update = self.attr("_is_update")();

    py::dict record;
    record["result_df"] = self.attr("get_result_df")();
    require_frame_or_series(self, record["result_df"]);
    record["description"] = self.attr("get_description")();
    record["code"] = self.attr("get_code")();
    record["type"] = self.attr("_get_type")();
    record["old_df_name"] = self.attr("_get_old_df_name")();
    record["new_df_name"] = self.attr("_get_new_df_name")();
    record["preview_columns_selection"] = self.attr("get_preview_columns_selection")();

    py::object previous_result = self.attr("result");
    self.attr("result") = record;
    py::object framekeeper = self.attr("framekeeper");
    py::object failure = vb::capture_exception([&] {
        self.attr("_log_metainfos")("is_update"_a = is_update);
    });
    if (!failure.is_none()) {
        self.attr("result") = previous_result;
        vb::raise_instance(failure);
    }

    HistorySnapshot snapshot(framekeeper);
    failure = vb::capture_exception([&] { framekeeper.attr("update_transformation")(self); });
    if (!failure.is_none()) {
        // Nothing half-applied: the history and the step's record return to
        // what they were, and the views are told about the restored frame.
        self.attr("result") = previous_result;
        snapshot.restore();
        vb::HandledException handled(failure);
        vb::try_except([&] { framekeeper.attr("_notify_df_did_change")(); },
                       [&](py::object error) {
                           G("log_error")("catched error", self, "restore views after failed step",
                                          "error"_a = error);
                       });
        py::object message = vb::format(
            "The step could not be added to the history, so nothing was changed.<br>Reason: {}: {}",
            vb::html_escape(py::type::of(failure).attr("__name__")), vb::html_escape(vb::str(failure)));
        vb::raise_with_cause(G("VireolibError"), message, failure);
    }

    // A frame that the undo limit released is freed with the snapshot; the
    // C heap of the thread that made its columns would keep their pages.
    if (snapshot.drop_frames()) G("return_free_memory_to_system")();

    // The insight is the form's (made under its owner, wherever the step
    // runs); that of the step's earlier execution, which nothing shows then,
    // is closed.
    py::list insight;
    insight.append(ownership("run_as")(ownership("view_owner")(self), self.attr("get_transformation_insight")));
    py::object outlet = self.attr("_vro_transformation_insight_outlet");
    ownership("show_drawing")(self, "insight", outlet, insight);
    return py::bool_(true);
}

void log_metainfos(py::object self, py::object is_update) {
    const char* action_name = vb::truthy(is_update) ? "execute update" : "execute first time";
    py::object metainfo_kwargs = self.attr("get_metainfos")();
    metainfo_kwargs["renamed_df"] = self.attr("df_was_renamed")();
    py::dict kwargs = vb::dict_copy(metainfo_kwargs);
    G("log_action")("transformation", self.attr("result")["type"], action_name, **kwargs);
}

py::dict get_metainfos(py::object) { return py::dict(); }

bool is_update(py::object self) {
    // An execution updates the step only while this transformation is the
    // last step of its frame manager; an undone step, or one whose earlier
    // execution did not reach the history, is executed as a new step.
    if (self.attr("result").is_none()) return false;
    py::object framekeeper = vb::getattr(self, "framekeeper", py::none());
    if (framekeeper.is_none()) return false;
    py::object steps = vb::getattr(framekeeper, "transformations", py::none());
    if (steps.is_none() || vb::size(steps) == 0) return false;
    return vb::is(steps[py::int_(-1)], self);
}

py::object is_valid_transformation(py::object) { return py::bool_(true); }

void if_new_df_name_is_invalid_raise_error(py::object self) {
    raise_if_invalid_df_name(self.attr("_get_new_df_name")());
}

py::object code_under_frame_names(py::object self, py::object code) {
    py::object framekeeper = self.attr("framekeeper");
    py::object old_name = self.attr("_get_old_df_name")();
    py::object new_name = self.attr("_get_new_df_name")();
    return G("step_code_under_frame_names")(code, old_name, new_name,
                                            G("frame_names_in_reach")(framekeeper, old_name, new_name));
}

py::object get_final_code(py::object self) {
    py::object code = vb::dedent(self.attr("get_code")());
    return G("replace_code_placeholder")(code, "old_df_name"_a = self.attr("_get_old_df_name")(),
                                         "new_df_name"_a = self.attr("_get_new_df_name")());
}

// The code runs on its own frame under the input frame's name, so that the
// input frame (the user's frame or a frame of the history) never changes: a
// new frame over the same columns when the code only reads them and binds
// columns, names and labels, else a frame over arrays of its own
// (bind_step_input).
py::object get_result_df(py::object self) {
    py::dict symbols = code_namespace(self);
    py::object code = self.attr("get_final_code")();
    py::object old_df_name = self.attr("_get_old_df_name")();
    G("bind_step_input")(symbols, self.attr("get_df")(), code, old_df_name);
    if (vb::truthy(G("DEBUG_CODE"))) G("display")(code);
    vb::builtin("exec")(code, symbols);
    return symbols[self.attr("_get_new_df_name")()];
}

py::object get_description(py::object) { vb::raise(PyExc_NotImplementedError); }
py::object get_code(py::object) { vb::raise(PyExc_NotImplementedError); }
py::object get_transformation_insight(py::object) { return widget("VBox")(); }
py::object get_type(py::object self) { return py::type::of(self).attr("__name__"); }

}  // namespace

void define_transformation(py::module_& m) {
    vb::ClassBuilder c(m, "Transformation", vb::bases(vb::defined_class(kModule, "Viewable")));
    c.doc(
        "Base class of every transformation: a step that turns the current DataFrame into a new one.\n\n"
        "Override `render` (build the form and call `set_content` with it and any of "
        "`rename_df_group`, `rename_column_group`, `code_preview_group`), `get_description` and "
        "`get_code` (pandas code with the placeholders DF_OLD and DF_NEW); optionally "
        "`is_valid_transformation`, `get_metainfos`, `get_transformation_insight`, "
        "`get_result_df` and `reset_preview_columns_selection`.");
    c.def("__init__", &transformation_init);
    c.def("set_column", &set_column, py::arg("self"), py::arg("column"));
    c.def("_update_replaced_column_notice", &update_replaced_column_notice,
          py::doc("Show whether the new column name replaces an existing column other than `column`."));
    c.def("get_name_of_df", &get_name_of_df);
    c.def("_get_code_preview_value", &get_code_preview_value);
    c.def("update_code_preview", &update_code_preview);
    c.def("_maybe_update_code_preview", &maybe_update_code_preview);
    c.def("set_content", &transformation_set_content);
    c.def("_get_old_df_name", &get_old_df_name);
    c.def("_get_new_df_name", &get_new_df_name);
    c.def("df_was_renamed", &df_was_renamed);
    c.def("get_df", &transformation_get_df);
    c.def("eval_code", &eval_code, py::arg("self"), py::arg("code"),
          py::doc("Evaluate a Python expression against a copy of the user's namespace in which the "
                  "input DataFrame is bound under its name, and `pd` and `np` are bound."));
    c.def("get_preview_columns_selection", &get_preview_columns_selection);
    c.def("reset_preview_columns_selection", &reset_preview_columns_selection,
          py::doc("CAN BE OVERRIDEN: return True to drop the preview-column selection after this step."));
    c.def("_ipython_display_", &transformation_ipython_display);
    c.def("execute", &execute,
          py::doc("Execute the transformation with feedback about the process in the user interface. "
                  "There is no result value; the attribute `result` changes."));
    c.decorated("_execute_asynchronously_and_with_error_catching", G("show_loader_and_maybe_error_modal"),
                &execute_guarded_body);
    c.def("_guarded_action_accepted", &guarded_action_accepted);
    c.def("_guarded_action_ended", &guarded_action_ended);
    c.def("_execute_internal", &execute_internal);
    c.def("_log_metainfos", &log_metainfos, py::arg("self"), py::arg("is_update") = false);
    c.def("get_metainfos", &get_metainfos,
          py::doc("CAN BE OVERRIDEN: meta information about the transformation for the usage log."));
    c.def("_is_update", &is_update);
    c.def("is_valid_transformation", &is_valid_transformation,
          py::doc("CAN BE OVERRIDEN: return a false value (or raise VireolibError) to refuse execution."));
    c.def("_if_new_df_name_is_invalid_raise_error", &if_new_df_name_is_invalid_raise_error);
    c.def("_code_under_frame_names", &code_under_frame_names, py::arg("self"), py::arg("code"),
          py::doc("Generated `code` that changes the frame DF_OLD in place, made to store its result under "
                  "the new frame name when the step has one, with its own names (temporaries, pd, "
                  "builtins) apart from the names of every frame in reach."));
    c.def("get_final_code", &get_final_code,
          py::doc("The code that a user would write to get the same result."));
    c.def("get_result_df", &get_result_df, py::doc("The result (output) DataFrame of the transformation."));
    c.def("get_description", &get_description,
          py::doc("CAN BE OVERRIDEN: what the step does, shown in the history."));
    c.def("get_code", &get_code,
          py::doc("SHOULD BE OVERRIDEN: the step's pandas code, with the placeholders DF_OLD (input) "
                  "and DF_NEW (result)."));
    c.def("get_transformation_insight", &get_transformation_insight,
          py::doc("CAN BE OVERRIDEN: a widget that tells what the step did."));
    c.def("_get_type", &get_type);
    c.finish();
}

}  // namespace panelry
