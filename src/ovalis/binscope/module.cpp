// vireolib.ovalis.binscope
#include "binscope.hpp"

namespace binscope {

// The names the module body below sets, such as "go" and "widgets", and the lazily loaded ones,
// such as "plt", are what the drawing code asks for here; renaming one there breaks its callers
// only when they run.
py::object G(const char* name) { return vb::G(MOD, name); }

py::object py_abs(py::handle x) { return vb::builtin("abs")(x); }
py::object py_max(py::handle a, py::handle b) { return vb::builtin("max")(a, b); }
py::object py_int(py::handle x) { return vb::builtin("int")(x); }
// Python's log also takes integers too large for a float. The quotient of two rounded logs can
// miss a whole number by a hair: for 1000 it gives 2.9999999999999996, not 3.
py::object log10(py::handle x) {
    py::object log = G("log");
    return log(x) / log(py::int_(10));
}

// numpy's float64 is a subclass of float, so the test is for the exact type: such a scalar is
// unwrapped too, while a plain int or float comes back as it is.
py::object python_number(py::object value) {
    if (vb::hasattr(value, "item") && !py::type::of(value).is(vb::builtin("int")) &&
        !py::type::of(value).is(vb::builtin("float")))
        return value.attr("item")();
    return value;
}

// The ends may come in either order, as a drag can give them. For -1e308 and 1e308 the float
// difference is infinite, so the width comes back as an int; with an infinite end it stays
// infinite, because int() raises on infinity.
py::object range_between(py::object lower, py::object upper) {
    py::object width = py_abs(upper - lower);
    py::object isinf = vb::attr("math", "isinf");
    if (py::isinstance<py::float_>(width) && vb::truthy(isinf(width)) && !vb::truthy(isinf(lower)) &&
        !vb::truthy(isinf(upper))) {
        // both ends are floats far beyond 2**53, so whole numbers: exact as ints
        width = py_abs(py_int(upper) - py_int(lower));
    }
    return width;
}

bool is_inf(py::handle x) { return vb::truthy(vb::attr("math", "isinf")(x)); }

namespace {

// The type test must come first: isinf raises OverflowError for an int beyond the floats.
bool is_infinite_float(py::handle x) { return py::isinstance<py::float_>(x) && is_inf(x); }

// Both numbers become exact fractions before dividing, so only the result has to fit a float:
// 10**400 by 1e200 overflows as a plain division but gives about 1e200 here.
py::object exact_quotient(py::object a, py::object b) {
    py::object fraction = vb::attr("fractions", "Fraction");
    py::object exact = fraction(a) / fraction(b);
    try {
        return vb::builtin("float")(exact);
    } catch (py::error_already_set& too_large) {
        if (!too_large.matches(PyExc_OverflowError)) throw;
        return exact;  // beyond the floats (a tiny width on such a range): kept exact
    }
}

}  // namespace

// Callers get a float where one can hold the result, else a Fraction. Division of Python numbers
// by zero still raises, as only OverflowError is caught.
py::object quotient(py::object a, py::object b) {
    py::object result;
    try {
        result = a / b;
    } catch (py::error_already_set& e) {  // an int too large for a float
        if (!e.matches(PyExc_OverflowError)) throw;
        return exact_quotient(a, b);
    }
    // a quotient of floats beyond the floats is infinite (100 / 1e-308)
    if (is_infinite_float(result) && !is_infinite_float(a) && !is_infinite_float(b)) return exact_quotient(a, b);
    return result;
}

py::object bin_edge(py::object start, py::object width, py::object i) {
    // Each edge is computed from the start, not from the edge before, so rounding errors do not
    // add up along the bins.
    py::object edge = start + i * width;
    if (!is_inf(edge)) return edge;
    py::object two = py::int_(2);
    // Halving keeps the steps between finite: start -1.5e308, width 1e308 and i = 2 overflow in i
    // * width, but here give 2 * (-0.75e308 + 1e308), about 5e307.
    return two * (start / two + i * (width / two));
}

bool edges_span_overflows(py::object first, py::object last) {
    py::object to_float = vb::builtin("float");
    py::object low = to_float(first);
    py::object high = to_float(last);
    py::object two = py::float_(2.0);
    // an edge beyond half of the largest float: the axis margins overflow; a
    // span beyond half of it: matplotlib's tick steps overflow
    return is_inf(two * (high - low)) || is_inf(two * low) || is_inf(two * high);
}

// Only the first and last edges are looked at, so the list must be in order; fewer than two edges
// have no span.
bool edges_span_overflows(py::list edges) {
    return py::len(edges) > 1 && edges_span_overflows(edges[0], edges[py::len(edges) - 1]);
}

void with_context(py::object manager, const std::function<void()>& body) {
    // Looked up before entering, as Python's with statement does: a manager without an exit fails
    // before anything is entered.
    py::object exit = manager.attr("__exit__");
    manager.attr("__enter__")();
    try {
        try {
            body();
        } catch (py::error_already_set&) {
            // This clause must stay first: the exception is also a std::exception, and the last
            // clause would turn it into a RuntimeError and lose its type.
            throw;
        } catch (py::builtin_exception& e) {
            e.set_error();
            throw py::error_already_set();
        } catch (std::exception& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        py::object error = e.value();
        py::object traceback = py::getattr(error, "__traceback__", py::none());
        if (traceback.is_none() && e.trace()) traceback = e.trace();
        // A true result from the exit swallows the error, and the caller carries on as if the body
        // had finished.
        if (!vb::truthy(exit(py::type::of(error), error, traceback))) throw;
        return;
    }
    // Outside the try, so an error raised by this exit does not call it a second time.
    exit(py::none(), py::none(), py::none());
}

}  // namespace binscope

PYBIND11_MODULE(binscope, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    // The setting lasts as long as the options object lives, so it is a named local that outlives
    // the definitions below.
    vb_doc_options.disable_function_signatures();
    using namespace binscope;
    m.doc() = "The interactive histogram of one numeric column.";

    py::object math = vb::import("math");
    m.attr("ceil") = math.attr("ceil");
    m.attr("log") = math.attr("log");
    m.attr("widgets") = vb::import("ipywidgets");
    m.attr("go") = vb::import("plotly.graph_objs");
    py::object base = vb::import("vireolib.ovalis.base");
    m.attr("AsyncEmbeddable") = base.attr("AsyncEmbeddable");
    m.attr("css_spinner") = base.attr("css_spinner");
    m.attr("quiet_numerics") = base.attr("quiet_numerics");
    m.attr("sample_code") = base.attr("sample_code");
    py::object package_widgets = vb::import("vireolib.widgets");
    m.attr("CopyButton") = package_widgets.attr("CopyButton");
    m.attr("Mainpulse") = package_widgets.attr("Mainpulse");
    m.attr("Button") = package_widgets.attr("Button");
    // the figure classes (plotly's widget brings its renderers and image
    // export) and matplotlib load when a histogram first needs them; the
    // view draws without seaborn, which is looked up once the user loaded it
    vb::lazy_names(m, {{"FigureWidget", "vireolib.widgets.figure", "FigureWidget"},
                       {"sns", "seaborn", nullptr},
                       {"plt", "matplotlib.pyplot", nullptr},
                       {"display", "IPython.display", "display"}});

    m.def("distplot", &distplot, py::arg("values"), py::kw_only(), py::arg("bins"), py::arg("kde"),
          "The histogram that seaborn's `distplot(values, bins=bins, kde=False)` draws, drawn\n"
          "with matplotlib alone on the current axes. Returns the axes.");
    m.def("triggers_rendering", &triggers_rendering, py::arg("function"),
          "Wrap a user-event handler of Binscope in the render cycle.");

    // The base class is read back from the module, so it must have been set above by now.
    vb::ClassBuilder c(m, "Binscope", vb::bases(m.attr("AsyncEmbeddable")));
    c.doc("Histogram of one numeric column with limit inputs, bin-width controls, zoom\n"
          "by dragging (interactive figure), undo and reset of the zoom, and a button\n"
          "that copies the plotting code of what is shown.\n\n"
          "Created as `Binscope(df, column, framekeeper=..., ...)`; a frame with labels of a\n"
          "view's own comes with the user's labels (`labels=`), shown in the title and the\n"
          "copied code (`label`: the column's label as the user gave it). Columns with more than\n"
          "100000 values, a range above 1e9 or one below 1e-300 are drawn as a static\n"
          "seaborn image.");
    // The methods of these groups find one another by name on the Python object when they run, so
    // a call may cross groups: the render cycle hands the figure group's _update_figure_widget to
    // the background worker.
    add_render_cycle(c);
    add_bins(c);
    add_zoom(c);
    add_figure(c);
    add_static_image(c);
    add_controls(c);
    add_code_export(c);
    c.finish();
}
