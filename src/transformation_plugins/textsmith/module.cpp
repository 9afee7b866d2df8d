// Module top level of vireolib.transformation_plugins.textsmith.
#include "textsmith.hpp"

namespace textsmith {

py::object g(const char* name) {
    py::dict d = vb::import(MOD).attr("__dict__");
    if (d.contains(name)) return d[name];
    return vb::attr("vireolib.helper", name);
}

std::string text(py::handle o) {
    py::bytes encoded = vb::str(o).attr("encode")("utf-8", "surrogatepass");
    return std::string(encoded);
}

py::str pystr(const std::string& utf8) {
    return py::bytes(utf8).attr("decode")("utf-8", "surrogatepass");
}

py::str escaped(py::handle o) { return py::str(vb::html_escape(vb::str(o))); }

py::object html_widget(const char* value) { return g("widgets").attr("HTML")("value"_a = value); }

py::object checkbox(const char* description) {
    py::object box = g("widgets").attr("Checkbox")("description"_a = description, "value"_a = false);
    box.attr("add_class")("vireolib-checkbox");
    return box;
}

py::str plugin_description(const char* phrase) {
    return pystr(text(g("STRING_TRANSFORMATION_DESCRIPTION_PREFIX")) + ": " + phrase + " " +
                   text(g("STRING_TRANSFORMATION_DESCRIPTION_SUFFIX")));
}

// Whether the column holds a value that is neither text nor missing: only
// object columns can.
static bool holds_other_values(py::object column) {
    if (!vb::eq(vb::str(column.attr("dtype")), py::str("object"))) return false;
    py::object kind = vb::attr("pandas.api.types", "infer_dtype")(column, "skipna"_a = true);
    return !vb::eq(kind, py::str("string")) && !vb::eq(kind, py::str("empty"));
}

std::string text_step_code(py::object self, py::object target, py::object source, const std::string& call,
                           bool results_are_texts) {
    py::object to_code = g("string_to_code");
    std::string df = text(g("DF_OLD"));
    std::string column = df + "[" + text(to_code(source)) + "]";
    std::string head = df + "[" + text(to_code(target)) + "] = ";
    py::object frame = self.attr("get_df")();
    if (!vb::truthy(frame.attr("columns").attr("__contains__")(source)) || !holds_other_values(frame[source]))
        return head + column + ".str." + call;
    std::string is_text = column + ".apply(isinstance, args=(str,))";
    // the method runs on the texts alone (every other value stands in as an
    // empty text), and only the texts take its result: every other value
    // stays as it is, written over the column as into a new one (pandas
    // alone would make a number missing, slice a list or a byte string, or
    // fail on a number of numpy)
    if (results_are_texts)
        return head + column + ".mask(" + is_text + ", " + column + ".where(" + is_text + ", '').str." + call + ")";
    // a result that is no text (a count) is given to the texts only: a value
    // kept beside the counts would read as one; a missing value stays missing
    return head + column + ".where(" + is_text + " | " + column + ".isna()).str." + call;
}

py::object apart_from_frames(py::object self, py::object code) {
    return self.attr("_code_under_frame_names")(code);
}

static void call_with_value_impl(py::object fn, py::object widget) { fn(widget.attr("value")); }

py::object call_with_value(py::object fn) { return vb::partial_of(g("_call_with_value"), fn); }

}  // namespace textsmith

PYBIND11_MODULE(textsmith, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    using namespace textsmith;
    m.doc() = "String transformations of text columns, offered as transformation plugins.";

    py::object plugins = vb::import("vireolib.plugins");
    for (const char* name : {"TransformationPlugin", "DF_OLD", "Text", "Singleselect", "Multiselect"})
        m.attr(name) = plugins.attr(name);
    py::object helper = vb::import("vireolib.helper");
    for (const char* name : {"Transformation", "safe_cast", "notification", "list_to_string", "string_to_code",
                             "VireolibError", "keep_apart_from_frames",
                             "suffixed_columns_notice"})
        m.attr(name) = helper.attr(name);
    m.attr("widgets") = vb::import("ipywidgets");

    m.attr("STRING_TRANSFORMATION_DESCRIPTION_PREFIX") = py::str("Change text");
    m.attr("STRING_TRANSFORMATION_DESCRIPTION_SUFFIX") = py::str("(string transformation)");
    m.attr("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION") =
        py::str("Suffix of new column name - empty for overwriting column(s)");
    m.attr("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER") = py::str("Suffix of new column name(s)");
    // the presets of a plugin opened without any: one map, only ever read
    m.attr("_NO_MANIPULATION_OPTIONS") = py::dict();
    m.def("_call_with_value", &call_with_value_impl, py::arg("fn"), py::arg("widget"));

    define_simple_code(m);
    define_string_transformation(m);
    define_split(m);
    define_column_wise(m);
    define_find_and_replace(m);
    define_extract(m);
}
