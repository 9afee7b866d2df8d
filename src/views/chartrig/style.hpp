// Style, shape and special properties of the plot creator: helpers shared by
// the style*.cpp translation units.
#pragma once

#include "chartrig.hpp"

#include <initializer_list>

namespace chartrig {
namespace style {

void define_special(py::module_& m);   // style_special.cpp: sampling, hints, exports, candlestick
void define_themes(py::module_& m);    // style_themes.cpp: colour, line-type and mark themes and maps, labels, orders
void define_shapes(py::module_& m);    // style_shapes.cpp: rectangle and line overlays

// A `Code` record built from keyword arguments, e.g. code_record("kwargs"_a = text).
template <class... A>
py::object code_record(A&&... args) {
    return G("Code")(std::forward<A>(args)...);
}

// Handler for a widget callback: calls config.plot_creator.request_figure_update()
// and ignores the widget it receives (a partial over a module function, so
// the garbage collector sees the reference to the configuration).
py::object request_update_handler(py::handle config);
// Handler that calls config.<method>() and ignores its argument.
py::object method_handler(py::handle config, const char* method);
// Predicates for list and dictionary inputs.
py::object text_is_not_empty_predicate();
py::object always_true_predicate();

// "".join(str(part) for part in parts): texts built in Python, so values of
// any text (lone surrogates included) pass as they would in Python.
py::str join(std::initializer_list<py::object> parts);
// textwrap.dedent(text).strip()
py::object dedent_strip(const std::string& text);
// The code of a typed number: the text as typed when it is a plain number
// literal, else a string literal of the text.
std::string typed_number_code(py::handle text);
// string_to_code(value) as text
std::string literal(py::handle value);
// str(value)
inline std::string text_of(py::handle value) { return vb::s(value); }

// n spaces
inline std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// ipywidgets.<name>
inline py::object ipyw(const char* name) { return G("widgets").attr(name); }

}  // namespace style
}  // namespace chartrig
