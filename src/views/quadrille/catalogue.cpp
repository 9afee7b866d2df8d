// Module constants, help texts and the catalogue of pivot properties.
#include "quadrille.hpp"

namespace quadrille {

static py::object help_text(const char* block) {
    return vb::dedent(py::str(block)).attr("strip")();
}

void define_constants(py::module_& m) {
    m.attr("SHOW_CODE") = true;
    m.attr("CONFIG_TYPE_KWARGS") = "kwargs";
    m.attr("CONFIG_TYPE_METHOD") = "code";
    m.attr("CONFIG_TYPE_HINT") = "hint";
    m.attr("LABEL_WIDTH") = "180px";

    m.attr("ERROR_MESSAGE_NONNUMERIC_AGGREGATION") = help_text(R"(
        You have selected a non-numeric column for the 'Values' property.<br>
        <br>
        Please add the property 'Aggregation Function' to the UI and specify an aggregation function that can be applied to non-numeric columns, e.g. 'Count/Size', 'First Value', or 'Last Value'.
        )");
    m.attr("ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE") = help_text(R"(
        One of the columns that you use does not exist in the dataframe any more.<br>
        This usually happens when you changed the dataframe and then switched back to the Pivot Table view.<br>
        <br>
        Now, you have 2 options:<br>
        1) Undo your dataframe changes<br>
        2) Reset the Pivot Table UI with the button below:
        )");
    m.attr("ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS") = help_text(R"(
        You have selected a column for multiple dimensions e.g. for 'Columns', 'Rows' or 'Values'.<br>
        This is (usually) not allowed because columns should only be used in 1 dimension.<br>
        <br>
        Please remove the column that is used in multiple dimensions from at least 1 dimension.
        )");
}

// A property: a subclass of one item kind that only sets class attributes.
static py::object property_class(py::module_& m, const char* name, const char* kind,
                                 std::initializer_list<std::pair<const char*, py::object>> attrs,
                                 const char* doc) {
    vb::ClassBuilder c(m, name, vb::bases(vb::defined_class(MOD, kind)));
    c.doc(doc);
    for (const auto& kv : attrs) c.attr(kv.first, kv.second);
    return c.finish();
}

static py::list pairs(std::initializer_list<std::pair<const char*, py::object>> options) {
    py::list result;
    for (const auto& kv : options) result.append(py::make_tuple(kv.first, kv.second));
    return result;
}

static py::object dropna_options(py::object /*self*/) {
    // the label asks whether to keep the columns with missing values, which
    // is the negation of pandas' dropna
    return pairs({{"True", py::bool_(false)}, {"False", py::bool_(true)}});
}

static py::object aggfunc_options(py::object /*self*/) {
    return pairs({
        {"Count (size)", py::str("size")},
        {"Count (excl. missings)", py::str("count")},
        {"Sum", py::str("sum")},
        {"Mean/Average", py::str("mean")},
        {"Median", py::str("median")},
        {"Min", py::str("min")},
        {"Max", py::str("max")},
        {"First value", py::str("first")},
        {"Last value", py::str("last")},
        {"Number of unique values", py::str("nunique")},
        {"Standard deviation - std", py::str("std")},
        {"Variance", py::str("var")},
        {"Standard error of the mean - sem", py::str("sem")},
        {"Mean absolute deviation - mad", py::str("mad")},
        {"Skew", py::str("skew")},
        {"All (boolean operator)", py::str("all")},
        {"Any (boolean operator)", py::str("any")},
        {"Index of max value", py::str("idxmax")},
        {"Index of min value", py::str("idxmin")},
        {"Product of all values", py::str("prod")},
    });
}

// Whether the view's properties add margins.
static bool with_margins(py::object self) {
    for (auto item : self.attr("parent").attr("config_items")) {
        if (vb::isinstance(item, g("Margins")) && vb::truthy(item.attr("is_valid")()) &&
            vb::truthy(item.attr("dropdown").attr("value")))
            return true;
    }
    return false;
}

// Two aggregations are written as the function they name: pandas has no
// "mad" any more (the mean absolute deviation around the mean), and its
// pivot table fails on "size" once values are chosen, so the size of a
// group is counted with len.  pandas' "first" and "last" (the first and last
// value that is not missing) cannot make margins, for which pandas calls
// Series.first and Series.last, methods of time offsets: with margins they
// are written as functions with the same result (an empty group, of an
// unused category, has none).  The others are pandas' names, as literals.
static py::object aggfunc_code(py::object self) {
    py::object value = self.attr("dropdown").attr("value");
    const char* function = nullptr;
    if (vb::eq(value, py::str("size"))) function = "len";
    if (vb::eq(value, py::str("mad"))) function = "lambda values: (values - values.mean()).abs().mean()";
    if (vb::eq(value, py::str("first")) && with_margins(self))
        function = "lambda values: values.bfill().iloc[0] if len(values) else None";
    if (vb::eq(value, py::str("last")) && with_margins(self))
        function = "lambda values: values.ffill().iloc[-1] if len(values) else None";
    if (!function) return vb::super(self, MOD, "AggFunc_AggregationFunction").attr("get_code")();
    return py::str(", ") + vb::str(cls_attr(self, "kwarg")) + py::str("=") + py::str(function);
}

void define_catalogue(py::module_& m) {
    using kv = std::pair<const char*, py::object>;
    py::list configs;
    configs.append(property_class(m, "Columns", "MultipleColumnsKwargsItem",
                                  {kv{"name", py::str("Columns")}, kv{"kwarg", py::str("columns")}},
                                  "The columns of the pivot table."));
    configs.append(property_class(m, "Rows", "MultipleColumnsKwargsItem",
                                  {kv{"name", py::str("Rows")}, kv{"kwarg", py::str("index")}},
                                  "The rows (index) of the pivot table."));
    configs.append(property_class(m, "Values", "SingleColumnNameKwargsItem",
                                  {kv{"name", py::str("Values")}, kv{"kwarg", py::str("values")}},
                                  "The column whose values are aggregated."));
    {
        vb::ClassBuilder c(m, "AggFunc_AggregationFunction",
                           vb::bases(vb::defined_class(MOD, "SingleStringChoiceKwargsItem")));
        c.doc("The aggregation function of the values.");
        c.attr("name", py::str("Aggregation function"));
        c.attr("kwarg", py::str("aggfunc"));
        c.attr("placeholder", py::str("Choose function"));
        c.def("_get_options", &aggfunc_options);
        c.def("get_code", &aggfunc_code);
        configs.append(c.finish());
    }
    configs.append(property_class(m, "Margins", "BooleanKwargsItem",
                                  {kv{"name", py::str("Margins")}, kv{"kwarg", py::str("margins")}},
                                  "Whether to add the margins (subtotals)."));
    configs.append(property_class(m, "MarginsName", "TextfieldKwargsItem",
                                  {kv{"name", py::str("Margins - column/row name")},
                                   kv{"kwarg", py::str("margins_name")},
                                   kv{"placeholder", py::str("Name of the margin, e.g. All")},
                                   kv{"value", py::str("All")}, kv{"has_string_value", py::bool_(true)}},
                                  "The label of the margins' row and column."));
    configs.append(property_class(m, "FillValue", "TextfieldKwargsItem",
                                  {kv{"name", py::str("Replace missing values")},
                                   kv{"kwarg", py::str("fill_value")},
                                   kv{"placeholder", py::str("Numeric replace value, e.g. 0")}},
                                  "The value that replaces missing values (written as code)."));
    {
        vb::ClassBuilder c(m, "Dropna", vb::bases(vb::defined_class(MOD, "BooleanKwargsItem")));
        c.doc("Whether to keep the columns whose entries are all missing.");
        c.attr("name", py::str("Keep columns with missing values only"));
        c.attr("kwarg", py::str("dropna"));
        c.def("_get_options", &dropna_options);
        configs.append(c.finish());
    }
    // pandas' Styler has no set_precision any more: the precision of the
    // shown numbers is a keyword of Styler.format
    configs.append(property_class(m, "SetPrecision", "TextfieldMethodItem",
                                  {kv{"name", py::str("Set precision")},
                                   kv{"code", py::str(".format(precision=%s)")},
                                   kv{"placeholder", py::str("Max total number of digits, eg 4")}},
                                  "The number of digits shown (written as code)."));
    property_class(m, "Observed", "BooleanKwargsItem",
                   {kv{"name", py::str("Only show observed categorical values")},
                    kv{"kwarg", py::str("observed")}},
                   "Whether categorical groupers show only their observed values.");
    m.attr("PIVOT_CONFIGS") = configs;
}

}  // namespace quadrille
