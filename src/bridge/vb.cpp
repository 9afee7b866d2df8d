/*
 * Gives C++ code the working parts of the Python language: imports, lookups, comparison, raising
 * and catching, and classes built at run time. A Python error travels through C++ as
 * py::error_already_set; capture_exception turns it, or a standard C++ exception, back into a
 * Python object, which try_except passes to its handler. ClassBuilder gathers a namespace, and
 * finish() makes the class from it and records it in a registry in the module's dict, which
 * defined_class and super read later. Lazy names likewise live in a table in the module. Callers
 * must hold the GIL.
 */
#include "vb.hpp"

#include <cstring>
#include <new>
#include <stdexcept>

namespace vb {

// ---------------------------------------------------------------- lookups ---

py::object import(const char* module) { return py::module_::import(module); }

py::object attr(const char* module, const char* name) { return import(module).attr(name); }

static const char* const kLazyNames = "__vb_lazy_names__";

// The module __getattr__ of lazy_names(): imports the name's source, binds
// the value in the module and returns it.
static py::object lazy_name_value(const std::string& module_name, py::str name) {
    // Looked up by name at each call: the function stored in the module holds only a string, so it
    // makes no reference cycle with the module. A module gone from sys.modules raises KeyError
    // here.
    py::object module = py::module_::import("sys").attr("modules")[py::str(module_name)];
    py::dict namespace_ = module.attr("__dict__");
    py::object table = namespace_.attr("get")(kLazyNames);
    if (!table.is_none() && table.contains(name)) {
        py::tuple source = table[name];
        py::object value = py::module_::import("importlib").attr("import_module")(source[0]);
        // None in place of an attribute means that the imported module itself is the value.
        if (!source[1].is_none()) value = value.attr(source[1]);
        // another thread may have bound it meanwhile: the first binding holds
        return namespace_.attr("setdefault")(name, value);
    }
    // AttributeError is what hasattr() and getattr() with a default expect of a missing name; %U
    // takes the Python str object itself.
    PyErr_Format(PyExc_AttributeError, "module '%s' has no attribute '%U'", module_name.c_str(), name.ptr());
    throw py::error_already_set();
}

void lazy_names(py::module_& m, std::initializer_list<LazyName> names) {
    py::dict table;
    for (const LazyName& entry : names) {
        table[py::str(entry.name)] = py::make_tuple(
            py::str(entry.module), entry.attribute ? py::object(py::str(entry.attribute)) : py::object(py::none()));
    }
    // A second call for the same module replaces the table, so names given only in the first would
    // no longer resolve.
    m.attr(kLazyNames) = table;
    std::string module_name = py::str(m.attr("__name__"));
    // Python calls a module's __getattr__ only after the ordinary lookup fails, so a name bound by
    // lazy_name_value does not come here again.
    m.attr("__getattr__") = py::cpp_function(
        [module_name](py::str name) { return lazy_name_value(module_name, name); }, py::arg("name"),
        py::name("__getattr__"));
}

py::object builtin(const char* name) {
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (builtins) {
        PyObject* v = PyDict_GetItemString(builtins, name);  // borrowed
        if (v) return py::reinterpret_borrow<py::object>(v);
    }
    // Reached without builtins or when the name is not among them; a name that is unknown here too
    // raises AttributeError.
    return import("builtins").attr(name);
}

static const char* const kRegistry = "__vb_classes__";

// The registry goes before the module attribute, which may have been rebound since. If a subclass
// had taken over the name, super() given that subclass would find the very method that is calling
// it, and recurse without end.
py::object defined_class(const char* module, const char* name) {
    py::object mod = import(module);
    py::dict d = mod.attr("__dict__");
    if (d.contains(kRegistry)) {
        py::dict reg = d[kRegistry];
        if (reg.contains(name)) return reg[name];
    }
    return mod.attr(name);
}

py::object super(py::handle self, const char* module, const char* cls_name) {
    return builtin("super")(defined_class(module, cls_name), self);
}

// ------------------------------------------------------- python semantics ---

bool truthy(py::handle o) {
    int r = PyObject_IsTrue(o.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

bool eq(py::handle a, py::handle b) {
    // The comparison may return an object that is not a bool, hence truthy(). There is no shortcut
    // for identical objects: a NaN compared with itself gives false, as == does in Python.
    PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ);
    if (!r) throw py::error_already_set();
    py::object res = py::reinterpret_steal<py::object>(r);
    return truthy(res);
}

bool isinstance(py::handle o, py::handle cls) {
    int r = PyObject_IsInstance(o.ptr(), cls.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

bool hasattr(py::handle o, const char* name) { return py::hasattr(o, name); }

// Any error while reading the attribute yields the default, not just AttributeError as with
// Python's own getattr.
py::object getattr(py::handle o, const char* name, py::object default_value) {
    return py::getattr(o, name, default_value);
}

bool callable(py::handle o) { return PyCallable_Check(o.ptr()) == 1; }

py::str str(py::handle o) { return py::str(o); }

py::str repr(py::handle o) { return py::repr(o); }

std::string s(py::handle o) { return py::str(o).cast<std::string>(); }

Py_ssize_t size(py::handle o) {
    Py_ssize_t n = PyObject_Size(o.ptr());
    if (n < 0) throw py::error_already_set();
    return n;
}

py::object len(py::handle o) { return py::int_(size(o)); }

py::object dedent(py::handle text) { return attr("textwrap", "dedent")(text); }

py::object html_escape(py::handle text) { return attr("html", "escape")(text); }

py::object partial(py::object fn, py::args args) {
    py::list a;
    a.append(fn);
    for (auto x : args) a.append(x);
    return import("functools").attr("partial")(*py::tuple(a));
}

py::object list_copy(py::handle seq) { return builtin("list")(seq); }

py::object dict_copy(py::handle mapping) { return builtin("dict")(mapping); }

// ------------------------------------------------------------- exceptions ---

void raise(py::handle exc_type, py::handle message) {
    // A tuple as message is spread over the constructor's arguments, and None calls the
    // constructor with none.
    PyErr_SetObject(exc_type.ptr(), message.ptr());
    throw py::error_already_set();
}

void raise(py::handle exc_type, const std::string& message) {
    raise(exc_type, py::str(message));
}

void raise(py::handle exc_type) {
    PyErr_SetNone(exc_type.ptr());
    throw py::error_already_set();
}

void raise_instance(py::handle exc) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

void raise_with_cause(py::handle exc_type, py::handle message, py::handle cause) {
    py::object exc = py::reinterpret_borrow<py::object>(exc_type)(message);
    // Setting __cause__ also sets __suppress_context__, so this acts like "raise ... from cause".
    exc.attr("__cause__") = cause;
    raise_instance(exc);
}

bool matches(const py::error_already_set& e, py::handle exc_type) {
    return e.matches(exc_type);
}

// Makes exc the exception being handled, as inside an except block: sys.exc_info() and a bare
// raise see it, and errors raised meanwhile get it as __context__.
HandledException::HandledException(py::handle exc) {
    PyErr_GetExcInfo(&type_, &value_, &tb_);  // new references (saved state)
    PyObject* t = reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr()));
    PyObject* tb = PyException_GetTraceback(exc.ptr());  // new ref or NULL
    Py_INCREF(t);
    Py_INCREF(exc.ptr());
    PyErr_SetExcInfo(t, exc.ptr(), tb);  // steals the three references
}

// Gives the saved references back, so nested instances must end in reverse order, on the thread
// that made them.
HandledException::~HandledException() { PyErr_SetExcInfo(type_, value_, tb_); }

static py::object exception_from_current() {
    // A Python error is set: fetch it as an error_already_set and keep its
    // value (with its traceback attached).
    py::error_already_set e;
    py::object value = e.value();
    // trace() is a null handle when the error never passed a Python frame;
    // PyException_SetTraceback(exc, NULL) would fail and leave an error set.
    if (e.trace() && !e.trace().is_none() && value) {
        PyObject* tb = PyException_GetTraceback(value.ptr());
        if (!tb) PyException_SetTraceback(value.ptr(), e.trace().ptr());
        Py_XDECREF(tb);
    }
    return value;
}

// Returns None when body succeeds, otherwise the exception object. The catch order matters:
// builtin_exception and bad_alloc are std::exceptions too, and would become a plain RuntimeError
// if that handler came first.
py::object capture_exception(const std::function<void()>& body) {
    py::object exc;
    try {
        body();
        return py::none();
    } catch (py::error_already_set& e) {
        // As with "except Exception", KeyboardInterrupt and SystemExit pass through to the caller.
        if (!e.matches(PyExc_Exception)) throw;
        exc = e.value();
        PyObject* tb = PyException_GetTraceback(exc.ptr());
        if (!tb && e.trace() && !e.trace().is_none()) PyException_SetTraceback(exc.ptr(), e.trace().ptr());
        Py_XDECREF(tb);
        return exc;
    } catch (py::builtin_exception& e) {
        e.set_error();
        exc = exception_from_current();
    } catch (std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "out of memory");
        exc = exception_from_current();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        exc = exception_from_current();
    }
    if (!vb::isinstance(exc, PyExc_Exception)) raise_instance(exc);
    return exc;
}

void try_except(const std::function<void()>& body,
                const std::function<void(py::object)>& handler) {
    py::object exc = capture_exception(body);
    if (exc.is_none()) return;
    // The handler runs after body's C++ frames have unwound; if it throws, the previous handled
    // exception is still restored.
    HandledException handled(exc);
    handler(exc);
}

py::object format_exception(py::handle exc) {
    py::object tb = py::getattr(exc, "__traceback__", py::none());
    py::object lines = attr("traceback", "format_exception")(
        py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr()))), exc, tb);
    return py::str("").attr("join")(lines);
}

// ---------------------------------------------------------- class builder ---

ClassBuilder::ClassBuilder(py::module_ module, const char* name, py::tuple bases,
                           py::dict class_kwargs)
    : module_(std::move(module)), name_(name), bases_(std::move(bases)), kwargs_(std::move(class_kwargs)) {
    // Without this entry, Python would take __module__ from the calling frame, which is in the
    // types module during new_class.
    ns_["__module__"] = module_.attr("__name__");
    ns_["__qualname__"] = py::str(name_);
}

ClassBuilder& ClassBuilder::doc(const char* text) {
    ns_["__doc__"] = py::str(text);
    return *this;
}

ClassBuilder& ClassBuilder::attr(const char* name, py::object value) {
    ns_[py::str(name)] = std::move(value);
    return *this;
}

std::string ClassBuilder::internal_name(const char* name) {
    // pybind11 treats functions named __init__/__setstate__ as constructors of
    // its own types and would reject (or crash on) foreign instances.
    if (std::strcmp(name, "__init__") == 0 || std::strcmp(name, "__setstate__") == 0)
        return std::string("_vb") + name + "impl";
    return name;
}

py::object ClassBuilder::instance_method(const py::cpp_function& fn, const char* /*name*/) {
    return as_method(fn);
}

py::object as_method(py::object callable) {
    // A built-in function stored in a class does not bind self when read from an instance; this
    // wrapper makes it do so.
    PyObject* m = PyInstanceMethod_New(callable.ptr());
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

py::object ClassBuilder::finish() {
    py::dict items = ns_;
    py::object exec_body = py::cpp_function([items](py::object ns) {
        for (auto kv : items) ns[kv.first] = kv.second;
        return ns;
    });
    // new_class works out the metaclass from the bases and keywords, prepares its namespace, and
    // has exec_body fill it.
    py::object cls = import("types").attr("new_class")(py::str(name_), bases_, kwargs_, exec_body);
    module_.attr(name_.c_str()) = cls;
    py::dict d = module_.attr("__dict__");
    if (!d.contains(kRegistry)) d[kRegistry] = py::dict();
    py::dict reg = d[kRegistry];
    reg[py::str(name_)] = cls;
    return cls;
}

py::object py_function(const char* source, const char* name, py::dict globals) {
    // With a single dict, exec uses it for globals and locals alike: the definition lands there
    // and finds its names there when called. The source must define `name`, or the lookup below
    // raises KeyError.
    builtin("exec")(py::str(source), globals);
    return globals[name];
}

}  // namespace vb
