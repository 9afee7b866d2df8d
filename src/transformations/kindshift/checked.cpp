// The checked cast of the data-type changes, single-column and bulk alike: a
// cast either keeps every value or is refused with the column, the target
// type and one or two of the values it cannot keep; a refused step adds
// nothing to the history and leaves the frame as it was.
//
// Two checks, both only where a step runs:
// - a cast that pandas refuses (text that is no number, a value that does
//   not fit an integer type, ...) fails the step's code; `_cast_refusal`
//   finds the chosen column whose cast fails and values that make it fail;
// - a cast that pandas makes although it loses values (numbers out of the
//   range of datetimes become NaT, too large numbers become infinite in a
//   smaller float type) is caught on the result by `_check_cast`.
#include "kindshift.hpp"

namespace kindshift {

static const Py_ssize_t kShownValues = 2;

// "<column> cannot be changed to <target>": the message of every refusal.
static py::object refusal_message(py::object column, py::object target, py::object reason) {
    return py::str("The data type of the column <b>") + vb::html_escape(vb::str(column)) +
           py::str("</b> cannot be changed to <b>") + vb::html_escape(vb::str(target)) +
           py::str("</b>, so nothing was changed.<br>Reason: ") + vb::html_escape(reason);
}

// The first distinct values of `values` (a list), at most kShownValues, as
// their reprs joined by ", ".
static py::str shown_values(py::list values) {
    py::list shown;
    for (auto value : values) {
        if (vb::size(shown) == kShownValues) break;
        if (!vb::truthy(shown.attr("__contains__")(value))) shown.append(value);
    }
    py::list texts;
    for (auto value : shown) texts.append(vb::repr(value));
    return py::str(", ").attr("join")(texts);
}

// The value at a position of a column, as a Python object (300, not np.int64(300)).
static py::object value_at(py::object frame, py::handle column, Py_ssize_t row) {
    return frame[column].attr("iloc")[py::slice(row, row + 1, 1)].attr("tolist")()[py::int_(0)];
}

// ------------------------------------------------------------ lost values
// The values of `source` where `mask` (a boolean array) holds, as Python objects.
static py::list values_where(py::object source, py::object mask) {
    return source.attr("loc")[mask].attr("head")(
        4 * kShownValues).attr("tolist")();
}

// The numbers of a series as float64 (missing and non-numbers as NaN).
static py::object as_floats(py::object series) {
    py::object numeric = series;
    if (!vb::truthy(vb::attr("pandas.api.types", "is_numeric_dtype")(series.attr("dtype")))) {
        py::object coerced = py::none();
        vb::try_except([&] { coerced = vb::import("pandas").attr("to_numeric")(series, "errors"_a = "coerce"); },
                       [](py::object) {});
        if (coerced.is_none()) return py::none();
        numeric = coerced;
    }
    return numeric.attr("astype")("float64").attr("to_numpy")("dtype"_a = "float64",
                                                            "na_value"_a = vb::attr("numpy", "nan"));
}

// Raise the refusal when the cast of `source` into `result` lost values: a
// value that became missing, or a finite number that became infinite.
static void check_cast(py::object source, py::object result, py::object column, py::object target) {
    py::object pd = vb::import("pandas");
    if (!vb::isinstance(source, pd.attr("Series")) || !vb::isinstance(result, pd.attr("Series"))) return;
    if (vb::size(source) != vb::size(result)) return;
    py::object present = source.attr("notna")().attr("to_numpy")("dtype"_a = "bool");
    py::object missing = result.attr("isna")().attr("to_numpy")("dtype"_a = "bool");
    py::object lost = missing.attr("__and__")(present);
    if (vb::truthy(lost.attr("any")())) {
        py::object reason = py::str("the cast would make these values missing: ") +
                            shown_values(values_where(source, lost));
        vb::raise(g("VireolibError"), refusal_message(column, target, reason));
    }
    if (!vb::eq(vb::getattr(result.attr("dtype"), "kind", py::none()), py::str("f"))) return;
    py::object isinf = vb::attr("numpy", "isinf");
    py::object infinite = isinf(as_floats(result));
    if (!vb::truthy(infinite.attr("any")())) return;
    py::object source_floats = as_floats(source);
    if (!source_floats.is_none()) infinite = infinite.attr("__and__")(isinf(source_floats).attr("__invert__")());
    if (!vb::truthy(infinite.attr("any")())) return;
    py::object reason = py::str("the numbers are too large for this type and would become infinite: ") +
                        shown_values(values_where(source, infinite));
    vb::raise(g("VireolibError"), refusal_message(column, target, reason));
}

// Runs `body` without numpy's warnings of numbers that overflow or are
// invalid in a cast: such a cast lost values or fails, and its refusal says
// so; the warning would only add noise to the cell.  numpy's error state is
// the calling thread's own.
static py::object quietly(const std::function<py::object()>& body) {
    py::object state = vb::attr("numpy", "errstate")("over"_a = "ignore", "invalid"_a = "ignore");
    state.attr("__enter__")();
    py::object result;
    try {
        result = body();
    } catch (py::error_already_set& e) {
        state.attr("__exit__")(e.type(), e.value(), e.trace());
        throw;
    } catch (...) {
        state.attr("__exit__")(py::none(), py::none(), py::none());
        throw;
    }
    state.attr("__exit__")(py::none(), py::none(), py::none());
    return result;
}

// Calls `run`, a step's run of its cast, quietly.
static py::object cast_quietly(py::object run) {
    return quietly([&] { return run(); });
}

// ------------------------------------------------------------- failed casts
// Evaluates a cast expression on rows of the frame, with the frame known as
// `frame` and the column's name (bulk change) as `variable`.
struct CastRun {
    py::object cast;
    py::object frame;
    py::dict names;

    py::object error_on(Py_ssize_t start, Py_ssize_t stop) {
        names["frame"] = frame.attr("iloc")[py::slice(start, stop, 1)];
        return quietly([&] { return vb::capture_exception([&] { vb::builtin("eval")(cast, names); }); });
    }

    // The position of the first row in [start, stop) on which the cast
    // fails by itself, or -1; the rows are halved while one half fails.
    Py_ssize_t first_failing_row(Py_ssize_t start, Py_ssize_t stop) {
        if (start >= stop || error_on(start, stop).is_none()) return -1;
        while (stop - start > 1) {
            Py_ssize_t middle = start + (stop - start) / 2;
            if (!error_on(start, middle).is_none())
                stop = middle;
            else if (!error_on(middle, stop).is_none())
                start = middle;
            else
                return -1;  // only rows together fail
        }
        return start;
    }
};

// The refusal of the first of `columns` whose cast fails on `frame`, as an
// error notification; None when every cast works there.  `cast` is the
// cast expression with the frame placeholder; in the bulk change it reads
// the column through the loop variable `variable`.
static py::object cast_refusal(py::object frame, py::object cast, py::object columns, py::object target,
                               py::object variable) {
    CastRun run{cast.attr("replace")(g("DF_OLD"), "frame"), frame, py::dict()};
    run.names["pd"] = vb::import("pandas");
    Py_ssize_t rows = vb::size(frame);
    for (auto column : columns) {
        if (!variable.is_none()) run.names[variable] = column;
        py::object error = run.error_on(0, rows);
        if (error.is_none()) continue;
        py::object reason = vb::str(py::type::handle_of(error).attr("__name__")) + py::str(": ") + vb::str(error);
        py::list offending;
        Py_ssize_t row = run.first_failing_row(0, rows);
        if (row >= 0) {
            offending.append(value_at(frame, column, row));
            Py_ssize_t next = run.first_failing_row(row + 1, rows);
            if (next >= 0) offending.append(value_at(frame, column, next));
        }
        if (vb::size(offending) > 0) reason = reason + py::str("; offending values: ") + shown_values(offending);
        py::object column_object = py::reinterpret_borrow<py::object>(column);
        return g("notification")(refusal_message(column_object, target, reason), "type"_a = "error");
    }
    return py::none();
}

void define_checked_cast(py::module_& m) {
    m.def("_check_cast", &check_cast, py::arg("source"), py::arg("result"), py::arg("column"), py::arg("target"),
          "Raise the refusal of the cast of the column `source` into `result` when it lost values.");
    m.def("_cast_quietly", &cast_quietly, py::arg("run"),
          "Call `run` without numpy's warnings of numbers that overflow or are invalid in a cast.");
    m.def("_cast_refusal", &cast_refusal, py::arg("frame"), py::arg("cast"), py::arg("columns"), py::arg("target"),
          py::arg("variable") = py::none(),
          "The refusal notification of the first column whose cast fails on the frame, or None.");
}

}  // namespace kindshift
