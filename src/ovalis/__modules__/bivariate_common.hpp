// Helpers shared by the relation plots and the score views of the
// exploration module: defining decorated module functions, per-call handler
// objects, Python-level calls that read like the Python they stand for.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

#include "modules.hpp"

namespace ovalis {

// plotly.graph_objs.<name>
inline py::object go(const char* name) { return G("go").attr(name); }

// the seed the options give the views' random draws
inline py::object random_seed() { return G("get_option")("global.random_seed"); }

namespace biv {

// A decorator of the exploration base, as the module namespace binds it.
py::object decorator(py::module_& m, const char* name);

// Create a module-level function, apply the named decorators (innermost
// first) and bind the result under `name`.  The undecorated function is
// never bound.
template <class F, class... Extra>
py::object define(py::module_& m, const char* name, std::initializer_list<const char*> decorators,
                  const char* doc, F&& f, const Extra&... extra) {
    std::vector<py::object> wrap;
    for (auto it = decorators.begin(); it != decorators.end(); ++it) wrap.push_back(decorator(m, *it));
    py::object fn;
    {
        py::options options;
        options.disable_function_signatures();
        fn = py::cpp_function(std::forward<F>(f), py::name(name), py::scope(m),
                              py::sibling(py::none()), py::doc(doc ? doc : ""), extra...);
    }
    for (auto& d : wrap) fn = d(fn);
    m.attr(name) = fn;
    return fn;
}

// A function object created for one call (a slider observer, a click
// handler, a render function): `fn` with `state` bound as its first
// argument.  functools.partial keeps the state visible to the garbage
// collector.
template <class F, class... Extra>
py::object closure(const char* name, py::object state, F&& f, const Extra&... extra) {
    py::options options;
    options.disable_function_signatures();
    py::cpp_function fn(std::forward<F>(f), py::name(name), extra...);
    return vb::partial_of(fn, state);
}

// dict(PLOTLY_BACKGROUND), to be unpacked last into a layout.
py::dict background();

// `with fig.batch_update(): body()`
void batch_update(py::handle fig, const std::function<void()>& body);

// The text form of a label or value (label_text).
inline py::str text(py::handle value) { return label_text(value); }

// a + b + ... of Python strings (label_text(x) for non-strings)
py::str concat(std::initializer_list<py::object> parts);

// df[[a, b]].dropna()
py::object two_columns_notnull(py::handle df, py::handle a, py::handle b);

// An axis domain [a, b]; the bounds 0 and 1 are written as whole numbers.
py::list domain(double a, double b);

// The rows every score and correlation is computed on: `df` itself up to
// SAMPLE_FOR_SCORES rows, else a sample of that many rows seeded by the
// option "global.random_seed" (read anew at each call).
py::object score_sample(py::handle df);

// The pair of the columns at the positions `feature` and `target` of `df`
// as (a frame of its own, the feature's label, the target's label), or `df`
// itself where each label names its own column alone; two columns that
// share a label are named "a" and "a (2)" there (scores.cpp).
py::tuple pair_at(py::handle df, Py_ssize_t feature, Py_ssize_t target);

// The frame manager whose name takes that pair from `df` when its labels
// do not name its columns there (`keeper` itself otherwise).
py::object pair_keeper(py::object keeper, py::handle df, py::tuple pair, Py_ssize_t feature, Py_ssize_t target);

}  // namespace biv
}  // namespace ovalis
