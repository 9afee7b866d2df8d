// Normalisation of frames into the tidy form: a DataFrame with a flat column
// index of unique string labels and an unnamed integer row index.  Once for
// the initial frame (recording flags), and once per executed step (changing
// the step's result record).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <pybind11/numpy.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "framekeeper.hpp"
#include "released_gil.hpp"

namespace fk {

namespace {

py::object pd() { return G("pd"); }

py::object placeholder_old() { return G("DF_OLD"); }
py::object placeholder_new() { return G("DF_NEW"); }

bool is_series(py::handle obj) { return vb::isinstance(obj, pd().attr("Series")); }

bool has_multiindex_columns(py::handle df) {
    return vb::isinstance(df.attr("columns"), pd().attr("MultiIndex"));
}

// The value of a string label as a plain str (a subclass such as numpy's
// str_ would otherwise show up as np.str_('...') in generated code).
py::object plain_str(py::handle label) {
    if (PyUnicode_Check(label.ptr())) {
        PyObject* s = PyUnicode_FromObject(label.ptr());
        if (!s) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(s);
    }
    return vb::str(label);
}

// A list literal of labels, e.g. ['a', 'a_2'], made of plain str literals.
py::object list_literal(py::handle labels) {
    py::list plain;
    for (py::handle label : labels) plain.append(plain_str(label));
    return vb::repr(plain);
}

// Labels of a column MultiIndex joined level by level with "_".
py::list flattened_labels(py::handle columns) {
    py::list labels;
    py::str sep("_");
    for (py::handle tuple : columns.attr("ravel")()) {
        py::list parts;
        for (py::handle value : tuple) parts.append(vb::str(value));
        labels.append(sep.attr("join")(parts));
    }
    return labels;
}

py::list stringified_labels(py::handle columns) {
    py::list labels;
    for (py::handle label : columns) {
        if (PyUnicode_Check(label.ptr())) {
            labels.append(label);
        } else {
            labels.append(vb::str(label));
        }
    }
    return labels;
}

// A new frame over the same column arrays (pandas 2 copies them in `copy()`
// without copy-on-write): labels and the row index of the new frame can be
// set without touching the frame it was made from.
py::object shallow_copy(py::handle df) { return df.attr("copy")("deep"_a = false); }

int pandas_major() { return std::stoi(vb::s(pd().attr("__version__"))); }

// ------------------------------------------------- columns of their own ---
//
// Without copy-on-write (pandas 2 by default) a write through one frame
// reaches every frame that holds the same array.  The frames of the history
// are handed to the user (the live export binds them in the namespace), so
// there each step's frame holds arrays of its own, as pandas 2's own
// `assign`, `astype` or `drop` would give it.  Arrays are told apart by the
// object that owns their memory: a view's base, followed to its end; an
// extension array by itself (a write may replace what it holds) and by the
// NumPy arrays it keeps.

void add_owners(py::handle values, py::set& owners, int depth = 0) {
    if (depth > 3 || values.is_none()) return;
    py::object ndarray = vb::attr("numpy", "ndarray");
    if (vb::isinstance(values, ndarray)) {
        py::object owner = py::reinterpret_borrow<py::object>(values);
        while (vb::isinstance(owner, ndarray)) {
            py::object base = owner.attr("base");
            if (base.is_none()) break;
            owner = base;
        }
        owners.add(py::int_(reinterpret_cast<std::uintptr_t>(owner.ptr())));
        return;
    }
    if (!vb::isinstance(values, pd().attr("api").attr("extensions").attr("ExtensionArray"))) return;
    owners.add(py::int_(reinterpret_cast<std::uintptr_t>(values.ptr())));
    // values that pyarrow holds cannot be written into (and pandas 2 warns
    // that its text array's `_data` is deprecated)
    if (py::hasattr(values, "_pa_array")) return;
    for (const char* part : {"_ndarray", "_data", "_mask", "_codes", "_left", "_right", "_sparse_values"}) {
        py::object held = vb::getattr(values, part, py::none());
        if (!held.is_none() && !held.is(values)) add_owners(held, owners, depth + 1);
    }
}

void add_frame_owners(py::handle frame, py::set& owners) {
    if (!vb::isinstance(frame, py::make_tuple(pd().attr("DataFrame"), pd().attr("Series")))) return;
    py::object manager = frame.attr("_mgr");
    py::object blocks = vb::getattr(manager, "blocks", py::none());
    if (blocks.is_none()) {
        for (py::handle array : vb::getattr(manager, "arrays", py::list())) add_owners(array, owners);
        return;
    }
    for (py::handle block : blocks) add_owners(block.attr("values"), owners);
}

// A deep copy of `block`, whose NumPy values keep their memory layout: a
// frame over a 2-D array holds its transpose, and pandas' own block copy
// writes that in C order, a transposing copy several times slower than the
// copy.
py::object block_copy(py::handle block) {
    py::object values = block.attr("values");
    if (vb::isinstance(values, vb::attr("numpy", "ndarray")) && py::hasattr(block, "make_block_same_class"))
        return block.attr("make_block_same_class")(values.attr("copy")("order"_a = "K"));
    return block.attr("copy")("deep"_a = true);
}

// `df` with a copy of each block that holds an array of `others` (of every
// block where `others` is null); the blocks of its own (the step's new
// columns) stay as they are, and the blocks are not merged (a deep `copy()`
// consolidates them, which costs pandas 2 several times the copy once a step
// added a column).  The new frame's axes are a list of its own, so that
// setting its labels leaves `df` as it is.
py::object with_blocks_of_its_own(py::object df, const py::set* others) {
    py::object manager = df.attr("_mgr");
    py::object blocks = vb::getattr(manager, "blocks", py::none());
    if (blocks.is_none() || !py::hasattr(manager, "from_blocks") || !py::hasattr(df, "_constructor_from_mgr"))
        return df.attr("copy")();
    py::list kept;
    for (py::handle block : blocks) {
        bool shared = others == nullptr;
        if (!shared) {
            py::set owners;
            add_owners(block.attr("values"), owners);
            for (py::handle owner : owners) shared = shared || others->contains(owner);
        }
        kept.append(shared ? block_copy(block) : py::reinterpret_borrow<py::object>(block));
    }
    py::object copied = manager.attr("from_blocks")(py::tuple(kept), py::list(manager.attr("axes")));
    py::object frame = df.attr("_constructor_from_mgr")(copied, "axes"_a = copied.attr("axes"));
    return frame.attr("__finalize__")(df);
}

// The owners of the arrays that the objects of the user's namespace hold:
// frames, Series, indexes and arrays, also those kept in lists, tuples, dicts
// and attributes of their objects (a few thousand objects at most).
void add_held_owners(py::handle obj, py::set& owners, int depth, long& budget) {
    if (--budget < 0 || depth > 2) return;
    PyObject* p = obj.ptr();
    if (obj.is_none() || PyUnicode_Check(p) || PyLong_Check(p) || PyFloat_Check(p) || PyBytes_Check(p) ||
        PyType_Check(p) || PyCallable_Check(p) || vb::isinstance(obj, vb::attr("types", "ModuleType")))
        return;
    if (vb::isinstance(obj, py::make_tuple(pd().attr("DataFrame"), pd().attr("Series")))) {
        add_frame_owners(obj, owners);
        return;
    }
    if (vb::isinstance(obj, pd().attr("Index"))) {
        // a range and a MultiIndex hold no array of values (pandas would make one)
        if (!vb::isinstance(obj, py::make_tuple(pd().attr("RangeIndex"), pd().attr("MultiIndex"))))
            add_owners(obj.attr("_values"), owners);
        return;
    }
    if (vb::isinstance(obj, vb::attr("numpy", "ndarray")) ||
        vb::isinstance(obj, pd().attr("api").attr("extensions").attr("ExtensionArray"))) {
        add_owners(obj, owners);
        return;
    }
    if (PyList_Check(p) || PyTuple_Check(p) || PyAnySet_Check(p)) {
        for (py::handle item : obj) {
            if (budget < 0) return;
            add_held_owners(item, owners, depth + 1, budget);
        }
        return;
    }
    if (PyDict_Check(p)) {
        for (auto item : py::reinterpret_borrow<py::dict>(obj)) {
            if (budget < 0) return;
            add_held_owners(item.second, owners, depth + 1, budget);
        }
        return;
    }
    py::object attributes = vb::getattr(obj, "__dict__", py::none());
    if (PyDict_Check(attributes.ptr())) add_held_owners(attributes, owners, depth, budget);
}

// With copy-on-write, the arrays of `result` that an object of the user's
// namespace holds and no frame of the history does (the history shares its
// columns with the frame the user showed by design): pandas guards a write
// through a frame or Series, but not one into the user's NumPy array, nor
// through an extension array's own `__setitem__` (`s.array[0] = 99`), and
// `s.to_frame()`, `pd.DataFrame(values, copy=False)` or pandas 3's
// constructor over an object array take the array as it is.
py::set arrays_the_user_holds(py::object self, py::object result) {
    py::set foreign;
    py::set own;
    add_frame_owners(result, own);
    if (vb::size(own) == 0) return foreign;
    py::object symbols = vb::getattr(self, "symbols", py::none());
    if (!vb::isinstance(symbols, vb::builtin("dict"))) return foreign;
    py::set held;
    long budget = 20000;
    add_held_owners(symbols, held, -1, budget);
    for (py::handle owner : own)
        if (held.contains(owner)) foreign.add(owner);
    if (vb::size(foreign) == 0) return foreign;
    py::set history;
    add_frame_owners(vb::getattr(self, "_original_df", py::none()), history);
    add_frame_owners(vb::getattr(self, "df", py::none()), history);
    for (const char* list : {"transformations", "redo_transformations"}) {
        for (py::handle step : vb::list_copy(vb::getattr(self, list, py::list()))) {
            py::object record = vb::getattr(step, "result", py::none());
            if (vb::isinstance(record, vb::builtin("dict"))) add_frame_owners(record.attr("get")("result_df"), history);
        }
    }
    for (py::handle owner : history) foreign.attr("discard")(owner);
    return foreign;
}

// What the history keeps of the frame or Series that code of the user's
// (custom code, a custom expression, a column formula) handed back: code may
// take arrays from any object of the user's (a frame they keep in a dict, a
// list or an attribute, a NumPy array, `pd.DataFrame(values)` over it), and
// the interface cannot tell those from arrays the code made, while a write of
// the user's into their object must never reach the history.  Without
// copy-on-write every column is copied, block by block (not merged); with it
// a new object over the same columns, where pandas copies a column before a
// write through a frame that shares it, and a copy of each column whose array
// an object of the user's namespace holds (arrays_the_user_holds).  The row index and the column
// labels are copied on both: pandas builds an index over the user's NumPy
// array as it is (`pd.DataFrame(values, index=rows, columns=labels)`), and
// its deep copy copies no axis.
py::object with_arrays_of_its_own(py::object self, py::object result) {
    bool frame = vb::isinstance(result, pd().attr("DataFrame"));
    if (!frame && !is_series(result)) return result;
    py::object own;
    if (copy_on_write_is_on()) {
        py::set foreign = arrays_the_user_holds(self, result);
        if (vb::size(foreign) == 0) {
            own = shallow_copy(result);
        } else if (frame) {
            // the shallow copy's blocks are held by the new frame alone
            own = with_blocks_of_its_own(shallow_copy(result), &foreign);
        } else {
            own = result.attr("copy")();
        }
    } else {
        own = frame ? with_blocks_of_its_own(result, nullptr) : result.attr("copy")();
    }
    own.attr("index") = own.attr("index").attr("copy")("deep"_a = true);
    if (frame) own.attr("columns") = own.attr("columns").attr("copy")("deep"_a = true);
    return own;
}

// The frame that the history records for a step whose code handed back
// `df`: always a frame object of the history's own, never the object that
// the code returned, which the user's namespace, a container of the user's,
// the step's input or an earlier step's record may hold (custom code
// `df = other`, a plugin that returns its input): a write of the user's into
// their object would else change the history.  `made_here` says that the
// per-step normalisation made `df` (a new frame already).  `record` is the
// step's own result record, which is not another frame.
//
// With copy-on-write a new frame over the same columns is enough (pandas
// copies a column before a write into it while another frame holds it).
// Without it a write through one frame reaches every frame that holds the
// same array: where `df` holds an array of another frame that the interface
// or the user keeps (the step's input, a frame of the history, the user's
// frame, a frame of the namespace) it gets a copy of those arrays, as
// pandas 2's `assign` copies the frame; else a new frame over its own arrays.
py::object frame_of_its_own(py::object self, py::object df, py::handle record, bool made_here) {
    if (!vb::isinstance(df, pd().attr("DataFrame"))) return df;
    auto new_frame = [&] { return made_here ? df : shallow_copy(df); };
    if (copy_on_write_is_on()) return new_frame();
    py::set own;
    add_frame_owners(df, own);
    if (vb::size(own) == 0) return new_frame();
    py::set others;
    add_frame_owners(vb::getattr(self, "_original_df", py::none()), others);
    add_frame_owners(vb::getattr(self, "df", py::none()), others);
    for (const char* list : {"transformations", "redo_transformations"}) {
        for (py::handle step : vb::list_copy(vb::getattr(self, list, py::list()))) {
            py::object step_record = vb::getattr(step, "result", py::none());
            if (step_record.is(record) || !vb::isinstance(step_record, vb::builtin("dict"))) continue;
            add_frame_owners(step_record.attr("get")("result_df"), others);
        }
    }
    py::object symbols = vb::getattr(self, "symbols", py::none());
    if (vb::isinstance(symbols, vb::builtin("dict"))) {
        for (py::handle value : vb::list_copy(symbols.attr("values")())) add_frame_owners(value, others);
    }
    bool shares = false;
    for (py::handle owner : own) shares = shares || others.contains(owner);
    if (!shares) return new_frame();
    return with_blocks_of_its_own(df, &others);
}

// reset_index(); when the index name collides with a column (for example an
// index named like a column, or "index" and "level_0" both taken) pandas
// refuses, so the labels are allowed to repeat and duplicate renaming then
// makes them unique.  A frame that forbids repeated labels
// (allows_duplicate_labels=False) is first allowed them.  Returns the frame
// and the code of the call.
std::pair<py::object, const char*> pandas_reset_index_of(py::handle df) {
    try {
        return {df.attr("reset_index")(), ".reset_index()"};
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
    }
    if (vb::truthy(df.attr("flags").attr("allows_duplicate_labels"))) {
        return {df.attr("reset_index")("allow_duplicates"_a = true), ".reset_index(allow_duplicates=True)"};
    }
    py::object allowing = df.attr("set_flags")("allows_duplicate_labels"_a = true);
    return {allowing.attr("reset_index")("allow_duplicates"_a = true),
            ".set_flags(allows_duplicate_labels=True).reset_index(allow_duplicates=True)"};
}

// The row values of level `i` of a MultiIndex, `levels[i][codes[i]]`, as a
// new NumPy array, gathered on several threads without the GIL: what
// pandas' get_level_values makes, at the cost of writing the values.  None
// where pandas must make them: a level of an extension dtype, of objects or
// of an item size other than 1, 2, 4 or 8 bytes, or a missing value (code -1).
template <typename Code, typename Item>
bool gather_rows(const void* codes_data, const void* values_data, void* out_data, size_t begin, size_t end,
                 size_t count) {
    const Code* codes = static_cast<const Code*>(codes_data);
    const Item* values = static_cast<const Item*>(values_data);
    Item* out = static_cast<Item*>(out_data);
    using Unsigned = std::make_unsigned_t<Code>;
    for (size_t row = begin; row < end; ++row) {
        const Unsigned code = static_cast<Unsigned>(codes[row]);  // a missing code (-1) becomes too large
        if (code >= count) return false;
        out[row] = values[code];
    }
    return true;
}

using Gather = bool (*)(const void*, const void*, void*, size_t, size_t, size_t);

template <typename Code>
Gather gather_for_item(size_t item_size) {
    switch (item_size) {
        case 1: return &gather_rows<Code, std::uint8_t>;
        case 2: return &gather_rows<Code, std::uint16_t>;
        case 4: return &gather_rows<Code, std::uint32_t>;
        case 8: return &gather_rows<Code, std::uint64_t>;
        default: return nullptr;
    }
}

Gather gather_for(size_t code_size, size_t item_size) {
    switch (code_size) {
        case 1: return gather_for_item<std::int8_t>(item_size);
        case 2: return gather_for_item<std::int16_t>(item_size);
        case 4: return gather_for_item<std::int32_t>(item_size);
        case 8: return gather_for_item<std::int64_t>(item_size);
        default: return nullptr;
    }
}

py::object level_values(py::handle index, Py_ssize_t i) {
    py::object numpy = py::module_::import("numpy");
    py::object level = index.attr("levels")[py::int_(i)];
    py::object dtype = level.attr("dtype");
    if (!vb::isinstance(dtype, numpy.attr("dtype"))) return py::none();
    const std::string kind = vb::s(dtype.attr("kind"));
    if (kind.size() != 1 || std::string("biufcmM").find(kind[0]) == std::string::npos) return py::none();
    py::array values = numpy.attr("asarray")(level);
    py::array codes = numpy.attr("asarray")(index.attr("codes")[py::int_(i)]);
    if (values.ndim() != 1 || codes.ndim() != 1 || !(values.flags() & py::array::c_style) ||
        !(codes.flags() & py::array::c_style) || vb::s(codes.dtype().attr("kind")) != "i")
        return py::none();
    Gather gather = gather_for(static_cast<size_t>(codes.itemsize()), static_cast<size_t>(values.itemsize()));
    if (!gather) return py::none();
    const size_t rows = static_cast<size_t>(codes.shape(0));
    const size_t count = static_cast<size_t>(values.shape(0));
    py::array out = numpy.attr("empty")(rows, dtype);
    const void* codes_data = codes.data();
    const void* values_data = values.data();
    void* out_data = out.mutable_data();
    // a thread per 2^17 rows (writing new pages is much of the work), at
    // most one per core this process may run on and at most 8
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) cores = std::max(1, CPU_COUNT(&allowed));
#endif
    const size_t threads = std::max<size_t>(1, std::min<size_t>({cores, 8, rows >> 17}));
    std::atomic<bool> complete{true};
    {
        vb::ReleasedGil unlocked;  // (never back into a finalised interpreter)
        auto part = [&](size_t t) {
            const size_t begin = rows * t / threads, end = rows * (t + 1) / threads;
            if (!gather(codes_data, values_data, out_data, begin, end, count)) complete = false;
        };
        std::vector<std::thread> helpers;
        helpers.reserve(threads - 1);
        for (size_t t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(part, t);
            } catch (const std::system_error&) {
                part(t);  // no thread to be had: this one does the part
            }
        }
        part(0);
        for (auto& helper : helpers) helper.join();
    }
    if (!complete) return py::none();
    return out;
}

// What pandas_reset_index_of gives, without copying the frame's columns
// (pandas' reset_index copies every column on pandas 2, and the index values
// on both majors): the columns stay shared, a one-level index becomes a column
// over the index's own values, and only the levels of a MultiIndex are made
// (gathered above, or as pandas makes them).  Labels, dtypes, flags, the code
// and the errors are those of pandas' own call, which runs on the frame's
// first zero rows to find them; where a level's values would come out with
// another dtype than the probe's, pandas' own call makes the frame.
std::pair<py::object, const char*> reset_index_of(py::handle df) {
    py::object pandas = pd();
    auto probe = pandas_reset_index_of(df.attr("iloc")[py::slice(0, 0, 1)]);
    py::object index = df.attr("index");
    Py_ssize_t levels = py::cast<Py_ssize_t>(index.attr("nlevels"));
    py::object probe_dtypes = probe.first.attr("dtypes");
    std::vector<py::object> values;
    py::object object_dtype = vb::attr("numpy", "dtype")("object");
    for (Py_ssize_t i = 0; i < levels; ++i) {
        if (levels > 1) {
            py::object gathered = level_values(index, i);
            if (!gathered.is_none()) {
                if (!vb::eq(gathered.attr("dtype"), probe_dtypes.attr("iloc")[py::int_(i)]))
                    return pandas_reset_index_of(df);
                values.push_back(gathered);
                continue;
            }
        }
        py::object level = levels == 1 ? index : index.attr("get_level_values")(i);
        if (vb::eq(level.attr("dtype"), object_dtype)) {
            // pandas reads numbers and booleans among objects as such (the
            // same function it calls); other objects stay the index's own
            py::object converted = vb::attr("pandas._libs.lib", "maybe_convert_objects")(level.attr("_values"));
            values.push_back(converted);
            continue;
        }
        if (!vb::eq(level.attr("dtype"), probe_dtypes.attr("iloc")[py::int_(i)])) return pandas_reset_index_of(df);
        values.push_back(level.attr("array"));
    }
    py::object rows = pandas.attr("RangeIndex")(vb::len(df));
    py::object body = shallow_copy(df);
    body.attr("index") = rows;
    py::object result;
    if (pandas_major() >= 3) {
        // concat over the columns copies nothing under copy-on-write
        py::dict data;
        for (Py_ssize_t i = 0; i < levels; ++i) data[py::int_(i)] = values[static_cast<size_t>(i)];
        py::object level_frame = pandas.attr("DataFrame")(data, "index"_a = rows, "copy"_a = false);
        result = pandas.attr("concat")(py::make_tuple(level_frame, body), "axis"_a = 1);
    } else {
        // pandas 2's concat merges blocks of one dtype into a new array, and
        // its insert copies the values: the level columns go into the new
        // frame's block manager as they are
        // (a frame of many blocks would hear pandas' note on fragmentation,
        // which its own reset_index, copying, does not give)
        py::object manager = body.attr("_mgr");
        py::object quiet = vb::attr("warnings", "catch_warnings")();
        quiet.attr("__enter__")();
        py::object failure = vb::capture_exception([&] {
            vb::attr("warnings", "simplefilter")("ignore", pandas.attr("errors").attr("PerformanceWarning"));
            for (Py_ssize_t i = levels - 1; i >= 0; --i) {
                py::object array = values[static_cast<size_t>(i)];
                // a plain NumPy-backed array goes in as its NumPy array; a
                // subclass of it (pandas 2.2's `string` array) keeps its dtype
                if (py::type::of(array).is(pandas.attr("arrays").attr("NumpyExtensionArray")))
                    array = array.attr("to_numpy")("copy"_a = false);
                manager.attr("insert")(0, py::int_(i), array);
            }
        });
        quiet.attr("__exit__")(py::none(), py::none(), py::none());
        if (!failure.is_none()) {
            // a pandas 2 release whose block manager takes no column so:
            // pandas' own reset, copying
            if (!vb::isinstance(failure, py::handle(PyExc_Exception))) vb::raise_instance(failure);
            return pandas_reset_index_of(df);
        }
        body.attr("_clear_item_cache")();
        result = body;
    }
    if (!vb::eq(vb::len(result.attr("columns")), vb::len(probe.first.attr("columns")))) {
        return pandas_reset_index_of(df);
    }
    result.attr("columns") = probe.first.attr("columns");
    result.attr("attrs") = vb::attr("copy", "deepcopy")(df.attr("attrs"));
    result.attr("flags").attr("allows_duplicate_labels") = probe.first.attr("flags").attr("allows_duplicate_labels");
    return {result, probe.second};
}

const char* kFlattenInitial =
    ".columns = [\"_\".join([str(index) for index in multi_index]) for multi_index in ";
const char* kFlattenPerStep =
    ".columns = ['_'.join([str(index) for index in multi_index]) for multi_index in ";

// ------------------------------------------------------------------ tests ---

bool is_valid_df_index(py::object /*self*/, py::object df) {
    py::object pandas = pd();
    py::object index = df.attr("index");
    if (vb::isinstance(index, pandas.attr("MultiIndex"))) return false;
    if (!index.attr("name").is_none()) return false;
    if (!vb::isinstance(index, pandas.attr("RangeIndex"))) {
        // an integer index of a NumPy dtype (any width, signed or unsigned),
        // e.g. the index of a filtered frame
        py::object dtype = index.attr("dtype");
        if (!vb::isinstance(dtype, vb::attr("numpy", "dtype"))) return false;
        std::string kind = vb::s(dtype.attr("kind"));
        if (kind != "i" && kind != "u") return false;
    }
    py::object is_datetime = pandas.attr("api").attr("types").attr("is_datetime64_any_dtype");
    return !vb::truthy(is_datetime(index.attr("dtype")));
}

bool all_columns_are_strings(py::object /*self*/, py::object df) {
    for (py::handle label : df.attr("columns")) {
        if (!PyUnicode_Check(label.ptr())) return false;
    }
    return true;
}

bool has_duplicate_list_entries(py::object /*self*/, py::object entries) {
    return vb::size(entries) != vb::size(py::set(entries));
}

py::list create_unique_column_names(py::object /*self*/, py::object column_names) {
    py::list result;
    py::set taken;
    py::str fmt("{}_{}");
    for (py::handle label : column_names) {
        py::object candidate = py::reinterpret_borrow<py::object>(label);
        long counter = 1;
        while (taken.contains(candidate)) {
            counter += 1;
            candidate = fmt.attr("format")(label, counter);
        }
        result.append(candidate);
        taken.add(candidate);
    }
    return result;
}

bool df_needs_normalization(py::object self, py::object df) {
    if (is_series(df)) return true;
    if (has_multiindex_columns(df)) return true;
    if (!vb::truthy(self.attr("_is_valid_df_index")(df))) return true;
    if (!vb::truthy(self.attr("_all_columns_are_strings")(df))) return true;
    return vb::truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")));
}

// ------------------------------------------------------ initial normalisation ---

py::object maybe_perform_normalization(py::object self, py::object df) {
    df = self.attr("_maybe_convert_series_to_frame")(df);
    df = self.attr("_maybe_flatten_columns")(df);
    df = self.attr("_maybe_reset_index")(df);
    df = self.attr("_maybe_turn_column_names_into_strings")(df);
    df = self.attr("_maybe_rename_duplicate_column_names")(df);
    return df;
}

py::object maybe_convert_series_to_frame(py::object self, py::object df) {
    if (is_series(df)) {
        self.attr("_converted_to_frame") = true;
        return df.attr("to_frame")();
    }
    self.attr("_converted_to_frame") = false;
    return df;
}

py::object maybe_flatten_columns(py::object self, py::object df) {
    if (has_multiindex_columns(df)) {
        self.attr("_flattened_columns") = true;
        df.attr("columns") = flattened_labels(df.attr("columns"));
    } else {
        self.attr("_flattened_columns") = false;
    }
    return df;
}

py::object maybe_reset_index(py::object self, py::object df) {
    if (vb::truthy(self.attr("_is_valid_df_index")(df))) {
        self.attr("_did_reset_index") = false;
        return df;
    }
    self.attr("_did_reset_index") = true;
    auto reset = reset_index_of(df);
    self.attr("_reset_index_code") = py::str(reset.second);
    return reset.first;
}

py::object maybe_turn_column_names_into_strings(py::object self, py::object df) {
    if (vb::truthy(self.attr("_all_columns_are_strings")(df))) {
        self.attr("_turned_column_names_into_strings") = false;
    } else {
        self.attr("_turned_column_names_into_strings") = true;
        df.attr("columns") = stringified_labels(df.attr("columns"));
    }
    return df;
}

py::object maybe_rename_duplicate_column_names(py::object self, py::object df) {
    if (vb::truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")))) {
        self.attr("_renamed_duplicate_columns") = true;
        py::object names = self.attr("create_unique_column_names")(df.attr("columns"));
        self.attr("_renamed_column_names") = names;
        df.attr("columns") = names;
    } else {
        self.attr("_renamed_duplicate_columns") = false;
    }
    return df;
}

bool df_was_normalized(py::object self) {
    for (const char* flag : {"_converted_to_frame", "_flattened_columns", "_did_reset_index",
                             "_turned_column_names_into_strings", "_renamed_duplicate_columns"}) {
        if (vb::truthy(self.attr(flag))) return true;
    }
    return false;
}

py::object maybe_add_initial_normalization_code(py::object self, py::object code) {
    py::object old = placeholder_old();
    py::str nl("\n");
    if (vb::truthy(self.attr("_converted_to_frame"))) {
        code = code + old + py::str(" = ") + old + py::str(".to_frame()") + nl;
    }
    if (vb::truthy(self.attr("_flattened_columns"))) {
        code = code + old + py::str(kFlattenInitial) + old + py::str(".columns.ravel()]") + nl;
    }
    if (vb::truthy(self.attr("_did_reset_index"))) {
        py::object call = vb::getattr(self, "_reset_index_code", py::str(".reset_index()"));
        code = code + old + py::str(" = ") + old + call + nl;
    }
    if (vb::truthy(self.attr("_turned_column_names_into_strings"))) {
        code = code + old + py::str(".columns = [str(column) for column in ") + old +
               py::str(".columns]") + nl;
    }
    if (vb::truthy(self.attr("_renamed_duplicate_columns"))) {
        code = code + old + py::str(".columns = ") + list_literal(self.attr("_renamed_column_names")) + nl;
    }
    // a frame or another name of the user called like a name of these lines
    // (str, index) keeps it apart
    return G("keep_apart_from_frames")(code, G("frame_names_in_reach")(self));
}

// ---------------------------------------------------- per-step normalisation ---

// The step's code is dedented first (as it ran), so that code written
// indented and the appended line still dedent together in the export.  The
// names of the line never meet a frame of the history or the user's namespace
// (a frame called str).
void append_code(py::object self, py::object result, py::object line) {
    py::object frames = G("frame_names_in_reach")(self, result.attr("get")("old_df_name"),
                                                  result.attr("get")("new_df_name"));
    line = G("keep_apart_from_frames")(line, frames);
    result["code"] = vb::dedent(result["code"]) + py::str("\n") + line;
}

bool maybe_convert_series_to_frame_new(py::object self, py::object result) {
    py::object df = result["result_df"];
    if (!is_series(df)) return false;
    result["result_df"] = df.attr("to_frame")();
    py::object nw = placeholder_new();
    append_code(self, result, nw + py::str(" = ") + nw + py::str(".to_frame()"));
    return true;
}

bool maybe_flatten_columns_new(py::object self, py::object result) {
    py::object df = result["result_df"];
    if (!has_multiindex_columns(df)) return false;
    py::object copy = shallow_copy(df);
    copy.attr("columns") = flattened_labels(copy.attr("columns"));
    result["result_df"] = copy;
    py::object nw = placeholder_new();
    append_code(self, result, nw + py::str(kFlattenPerStep) + nw + py::str(".columns.ravel()]"));
    return true;
}

bool maybe_reset_index_new(py::object self, py::object result) {
    py::object df = result["result_df"];
    if (vb::truthy(self.attr("_is_valid_df_index")(df))) return false;
    auto reset = reset_index_of(df);
    result["result_df"] = reset.first;
    py::object nw = placeholder_new();
    append_code(self, result, nw + py::str(" = ") + nw + py::str(reset.second));
    return true;
}

bool maybe_turn_column_names_into_strings_new(py::object self, py::object result) {
    py::object df = result["result_df"];
    if (vb::truthy(self.attr("_all_columns_are_strings")(df))) return false;
    py::object copy = shallow_copy(df);
    copy.attr("columns") = stringified_labels(copy.attr("columns"));
    result["result_df"] = copy;
    py::object nw = placeholder_new();
    append_code(self, result,
                nw + py::str(".columns = [str(column) for column in ") + nw + py::str(".columns]"));
    return true;
}

bool maybe_rename_duplicate_column_names_new(py::object self, py::object result) {
    py::object df = result["result_df"];
    if (!vb::truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")))) return false;
    py::object names = self.attr("create_unique_column_names")(df.attr("columns"));
    py::object copy = shallow_copy(df);
    copy.attr("columns") = names;
    result["result_df"] = copy;
    py::object nw = placeholder_new();
    append_code(self, result, nw + py::str(".columns = ") + list_literal(names));
    return true;
}

void maybe_normalize_transformation(py::object self, py::object result) {
    bool acted = false;
    for (const char* step :
         {"_maybe_convert_series_to_frame_new", "_maybe_flatten_columns_new", "_maybe_reset_index_new",
          "_maybe_turn_column_names_into_strings_new", "_maybe_rename_duplicate_column_names_new"}) {
        if (vb::truthy(self.attr(step)(result))) acted = true;
    }
    result["result_df"] = frame_of_its_own(self, result["result_df"], result, acted);
    if (acted) {
        result["description"] = py::object(result["description"]) + py::str(" and, afterwards, normalized dataframe");
    }
}

}  // namespace

bool copy_on_write_is_on() {
    if (pandas_major() >= 3) return true;
    return pd().attr("get_option")("mode.copy_on_write").ptr() == Py_True;
}

void add_normalization(vb::ClassBuilder& c) {
    c.def("_df_needs_normalization", &df_needs_normalization, py::arg("self"), py::arg("df"));
    c.def("_maybe_perform_normalization", &maybe_perform_normalization, py::arg("self"), py::arg("df"));
    c.def("_maybe_convert_series_to_frame", &maybe_convert_series_to_frame, py::arg("self"), py::arg("df"));
    c.def("_maybe_flatten_columns", &maybe_flatten_columns, py::arg("self"), py::arg("df"));
    c.def("_maybe_reset_index", &maybe_reset_index, py::arg("self"), py::arg("df"));
    c.def("_maybe_turn_column_names_into_strings", &maybe_turn_column_names_into_strings, py::arg("self"),
          py::arg("df"));
    c.def("_maybe_rename_duplicate_column_names", &maybe_rename_duplicate_column_names, py::arg("self"),
          py::arg("df"));
    c.def("_maybe_normalize_transformation", &maybe_normalize_transformation, py::arg("self"),
          py::arg("result"));
    c.def("_maybe_convert_series_to_frame_new", &maybe_convert_series_to_frame_new, py::arg("self"),
          py::arg("result"));
    c.def("_maybe_flatten_columns_new", &maybe_flatten_columns_new, py::arg("self"), py::arg("result"));
    c.def("_maybe_reset_index_new", &maybe_reset_index_new, py::arg("self"), py::arg("result"));
    c.def("_maybe_turn_column_names_into_strings_new", &maybe_turn_column_names_into_strings_new,
          py::arg("self"), py::arg("result"));
    c.def("_maybe_rename_duplicate_column_names_new", &maybe_rename_duplicate_column_names_new,
          py::arg("self"), py::arg("result"));
    c.def("_is_valid_df_index", &is_valid_df_index, py::arg("self"), py::arg("df"));
    c.def("_all_columns_are_strings", &all_columns_are_strings, py::arg("self"), py::arg("df"));
    c.def("has_duplicate_list_entries", &has_duplicate_list_entries, py::arg("self"), py::arg("entries"));
    c.def("create_unique_column_names", &create_unique_column_names, py::arg("self"),
          py::arg("column_names"));
    c.def("_df_was_normalized", &df_was_normalized, py::arg("self"));
    c.def("_with_arrays_of_its_own", &with_arrays_of_its_own,
          "The frame or Series `result` that code of the user's handed back, over arrays that nothing outside\n"
          "the history can write into: without copy-on-write a copy of every column, with it a new object\n"
          "over the same columns; the row index and column labels copied on both.",
          py::arg("self"), py::arg("result"));
    c.def("_maybe_add_initial_normalization_code", &maybe_add_initial_normalization_code, py::arg("self"),
          py::arg("code"));
}

}  // namespace fk
