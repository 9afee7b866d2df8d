// Quadrille: the help shown in place of the pivot table when its evaluation
// fails.
#include "quadrille.hpp"

namespace quadrille {

static const char* const kWorkaroundHint =
    "There was an error.\n"
    "\n"
    "In case you cannot achieve the result that you want with the Pivot Table, there is a trick:\n"
    "a Quadrille is just a combination of two single transformations, so you can usually achieve "
    "the same result as follows.\n"
    "\n"
    "First, you group and aggregate the dataframe with pandas code in the 'Add Python Code' "
    "transformation (df.groupby(...).agg(...)) and afterwards, you pivot the result in another "
    "'Add Python Code' transformation (df.pivot(...)). This combination is more stable and will "
    "give you the same result.";
static const char* const kSeparator = "\n\n\n\n";
static const char* const kDashLine = "-----------------------------\n";

static bool contains(py::handle text, const char* part) {
    int found = PySequence_Contains(text.ptr(), py::str(part).ptr());
    if (found < 0) throw py::error_already_set();
    return found == 1;
}

// The chosen rows and columns whose values pandas cannot group by (lists,
// dictionaries, structs: neither Python nor pyarrow makes keys of them), each
// once, as bold escaped text joined by commas; empty where every one groups.
static py::str ungroupable_keys(py::object self) {
    py::object df = self.attr("framekeeper").attr("get_current_df")();
    py::object columns = df.attr("columns");
    py::object escape = vb::attr("html", "escape");
    py::object label_text = vb::attr("vireolib._labels", "label_text");
    py::list named;
    for (auto item : self.attr("config_items")) {
        if (!vb::isinstance(item, py::make_tuple(g("Rows"), g("Columns")))) continue;
        for (auto label : item.attr("columns_list").attr("value")) {
            if (!vb::truthy(columns.attr("__contains__")(label))) continue;
            py::object values = df.attr("__getitem__")(label);
            if (vb::eq(values.attr("ndim"), py::int_(2))) continue;  // a repeated label: pandas' own error
            py::object text = py::str("<b>") + escape(label_text(label)) + py::str("</b>");
            if (vb::truthy(named.attr("__contains__")(text))) continue;
            bool groups = true;
            vb::try_except([&] { values.attr("factorize")(); }, [&](py::object) { groups = false; });
            if (!groups) named.append(text);
        }
    }
    return py::str(", ").attr("join")(named);
}

static py::object get_error_output(py::object self, py::object exception) {
    py::str text = vb::str(exception);
    py::object notification = g("notification");
    // a key column of lists or structs fails inside pandas' grouping, which
    // may report it as a failed aggregation: named first
    py::str ungroupable = ungroupable_keys(self);
    if (vb::truthy(ungroupable)) {
        return notification(
            py::str("The pivot table cannot group the rows by ") + ungroupable +
                py::str(": its values are lists, dictionaries or structs, which pandas cannot group by. Please "
                        "choose other columns for the 'Rows' and 'Columns' properties."),
            "type"_a = "error");
    }
    // pandas 2 reports an aggregation that does not fit the column's type
    // as "agg function failed [how->mean,dtype->object]", pandas 3 as
    // "dtype 'str' does not support operation 'mean'"
    if (contains(text, "No numeric types to aggregate") || contains(text, "agg function failed") ||
        contains(text, "does not support operation")) {
        return notification(g("ERROR_MESSAGE_NONNUMERIC_AGGREGATION"), "type"_a = "error");
    }
    if (vb::isinstance(exception, py::handle(PyExc_KeyError)) &&
        vb::truthy(self.attr("_df_columns_did_change")())) {
        py::list children;
        children.append(notification(g("ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE"), "type"_a = "info"));
        children.append(reset_button(self));
        return g("widgets").attr("VBox")(children);
    }
    if (vb::isinstance(exception, py::handle(PyExc_ValueError)) && contains(text, "Grouper for") &&
        contains(text, "not 1-dimensional")) {
        return notification(g("ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS"), "type"_a = "error");
    }
    return self.attr("_get_stacktrace")(exception);
}

static py::object get_stacktrace(py::object self, py::object exception) {
    py::object output = g("widgets").attr("Output")();
    output.attr("add_class")("vireolib-output-wrap-text");
    py::object append = output.attr("append_stderr");
    append(kWorkaroundHint);
    append(kSeparator);
    append(vb::str(py::type::handle_of(exception).attr("__name__")) + py::str(": ") + vb::str(exception));
    append(kSeparator);
    // the code may fail to build as well; then the output goes on without it
    vb::try_except(
        [&] {
            py::object code = self.attr("get_code")();
            append("Code that produced the error:\n");
            append(kDashLine);
            append(code);
            append(kSeparator);
        },
        [](py::object) {});
    append("Full stack trace:\n");
    append(kDashLine);
    // formatted from the exception itself, so the trace is the failure's
    // also when no handler of it is running
    append(vb::format_exception(exception));
    return output;
}

void add_error_output_method(vb::ClassBuilder& c) {
    c.def("_get_error_output", &get_error_output, py::arg("self"), py::arg("exception"));
}

void add_stacktrace_method(vb::ClassBuilder& c) {
    c.def("_get_stacktrace", &get_stacktrace, py::arg("self"), py::arg("exception"));
}

}  // namespace quadrille
