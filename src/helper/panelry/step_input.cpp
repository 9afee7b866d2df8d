// The frame that a step's code runs on.
//
// A step's code gets its own frame object under the input frame's name, so
// that nothing it does reaches the input frame (the user's frame or a frame
// of the history). A deep copy costs the whole frame for every step, and the
// history would hold a full copy per step. Most generated code only binds
// columns (`df['a'] = df['a'].astype('float32')`): that replaces the column in
// the frame object and never writes into the arrays of the other columns. For
// such code a shallow copy (a new frame over the same column arrays) is
// enough, and the history frames share the columns that a step leaves alone.
//
// Whether the code may write into the arrays it shares is read from its
// syntax tree, strictly: anything that is not known to leave the arrays alone
// gets a deep copy. On pandas 2 (no copy-on-write) the code may bind columns
// of the frame, its labels and its index, rebind names, run loops over
// literal labels, and call pandas and numpy without `inplace=True`, `out=`
// or a method that works in place (`update`, `fill`, `sort`, ...). On pandas 3
// copy-on-write protects the shared arrays from every write through pandas'
// indexers and `inplace=True`, so those are allowed too; what copy-on-write
// does not cover (an extension array's own `__setitem__` through `.array`,
// private attributes, numpy's in-place functions, functions of the user's
// namespace that get the frame) still makes a deep copy.
//
// A call is harmless only where what it calls is known: a builtin that runs
// no code of the user's, a function of pandas or numpy, or a method of a
// value of the code or of plain data of the user's (frames, arrays, texts,
// numbers and lists of them), never with `out`, `copy=False` or a writing
// method. Whatever the code reaches through another object of the user's
// (a helper on an object, a function kept in a dict, a module of their own)
// may do anything with what it is given.
#include <map>
#include <set>
#include <vector>
#include <string>

#include "panelry.hpp"

namespace panelry {

namespace {

// Builtins that neither write into their arguments nor run code of the user.
const std::set<std::string> kPureBuiltins = {
    "abs",   "all",      "any",   "bool",  "bytes",     "chr",        "complex", "dict",  "divmod",
    "enumerate", "filter", "float", "format", "frozenset", "hash",   "int",     "isinstance",
    "issubclass", "len",  "list",  "map",   "max",       "min",        "ord",     "pow",   "range",
    "repr",  "reversed", "round", "set",   "slice",     "sorted",     "str",     "sum",   "tuple",
    "type",  "zip"};

// Methods and functions that write into an array or frame they are given
// (numpy's and pandas'), or that change pandas' options.
const std::set<std::string> kWritingAttributes = {
    "update", "fill",   "put",      "putmask", "place",     "copyto",     "fill_diagonal", "shuffle",
    "itemset", "setflags", "setfield", "resize", "sort",    "partition",  "isetitem",      "iset",
    "setitem", "set_inplace", "set_option", "option_context", "reset_option", "array", "put_along_axis",
    "byteswap"};

// numpy's functions that take no `out` array and tell no signature
const std::set<std::string> kWithoutOut = {"where", "array", "asarray", "arange", "zeros", "empty",
                                           "datetime_as_string"};

// DataFrame methods whose result is a DataFrame when called on one.
const std::set<std::string> kFrameMethods = {
    "copy",   "assign", "drop",    "rename",     "astype",          "reset_index", "reindex",
    "sort_values", "sort_index", "fillna", "dropna", "drop_duplicates", "rename_axis", "set_axis",
    "infer_objects", "convert_dtypes"};

// The indexers whose item assignment copy-on-write protects.
const std::set<std::string> kIndexers = {"loc", "iloc", "at", "iat"};

struct CodeReader {
    py::object ast;
    py::object symbols;
    py::object builtins;
    bool copy_on_write;
    std::set<std::string> frames;   // names bound to a DataFrame of the step
    std::set<std::string> labels;   // names bound to a column label (loops over literal labels)
    std::set<std::string> bound;    // names that the code binds anywhere
    std::map<std::string, std::string> modules;  // names of pandas and numpy -> the module

    bool is(py::handle node, const char* cls) const { return vb::isinstance(node, ast.attr(cls)); }
    static std::string id(py::handle name) { return vb::s(name.attr("id")); }

    // The object a name stands for before the code runs (namespace, then builtins).
    py::object lookup(const std::string& name) const {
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

    // The name at the root of a chain of attributes, items and calls, if any.
    py::object root_name(py::object node) const {
        while (true) {
            if (is(node, "Name")) return node;
            if (is(node, "Attribute") || is(node, "Subscript")) {
                node = node.attr("value");
            } else if (is(node, "Call")) {
                node = node.attr("func");
            } else {
                return py::none();
            }
        }
    }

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
        if (bound.count(name) || frames.count(name) || labels.count(name)) return py::none();
        py::object obj = lookup(name);
        return is_library_module(obj) ? obj : py::none();
    }

    // The function of pandas or numpy that an attribute chain from a library
    // module names (np.random.shuffle), else None; `known` says whether the
    // chain starts at a library module at all.
    py::object library_function(py::handle node, bool& known) const {
        std::vector<std::string> path;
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
        for (const std::string& part : path) {
            target = vb::getattr(target, part.c_str(), py::none());
            if (target.is_none()) return py::none();
        }
        return target;
    }

    // The position of a parameter called `name` in the signature of a numpy
    // or pandas function (-1 where it has none, -2 where it tells no
    // signature).
    static Py_ssize_t parameter_position(py::handle function, const char* name) {
        py::object parameters;
        try {
            parameters = vb::attr("inspect", "signature")(function).attr("parameters");
        } catch (py::error_already_set&) {
            return -2;
        }
        Py_ssize_t position = 0;
        for (py::handle parameter : parameters) {
            if (vb::s(parameter) == name) return position;
            ++position;
        }
        return -1;
    }

    // A call of a function of pandas or numpy that may write into what it
    // is given: an `out` array or `copy` by position (ufuncs take the `out`
    // after their inputs). `skipped` is the number of arguments before the
    // call's own (1 for a method called on a value: the array itself).
    static bool function_writes(py::handle target, Py_ssize_t positional, Py_ssize_t skipped,
                                const std::string& name) {
        positional += skipped;
        if (vb::isinstance(target, vb::attr("numpy", "ufunc")))
            return positional > py::cast<Py_ssize_t>(target.attr("nin"));
        for (const char* parameter : {"out", "copy"}) {
            Py_ssize_t position = parameter_position(target, parameter);
            if (position == -2) return !kWithoutOut.count(name) && positional > 1;
            if (position >= 0 && positional > position) return true;
        }
        return false;
    }

    // A function of pandas or numpy passed as a value (to pipe, apply, agg):
    // one that takes `out` or `copy` may get them from the other arguments.
    bool takes_out_or_copy(py::handle target) const {
        if (vb::isinstance(target, vb::attr("numpy", "ufunc"))) return true;
        // a type (np.float32, pd.Timestamp) makes a value of its own
        if (!vb::callable(target) || PyType_Check(target.ptr())) return false;
        for (const char* parameter : {"out", "copy"}) {
            Py_ssize_t position = parameter_position(target, parameter);
            if (position == -2) {
                std::string name = vb::s(vb::getattr(target, "__name__", py::str("")));
                return !kWithoutOut.count(name);
            }
            if (position >= 0) return true;
        }
        return false;
    }

    // `passed` gets the nodes that stand for a function the call calls: its
    // own function, and a library function passed alone (df.apply(np.sqrt)).
    bool call_is_pure(py::handle call, std::set<PyObject*>& passed) const {
        Py_ssize_t others = 0;  // arguments beside a library function passed as a value
        for (py::handle keyword : call.attr("keywords")) {
            py::object arg = keyword.attr("arg");
            if (arg.is_none()) {
                // **mapping: its keys are unknown, unless they name columns
                py::object func = call.attr("func");
                if (!(is(func, "Attribute") && vb::s(func.attr("attr")) == "assign")) return false;
                continue;
            }
            std::string name = vb::s(arg);
            py::object value = keyword.attr("value");
            if (name == "out") return false;
            if (name == "copy" && !(is(value, "Constant") && (value.attr("value").is_none() ||
                                                             value.attr("value").ptr() == Py_True)))
                return false;
            if (name == "inplace" && !copy_on_write) {
                if (!is(value, "Constant") || vb::truthy(value.attr("value"))) return false;
            }
            if (name == "args") ++others;
        }
        for (py::handle arg : call.attr("args"))
            if (is(arg, "Starred")) return false;
        Py_ssize_t positional = py::len(call.attr("args"));
        // np.nan_to_num passed to pipe with copy=False, np.add with an out array
        others += positional - 1;
        for (py::handle arg : call.attr("args")) {
            bool known = false;
            py::object target = library_function(arg, known);
            if (known && (target.is_none() || (others > 0 && takes_out_or_copy(target)))) return false;
            if (known) passed.insert(arg.ptr());
        }
        py::object func = call.attr("func");
        passed.insert(func.ptr());
        if (is(func, "Name")) {
            std::string name = id(func);
            if (bound.count(name)) return false;  // a callable the code made: unknown
            return is_pure_builtin(lookup(name));
        }
        if (!is(func, "Attribute")) return false;
        std::string method = vb::s(func.attr("attr"));
        if (method == "at") return false;  // ufunc.at writes in place
        if (method == "eval" || method == "query") {
            // an expression text may call a function or bind a column
            for (py::handle node : ast.attr("walk")(call))
                if (is(node, "Constant") && PyUnicode_Check(node.attr("value").ptr())) {
                    if (vb::s(node.attr("value")).find_first_of("@(") != std::string::npos) return false;
                }
        }
        bool known = false;
        py::object target = library_function(func, known);
        if (known) return !target.is_none() && !function_writes(target, positional, 0, method);
        // a method of a value of the code or of the user's data (the names at
        // its root are checked as every name is): an ndarray's method takes
        // an `out` array where numpy's function of the same name does, after
        // the array itself
        py::object same = vb::getattr(vb::import("numpy"), method.c_str(), py::none());
        if (same.is_none() || !vb::callable(same)) return true;
        return !function_writes(same, positional, 1, method);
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

    // An expression that writes into no array: every node of it is checked.
    bool expression_is_pure(py::handle expression) const {
        // (the walk meets a call before its function and arguments)
        std::set<PyObject*> passed;
        py::list nodes = ast.attr("walk")(expression);
        for (py::handle node : nodes) {
            if (is(node, "Attribute")) {
                std::string attr = vb::s(node.attr("attr"));
                if (!attr.empty() && attr[0] == '_') return false;
                if (!passed.count(node.ptr())) {
                    // a library function bound to a name or kept in a list
                    // may get `out` or `copy` wherever it is called
                    bool known = false;
                    py::object target = library_function(node, known);
                    if (known && !target.is_none() && takes_out_or_copy(target)) return false;
                }
                if (kWritingAttributes.count(attr)) {
                    // pd.array(...) makes an array; anything else's .array is its own data
                    py::object value = node.attr("value");
                    if (!(attr == "array" && is(value, "Name") && modules.count(id(value)))) return false;
                }
            } else if (is(node, "Call")) {
                if (!call_is_pure(node, passed)) return false;
            } else if (is(node, "Name")) {
                std::string name = id(node);
                if (bound.count(name) || frames.count(name) || labels.count(name) || modules.count(name)) continue;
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

    // An item or attribute target whose write copy-on-write protects.
    bool is_indexer_target(py::object node) const {
        if (!is(node, "Subscript")) return false;
        node = node.attr("value");
        while (true) {
            if (is(node, "Name")) return true;
            if (is(node, "Subscript")) {
                node = node.attr("value");
            } else if (is(node, "Attribute") && kIndexers.count(vb::s(node.attr("attr")))) {
                node = node.attr("value");
            } else {
                return false;
            }
        }
    }

    bool is_frame_expression(py::handle value) const {
        if (is(value, "Name")) return frames.count(id(value)) > 0;
        if (is(value, "Subscript")) {
            // df[['a', 'b']]
            return is(value.attr("value"), "Name") && frames.count(id(value.attr("value"))) &&
                   is(value.attr("slice"), "List");
        }
        if (!is(value, "Call") || !is(value.attr("func"), "Attribute")) return false;
        py::object func = value.attr("func");
        return is(func.attr("value"), "Name") && frames.count(id(func.attr("value"))) &&
               kFrameMethods.count(vb::s(func.attr("attr")));
    }

    bool target_is_safe(py::handle target, py::handle value) {
        if (is(target, "Name")) {
            std::string name = id(target);
            bool frame = value.is_none() ? false : is_frame_expression(value);
            labels.erase(name);
            if (frame) {
                frames.insert(name);
            } else {
                frames.erase(name);
            }
            return true;
        }
        if (is(target, "Tuple") || is(target, "List")) {
            for (py::handle element : target.attr("elts"))
                if (!target_is_safe(element, py::none())) return false;
            return true;
        }
        if (is(target, "Starred")) return target_is_safe(target.attr("value"), py::none());
        if (is(target, "Subscript")) {
            py::object base = target.attr("value");
            if (is(base, "Name") && frames.count(id(base)) && is_labels_key(target.attr("slice"))) return true;
            return copy_on_write && is_indexer_target(py::reinterpret_borrow<py::object>(target)) &&
                   expression_is_pure(target.attr("slice"));
        }
        if (is(target, "Attribute")) {
            py::object base = target.attr("value");
            std::string attr = vb::s(target.attr("attr"));
            return is(base, "Name") && frames.count(id(base)) && (attr == "columns" || attr == "index");
        }
        return false;
    }

    bool statement_is_safe(py::handle statement) {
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
        if (is(statement, "Assign")) {
            py::object value = statement.attr("value");
            if (!expression_is_pure(value)) return false;
            for (py::handle target : statement.attr("targets"))
                if (!target_is_safe(target, value)) return false;
            return true;
        }
        if (is(statement, "AugAssign")) {
            if (!copy_on_write || !expression_is_pure(statement.attr("value"))) return false;
            py::object target = statement.attr("target");
            return is(target, "Name") || is_indexer_target(target);
        }
        if (is(statement, "Expr")) {
            py::object value = statement.attr("value");
            if (is(value, "Constant")) return true;
            if (!expression_is_pure(value)) return false;
            if (copy_on_write) return true;
            // df.insert(...) adds a column to the frame object
            if (!is(value, "Call") || !is(value.attr("func"), "Attribute")) return false;
            py::object func = value.attr("func");
            return vb::s(func.attr("attr")) == "insert" && is(func.attr("value"), "Name") &&
                   frames.count(id(func.attr("value")));
        }
        if (is(statement, "Delete")) {
            for (py::handle target : statement.attr("targets")) {
                if (is(target, "Name")) {
                    frames.erase(id(target));
                    continue;
                }
                if (!is(target, "Subscript")) return false;
                py::object base = target.attr("value");
                if (!(is(base, "Name") && frames.count(id(base)) && is_labels_key(target.attr("slice")))) return false;
            }
            return true;
        }
        if (is(statement, "For")) {
            if (py::len(statement.attr("orelse")) > 0) return false;
            py::object target = statement.attr("target");
            py::object iter = statement.attr("iter");
            if (!is(target, "Name") || !expression_is_pure(iter)) return false;
            bool literal_labels = is(iter, "List") || is(iter, "Tuple");
            if (literal_labels) {
                for (py::handle element : iter.attr("elts"))
                    if (!is(element, "Constant") || !PyUnicode_Check(element.attr("value").ptr()))
                        literal_labels = false;
            }
            std::string name = id(target);
            frames.erase(name);
            if (literal_labels) {
                labels.insert(name);
            } else {
                labels.erase(name);
            }
            for (py::handle inner : statement.attr("body"))
                if (!statement_is_safe(inner)) return false;
            return true;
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

bool code_keeps_shared_arrays(py::object code, py::object old_df_name, py::object symbols, bool copy_on_write) {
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
        if (!reader.statement_is_safe(statement)) return false;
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

// step_input_frame(df, code, old_df_name, symbols): the frame that `code`
// runs on under `old_df_name` in the namespace `symbols`: a shallow copy of
// `df` when the code cannot write into the arrays it shares, else a deep copy.
//
// With copy-on-write, code that reads the frame only by literal labels gets a
// copy of those columns alone: whatever it calls reaches no other column.
py::object step_input_frame(py::object df, py::object code, py::object old_df_name, py::object symbols) {
    if (!vb::isinstance(df, vb::attr("pandas", "DataFrame")) || !vb::isinstance(symbols, vb::builtin("dict")))
        return df.attr("copy")();
    bool copy_on_write = copy_on_write_is_on();
    if (code_keeps_shared_arrays(code, old_df_name, symbols, copy_on_write)) return df.attr("copy")("deep"_a = false);
    if (!copy_on_write || !vb::truthy(df.attr("columns").attr("is_unique"))) return df.attr("copy")();
    py::object labels = columns_reached(code, old_df_name);
    if (labels.is_none()) return df.attr("copy")();
    py::object own = df.attr("copy")("deep"_a = false);
    py::object columns = df.attr("columns");
    for (py::handle label : labels) {
        if (!vb::truthy(columns.attr("__contains__")(label))) continue;
        py::object column = own.attr("__getitem__")(label);
        own.attr("__setitem__")(label, column.attr("copy")());
    }
    return own;
}

}  // namespace

void define_step_input(py::module_& m) {
    m.def("step_input_frame", &step_input_frame, py::arg("df"), py::arg("code"), py::arg("old_df_name"),
          py::arg("symbols"),
          "The frame that a step's code runs on under the input frame's name: a new frame over the same\n"
          "column arrays when the code cannot write into them (it only binds columns, labels and names,\n"
          "on pandas 3 also through copy-on-write indexers), else a deep copy.");
}

}  // namespace panelry
