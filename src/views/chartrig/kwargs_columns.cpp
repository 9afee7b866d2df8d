// Kwarg configurations that name one or several columns of the current
// frame: x, y, colour, facets, error bars, hover data, ...
#include "kwargs.hpp"

namespace chartrig {
namespace kw {

// Reads the frame at the time of the call, so the result follows a change of frame. The labels
// come back as a list in column order, and a repeated label stays repeated.
static py::object frame_columns(py::handle self) {
    py::object df = self.attr("plot_creator").attr("framekeeper").attr("get_current_df")();
    return vb::list_copy(df.attr("columns"));
}

// ------------------------------------------------------------ single column ---

static py::object single_get_options(py::object self) { return frame_columns(self); }

// The columns of the current frame whose values `draws` accepts (a column of a
// repeated label by its own values).
static py::object columns_that_draw(py::handle self, bool (*draws)(py::object)) {
    py::object df = self.attr("plot_creator").attr("framekeeper").attr("get_current_df")();
    py::object labels = vb::list_copy(df.attr("columns"));
    py::list offered;
    // The same as a bare colon, so the lookup below reads iloc[:, i].
    py::slice all{py::none(), py::none(), py::none()};
    for (size_t i = 0; i < vb::size(labels); ++i) {
        // Looks the column up by position. With two columns labelled "a", a lookup by label would
        // return a frame of both, and the tests below expect a single column.
        py::object values = df.attr("iloc")[py::make_tuple(all, py::int_(i))];
        // The label is offered, not the position, so a repeated label appears once for each of its
        // columns that passes.
        if (draws(values)) offered.append(labels[py::int_(i)]);
    }
    return offered;
}

// plotly draws marker sizes of real numbers only: no truth values, no
// missing and no negative values (anything else it refuses with its own error).
static bool draws_as_sizes(py::object values) {
    py::object types = vb::import("pandas.api.types");
    py::object dtype = values.attr("dtype");
    // pandas counts truth values and complex numbers as numeric, so both have to be excluded
    // separately.
    if (!vb::truthy(types.attr("is_numeric_dtype")(dtype)) || vb::truthy(types.attr("is_bool_dtype")(dtype)) ||
        vb::truthy(types.attr("is_complex_dtype")(dtype)))
        return false;
    // A missing value needs its own test, because comparing it with 0 does not count as negative:
    // 1, NaN, 3 would pass the line below.
    if (vb::truthy(values.attr("isna")().attr("any")())) return false;
    // Zero is accepted, and so is an empty column, since any() over nothing is false.
    return !vb::truthy(values.attr("lt")(0).attr("any")());
}

// plotly sums sector sizes as floats: the columns that become floats (numbers,
// truth values, texts of numbers); complex numbers would lose their imaginary part.
// plotly casts a column that pyarrow holds by pyarrow's own cast, which takes no
// points or spans of time (pandas' astype does): such a column is asked the same.
static bool draws_as_sector_sizes(py::object values) {
    py::object dtype = values.attr("dtype");
    // Has to come before the conversion, because a cast from complex to float can succeed by
    // dropping the imaginary part, and the column would then be offered.
    if (vb::truthy(vb::attr("pandas.api.types", "is_complex_dtype")(dtype))) return false;
    try {
        if (vb::isinstance(dtype, vb::attr("pandas", "ArrowDtype"))) {
            py::object pyarrow = vb::import("pyarrow");
            // The result is thrown away; what counts is whether the cast raises.
            pyarrow.attr("array")(values).attr("cast")(pyarrow.attr("float64")());
        } else {
            // Texts "1" and "2.5" convert and the column is offered; "1" and "x" raise an error
            // and it is left out.
            values.attr("astype")("float64");
        }
    } catch (py::error_already_set& error) {
        // Ordinary Python errors mean that the column does not convert. KeyboardInterrupt and
        // SystemExit do not derive from Exception, so they are passed on.
        if (!error.matches(PyExc_Exception)) throw;
        return false;
    }
    return true;
}

// Error bars and pie sectors take their column's values for lengths: no points
// or spans of time and no intervals, which plotly takes for no numbers (and
// cannot write as JSON).
static bool draws_as_lengths(py::object values) {
    py::object pandas = vb::import("pandas");
    py::object dtype = values.attr("dtype");
    // Periods and intervals report the general object kind, so the test of the kind below would
    // not find them and the type itself is checked.
    if (vb::isinstance(dtype, pandas.attr("PeriodDtype")) || vb::isinstance(dtype, pandas.attr("IntervalDtype")))
        return false;
    // "m" is numpy's kind for time differences; the capital "M" stands for dates and is a
    // different kind.
    return !vb::eq(dtype.attr("kind"), py::str("m"));
}

// This and the next two functions replace get_options in the classes that need a filter;
// define_column_kwargs picks the one that fits.
static py::object size_options(py::object self) { return columns_that_draw(self, &draws_as_sizes); }
static py::object length_options(py::object self) { return columns_that_draw(self, &draws_as_lengths); }
static py::object sector_size_options(py::object self) { return columns_that_draw(self, &draws_as_sector_sizes); }

// Goes through the method get_options, so a class with a filter of its own offers only fitting
// columns of the new frame as well.
static void single_update_state(py::object self) {
    self.attr("singleselect").attr("options") = self.attr("get_options")();
}

// Wraps the one column in a list, so that callers can treat single and multiple configurations
// alike.
static py::object single_get_columns(py::object self) {
    py::list l;
    l.append(self.attr("singleselect").attr("value"));
    return l;
}

// Takes over the choice of another configuration through its get_columns. A single field has room
// for one column, so "a" and "b" become "a"; with no columns the current choice stays.
static void yaxis_single_apply_family_state(py::object self, py::object config) {
    py::object columns = config.attr("get_columns")();
    if (vb::size(columns) > 0) self.attr("singleselect").attr("value") = columns[py::int_(0)];
}

// Adds the box to what the base class sets up; it starts ticked, so sorting is on until the user
// turns it off.
static void sort_column_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "XAxisWithMaybeSortColumn").attr("__init__")(*args, **kwargs);
    self.attr("sort_column") = checkbox(self, true, "Sort column");
}

static void sort_column_render(py::object self) {
    self.attr("set_content")(self.attr("singleselect"), self.attr("sort_column"));
}

static py::object sort_column_get_code(py::object self) {
    // The base class supplies the x argument, and the sorting step is added to the same record.
    // Unticking the box therefore drops the sorting and leaves the axis as it is.
    py::object record = vb::super(self, kModule, "XAxisWithMaybeSortColumn").attr("get_code")();
    if (vb::truthy(self.attr("sort_column").attr("value"))) {
        py::list by;
        by.append(self.attr("singleselect").attr("value"));
        // Appended, so steps already in the list stay ahead of it. For the column "day" the new
        // step is .sort_values(by=['day'], ascending=[True]).
        record.attr("df_adjustments").attr("append")(
            cat({py::str(".sort_values(by="), labels_code(by), py::str(", ascending=[True])")}));
    }
    return record;
}

// --------------------------------------------------------- several columns ---

static void multiple_init(py::object self, py::args args, py::kwargs kwargs) {
    vb::super(self, kModule, "MultipleDataframeColumnsKwarg").attr("__init__")(*args, **kwargs);
    // get_options reads the frame through self.plot_creator, which has to be set by this point, so
    // the base __init__ runs first.
    self.attr("columns") = G("Multiselect")("options"_a = self.attr("get_options")(),
                                            "placeholder"_a = "Choose columns", "width"_a = "xl",
                                            "focus_after_init"_a = self.attr("focus_after_init"),
                                            "on_change"_a = update_handler(self));
    // None stands for no preselection. Any other default is put into the widget after it has been
    // built with its options.
    py::object default_value = cls_attr(self, "default_value");
    if (!default_value.is_none()) self.attr("columns").attr("value") = default_value;
}

static void multiple_render(py::object self) { self.attr("set_content")(self.attr("columns")); }

// An empty selection is invalid, which also keeps an argument with an empty list out of the figure
// call.
static bool multiple_is_valid(py::object self) { return vb::size(self.attr("columns").attr("value")) > 0; }

// Writes a list even for one column, for example path=['region']. YAxisWithMultipleColumns
// overrides this for a single column.
static py::object multiple_get_code(py::object self) {
    return code("kwargs", cat({cls_attr(self, "kwarg"), py::str("="), labels_code(self.attr("columns").attr("value"))}));
}

static py::object multiple_get_options(py::object self) { return frame_columns(self); }

static void multiple_update_state(py::object self) {
    self.attr("columns").attr("options") = self.attr("get_options")();
}

static py::object multiple_get_columns(py::object self) { return self.attr("columns").attr("value"); }

static py::object yaxis_multiple_get_code(py::object self) {
    py::object value = self.attr("columns").attr("value");
    // plotly express treats a list for y as wide-form data and names the axis "value", even with
    // one entry. A single column is therefore written as y='sales', which keeps its own name on
    // the axis.
    if (vb::size(value) == 1)
        return code("kwargs", cat({py::str("y="), G("string_to_code")(value[py::int_(0)])}));
    return vb::super(self, kModule, "YAxisWithMultipleColumns").attr("get_code")();
}

// Takes over all columns of the other configuration, so switching from a single to a multiple
// y-axis keeps the chosen column.
static void yaxis_multiple_apply_family_state(py::object self, py::object config) {
    self.attr("columns").attr("value") = config.attr("get_columns")();
}

static py::object hover_get_options(py::object self) {
    py::list options;
    // A marker value instead of a label, so the choice means whichever columns the frame has when
    // the code is written.
    options.append(py::make_tuple("[All columns in dataframe]", G("ALL_COLUMNS")));
    // The columns are given as pairs too, to match the first entry; shown text and value are the
    // same label.
    for (py::handle column : frame_columns(self)) options.append(py::make_tuple(column, column));
    return options;
}

static py::object hover_get_code(py::object self) {
    py::object value = self.attr("columns").attr("value");
    // Without a selection the record stays empty and adds nothing to the figure code.
    if (!vb::truthy(value)) return G("Code")();
    int all = PySequence_Contains(value.ptr(), G("ALL_COLUMNS").ptr());
    // A negative result means that a comparison raised an error in Python, which must not be
    // mistaken for "not found".
    if (all < 0) throw py::error_already_set();
    // The marker wins over single columns picked beside it. With the frame columns a and b,
    // choosing the marker and a gives hover_data=['a', 'b'].
    if (all == 1)
        return code("kwargs", cat({py::str("hover_data="), labels_code(frame_columns(self))}));
    return vb::super(self, kModule, "HoverInfoColumns").attr("get_code")();
}

void define_column_kwargs(py::module_& m) {
    {
        // The order of the bases sets Python's lookup order: DataframeConfig is searched before
        // SingleselectStringKwarg, so its version of a shared name is used.
        vb::ClassBuilder c(m, "SingleDataframeColumnKwarg",
                           vb::bases(G("DataframeConfig"), m.attr("SingleselectStringKwarg")));
        c.doc("A configuration that sets one keyword argument to a column of the current frame.");
        c.attr("placeholder", py::str("Choose column"));
        c.def("get_options", &single_get_options);
        c.def("update_state_based_on_new_df", &single_update_state);
        c.def("get_columns", &single_get_columns);
        c.finish();
    }
    py::object single = m.attr("SingleDataframeColumnKwarg");
    {
        vb::ClassBuilder c(m, "YAxisWithSingleColumn", vb::bases(G("YAxisConfigFamily"), single));
        c.attr("name", py::str("yAxis"));
        c.attr("description", py::str("Set *single* column to be displayed on yAxis"));
        c.attr("kwarg", py::str("y"));
        c.def("apply_family_state", &yaxis_single_apply_family_state, py::arg("self"), py::arg("config"));
        c.finish();
    }
    // XAxisWithMaybeSortColumn derives from this class and so inherits both the argument name and
    // the config_family value.
    simple_class(m, "XAxis", vb::bases(single),
                 {{"name", py::str("xAxis")},
                  {"description", py::str("Set column to be displayed on xAxis")},
                  {"kwarg", py::str("x")},
                  {"config_family", py::str("xaxis")}});
    {
        vb::ClassBuilder c(m, "XAxisWithMaybeSortColumn", vb::bases(m.attr("XAxis")));
        c.def("__init__", &sort_column_init);
        c.def("render", &sort_column_render);
        c.def("get_code", &sort_column_get_code);
        c.finish();
    }
    struct Row {
        const char *cls, *name, *description, *kwarg;
    };
    // PiechartSectorValue and TreemapSectorSize set the same argument but get different filters
    // below: treemap sizes are summed as floats, so that column has to convert to float.
    const Row rows[] = {
        {"ZAxis", "zAxis", "Set column to be displayed on zAxis", "z"},
        {"LineGroup", "Line group", "Group lines if they have the same column value", "line_group"},
        {"Color", "Color", "Add colors to plot based on column values", "color"},
        {"MarkShape", "Mark: shape", "Set marker shape based on column values", "symbol"},
        {"MarkSize", "Mark: size", "Set size for markers based on column values", "size"},
        {"LineType", "Line type", "Set dash style based on column values (line_dash)", "line_dash"},
        {"HoverTitle", "Hover: title", "Set title in hover box based on column values (hover_name)", "hover_name"},
        {"MarkTextLabel", "Mark: text label", "Add values of a column as text label to markers", "text"},
        {"FacetRow", "Facet row", "Create vertical subplots based on column values", "facet_row"},
        {"FacetColumn", "Facet column", "Create horizontal subplots based on column values", "facet_col"},
        {"XAxisErrorBar", "xAxis: error bar", "Create error bar based on column values", "error_x"},
        {"XAxisNegativeErrorBar", "xAxis: negative error bar",
         "Create error bar in negative direction based on column values", "error_x_minus"},
        {"YAxisErrorBar", "yAxis: error bar", "Create error bar based on column values", "error_y"},
        {"YAxisNegativeErrorBar", "yAxis: negative error bar",
         "Create error bar in negative direction based on column values", "error_y_minus"},
        {"ZAxisErrorBar", "zAxis: error bar", "Create error bar based on column values", "error_z"},
        {"ZAxisNegativeErrorBar", "zAxis: negative error bar",
         "Create error bar in negative direction based on column values", "error_z_minus"},
        {"PiechartSectorValue", "Pie chart: sector value",
         "Set column that corresponds to the pie chart's sectors values", "values"},
        {"PiechartSectorLabel", "Pie chart: sector label", "Set column with names for the sector labels", "names"},
        {"TreemapSectorSize", "Treemap: sector size",
         "Set column that is SUMMED for calculating the size of the sectors (values)", "values"},
    };
    for (const Row& r : rows) {
        vb::ClassBuilder c(m, r.cls, vb::bases(single));
        c.attr("name", py::str(r.name));
        c.attr("description", py::str(r.description));
        c.attr("kwarg", py::str(r.kwarg));
        if (std::string(r.cls) == "Color") c.attr("config_family", py::str("color"));
        // offered only the columns that plotly draws as sizes
        if (std::string(r.cls) == "MarkSize") c.def("get_options", &size_options);
        if (std::string(r.cls) == "TreemapSectorSize") c.def("get_options", &sector_size_options);
        const std::string cls = r.cls;
        // Matching part of the name covers the six error bar classes. A new row with "ErrorBar" in
        // its class name gets the length filter as well.
        if (cls == "PiechartSectorValue" || cls.find("ErrorBar") != std::string::npos)
            c.def("get_options", &length_options);
        c.finish();
    }

    {
        vb::ClassBuilder c(m, "MultipleDataframeColumnsKwarg", vb::bases(G("DataframeConfig"), G("Configuration")));
        c.doc("A configuration that sets one keyword argument to a list of columns of the current frame.");
        c.attr("kwarg", py::str("TO BE OVERRIDEN"));
        // A subclass can set a list of columns here to start with a selection; see multiple_init.
        c.attr("default_value", py::none());
        c.def("__init__", &multiple_init);
        c.def("render", &multiple_render);
        c.def("get_code", &multiple_get_code);
        c.def("is_valid", &multiple_is_valid);
        c.def("get_options", &multiple_get_options);
        c.def("update_state_based_on_new_df", &multiple_update_state);
        c.def("get_columns", &multiple_get_columns);
        c.finish();
    }
    py::object multiple = m.attr("MultipleDataframeColumnsKwarg");
    {
        vb::ClassBuilder c(m, "YAxisWithMultipleColumns", vb::bases(G("YAxisConfigFamily"), multiple));
        c.attr("name", py::str("yAxis"));
        c.attr("description", py::str("Set column(s) to be displayed on yAxis"));
        // Used by the inherited get_code for two or more columns; yaxis_multiple_get_code writes
        // the name itself when there is one.
        c.attr("kwarg", py::str("y"));
        c.def("get_code", &yaxis_multiple_get_code);
        c.def("apply_family_state", &yaxis_multiple_apply_family_state, py::arg("self"), py::arg("config"));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "HoverInfoColumns", vb::bases(multiple));
        c.attr("name", py::str("Hover: info columns"));
        c.attr("description", py::str("Column values that will appear in hover info as data"));
        c.attr("kwarg", py::str("hover_data"));
        c.def("get_code", &hover_get_code);
        c.def("get_options", &hover_get_options);
        c.finish();
    }
    simple_class(m, "FigureSelectColumns", vb::bases(multiple),
                 {{"name", py::str("Figure: select columns")},
                  {"description", py::str("Select subset of columns that is displayed (dimensions)")},
                  {"kwarg", py::str("dimensions")}});
    // The order of the selection matters, since plotly nests path from the outside in:
    // path=['region', 'city'] puts the cities inside their regions.
    simple_class(m, "TreemapHierarchy", vb::bases(multiple),
                 {{"name", py::str("Treemap: hierarchy")},
                  {"description", py::str("Set columns for the nesting order of the clustering (path)")},
                  {"kwarg", py::str("path")}});
}

}  // namespace kw
}  // namespace chartrig
