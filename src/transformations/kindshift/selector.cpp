// DtypeSelector: the target-type dropdown of one column, the options panel of
// the chosen type, and the cast expression, description and usage-log
// metainfos of the choice.
#include "kindshift.hpp"

namespace kindshift {

static py::object table_row(py::object key) { return g("DTYPE_TRANSFORMATION")[key]; }

static void selector_init(py::object self, py::object transformation, py::object df, py::object column,
                          py::object target_dtype, py::object focus_after_init) {
    vb::super(self, MOD, "DtypeSelector").attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;  // held weakly, see selector_df
    self.attr("column") = column;
    self.attr("target_dtype") = target_dtype;

    py::object series = df[column];
    self.attr("has_na") = g("has_na")(series);
    py::object dtype = series.attr("dtype");
    self.attr("old_column_dtype") = dtype;

    py::str dtype_text = vb::str(dtype);
    if (!g("DTYPE_TRANSFORMATION").contains(table_key(dtype))) {
        g("log_error")("missing feature", self,
                       py::str("unavailable column dtype: ") + dtype_text);
    }

    // the preset goes into the dropdown below; a change report of that
    // assignment builds no panel of its own (the first panel comes after it)
    self.attr("_assigning_preset") = true;
    self.attr("dropdown") = g("Singleselect")(
        "options"_a = g("DTYPE_CHOICES"), "set_soft_value"_a = true,
        "focus_after_init"_a = focus_after_init, "width"_a = "md",
        "on_change"_a = self.attr("_on_dropdown_change"));
    self.attr("dropdown").attr("value") = target_dtype;
    self.attr("_assigning_preset") = false;
    self.attr("_update_options_section")("focus_after_init"_a = false);
}

// `df`, the frame given at construction, is held through a weak reference:
// the selector is a widget and lives as long as the widget registry, while the
// step's frame must go once the undo limit releases it.  Everything the
// selector needs of the frame is read at construction.
static py::object selector_df(py::object self) {
    py::object ref = vb::getattr(self, "_df_ref", py::none());
    return ref.is_none() ? ref : ref();
}

static void set_selector_df(py::object self, py::object df) {
    self.attr("_df_ref") = df.is_none() ? df : vb::attr("weakref", "ref")(df);
}

static void on_dropdown_change(py::object self, py::object /*dropdown*/) {
    if (vb::truthy(vb::getattr(self, "_assigning_preset", py::bool_(false)))) return;
    self.attr("_update_options_section")("focus_after_init"_a = true);
}

static void update_options_section(py::object self, py::object focus_after_init) {
    py::object handler_class = table_row(self.attr("dropdown").attr("value"))["handler"];
    py::object handler = handler_class("column"_a = self.attr("column"),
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
            vb::raise(PyExc_TypeError, "got multiple values for keyword argument " +
                                           text(vb::repr(kv[0])));
        }
        kwargs[kv[0]] = kv[1];
    }
    self.attr("option_section") = panel_class(**kwargs);

    py::list children;
    py::object target = self.attr("target_dtype");
    if (vb::truthy(target)) {
        py::object name = table_row(target)["name"];
        children.append(html_widget(py::str("<b>") + vb::str(name) + py::str("</b>")));
    } else {
        children.append(self.attr("dropdown"));
    }
    children.append(self.attr("option_section"));
    self.attr("children") = children;
}

static py::object selector_get_code(py::object self) {
    return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section"));
}

static py::object selector_get_description(py::object self) {
    py::object name = table_row(self.attr("dropdown").attr("value"))["name"];
    return py::str("<b>Change data type</b> of ") + escaped(self.attr("column")) + py::str(" to ") +
           vb::str(name);
}

static py::object selector_get_metainfos(py::object self) {
    py::str from = vb::str(self.attr("old_column_dtype"));
    py::str to = vb::str(self.attr("dropdown").attr("value"));
    py::dict d;
    d[py::str("dtype_change_from_") + from] = true;
    d[py::str("dtype_change_to_") + to] = true;
    d["dtype_change_pair"] = from + py::str(" to ") + to;
    return d;
}

void define_selector(py::module_& m) {
    vb::ClassBuilder c(m, "DtypeSelector", vb::bases(vb::attr("ipywidgets", "VBox")));
    c.doc("The target data type of one column: dropdown (or the preset's heading) and options panel.");
    c.def("__init__", &selector_init, py::arg("self"), py::arg("transformation"), py::arg("df"),
          py::arg("column"), py::arg("target_dtype"), py::arg("focus_after_init") = true);
    c.property("df", &selector_df, &set_selector_df);
    c.def("_update_options_section", &update_options_section, py::arg("self"),
          py::arg("focus_after_init") = py::none());
    c.def("_on_dropdown_change", &on_dropdown_change, py::arg("self"), py::arg("dropdown"));
    c.def("get_code", &selector_get_code);
    c.def("get_description", &selector_get_description);
    c.def("get_metainfos", &selector_get_metainfos);
    c.finish();
}

}  // namespace kindshift
