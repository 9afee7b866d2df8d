// vireolib.wrangler: the wrangler tab of a frame's interface (grid, search,
// history line), its history view and the entry points `show` and
// `create_dataframe_ui`.
#pragma once

#include "vb.hpp"

namespace wr {

namespace py = pybind11;

constexpr const char* kModule = "vireolib.wrangler";

// module global of vireolib.wrangler, looked up at call time
inline py::object G(const char* name) { return vb::G(kModule, name); }
// The view class that the global `name` of `module` holds, read (and its
// module loaded) when it is called (vireolib.helper.utils.NamedLater): what
// the buttons and the search box open.
inline py::object named_later(const char* module, const char* name) {
    return vb::attr("vireolib.helper.utils", "NamedLater")(module, name);
}

// log_action(category, view, action) through the module global
void log(const char* category, const char* view, const char* action);

// A one-argument (or any-argument) callback that logs a fixed record and
// ignores what it is called with.  GC-visible (a functools.partial).
py::object log_handler(const char* category, const char* view, const char* action);
// A callback that calls `fn()` and ignores its own arguments.
py::object call_ignoring_arguments(py::object fn);

// class builders, one per translation unit
// the class body in this order: construction and render, search, grid
// messages, refresh, tab selection and display of a transformation
void add_wrangler_view(vb::ClassBuilder& c);      // wrangler_view.cpp
void add_wrangler_selection(vb::ClassBuilder& c); // wrangler_view.cpp
void add_wrangler_refresh(vb::ClassBuilder& c);   // wrangler_refresh.cpp
void add_wrangler_search(vb::ClassBuilder& c);    // wrangler_search.cpp
// the search box's change handler, called as f(wrangler, search_widget)
py::object show_search_result_function();
// the entries the wrangler's search box shows: its get_search_options, whose
// views the box loads when first chosen
py::object shown_search_options(py::object self);
void add_wrangler_messages(vb::ClassBuilder& c);  // wrangler_messages.cpp
void define_history(py::module_& m);              // history.cpp
void define_entry_points(py::module_& m);         // entry_points.cpp

}  // namespace wr
