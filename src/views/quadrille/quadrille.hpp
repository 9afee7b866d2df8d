// The pivot-table view: property items (one row per property, each adding a
// fragment of one pandas pivot_table call), the property catalogue, the view
// `Quadrille` with its code generation, background evaluation and error help.
#pragma once

#include "vb.hpp"

namespace quadrille {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.views.quadrille";

// A global of this module, looked up when called (tests and users may rebind
// it, e.g. SHOW_CODE).
py::object g(const char* name);
// A class-level setting of an item: always read from the object's class,
// since instances hide some of them (the label widget `name`).
py::object cls_attr(py::handle self, const char* name);
// ipywidgets.HTML(value=..., layout=Layout(width=LABEL_WIDTH)): a row label
py::object label_widget(py::object text);

void define_constants(py::module_& m);
void define_items(py::module_& m);         // ConfigItem and the text and column kinds
void define_choice_items(py::module_& m);  // the single-choice kinds
void define_catalogue(py::module_& m);     // the properties and PIVOT_CONFIGS
void define_view(py::module_& m);          // Quadrille
void define_evaluation_helpers(py::module_& m);  // module helpers of the evaluation

// Methods of Quadrille defined by concern in their own files, added to the
// class in its declaration order by define_view.
void add_evaluation_methods(vb::ClassBuilder& c);  // code outlet, get_code, update_output
void add_error_output_method(vb::ClassBuilder& c);  // _get_error_output
void add_stacktrace_method(vb::ClassBuilder& c);    // _get_stacktrace

// a "Reset UI" button whose click resets the view
py::object reset_button(py::object view);

}  // namespace quadrille
