// Style, shape and special properties of the plot creator: the module
// helpers they share and the order in which their classes are created.
#include "style.hpp"

namespace chartrig {
namespace style {

py::object request_update_handler(py::handle config) {
    return vb::partial_of(G("_style_request_figure_update"), py::reinterpret_borrow<py::object>(config));
}

py::object method_handler(py::handle config, const char* method) {
    return vb::partial_of(G("_style_call_method"), py::reinterpret_borrow<py::object>(config), py::str(method));
}

py::object text_is_not_empty_predicate() { return G("_style_text_is_not_empty"); }
py::object always_true_predicate() { return G("_style_always_true"); }

py::str join(std::initializer_list<py::object> parts) {
    py::list items;
    for (const auto& part : parts) items.append(vb::str(part));
    return py::str("").attr("join")(items);
}

py::object dedent_strip(const std::string& text) {
    return vb::dedent(py::str(text)).attr("strip")();
}

std::string literal(py::handle value) { return vb::s(G("string_to_code")(value)); }

std::string typed_number_code(py::handle text) {
    // A number typed by the user (0, -1.5, 1e3) goes into the code as typed;
    // any other text (a date such as 2020-01-01, a category, stray code) goes
    // in as a string literal, so it keeps its meaning and cannot change what
    // the generated code does.
    py::object value = py::reinterpret_borrow<py::object>(text);
    if (py::isinstance<py::str>(value)) {
        py::object stripped = value.attr("strip")();
        bool is_number = false;
        vb::try_except(
            [&] {
                py::object parsed = vb::import("ast").attr("literal_eval")(stripped);
                bool number = py::isinstance(parsed, vb::builtin("int")) || py::isinstance(parsed, vb::builtin("float"));
                is_number = number && !py::isinstance<py::bool_>(parsed);
            },
            [](py::object) {});
        // A comment sign or a line break would let the typed text cut off or
        // add to the rest of the statement: such a text is no plain number.
        bool one_line = vb::size(stripped.attr("splitlines")()) == 1;
        if (is_number && one_line && !vb::truthy(stripped.attr("__contains__")("#"))) return vb::s(stripped);
    }
    return literal(value);
}

}  // namespace style

void define_style_configs(py::module_& m) {
    m.def(
        "_style_request_figure_update",
        [](py::object config, py::args) { return config.attr("plot_creator").attr("request_figure_update")(); },
        "Ask the configuration's plot creator for a figure update (widget handler; the widget is ignored).");
    m.def(
        "_style_call_method",
        [](py::object config, py::str method, py::args) { return config.attr(method)(); },
        "Call a method of the configuration without arguments (widget handler; the widget is ignored).");
    m.def(
        "_style_text_is_not_empty", [](py::object value) { return vb::eq(value, py::str("")) ? false : true; },
        "True unless the value is the empty text.");
    m.def(
        "_style_always_true", [](py::object) { return true; }, "Accept every value.");

    style::define_special(m);
    style::define_themes(m);
    style::define_shapes(m);
}

}  // namespace chartrig
