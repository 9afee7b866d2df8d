// Helpers shared by the kwarg, axis and layout configurations (kwargs*.cpp).
#pragma once

#include "chartrig.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace chartrig {
namespace kw {

using Attrs = std::initializer_list<std::pair<const char*, py::object>>;

// "".join(str(part) for part in parts)
py::str cat(std::initializer_list<py::object> parts);
// The code of a list of column labels: each label as string_to_code writes
// it (a numpy text as a plain text literal), e.g. ['a', 'b'].
py::str labels_code(py::handle labels);
// A handler(widget_or_change) that asks the configuration's plot creator for
// a new figure and does nothing else; a functools.partial, so the cycle
// collector sees the configuration it holds.
py::object update_handler(py::handle config);
// Code(<field>=text)
py::object code(const char* field, py::handle text);
// type(self).<name>
py::object cls_attr(py::handle self, const char* name);
// A checkbox with the package's checkbox class, whose changes of `value`
// ask the configuration's plot creator for a new figure.
py::object checkbox(py::handle config, bool value, const char* description);
// int(text) as Python converts it, accepted only when the text, blanks
// around it included, is also an int literal of the generated code; None on
// failure.  Never raises.
py::object typed_int(py::handle text);
// Same for float(text) and int or float literals.
py::object typed_float(py::handle text);
// A class with the given class attributes (and nothing else) in module m.
py::object simple_class(py::module_& m, const char* name, py::tuple bases, Attrs attrs);

void define_text_kwargs(py::module_& m);     // kwargs.cpp
void define_select_kwargs(py::module_& m);   // kwargs_select.cpp
void define_column_kwargs(py::module_& m);   // kwargs_columns.cpp
void define_axis_configs(py::module_& m);    // kwargs_axes.cpp
void define_layout_configs(py::module_& m);  // kwargs_axes.cpp

}  // namespace kw
}  // namespace chartrig
