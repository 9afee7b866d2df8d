// The frame that a step's code runs on.
//
// A step's code gets its own frame object under the input frame's name, so
// that nothing it does reaches the input frame (the user's frame or a frame
// of the history). A deep copy costs the whole frame for every step, and the
// history would hold a full copy per step. Most generated code only reads
// columns and binds new ones (`df['a'] = df['a'].astype('float32')`): that
// replaces the column in the frame object and never writes into the arrays
// of the other columns. For such code a shallow copy (a new frame over the
// same column arrays and axes) is enough, and the history frames share the
// columns that a step leaves alone.
//
// Whether the code only reads is read from its syntax tree, and only what is
// named here passes: every other statement, call, attribute and target makes
// the code run on detached copies. The code may bind names; bind, delete and
// insert columns of its own frames (the input frame and the frames its
// methods make), their labels and their index; loop over literal labels;
// read any item and the attributes named in kDataAttributes; call the
// builtins of kPureBuiltins, the functions of pandas and numpy named in
// kLibraryFunctions, their classes and ufuncs, and the methods named in
// kReadingMethods, with keywords only of kReadingKeywords (`copy` only True,
// `inplace` only False), and no more positional arguments than reach none
// of kWritingParameters in any class of pandas or numpy that has the method
// (an extension array's `fillna(value, method, limit, copy)`). A function
// that pandas takes by its name in text (`agg('sum')`, `apply('fmax',
// args=...)`) is a call of the method (or numpy function) of that name: known
// only where the name is one of kReadingMethods and no argument is handed on
// to it. The expression text of `eval` and `query` is read as code: its names
// are columns, its `@names` names of the code, its calls by name numpy's. With
// copy-on-write (pandas 3, or pandas 2 with it switched on) it may also
// write through pandas' indexers and `inplace=True` of its own frames and
// of their columns, which pandas copies before the write: copy-on-write
// does not cover the arrays under them (`.values` of an extension column,
// `.array`, `.values.base`, an index's or a categorical's values), nor what
// numpy's functions write into (`overwrite_input`), so those routes are not
// named.
//
// A call is known only where what it calls is named: a value of the user's
// reaches the code only where it is plain data (numbers, texts, frames,
// arrays and containers of them), never a function, a module of their own or
// an object of a class of theirs, whose methods may do anything.
//
// Code that is not shown to only read runs on a frame that holds none of the
// arrays of the input: every column's buffers (an extension array's data and
// mask, a categorical's codes and categories, an interval's bounds), the row
// index and the column labels copied; and every frame, Series, index or array
// of the namespace that it names (as `@name` in a text too, or every one,
// where it looks names up by text) is a detached copy too, so that neither
// the user's objects nor a frame of the history can change, whatever the
// code calls.
#include <climits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "panelry.hpp"

namespace panelry {

namespace {

// Builtins that neither write into their arguments nor run code of the user.
const std::set<std::string> kPureBuiltins = {
    "abs",   "all",      "any",   "bool",  "bytes",     "chr",        "complex", "dict",  "divmod",
    "enumerate", "filter", "float", "format", "frozenset", "hash",   "int",     "isinstance",
    "issubclass", "len",  "list",  "map",   "max",       "min",        "object",  "ord",   "pow",     "range",
    "repr",  "reversed", "round", "set",   "slice",     "sorted",     "str",     "sum",   "tuple",
    "type",  "zip"};

// Builtins that look names up by text: code that calls them may reach any
// name of the namespace.
const std::set<std::string> kNameLookups = {"globals", "locals", "vars", "eval", "exec", "compile",
                                            "__import__", "__builtins__"};

// Methods that read their object and hand back a new value: pandas' frames,
// Series, indexes, groupings, windows, extension arrays and the .str, .dt and
// .cat accessors, numpy's arrays, Python's texts and mappings.
const std::set<std::string> kReadingMethods = {
    // pandas' frames and Series
    "abs", "add", "add_prefix", "add_suffix", "agg", "aggregate", "align", "all", "any", "apply", "applymap",
    "argmax", "argmin", "argsort", "asfreq", "asof", "assign", "astype", "at_time", "between", "between_time",
    "bfill", "clip", "combine", "combine_first", "compare", "convert_dtypes", "copy", "corr", "corrwith", "count",
    "cov", "cummax", "cummin", "cumprod", "cumsum", "describe", "diff", "div", "divide", "dot", "drop",
    "drop_duplicates", "droplevel", "dropna", "duplicated", "eq", "equals", "eval", "ewm", "expanding", "explode",
    "ffill", "fillna", "filter", "first", "first_valid_index", "floordiv", "ge", "get", "groupby", "gt", "head",
    "idxmax", "idxmin", "infer_objects", "interpolate", "isin", "isna", "isnull", "items", "iterrows",
    "itertuples", "join", "keys", "kurt", "kurtosis", "last", "last_valid_index", "le", "lt", "map", "mask",
    "max", "mean", "median", "melt", "memory_usage", "merge", "min", "mod", "mode", "mul", "multiply", "ne",
    "nlargest", "notna", "notnull", "nsmallest", "nunique", "pct_change", "pipe", "pivot", "pivot_table", "pow",
    "prod", "product", "quantile", "query", "radd", "rank", "rdiv", "reindex", "reindex_like", "rename",
    "rename_axis", "reorder_levels", "repeat", "replace", "resample", "reset_index", "rfloordiv", "rmod", "rmul",
    "rolling", "round", "rpow", "rsub", "rtruediv", "sample", "select_dtypes", "sem", "set_axis", "set_index",
    "shift", "skew", "sort_index", "sort_values", "squeeze", "stack", "std", "sub", "subtract", "sum",
    "swaplevel", "tail", "take", "to_dict", "to_frame", "to_list", "to_numpy", "to_period", "to_records",
    "to_string", "to_timestamp", "tolist", "transform", "transpose", "truediv", "truncate", "tz_convert",
    "tz_localize", "unique", "unstack", "value_counts", "var", "where", "xs",
    // groupings and windows
    "cumcount", "first", "get_group", "ngroup", "nth", "ohlc", "size",
    // indexes
    "difference", "drop_duplicates", "get_indexer", "get_level_values", "get_loc", "intersection",
    "isin", "symmetric_difference", "to_flat_index", "to_series", "union",
    // the .str accessor and Python's texts
    "capitalize", "casefold", "cat", "center", "contains", "count", "decode", "encode", "endswith", "extract",
    "extractall", "find", "findall", "format", "fullmatch", "get_dummies", "index", "isalnum", "isalpha",
    "isdecimal", "isdigit", "islower", "isnumeric", "isspace", "istitle", "isupper", "len", "ljust", "lower",
    "lstrip", "match", "normalize", "pad", "removeprefix", "removesuffix", "rfind", "rindex",
    "rjust", "rpartition", "rsplit", "rstrip", "slice", "slice_replace", "split", "startswith", "strip",
    "swapcase", "title", "translate", "upper", "wrap", "zfill",
    // the .dt accessor
    "ceil", "day_name", "floor", "month_name", "strftime", "to_pydatetime", "to_pytimedelta", "total_seconds",
    "isocalendar",
    // the .cat accessor (each hands back a new categorical)
    "add_categories", "as_ordered", "as_unordered", "remove_categories", "remove_unused_categories",
    "rename_categories", "reorder_categories", "set_categories",
    // numpy's arrays and scalars, Python's mappings
    "item", "values", "flatten", "ravel", "reshape", "nonzero", "searchsorted", "is_integer",
    // the .sparse accessor
    "to_dense"};

// Attributes read as values: data and accessors of pandas and numpy objects.
const std::set<std::string> kDataAttributes = {
    "T", "array", "at", "categories", "cat", "closed", "codes", "columns", "date", "day", "dayofweek",
    "dayofyear", "days", "days_in_month", "dt", "dtype", "dtypes", "empty", "end_time", "freq", "hasnans",
    "hour", "iat", "iloc", "index", "is_monotonic_decreasing", "is_monotonic_increasing", "is_unique", "left",
    "length", "levels", "loc", "sparse", "microsecond", "mid", "minute", "month", "name", "names", "nanosecond", "nbytes",
    "ndim", "nlevels", "ordered", "quarter", "right", "second", "seconds", "shape", "size", "start_time", "str",
    "time", "tz", "values", "week", "weekday", "year", "real", "imag", "groups", "ngroups", "is_leap_year",
    "is_month_end", "is_month_start", "is_quarter_end", "is_quarter_start", "is_year_end", "is_year_start",
    "microseconds", "nanoseconds", "components", "kind", "itemsize", "inferred_type"};

// Methods of the step's own frames that bind a column of the frame object.
const std::set<std::string> kFrameBindingMethods = {"insert"};

// DataFrame methods whose result is a new DataFrame when called on one.
const std::set<std::string> kFrameMethods = {
    "copy",   "assign", "drop",    "rename",     "astype",          "reset_index", "reindex",
    "sort_values", "sort_index", "fillna", "dropna", "drop_duplicates", "rename_axis", "set_axis",
    "infer_objects", "convert_dtypes"};

// Methods whose result is a truth value per row.
const std::set<std::string> kMaskMethods = {"isin", "isna", "isnull", "notna", "notnull", "between", "duplicated",
                                            "contains", "startswith", "endswith", "match", "fullmatch"};

// The indexers whose item assignment copy-on-write protects.
const std::set<std::string> kIndexers = {"loc", "iloc", "at", "iat"};

// Functions of pandas and numpy (the module's name left off) that make new
// values from what they are given; `out` and `copy` are checked in the call.
const std::set<std::string> kLibraryFunctions = {
    // pandas
    "pandas.array", "pandas.bdate_range", "pandas.concat", "pandas.crosstab", "pandas.cut", "pandas.date_range",
    "pandas.factorize", "pandas.from_dummies", "pandas.get_dummies", "pandas.infer_freq", "pandas.interval_range",
    "pandas.isna", "pandas.isnull", "pandas.json_normalize", "pandas.melt", "pandas.merge", "pandas.merge_asof",
    "pandas.merge_ordered", "pandas.notna", "pandas.notnull", "pandas.period_range", "pandas.pivot",
    "pandas.pivot_table", "pandas.qcut", "pandas.timedelta_range", "pandas.to_datetime", "pandas.to_numeric",
    "pandas.to_timedelta", "pandas.unique", "pandas.wide_to_long",
    // numpy
    "numpy.all", "numpy.allclose", "numpy.amax", "numpy.amin", "numpy.any", "numpy.arange", "numpy.argmax",
    "numpy.argmin", "numpy.argsort", "numpy.around", "numpy.array", "numpy.array_equal", "numpy.asarray",
    "numpy.atleast_1d", "numpy.bincount", "numpy.broadcast_to", "numpy.clip", "numpy.column_stack",
    "numpy.concatenate", "numpy.count_nonzero", "numpy.cumprod", "numpy.cumsum", "numpy.datetime_as_string",
    "numpy.diff", "numpy.digitize", "numpy.dtype", "numpy.empty", "numpy.expand_dims", "numpy.flatnonzero",
    "numpy.full", "numpy.full_like", "numpy.histogram", "numpy.hstack", "numpy.in1d", "numpy.interp",
    "numpy.isclose", "numpy.isin", "numpy.isscalar", "numpy.issubdtype", "numpy.linspace", "numpy.max",
    "numpy.mean", "numpy.median", "numpy.min", "numpy.nan_to_num", "numpy.nanmax", "numpy.nanmean",
    "numpy.nanmedian", "numpy.nanmin", "numpy.nanpercentile", "numpy.nanquantile", "numpy.nanstd", "numpy.nansum",
    "numpy.nanvar", "numpy.nonzero", "numpy.ones", "numpy.ones_like", "numpy.percentile", "numpy.prod",
    "numpy.quantile", "numpy.ravel", "numpy.repeat", "numpy.reshape", "numpy.round", "numpy.searchsorted",
    "numpy.select", "numpy.sort", "numpy.squeeze", "numpy.stack", "numpy.std", "numpy.sum", "numpy.tile",
    "numpy.transpose", "numpy.unique", "numpy.var", "numpy.vstack", "numpy.where", "numpy.zeros",
    "numpy.zeros_like"};

// Functions under these modules of pandas are all named (type checks).
const std::vector<std::string> kLibraryModules = {"pandas.api.types."};

// Constructors of a class of pandas or numpy (pd.DataFrame.from_dict).
const std::set<std::string> kAlternateConstructors = {"from_arrays", "from_breaks", "from_codes", "from_dict",
                                                      "from_frame", "from_product", "from_records",
                                                      "from_tuples", "now", "today"};

// numpy's functions that take no `out` array and tell no signature
const std::set<std::string> kWithoutOut = {"where", "array", "asarray", "arange", "zeros", "empty",
                                           "datetime_as_string"};

// The parameters through which a function of pandas or numpy writes into
// what it is given (an argument by position reaches them too).
const char* const kWritingParameters[] = {"out", "copy", "inplace", "overwrite_input"};

// Keywords that only tell a function what to read and how, in every
// function and method of pandas and numpy that takes them, and that pandas
// hands on (to the function of apply, pipe, agg, a window's apply) only
// under the same name. A call with any other keyword (`overwrite_input`,
// `target`, `kwargs` and `engine_kwargs` that pandas hands on as keywords,
// `buf`, `engine`) may write into what it is given; `copy` and `inplace`
// are told by their values.
const std::set<std::string> kReadingKeywords = {
    // what is read: data, labels, positions
    "a", "a_max", "a_min", "arg", "args", "arr", "array", "by", "choicelist", "column", "columns", "cond",
    "condition", "condlist", "data", "default", "element", "fp", "func", "id_vars", "index", "indices", "items",
    "key", "keys", "labels", "left", "level", "like", "mapper", "obj", "objs", "on", "other", "others", "q",
    "right", "sub", "subset", "table", "test_elements", "to_replace", "value", "value_vars", "values", "weights",
    "x", "xp", "y",
    // how it is read
    "adjust", "aggfunc", "align_axis", "allow_duplicates", "allow_exact_matches", "alpha", "ambiguous", "append",
    "as_index", "ascending", "assume_unique", "atol", "axis", "bins", "cache", "case", "categories", "center",
    "closed", "codes", "col_fill", "col_level", "colnames", "com", "convention", "convert_boolean",
    "convert_dtype", "convert_floating", "convert_integer", "convert_string", "date_format", "dayfirst", "ddof",
    "decimals", "deep", "density", "direction", "downcast", "drop", "drop_first", "dropna", "dtype",
    "dtype_backend", "dummy_na", "duplicates", "encoding", "end", "endpoint", "equal_nan", "errors", "exact",
    "exclude", "expand", "fill_method", "fill_value", "fillchar", "flags", "form", "format", "frac", "freq",
    "future_stack", "group_keys", "halflife", "header", "how", "ignore_index", "ignore_na", "include",
    "include_groups", "include_lowest", "inclusive", "indicator", "infer_datetime_format", "infer_objects",
    "initial", "interpolation", "invert", "join", "keep", "keep_equal", "keep_shape", "keepdims", "kind", "label",
    "left_index", "left_on", "limit", "limit_area", "limit_direction", "locale", "lower", "lsuffix", "margins",
    "margins_name", "method", "min_count", "min_periods", "minlength", "n", "na", "na_action", "na_option",
    "na_position", "na_rep", "na_value", "name", "names", "nan", "ndmin", "neginf", "new_categories",
    "nonexistent", "normalize", "num", "numeric_only", "observed", "offset", "order", "ordered", "orient",
    "origin", "pat", "pct", "percentiles", "period", "periods", "posinf", "precision", "prefix", "prefix_sep",
    "random_state", "range", "raw", "regex", "repeats", "repl", "replace", "result_names", "result_type",
    "retbins", "return_counts", "return_index", "return_inverse", "right_index", "right_on", "rownames", "rsuffix",
    "rtol", "rule", "sep", "shape", "side", "skipna", "sort", "sort_remaining", "sorter", "span", "sparse",
    "start", "step", "stop", "suffix", "suffixes", "thresh", "times", "to_strip", "tolerance", "tz", "unit",
    "upper", "utc", "validate", "value_name", "var_name", "verify_integrity", "where", "width", "win_type",
    "window", "yearfirst",
    // parts of times and spans (pd.Timestamp, pd.Timedelta, pd.DateOffset)
    "year", "years", "month", "months", "week", "weeks", "day", "days", "hour", "hours", "minute", "minutes",
    "second", "seconds", "milliseconds", "microsecond", "microseconds", "nanosecond", "nanoseconds"};

// Methods of pandas that take a function (their first argument, `func` or
// `arg`) and call it with the arguments they hand on: of frames, Series,
// groupings, windows and resamplers. A text there names the function: the
// object's method of that name, else numpy's function (map and pipe call a
// text as it is, which fails, and are read as the others).
const std::set<std::string> kFunctionTakingMethods = {"agg", "aggregate", "apply", "applymap",
                                                      "map", "pipe", "transform"};

// The keywords of those methods that pandas keeps (or hands on as they are:
// `axis`); every other keyword, and `args`, is handed on to the function.
const std::set<std::string> kFunctionMethodKeywords = {"func", "arg", "axis", "raw", "result_type", "by_row",
                                                       "convert_dtype", "na_action", "include_groups"};

// Where functions of pandas take an aggregating function by position (their
// `aggfunc`, called with each group alone): the method of a frame, and the
// functions and class of pandas.
const std::map<std::string, Py_ssize_t> kAggfuncPositions = {
    {"pivot_table", 3}, {"pandas.pivot_table", 4}, {"pandas.crosstab", 5}, {"pandas.NamedAgg", 1}};

// The functions that the expressions of `eval` and `query` may call by name:
// numpy's ufuncs of the same names.
const std::set<std::string> kExpressionFunctions = {
    "sin",     "cos",    "tan",     "exp",     "log",     "expm1",   "log1p", "sqrt",  "sinh", "cosh",  "tanh",
    "arcsin",  "arccos", "arctan",  "arccosh", "arcsinh", "arctanh", "abs",   "log10", "floor", "ceil", "arctan2"};

// Names that an expression text is read with: its columns (a name without
// `@`, or quoted in backticks), the names of the code (`@name`) and numpy
// (its functions).
const char* const kExpressionColumn = "__expression_column__";
const char* const kExpressionLocal = "__expression_local__";
const char* const kExpressionNumpy = "__expression_numpy__";

// The position of a parameter called `name` in the signature of a function
// (-1 where it has none, -2 where it tells no signature); with
// `positional_only` only parameters that an argument by position reaches.
Py_ssize_t parameter_position(py::handle function, const char* name, bool positional_only = false) {
    py::object parameters;
    try {
        parameters = vb::attr("inspect", "signature")(function).attr("parameters").attr("values")();
    } catch (py::error_already_set&) {
        return -2;
    }
    py::object kind_class = vb::attr("inspect", "Parameter");
    Py_ssize_t position = 0;
    for (py::handle parameter : parameters) {
        py::object kind = parameter.attr("kind");
        if (positional_only && !vb::is(kind, kind_class.attr("POSITIONAL_ONLY")) &&
            !vb::is(kind, kind_class.attr("POSITIONAL_OR_KEYWORD")))
            return -1;
        if (vb::s(parameter.attr("name")) == name) return position;
        ++position;
    }
    return -1;
}

// A call of a function of pandas or numpy that may write into what it is
// given: an `out` array or `copy` by position (ufuncs take the `out` after
// their inputs). `skipped` is the number of arguments before the call's own
// (1 for a method called on a value: the array itself).
bool function_writes(py::handle target, Py_ssize_t positional, Py_ssize_t skipped, const std::string& name) {
    positional += skipped;
    if (vb::isinstance(target, vb::attr("numpy", "ufunc"))) return positional > py::cast<Py_ssize_t>(target.attr("nin"));
    for (const char* parameter : kWritingParameters) {
        Py_ssize_t position = parameter_position(target, parameter);
        if (position == -2) return !kWithoutOut.count(name) && positional > 1;
        if (position >= 0 && positional > position) return true;
    }
    return false;
}

// The classes of pandas whose methods a method call of the code may reach.
py::list method_classes() {
    py::list classes;
    py::object pd = vb::import("pandas");
    for (const char* name : {"DataFrame", "Series", "Index", "MultiIndex", "RangeIndex", "DatetimeIndex",
                             "CategoricalIndex", "IntervalIndex", "PeriodIndex", "TimedeltaIndex", "Categorical"})
        classes.append(pd.attr(name));
    py::object arrays = pd.attr("arrays");
    for (const char* name : {"IntegerArray", "FloatingArray", "BooleanArray", "StringArray", "DatetimeArray",
                             "TimedeltaArray", "PeriodArray", "IntervalArray", "SparseArray", "NumpyExtensionArray",
                             "ArrowExtensionArray", "ArrowStringArray"}) {
        py::object cls = vb::getattr(arrays, name, py::none());
        if (!cls.is_none()) classes.append(cls);
    }
    for (const char* accessor : {"str", "dt", "cat"}) {
        py::object cls = vb::getattr(pd.attr("Series").attr(accessor), "_accessor", py::none());
        if (!cls.is_none()) classes.append(cls);
    }
    py::object typing = vb::getattr(pd.attr("api"), "typing", py::none());
    if (!typing.is_none()) {
        for (const char* name : {"DataFrameGroupBy", "SeriesGroupBy", "Rolling", "Expanding", "Resampler"}) {
            py::object cls = vb::getattr(typing, name, py::none());
            if (!cls.is_none()) classes.append(cls);
        }
    }
    py::object accessors = vb::import("pandas.core.indexes.accessors");
    for (const char* name : {"DatetimeProperties", "TimedeltaProperties", "PeriodProperties"}) {
        py::object cls = vb::getattr(accessors, name, py::none());
        if (!cls.is_none()) classes.append(cls);
    }
    return classes;
}

// How many arguments by position a call of the reading method `method` may
// take on any value: fewer than reach an `out`, `copy` or `inplace` of the
// method in numpy's function of the same name (after the array itself) or in
// any class of pandas that has it.
Py_ssize_t positional_limit(const std::string& method) {
    // the classes and their signatures are the same for the whole process
    static std::map<std::string, Py_ssize_t> limits;
    auto known = limits.find(method);
    if (known != limits.end()) return known->second;
    Py_ssize_t limit = PY_SSIZE_T_MAX;
    py::object same = vb::getattr(vb::import("numpy"), method.c_str(), py::none());
    if (!same.is_none() && vb::callable(same) && !PyType_Check(same.ptr())) {
        if (vb::isinstance(same, vb::attr("numpy", "ufunc"))) {
            limit = py::cast<Py_ssize_t>(same.attr("nin")) - 1;
        } else {
            for (const char* parameter : kWritingParameters) {
                Py_ssize_t position = parameter_position(same, parameter);
                if (position == -2) {
                    if (!kWithoutOut.count(method)) limit = 0;
                } else if (position >= 0) {
                    limit = std::min(limit, position - 1);
                }
            }
        }
    }
    for (py::handle cls : method_classes()) {
        py::object function = vb::getattr(cls, method.c_str(), py::none());
        if (function.is_none() || !vb::callable(function)) continue;
        for (const char* parameter : kWritingParameters) {
            Py_ssize_t position = parameter_position(function, parameter, true);
            // the position counts the object itself
            if (position >= 1) limit = std::min(limit, position - 1);
        }
    }
    limits[method] = std::max<Py_ssize_t>(limit, 0);
    return limits[method];
}

struct CodeReader {
    py::object ast;
    py::object symbols;
    py::object builtins;
    bool copy_on_write;
    std::set<std::string> frames;   // names bound to a DataFrame of the step
    std::set<std::string> series;   // names bound to a column (or columns) of such a frame
    std::set<std::string> labels;   // names bound to a column label (loops over literal labels)
    std::set<std::string> lambdas;  // names bound to a lambda of the code
    std::set<std::string> bound;    // names that the code binds anywhere
    std::map<std::string, std::string> modules;  // names of pandas and numpy -> the module
    std::map<std::string, py::object> builtin_names;  // from builtins import len as len_1

    bool is(py::handle node, const char* cls) const { return vb::isinstance(node, ast.attr(cls)); }
    static std::string id(py::handle name) { return vb::s(name.attr("id")); }

    // The object a name stands for before the code runs (namespace, then builtins).
    py::object lookup(const std::string& name) const {
        if (builtin_names.count(name)) return builtin_names.at(name);
        py::str key(name);
        py::dict ns = py::reinterpret_borrow<py::dict>(symbols);
        if (ns.contains(key)) return ns[key];
        return vb::getattr(builtins, name.c_str(), py::none());
    }

    bool is_pure_builtin(py::handle obj) const {
        for (const std::string& name : kPureBuiltins)
            if (vb::is(obj, vb::getattr(builtins, name.c_str(), py::none()))) return true;
        return false;
    }

    bool is_library_module(py::handle obj) const {
        if (!vb::isinstance(obj, vb::attr("types", "ModuleType"))) return false;
        std::string name = vb::s(vb::getattr(obj, "__name__", py::str("")));
        std::string root = name.substr(0, name.find('.'));
        return root == "pandas" || root == "numpy";
    }

    // A name bound to a frame of the step or to its columns: pandas copies
    // their arrays before a write through them with copy-on-write.
    bool is_own_pandas_name(py::handle node) const {
        return is(node, "Name") && (frames.count(id(node)) || series.count(id(node)));
    }

    bool is_own_frame_name(py::handle node) const { return is(node, "Name") && frames.count(id(node)); }

    // A column label of the frame: a text, a name bound to literal labels, or
    // texts and such names joined.
    bool is_label(py::handle node) const {
        if (is(node, "Constant")) return PyUnicode_Check(node.attr("value").ptr());
        if (is(node, "Name")) return labels.count(id(node)) > 0;
        if (is(node, "JoinedStr")) return true;
        if (is(node, "BinOp") && is(node.attr("op"), "Add"))
            return is_label(node.attr("left")) && is_label(node.attr("right"));
        return false;
    }

    bool is_labels_key(py::handle node) const {
        if (is_label(node)) return true;
        if (!is(node, "List")) return false;
        for (py::handle element : node.attr("elts"))
            if (!is_label(element)) return false;
        return true;
    }

    // The library module that a name stands for: pd and np as the code
    // imported them, or a module of pandas or numpy in the namespace.
    py::object module_of(const std::string& name) const {
        if (modules.count(name)) return vb::import(modules.at(name).c_str());
        if (bound.count(name) || frames.count(name) || series.count(name) || labels.count(name)) return py::none();
        py::object obj = lookup(name);
        return is_library_module(obj) ? obj : py::none();
    }

    // The object of pandas or numpy that an attribute chain from a library
    // module names (np.random.shuffle), else None, and its dotted name;
    // `known` says whether the chain starts at a library module at all.
    py::object library_object(py::handle node, bool& known, std::vector<std::string>& path) const {
        path.clear();
        py::object root = py::reinterpret_borrow<py::object>(node);
        while (is(root, "Attribute")) {
            path.insert(path.begin(), vb::s(root.attr("attr")));
            root = root.attr("value");
        }
        known = false;
        if (!is(root, "Name") || path.empty()) return py::none();
        py::object target = module_of(id(root));
        if (target.is_none()) return py::none();
        known = true;
        path.insert(path.begin(), vb::s(target.attr("__name__")));
        for (size_t i = 1; i < path.size(); ++i) {
            target = vb::getattr(target, path[i].c_str(), py::none());
            if (target.is_none()) return py::none();
        }
        return target;
    }

    // A library object that the code may call: a class of pandas or numpy, a
    // ufunc itself, a function named in kLibraryFunctions or under a module
    // of kLibraryModules, or a constructor of kAlternateConstructors.
    bool is_named_library_callable(py::handle target, const std::vector<std::string>& path) const {
        if (target.is_none()) return false;
        if (PyType_Check(target.ptr()) || vb::isinstance(target, vb::attr("numpy", "ufunc"))) return true;
        std::string dotted;
        for (size_t i = 0; i < path.size(); ++i) dotted += (i ? "." : "") + path[i];
        if (kLibraryFunctions.count(dotted)) return true;
        for (const std::string& prefix : kLibraryModules)
            if (dotted.compare(0, prefix.size(), prefix) == 0) return true;
        if (path.size() >= 3 && kAlternateConstructors.count(path.back())) {
            // pd.DataFrame.from_dict: the object before it is a class
            py::object owner = vb::import(path[0].c_str());
            for (size_t i = 1; i + 1 < path.size() && !owner.is_none(); ++i)
                owner = vb::getattr(owner, path[i].c_str(), py::none());
            return !owner.is_none() && PyType_Check(owner.ptr());
        }
        return false;
    }

    // A library object passed as a value (to pipe, apply, agg, map): one that
    // takes `out`, `copy` or `overwrite_input` may get them from the other
    // arguments.
    static bool takes_a_writing_parameter(py::handle target) {
        if (vb::isinstance(target, vb::attr("numpy", "ufunc"))) return true;
        // a type (np.float32, pd.Timestamp) makes a value of its own
        if (!vb::callable(target) || PyType_Check(target.ptr())) return false;
        for (const char* parameter : kWritingParameters) {
            Py_ssize_t position = parameter_position(target, parameter);
            if (position == -2) {
                std::string name = vb::s(vb::getattr(target, "__name__", py::str("")));
                return !kWithoutOut.count(name);
            }
            if (position >= 0) return true;
        }
        return false;
    }

    // agg(total=('a', 'sum')), agg(total='sum'): without a function agg
    // takes its keywords as the labels of what it makes, each from a method
    // of pandas named by a text (which gets no argument).
    bool is_named_aggregation(py::handle call, const std::string& method) const {
        if ((method != "agg" && method != "aggregate") || py::len(call.attr("args")) > 0) return false;
        for (py::handle keyword : call.attr("keywords")) {
            py::object arg = keyword.attr("arg");
            if (arg.is_none() || vb::s(arg) == "func") return false;
            py::object value = keyword.attr("value");
            if (is(value, "Tuple") && py::len(value.attr("elts")) == 2) value = value.attr("elts")[py::int_(1)];
            if (!is(value, "Constant") || !PyUnicode_Check(value.attr("value").ptr())) return false;
        }
        return true;
    }

    // The keywords of a call: those of kReadingKeywords, `copy` only True (or
    // None), and `inplace` only False, or True on the step's own frames and
    // columns with copy-on-write. A builtin of kPureBuiltins writes through
    // none of its keywords, and those of `assign` (`**mapping` too) and of a
    // named aggregation are labels. (The values are read as every
    // expression is.)
    bool keywords_read_only(py::handle call, bool own_receiver) const {
        py::object func = call.attr("func");
        std::string method = is(func, "Attribute") ? vb::s(func.attr("attr")) : "";
        bool names = method == "assign" || is_named_aggregation(call, method) ||
                     (is(func, "Name") && !bound.count(id(func)) && is_pure_builtin(lookup(id(func))));
        for (py::handle keyword : call.attr("keywords")) {
            py::object arg = keyword.attr("arg");
            if (arg.is_none()) {
                if (method != "assign") return false;
                continue;
            }
            std::string name = vb::s(arg);
            py::object value = keyword.attr("value");
            bool constant = is(value, "Constant");
            if (name == "copy") {
                if (!(constant && (value.attr("value").is_none() || value.attr("value").ptr() == Py_True)))
                    return false;
            } else if (name == "inplace") {
                if (!constant) return false;
                if (value.attr("value").ptr() != Py_False && !(copy_on_write && own_receiver)) return false;
            } else if (!names && !kReadingKeywords.count(name)) {
                return false;
            }
        }
        for (py::handle arg : call.attr("args"))
            if (is(arg, "Starred")) return false;
        return true;
    }

    // A name that pandas looks up as a function where it takes one by text:
    // a reading method.
    static bool is_reading_name(const std::string& name) {
        return !name.empty() && name[0] != '_' && kReadingMethods.count(name) > 0;
    }

    // A value of the user's given where pandas takes a function: a text is
    // the function of that name, called with the arguments handed on
    // (`extra`), known only where it reads and gets none; lists, tuples and
    // dicts (but those that a method takes as a mapping) hold such texts.
    // Other values are checked as every name is (a function of the user's
    // is not plain data).
    bool function_value_reads(py::handle value, bool extra, bool mapping, int depth) const {
        if (depth > 3) return false;
        PyObject* p = value.ptr();
        if (PyUnicode_Check(p)) return !extra && is_reading_name(vb::s(value));
        if (PyList_Check(p) || PyTuple_Check(p)) {
            for (py::handle item : value)
                if (!function_value_reads(item, extra, false, depth + 1)) return false;
            return true;
        }
        if (PyDict_Check(p) && !mapping) {
            for (auto item : py::reinterpret_borrow<py::dict>(value))
                if (!function_value_reads(item.second, extra, false, depth + 1)) return false;
        }
        return true;
    }

    // The node where pandas takes a function: a text, a list, tuple or dict
    // of them, a lambda, a function of pandas or numpy, a method of a builtin
    // type (str.upper), or a name of these; anything else may stand for a
    // text that names any method. `mapping`: map, which takes a mapping too,
    // and (as pipe) calls a text as it is, which fails.
    bool function_node_reads(py::handle node, bool extra, bool mapping) const {
        if (mapping && !is(node, "Constant") && !is(node, "Name") && !is(node, "List") && !is(node, "Tuple"))
            return true;
        if (is(node, "Constant")) {
            py::object value = node.attr("value");
            return !PyUnicode_Check(value.ptr()) || (!extra && is_reading_name(vb::s(value)));
        }
        if (is(node, "List") || is(node, "Tuple")) {
            for (py::handle element : node.attr("elts"))
                if (!function_node_reads(element, extra, false)) return false;
            return true;
        }
        if (is(node, "Dict")) {
            if (mapping) return true;
            for (py::handle key : node.attr("keys"))
                if (key.is_none()) return false;  // {**other}
            for (py::handle element : node.attr("values"))
                if (!function_node_reads(element, extra, false)) return false;
            return true;
        }
        if (is(node, "Lambda")) return true;
        if (is(node, "Name")) {
            std::string name = id(node);
            if (lambdas.count(name) || frames.count(name) || series.count(name) || modules.count(name)) return true;
            if (bound.count(name) || labels.count(name)) return false;
            return function_value_reads(lookup(name), extra, mapping, 0);
        }
        if (is(node, "Attribute")) {
            bool known = false;
            std::vector<std::string> path;
            library_object(node, known, path);
            py::object root = node.attr("value");
            return known || (is(root, "Name") && !bound.count(id(root)) && PyType_Check(lookup(id(root)).ptr()) &&
                             is_pure_builtin(lookup(id(root))));
        }
        return false;
    }

    // A call of a method that takes a function: every function it is given
    // by text reads, and gets no argument handed on (by position, by `args`
    // or by a keyword that the method does not keep).
    bool functions_passed_read(py::handle call, const std::string& method) const {
        bool mapping = method == "map" || method == "pipe";
        py::list args = call.attr("args");
        if (is_named_aggregation(call, method)) {
            // agg(total=('a', 'sum')): each keyword a label and a function
            for (py::handle keyword : call.attr("keywords")) {
                py::object value = keyword.attr("value");
                if (is(value, "Tuple")) value = value.attr("elts")[py::int_(1)];
                if (!function_node_reads(value, false, false)) return false;
            }
            return true;
        }
        std::vector<py::object> functions;
        Py_ssize_t handed_on = py::len(args);
        if (handed_on > 0) {
            functions.push_back(args[0]);
            --handed_on;
        }
        bool extra = handed_on > 0;
        for (py::handle keyword : call.attr("keywords")) {
            py::object arg = keyword.attr("arg");
            if (arg.is_none()) {
                extra = true;
                continue;
            }
            std::string name = vb::s(arg);
            if (name == "func" || name == "arg") {
                functions.push_back(keyword.attr("value"));
                extra = extra || py::len(args) > 0;
            } else if (!kFunctionMethodKeywords.count(name)) {
                extra = true;
            }
        }
        for (const py::object& function : functions)
            if (!function_node_reads(function, extra, mapping)) return false;
        return true;
    }

    // The aggregating function of pivot_table, crosstab and NamedAgg (its
    // `aggfunc`, by keyword or by position), called with each group alone.
    bool aggregating_functions_read(py::handle call) const {
        for (py::handle keyword : call.attr("keywords")) {
            py::object arg = keyword.attr("arg");
            if (!arg.is_none() && vb::s(arg) == "aggfunc" && !function_node_reads(keyword.attr("value"), false, false))
                return false;
        }
        py::object func = call.attr("func");
        if (!is(func, "Attribute")) return true;
        bool known = false;
        std::vector<std::string> path;
        library_object(func, known, path);
        std::string name = vb::s(func.attr("attr"));
        if (known) {
            name.clear();
            for (size_t i = 0; i < path.size(); ++i) name += (i ? "." : "") + path[i];
        }
        auto position = kAggfuncPositions.find(name);
        if (position == kAggfuncPositions.end()) return true;
        py::list args = call.attr("args");
        if (py::len(args) <= position->second) return true;
        return function_node_reads(args[position->second], false, false);
    }

    // The expression text of eval or query (its first argument: a text, or a
    // name of the user's that holds one), read as pandas reads it: a name is
    // a column of the frame, `@name` a name of the code, and a call by name
    // numpy's function (sin, log, ...), which pandas calls with what the
    // expression gives it. The expression only reads where what it calls
    // and the names it reads do, as the code's own expressions.
    bool expression_text_reads_only(py::handle call) const {
        py::list args = call.attr("args");
        if (py::len(args) == 0) return false;
        // a keyword of pandas' own (level, local_dict, resolvers) changes
        // where `@name` is looked up
        for (py::handle keyword : call.attr("keywords"))
            if (keyword.attr("arg").is_none() || vb::s(keyword.attr("arg")) != "inplace") return false;
        py::object expression = args[0];
        py::object text;
        if (is(expression, "Constant")) {
            text = expression.attr("value");
        } else if (is(expression, "Name") && !bound.count(id(expression)) && !frames.count(id(expression)) &&
                   !series.count(id(expression)) && !labels.count(id(expression))) {
            text = lookup(id(expression));
        } else {
            return false;
        }
        if (!PyUnicode_Check(text.ptr())) return false;
        py::object re = vb::import("re");
        // a name in backticks is a column; `@name` a name of the code
        text = re.attr("sub")("`[^`]*`", kExpressionColumn, text);
        text = re.attr("sub")("@\\s*([A-Za-z_][A-Za-z_0-9]*)", std::string(kExpressionLocal) + "\\1", text);
        if (vb::s(text).find('@') != std::string::npos) return false;
        py::list lines;
        for (py::handle line : text.attr("splitlines")()) lines.append(line.attr("strip")());
        py::object tree;
        try {
            tree = ast.attr("parse")(py::str("\n").attr("join")(lines));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_SyntaxError) && !e.matches(PyExc_ValueError)) throw;
            return false;
        }
        const std::string local = kExpressionLocal;
        // numpy's functions called by name
        for (py::handle node : ast.attr("walk")(tree)) {
            if (!is(node, "Call") || !is(node.attr("func"), "Name")) continue;
            std::string name = id(node.attr("func"));
            if (!kExpressionFunctions.count(name)) continue;
            py::object numpy = ast.attr("Name")("id"_a = kExpressionNumpy, "ctx"_a = ast.attr("Load")());
            node.attr("func") = ast.attr("Attribute")("value"_a = numpy, "attr"_a = name, "ctx"_a = ast.attr("Load")());
        }
        for (py::handle node : ast.attr("walk")(tree)) {
            if (!is(node, "Name")) continue;
            std::string name = id(node);
            if (name == kExpressionNumpy) continue;
            if (name.compare(0, local.size(), local) == 0) {
                name = name.substr(local.size());
                if (name.compare(0, 12, "__expression") == 0) return false;
                node.attr("id") = py::str(name);
            } else {
                node.attr("id") = py::str(kExpressionColumn);
            }
        }
        CodeReader reader(*this);
        reader.series.insert(kExpressionColumn);
        reader.modules[kExpressionNumpy] = "numpy";
        for (py::handle statement : tree.attr("body")) {
            // `name = expression` binds a column of the frame that eval makes
            if (is(statement, "Assign") && py::len(statement.attr("targets")) == 1 &&
                is(statement.attr("targets")[py::int_(0)], "Name")) {
                if (!reader.expression_reads_only(statement.attr("value"))) return false;
            } else if (!is(statement, "Expr") || !reader.expression_reads_only(statement.attr("value"))) {
                return false;
            }
        }
        return true;
    }

    // `passed` gets the nodes that stand for a function the call calls: its
    // own function, and a library function passed alone (df.apply(np.sqrt)).
    bool call_reads_only(py::handle call, std::set<PyObject*>& passed) const {
        py::object func = call.attr("func");
        passed.insert(func.ptr());
        bool own_receiver = is(func, "Attribute") && is_own_pandas_name(func.attr("value"));
        if (!keywords_read_only(call, own_receiver)) return false;
        if (!aggregating_functions_read(call)) return false;
        Py_ssize_t positional = py::len(call.attr("args"));
        Py_ssize_t others = 0;  // arguments beside a library function passed as a value
        for (py::handle keyword : call.attr("keywords"))
            if (!keyword.attr("arg").is_none() && vb::s(keyword.attr("arg")) == "args") ++others;
        // np.nan_to_num passed to pipe with copy=False, np.add with an out array
        others += positional - 1;
        std::vector<std::string> path;
        for (py::handle arg : call.attr("args")) {
            bool known = false;
            py::object target = library_object(arg, known, path);
            if (!known) continue;
            if (vb::callable(target) && !is_named_library_callable(target, path)) return false;
            if (target.is_none() || (others > 0 && takes_a_writing_parameter(target))) return false;
            passed.insert(arg.ptr());
        }
        if (is(func, "Name")) {
            std::string name = id(func);
            if (bound.count(name)) return false;  // a callable the code made: unknown
            return is_pure_builtin(lookup(name));
        }
        if (!is(func, "Attribute")) return false;
        std::string method = vb::s(func.attr("attr"));
        bool known = false;
        py::object target = library_object(func, known, path);
        if (known) {
            if (!is_named_library_callable(target, path)) return false;
            return !function_writes(target, positional, 0, method);
        }
        // a method of a value of the code or of the user's data (the names at
        // its root are checked as every name is)
        if (kFrameBindingMethods.count(method) && is_own_frame_name(func.attr("value"))) return true;
        if (!kReadingMethods.count(method)) return false;
        if (kFunctionTakingMethods.count(method) && !functions_passed_read(call, method)) return false;
        if ((method == "eval" || method == "query") && !expression_text_reads_only(call)) return false;
        return positional <= positional_limit(method);
    }

    // Plain data of the user's: numbers, texts, frames, arrays and other
    // objects of pandas and numpy, and lists, tuples, sets and dicts of them
    // (a few thousand entries at most). Not a function, a module of their
    // own, nor an object of a class of theirs, whose methods may do anything.
    bool is_data(py::handle obj, int depth, long& budget) const {
        if (--budget < 0 || depth > 3) return false;
        PyObject* p = obj.ptr();
        if (obj.is_none() || PyBool_Check(p) || PyLong_CheckExact(p) || PyFloat_CheckExact(p) ||
            PyComplex_CheckExact(p) || PyUnicode_CheckExact(p) || PyBytes_CheckExact(p))
            return true;
        if (PyList_CheckExact(p) || PyTuple_CheckExact(p) || PySet_CheckExact(p) || PyFrozenSet_CheckExact(p)) {
            for (py::handle item : obj)
                if (!is_data(item, depth + 1, budget)) return false;
            return true;
        }
        if (PyDict_CheckExact(p)) {
            for (auto item : py::reinterpret_borrow<py::dict>(obj))
                if (!is_data(item.first, depth + 1, budget) || !is_data(item.second, depth + 1, budget))
                    return false;
            return true;
        }
        if (vb::callable(obj) || vb::isinstance(obj, vb::attr("types", "ModuleType"))) return false;
        std::string module = vb::s(vb::getattr(py::type::of(obj), "__module__", py::str("")));
        std::string root = module.substr(0, module.find('.'));
        return root == "pandas" || root == "numpy" || root == "datetime" || root == "decimal";
    }

    // An attribute read as a value (not called): data of kDataAttributes, a
    // constant, class or named function of pandas and numpy (one that takes
    // `out` or `copy` only where a call passes it alone), or a reading
    // method that no argument by position makes write.
    bool attribute_reads_only(py::handle node, const std::set<PyObject*>& passed) const {
        std::string attr = vb::s(node.attr("attr"));
        if (!attr.empty() && attr[0] == '_') return false;
        if (passed.count(node.ptr())) return true;
        bool known = false;
        std::vector<std::string> path;
        py::object target = library_object(node, known, path);
        if (known) {
            if (target.is_none()) return false;
            if (!vb::callable(target) || vb::isinstance(target, vb::attr("types", "ModuleType"))) return true;
            return is_named_library_callable(target, path) && !takes_a_writing_parameter(target);
        }
        if (kDataAttributes.count(attr)) return true;
        return kReadingMethods.count(attr) && positional_limit(attr) == PY_SSIZE_T_MAX;
    }

    // An expression that writes into no array: every node of it is checked.
    bool expression_reads_only(py::handle expression) const {
        // (the walk meets a call before its function and arguments)
        std::set<PyObject*> passed;
        py::list nodes = ast.attr("walk")(expression);
        for (py::handle node : nodes) {
            if (is(node, "Attribute")) {
                if (!attribute_reads_only(node, passed)) return false;
            } else if (is(node, "Call")) {
                if (!call_reads_only(node, passed)) return false;
            } else if (is(node, "Name")) {
                std::string name = id(node);
                if (bound.count(name) || frames.count(name) || series.count(name) || labels.count(name) ||
                    modules.count(name))
                    continue;
                // globals(), __builtins__.eval: any name, any function
                if (kNameLookups.count(name)) return false;
                py::object obj = lookup(name);
                if (is_pure_builtin(obj) || is_library_module(obj)) continue;
                // a function of the user's, or an object whose attributes or
                // items may be one, could get the frame's arrays (apply, pipe)
                long budget = 10000;
                if (!is_data(obj, 0, budget)) return false;
            } else if (is(node, "Await") || is(node, "Yield") || is(node, "YieldFrom")) {
                return false;
            }
        }
        return true;
    }

    // An item target of the step's own frames and columns, through pandas'
    // indexers (df.loc[...], df['a'][0], s.iloc[0]): copy-on-write copies
    // what the write reaches.
    bool is_own_indexer_target(py::object node) const {
        if (!is(node, "Subscript")) return false;
        node = node.attr("value");
        while (true) {
            if (is(node, "Name")) return is_own_pandas_name(node);
            if (is(node, "Subscript")) {
                node = node.attr("value");
            } else if (is(node, "Attribute") && kIndexers.count(vb::s(node.attr("attr")))) {
                node = node.attr("value");
            } else {
                return false;
            }
        }
    }

    // A key that takes a frame out of a frame: a list of labels, a slice of
    // rows or a truth-value mask (a comparison, its negation or combination,
    // or a test of every value). Any other key may take a column.
    bool is_rows_key(py::handle key) const {
        if (is(key, "List") || is(key, "Slice") || is(key, "Compare")) return true;
        if (is(key, "UnaryOp")) return is(key.attr("op"), "Invert");
        if (is(key, "BinOp"))
            return (is(key.attr("op"), "BitAnd") || is(key.attr("op"), "BitOr")) && is_rows_key(key.attr("left")) &&
                   is_rows_key(key.attr("right"));
        if (is(key, "Call") && is(key.attr("func"), "Attribute"))
            return kMaskMethods.count(vb::s(key.attr("func").attr("attr"))) > 0;
        return false;
    }

    // What a value bound to a name is: a frame of the step (a frame method of
    // one, columns by a list), a column of one, or neither.
    enum class Kind { other, frame, column };

    Kind kind_of(py::handle value) const {
        if (value.is_none()) return Kind::other;
        if (is(value, "Name")) {
            if (frames.count(id(value))) return Kind::frame;
            if (series.count(id(value))) return Kind::column;
            return Kind::other;
        }
        if (is(value, "Subscript")) {
            if (!is_own_frame_name(value.attr("value"))) return Kind::other;
            return is_rows_key(value.attr("slice")) ? Kind::frame : Kind::column;
        }
        if (!is(value, "Call") || !is(value.attr("func"), "Attribute")) return Kind::other;
        py::object func = value.attr("func");
        return is_own_frame_name(func.attr("value")) && kFrameMethods.count(vb::s(func.attr("attr"))) ? Kind::frame
                                                                                                       : Kind::other;
    }

    void bind_name(const std::string& name, Kind kind) {
        labels.erase(name);
        frames.erase(name);
        series.erase(name);
        lambdas.erase(name);
        if (kind == Kind::frame) frames.insert(name);
        if (kind == Kind::column) series.insert(name);
    }

    static void keep_common(std::set<std::string>& names, const std::set<std::string>& others) {
        for (auto it = names.begin(); it != names.end();) it = others.count(*it) ? std::next(it) : names.erase(it);
    }

    bool target_binds_only(py::handle target, py::handle value) {
        if (is(target, "Name")) {
            bind_name(id(target), kind_of(value));
            if (is(value, "Lambda")) lambdas.insert(id(target));
            return true;
        }
        if (is(target, "Tuple") || is(target, "List")) {
            for (py::handle element : target.attr("elts"))
                if (!target_binds_only(element, py::none())) return false;
            return true;
        }
        if (is(target, "Starred")) return target_binds_only(target.attr("value"), py::none());
        if (is(target, "Subscript")) {
            py::object base = target.attr("value");
            // a column of the frame object, bound anew
            if (is_own_frame_name(base) && is_labels_key(target.attr("slice"))) return true;
            return copy_on_write && is_own_indexer_target(py::reinterpret_borrow<py::object>(target)) &&
                   expression_reads_only(target.attr("slice"));
        }
        if (is(target, "Attribute")) {
            std::string attr = vb::s(target.attr("attr"));
            return is_own_frame_name(target.attr("value")) && (attr == "columns" || attr == "index");
        }
        return false;
    }

    bool statement_reads_only(py::handle statement) {
        if (is(statement, "Pass")) return true;
        if (is(statement, "Import")) {
            for (py::handle alias : statement.attr("names")) {
                std::string module = vb::s(alias.attr("name"));
                std::string root = module.substr(0, module.find('.'));
                if (root != "pandas" && root != "numpy") return false;
                py::object as = alias.attr("asname");
                if (as.is_none()) {
                    modules[root] = root;
                } else if (module == root) {
                    modules[vb::s(as)] = root;
                } else {
                    return false;  // import numpy.random as r: a submodule under a name
                }
            }
            return true;
        }
        if (is(statement, "ImportFrom")) {
            // a builtin under a name of its own, beside a frame named like it
            if (statement.attr("module").is_none() || vb::s(statement.attr("module")) != "builtins" ||
                py::cast<long>(statement.attr("level")) != 0)
                return false;
            for (py::handle alias : statement.attr("names")) {
                py::object builtin = vb::getattr(builtins, vb::s(alias.attr("name")).c_str(), py::none());
                if (!is_pure_builtin(builtin)) return false;
                py::object as = alias.attr("asname");
                std::string name = vb::s(as.is_none() ? alias.attr("name") : as);
                if (bound.count(name)) return false;
                builtin_names[name] = builtin;
            }
            return true;
        }
        if (is(statement, "Assign")) {
            py::object value = statement.attr("value");
            if (!expression_reads_only(value)) return false;
            for (py::handle target : statement.attr("targets"))
                if (!target_binds_only(target, value)) return false;
            return true;
        }
        if (is(statement, "AugAssign")) {
            // `x += 1` writes into an array that `x` holds, and into a Series
            // without copy-on-write
            if (!copy_on_write || !expression_reads_only(statement.attr("value"))) return false;
            py::object target = statement.attr("target");
            return is_own_pandas_name(target) || is_own_indexer_target(target);
        }
        if (is(statement, "Expr")) {
            py::object value = statement.attr("value");
            return is(value, "Constant") || expression_reads_only(value);
        }
        if (is(statement, "Delete")) {
            for (py::handle target : statement.attr("targets")) {
                if (is(target, "Name")) {
                    bind_name(id(target), Kind::other);
                    continue;
                }
                if (!(is(target, "Subscript") && is_own_frame_name(target.attr("value")) &&
                      is_labels_key(target.attr("slice"))))
                    return false;
            }
            return true;
        }
        if (is(statement, "For")) {
            if (py::len(statement.attr("orelse")) > 0) return false;
            py::object target = statement.attr("target");
            py::object iter = statement.attr("iter");
            if (!is(target, "Name") || !expression_reads_only(iter)) return false;
            bool literal_labels = is(iter, "List") || is(iter, "Tuple");
            if (literal_labels) {
                for (py::handle element : iter.attr("elts"))
                    if (!is(element, "Constant") || !PyUnicode_Check(element.attr("value").ptr()))
                        literal_labels = false;
            }
            std::string name = id(target);
            // every pass of the body starts from what the pass before left
            // bound, until the names settle; after the loop a name stands for
            // a frame or column only where it did before it too (the loop may
            // not run)
            auto ahead = std::make_tuple(frames, series, labels, lambdas);
            for (int pass = 0; pass < 4; ++pass) {
                auto before = std::make_tuple(frames, series, labels, lambdas);
                bind_name(name, Kind::other);
                if (literal_labels) labels.insert(name);
                for (py::handle inner : statement.attr("body"))
                    if (!statement_reads_only(inner)) return false;
                if (std::make_tuple(frames, series, labels, lambdas) == before) {
                    keep_common(frames, std::get<0>(ahead));
                    keep_common(series, std::get<1>(ahead));
                    keep_common(labels, std::get<2>(ahead));
                    keep_common(lambdas, std::get<3>(ahead));
                    return true;
                }
            }
            return false;
        }
        return false;
    }

    // Every name the code binds: assignment and loop targets, names of
    // comprehensions and lambdas.
    void collect_bound(py::handle tree) {
        for (py::handle node : ast.attr("walk")(tree)) {
            if (is(node, "Name") && is(node.attr("ctx"), "Store")) bound.insert(id(node));
            if (is(node, "arg")) bound.insert(vb::s(node.attr("arg")));
        }
    }
};

bool code_only_reads(py::object code, py::object old_df_name, py::object symbols, bool copy_on_write) {
    CodeReader reader;
    reader.ast = vb::import("ast");
    reader.symbols = symbols;
    reader.builtins = vb::import("builtins");
    reader.copy_on_write = copy_on_write;
    py::object tree;
    try {
        tree = reader.ast.attr("parse")(code);
    } catch (py::error_already_set&) {
        return false;
    }
    reader.collect_bound(tree);
    reader.frames.insert(vb::s(old_df_name));
    for (const char* module : {"pd", "np"}) {
        py::object obj = reader.lookup(module);
        if (reader.is_library_module(obj)) reader.modules[module] = vb::s(obj.attr("__name__"));
    }
    // a name that the code binds is no longer the module it was
    for (const std::string& name : reader.bound) reader.modules.erase(name);
    for (py::handle statement : tree.attr("body"))
        if (!reader.statement_reads_only(statement)) return false;
    return true;
}

// The labels of the input frame's columns that `code` can reach, where it
// reads the frame `old_df_name` only by literal labels (`df['a']`,
// `df[['a', 'b']]`) and binds columns of it; None where it may reach the
// frame itself (passes it, calls its methods, takes it by a label it makes).
py::object columns_reached(py::object code, py::object old_df_name) {
    py::object ast = vb::import("ast");
    py::object tree;
    try {
        tree = ast.attr("parse")(code);
    } catch (py::error_already_set&) {
        return py::none();
    }
    std::string old = vb::s(old_df_name);
    auto is = [&](py::handle node, const char* cls) { return vb::isinstance(node, ast.attr(cls)); };
    auto is_old = [&](py::handle node) { return is(node, "Name") && vb::s(node.attr("id")) == old; };
    auto is_text = [&](py::handle node) { return is(node, "Constant") && PyUnicode_Check(node.attr("value").ptr()); };
    py::list labels;
    std::set<PyObject*> read_by_label;
    py::list nodes = ast.attr("walk")(tree);
    for (py::handle node : nodes) {
        if (!is(node, "Subscript") || !is_old(node.attr("value"))) continue;
        py::object key = node.attr("slice");
        if (is_text(key)) {
            labels.append(key.attr("value"));
        } else if (is(key, "List")) {
            for (py::handle element : key.attr("elts")) {
                if (!is_text(element)) return py::none();
                labels.append(element.attr("value"));
            }
        } else {
            return py::none();
        }
        read_by_label.insert(node.attr("value").ptr());
    }
    for (py::handle node : nodes)
        if (is_old(node) && is(node.attr("ctx"), "Load") && !read_by_label.count(node.ptr())) return py::none();
    return labels;
}

// pandas 3, or pandas 2 with copy-on-write switched on by the user
bool copy_on_write_is_on() {
    if (std::stoi(vb::s(vb::attr("pandas", "__version__"))) >= 3) return true;
    py::object option = vb::attr("pandas", "get_option")("mode.copy_on_write");
    return option.ptr() == Py_True;
}

// ------------------------------------------------------- detached copies
//
// A copy that holds no array of the object it was made from: pandas' deep
// copy copies a column's values, but a categorical keeps its categories (an
// index over their array), and neither a frame's nor a Series' deep copy
// copies its row index or its column labels (a new index object over the same
// array, with the same cache of values for a range).

py::object detached_index(py::object index);

// A column's values (a NumPy array or an extension array) over buffers of
// their own.
py::object detached_values(py::object values) {
    py::object pd = vb::import("pandas");
    if (vb::isinstance(values, pd.attr("Categorical"))) {
        py::object dtype = pd.attr("CategoricalDtype")(detached_index(values.attr("categories")),
                                                        values.attr("ordered"));
        return pd.attr("Categorical").attr("from_codes")(values.attr("codes").attr("copy")(), "dtype"_a = dtype,
                                                         "validate"_a = false);
    }
    return values.attr("copy")();
}

py::object detached_index(py::object index) {
    py::object pd = vb::import("pandas");
    if (vb::isinstance(index, pd.attr("RangeIndex")))
        return pd.attr("RangeIndex")(index.attr("start"), index.attr("stop"), index.attr("step"),
                                     "name"_a = index.attr("name"));
    if (vb::isinstance(index, pd.attr("MultiIndex"))) {
        py::list levels;
        for (py::handle level : index.attr("levels")) levels.append(detached_index(py::reinterpret_borrow<py::object>(level)));
        py::list codes;
        for (py::handle level_codes : index.attr("codes")) codes.append(level_codes.attr("copy")());
        return pd.attr("MultiIndex")("levels"_a = levels, "codes"_a = codes, "names"_a = index.attr("names"),
                                     "verify_integrity"_a = false);
    }
    return pd.attr("Index")(detached_values(index.attr("_values")), "name"_a = index.attr("name"), "copy"_a = false);
}

// A deep copy of `df` whose columns (categories too), row index and column
// labels hold no array of `df`.
py::object detached_frame(py::object df) {
    py::object own = df.attr("copy")("deep"_a = true);
    py::object categorical = vb::attr("pandas", "CategoricalDtype");
    py::object dtypes = vb::list_copy(df.attr("dtypes"));
    for (Py_ssize_t i = 0; i < vb::size(dtypes); ++i) {
        if (!vb::isinstance(dtypes[py::int_(i)], categorical)) continue;
        py::object column = own.attr("iloc").attr("__getitem__")(py::make_tuple(vb::builtin("slice")(py::none()), i));
        own.attr("isetitem")(i, detached_values(column.attr("array")));
    }
    own.attr("index") = detached_index(df.attr("index"));
    own.attr("columns") = detached_index(df.attr("columns"));
    return own;
}

py::object detached_series(py::object s) {
    py::object pd = vb::import("pandas");
    return pd.attr("Series")(detached_values(s.attr("array")), "index"_a = detached_index(s.attr("index")),
                             "name"_a = s.attr("name"), "copy"_a = false);
}

// A detached copy of a frame, Series, index or array, and of a list, tuple
// or dict that holds one (a few levels down); None for anything else.
py::object detached_object(py::handle obj, int depth, long& budget) {
    if (--budget < 0 || depth > 3) return py::none();
    py::object pd = vb::import("pandas");
    py::object value = py::reinterpret_borrow<py::object>(obj);
    PyObject* p = obj.ptr();
    if (vb::isinstance(value, pd.attr("DataFrame"))) return detached_frame(value);
    if (vb::isinstance(value, pd.attr("Series"))) return detached_series(value);
    if (vb::isinstance(value, pd.attr("Index"))) return detached_index(value);
    if (vb::isinstance(value, vb::attr("numpy", "ndarray")) ||
        vb::isinstance(value, pd.attr("api").attr("extensions").attr("ExtensionArray")))
        return detached_values(value);
    if (PyList_CheckExact(p) || PyTuple_CheckExact(p)) {
        py::list items;
        bool changed = false;
        for (py::handle item : value) {
            py::object copy = detached_object(item, depth + 1, budget);
            changed = changed || !copy.is_none();
            items.append(copy.is_none() ? py::reinterpret_borrow<py::object>(item) : copy);
        }
        if (!changed) return py::none();
        return PyTuple_CheckExact(p) ? py::object(py::tuple(items)) : py::object(items);
    }
    if (PyDict_CheckExact(p)) {
        py::dict items;
        bool changed = false;
        for (auto item : py::reinterpret_borrow<py::dict>(value)) {
            py::object copy = detached_object(item.second, depth + 1, budget);
            changed = changed || !copy.is_none();
            items[item.first] = copy.is_none() ? py::reinterpret_borrow<py::object>(item.second) : copy;
        }
        return changed ? py::object(items) : py::object(py::none());
    }
    return py::none();
}

// The frame that code that may write runs on: with copy-on-write, where it
// reads the frame only by literal labels, a new frame over the input's other
// columns (the code cannot reach them) with copies of those it reads; else a
// detached copy of the whole frame. Its row index and labels are its own.
py::object writing_code_frame(py::object df, py::object code, py::object old_df_name, bool copy_on_write) {
    if (!copy_on_write || !vb::truthy(df.attr("columns").attr("is_unique"))) return detached_frame(df);
    py::object labels = columns_reached(code, old_df_name);
    if (labels.is_none()) return detached_frame(df);
    py::object own = df.attr("copy")("deep"_a = false);
    py::object columns = df.attr("columns");
    for (py::handle label : labels) {
        if (!vb::truthy(columns.attr("__contains__")(label))) continue;
        py::object position = columns.attr("get_loc")(label);
        py::object column = own.attr("iloc").attr("__getitem__")(py::make_tuple(vb::builtin("slice")(py::none()), position));
        own.attr("isetitem")(position, detached_values(column.attr("array")));
    }
    own.attr("index") = detached_index(df.attr("index"));
    own.attr("columns") = detached_index(df.attr("columns"));
    return own;
}

// The frame that `code` runs on under `old_df_name` in the namespace `symbols`.
py::object input_frame(py::object df, py::object code, py::object old_df_name, py::object symbols, bool& reads_only) {
    reads_only = false;
    if (!vb::isinstance(df, vb::attr("pandas", "DataFrame")) || !vb::isinstance(symbols, vb::builtin("dict")))
        return df.attr("copy")();
    bool copy_on_write = copy_on_write_is_on();
    reads_only = code_only_reads(code, old_df_name, symbols, copy_on_write);
    if (reads_only) return df.attr("copy")("deep"_a = false);
    return writing_code_frame(df, code, old_df_name, copy_on_write);
}

// step_input_frame(df, code, old_df_name, symbols): the frame that `code`
// runs on under `old_df_name` in the namespace `symbols`: a new frame over
// the same arrays where the code only reads them, else one that holds none
// of the arrays of `df` the code can reach.
py::object step_input_frame(py::object df, py::object code, py::object old_df_name, py::object symbols) {
    bool reads_only = false;
    return input_frame(df, code, old_df_name, symbols, reads_only);
}

// bind_step_input(symbols, df, code, old_df_name): binds `old_df_name` in
// the namespace copy `symbols` to the frame that `code` runs on; where the
// code is not shown to only read, every frame, Series, index and array of
// the namespace that it names (every one where it looks names up by text),
// and every list, tuple or dict that holds one, becomes a detached copy.
void bind_step_input(py::dict symbols, py::object df, py::object code, py::object old_df_name) {
    bool reads_only = false;
    py::object frame = input_frame(df, code, old_df_name, symbols, reads_only);
    if (!reads_only) {
        py::object ast = vb::import("ast");
        py::set named;
        bool every_name = false;
        // the names an expression text of eval or query reads as `@name`
        // (in a text of the code, or in one of the user's that it names)
        py::object expression_names = vb::attr("re", "compile")("@\\s*([A-Za-z_][A-Za-z_0-9]*)").attr("findall");
        py::list texts;
        try {
            for (py::handle node : ast.attr("walk")(ast.attr("parse")(code))) {
                if (vb::isinstance(node, ast.attr("Constant")) && PyUnicode_Check(node.attr("value").ptr()))
                    texts.append(node.attr("value"));
                if (!vb::isinstance(node, ast.attr("Name"))) continue;
                py::object name = node.attr("id");
                if (kNameLookups.count(vb::s(name))) every_name = true;
                named.add(name);
                if (symbols.contains(name) && PyUnicode_Check(symbols[name].ptr())) texts.append(symbols[name]);
            }
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_SyntaxError)) throw;
        }
        for (py::handle text : texts)
            for (py::handle name : expression_names(text)) named.add(name);
        for (py::handle name : vb::list_copy(symbols.attr("keys")())) {
            if (!every_name && !named.contains(name)) continue;
            if (vb::eq(name, old_df_name)) continue;
            long budget = 10000;
            py::object copy = detached_object(symbols[name], 0, budget);
            if (!copy.is_none()) symbols[name] = copy;
        }
    }
    symbols[old_df_name] = frame;
}

}  // namespace

void define_step_input(py::module_& m) {
    m.def("step_input_frame", &step_input_frame, py::arg("df"), py::arg("code"), py::arg("old_df_name"),
          py::arg("symbols"),
          "The frame that a step's code runs on under the input frame's name: a new frame over the same\n"
          "arrays when the code only reads them (it binds columns, labels and names, calls what reads), else\n"
          "a frame over arrays of its own (its row index and column labels too).");
    m.def("bind_step_input", &bind_step_input, py::arg("symbols"), py::arg("df"), py::arg("code"),
          py::arg("old_df_name"),
          "Bind the input frame's name in the namespace copy `symbols` to the frame that the step's code runs\n"
          "on (step_input_frame); where the code may write, the frames, Series, indexes and arrays of the\n"
          "namespace that it names become copies of their own too.");
}

}  // namespace panelry
