// Freeform and ColumnFormula: FreeformBase opened with prefilled code, title
// and help text.
#include "freeform.hpp"

namespace freeform {

namespace {

// kwargs without "column" (which the entries accept and do not use)
py::dict without_column(const py::kwargs& kwargs) {
    // The key is deleted from a copy, since a const py::kwargs still refers to the caller's own
    // dict and would not protect it.
    py::dict kw = vb::dict_copy(kwargs);
    if (kw.contains("column")) PyDict_DelItemString(kw.ptr(), "column");
    return kw;
}

// Gives None when the keyword is absent and leaves it in kwargs otherwise, so the constructors
// still need without_column for the base call.
py::object pop_column(const py::kwargs& kwargs) {
    return kwargs.contains("column") ? py::object(kwargs["column"]) : py::object(py::none());
}

void freeform_init(py::object self, py::args args, py::kwargs kwargs) {
    py::object column = pop_column(kwargs);
    vb::super(self, MOD, "Freeform").attr("__init__")(*args, **without_column(kwargs));
    py::object name = self.attr("framekeeper").attr("get_current_df_name")();
    // No title or description template is passed, so _setup falls back to the defaults. The
    // prefilled frame name is an expression, which is_valid_transformation evaluates.
    self.attr("_setup")("column"_a = column, "value"_a = name,
                        "notification_text"_a = py::str(FREEFORM_HELP_TEXT));
}

void column_formula_init(py::object self, py::args args, py::kwargs kwargs) {
    py::object column = pop_column(kwargs);
    vb::super(self, MOD, "ColumnFormula").attr("__init__")(*args, **without_column(kwargs));
    py::object name = self.attr("framekeeper").attr("get_current_df_name")();
    // For a frame named df the input opens with df["new_column"] = and the user completes the
    // right side. An assignment does not compile as an expression, so the base runs it through
    // exec.
    self.attr("_setup")("column"_a = column, "title"_a = "Create new column from formula",
                        "value"_a = vb::str(name) + py::str("[\"new_column\"] = "),
                        "notification_text"_a = py::str(FORMULA_HELP_TEXT),
                        "description_template"_a = "<b>Create column</b> via formula <code>%s</code>");
}

}  // namespace

void define_entries(py::module_& m) {
    // Both classes derive from this one, so define_base has to run first.
    py::object base = vb::defined_class(MOD, "FreeformBase");

    vb::ClassBuilder freeform(m, "Freeform", vb::bases(base));
    freeform.doc("Add custom Python code as a step, e.g. a filter of rows or an assignment to a column.");
    freeform.def("__init__", &freeform_init);
    freeform.finish();

    vb::ClassBuilder formula(m, "ColumnFormula", vb::bases(base));
    formula.doc("Create a new column from a formula, e.g. a math expression.");
    formula.def("__init__", &column_formula_init);
    formula.finish();
}

}  // namespace freeform
