// String transformation plugins: the text-column guard `StringTransformation`
// and the nine plugins that the wrangler lists through the plugin registry.
#pragma once

#include "vb.hpp"

#include <string>

namespace textsmith {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.transformation_plugins.textsmith";

// A global of this module, looked up when called (tests and users may rebind
// it).
py::object g(const char* name);

// str(o) as UTF-8 bytes, and back: lone surrogates (a label decoded from a
// file name, say) pass through unchanged, as they would in Python
std::string text(py::handle o);
py::str pystr(const std::string& utf8);
// html.escape(str(o)): data shown inside the HTML of a description
py::str escaped(py::handle o);
// ipywidgets.HTML(value=value)
py::object html_widget(const char* value);
// An ipywidgets Checkbox with the package's checkbox look.
py::object checkbox(const char* description);
// The description of a plugin: prefix, ": ", phrase, " ", suffix.
py::str plugin_description(const char* phrase);
// A callback for a dropdown's on_change: calls fn(dropdown.value).  Made of a
// module function and the bound method, so the collector sees the cycle.
py::object call_with_value(py::object fn);

// The line of code that writes a pandas string method call (`call`, e.g.
// "lower()") of the column `source` of DF_OLD into its column `target`.
// From an object column that holds values other than texts, the line
// changes the texts only and keeps every other value as it is (pandas alone
// would make them missing), written over the column as into a new one; when
// the method's results are no texts (`results_are_texts` off: counts), every
// value that is no text becomes missing, over the column as in a new one.
std::string text_step_code(py::object self, py::object target, py::object source, const std::string& call,
                           bool results_are_texts = true);
// The step's code stored under the new frame name when the step has one, with
// none of its own names equal to the name of a frame (_code_under_frame_names).
py::object apart_from_frames(py::object self, py::object code);

// Raises the package's error with `message` when `chosen` (the value of a
// column chooser: a label, or a list of them) holds no column: a step
// without a column would change nothing, or fail on a column None.
void require_column(py::handle chosen, const char* message);
// Raises the package's error when the form's "New column name" is empty: the
// result would go into a column named "" (unless that is the name of the
// chosen column itself, which the result then writes over).
void require_new_column_name(py::object self);

void define_simple_code(py::module_& m);
void define_string_transformation(py::module_& m);
void define_split(py::module_& m);
void define_column_wise(py::module_& m);
void define_find_and_replace(py::module_& m);
void define_extract(py::module_& m);

}  // namespace textsmith
