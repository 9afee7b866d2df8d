// Bin width and bin count: the slider's bounds follow the x range, the width
// is rounded to a whole number of slider steps and to two significant digits.
#include "binscope.hpp"

#include <cmath>

namespace binscope {

namespace {

// A width that underflows to zero (a range of a few subnormal numbers) is the
// smallest positive float instead: the values lie on whole multiples of it.
py::object at_least_smallest_float(py::object width) {
    if (vb::eq(width, py::int_(0))) return vb::attr("math", "ulp")(py::float_(0.0));
    return width;
}

py::object to_float(py::handle x) { return vb::builtin("float")(x); }

// 10**exponent as the float that "1e<exponent>" reads as (10.0 ** exponent
// can miss it by a step)
py::object power_of_ten(py::object exponent) { return to_float(py::str("1e{}").format(exponent)); }

py::object floor_log10(py::object x) { return py_int(vb::attr("math", "floor")(log10(x))); }

// `width` rounded up to two significant digits, a number that the inputs and
// the code show short; a width of a few subnormal steps stays as it is
py::object two_digits_up(py::object width) {
    py::object exponent = floor_log10(width) - py::int_(1);
    py::object unit = power_of_ten(exponent);
    if (vb::eq(unit, py::int_(0))) return width;
    return to_float(py::str("{}e{}").format(G("ceil")(quotient(width, unit)), exponent));
}

// The finest width at the view's limits, for its back end.
py::object least_width(py::object state) {
    return least_bin_width(state["limit_min"], state["limit_max"],
                           vb::eq(state["plotting_backend"], py::str("plotly")));
}

py::object max_bin_width(py::object range_size) {
    py::object power = G("ceil")(log10(range_size));
    py::object unit = vb::builtin("pow")(py::int_(10), power - py::int_(1));
    py::object onesy = py::int_(1) * unit;
    py::object fivesy = py::float_(0.5) * unit;
    py::object two_point_fivesy = py::float_(0.25) * unit;
    for (py::object candidate : {onesy, fivesy, two_point_fivesy}) {
        // a range of a few subnormal steps: a candidate below the smallest
        // float rounds to 0, and so do the finer ones
        if (vb::eq(candidate, py::int_(0))) break;
        if (quotient(range_size, candidate) >= py::int_(5)) return candidate;
    }
    return onesy / py::int_(10);
}

py::object get_max_bin_width(py::object /*self*/, py::object range_size) {
    return at_least_smallest_float(max_bin_width(range_size));
}

py::object get_min_bin_width(py::object self, py::object range_size) {
    return at_least_smallest_float(self.attr("_get_max_bin_width")(range_size) / py::int_(10));
}

py::object round_relatively(py::object /*self*/, py::object target, py::object relative,
                            py::object precision) {
    if (relative.is_none()) relative = target;
    py::object magnitude = py::int_(0);
    if (!vb::eq(relative, py::int_(0))) magnitude = G("ceil")(log10(py_abs(relative)));
    py::object rounding = -magnitude + precision;
    // numpy scalars round by scaling; a plain Python number rounds on its
    // exact value (ties to even), as the ends of a range should
    return vb::builtin("round")(python_number(target), rounding);
}

py::object current_range(py::object self) {
    py::object state = state_of(self);
    return range_between(state["limit_min"], state["limit_max"]);
}

py::object calculate_new_number_of_bins(py::object self, py::object new_bin_width) {
    py::object range = current_range(self);
    py::object bins = py_max(G("ceil")(quotient(range, new_bin_width)), py::int_(1));
    // the last edge, limit_min + bins * width, can fall a rounding error
    // short of limit_max (0.47 + 73 * 0.007 < 0.981): one bin more holds the
    // values on limit_max (a count beyond the floats' whole numbers is never
    // drawn: the bin-width handler refuses it)
    if (bins > py::int_(1LL << 53)) return bins;
    py::object state = state_of(self);
    py::object last = bin_edge(python_number(state["limit_min"]), python_number(new_bin_width), bins);
    if (last < python_number(state["limit_max"])) bins = bins + py::int_(1);
    return bins;
}

void calculate_and_set_new_derived_state(py::object self) {
    py::object state = state_of(self);
    py::object old_number_of_bins = state["number_of_bins"];
    py::object range = current_range(self);
    // a range of a few float steps at its size: the widths start at the
    // finest one drawn there
    py::object least = least_width(state);
    py::object step_size = py_max(self.attr("_get_min_bin_width")(range), least);
    py::object bin_width_rough = quotient(range, old_number_of_bins);
    py::object bin_width_rounded = py_max(G("ceil")(bin_width_rough / step_size), py::int_(1)) * step_size;
    py::object new_bin_width = py_max(self.attr("round_relatively")(bin_width_rounded), least);

    self.attr("_update_zoom_stack")();

    state["bin_width_value"] = new_bin_width;
    state["bin_width_min"] = py_max(self.attr("_get_min_bin_width")(range), least);
    state["bin_width_max"] = py_max(self.attr("_get_max_bin_width")(range), least);
    state["bin_width_step"] = step_size;
    state["number_of_bins"] = self.attr("_calculate_new_number_of_bins")(new_bin_width);
}

// The notice under the bin-width controls; none takes it away.
void show_bin_width_notice(py::object self, py::object notice) {
    py::object box = self.attr("bin_width_box");
    if (notice.is_none() && vb::size(box.attr("children")) == 2) return;
    py::list children;
    children.append(self.attr("bin_width_input"));
    children.append(self.attr("bin_width_slider"));
    if (!notice.is_none()) children.append(notice);
    box.attr("children") = children;
}

// The smallest width of two significant digits that gives at most `bins`
// bins over `range`.
py::object finest_width(py::object range, long bins) {
    py::object rough = quotient(range, py::int_(bins));
    py::object unit = vb::builtin("pow")(py::int_(10), G("ceil")(log10(rough)) - py::int_(2));
    return G("ceil")(quotient(rough, unit)) * unit;
}

void change_bin_width(py::object self, py::object change) {
    // a typed width is taken as it is, up to a number of bins that the
    // figure can still draw (the slider never goes that fine)
    constexpr long MOST_BINS = 1000;
    py::object new_bin_width = change["new"];
    if (new_bin_width > py::int_(0)) {
        py::object format = vb::builtin("format");
        // nor finer than the bins that the floats (and plotly.js) can step
        // at the limits' size
        py::object least = least_width(state_of(self));
        py::object number_of_bins = self.attr("_calculate_new_number_of_bins")(new_bin_width);
        py::object message = py::none();
        if (number_of_bins > py::int_(MOST_BINS)) {
            message = py::str(
                "A bin width of {} would give {} bins; the histogram draws at most {}. "
                "Choose a bin width of at least {}.")
                .format(format(new_bin_width, ".15g"), format(number_of_bins, ","), format(py::int_(MOST_BINS), ","),
                        format(py_max(finest_width(current_range(self), MOST_BINS), least), ".15g"));
        } else if (new_bin_width < least) {
            message = py::str(
                "A bin width of {} is finer than the histogram can draw at values of this size. "
                "Choose a bin width of at least {}.")
                .format(format(new_bin_width, ".15g"), format(least, ".15g"));
        }
        if (!message.is_none()) {
            show_bin_width_notice(self, vb::attr("vireolib.helper", "notification")(message, "type"_a = "warning"));
            return;
        }
        py::object state = state_of(self);
        state["bin_width_value"] = new_bin_width;
        state["number_of_bins"] = number_of_bins;
        show_bin_width_notice(self, py::none());
    }
}

}  // namespace

// Bins a few float steps wide. The static image and its code draw the edges
// start + i * width, each rounded to the floats by at most a step of the
// largest edge, which (a bin beyond the larger end of the range) may lie
// where the float steps are twice as wide: four steps at that end keep the
// edges apart, in order, the last one beyond Max.
// The figure's edges plotly.js steps one from the other (Lib.increment): it
// adds in units of the width ((s*edge + s*width) / s, s = 1/width), and a sum
// that it writes longer than the edge and the width together it takes for a
// rounding error and rounds to 12 significant digits. Below a unit in the
// 11th digit a width can be rounded away (the edge stays: every bin after it
// is dropped with its rows) or into wider steps (too few bins for the values
// near Max); from that unit on, a step moves by the width, and the rounding
// errors of a thousand steps stay far below half a bin.
py::object least_bin_width(py::object lower, py::object upper, bool figure) {
    py::object magnitude = py_max(py_abs(to_float(python_number(lower))), py_abs(to_float(python_number(upper))));
    py::object least = two_digits_up(py::float_(4.0) * vb::attr("math", "ulp")(magnitude));
    if (figure && !vb::eq(magnitude, py::int_(0))) least = py_max(least, eleventh_digit_unit(magnitude));
    return least;
}

py::object eleventh_digit_unit(py::object magnitude) { return power_of_ten(floor_log10(magnitude) - py::int_(10)); }

DrawnBins drawn_bins(py::object self) { return drawn_bins(self, state_of(self)); }

DrawnBins drawn_bins(py::object self, py::object state) {
    py::object to_float = vb::builtin("float");
    double lower = to_float(python_number(state["limit_min"])).cast<double>();
    double upper = to_float(python_number(state["limit_max"])).cast<double>();
    double width = to_float(python_number(state["bin_width_value"])).cast<double>();
    // the bin of limit_max as plotly finds it (the same allowance for rounding)
    double last = std::floor((upper - lower) / width + 1e-9);
    // its bar starts half a bar gap into it: limit_max on its left edge, or
    // before its bar (a bin wider than the whole range, say), would leave
    // the bar outside an x range that ends there
    bool before_bar = upper - (lower + last * width) <= BAR_GAP / 2 * width;
    py::object round_relatively = self.attr("round_relatively");
    py::object width_object = python_number(state["bin_width_value"]);
    DrawnBins bins;
    bins.end = round_relatively(py::float_(lower + (last + 0.5) * width), width_object, "precision"_a = 3);
    bins.upper = before_bar
                     ? round_relatively(py::float_(lower + (last + 1) * width), width_object, "precision"_a = 6)
                     : py::object(state["limit_max"]);
    return bins;
}

DrawnValues drawn_values(py::object self) { return drawn_values_of(state_of(self)); }

DrawnValues drawn_values_of(py::object state) {
    py::object series = state["series"];
    py::object lower = state["limit_min"];
    py::object upper = state["limit_max"];
    if (series.attr("min")() >= lower && series.attr("max")() <= upper) return {series, true};
    py::object op = vb::import("operator");
    py::object mask = op.attr("and_")(op.attr("ge")(series, lower), op.attr("le")(series, upper));
    return {series[mask], false};
}

void add_bins(vb::ClassBuilder& c) {
    c.def("_get_max_bin_width", &get_max_bin_width, py::arg("self"), py::arg("range_size"));
    c.def("_get_min_bin_width", &get_min_bin_width, py::arg("self"), py::arg("range_size"));
    c.def("round_relatively", &round_relatively, py::arg("self"), py::arg("target"),
          py::arg("relative") = py::none(), py::arg("precision") = 2);
    c.def("_calculate_new_number_of_bins", &calculate_new_number_of_bins, py::arg("self"),
          py::arg("new_bin_width"));
    c.def("_calculate_and_set_new_derived_state", &calculate_and_set_new_derived_state,
          py::arg("self"));
    def_rendering(c, "_change_bin_width", &change_bin_width, py::arg("self"), py::arg("change"));
}

}  // namespace binscope
