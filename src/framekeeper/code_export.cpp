// Code export of all steps: the pandas code that rebuilds the current frame
// from the user's starting frame.
#include "framekeeper.hpp"

namespace fk {

namespace {

// Characters that Python source cannot hold at all (a NUL byte, a lone
// surrogate, e.g. from a column label) are written as backslash escapes, so
// the comment never stops the exported code from running.
py::object source_safe(py::object text) {
    py::object encoded = text.attr("encode")("utf-8", "backslashreplace");
    return encoded.attr("decode")("utf-8").attr("replace")(py::str("\0", 1), "\\x00");
}

// "# Step: <first line>" and "# <line>" for every further line, so a
// description can never leave the comment and become code.
py::object description_comment(py::object description) {
    py::list lines = source_safe(description).attr("splitlines")();
    py::object comment = py::str("# Step: ");
    py::str nl("\n");
    if (lines.empty()) return comment + nl;
    bool first = true;
    for (py::handle line : lines) {
        py::object text = py::reinterpret_borrow<py::object>(line);
        if (first) {
            comment = comment + text + nl;
            first = false;
        } else {
            comment = comment + py::str("# ") + text + nl;
        }
    }
    return comment;
}

py::object get_transformations_code(py::object self) {
    py::object replace = G("replace_code_placeholder");
    py::object get_option = G("get_option");
    py::str nl("\n");

    py::object code = py::str("");
    code = self.attr("_maybe_add_initial_normalization_code")(code);
    code = replace(code, "old_df_name"_a = self.attr("_original_df_name"));

    for (py::handle step : self.attr("transformations")) {
        py::object result = record_of(step);
        // dedented, as it ran: a step may write its code indented
        py::object step_code = vb::dedent(result["code"]) + nl;
        step_code = replace(step_code, "old_df_name"_a = result["old_df_name"],
                            "new_df_name"_a = result["new_df_name"]);
        if (vb::truthy(get_option("global.export_transformation_descriptions"))) {
            // Descriptions are HTML with escaped data; the comment shows the
            // plain text (an entity for a line feed still stays in the comment).
            py::object description = G("remove_html_tags")(result["description"]);
            description = vb::attr("html", "unescape")(description);
            code = code + description_comment(description) + step_code + nl;
        } else {
            code = code + step_code;
        }
    }
    return code;
}

}  // namespace

void add_code_export(vb::ClassBuilder& c) {
    c.def("get_transformations_code", &get_transformations_code, py::arg("self"));
}

}  // namespace fk
