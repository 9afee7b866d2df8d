// Presets of the plugins that the grid's text-selection suggestions open.
#pragma once

#include "textsmith.hpp"

namespace textsmith {

// Take the keyword `default_manipulation_options` out of kwargs (the shared
// empty map when absent) and return it.
inline py::object pop_manipulation_options(py::dict& kwargs) {
    py::str key("default_manipulation_options");
    if (!kwargs.contains(key)) return g("_NO_MANIPULATION_OPTIONS");
    py::object options = kwargs[key];
    PyDict_DelItem(kwargs.ptr(), key.ptr());
    return options;
}

inline py::object preset(py::object options, const char* key, py::object default_value) {
    return options.attr("get")(key, default_value);
}

}  // namespace textsmith
