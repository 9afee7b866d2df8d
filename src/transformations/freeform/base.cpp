// FreeformBase: the code input, its validation (expression or statements),
// the step's result, code and description.
#include "freeform.hpp"

namespace freeform {

namespace {

// kwargs[name] when given, else the default
py::object keyword(const py::kwargs& kwargs, const char* name, py::object default_value) {
    if (kwargs.contains(name)) return kwargs[name];
    return default_value;
}

void run_execute(py::object transformation, py::args /*submitted*/) { transformation.attr("execute")(); }

// ------------------------------------------------------------------ setup

void setup(py::object self, py::args /*ignored*/, py::kwargs kwargs) {
    self.attr("description_template") =
        keyword(kwargs, "description_template", py::str(DEFAULT_DESCRIPTION_TEMPLATE));
    self.attr("title") = keyword(kwargs, "title", py::str(DEFAULT_TITLE));
    self.attr("notification_text") = keyword(kwargs, "notification_text", py::str(""));

    py::object framekeeper = self.attr("framekeeper");
    // The input completes names only: it gets the namespace's names without
    // their objects, so that the form (a widget, kept by the widget registry)
    // holds neither the input frame nor the user's other frames once the undo
    // limit has released them.
    py::object symbols = vb::builtin("dict").attr("fromkeys")(framekeeper.attr("get_symbols_with_masked_df")());
    py::object column_names = self.attr("get_df")().attr("columns").attr("tolist")();
    py::object input = g("VroAutocompleteTextV0")("placeholder"_a = "Enter Python code",
                                                  "show_symbol_completions"_a = true, "symbols"_a = symbols,
                                                  "column_names"_a = column_names, "focus_after_init"_a = true);
    self.attr("input_") = input;
    input.attr("value") = keyword(kwargs, "value", py::str(""));
    // a bound partial, so the input does not keep the form alive behind the
    // garbage collector's back
    input.attr("on_submit")(vb::partial_of(py::cpp_function(&run_execute, py::name("_run_execute")), self));
    self.attr("code_is_expression") = false;
}

// The gap and the notice are made for each drawing of the form (an edit
// draws it again), and closed with the boxes that hold them.
void render(py::object self) {
    py::object drawn_once = vb::attr("vireolib.helper.ownership", "drawn_once");
    self.attr("set_title")(self.attr("title"));
    self.attr("set_content")(self.attr("input_"), drawn_once(g("widgets").attr("HTML")("value"_a = "<br>")),
                             drawn_once(g("notification")(self.attr("notification_text"))));
}

// -------------------------------------------------------- evaluation

// The namespace copy in which the code runs: the names that its exported
// code finds where it stands in the cell.  Those are the user's names and the
// frames of the steps before it, as the live export hands them to the user
// (with copy-on-write new frames over their columns, so that the code's
// writes into them never reach the history); not the name of the step's own
// result, which the interface binds when it exports live (an edit of the
// last step would read its earlier result there, a fresh run of the cell
// nothing).  The input frame's name is bound to a frame of the code's own
// (bind_step_input): a new frame over the input's columns where the code only
// reads them, else a frame over arrays of its own, and then every frame or
// array of the namespace that the code names is a copy of its own too.
py::object masked_symbols_with_input_copy(py::object self, py::object code) {
    py::object framekeeper = self.attr("framekeeper");
    py::dict symbols = py::reinterpret_borrow<py::dict>(vb::dict_copy(framekeeper.attr("symbols")));
    bool update = vb::truthy(self.attr("_is_update")());
    py::list steps = py::reinterpret_borrow<py::list>(vb::list_copy(framekeeper.attr("transformations")));
    size_t before = steps.size() - (update ? 1 : 0);
    for (size_t i = 0; i < before; ++i) {
        py::object result = vb::getattr(steps[i], "result", py::none());
        if (!vb::isinstance(result, vb::builtin("dict"))) continue;
        py::object frame = result.attr("get")("result_df");
        // a released frame keeps the user's
        if (!frame.is_none()) symbols[result["new_df_name"]] = framekeeper.attr("_handed_out_frame")(frame);
    }
    if (update) {
        py::object result = self.attr("result");
        py::object own = result["new_df_name"];
        py::object earlier = result.attr("get")("result_df");
        if (symbols.contains(own)) {
            py::object value = symbols[own];
            if (vb::is(value, earlier) || vb::is(framekeeper.attr("_live_export_source")(own, value), earlier))
                symbols.attr("pop")(own);
        }
    }
    py::object old_df_name = self.attr("_get_old_df_name")();
    vb::attr("vireolib.helper.panelry", "bind_step_input")(symbols, self.attr("get_df")(), code, old_df_name);
    return symbols;
}

bool is_dataframe_like(py::object /*self*/, py::object result) {
    py::object pd = g("pd");
    return vb::isinstance(result, py::make_tuple(pd.attr("DataFrame"), pd.attr("Series")));
}

bool is_valid_transformation(py::object self) {
    py::object code = self.attr("input_").attr("value");
    if (!vb::truthy(code.attr("strip")()))
        vb::raise(g("VireolibError"), py::str("The input is empty.<br>Please insert Python code"));

    py::object result;
    try {
        // statements are told from an expression before the input frame is
        // copied for them (eval of a text skips its leading blanks too)
        py::object expression = vb::builtin("compile")(code.attr("lstrip")(" \t"), "<string>", "eval");
        py::object symbols = masked_symbols_with_input_copy(self, code);
        result = vb::builtin("eval")(expression, symbols, py::dict());
    } catch (py::error_already_set& e) {
        // statements (an assignment, a `del`, ...) are no expression
        if (!e.matches(PyExc_SyntaxError)) throw;
        self.attr("code_is_expression") = false;
        return true;
    }
    if (vb::truthy(self.attr("_is_dataframe_like")(result))) {
        self.attr("_result_df") = result;
        self.attr("code_is_expression") = true;
        return true;
    }
    self.attr("_display_result")(result);
    return false;
}

void display_result(py::object self, py::object result) {
    py::object framekeeper = self.attr("framekeeper");
    py::object wrangler = vb::getattr(framekeeper, "wrangler", py::none());
    if (wrangler.is_none()) {
        // without a wrangler there is no modal to show the value in: say it
        // in the error message instead
        py::object shown = vb::html_escape(vb::repr(result));
        vb::raise(g("VireolibError"),
                  py::str(NOT_A_FRAME_MESSAGE) + py::str("<br><pre>") + shown + py::str("</pre>"));
    }
    py::object outlet = wrangler.attr("full_parent_modal_outlet");
    py::object message = g("notification")(py::str(NOT_A_FRAME_MESSAGE));
    py::object view = g("DisplayOutput")(result, message, "framekeeper"_a = framekeeper);
    view.attr("render_in")(outlet);
}

// What the code handed back, over arrays of its own: the code may have taken
// them from any object of the user's (a frame in a dict, a list or an
// attribute, a NumPy array), which the user may still write into.
py::object get_result_df(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    if (vb::truthy(self.attr("code_is_expression"))) {
        // handed to the step once; from then on only the step's record holds
        // it, so that the undo limit can release it
        py::object result = self.attr("_result_df");
        self.attr("_result_df") = py::none();
        return framekeeper.attr("_with_arrays_of_its_own")(result);
    }
    py::object code = self.attr("input_").attr("value");
    py::object symbols = masked_symbols_with_input_copy(self, code);
    // The namespace copy serves as the globals, as the notebook's namespace
    // does when the exported code runs there: functions, lambdas and
    // comprehensions of the code see the notebook's names too.
    vb::builtin("exec")(code, symbols);
    return framekeeper.attr("_with_arrays_of_its_own")(symbols[self.attr("_get_old_df_name")()]);
}

py::object get_code(py::object self) {
    py::object code = self.attr("input_").attr("value");
    // Under a new frame name the step binds that name and leaves the frame of
    // the old name as it was, as the step itself did (it ran on a copy).
    bool renamed = vb::truthy(self.attr("df_was_renamed")());
    if (!vb::truthy(self.attr("code_is_expression"))) {
        if (!renamed) return code;
        py::object rewritten = vb::attr("vireolib.helper.utils", "statements_under_new_frame_name")(
            code, self.attr("_get_old_df_name")(), self.attr("_get_new_df_name")(),
            self.attr("framekeeper").attr("symbols"));
        return rewritten.is_none() ? code : rewritten;
    }
    // Comment and blank lines ahead of the expression stay above the
    // assignment: "DF_OLD = # note" would be no Python.
    py::object leading = vb::attr("re", "match")(R"((?:[ \t\f]*(?:#[^\r\n]*)?(?:\r\n|\r|\n))*)", code);
    py::object end = leading.attr("end")();
    py::object slice = vb::builtin("slice");
    py::object head = code.attr("__getitem__")(slice(py::none(), end));
    py::object expression = code.attr("__getitem__")(slice(end, py::none())).attr("lstrip")(" \t");
    py::object target = renamed ? vb::attr("vireolib.helper", "DF_NEW") : g("DF_OLD");
    return head + py::str(target) + py::str(" = ") + expression;
}

py::object get_description(py::object self) {
    // the code is shown as the text of an element: its angle brackets and
    // ampersands must not become markup (quotes need no escaping there)
    py::object code = vb::attr("html", "escape")(vb::str(self.attr("input_").attr("value")), "quote"_a = false);
    return self.attr("description_template").attr("__mod__")(code);
}

}  // namespace

void define_base(py::module_& m) {
    vb::ClassBuilder c(m, "FreeformBase", vb::bases(g("Transformation")));
    c.doc("A step of custom Python code, written by the user into a code input.\n\n"
          "An expression whose value is a DataFrame or Series becomes the new frame; other\n"
          "code runs as statements, and the new frame is what they leave bound to the\n"
          "frame's name. Entries call `_setup` with their prefilled settings.");
    c.def("_setup", &setup);
    c.def("render", &render);
    c.def("is_valid_transformation", &is_valid_transformation);
    c.def("get_result_df", &get_result_df);
    c.def("get_code", &get_code);
    c.def("get_description", &get_description);
    c.def("_is_dataframe_like", &is_dataframe_like, py::arg("self"), py::arg("result"));
    c.def("_display_result", &display_result, py::arg("self"), py::arg("result"));
    c.finish();
}

}  // namespace freeform
