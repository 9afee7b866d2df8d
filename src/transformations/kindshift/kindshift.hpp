// The single-column data-type change: option panels, cast handlers, the
// data-type table, the target-type selector and the `Kindshift`
// transformation with its presets.
#pragma once

#include "vb.hpp"

#include <string>

namespace kindshift {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.transformations.kindshift";

// A global of this module, looked up when called (tests and users may rebind
// it).  Names the module takes from the helper and widget packages are
// fetched from there when the module has not bound them (yet).
py::object g(const char* name);

// text helpers
std::string text(py::handle o);            // str(o) as UTF-8
py::object html_widget(py::object value);  // ipywidgets.HTML(value=value)
py::object escaped(py::handle o);          // html.escape(str(o))

void define_panels(py::module_& m);
void define_handlers(py::module_& m);
void define_table(py::module_& m);
// The key of the data-type table under which a column's data type is known.
py::str table_key(py::object dtype);
// Whether `dtype` is pandas' type of values that pyarrow holds (ArrowDtype),
// of a pyarrow type for which the test `test` of `pyarrow.types` holds
// ("is_integer", "is_dictionary", ...).
bool arrow_type_is(py::object dtype, const char* test);
// Whether a column's data type makes its values texts: pandas' text type, or
// text that pyarrow holds (string, large_string).
bool holds_text_type(py::object dtype);
void define_has_na(py::module_& m);
void define_checked_cast(py::module_& m);
void define_selector(py::module_& m);
void define_transformation(py::module_& m);

}  // namespace kindshift
