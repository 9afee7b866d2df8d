// Viewable: the root base of every view; TabViewable: views that live in a tab.
#include "panelry.hpp"

namespace panelry {

namespace {

// Take `name` out of the keyword arguments (default when absent).
py::object pop_kwarg(py::dict& kwargs, const char* name, py::object default_value) {
    // The dict is taken by reference, so the removal shows in the caller's own mapping; what is
    // left there afterwards is what the caller keeps or forwards.
    py::str key(name);
    if (kwargs.contains(key)) {
        // This holds its own reference to the value, which therefore outlives the deletion of the
        // entry on the next line.
        py::object value = kwargs[key];
        PyDict_DelItem(kwargs.ptr(), key.ptr());
        return value;
    }
    return default_value;
}

// ------------------------------------------------------------------ Viewable

py::object viewable_render(py::object, py::args, py::kwargs) { vb::raise(PyExc_NotImplementedError); }

py::object viewable_get_exception_message(py::object, py::object) { return py::none(); }

// Sorts the keyword arguments into a frame manager and a rest. A given df wins over a given
// framekeeper; with neither, the attribute becomes None, which is accepted here but makes get_df
// raise, and which Transformation refuses right after this constructor returns.
void viewable_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    // Checked before anything is stored on the view. MyView(df) ends here with "MyView only
    // accepts keyword arguments, e.g. MyView(df=df)".
    if (py::len(args) > 0) {
        py::object cls_name = py::type::of(self).attr("__name__");
        vb::raise(PyExc_ValueError, py::str("{} only accepts keyword arguments, e.g. {}(df=df)")
                                        .attr("format")(cls_name, cls_name));
    }
    py::object framekeeper = pop_kwarg(kwargs, "framekeeper", py::none());
    py::object df = pop_kwarg(kwargs, "df", py::none());
    // one empty mapping, made with the module and never written
    py::object symbols = pop_kwarg(kwargs, "symbols", G("_EMPTY_SYMBOLS"));
    // The symbols are used only on this path. Without a df they are still taken out of the keyword
    // arguments, but a framekeeper passed in keeps its own.
    if (!df.is_none()) {
        // A subclass of DataFrame passes this check; a Series does not.
        if (!vb::isinstance(df, G("pd").attr("DataFrame"))) {
            vb::raise(PyExc_ValueError,
                      py::str("The df keyword-argument needs to be a pandas.DataFrame or None but it is a ") +
                          vb::str(py::type::of(df)));
        }
        py::object Framekeeper = vb::attr("vireolib.framekeeper", "Framekeeper");
        framekeeper = Framekeeper(df, "symbols"_a = symbols);
    }
    self.attr("framekeeper") = framekeeper;
    // Holds what the pops left over: MyView(df=df, a=1) stores {"a": 1}.
    self.attr("kwargs") = kwargs;
    // Must exist before on_did_render or a rendering is called; the Transformation constructor
    // registers its preview refresh here after calling this one.
    self.attr("_did_render_callbacks") = widget("CallbackDispatcher")();
}

// `spacer`: a vertical space of the view, made on its first use under the
// view's owner (many views never show it, and a frame's interface makes two
// views while the cell that shows it runs: each widget made is sent to the
// browser then).
py::object viewable_spacer(py::object self) {
    // The value is kept in the instance dictionary under the property's own name. Reading
    // self.spacer here instead would enter this getter again without end.
    py::dict state = self.attr("__dict__");
    // Later reads return the same widget, so a view that places its spacer in several groups
    // places one shared object. If making it raises, nothing is stored and the next read tries
    // again.
    if (!state.contains("spacer"))
        state["spacer"] = ownership("run_as")(ownership("view_owner")(self), G("VSpace"), "lg");
    return state["spacer"];
}

// Writes to the instance dictionary because assigning the attribute would call this setter again.
// A spacer set before the first read also keeps the default one from being made.
void set_viewable_spacer(py::object self, py::object spacer) { self.attr("__dict__")["spacer"] = spacer; }

// Callbacks run after render has returned, so they can rely on the widgets it built. If render
// raises, neither the log entry nor the callbacks happen.
void render_lifecycle(py::object self, py::args args, py::kwargs kwargs) {
    self.attr("render")(*args, **kwargs);
    G("log_view")("views", self, "render view");
    self.attr("_did_render_callbacks")(self);
}

// The view renders under its own widget owner: what it shows is its own,
// wherever the call comes from.
void start_render_lifecycle(py::object self, py::args args, py::kwargs kwargs) {
    // The function is fetched from the module, not from the view, so the view has to be passed
    // along as its first argument.
    ownership("run_as")(ownership("view_owner")(self), G("_render_lifecycle"), self, *args, **kwargs);
}

// Common path of render_in and add_to: attach the outlet, enter the view into it, render, then
// show. An exception while rendering leaves the final show undone.
void setup_outlet(py::object self, py::object outlet, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    // Taken out of the copy so that the view's render does not receive an argument meant for the
    // placement.
    bool push = vb::truthy(pop_kwarg(kwargs, "push", py::bool_(false)));
    // Has to come before the rendering, since set_title and set_content reach the outlet through
    // this attribute. It hides the class-wide placeholder for this instance.
    self.attr("outlet") = outlet;
    if (push)
        outlet.attr("push_view")(self);
    else
        outlet.attr("show_view")(self);
    self.attr("_start_render_lifecycle")(*args, **kwargs);
    self.attr("outlet").attr("show")();
}

void on_did_render(py::object self, py::object callback, py::object remove) {
    self.attr("_did_render_callbacks").attr("register_callback")(callback, "remove"_a = remove);
}

void render_in(py::object self, py::object outlet, py::args args, py::kwargs kwargs) {
    self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

void add_to(py::object self, py::object outlet, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    // Refused even for push=False, because the assignment below would otherwise silently overwrite
    // the caller's value.
    if (kwargs.contains("push"))
        vb::raise(PyExc_TypeError, "add_to() got multiple values for keyword argument 'push'");
    kwargs["push"] = py::bool_(true);
    self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

// Renders without arguments: those once given to render_in or add_to are not remembered, so a
// render that supports update must work without them.
void update(py::object self) {
    if (vb::truthy(self.attr("is_displayed")())) self.attr("_start_render_lifecycle")();
}

void viewable_set_content(py::object self, py::args embeddables, py::kwargs) {
    py::object box = widget("VBox")(vb::list_copy(embeddables));
    // the box is the rendering's own: closed (alone) when the outlet shows another
    ownership("wraps_alone")(box);
    self.attr("outlet").attr("set_content")(box);
}

void set_title(py::object self, py::object title) { self.attr("outlet").attr("set_title")(title); }

void hide(py::object self) { self.attr("outlet").attr("hide")(); }

py::object is_displayed(py::object self) { return self.attr("outlet").attr("does_display")(self); }

// The outlet's visibility counts only while this view is the one displayed; otherwise a view
// covered by another in the same outlet would report the visibility of that other view.
py::object is_visible(py::object self) {
    py::object displayed = self.attr("is_displayed")();
    if (!vb::truthy(displayed)) return displayed;
    return self.attr("outlet").attr("is_visible")();
}

// Asks the frame manager at each call and caches nothing, so the result follows frame changes.
// Transformation overrides this to get the step's input frame instead.
py::object viewable_get_df(py::object self) {
    py::object framekeeper = self.attr("framekeeper");
    if (framekeeper.is_none())
        vb::raise(G("VireolibError"),
                  "get_df() is not available because this viewable does not have a DataframeManager");
    return framekeeper.attr("get_current_df")();
}

// --------------------------------------------------------------- TabViewable

void tab_viewable_init(py::object self, py::args args, py::kwargs kwargs_in) {
    py::dict kwargs = vb::dict_copy(kwargs_in);
    // Removed before the base constructor runs, which would otherwise file it under the view's
    // leftover kwargs.
    py::object parent_tabs = pop_kwarg(kwargs, "parent_tabs", py::none());
    vb::super(self, kModule, "TabViewable").attr("__init__")(*args, **kwargs);
    self.attr("parent_tabs") = parent_tabs;
    self.attr("_df_is_outdated") = py::bool_(false);
}

// Only sets a mark and does no drawing: three frame changes while another tab is selected cost one
// rendering at the next selection, not three.
void tab_df_did_change(py::object self) { self.attr("_df_is_outdated") = py::bool_(true); }

void tab_got_selected(py::object self) {
    if (vb::truthy(self.attr("_df_is_outdated"))) {
        // Cleared before rendering, so that a frame change arriving during the rendering sets the
        // mark again and is not lost.
        self.attr("_df_is_outdated") = py::bool_(false);
        self.attr("render")();
    }
}

void tab_render_in(py::object self, py::object outlet) {
    // A Window gets the view drawn into it by the base class, called through super because
    // self.render_in would come back here. Any other outlet is treated as a tab container and must
    // offer add_tab.
    if (vb::isinstance(outlet, G("Window"))) {
        vb::super(self, kModule, "TabViewable").attr("render_in")(outlet);
    } else {
        outlet.attr("add_tab")(self);
    }
}

void tab_set_content(py::object self, py::args embeddables, py::kwargs) {
    // Does not go through the base version, so the wrapping box has to be registered as the
    // rendering's own here as well.
    py::object box = widget("VBox")(vb::list_copy(embeddables));
    box.attr("add_class")("vireolib-min-height-for-tab-viewables");
    ownership("wraps_alone")(box);
    self.attr("outlet").attr("set_content")(box);
}

void tab_ipython_display(py::object self, py::args, py::kwargs) {
    py::object Wrangler = vb::attr("vireolib.wrangler", "Wrangler");
    py::object framekeeper = self.attr("framekeeper");
    py::object tab_section = G("TabSection")(framekeeper);
    // The Wrangler tab and this view share one frame manager, so both work on the same current
    // frame. The section is displayed once both tabs are in it.
    tab_section.attr("add_tab")(Wrangler("framekeeper"_a = framekeeper, "parent_tabs"_a = tab_section),
                                "closable"_a = false);
    tab_section.attr("add_tab")(self, "closable"_a = false);
    G("display")(tab_section);
}

}  // namespace

// Has to run before define_tab_viewable and define_transformation, which look up the finished
// Viewable class as their base.
void define_viewable(py::module_& m) {
    m.attr("_EMPTY_SYMBOLS") = py::dict();
    m.def("_render_lifecycle", &render_lifecycle);
    vb::ClassBuilder c(m, "Viewable");
    c.doc(
        "Base class of every view: an object that draws itself into an outlet (a window, "
        "a side window, a modal or the window of a tab).\n\n"
        "Override: `render` (build the widgets, then call `set_title` and `set_content`) "
        "and optionally `get_exception_message`.\n"
        "Place: `render_in(outlet)` (the outlet shows this view alone) or `add_to(outlet)` "
        "(on top of the outlet's view stack).\n"
        "Use: `set_content`, `set_title`, `on_did_render`, `update`, `hide`, `is_displayed`, "
        "`is_visible`, `get_df`.\n\n"
        "Views are constructed with keyword arguments only, e.g. `MyView(df=df)`.");
    // shared placeholder outlet of every view that was never placed
    c.attr("outlet", G("WindowToBeOverriden")());
    c.def("render", &viewable_render, py::doc("MUST BE OVERRIDEN: build the view's widgets and hand them "
                                              "to set_title and set_content."));
    c.def("get_exception_message", &viewable_get_exception_message, py::arg("self"), py::arg("exception"),
          py::doc("CAN BE OVERRIDEN: the widget to show in the error modal when a guarded operation "
                  "of this view raises `exception`; a false value keeps the automatic content."));
    c.def("__init__", &viewable_init);
    c.property("spacer", &viewable_spacer, &set_viewable_spacer);
    c.def("_start_render_lifecycle", &start_render_lifecycle);
    c.def("_setup_outlet", &setup_outlet, py::arg("self"), py::arg("outlet"));
    c.def("on_did_render", &on_did_render, py::arg("self"), py::arg("callback"), py::arg("remove") = false,
          py::doc("Register `callback(view)`, called after every rendering; `remove=True` removes it."));
    c.def("render_in", &render_in, py::arg("self"), py::arg("outlet"),
          py::doc("Show this view alone in `outlet`, render it and show the outlet."));
    c.def("add_to", &add_to, py::arg("self"), py::arg("outlet"),
          py::doc("Put this view on top of the view stack of `outlet`, render it and show the outlet."));
    c.def("update", &update, py::doc("Render the view again while its outlet displays it."));
    c.def("set_content", &viewable_set_content, py::doc("Show the given widgets, in order, in the outlet."));
    c.def("set_title", &set_title, py::arg("self"), py::arg("title"), py::doc("Set the title of the outlet."));
    c.def("hide", &hide, py::doc("Hide the outlet."));
    c.def("is_displayed", &is_displayed, py::doc("Whether the outlet's topmost view is this view."));
    c.def("is_visible", &is_visible, py::doc("Whether this view is displayed and its outlet is visible."));
    c.def("get_df", &viewable_get_df, py::doc("The current DataFrame of the view's frame manager."));
    // a view owns the widgets its constructor makes (those of every subclass)
    py::object owns_its_widgets = ownership("owns_what_its_constructor_makes");
    // Python calls this hook for each subclass when it is created but not for the class that
    // defines it, hence the direct call on the finished Viewable below.
    c.attr("__init_subclass__", vb::builtin("classmethod")(owns_its_widgets));
    owns_its_widgets(c.finish());
}

// Methods not defined here come from Viewable. That includes add_to, which goes straight to
// _setup_outlet and so does not pass through the tab version of render_in.
void define_tab_viewable(py::module_& m) {
    vb::ClassBuilder c(m, "TabViewable", vb::bases(vb::defined_class(kModule, "Viewable")));
    c.doc(
        "Base class of views that live in a tab of a TabSection.\n\n"
        "A frame change marks the view as outdated (`df_did_change`); it renders again when "
        "its tab is selected next (`tab_got_selected`). `render_in` with a TabSection adds "
        "the view as a new tab.");
    c.def("__init__", &tab_viewable_init);
    c.def("df_did_change", &tab_df_did_change,
          py::doc("CAN BE OVERRIDEN: called after every change of the current DataFrame."));
    c.def("tab_got_selected", &tab_got_selected,
          py::doc("CAN BE OVERRIDEN: called when the view's tab is selected; renders an outdated view."));
    c.def("render_in", &tab_render_in, py::arg("self"), py::arg("outlet"));
    c.def("set_content", &tab_set_content);
    c.def("_ipython_display_", &tab_ipython_display);
    c.finish();
}

}  // namespace panelry
