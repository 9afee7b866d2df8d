// The loader box, the error modal, the window that owns both, and the two
// placed windows of the wrangler (side window, full-parent modal).
#include "windowry.hpp"

namespace windowry {

// (a namespace of this file's own: its helpers keep their short names when
// the module is compiled as one unit)
namespace modal_parts {
namespace {

constexpr const char* ACTIVE_WINDOW = "vireolib-active-window";
constexpr const char* ACTIVE_MODAL = "vireolib-active-modal";
constexpr const char* MIN_HEIGHT = "vireolib-min-height-for-error-modal";

// ---- LoaderModal
void loader_init(py::object self) {
    vb::super(self, MOD, "LoaderModal").attr("__init__")();
    self.attr("children") = py::make_tuple(W("HTML")("value"_a = "Loading ..."));
    self.attr("add_class")("vireolib-loader-modal");
}

void loader_show(py::object self) {
    self.attr("add_class")(ACTIVE_MODAL);
    self.attr("add_class")(ACTIVE_WINDOW);
}

void loader_hide(py::object self) {
    self.attr("remove_class")(ACTIVE_MODAL);
    self.attr("remove_class")(ACTIVE_WINDOW);
}

// ---- windows that add a placement class and an active class of their own
struct Placement {
    const char* cls;
    const char* placement;
    const char* active;
};

constexpr Placement kErrorModal{"ErrorModal", "vireolib-full-modal", ACTIVE_MODAL};
constexpr Placement kSideWindow{"SideWindow", "vireolib-side-window", "vireolib-active-side-window"};
constexpr Placement kFullParentModal{"FullParentModal", "vireolib-full-modal", ACTIVE_MODAL};

template <const Placement& P>
void placed_init(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 1) vb::raise(PyExc_TypeError, std::string(P.cls) + ".__init__() needs self");
    py::object self = args[0];
    py::tuple rest = args[py::slice(1, py::len(args), 1)];
    vb::super(self, MOD, P.cls).attr("__init__")(*rest, **kwargs);
    self.attr("add_class")(P.placement);
}

template <const Placement& P>
void placed_show(py::object self) {
    self.attr("add_class")(P.active);
    vb::super(self, MOD, P.cls).attr("show")();
}

template <const Placement& P>
void placed_hide(py::object self) {
    self.attr("remove_class")(P.active);
    vb::super(self, MOD, P.cls).attr("hide")();
}

template <const Placement& P>
py::object define_placed(py::module_& m, py::object base, const char* doc) {
    vb::ClassBuilder c(m, P.cls, vb::bases(base));
    c.doc(doc);
    c.def("__init__", &placed_init<P>);
    c.def("show", &placed_show<P>, py::arg("self"));
    c.def("hide", &placed_hide<P>, py::arg("self"));
    return c.finish();
}

// ---- WindowWithLoaderAndErrorModal
//
// The loader and the error modal of a window are made on their first use
// (most windows never show an error, many never load): a frame's interface
// shows a few such windows, and every widget made costs a message to the
// browser while the cell that shows the interface runs. Each is made under
// the owner of its window (so it closes with the window's view), registered
// in its place (the loader before the error modal, as they are drawn) and
// added to what the window shows already.
constexpr const char* LOADER = "__loader_modal__";
constexpr const char* ERROR_MODAL = "__error_modal__";

void wlem_init(py::args args, py::kwargs kwargs) {
    if (py::len(args) < 1) vb::raise(PyExc_TypeError, "WindowWithLoaderAndErrorModal.__init__() needs self");
    py::object self = args[0];
    py::tuple rest = args[py::slice(1, py::len(args), 1)];
    vb::super(self, MOD, "WindowWithLoaderAndErrorModal").attr("__init__")(*rest, **kwargs);
}

py::object made_modal(py::handle self, const char* name) {
    py::dict state = self.attr("__dict__");
    return state.contains(name) ? py::object(state[name]) : py::object(py::none());
}

py::object new_loader() { return G("LoaderModal")(); }

py::object new_error_modal(py::object self) {
    py::object on_hide = vb::partial_of(G("_hide_error_modal_of"), self);
    return G("ErrorModal")("title"_a = "There is a tiny error", "on_hide"_a = on_hide);
}

// The modal `name` of the window, made on the first call. The window's lock
// (that of its view stack) makes it once when the kernel's thread and the
// background worker ask for it together.
py::object modal(py::object self, const char* name) {
    py::object made = made_modal(self, name);
    if (!made.is_none()) return made;
    return with_stack_lock(self, [&]() -> py::object {
        py::object made = made_modal(self, name);
        if (!made.is_none()) return made;
        py::object made_like = vb::attr("vireolib.helper.ownership", "made_like");
        bool loader = std::string(name) == LOADER;
        made = loader ? made_like(self, py::cpp_function(&new_loader))
                      : made_like(self, py::cpp_function(&new_error_modal), self);
        py::list modals = self.attr("_registered_modals");
        py::object error_modal = made_modal(self, ERROR_MODAL);
        if (loader && !error_modal.is_none() && modals.contains(error_modal))
            modals.attr("insert")(modals.attr("index")(error_modal), made);
        else
            self.attr("register_modal")(made);
        self.attr("__dict__")[name] = made;
        self.attr("_draw_registered_modals")();
        return made;
    });
}

py::object loader_modal(py::object self) { return modal(self, LOADER); }
py::object error_modal(py::object self) { return modal(self, ERROR_MODAL); }
void set_loader_modal(py::object self, py::object value) { self.attr("__dict__")[LOADER] = value; }
void set_error_modal(py::object self, py::object value) { self.attr("__dict__")[ERROR_MODAL] = value; }

void show_loader(py::object self) { self.attr(LOADER).attr("show")(); }

// Makes the loader ahead of its first show (the guarded execution calls it
// on the caller's thread while the action's timer waits).
void prepare_loader(py::object self) { modal(self, LOADER); }

// A loader never made was never shown: nothing to hide.
void hide_loader(py::object self) {
    py::object loader = made_modal(self, LOADER);
    if (!loader.is_none()) loader.attr("hide")();
}

void show_error_modal(py::object self, py::object embeddable) {
    self.attr("add_class")(MIN_HEIGHT);
    py::object error_modal = self.attr(ERROR_MODAL);
    error_modal.attr("set_content")(embeddable);
    error_modal.attr("_shown_error") = embeddable;
    error_modal.attr("show")();
    // time.sleep releases the GIL while it waits.
    G("time").attr("sleep")(1);
    py::object loader = made_modal(self, LOADER);
    if (!loader.is_none()) loader.attr("hide")();
}

// The error window closed: what it showed (the error and the window's
// header) is closed, as nothing shows it any more.
void hide_error_modal(py::object self) {
    self.attr("remove_class")(MIN_HEIGHT);
    py::object error_modal = vb::getattr(self, "__error_modal__", py::none());
    if (error_modal.is_none()) return;
    py::object shown = vb::getattr(error_modal, "_shown_error", py::none());
    if (shown.is_none()) return;
    error_modal.attr("_shown_error") = py::none();
    py::object ownership = vb::import("vireolib.helper.ownership");
    ownership.attr("show_drawing")(error_modal, "window", error_modal, py::list());
    ownership.attr("close_shown")(shown);
}

// The error modal's on_hide: the owning window's hide_error_modal, dispatched
// through the window's class.
void hide_error_modal_of(py::object window) { window.attr("hide_error_modal")(); }

}  // namespace
}  // namespace modal_parts

void define_modals(py::module_& m) {
    using namespace modal_parts;
    m.def("_hide_error_modal_of", &hide_error_modal_of);
    py::object window = vb::defined_class(MOD, "Window");

    {
        vb::ClassBuilder c(m, "LoaderModal", vb::bases(vb::attr("ipywidgets", "VBox")));
        c.doc("A box that shows \"Loading ...\" while it carries \"vireolib-active-modal\".");
        c.def("__init__", &loader_init, py::arg("self"));
        c.def("show", &loader_show, py::arg("self"));
        c.def("hide", &loader_hide, py::arg("self"));
        c.finish();
    }

    define_placed<kErrorModal>(m, window, "A full-size modal window that shows an error.");

    py::object wlem;
    {
        vb::ClassBuilder c(m, "WindowWithLoaderAndErrorModal", vb::bases(window));
        c.doc("A window that owns a loader modal and an error modal, drawn after its content.");
        c.def("__init__", &wlem_init);
        c.property(LOADER, &loader_modal, &set_loader_modal);
        c.property(ERROR_MODAL, &error_modal, &set_error_modal);
        c.def("show_loader", &show_loader, py::arg("self"));
        c.def("_prepare_loader", &prepare_loader, py::arg("self"));
        c.def("hide_loader", &hide_loader, py::arg("self"));
        c.def("show_error_modal", &show_error_modal, py::arg("self"), py::arg("embeddable"));
        c.def("hide_error_modal", &hide_error_modal, py::arg("self"));
        wlem = c.finish();
    }

    define_placed<kSideWindow>(m, wlem, "A window placed on the right side of its parent.");
    define_placed<kFullParentModal>(m, wlem, "A modal window that spans its whole parent.");
}

}  // namespace windowry
