// DtypeSelector: the target-type dropdown for a list of columns, the options
// panel of the chosen type, and the cast, description and usage-log
// metainfos of the choice.  The cast, the metainfos and the dropdown's change
// callback are the single-column selector's own operations.
#include "masskind.hpp"

namespace masskind {

static py::object table_row(py::object key) { return g("DTYPE_TRANSFORMATION")[key]; }

// The frame of the chosen columns.
static py::object sub_frame(py::object df, py::object columns) { return df[vb::list_copy(columns)]; }

// The one data type that the chosen columns share, or the text "string" when
// their types differ.
static py::object get_source_dtype(py::object df, py::object column_names) {
    py::object unique_dtypes = sub_frame(df, column_names).attr("dtypes").attr("unique")();
    if (vb::size(unique_dtypes) > 1) return py::str("string");
    return unique_dtypes[py::int_(0)];
}

static void selector_init(py::object self, py::object transformation, py::object df, py::object columns) {
    vb::super(self, MOD, "DtypeSelector").attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;  // held weakly, as by the single-column selector
    if (columns.is_none() || vb::size(columns) == 0) {
        py::object all_columns = df.attr("columns");
        if (vb::size(all_columns) == 0) {
            vb::raise(g("VireolibError"),
                      py::str("The dataframe has no columns, so there is no column whose data type "
                              "could be changed."));
        }
        py::list first;
        first.append(all_columns[py::int_(0)]);
        columns = first;
    }
    self.attr("columns") = columns;
    self.attr("has_na") = g("has_na")(sub_frame(df, columns));
    py::object dtype = get_source_dtype(df, columns);
    self.attr("old_column_dtype") = dtype;

    py::str dtype_text = vb::str(dtype);
    if (!g("DTYPE_TRANSFORMATION").contains(g("kindshift").attr("_table_key")(dtype))) {
        g("log_error")("missing feature", self, py::str("unavailable column dtype: ") + dtype_text);
    }

    self.attr("dropdown") = g("Singleselect")(
        "options"_a = g("DTYPE_CHOICES"), "set_soft_value"_a = true, "focus_after_init"_a = false,
        "width"_a = "md", "on_change"_a = self.attr("_on_dropdown_change"));
    self.attr("_update_options_section")("focus_after_init"_a = false);
}

static void update_options_section(py::object self, py::object focus_after_init) {
    py::object handler_class = table_row(self.attr("dropdown").attr("value"))["handler"];
    py::object handler = handler_class("columns"_a = self.attr("columns"),
                                       "source_dtype"_a = self.attr("old_column_dtype"),
                                       "has_na"_a = self.attr("has_na"));
    // the frame, held weakly as here, for casts that read its values
    handler.attr("source_frame_ref") = vb::getattr(self, "_df_ref", py::none());
    self.attr("dtype_change_handler") = handler;

    py::object panel_class = handler.attr("get_options_embeddable")();
    py::dict kwargs;
    kwargs["transformation"] = self.attr("transformation");
    kwargs["focus_after_init"] = focus_after_init;
    for (auto item : handler.attr("embeddable_kwargs").attr("items")()) {
        py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
        if (kwargs.contains(kv[0])) {
            vb::raise(PyExc_TypeError,
                      "got multiple values for keyword argument " + text(vb::repr(kv[0])));
        }
        kwargs[kv[0]] = kv[1];
    }
    self.attr("option_section") = panel_class(**kwargs);

    py::list children;
    children.append(self.attr("dropdown"));
    children.append(self.attr("option_section"));
    self.attr("children") = children;
}

static py::object selector_get_description(py::object self) {
    py::object name = table_row(self.attr("dropdown").attr("value"))["name"];
    // column labels are data: shown as text, never as markup
    py::object columns = vb::import("html").attr("escape")(vb::str(self.attr("columns")), "quote"_a = false);
    return py::str("<b>Change data type</b> of ") + vb::str(columns) + py::str(" to ") + vb::str(name);
}

void define_selector(py::module_& m) {
    py::object single = vb::attr(KINDSHIFT, "DtypeSelector").attr("__dict__");
    vb::ClassBuilder c(m, "DtypeSelector", vb::bases(vb::attr("ipywidgets", "VBox")));
    c.doc("The target data type of the chosen columns: dropdown and options panel.");
    c.def("__init__", &selector_init, py::arg("self"), py::arg("transformation"), py::arg("df"),
          py::arg("columns"));
    c.def("_update_options_section", &update_options_section, py::arg("self"),
          py::arg("focus_after_init") = py::none(),
          "Depending on the chosen datatype, find and display the correct options section.");
    c.attr("df", single["df"]);
    c.attr("_on_dropdown_change", single["_on_dropdown_change"]);
    c.attr("get_code", single["get_code"]);
    c.def("get_description", &selector_get_description);
    c.attr("get_metainfos", single["get_metainfos"]);
    c.finish();
}

}  // namespace masskind
