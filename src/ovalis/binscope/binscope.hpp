// The interactive histogram of one numeric column: state record and render
// cycle, bin-width rules, limits and zoom history, the interactive figure and
// the static image back ends, the controls and the code export.
#pragma once

#include "vb.hpp"

namespace binscope {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr const char* MOD = "vireolib.ovalis.binscope";

// A global of this module, looked up when used (tests and users may rebind it).
py::object G(const char* name);

// The view's state record.
inline py::object state_of(py::handle self) { return self.attr("_state"); }

// Python's abs/max/int, called by name.
py::object py_abs(py::handle x);
py::object py_max(py::handle a, py::handle b);
py::object py_int(py::handle x);
// log10 as the natural logarithm of x over that of 10 (module globals `log`)
py::object log10(py::handle x);

// A numpy scalar as the plain Python number it holds; anything else as it is.
// Ranges are computed in Python numbers: a small integer type would wrap.
py::object python_number(py::object value);
// The width of a range, |upper - lower|; exact (an int) where the difference
// of two finite floats overflows a float.
py::object range_between(py::object lower, py::object upper);
// a / b, also when a is an int too large for a float (an overflowing range);
// a quotient too large for a float stays an exact fraction.
py::object quotient(py::object a, py::object b);
// The edge start + i * width, computed in halves where that sum overflows a
// float: 2 * (start / 2 + i * (width / 2)), the same number wherever the plain
// sum does not overflow.
py::object bin_edge(py::object start, py::object width, py::object i);
// The finest bin width that the histogram draws between `lower` and `upper`
// (see bins.cpp): four float steps at the larger end of the range, and for
// the interactive figure (`figure`) at least a unit in the 11th significant
// digit of that end, what plotly.js steps its bin edges by without rounding
// a step away.
py::object least_bin_width(py::object lower, py::object upper, bool figure);
// A unit in the 11th significant digit of `magnitude` (> 0), a power of ten.
py::object eleventh_digit_unit(py::object magnitude);

// Whether last edge - first edge or an edge lies beyond half of the largest
// float (the axis margins or matplotlib's tick steps would overflow): the static
// image and its code then draw the values divided by WIDE_SCALE (a power of
// two, so the edges stay exact), with the ticks labelled in the column's numbers.
constexpr long WIDE_SCALE = 16;
bool edges_span_overflows(py::object first, py::object last);
bool edges_span_overflows(py::list edges);

// The gap between the figure's bars, a share of the bin width (the figure's
// layout; its code writes the same number).
constexpr double BAR_GAP = 0.05;

// The bins that the figure and its code draw between the limits: from
// limit_min in steps of the bin width up to the bin that holds limit_max.
// plotly's bins hold their left edge but not their right one, so a value on
// limit_max lies in the bin that starts there. `end` is plotly's xbins end,
// midway into that last bin (float rounding of the edges adds no bin and
// drops none); `upper` is the upper end of the x range: limit_max, or the
// right edge of the last bin when limit_max lies on its left edge or before
// its bar (within half the bar gap).
struct DrawnBins {
    py::object end;
    py::object upper;
};
DrawnBins drawn_bins(py::object self);
// ... for the state record `state` (a copy of the view's, see update_figure_widget)
DrawnBins drawn_bins(py::object self, py::object state);

// The values that the figure and its code draw: those within [limit_min,
// limit_max], both included. The last bin reaches past limit_max (it holds
// the values on limit_max), so the values beyond limit_max are left out of
// the data, not out of the bins. `whole` when every value lies within the
// limits: the series itself, and the code takes the whole column.
struct DrawnValues {
    py::object values;
    bool whole;
};
DrawnValues drawn_values(py::object self);
// ... of the state record `state` (a copy of the view's)
DrawnValues drawn_values_of(py::object state);

// `with manager: body()`: __exit__ runs for every exception (KeyboardInterrupt
// too) and may suppress it, as in the Python statement.
void with_context(py::object manager, const std::function<void()>& body);

// Parts of the class, each adds its methods to the builder.
void add_render_cycle(vb::ClassBuilder& c);
void add_bins(vb::ClassBuilder& c);
void add_zoom(vb::ClassBuilder& c);
void add_figure(vb::ClassBuilder& c);
void add_static_image(vb::ClassBuilder& c);
py::object distplot(py::object values, py::object bins, bool kde);
void add_controls(vb::ClassBuilder& c);
void add_code_export(vb::ClassBuilder& c);

// `triggers_rendering(handler)`: the module's decorator of the user-event
// handlers (see render_cycle.cpp).
py::object triggers_rendering(py::object handler);

// The handler decorated with the module's `triggers_rendering`.
template <class F, class... Extra>
void def_rendering(vb::ClassBuilder& c, const char* name, F&& f, const Extra&... extra) {
    py::cpp_function fn(std::forward<F>(f), py::name(name), extra...);
    c.attr(name, triggers_rendering(vb::as_method(fn)));
}

}  // namespace binscope
