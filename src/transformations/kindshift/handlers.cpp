// Cast handlers: one class per target data type, each writing the pandas
// expression of its cast.  Every value that comes from the user or the data
// (column label, format text) enters the code as a Python literal.
#include "kindshift.hpp"

#include <cctype>

namespace kindshift {

static std::string D() { return text(g("DF_OLD")); }

static std::string column_literal(py::object self) {
    return text(g("string_to_code")(self.attr("column")));
}

// ", " followed by the keyword text of the panel's options, or "" without any.
static std::string options_text(py::object self, py::object option_section) {
    py::object k = self.attr("kwargs_to_string")(option_section.attr("get_kwargs")());
    std::string s = text(k);
    return s.empty() ? s : ", " + s;
}

static std::string dtype_kind(py::object dtype) {
    py::object kind = vb::getattr(dtype, "kind", py::none());
    return vb::isinstance(kind, py::type::of(py::str(""))) ? text(kind) : std::string();
}

static bool is_categorical(py::object dtype) {
    return vb::isinstance(dtype, vb::attr("pandas", "CategoricalDtype"));
}

// The bulk change gives the text "string" as the source type of columns of
// several types.
static bool several_types(py::object dtype) { return vb::isinstance(dtype, py::type::of(py::str(""))); }

// The frame the handler's columns come from, when the selector told it (see
// DtypeSelector), else None.
static py::object source_frame(py::object self) {
    py::object ref = vb::getattr(self, "source_frame_ref", py::none());
    return ref.is_none() ? ref : ref();
}

// The columns that the handler's cast reads: the chosen ones of the bulk
// change, the single column otherwise.
static py::list cast_columns(py::object self) {
    py::object columns = vb::getattr(self, "columns", py::none());
    if (!columns.is_none()) return vb::list_copy(columns);
    py::list single;
    single.append(self.attr("column"));
    return single;
}

// The code of a list of column labels: a list of their literals.
static std::string list_literal(py::list columns) {
    std::string names;
    for (auto column : columns) names += (names.empty() ? "[" : ", ") + text(g("string_to_code")(column));
    return names.empty() ? "[]" : names + "]";
}

// The chosen columns of the bulk change that are categorical, read once,
// while the frame is there (the code is written again later, for the export).
static py::list categorical_columns(py::object self) {
    py::object known = vb::getattr(self, "_categorical_columns", py::none());
    if (!known.is_none()) return known;
    py::list found;
    py::object frame = source_frame(self);
    if (frame.is_none()) return found;
    self.attr("_categorical_columns") = found;
    for (auto column : cast_columns(self)) {
        if (vb::truthy(frame.attr("columns").attr("__contains__")(column)) &&
            is_categorical(frame[column].attr("dtype")))
            found.append(column);
    }
    return found;
}

// The real parts of the complex numbers of the column `col` (an imaginary
// part other than 0 is refused before, see checked.cpp), as a series of the
// column's index: numpy's cast would warn that it drops the imaginary parts.
static std::string real_parts(const std::string& col) {
    return "pd.Series(" + col + ".to_numpy().real, index=" + col + ".index)";
}

// The chosen columns of the bulk change that hold complex numbers, read once,
// while the frame is there (see categorical_columns).
static py::list complex_columns(py::object self) {
    py::object known = vb::getattr(self, "_complex_columns", py::none());
    if (!known.is_none()) return known;
    py::list found;
    py::object frame = source_frame(self);
    if (frame.is_none()) return found;
    self.attr("_complex_columns") = found;
    for (auto column : cast_columns(self)) {
        if (!vb::truthy(frame.attr("columns").attr("__contains__")(column))) continue;
        py::object kind = vb::getattr(frame[column].attr("dtype"), "kind", py::none());
        if (vb::eq(kind, py::str("c"))) found.append(column);
    }
    return found;
}

// Whether a data type holds times: datetimes (with or without a time
// zone), time spans or periods.
static bool is_time_dtype(py::object dtype) {
    std::string kind = dtype_kind(dtype);
    return kind == "M" || kind == "m" || vb::isinstance(dtype, vb::attr("pandas", "PeriodDtype"));
}

static bool is_period_dtype(py::object dtype) { return vb::isinstance(dtype, vb::attr("pandas", "PeriodDtype")); }

// The chosen columns (of the bulk change, or the single column) that pass
// `test`, read once under the attribute `cache`, while the frame is there
// (see categorical_columns).
static py::list columns_where(py::object self, const char* cache, bool (*test)(py::object series)) {
    py::object known = vb::getattr(self, cache, py::none());
    if (!known.is_none()) return known;
    py::list found;
    py::object frame = source_frame(self);
    if (frame.is_none()) return found;
    self.attr(cache) = found;
    for (auto column : cast_columns(self)) {
        if (vb::truthy(frame.attr("columns").attr("__contains__")(column)) && test(frame[column]))
            found.append(column);
    }
    return found;
}

static bool holds_times(py::object series) { return is_time_dtype(series.attr("dtype")); }

static bool holds_periods(py::object series) { return is_period_dtype(series.attr("dtype")); }

// Whether every value of a column that is not missing is a text (of a
// column of categories: every category), and one is there at least.
static bool holds_only_texts(py::object series) {
    py::object dtype = series.attr("dtype");
    py::object values = is_categorical(dtype) ? dtype.attr("categories") : series;
    return vb::eq(vb::attr("pandas.api.types", "infer_dtype")(values, "skipna"_a = true), py::str("string"));
}

// The numbers of the times of the column `col`, as its cast to a float
// gives them: datetimes and time spans as counts of the column's unit (since
// 1970-01-01 for datetimes, in UTC for those of a time zone), periods as
// their ordinals.  Missing values stay missing: NaN for a float target,
// and, for an integer target, missing among the numbers as Python objects,
// which the nullable integer cast checks one by one (see sized_int_code).
static std::string time_numbers(py::object self, const std::string& col, bool for_integers) {
    std::string numbers = col + ".astype('int64')";
    if (!vb::truthy(self.attr("has_na"))) return numbers;
    return numbers + (for_integers ? ".astype(object)" : "") + ".where(" + col + ".notna())";
}

// The categorical column `col` with only the categories that it uses.
// pandas casts a categorical by casting its categories, so a category that
// the column does not use would fail the cast of the values it holds ('x'
// among texts of numbers), and in the search for the values that fail (see
// checked.cpp) it would fail every row.  The categories in use are found by
// counting the codes: pandas' own removal of the unused ones sorts them.
static std::string categories_in_use(const std::string& col) {
    return col + ".pipe(lambda c: c.cat.set_categories(c.cat.categories[c.value_counts(sort=False).to_numpy() > 0]))";
}

// The column `col` of a number cast: a categorical one with the categories
// that it uses, the real parts of a complex column, the numbers of a column
// of times; in the bulk change of columns of several types, those of its
// categorical, complex and time columns only.
static std::string numbers_of(py::object self, const std::string& col, bool for_integers) {
    py::object dtype = self.attr("source_dtype");
    if (is_categorical(dtype)) return categories_in_use(col);
    if (dtype_kind(dtype) == "c") return real_parts(col);
    if (is_time_dtype(dtype)) return time_numbers(self, col, for_integers);
    if (!several_types(dtype)) return col;
    std::string code = col;
    py::list categorical = categorical_columns(self);
    if (vb::size(categorical) > 0)
        code = "(" + categories_in_use(col) + " if " + column_literal(self) + " in " + list_literal(categorical) +
               " else " + code + ")";
    py::list complexes = complex_columns(self);
    if (vb::size(complexes) > 0)
        code = "(" + real_parts(col) + " if " + column_literal(self) + " in " + list_literal(complexes) + " else " +
               code + ")";
    py::list times = columns_where(self, "_time_columns", &holds_times);
    if (vb::size(times) > 0)
        code = "(" + time_numbers(self, col, for_integers) + " if " + column_literal(self) + " in " +
               list_literal(times) + " else " + code + ")";
    return code;
}

// ------------------------------------------------------------- DefaultHandler
static void default_init(py::object self, py::object column, py::object source_dtype,
                         py::object has_na) {
    self.attr("column") = column;
    self.attr("source_dtype") = source_dtype;
    self.attr("has_na") = has_na;
    self.attr("embeddable_kwargs") = py::dict();
    self.attr("source_frame_ref") = py::none();
}

static py::object default_get_options_embeddable(py::object) { return g("NoOptionsEmbeddable"); }

static py::object default_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    py::object tmpl = self.attr("__class__").attr("default_code_template");
    py::str k(options_text(self, option_section));
    return tmpl.attr("__mod__")(py::make_tuple(py::str(column_literal(self)), k));
}

static py::object kwargs_to_string(py::object, py::object kwargs) {
    py::object str_type = py::type::of(py::str(""));
    py::object bool_type = py::type::of(py::bool_(true));
    py::object to_code = g("string_to_code");
    std::string out;
    bool first = true;
    for (auto item : kwargs.attr("items")()) {
        py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
        py::object value = kv[1];
        std::string value_text;
        if (vb::isinstance(value, bool_type))
            value_text = text(value);
        else if (vb::isinstance(value, str_type))
            value_text = text(to_code(value));  // a literal: quotes and backslashes stay data
        else
            continue;
        if (!first) out += ", ";
        first = false;
        out += text(kv[0]) + "=" + value_text;
    }
    return py::str(out);
}

// ------------------------------------------------------------------- ToString
static py::object to_string_get_options_embeddable(py::object self) {
    if (vb::truthy(g("is_datetime64_any_dtype")(self.attr("source_dtype"))))
        return g("DatetimeToStringOptionsEmbeddable");
    return g("NoOptionsEmbeddable");
}

static py::object to_string_get_code(py::object self, py::object option_section) {
    py::object kwargs = option_section.attr("get_kwargs")();
    py::object fmt = kwargs.attr("get")("date_format", py::str(""));
    if (vb::truthy(g("is_datetime64_any_dtype")(self.attr("source_dtype"))) &&
        !vb::eq(fmt, py::str("")))
        return self.attr("_get_datetime_code")("date_format"_a = fmt);
    // a category becomes the text of itself: integer categories of a column
    // with missing values stay "1", not "1.0" (pandas casts them through floats)
    std::string col = D() + "[" + column_literal(self) + "]";
    py::object dtype = self.attr("source_dtype");
    if (is_categorical(dtype)) return py::str(col + ".astype(object).astype('string')");
    if (several_types(dtype)) {  // the bulk change: only its categorical columns
        py::list categorical = categorical_columns(self);
        if (vb::size(categorical) > 0)
            return py::str("(" + col + ".astype(object) if " + column_literal(self) + " in " +
                           list_literal(categorical) + " else " + col + ").astype('string')");
    }
    return py::str(col + ".astype('string')");
}

static py::object to_string_datetime_code(py::object self, py::object date_format) {
    std::string fmt = text(g("string_to_code")(date_format));
    // strftime alone gives object values; the user asked for the text type
    return py::str(D() + "[" + column_literal(self) + "].dt.strftime(" + fmt + ").astype('string')");
}

// -------------------------------------------------------------- sized integers
static bool holds_categorical_texts(py::object series) {
    return is_categorical(series.attr("dtype")) && holds_only_texts(series);
}

static bool holds_plain_texts(py::object series) {
    return !is_categorical(series.attr("dtype")) && holds_only_texts(series);
}

// The integers that the texts of the column `col` are written as, read as
// Python's int reads them (signs, spaces around them, '_' between digits,
// the digits of any script), of the sized integer type `type` (Int16,
// UInt64, ...), or, where they do not fit it, a failure.  pandas' own parse
// of texts reads them so, but on numpy 1 it wraps numbers round that its type
// does not hold ('300' to 44 in Int8, '-1' to 2**64 - 1 in UInt64), so:
// - texts to a type of 32 bits or fewer become int64 (Int64 among missing
//   values, which then become floats, NaN where missing: every integer of
//   such a type is a float), whose cast to the type refuses what it does
//   not hold;
// - texts to uint64 are read as uint64 (which refuses numbers beyond it and
//   wraps negative ones round on numpy 1); a number read at or above 2**63,
//   where wrapped ones land, needs a text that begins with a digit (0-9),
//   else the column is read through Python's ints, whose cast fails on a
//   negative one;
// - categories: only those that the column uses (a category that is no
//   number, unused, is no value of the column) are read, as above, and their
//   integers taken for the values.
// The int64 target reads texts of a column of texts as they are: its own
// parse refuses what int64 does not hold.
static std::string plain_texts_as_integers(py::object self, const std::string& col, const std::string& values,
                                           const std::string& type) {
    bool missing = vb::truthy(self.attr("has_na"));
    if (type == "Int64") return values;
    if (type != "UInt64") return values + (missing ? ".astype('Int64').astype('float64')" : ".astype('int64')");
    std::string exact = "t.astype('string').astype(object).map(int, na_action='ignore').astype(object)";
    return col + ".pipe(lambda t: t.astype('" + std::string(missing ? "UInt64" : "uint64") +
           "').pipe(lambda u: u if pd.Series(t[u >= 2**63].to_numpy('U1')).isin(list('0123456789')).all() else " +
           exact + "))";
}

// Reads the categories in use (see categories_in_use) and gives the type
// itself: with missing values the nullable one, whose None after the
// categories' integers the code -1 of a missing value picks; otherwise the
// plain one.
static std::string categorical_texts_as_integers(py::object self, const std::string& col, const std::string& type) {
    bool missing = vb::truthy(self.attr("has_na"));
    std::string integers =
        type == "UInt64" ? "[int(t) for t in c.cat.categories]" : "c.cat.categories.astype('int64')";
    std::string plain = type;  // Int8 -> int8, UInt64 -> uint64
    for (char& letter : plain) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    std::string picked = missing ? "pd.array([*" + integers + ", None], dtype='" + type + "')[c.cat.codes]"
                                 : "pd.array(" + integers + ", dtype='" + type + "').to_numpy('" + plain + "')[c.cat.codes]";
    return categories_in_use(col) + ".pipe(lambda c: pd.Series(" + picked + ", index=c.index))";
}

// `values` (the code of the column `col` as the cast reads it) where the
// column holds only texts (see above); in the bulk change, only for its
// columns of texts.
static std::string texts_as_integers(py::object self, const std::string& col, const std::string& values,
                                     const std::string& type, bool& typed) {
    py::list categorical = columns_where(self, "_categorical_text_columns", &holds_categorical_texts);
    py::list plain = columns_where(self, "_plain_text_columns", &holds_plain_texts);
    Py_ssize_t all = vb::size(cast_columns(self));
    std::string code = values;
    if (vb::size(plain) == all) return plain_texts_as_integers(self, col, values, type);
    if (vb::size(categorical) == all) {
        typed = true;
        return categorical_texts_as_integers(self, col, type);
    }
    if (vb::size(plain) > 0)
        code = "(" + plain_texts_as_integers(self, col, values, type) + " if " + column_literal(self) + " in " +
               list_literal(plain) + " else " + code + ")";
    if (vb::size(categorical) > 0)
        code = "(" + categorical_texts_as_integers(self, col, type) + " if " + column_literal(self) + " in " +
               list_literal(categorical) + " else " + code + ")";
    return code;
}

// The nullable type when values are missing; otherwise the plain type, reached
// through the nullable one, which refuses values that do not fit (a plain
// numpy cast would wrap 300 to 44 in int8, or cut 2.5 to 2).  pandas casts
// a nullable or categorical source (Int64, Float64, UInt32, ...) to another
// nullable integer type without any check, so such a source is taken through
// its values as objects, which the nullable cast checks one by one; texts
// through the integers they are written as (see texts_as_integers).  The
// bulk change's handlers are variants of these and take the same way, also
// for columns of differing types.
static std::string sized_int_code(py::object self, py::object option_section, const std::string& type) {
    std::string k = options_text(self, option_section);
    std::string bits = text(self.attr("__class__").attr("bit_size"));
    std::string source = D() + "[" + column_literal(self) + "]";
    std::string col = numbers_of(self, source, true);
    py::object dtype = self.attr("source_dtype");
    // text held by pyarrow is parsed by pyarrow's cast, which refuses what
    // int() reads ('+5', ' 5', '1_000', digits of other scripts): such a
    // column is read through its values as Python objects
    bool arrow_text = vb::isinstance(dtype, vb::attr("pandas", "StringDtype")) &&
                      text(dtype.attr("storage")) == "pyarrow";
    if (arrow_text || (!is_time_dtype(dtype) &&
        !vb::isinstance(dtype, py::make_tuple(vb::attr("numpy", "dtype"), vb::attr("pandas", "StringDtype")))))
        col += ".astype(object)";
    if (arrow_text) source += ".astype(object)";
    bool typed = false;  // the code gives the type itself
    col = texts_as_integers(self, source, col, type + bits, typed);
    if (typed) return col;
    std::string cast = col + ".astype('" + type + bits + "'" + k + ")";
    if (vb::truthy(self.attr("has_na"))) return cast;
    std::string plain = type == "UInt" ? "uint" : "int";
    return cast + ".astype('" + plain + bits + "')";
}

static py::object nullable_int_get_code(py::object self, py::object option_section, py::args,
                                        py::kwargs) {
    return py::str(sized_int_code(self, option_section, "Int"));
}

static py::object unsigned_int_get_code(py::object self, py::object option_section, py::args,
                                        py::kwargs) {
    return py::str(sized_int_code(self, option_section, "UInt"));
}

// -------------------------------------------------------------------- ToInt64
// The result is int64, or the nullable Int64 where values are missing.
// Times become the same numbers as in a cast to a float (see time_numbers).  Values
// that are not whole numbers (text that is no number among them) are never
// cut off or dropped: the nullable cast refuses them.  A column with missing
// values goes straight to Int64, which keeps every digit of large integers (a
// detour through floats would round them).
static py::object int64_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string k = options_text(self, option_section);
    std::string col = D() + "[" + column_literal(self) + "]";
    py::object dtype = self.attr("source_dtype");
    std::string kind = dtype_kind(dtype);
    bool numpy_dtype = vb::isinstance(dtype, vb::attr("numpy", "dtype"));
    if (!vb::truthy(self.attr("has_na"))) {
        if (vb::truthy(g("is_bool_dtype")(dtype))) return py::str(col + ".astype(int" + k + ")");
        if (numpy_dtype && (kind == "i" || (kind == "u" && py::cast<long>(dtype.attr("itemsize")) < 8)))
            return py::str(col + ".astype('int64'" + k + ")");
    }
    return py::str(sized_int_code(self, option_section, "Int"));
}

// ------------------------------------------------------------------ ToFloat64
// The float type whatever the source: no downcast, and text that is no
// number makes the cast fail instead of becoming missing.  Datetimes, time
// spans and periods become their numbers (nanoseconds or the unit of the
// column, period ordinals; see time_numbers), also among columns of other
// types in the bulk change, and their missing values stay missing (pandas'
// number of a missing one is the smallest int64).
// A column of objects (or, in the bulk change, columns of several types)
// with missing values: pandas casts no None or pd.NA to a float, so every
// missing value becomes NaN before the cast, and the numbers convert.
static std::string float_cast(py::object self, py::object option_section, const char* type) {
    std::string col = D() + "[" + column_literal(self) + "]";
    py::object dtype = self.attr("source_dtype");
    // complex numbers: their real parts, taken without numpy's warning (a
    // number with an imaginary part other than 0 is refused before, see
    // checked.cpp)
    if (dtype_kind(dtype) == "c") return col + ".to_numpy().real.astype('" + type + "')";
    col = numbers_of(self, col, false);
    // integers, truth values and decimals that pyarrow holds, among them
    // missing ones: pandas 2 casts no pd.NA of theirs to a float
    if (vb::truthy(self.attr("has_na")) && (arrow_type_is(dtype, "is_integer") || arrow_type_is(dtype, "is_boolean") ||
                                            arrow_type_is(dtype, "is_decimal")))
        col += ".astype('Float64')";
    bool objects = vb::isinstance(dtype, py::type::of(py::str(""))) ||
                   (vb::isinstance(dtype, vb::attr("numpy", "dtype")) && dtype_kind(dtype) == "O");
    if (objects && vb::truthy(self.attr("has_na"))) col += ".where(" + col + ".notna(), float('nan'))";
    return col + ".astype('" + type + "'" + options_text(self, option_section) + ")";
}

static py::object float32_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    return py::str(float_cast(self, option_section, "float32"));
}

static py::object float16_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    return py::str(float_cast(self, option_section, "float16"));
}

static py::object float64_get_code(py::object self, py::object option_section, py::args,
                                   py::kwargs) {
    return py::str(float_cast(self, option_section, "float64"));
}

// --------------------------------------------------------------------- ToBool
// Truth values; where values are missing they stay missing, in the nullable
// boolean type (a plain cast makes NaN and NaT True and None False).  Texts
// keep their meaning: the texts that pandas reads as truth values, in any
// case and with blanks around ("true", "1", "1.0"; "false", "0", "0.0"),
// are True and False (a plain cast makes every text but the empty one
// True); a text that reads as neither is refused before (see checked.cpp).
// In a column of objects or categories only the texts are read so; every
// other value keeps its truth value.
static std::string read_texts_as_truth_values(py::object self, const std::string& col) {
    py::object dtype = self.attr("source_dtype");
    const std::string reading =
        ".str.strip().str.lower().map({'true': True, '1': True, '1.0': True, 'false': False, '0': False, "
        "'0.0': False})";
    if (holds_text_type(dtype)) return col + reading;
    std::string values = col;
    if (is_categorical(dtype) || several_types(dtype))
        values += ".astype(object)";
    else if (!vb::isinstance(dtype, vb::attr("numpy", "dtype")) || dtype_kind(dtype) != "O")
        return col;  // periods, intervals, ... hold no texts
    std::string is_text = values + ".apply(isinstance, args=(str,))";
    return values + ".mask(" + is_text + ", " + values + ".where(" + is_text + ", '')" + reading + ")";
}

static py::object bool_get_code(py::object self, py::object option_section, py::args args,
                                py::kwargs kwargs) {
    std::string col = D() + "[" + column_literal(self) + "]";
    std::string values = read_texts_as_truth_values(self, col);
    if (!vb::truthy(self.attr("has_na")))
        return py::str(values + ".astype(bool" + options_text(self, option_section) + ")");
    if (values == col) values += ".astype(object)";
    return py::str(values + ".map(bool, na_action='ignore').mask(" + col + ".isna()).astype('boolean'" +
                   options_text(self, option_section) + ")");
}

// ------------------------------------------------------ ToDatetime, ToTimedelta
// Numbers with a format are parsed as their digits (pandas would read them
// as such, with a warning that it will read them as counts of time units
// later); whole-number floats are taken through integers, so 20200101.0
// reads 20200101.
static std::string digits_for_format(py::object dtype) {
    std::string kind = dtype_kind(dtype);
    if (kind == "i" || kind == "u") return ".astype('string')";
    if (kind == "f") return ".astype('Int64').astype('string')";
    return "";
}

// The chosen columns whose texts pandas parses one by one, finding no
// format common to them in the first text (it says so with a warning):
// the code asks for that way of parsing them by itself.
// Read once, while the frame is there: the step's code is written again
// later (the export), when the history may have let the frame go.
static py::list texts_of_no_common_format(py::object self) {
    py::object known = vb::getattr(self, "_texts_of_no_common_format", py::none());
    if (!known.is_none()) return known;
    py::list found;
    py::object frame = source_frame(self);
    if (frame.is_none()) return found;
    self.attr("_texts_of_no_common_format") = found;
    py::object guess = vb::attr("pandas.tseries.api", "guess_datetime_format");
    py::object str_type = py::type::of(py::str(""));
    for (auto column : cast_columns(self)) {
        if (!vb::truthy(frame.attr("columns").attr("__contains__")(column))) continue;
        py::object series = frame[column];
        if (vb::truthy(g("is_datetime64_any_dtype")(series.attr("dtype")))) continue;
        py::list first = series.attr("dropna")().attr("head")(1).attr("tolist")();
        if (vb::size(first) == 0 || !vb::isinstance(first[0], str_type)) continue;
        if (guess(first[0]).is_none()) found.append(column);
    }
    return found;
}

// The chosen columns of the bulk change, of columns of several types, whose
// numbers a format reads as digits: (integer columns, float columns).  Read
// once, while the frame is there (see texts_of_no_common_format).
static py::tuple columns_of_numbers(py::object self) {
    py::object known = vb::getattr(self, "_columns_of_numbers", py::none());
    if (!known.is_none()) return known;
    py::list integers, floats;
    py::object frame = source_frame(self);
    if (frame.is_none()) return py::make_tuple(integers, floats);
    for (auto column : cast_columns(self)) {
        if (!vb::truthy(frame.attr("columns").attr("__contains__")(column))) continue;
        std::string kind = dtype_kind(frame[column].attr("dtype"));
        if (kind == "i" || kind == "u")
            integers.append(column);
        else if (kind == "f")
            floats.append(column);
    }
    py::tuple found = py::make_tuple(integers, floats);
    self.attr("_columns_of_numbers") = found;
    return found;
}

// The bulk change's column of several types with a format: the columns of
// numbers among them as their digits, every other column as it is.
static std::string digits_of_columns_of_numbers(py::object self, const std::string& col) {
    py::tuple numbers = columns_of_numbers(self);
    py::list integers = numbers[0], floats = numbers[1];
    std::string name = column_literal(self);
    std::string code = col;
    if (vb::size(floats) > 0)
        code = "(" + col + digits_for_format(vb::attr("numpy", "dtype")("float64")) + " if " + name + " in " +
               list_literal(floats) + " else " + code + ")";
    if (vb::size(integers) > 0)
        code = "(" + col + digits_for_format(vb::attr("numpy", "dtype")("int64")) + " if " + name + " in " +
               list_literal(integers) + " else " + code + ")";
    return code;
}

// Periods become the times at which they begin (pandas parses no periods);
// they hold no text that a format could read.  In the bulk change of
// columns of several types, only its columns of periods.
static std::string periods_as_times(py::object self, const std::string& col, const std::string& others) {
    py::object dtype = self.attr("source_dtype");
    std::string times = col + ".dt.to_timestamp()";
    if (is_period_dtype(dtype)) return times;
    if (!several_types(dtype)) return others;
    py::list periods = columns_where(self, "_period_columns", &holds_periods);
    if (vb::size(periods) == 0) return others;
    return "(" + times + " if " + column_literal(self) + " in " + list_literal(periods) + " else " + others + ")";
}

static py::object datetime_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string col = D() + "[" + column_literal(self) + "]";
    if (is_period_dtype(self.attr("source_dtype"))) return py::str(periods_as_times(self, col, col));
    py::dict kwargs = option_section.attr("get_kwargs")();
    std::string options = options_text(self, option_section);
    std::string source = col;
    if (kwargs.contains("format")) {
        if (several_types(self.attr("source_dtype")))
            col = digits_of_columns_of_numbers(self, col);
        else
            col += digits_for_format(self.attr("source_dtype"));
    } else {
        py::list mixed = texts_of_no_common_format(self);
        if (vb::size(mixed) == vb::size(cast_columns(self)))
            options += ", format='mixed'";
        else if (vb::size(mixed) > 0)  // the bulk change: only for those columns
            options += ", format='mixed' if " + column_literal(self) + " in " + list_literal(mixed) + " else None";
    }
    return py::str("pd.to_datetime(" + periods_as_times(self, source, col) + options + ")");
}

// A categorical column becomes time spans through its values: pandas 2
// fails on its missing values, pandas 3 warns.  Unsigned integers that
// pyarrow holds go through pandas' nullable integers: pandas fails on their
// missing values.
static py::object timedelta_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string col = D() + "[" + column_literal(self) + "]";
    py::object dtype = self.attr("source_dtype");
    if (is_categorical(dtype) || several_types(dtype))
        col += ".astype(object)";
    else if (arrow_type_is(dtype, "is_unsigned_integer") && vb::truthy(self.attr("has_na")))
        col += ".astype('Int64')";
    else if (vb::isinstance(dtype, vb::attr("pandas", "SparseDtype")))
        col += ".sparse.to_dense()";  // pandas reads no sparse numbers as time spans
    return py::str("pd.to_timedelta(" + col + options_text(self, option_section) + ")");
}

// ------------------------------------------------------------------ ToCategory
// Values that pyarrow holds dictionary-encoded become categories through
// their values: pandas' own cast fails where values are missing.
static py::object category_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string col = D() + "[" + column_literal(self) + "]";
    if (arrow_type_is(self.attr("source_dtype"), "is_dictionary")) col += ".astype(object)";
    return py::str(col + ".astype('category'" + options_text(self, option_section) + ")");
}

// -------------------------------------------------------------- AdvancedSection
static void advanced_init(py::object self, py::object column, py::object source_dtype, py::args args,
                          py::kwargs kwargs) {
    py::list a;
    a.append(column);
    a.append(source_dtype);
    for (auto x : args) a.append(x);
    vb::super(self, MOD, "AdvancedSection").attr("__init__")(*py::tuple(a), **kwargs);
    py::dict kw;
    kw["html"] = py::str("<b>This is a separator. Please select another data type</b>");
    self.attr("embeddable_kwargs") = kw;
}

static py::object advanced_get_options_embeddable(py::object) { return g("HTMLEmbeddable"); }

static py::object datetime_get_options_embeddable(py::object) {
    return g("DatetimeOptionsEmbeddable");
}

// ------------------------------------------------------------------ has_na
static py::object has_na(py::object series) {
    return series.attr("isnull")().attr("values").attr("any")();
}

static py::object handler(py::module_& m, const char* name, const char* base, const char* doc,
                          const std::string& tmpl = std::string()) {
    vb::ClassBuilder c(m, name, vb::bases(m.attr(base)));
    c.doc(doc);
    if (!tmpl.empty()) c.attr("default_code_template", py::str(tmpl));
    return c.finish();
}

void define_handlers(py::module_& m) {
    const std::string d = text(m.attr("DF_OLD"));
    m.attr("ADVANCED_SECTION_SEPARATOR") = py::str("advanced section separator");

    {
        vb::ClassBuilder c(m, "DefaultHandler");
        c.doc("Writes the cast expression of one column to one target data type.");
        c.attr("default_code_template", py::str("TO BE OVERRIDEN"));
        c.def("__init__", &default_init, py::arg("self"), py::arg("column"), py::arg("source_dtype"),
              py::arg("has_na"));
        c.def("get_options_embeddable", &default_get_options_embeddable);
        c.def("get_code", &default_get_code, py::arg("self"), py::arg("option_section"));
        c.def("kwargs_to_string", &kwargs_to_string, py::arg("self"), py::arg("kwargs"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToString", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to pandas' text type; datetimes may be written with a format.");
        c.def("get_options_embeddable", &to_string_get_options_embeddable);
        c.def("get_code", &to_string_get_code, py::arg("self"), py::arg("option_section"));
        c.def("_get_datetime_code", &to_string_datetime_code, py::arg("self"), py::arg("date_format"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToNullableInt", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to a sized integer type; the nullable one when values are missing.");
        c.attr("bit_size", py::str("TO BE OVERRIDDEN"));
        c.def("get_code", &nullable_int_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToInt64", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to int64; the nullable Int64 when values are missing.");
        c.attr("bit_size", py::int_(64));
        c.def("get_code", &int64_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    for (int bits : {32, 16, 8}) {
        std::string name = "ToInt" + std::to_string(bits);
        vb::ClassBuilder c(m, name.c_str(), vb::bases(m.attr("ToNullableInt")));
        c.attr("bit_size", py::int_(bits));
        c.finish();
    }
    for (int bits : {64, 32, 16, 8}) {
        std::string b = std::to_string(bits);
        std::string name = "ToUnsignedInt" + b;
        // through the nullable type, which refuses negative and too large values
        vb::ClassBuilder c(m, name.c_str(), vb::bases(m.attr("DefaultHandler")));
        c.doc(("Cast to uint" + b + "; the nullable UInt" + b + " when values are missing.").c_str());
        c.attr("bit_size", py::int_(bits));
        c.def("get_code", &unsigned_int_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToFloat64", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to float64; text that is no number makes the cast fail.");
        c.attr("default_code_template", py::str(d + "[%s].astype('float64'%s)"));
        c.def("get_code", &float64_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToFloat32", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to float32.");
        c.attr("default_code_template", py::str(d + "[%s].astype('float32'%s)"));
        c.def("get_code", &float32_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToFloat16", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to float16.");
        c.attr("default_code_template", py::str(d + "[%s].astype('float16'%s)"));
        c.def("get_code", &float16_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToBool", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to bool; the nullable boolean when values are missing, which stay missing.");
        c.attr("default_code_template", py::str(d + "[%s].astype(bool%s)"));
        c.def("get_code", &bool_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToCategory", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to category.");
        c.attr("default_code_template", py::str(d + "[%s].astype('category'%s)"));
        c.def("get_code", &category_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    handler(m, "ToObject", "DefaultHandler", "Cast to object.", d + "[%s].astype('object'%s)");
    {
        vb::ClassBuilder c(m, "ToDatetime", vb::bases(m.attr("DefaultHandler")));
        c.doc("Parse to datetime64[ns], with an optional format.");
        c.attr("default_code_template", py::str("pd.to_datetime(" + d + "[%s]%s)"));
        c.def("get_options_embeddable", &datetime_get_options_embeddable);
        c.def("get_code", &datetime_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "ToTimedelta", vb::bases(m.attr("DefaultHandler")));
        c.doc("Cast to timedelta64[ns].");
        c.attr("default_code_template", py::str("pd.to_timedelta(" + d + "[%s]%s)"));
        c.def("get_code", &timedelta_get_code, py::arg("self"), py::arg("option_section"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "AdvancedSection", vb::bases(m.attr("DefaultHandler")));
        c.doc("The separator row of the dropdown: no cast.");
        c.def("__init__", &advanced_init, py::arg("self"), py::arg("column"), py::arg("source_dtype"));
        c.def("get_options_embeddable", &advanced_get_options_embeddable);
        c.finish();
    }
}

void define_has_na(py::module_& m) {
    m.def("has_na", &has_na, py::arg("series"),
          "Whether the Series holds at least one missing value.");
}

}  // namespace kindshift
