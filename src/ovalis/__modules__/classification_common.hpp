// Small helpers shared by the column summaries and the classification and
// dispatch code of the exploration module.
#pragma once

#include "modules.hpp"

#include <initializer_list>
#include <string>

namespace ovalis {
namespace views {

// A label or value as text: a string unchanged, anything else as the
// labels' writer writes it (label_text).
inline py::object text_of(py::handle value) { return label_text(value); }
inline std::string text(py::handle value) { return vb::s(text_of(value)); }
// The same, escaped for HTML: labels and values come from the data.
inline std::string html_text(py::handle value) { return vb::s(vb::html_escape(text_of(value))); }

inline py::object code_literal(py::handle value) { return G("string_to_code")(value); }
inline std::string df_old() { return vb::s(G("DF_OLD")); }

// A page of a lazy tab row: {"title": title, "content": content}.
inline py::dict page(py::handle title, py::handle content) {
    py::dict d;
    d["title"] = title;
    d["content"] = content;
    return d;
}

using vb::list_of;

// Apply the module's decorators (given innermost first) to fn and bind the
// result under `name`.  The decorators are looked up, outermost first, before
// anything is applied, so a missing one stops the import with its name.
inline py::object bind_decorated(py::module_& m, const char* name, py::object fn,
                                 std::initializer_list<const char*> decorators) {
    std::vector<py::object> found;
    std::vector<const char*> names(decorators.begin(), decorators.end());
    for (auto it = names.rbegin(); it != names.rend(); ++it) found.push_back(m.attr(*it));
    py::object result = fn;
    for (auto it = found.rbegin(); it != found.rend(); ++it) result = (*it)(result);
    // the wrappers copy the qualified name of the C++ function object; give
    // them the plain name a module-level function has
    if (PyObject_SetAttrString(result.ptr(), "__qualname__", py::str(name).ptr()) != 0) PyErr_Clear();
    m.attr(name) = result;
    return result;
}

// A function object made from a C++ callable, named as Python code would
// name it, with the module as its __module__.
template <class F, class... Extra>
py::object function(py::module_& m, const char* name, F&& f, const Extra&... extra) {
    py::cpp_function fn(std::forward<F>(f), py::name(name), py::scope(m), extra...);
    return fn;
}

// A helper of a call, closed over values through functools.partial (so the
// collector sees what it holds) and named like the nested function it is.
inline py::object closure(py::object fn, const char* qualname, py::tuple bound) {
    py::object p = vb::import("functools").attr("partial")(fn, *bound);
    p.attr("__name__") = py::str(qualname);
    p.attr("__qualname__") = py::str(qualname);
    return p;
}

}  // namespace views
}  // namespace ovalis
