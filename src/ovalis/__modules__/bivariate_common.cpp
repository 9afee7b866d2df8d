/*
 * Carries out the small Python-level operations the plot code builds on: finding decorators,
 * picking and sampling rows, joining label texts and writing axis domains. It keeps no state
 * between calls. Values stay Python objects throughout, and a Python error travels on to the
 * caller as a C++ exception.
 */
#include "bivariate_common.hpp"

namespace ovalis {
namespace biv {

py::object decorator(py::module_& m, const char* name) {
    if (py::hasattr(m, name)) return m.attr(name);
    return vb::attr("vireolib.ovalis.base", name);
}

py::dict background() { return py::dict(G("PLOTLY_BACKGROUND")); }

void batch_update(py::handle fig, const std::function<void()>& body) {
    py::object manager = fig.attr("batch_update")();
    manager.attr("__enter__")();
    try {
        body();
    } catch (py::error_already_set& e) {
        // The manager learns of the error before it travels on; the result of `__exit__` is not
        // used, so the error is rethrown either way.
        manager.attr("__exit__")(e.type(), e.value(), e.trace());
        throw;
    }
    manager.attr("__exit__")(py::none(), py::none(), py::none());
}

py::str concat(std::initializer_list<py::object> parts) {
    py::list pieces;
    for (const auto& part : parts) pieces.append(py::isinstance<py::str>(part) ? part : label_text(part));
    return py::str("").attr("join")(pieces);
}

py::object two_columns_notnull(py::handle df, py::handle a, py::handle b) {
    py::list labels;
    labels.append(a);
    labels.append(b);
    return G("columns_by_label")(df, labels).attr("dropna")();
}

py::list domain(double a, double b) {
    py::list l;
    if (a == 0) l.append(py::int_(0)); else l.append(py::float_(a));
    if (b == 1) l.append(py::int_(1)); else l.append(py::float_(b));
    return l;
}

py::object score_sample(py::handle df) {
    py::object rows = df.attr("shape")[py::int_(0)];
    py::object limit = G("SAMPLE_FOR_SCORES");
    // A frame of exactly `limit` rows is returned whole; sampling starts one row above it.
    if (vb::truthy(rows.attr("__gt__")(limit))) {
        // the rows of df.sample(limit, random_state=seed), drawn faster
        py::object draw = vb::import("augurix._sampling").attr("sample_positions");
        return df.attr("take")(draw(rows, limit, G("get_option")("global.random_seed")));
    }
    return py::reinterpret_borrow<py::object>(df);
}

}  // namespace biv
}  // namespace ovalis
