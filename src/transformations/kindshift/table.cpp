// The data-type table: target data types in dropdown order, their labels and
// cast handlers.
#include "kindshift.hpp"

namespace kindshift {

struct Row {
    const char* key;  // nullptr: the separator row
    const char* name;
    const char* handler;
};

static const Row kRows[] = {
    {"string", "String/Text", "ToString"},
    {"int64", "Integer", "ToInt64"},
    {"float64", "Float", "ToFloat64"},
    {"bool", "Boolean", "ToBool"},
    {"category", "Categorical/Factor", "ToCategory"},
    {"datetime64[ns]", "Datetime", "ToDatetime"},
    {"timedelta64[ns]", "Timedelta", "ToTimedelta"},
    {nullptr, "---- advanced options ----", "AdvancedSection"},
    {"object", "Object", "ToObject"},
    {"int32", "Integer (32-bit)", "ToInt32"},
    {"int16", "Integer (16-bit)", "ToInt16"},
    {"int8", "Integer (8-bit)", "ToInt8"},
    {"float32", "Float (32-bit)", "ToFloat32"},
    {"float16", "Float (16-bit)", "ToFloat16"},
    {"uint64", "Unsigned integer (64-bit)", "ToUnsignedInt64"},
    {"uint32", "Unsigned integer (32-bit)", "ToUnsignedInt32"},
    {"uint16", "Unsigned integer (16-bit)", "ToUnsignedInt16"},
    {"uint8", "Unsigned integer (8-bit)", "ToUnsignedInt8"},
};

// pandas 3 gives text columns the data type "str" (text, as object columns
// are) and dates and durations other units than nanoseconds: the table knows
// them under the keys of those.
py::str table_key(py::object dtype) {
    std::string key = text(dtype);
    if (key == "str") return py::str("object");
    if (key.rfind("datetime64[", 0) == 0 && key.find(',') == std::string::npos) return py::str("datetime64[ns]");
    if (key.rfind("timedelta64[", 0) == 0) return py::str("timedelta64[ns]");
    return py::str(key);
}

bool arrow_type_is(py::object dtype, const char* test) {
    if (!vb::isinstance(dtype, vb::attr("pandas", "ArrowDtype"))) return false;
    return vb::truthy(vb::attr("pyarrow.types", test)(dtype.attr("pyarrow_dtype")));
}

bool holds_text_type(py::object dtype) {
    return vb::isinstance(dtype, vb::attr("pandas", "StringDtype")) || arrow_type_is(dtype, "is_string") ||
           arrow_type_is(dtype, "is_large_string");
}

void define_table(py::module_& m) {
    py::dict table;
    py::list choices;
    for (const Row& r : kRows) {
        py::object key = r.key ? py::object(py::str(r.key)) : m.attr("ADVANCED_SECTION_SEPARATOR");
        py::dict row;
        row["name"] = py::str(r.name);
        row["handler"] = m.attr(r.handler);
        table[key] = row;
        choices.append(py::make_tuple(py::str(r.name), key));
    }
    m.attr("DTYPE_TRANSFORMATION") = table;
    m.attr("DTYPE_CHOICES") = choices;
    m.def("_table_key", &table_key, py::arg("dtype"),
          "The key of DTYPE_TRANSFORMATION under which the data type `dtype` is known.");
}

}  // namespace kindshift
