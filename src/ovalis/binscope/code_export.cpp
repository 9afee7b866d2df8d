// The plotting code of what the view shows: seaborn for the static image,
// plotly for the interactive figure. Labels enter the code as literals.
#include "binscope.hpp"

namespace binscope {

namespace {

py::str join(std::initializer_list<py::object> pieces) {
    py::list list;
    for (const py::object& piece : pieces) list.append(piece);
    return py::str("").attr("join")(list);
}

// A number as code: numpy scalars as the plain Python number they hold
// (str of a Python int or float reads back as the same value).
py::str number(py::object value) { return vb::str(python_number(value)); }

py::str literal(py::object value) { return vb::str(vb::G("vireolib.helper", "string_to_code")(value)); }

// Whether the code can leave out the library's import: the user imported it
// under the very name that the code uses.
bool imported_as(py::object self, py::object module, const char* name) {
    py::object framekeeper = self.attr("framekeeper");
    if (!vb::truthy(framekeeper.attr("user_imported")(module))) return false;
    py::object bound = framekeeper.attr("symbols").attr("get")(name);
    return vb::is(bound, module);
}

// The code that takes the view's column from the user's frame, after the
// frame's name: `[label]`, or by position where pandas would read the label
// as other columns or none (0 beside False, NaN, None). A frame with labels
// of the view's own has the column at the position its label is.
py::str column_code(py::object self) {
    py::object labels = self.attr("labels");
    if (!labels.is_none())
        return vb::str(vb::attr("vireolib._labels", "column_code_at")(labels, self.attr("column")));
    return vb::str(vb::attr("vireolib._labels", "column_code")(self.attr("df").attr("columns"), self.attr("column")));
}


// seaborn makes floats of the values, which pandas 2 refuses for the missing
// values of a nullable column (Int64, Float64): such a column is drawn
// without them (`.dropna()`), as the image leaves them out anyway.
py::str without_missing(py::object self) {
    py::object values = vb::attr("vireolib._labels", "column_of")(self.attr("df"), self.attr("column"));
    py::object dtype = py::getattr(values, "dtype", py::none());
    if (dtype.is_none() || vb::isinstance(dtype, vb::attr("numpy", "dtype")) || !vb::truthy(values.attr("hasnans")))
        return py::str("");
    return py::str(".dropna()");
}

// `.loc[(df[label] >= start) & (df[label] <= end)]`: the rows whose value
// lies within the limits, both included.
py::str rows_within(py::object df_name, py::str column, py::object start, py::object end) {
    return join({py::str(".loc[("), df_name, column, py::str(" >= "), number(start), py::str(") & ("),
                 df_name, column, py::str(" <= "), number(end), py::str(")]")});
}

py::str seaborn_code(py::object self, py::object df_name) {
    py::object state = state_of(self);
    py::object series = state["series"];
    py::object start = state["limit_min"];
    py::object end = state["limit_max"];
    py::object nbins = py_int(state["number_of_bins"]);
    py::object width = state["bin_width_value"];
    // (seaborn is not loaded to ask: the view draws without it)
    bool loaded = !vb::import("sys").attr("modules").attr("get")("seaborn").is_none();
    py::str import_ =
        loaded && imported_as(self, G("sns"), "sns") ? py::str("") : py::str("import seaborn as sns\n");
    py::str column = column_code(self);
    py::str filter_("");
    if (!vb::eq(series.attr("min")(), start) || !vb::eq(series.attr("max")(), end)) {
        filter_ = rows_within(df_name, column, start, end);
    }
    column = column + without_missing(self);  // (the column drawn, not the one the rows are chosen by)
    py::object first = python_number(start);
    py::object last = bin_edge(first, python_number(width), nbins);
    if (edges_span_overflows(first, last)) {
        // as the view draws it: scaled down, the ticks labelled in the column's numbers
        py::object scale = py::int_(WIDE_SCALE);
        py::str factor = vb::str(scale);
        return join({import_, py::str("ax = sns.distplot("), df_name, filter_, column,
                     py::str(" / "), factor, py::str(",\n             bins=["), number(first / scale),
                     py::str(" + i*"), number(python_number(width) / scale), py::str(" for i in range("),
                     vb::str(nbins + py::int_(1)), py::str(")], kde=False)\nax.xaxis.set_major_formatter(lambda x, pos: format("),
                     factor, py::str(" * float(x), \"g\"))")});
    }
    return join({import_, py::str("sns.distplot("), df_name, filter_, column,
                 py::str(",\n             bins=["), number(start), py::str(" + i*"), number(width),
                 py::str(" for i in range("), vb::str(nbins + py::int_(1)), py::str(")], kde=False)")});
}

// The same bins and values as the figure: a value on limit_max is drawn
// too, and the rows beyond the limits are left out (the last bin reaches
// past limit_max).
py::str plotly_code(py::object self, py::object df_name) {
    py::object state = state_of(self);
    py::str import_ =
        imported_as(self, G("go"), "go") ? py::str("") : py::str("import plotly.graph_objs as go\n");
    py::object label = self.attr("label");  // as the user gave it
    py::str column = column_code(self);
    py::str filter_("");
    if (!drawn_values(self).whole) filter_ = rows_within(df_name, column, state["limit_min"], state["limit_max"]);
    py::str title = literal(py::str("Histogram of ") + vb::attr("vireolib._labels", "label_text")(label));
    return join({import_, py::str("go.Figure(\n    data=[go.Histogram(x="), df_name, filter_,
                 column, py::str(", xbins={\"start\": "), number(state["limit_min"]),
                 py::str(", \"end\": "), number(drawn_bins(self).end), py::str(", \"size\": "),
                 number(state["bin_width_value"]), py::str("})],\n    layout=go.Layout(title="), title,
                 py::str(", yaxis={\"title\": \"Count\"}, bargap=0.05),\n    )")});
}

void update_code_export(py::object self) {
    py::str df_name = vb::str(self.attr("framekeeper").attr("get_current_df_name")());
    py::object state = state_of(self);
    // when the view shows a random sample of the frame's rows (a view of a
    // pair of columns of many rows), the code draws the same sample
    py::tuple sample = G("sample_code")(self.attr("df"), df_name);
    py::str sample_line = sample[0], drawn = sample[1];
    py::str code = vb::eq(state["plotting_backend"], py::str("seaborn")) ? seaborn_code(self, drawn)
                                                                        : plotly_code(self, drawn);
    if (py::len(sample_line) > 0) {
        // after the import lines
        py::list lines = code.attr("splitlines")("keepends"_a = true);
        size_t imports = 0;
        while (imports < py::len(lines) && vb::s(lines[imports]).rfind("import ", 0) == 0) ++imports;
        lines.attr("insert")(imports, sample_line);
        code = py::str("").attr("join")(lines);
    }
    state["code_export"] = code;
}

}  // namespace

void add_code_export(vb::ClassBuilder& c) {
    c.def("_update_code_export", &update_code_export, py::arg("self"));
}

}  // namespace binscope
