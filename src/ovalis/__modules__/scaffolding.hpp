// Shared helpers of the scaffolding translation units (entry views, lazy
// tabs, toggle outputs, grid preview, column summaries, values over time).
#pragma once

#include <initializer_list>

#include "modules.hpp"

namespace ovalis {
namespace scaffolding {

// A decorator of the module namespace; a missing one stops the import with a
// NameError that names it, as a missing global would.
py::object decorator(py::module_& m, const char* name);

// Apply the decorators (innermost first; looked up outermost first before the
// function is wrapped) to `fn` and bind the result under `name`.
py::object bind(py::module_& m, const char* name, py::object fn, std::initializer_list<const char*> decorators);

// ipywidgets class or function of the module's `widgets` import, at call time.
py::object W(const char* name);

// A module-level function `name` of module `m`.
template <class F, class... Extra>
py::object fn(py::module_& m, const char* name, F&& f, const Extra&... extra) {
    return py::cpp_function(std::forward<F>(f), py::name(name), py::scope(m), extra...);
}

// Text form: a text unchanged, any other value str(value).
py::object text(py::handle value);

// Python `a + b` / `a - b` / `a * b` / `a / b` / `a > b` on objects.
py::object add(py::handle a, py::handle b);

void define_lazy_collections(py::module_& m);
void define_entries(py::module_& m);
void define_glimpse_table(py::module_& m);
void define_preview(py::module_& m);
void define_missing_values(py::module_& m);
void define_numeric_distribution(py::module_& m);
void define_column_summary_entries(py::module_& m);
void define_datetime_distribution(py::module_& m);
void define_columns_list(py::module_& m);
void define_over_time(py::module_& m);
void define_toggle_output(py::module_& m);

}  // namespace scaffolding
}  // namespace ovalis
