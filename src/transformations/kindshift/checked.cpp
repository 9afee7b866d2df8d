// The checked cast of the data-type changes, single-column and bulk alike: a
// cast either keeps every value or is refused with the column, the target
// type and one or two of the values it cannot keep; a refused step adds
// nothing to the history and leaves the frame as it was.
//
// Three checks, all only where a step runs:
// - a cast that pandas refuses (text that is no number, a value that does
//   not fit an integer type, ...) fails the step's code; `_cast_refusal`
//   finds the chosen column whose cast fails and values that make it fail;
// - a cast that pandas makes although it loses values (numbers out of the
//   range of datetimes become NaT, too large numbers, or texts of them,
//   become infinite in a float type) is caught on the result by
//   `_check_cast`;
// - texts of times with different time-zone offsets, which one datetime
//   column cannot hold, are refused on every pandas: pandas 3 fails the
//   parse, pandas 2 gives a column of objects (and a warning), which the
//   step treats as the same failure.
// Neither the cast nor the search for the values warns into the cell: the
// refusal, or the converted column, says what happened.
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
// their reprs joined by ", ".  Values are told apart by their reprs: pd.NA
// and arrays have no plain truth value of ==.
static py::str shown_values(py::list values) {
    py::list texts;
    for (auto value : values) {
        if (vb::size(texts) == kShownValues) break;
        py::str text = vb::repr(value);
        if (!vb::truthy(texts.attr("__contains__")(text))) texts.append(text);
    }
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

// Whether a value of a column that holds no numbers of its own (texts,
// categories, objects) stands for an infinite number: a text or byte text
// that names infinity ("inf", "-Infinity", ...), or a number that is
// infinite.  The text of a number too large for a float ("1e400") is a
// finite number: its cast to infinity loses it.
static bool is_infinite_value(py::handle value) {
    py::object text = py::none();
    if (PyUnicode_Check(value.ptr())) {
        text = py::reinterpret_borrow<py::object>(value);
    } else if (PyBytes_Check(value.ptr())) {
        text = py::reinterpret_borrow<py::object>(value).attr("decode")("ascii", "replace");
    }
    if (!text.is_none()) {
        py::object name = text.attr("strip")().attr("lower")().attr("lstrip")("+-");
        return vb::eq(name, py::str("inf")) || vb::eq(name, py::str("infinity"));
    }
    bool infinite = false;
    // a Decimal too large for a float is finite, and its float is infinite
    py::object own = vb::getattr(value, "is_infinite", py::none());
    if (!own.is_none() && vb::truthy(vb::builtin("callable")(own))) {
        vb::try_except([&] { infinite = vb::truthy(own()); }, [](py::object) {});
        return infinite;
    }
    vb::try_except([&] { infinite = vb::truthy(vb::attr("math", "isinf")(vb::builtin("float")(value))); },
                   [](py::object) {});
    return infinite;
}

// Of the positions where `flagged` (a boolean array) holds, those whose
// value in `source` was infinite before the cast, as a boolean array of the
// column's length.
static py::object infinite_before(py::object source, py::object flagged) {
    py::object np = vb::import("numpy");
    if (vb::truthy(vb::attr("pandas.api.types", "is_numeric_dtype")(source.attr("dtype")))) {
        py::object floats = as_floats(source);
        if (!floats.is_none()) return np.attr("isinf")(floats);
    }
    py::object before = np.attr("zeros")(vb::size(source), "dtype"_a = "bool");
    py::list found;
    py::object values = source.attr("to_numpy")("dtype"_a = "object");
    py::object candidates = values[flagged];
    for (auto value : candidates) found.append(py::bool_(is_infinite_value(value)));
    before[flagged] = np.attr("array")(found, "dtype"_a = "bool");
    return before;
}

// Runs `body` without numpy's warnings of numbers that overflow or are
// invalid in a cast, and without pandas' warnings (a date format it could
// not infer, a parse that mixes time zones): such a cast lost values or
// fails, and its refusal says so, or it converted the column, which the
// frame shows; a warning would only add noise to the cell.  numpy's error
// state is the calling thread's own.
static py::object quietly(const std::function<py::object()>& body) {
    py::object warnings = vb::import("warnings");
    py::object caught = warnings.attr("catch_warnings")();
    py::object state = vb::attr("numpy", "errstate")("over"_a = "ignore", "invalid"_a = "ignore");
    // both contexts only restore what they changed on leaving, whatever the
    // failure (they are told none: a failure raised here has no traceback)
    auto leave = [](py::object context) { context.attr("__exit__")(py::none(), py::none(), py::none()); };
    caught.attr("__enter__")();
    py::object result;
    try {
        warnings.attr("simplefilter")("ignore");
        state.attr("__enter__")();
        try {
            result = body();
        } catch (...) {
            leave(state);
            throw;
        }
        leave(state);
    } catch (...) {
        leave(caught);
        throw;
    }
    leave(caught);
    return result;
}

// Calls `run`, a step's run of its cast, quietly.
static py::object cast_quietly(py::object run) {
    return quietly([&] { return run(); });
}

// ------------------------------------------------------ mixed time zones
static const char* const kMixedOffsets =
    "the texts hold times with different time-zone offsets (or with and without one), and a datetime "
    "column holds the times of one time zone only";

// Whether `target` is the label of the datetime target.
static bool is_datetime_target(py::object target) {
    return vb::eq(target, g("DTYPE_TRANSFORMATION")[py::str("datetime64[ns]")]["name"]);
}

// Whether a cast to datetimes gave something else than a datetime column:
// pandas 2 parses texts of several time-zone offsets into a column of
// objects.
static bool not_datetimes(py::object result) {
    return vb::isinstance(result, vb::attr("pandas", "Series")) &&
           !vb::truthy(g("is_datetime64_any_dtype")(result.attr("dtype")));
}

// The failure of a parse of texts of several time-zone offsets, the same on
// every pandas (pandas 3 raises one that asks for an option the form does
// not have), or `error` itself.
static py::object as_mixed_offsets(py::object error) {
    if (!error.is_none() && vb::isinstance(error, py::handle(PyExc_ValueError)) &&
        vb::truthy(vb::str(error).attr("startswith")("Mixed timezones detected")))
        return py::handle(PyExc_ValueError)(kMixedOffsets);
    return error;
}

// NumPy integers or booleans cast to NumPy floats of 32 bits or more: no
// value becomes missing, and none infinite (the largest 64-bit integer is far
// below the largest float32), so neither needs looking for.
static bool numpy_integers_to_wide_floats(py::object source, py::object result) {
    py::object numpy_dtype = vb::attr("numpy", "dtype");
    py::object from = source.attr("dtype"), to = result.attr("dtype");
    if (!vb::isinstance(from, numpy_dtype) || !vb::isinstance(to, numpy_dtype)) return false;
    std::string from_kind = py::cast<std::string>(from.attr("kind"));
    return (from_kind == "i" || from_kind == "u" || from_kind == "b") &&
           py::cast<std::string>(to.attr("kind")) == "f" && py::cast<int>(to.attr("itemsize")) >= 4;
}

// Raise the refusal when the cast of `source` into `result` lost values: a
// value that became missing, or a finite number that became infinite.
static void check_cast_loudly(py::object source, py::object result, py::object column, py::object target) {
    py::object pd = vb::import("pandas");
    if (!vb::isinstance(source, pd.attr("Series")) || !vb::isinstance(result, pd.attr("Series"))) return;
    // the step's failure: its refusal names the values (see cast_refusal)
    if (is_datetime_target(target) && not_datetimes(result)) vb::raise(PyExc_ValueError, kMixedOffsets);
    if (vb::size(source) != vb::size(result)) return;
    if (numpy_integers_to_wide_floats(source, result)) return;
    py::object missing = result.attr("isna")().attr("to_numpy")("dtype"_a = "bool");
    // a result without missing values lost none (the source's own reading,
    // value by value for objects, is spared)
    py::object lost = missing;
    if (vb::truthy(missing.attr("any")()))
        lost = missing.attr("__and__")(source.attr("notna")().attr("to_numpy")("dtype"_a = "bool"));
    if (vb::truthy(lost.attr("any")())) {
        py::object reason = py::str("the cast would make these values missing: ") +
                            shown_values(values_where(source, lost));
        vb::raise(g("VireolibError"), refusal_message(column, target, reason));
    }
    if (!vb::eq(vb::getattr(result.attr("dtype"), "kind", py::none()), py::str("f"))) return;
    py::object isinf = vb::attr("numpy", "isinf");
    // a NumPy float column is read as it is (a float64 copy of a large
    // column would cost more than the cast checked)
    py::object infinite = vb::isinstance(result.attr("dtype"), vb::attr("numpy", "dtype"))
                              ? isinf(result.attr("to_numpy")())
                              : isinf(as_floats(result));
    if (!vb::truthy(infinite.attr("any")())) return;
    infinite = infinite.attr("__and__")(infinite_before(source, infinite).attr("__invert__")());
    if (!vb::truthy(infinite.attr("any")())) return;
    py::object reason = py::str("the numbers are too large for this type and would become infinite: ") +
                        shown_values(values_where(source, infinite));
    vb::raise(g("VireolibError"), refusal_message(column, target, reason));
}

// The check above, quietly (it reads the values of the source).
static void check_cast(py::object source, py::object result, py::object column, py::object target) {
    quietly([&] {
        check_cast_loudly(source, result, column, target);
        return py::none();
    });
}

// ------------------------------------------------- values no target holds
// Values of a column that the target type cannot hold, found before the cast
// runs (pandas would cast some of them to something else without a word):
// returns the mask of those values and the reason, or an empty reason.
struct Unholdable {
    py::object mask = py::none();
    std::string reason;
};

static bool is_key(py::object key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (vb::eq(key, py::str(k))) return true;
    return false;
}

// The texts of a column (as a boolean array): values that are str.
static py::object text_mask(py::object source) {
    py::object np = vb::import("numpy");
    py::object values = source.attr("to_numpy")("dtype"_a = "object");
    py::list flags;
    py::object str_type = py::type::of(py::str(""));
    for (auto value : values) flags.append(py::bool_(vb::isinstance(value, str_type)));
    return np.attr("array")(flags, "dtype"_a = "bool").attr("reshape")(vb::size(source));
}

// The values of a column of objects that a category cannot keep apart: a
// truth value and a number equal to it (True and 1, False and 0.0) are one
// category to pandas, which shows the first of them for both.
static py::object values_of_one_category(py::object source) {
    py::object np = vb::import("numpy");
    // only a column of values of several kinds can hold both
    py::object kinds = vb::attr("pandas.api.types", "infer_dtype")(source, "skipna"_a = true);
    if (!vb::truthy(kinds.attr("startswith")("mixed"))) return np.attr("zeros")(vb::size(source), "dtype"_a = "bool");
    py::object values = source.attr("to_numpy")("dtype"_a = "object");
    py::object bool_types = py::make_tuple(py::type::of(py::bool_(true)), vb::attr("numpy", "bool_"));
    py::object number_types = vb::attr("numbers", "Number");
    // the first truth value and the first other number seen of each value (the
    // key is the value itself, under which True and 1 are the same key)
    py::dict truths, numbers;
    py::list is_truth, keys;
    for (auto value : values) {
        bool truth = vb::isinstance(value, bool_types);
        py::object key = py::none();
        if (truth || vb::isinstance(value, number_types)) {
            vb::try_except([&] {
                vb::builtin("hash")(value);
                key = py::reinterpret_borrow<py::object>(value);
            }, [](py::object) {});
        }
        is_truth.append(py::bool_(truth));
        keys.append(key);
        if (key.is_none()) continue;
        py::dict& seen = truth ? truths : numbers;
        if (!seen.contains(key)) seen[key] = py::bool_(true);
    }
    py::list flags;
    for (Py_ssize_t i = 0; i < vb::size(keys); ++i) {
        py::object key = keys[i];
        bool clash = false;
        if (!key.is_none()) {
            py::dict& others = vb::truthy(is_truth[i]) ? numbers : truths;
            clash = others.contains(key);
        }
        flags.append(py::bool_(clash));
    }
    return np.attr("array")(flags, "dtype"_a = "bool").attr("reshape")(vb::size(source));
}

// The numbers that a cast of times to an integer type gives (see the cast
// handlers' time_numbers) that do not fit the sized integer type `key`.
static py::object times_beyond(py::object source, py::object key) {
    py::object np = vb::import("numpy");
    py::object info = np.attr("iinfo")(key);
    py::object present = source.attr("notna")().attr("to_numpy")("dtype"_a = "bool");
    py::object numbers = source.attr("astype")("int64").attr("to_numpy")();
    py::object beyond = numbers.attr("__lt__")(info.attr("min")).attr("__or__")(numbers.attr("__gt__")(info.attr("max")));
    return beyond.attr("__and__")(present);
}

// The numbers with a fraction among the values of `source` (a boolean
// array): a cast to datetimes or time spans reads a number as a count of
// nanoseconds and cuts 2.5 to 2 without a word. Floats (NumPy's, nullable
// ones, categories of them) are read at once, a column of objects value by
// value (its floats only: texts are parsed, not counted).
static py::object fractional_numbers(py::object source, bool objects) {
    py::object np = vb::import("numpy");
    if (objects) {
        py::object values = source.attr("to_numpy")("dtype"_a = "object");
        py::object float_types = py::make_tuple(py::type::of(py::float_(0.0)), np.attr("floating"));
        py::list flags;
        for (auto value : values) {
            bool fraction = vb::isinstance(value, float_types) &&
                            vb::truthy(np.attr("isfinite")(value)) &&
                            !vb::truthy(py::float_(py::reinterpret_borrow<py::object>(value)).attr("is_integer")());
            flags.append(py::bool_(fraction));
        }
        return np.attr("array")(flags, "dtype"_a = "bool").attr("reshape")(vb::size(source));
    }
    py::object floats = source.attr("astype")("float64").attr("to_numpy")("dtype"_a = "float64",
                                                                          "na_value"_a = np.attr("nan"));
    return np.attr("isfinite")(floats).attr("__and__")(floats.attr("__ne__")(np.attr("trunc")(floats)));
}

static Unholdable unholdable_values(py::object source, py::object key) {
    Unholdable found;
    py::object np = vb::import("numpy");
    py::object dtype = source.attr("dtype");
    std::string kind;
    py::object k = vb::getattr(dtype, "kind", py::none());
    if (vb::isinstance(k, py::type::of(py::str("")))) kind = text(k);
    bool to_time = is_key(key, {"datetime64[ns]", "timedelta64[ns]"});
    if (to_time && kind == "u" && py::cast<long>(dtype.attr("itemsize")) == 8) {
        // beyond the largest count of nanoseconds: pandas 2 wraps it round
        py::object limit = py::int_(py::int_(1).attr("__lshift__")(63)) - py::int_(1);
        found.mask = source.attr("gt")(limit).attr("fillna")(false).attr("to_numpy")("dtype"_a = "bool");
        found.reason = "the numbers are too large for this type: ";
    } else if (to_time && kind == "b") {
        found.mask = np.attr("ones")(vb::size(source), "dtype"_a = "bool");
        found.reason = vb::eq(key, py::str("datetime64[ns]"))
                           ? "truth values (True, False) are no points in time: "
                           : "truth values (True, False) are no time spans: ";
    } else if (to_time && kind == "c") {
        found.mask = np.attr("ones")(vb::size(source), "dtype"_a = "bool");
        found.reason = vb::eq(key, py::str("datetime64[ns]")) ? "complex numbers are no points in time: "
                                                               : "complex numbers are no time spans: ";
    } else if (to_time && (kind == "f" || (kind == "O" && vb::isinstance(dtype, np.attr("dtype"))) ||
                           (vb::isinstance(dtype, vb::attr("pandas", "CategoricalDtype")) &&
                            vb::eq(vb::getattr(dtype.attr("categories").attr("dtype"), "kind", py::none()),
                                   py::str("f"))))) {
        found.mask = fractional_numbers(source, kind == "O" && vb::isinstance(dtype, np.attr("dtype")));
        found.reason = vb::eq(key, py::str("datetime64[ns]"))
                           ? "a point in time is a whole count of nanoseconds since 1970-01-01, and these "
                             "numbers have a fraction: "
                           : "a time span is a whole count of nanoseconds, and these numbers have a fraction: ";
    } else if ((kind == "M" || kind == "m" || vb::isinstance(dtype, vb::attr("pandas", "PeriodDtype"))) &&
               is_key(key, {"int32", "int16", "int8", "uint64", "uint32", "uint16", "uint8"})) {
        found.mask = times_beyond(source, key);
        found.reason = kind == "M"   ? "counted in the column's time unit since 1970-01-01, these times do not fit "
                                       "this type: "
                       : kind == "m" ? "counted in the column's time unit, these time spans do not fit this type: "
                                     : "counted in periods since 1970, these periods do not fit this type: ";
    } else if (kind == "O" && is_key(key, {"category"}) && vb::isinstance(dtype, np.attr("dtype"))) {
        found.mask = values_of_one_category(source);
        found.reason = "a truth value and a number equal to it would become one category: ";
    } else if (kind == "c" && !is_key(key, {"string", "object", "category", "bool"})) {
        py::object imaginary = np.attr("imag")(source.attr("to_numpy")());
        found.mask = imaginary.attr("__ne__")(py::int_(0)).attr("__and__")(
            np.attr("isnan")(imaginary).attr("__invert__")());
        found.reason = is_key(key, {"float64", "float32", "float16"})
                           ? "a float holds no imaginary part, and these numbers have one: "
                           : "an integer holds no imaginary part, and these numbers have one: ";
    } else if (is_key(key, {"bool"}) && (kind == "O" || holds_text_type(dtype) ||
                                         vb::isinstance(dtype, vb::attr("pandas", "CategoricalDtype")))) {
        // the texts that the cast reads as truth values (see ToBool)
        py::object texts = text_mask(source);
        py::object words = source.attr("astype")("object").attr("where")(texts, "");
        py::object read = words.attr("str").attr("strip")().attr("str").attr("lower")().attr("isin")(
            py::make_tuple("true", "1", "1.0", "false", "0", "0.0")).attr("to_numpy")("dtype"_a = "bool");
        found.mask = texts.attr("__and__")(read.attr("__invert__")());
        found.reason = "these texts read as neither true nor false: ";
    }
    if (!found.mask.is_none() && !vb::truthy(found.mask.attr("any")())) found.reason.clear();
    return found;
}

// Raise the refusal of the cast of the column `source` to the target `key`
// when it holds values that the target cannot hold.
static void check_source(py::object source, py::object column, py::object key) {
    if (!vb::isinstance(source, vb::attr("pandas", "Series"))) return;
    Unholdable found = unholdable_values(source, key);
    if (found.reason.empty()) return;
    py::object target = g("DTYPE_TRANSFORMATION")[key]["name"];
    py::object reason = py::str(found.reason) + shown_values(values_where(source, found.mask));
    vb::raise(g("VireolibError"), refusal_message(column, target, reason));
}

// ------------------------------------------------------------- failed casts
// Evaluates a cast expression on rows of the frame, with the frame known as
// `frame` and the column's name (bulk change) as `variable`.  A cast to
// datetimes that gives no datetimes fails.
struct CastRun {
    py::object cast;
    py::object frame;
    py::dict names;
    bool to_datetimes = false;

    py::object error_on(Py_ssize_t start, Py_ssize_t stop) {
        names["frame"] = frame.attr("iloc")[py::slice(start, stop, 1)];
        py::object error = quietly([&] {
            return vb::capture_exception([&] {
                py::object result = vb::builtin("eval")(cast, names);
                if (to_datetimes && not_datetimes(result)) vb::raise(PyExc_ValueError, kMixedOffsets);
            });
        });
        return to_datetimes ? as_mixed_offsets(error) : error;
    }

    // Whether the cast fails on the rows [start, stop) with an error of the
    // class `kind` (or of a class derived from it).
    bool fails(Py_ssize_t start, Py_ssize_t stop, py::handle kind) {
        py::object error = error_on(start, stop);
        return !error.is_none() && vb::isinstance(error, kind);
    }

    // The position of the first row in [start, stop) on which the cast
    // fails by itself as it fails on the whole column (an error of the class
    // `kind`), or -1; the rows are halved while one half fails.  A value
    // that fails for another reason (b'1' to an integer: pandas takes no
    // byte texts alone) is not the one the refusal's reason names.
    Py_ssize_t first_failing_row(Py_ssize_t start, Py_ssize_t stop, py::handle kind) {
        if (start >= stop || !fails(start, stop, kind)) return -1;
        while (stop - start > 1) {
            Py_ssize_t middle = start + (stop - start) / 2;
            if (fails(start, middle, kind))
                stop = middle;
            else if (fails(middle, stop, kind))
                start = middle;
            else
                return -1;  // only rows together fail
        }
        return start;
    }

    // The end of the shortest run of rows from `start` on which the cast
    // fails as `kind`, or -1: its last row fails together with the rows
    // before it, on which the cast works.
    Py_ssize_t shortest_failing_run(Py_ssize_t start, Py_ssize_t stop, py::handle kind) {
        if (start >= stop || !fails(start, stop, kind)) return -1;
        Py_ssize_t works = start;  // the cast works on [start, works)
        while (stop - works > 1) {
            Py_ssize_t middle = works + (stop - works) / 2;
            if (fails(start, middle, kind))
                stop = middle;
            else
                works = middle;
        }
        return stop;
    }
};

// The values that make the cast of `column` fail as `kind`: one or two
// rows that fail by themselves; or, when only rows together fail (times of
// several time zones), the row at which the rows from the first one on
// begin to fail, and the first value before it.
static py::list offending_values(CastRun& run, py::handle column, Py_ssize_t rows, py::handle kind) {
    py::list offending;
    Py_ssize_t row = run.first_failing_row(0, rows, kind);
    if (row >= 0) {
        offending.append(value_at(run.frame, column, row));
        Py_ssize_t next = run.first_failing_row(row + 1, rows, kind);
        if (next >= 0) offending.append(value_at(run.frame, column, next));
        return offending;
    }
    Py_ssize_t end = run.shortest_failing_run(0, rows, kind);
    if (end < 1) return offending;
    py::object present = run.frame[column].attr("iloc")[py::slice(0, end - 1, 1)].attr("notna")().attr("to_numpy")(
        "dtype"_a = "bool");
    py::object before = vb::attr("numpy", "flatnonzero")(present);
    if (vb::size(before) > 0) offending.append(value_at(run.frame, column, py::cast<Py_ssize_t>(before[py::int_(0)])));
    offending.append(value_at(run.frame, column, end - 1));
    return offending;
}

// The refusal of the first of `columns` whose cast fails on `frame`, as an
// error notification; None when every cast works there.  `cast` is the
// cast expression with the frame placeholder; in the bulk change it reads
// the column through the loop variable `variable`.
static py::object cast_refusal(py::object frame, py::object cast, py::object columns, py::object target,
                               py::object variable) {
    CastRun run{cast.attr("replace")(g("DF_OLD"), "frame"), frame, py::dict()};
    run.names["pd"] = vb::import("pandas");
    run.to_datetimes = is_datetime_target(target);
    Py_ssize_t rows = vb::size(frame);
    for (auto column : columns) {
        if (!variable.is_none()) run.names[variable] = column;
        py::object error = run.error_on(0, rows);
        if (error.is_none()) continue;
        py::handle kind = py::type::handle_of(error);
        py::object reason = vb::str(kind.attr("__name__")) + py::str(": ") + vb::str(error);
        py::list offending = offending_values(run, column, rows, kind);
        if (vb::size(offending) > 0) reason = reason + py::str("; offending values: ") + shown_values(offending);
        py::object column_object = py::reinterpret_borrow<py::object>(column);
        return g("notification")(refusal_message(column_object, target, reason), "type"_a = "error");
    }
    return py::none();
}

void define_checked_cast(py::module_& m) {
    m.def("_check_cast", &check_cast, py::arg("source"), py::arg("result"), py::arg("column"), py::arg("target"),
          "Raise the refusal of the cast of the column `source` into `result` when it lost values; a cast to "
          "datetimes that gave none fails with a ValueError.");
    m.def("_check_source", &check_source, py::arg("source"), py::arg("column"), py::arg("key"),
          "Raise the refusal of the cast of the column `source` to the target type `key` (a key of "
          "DTYPE_TRANSFORMATION) when it holds values that the target cannot hold.");
    m.def("_cast_quietly", &cast_quietly, py::arg("run"),
          "Call `run` without numpy's warnings of numbers that overflow or are invalid in a cast, and without "
          "pandas' warnings.");
    m.def("_cast_refusal", &cast_refusal, py::arg("frame"), py::arg("cast"), py::arg("columns"), py::arg("target"),
          py::arg("variable") = py::none(),
          "The refusal notification of the first column whose cast fails on the frame, or None.");
}

}  // namespace kindshift
