// The result renderer: runs the assembled figure code in the background on
// the plot creator's current frame and shows the figure, its code or the
// error.  A render counter makes sure only the newest request is shown;
// `result_object` holds the figure that the newest render drew (None when
// it failed).
//
// A user's action may ask for the same figure several times (a property
// added and its column chosen): the draw that is already running when the
// same code is asked for again on the same frame and variables is shown for
// the newest request, whose own draw then has nothing left to do; a draw
// whose request was replaced by another figure stops before its widget is
// built.
#include "chartrig.hpp"

namespace chartrig {

namespace {

constexpr const char* kDashes = "-----------------------------\n";

py::object no_widget(py::object /*exception*/) { return py::none(); }

void renderer_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "ResultRenderer").attr("__init__")(*args, **kwargs);
    py::object widgets = G("widgets");
    self.attr("final_code") = "";
    self.attr("result_name") = "";
    self.attr("result_object") = py::none();
    self.attr("_current_render_id") = 0;
    self.attr("_code_request_id") = 0;  // the render id of the newest figure requested
    self.attr("_requested_on_exception") = py::none();
    self.attr("_drawn_for") = py::none();  // a request shown by the draw of an earlier one
    self.attr("result_outlet") = widgets.attr("VBox")();
    self.attr("code_outlet") = widgets.attr("VBox")();
    py::list spacers;
    for (int i = 0; i < 20; ++i) spacers.append(widgets.attr("HTML")("<br>"));
    self.attr("big_spacer") = widgets.attr("VBox")(spacers);
}

void renderer_render(py::object self) {
    self.attr("set_content")(self.attr("code_outlet"), self.attr("result_outlet"), "width"_a = "100%");
}

// Shows `children` in the outlet `outlet` of the renderer, `made` being what
// was made for them: what was made for what that outlet showed before is
// closed (a plot creator redrawn with every choice keeps one drawing open).
void show_drawing(py::handle self, const char* outlet, py::list children, py::object made = py::none()) {
    vb::attr("vireolib.helper.ownership", "show_drawing")(self, outlet, self.attr(outlet), children, made);
}

void show_embeddable(py::object self, py::object embeddable) {
    py::list children;
    children.append(embeddable);
    show_drawing(self, "result_outlet", children);
}

bool is_current(py::handle self, py::handle render_id) {
    return vb::eq(self.attr("_current_render_id"), render_id);
}

// What a draw runs: its code, the name of its figure, the failure handler,
// the frame and the user's variables (each object as it is, not compared by
// value).
struct DrawInputs {
    py::object code, result_name, on_exception, df;
    py::dict symbols;
};

bool same_objects(py::dict taken, py::handle now) {
    if (!PyDict_Check(now.ptr())) return false;  // (a namespace of another kind is not compared)
    py::dict current = py::reinterpret_borrow<py::dict>(now);
    if (py::len(taken) != py::len(current)) return false;
    for (auto item : taken) {
        if (!current.contains(item.first)) return false;
        if (!vb::is(current[item.first], item.second)) return false;
    }
    return true;
}

// The render id whose request the draw of `render_id` (with `inputs`) shows:
// its own while it is the newest, the newest one's where that asks for the
// same figure; -1 for a draw no request needs any more.
py::object shown_for(py::handle self, py::handle render_id, const DrawInputs& inputs) {
    py::object current = self.attr("_current_render_id");
    if (vb::eq(current, render_id)) return current;
    // (something else is shown in place of the newest figure requested)
    if (!vb::eq(current, self.attr("_code_request_id"))) return py::int_(-1);
    py::object framekeeper = self.attr("plot_creator").attr("framekeeper");
    if (vb::eq(self.attr("final_code"), inputs.code) && vb::eq(self.attr("result_name"), inputs.result_name) &&
        vb::eq(self.attr("_requested_on_exception"), inputs.on_exception) &&
        vb::is(framekeeper.attr("get_current_df")(), inputs.df) &&
        same_objects(inputs.symbols, framekeeper.attr("symbols")))
        return current;
    return py::int_(-1);
}

void try_to_render_code(py::object self, py::object render_id, py::object on_exception) {
    if (!is_current(self, render_id)) return;  // replaced before it began
    if (vb::eq(self.attr("_drawn_for"), render_id)) return;  // an earlier draw of the same figure shows it
    py::object result = py::none();
    py::object target = render_id;
    self.attr("result_object") = py::none();
    DrawInputs inputs{self.attr("final_code"), self.attr("result_name"), on_exception, py::none(), py::dict()};
    auto still_needed = [&] {
        target = shown_for(self, render_id, inputs);
        return !vb::eq(target, py::int_(-1));
    };
    vb::try_except(
        [&] {
            py::object framekeeper = self.attr("plot_creator").attr("framekeeper");
            inputs.symbols = framekeeper.attr("symbols").attr("copy")();
            py::dict symbols_with_masked_df = inputs.symbols.attr("copy")();
            inputs.df = framekeeper.attr("get_current_df")();
            py::object df_name = framekeeper.attr("get_current_df_name")();
            symbols_with_masked_df[df_name] = inputs.df;
            py::object figure = G("exec_code")("code"_a = inputs.code, "symbols"_a = symbols_with_masked_df,
                                               "result_name"_a = inputs.result_name, "manipulate_symbols"_a = false);
            if (!still_needed()) return;
            result = G("FigureWidget")(figure);
            // the figure drawn, as the code made it (a subclass writes it to files beside it)
            self.attr("result_object") = figure;
        },
        [&](py::object exception) {
            if (!still_needed()) return;
            try {
                result = on_exception(exception);
            } catch (py::error_already_set& callback_error) {
                // the callback's own failure is the one being handled now
                vb::HandledException handled(callback_error.value());
                result = self.attr("_get_stacktrace")(exception);
            }
            if (result.is_none() || vb::truthy(G("env").attr("SHOW_RAW_EXCEPTIONS")))
                result = self.attr("_get_stacktrace")(exception);
        });
    if (result.is_none()) return;
    if (!still_needed()) {
        // made for a request that no one waits for any more: closed with its layout and all inside it
        vb::attr("vireolib.helper.ownership", "close_shown")(result);
        return;
    }
    if (!vb::eq(target, render_id)) self.attr("_drawn_for") = target;
    py::list children;
    children.append(result);
    show_drawing(self, "result_outlet", children);
}

void show_code_result(py::object self, py::object code, py::object result_name, py::object on_exception) {
    py::object current = self.attr("_current_render_id");
    py::object render_id = current + py::int_(1);
    self.attr("_current_render_id") = render_id;
    // "Loading ..." shows before the request is complete: a draw of the same
    // figure that the worker ends meanwhile shows its figure for this request
    // only once the request is complete, so nothing replaces that figure (and
    // this request's own draw is spared)
    py::object note = G("widgets").attr("HTML")("Loading ...");
    py::list loading;
    loading.append(note);
    loading.append(self.attr("big_spacer"));
    py::list made;
    made.append(note);
    show_drawing(self, "result_outlet", loading, made);
    py::object final_code = G("textwrap").attr("dedent")(code).attr("strip")();
    self.attr("final_code") = final_code;
    self.attr("result_name") = result_name;
    self.attr("_code_request_id") = render_id;
    self.attr("_requested_on_exception") = on_exception;
    self.attr("_render_code_outlet")();
    G("execute_asynchronously")(self.attr("_try_to_render_code"), render_id, on_exception);
}

py::object get_stacktrace(py::object self, py::object exception) {
    py::object output = G("widgets").attr("Output")();
    output.attr("add_class")("vireolib-output-wrap-text");
    py::object write = output.attr("append_stderr");
    write(py::str(py::type::handle_of(exception).attr("__name__")) + py::str(": ") + vb::str(exception));
    write("\n\n\n\n");
    try {
        py::object code = self.attr("_get_full_code")();
        write("Code that produced the error:\n");
        write(kDashes);
        write(code);
        write("\n\n\n\n");
    } catch (py::error_already_set&) {
        // the code is a courtesy; the trace below is what matters
    }
    write("Full stack trace:\n");
    write(kDashes);
    write(G("traceback").attr("format_exc")());
    return output;
}

py::object get_full_code(py::object self) { return self.attr("final_code"); }

void toggle_hide_or_show(py::object renderer, py::object /*button*/) {
    py::module_ module = py::reinterpret_borrow<py::module_>(vb::import(kModule));
    module.attr("SHOW_CODE") = py::bool_(!vb::truthy(module.attr("SHOW_CODE")));
    renderer.attr("_render_code_outlet")();
}

void render_code_outlet(py::object self) {
    py::object code_string = self.attr("_get_full_code")();
    py::object copy_button = G("CopyButton")("copy_string"_a = code_string, "style"_a = "primary");
    py::cpp_function toggle(&toggle_hide_or_show, py::name("toggle_hide_or_show"));
    bool show_code = vb::truthy(G("SHOW_CODE"));
    py::object toggle_button = G("Button")("description"_a = show_code ? "Hide code" : "Show code",
                                           "on_click"_a = vb::partial_of(toggle, self));
    py::list children;
    children.append(G("widgets").attr("HBox")(py::make_tuple(copy_button, toggle_button)));
    if (show_code) children.append(self.attr("_get_code_widget")(code_string));
    show_drawing(self, "code_outlet", children);
}

py::object get_code_widget(py::object self, py::object code_string) {
    (void)self;
    py::object text = py::str("```python\n") + vb::str(code_string) + py::str("\n```");
    py::object output = G("widgets").attr("Output")();
    vb::attr("vireolib.helper", "append_display_data")(output, G("Markdown")(text));
    output.attr("add_class")("vireolib-output-wrap-text");
    return output;
}

}  // namespace

void define_result_renderer(py::module_& m) {
    vb::ClassBuilder c(m, "ResultRenderer", vb::bases(vb::defined_class(kModule, "PlotCreatorBlock")));
    c.doc("A block that is responsible for rendering the result of the PlotCreator");
    c.def("__init__", &renderer_init);
    c.def("render", &renderer_render);
    c.def("show_embeddable", &show_embeddable, py::arg("self"), py::arg("embeddable"));
    c.def("_try_to_render_code", &try_to_render_code, py::arg("self"), py::arg("render_id"),
          py::arg("on_exception"));
    py::cpp_function default_on_exception(&no_widget, py::name("on_exception"), py::arg("exception"));
    c.def("show_code_result", &show_code_result, py::arg("self"), py::arg("code"), py::arg("result_name"),
          py::arg("on_exception") = default_on_exception,
          py::doc("Run `code` in the background and show the figure bound to `result_name`; "
                  "`on_exception(exception)` may return the widget to show on failure."));
    c.def("_get_stacktrace", &get_stacktrace, py::arg("self"), py::arg("exception"));
    c.def("_get_full_code", &get_full_code);
    c.def("_render_code_outlet", &render_code_outlet);
    c.def("_get_code_widget", &get_code_widget, py::arg("self"), py::arg("code_string"));
    c.finish();
}

}  // namespace chartrig
