// vb — the shared bridge of vireolib's compiled modules.
//
// Every class that a compiled module defines is an ordinary Python class:
// created through the metaclass of its Python bases with a namespace that is
// complete at creation (traits, observers, __init_subclass__ see it), whose
// methods bind like Python functions and keep all state in the instance
// __dict__.  See ARCHITECTURE.md ("The bridge") for the rules; this header
// is the only place that knows how.
//
// Quick reference
//   vb::ClassBuilder c(m, "Name", vb::bases(vb::attr("ipywidgets", "VBox")));
//   c.def("__init__", &init_impl, py::arg("self"), py::kw_only(), py::arg("x") = py::none());
//   c.def("method", &method_impl);                // binds self like a Python function
//   c.classmethod("make", &make_impl);            // first argument is the class
//   c.staticmethod("util", &util_impl);
//   c.property("name", &getter, &setter);         // setter optional
//   c.attr("value", traitlets_Unicode_tagged);    // any class attribute
//   c.decorated("_on_x", observe_x, &on_x_impl);  // decorator applied to the method
//   py::object Name = c.finish();                 // bound in the module as "Name"
//
//   vb::super(self, "vireolib.x", "Name")  -> super(Name, self) for the class defined here
//   vb::G("vireolib.x", "log_action")     -> module global looked up at call time
//   vb::raise(PyExc_ValueError, "text")   -> raise ValueError("text")
//   vb::try_except(body, handler)         -> try: body() except Exception as e: handler(e)
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <string>
#include <utility>

namespace vb {

namespace py = pybind11;
using namespace pybind11::literals;

// ---------------------------------------------------------------- lookups ---

// importlib.import_module(name); cheap when the module is loaded already.
py::object import(const char* module);
// getattr(import(module), name), evaluated at each call (monkeypatch-friendly).
py::object attr(const char* module, const char* name);
// A module global of `module`, looked up at call time.  Same as attr(); the
// separate name documents intent: "the global that the module's code uses".
inline py::object G(const char* module, const char* name) { return attr(module, name); }
// Module globals bound on first use: `lazy_names(m, {{"sns", "seaborn", nullptr},
// {"FigureWidget", "vireolib.widgets.figure", "FigureWidget"}})` makes
// `m.sns` the module seaborn and `m.FigureWidget` that attribute of its
// module, imported when the name is first read (through the module's
// `__getattr__`) and bound in the module from then on. Importing `m` stays
// light; a name set on the module before its first read keeps that value.
struct LazyName {
    const char* name;
    const char* module;
    const char* attribute;  // nullptr: the module itself
};
void lazy_names(py::module_& m, std::initializer_list<LazyName> names);
// A name of the builtins module ("super", "isinstance", "print", ...).
py::object builtin(const char* name);
// The class that ClassBuilder created under `name` in `module`; unaffected by
// later rebinding of the module attribute.
py::object defined_class(const char* module, const char* name);
// super(<class defined in module>, self)
py::object super(py::handle self, const char* module, const char* cls_name);

// ------------------------------------------------------- python semantics ---

bool truthy(py::handle o);                       // PyObject_IsTrue
inline bool is(py::handle a, py::handle b) { return a.ptr() == b.ptr(); }
inline bool is_none(py::handle a) { return a.is_none(); }
bool eq(py::handle a, py::handle b);             // bool(a == b)
bool isinstance(py::handle o, py::handle cls);   // PyObject_IsInstance (tuples ok)
bool hasattr(py::handle o, const char* name);
py::object getattr(py::handle o, const char* name, py::object default_value);
bool callable(py::handle o);
py::str str(py::handle o);                       // str(o)
py::str repr(py::handle o);                      // repr(o)
std::string s(py::handle o);                     // str(o) as UTF-8 std::string
py::object len(py::handle o);                    // len(o) as int object
Py_ssize_t size(py::handle o);                   // len(o)
py::object dedent(py::handle text);              // textwrap.dedent
py::object html_escape(py::handle text);         // html.escape
py::object partial(py::object fn, py::args args);  // functools.partial(fn, *args)
template <class... A>
py::object partial_of(py::object fn, A&&... args) {
    return import("functools").attr("partial")(fn, std::forward<A>(args)...);
}
// Python's str.format on a format text: vb::format("{} rows", n)
template <class... A>
py::object format(const char* fmt, A&&... args) {
    return py::str(fmt).attr("format")(std::forward<A>(args)...);
}
py::object list_copy(py::handle seq);            // list(seq)
// [a, b, ...]: a list of the objects given
inline py::list list_of(std::initializer_list<py::object> items) {
    py::list out;
    for (const py::object& item : items) out.append(item);
    return out;
}
py::object dict_copy(py::handle mapping);        // dict(mapping)

// ------------------------------------------------------------- exceptions ---

// Set the Python error and throw py::error_already_set, so the caller sees
// exactly this exception class (no wrapping).
[[noreturn]] void raise(py::handle exc_type, py::handle message);
[[noreturn]] void raise(py::handle exc_type, const std::string& message);
[[noreturn]] void raise(py::handle exc_type);    // exc_type() without args
[[noreturn]] void raise_instance(py::handle exc);  // raise an exception object
[[noreturn]] void raise_with_cause(py::handle exc_type, py::handle message, py::handle cause);

// Does the pending error match this class (for error_already_set).
bool matches(const py::error_already_set& e, py::handle exc_type);

// While alive, `exc` is the exception "being handled" as Python sees it, so
// sys.exc_info() / traceback.format_exc() / logging's exc_info work inside a
// C++ handler.  Restores the previous state on destruction.
class HandledException {
  public:
    explicit HandledException(py::handle exc);
    ~HandledException();
    HandledException(const HandledException&) = delete;
    HandledException& operator=(const HandledException&) = delete;

  private:
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* tb_ = nullptr;
};

// try: body()  except Exception as e: handler(e)
// Only Exception subclasses are caught (KeyboardInterrupt, SystemExit go
// through); during handler(e), e is the handled exception (see above).
// C++ exceptions of pybind11 (cast errors, builtin_exception) are turned
// into their Python exceptions first.
void try_except(const std::function<void()>& body,
                const std::function<void(py::object)>& handler);

// Run body; translate any pybind11 C++ exception into a Python exception
// object and return it (None when body succeeded).  BaseExceptions that are
// not Exceptions are re-thrown.
py::object capture_exception(const std::function<void()>& body);

// format "Traceback ...\n" of an exception object (traceback.format_exception)
py::object format_exception(py::handle exc);

// ---------------------------------------------------------- class builder ---

// tuple of bases from Python objects
template <class... B>
py::tuple bases(B&&... b) {
    return py::make_tuple(std::forward<B>(b)...);
}

class ClassBuilder {
  public:
    ClassBuilder(py::module_ module, const char* name, py::tuple bases = py::tuple(),
                 py::dict class_kwargs = py::dict());

    ClassBuilder& doc(const char* text);
    ClassBuilder& attr(const char* name, py::object value);

    // Instance method: f's first parameter receives self.
    template <class F, class... Extra>
    ClassBuilder& def(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        return attr(name, instance_method(fn, name));
    }
    // classmethod: f's first parameter receives the class.
    template <class F, class... Extra>
    ClassBuilder& classmethod(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        return attr(name, builtin("classmethod")(fn));
    }
    template <class F, class... Extra>
    ClassBuilder& staticmethod(const char* name, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        return attr(name, builtin("staticmethod")(fn));
    }
    template <class G>
    ClassBuilder& property(const char* name, G&& getter) {
        py::cpp_function g(std::forward<G>(getter), py::name(name));
        return attr(name, builtin("property")(g));
    }
    template <class G, class S>
    ClassBuilder& property(const char* name, G&& getter, S&& setter) {
        py::cpp_function g(std::forward<G>(getter), py::name(name));
        py::cpp_function st(std::forward<S>(setter), py::name(name));
        return attr(name, builtin("property")(g, st));
    }
    // decorator(<method>) stored under name, e.g. traitlets.observe("value").
    template <class F, class... Extra>
    ClassBuilder& decorated(const char* name, py::object decorator, F&& f, const Extra&... extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        return attr(name, decorator(instance_method(fn, name)));
    }

    // Create the class (metaclass of the bases, complete namespace), bind it
    // in the module and remember it for defined_class()/super().
    py::object finish();

    py::dict& namespace_dict() { return ns_; }

  private:
    static std::string internal_name(const char* name);
    static py::object instance_method(const py::cpp_function& fn, const char* name);

    py::module_ module_;
    std::string name_;
    py::tuple bases_;
    py::dict kwargs_;
    py::dict ns_;
};

// A plain function object that binds like a method (PyInstanceMethod).
py::object as_method(py::object callable);

// Python-level function from source, for places where a library introspects
// the signature (inspect.signature): vb::py_function("def f(self, x=1): ...",
// "f", globals).  Rarely needed.
py::object py_function(const char* source, const char* name, py::dict globals);

}  // namespace vb
