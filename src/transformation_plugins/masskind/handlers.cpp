// Cast handlers and the data-type table.  The handlers are the single-column
// data-type change's, taken over as variants: built for a list of columns,
// they write each cast for the loop variable `column_name`, so one cast
// serves every pass of the generated loop.  Their options panels and
// safeguards are that module's, and so are their casts, checked alike (see
// that module's checked.cpp).
#include "masskind.hpp"

namespace masskind {

// ------------------------------------------------------------ loop variable
// The column that a bulk handler passes on to the single-column handler: its
// code text (repr) is the loop variable's bare name, so the cast reads
// DF_OLD[column_name] wherever the single-column cast would write the
// column's literal.
static py::object loop_variable_repr(py::object) { return g("COLUMN_NAME_PLACEHOLDER"); }

// ----------------------------------------------------------- DefaultHandler
static void default_init(py::object self, py::object columns, py::object source_dtype,
                         py::object has_na) {
    self.attr("columns") = columns;
    vb::super(self, MOD, "DefaultHandler")
        .attr("__init__")(g("_COLUMN_NAME_VARIABLE"), source_dtype, has_na);
}

// ---------------------------------------------------------- AdvancedSection
static void advanced_init(py::object self, py::object columns, py::object source_dtype, py::args args,
                          py::kwargs kwargs) {
    py::list a;
    a.append(columns);
    a.append(source_dtype);
    for (auto x : args) a.append(x);
    vb::super(self, MOD, "AdvancedSection").attr("__init__")(*py::tuple(a), **kwargs);
}

// ------------------------------------------------------------------ has_na
static bool has_na(py::object df) {
    return vb::truthy(df.attr("isnull")().attr("values").attr("any")());
}

// The bulk variant of a single-column handler class: derives from it and
// from the bulk variant of its base (DefaultHandler's variant from it alone),
// so the single-column casts run with the bulk constructor.
static py::object variant(py::module_& m, py::dict& made, py::object single) {
    if (made.contains(single)) return made[single];
    py::object ks_default = vb::attr(KINDSHIFT, "DefaultHandler");
    std::string name = text(single.attr("__name__"));
    py::tuple bases;
    if (vb::is(single, ks_default)) {
        bases = vb::bases(single);
    } else {
        py::object parent = variant(m, made, single.attr("__bases__")[py::int_(0)]);
        // the 64-bit integer handler is one of the sized integer handlers here
        py::object ks_nullable = vb::attr(KINDSHIFT, "ToNullableInt");
        if (name == "ToInt64" && !vb::truthy(vb::builtin("issubclass")(single, ks_nullable)))
            parent = variant(m, made, ks_nullable);
        bases = vb::bases(single, parent);
    }
    vb::ClassBuilder c(m, name.c_str(), bases);
    std::string doc = text(vb::getattr(single, "__doc__", py::str("")));
    // the one cast that differs from the single-column one says so
    if (name == "ToInt64")
        doc = "Cast to int64, through the nullable Int64 (kept when values are missing); text that is no "
              "whole number makes the step fail.";
    doc += "\n\nBuilt for the chosen `columns`; the cast reads the current column through the loop "
           "variable `column_name`.";
    c.doc(doc.c_str());
    if (name == "DefaultHandler") {
        c.def("__init__", &default_init, py::arg("self"), py::arg("columns"), py::arg("source_dtype"),
              py::arg("has_na"));
    } else if (name == "AdvancedSection") {
        c.def("__init__", &advanced_init, py::arg("self"), py::arg("columns"), py::arg("source_dtype"));
    } else if (name == "ToInt64") {
        // the sized integer cast also where the single-column change keeps a
        // plain int64 cast, for every column of the loop
        c.attr("get_code", vb::attr(KINDSHIFT, "ToNullableInt").attr("__dict__")["get_code"]);
    }
    py::object cls = c.finish();
    made[single] = cls;
    return cls;
}

void define_handlers(py::module_& m) {
    {
        vb::ClassBuilder c(m, "_ColumnNameVariable");
        c.doc("The loop variable of the generated code, standing in for a column.");
        c.def("__repr__", &loop_variable_repr);
        c.def("__str__", &loop_variable_repr);
        m.attr("_COLUMN_NAME_VARIABLE") = c.finish()();
    }

    py::object kindshift = vb::import(KINDSHIFT);
    py::dict made;
    // the handlers in the order of their declaration in the single-column module
    for (const char* name : {"DefaultHandler", "ToString", "ToNullableInt", "ToInt64", "ToInt32", "ToInt16",
                             "ToInt8", "ToUnsignedInt64", "ToUnsignedInt32", "ToUnsignedInt16",
                             "ToUnsignedInt8", "ToFloat64", "ToFloat32", "ToFloat16", "ToBool",
                             "ToCategory", "ToObject", "ToDatetime", "ToTimedelta", "AdvancedSection"}) {
        if (py::hasattr(kindshift, name)) variant(m, made, kindshift.attr(name));
    }

    py::dict table;
    py::list choices;
    for (auto item : kindshift.attr("DTYPE_TRANSFORMATION").attr("items")()) {
        py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
        py::object row = kv[1];
        py::dict bulk_row;
        bulk_row["name"] = row["name"];
        bulk_row["handler"] = variant(m, made, row["handler"]);
        table[kv[0]] = bulk_row;
        choices.append(py::make_tuple(row["name"], kv[0]));
    }
    m.attr("DTYPE_TRANSFORMATION") = table;
    m.attr("DTYPE_CHOICES") = choices;

    m.def("has_na", &has_na, py::arg("df"), "Whether any cell of the frame is missing.");
}

}  // namespace masskind
