// Semantic column kinds and the routing of a column pair to its view:
// the kinds ("numeric", "cat2", "cat10", "cat300", "datetime", and the special
// kinds "id", "constant", "empty", "only_nans"), the user functions `plot` and
// `bivariate_plot`, the pairwise view `compare`, the datetime pair view and the
// relation functions named "relation_<kind>_to_<kind>".
#include "bivariate_common.hpp"
#include "classification_common.hpp"

namespace ovalis {

using namespace views;

namespace {

// ------------------------------------------------------------ semantic kinds

py::object category_count(py::object series, py::kwargs) {
    // the distinct values present (a categorical's absent categories are not
    // counted): hashing alone, without counting each value as value_counts does
    return series.attr("nunique")();
}

bool is_cat2_for_plot(py::object, py::object count, py::kwargs) { return count <= py::int_(2); }

bool is_cat10_for_plot(py::object, py::object count, py::kwargs) {
    return count <= G("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
}

bool is_id_for_plot(py::object series, py::object count, py::kwargs) {
    if (vb::truthy(G("EXCLUDE_ID_TYPE"))) return false;
    // every row a value of its own (a missing value makes the count fall short)
    return count >= py::int_(vb::size(series));
}

bool is_datetime_for_plot(py::object series) { return vb::truthy(G("is_datetime64_any_dtype")(series)); }

constexpr Py_ssize_t kHeadRows = 10000;

py::str semantic_column_class(py::object series, py::object exclude_numeric, py::kwargs) {
    bool numeric_excluded = vb::truthy(exclude_numeric);
    // a column whose data type decides its kind needs to know only whether it
    // has none, one or more values; the others are told by their count
    bool kind_of_dtype = vb::truthy(G("is_datetime64_any_dtype")(series)) ||
                         vb::truthy(G("is_bool_dtype")(series)) ||
                         (!numeric_excluded && vb::truthy(G("is_numeric_dtype")(series)));
    if (!kind_of_dtype) {
        // The first rows of a long column often hold more distinct values than
        // the breakpoint and a repeated or missing one: the whole column has
        // too, so it is of many categories and no id, without hashing it all.
        Py_ssize_t rows = vb::size(series);
        if (rows > kHeadRows) {
            py::object head = series.attr("iloc")[py::slice(0, kHeadRows, 1)];
            py::object head_count = G("category_count")(head);
            if (!vb::truthy(G("is_cat2_for_plot")(series, head_count)) &&
                !vb::truthy(G("is_cat10_for_plot")(series, head_count)) &&
                head_count < py::int_(kHeadRows))
                return py::str("cat300");
        }
    }
    py::object cc = kind_of_dtype ? G("count_distinct_up_to")(series, 2) : G("category_count")(series);
    if (vb::eq(cc, py::int_(0))) return py::str(vb::size(series) != 0 ? "only_nans" : "empty");
    if (vb::eq(cc, py::int_(1))) return py::str("constant");
    if (vb::truthy(G("is_datetime64_any_dtype")(series))) return py::str("datetime");
    if (vb::truthy(G("is_bool_dtype")(series))) return py::str("cat2");
    if (!numeric_excluded && vb::truthy(G("is_numeric_dtype")(series))) return py::str("numeric");
    if (vb::truthy(G("is_cat2_for_plot")(series, cc))) return py::str("cat2");
    if (vb::truthy(G("is_cat10_for_plot")(series, cc))) return py::str("cat10");
    if (vb::truthy(G("is_id_for_plot")(series, cc))) return py::str("id");
    return py::str("cat300");
}

// ------------------------------------------------------------- relation table

// A global name as Python code of this module sees it, looked up now: the
// module's namespace, then the builtins; NameError when neither holds it.
py::object module_function(const std::string& name) {
    py::dict globals = vb::import(kModule).attr("__dict__");
    py::str key(name);
    if (globals.contains(key)) return globals[key];
    py::dict builtins = vb::import("builtins").attr("__dict__");
    if (builtins.contains(key)) return builtins[key];
    vb::raise(PyExc_NameError, "name '" + name + "' is not defined");
}

py::tuple get_compare_functions(py::object col_a_desc, py::object col_b_desc) {
    py::list special_functions = list_of({py::str("id"), py::str("constant"), py::str("empty"),
                                          py::str("only_nans")});
    std::string a = vb::s(col_a_desc), b = vb::s(col_b_desc);
    std::string to_name, from_name;
    if (special_functions.contains(col_a_desc)) {
        to_name = "relation_" + a + "_to_any";
        from_name = "relation_any_to_" + a;
    } else if (special_functions.contains(col_b_desc)) {
        to_name = "relation_any_to_" + b;
        from_name = "relation_" + b + "_to_any";
    } else {
        to_name = "relation_" + a + "_to_" + b;
        from_name = "relation_" + b + "_to_" + a;
    }
    py::object to_func = module_function(to_name);
    py::object from_func = module_function(from_name);
    return py::make_tuple(to_func, from_func);
}

py::object relation_has_no_visualization_yet(py::object, py::object x, py::object y, py::kwargs) {
    std::string message = "So far, we don't provide a visualization of '" + html_text(x) + "' and '" +
                          html_text(y) +
                          "' yet. If you need this kind of visualization, please contact us via "
                          "support@vireolib.org";
    return G("notification")(py::str(message), "type"_a = "info");
}

struct Kinds {
    const char* a;
    const char* b;
    const char* param_a;
    const char* param_b;
};

// Sixteen ordinary pairs: the predictive-power statement above the tab row.
const Kinds kOrdinary[] = {
    {"numeric", "numeric", "numeric_a", "numeric_b"}, {"numeric", "cat2", "numeric", "cat2"},
    {"numeric", "cat10", "numeric", "cat10"},         {"numeric", "cat300", "numeric", "cat300"},
    {"cat2", "numeric", "cat2", "numeric"},           {"cat2", "cat2", "cat2_a", "cat2_b"},
    {"cat2", "cat10", "cat2", "cat10"},               {"cat2", "cat300", "cat2", "cat300"},
    {"cat10", "numeric", "cat10", "numeric"},         {"cat10", "cat2", "cat10", "cat2"},
    {"cat10", "cat10", "cat10_a", "cat10_b"},         {"cat10", "cat300", "cat10", "cat300"},
    {"cat300", "numeric", "cat300", "numeric"},       {"cat300", "cat2", "cat300", "cat2"},
    {"cat300", "cat10", "cat300", "cat10"},           {"cat300", "cat300", "cat300_a", "cat300_b"},
};

void define_relation_table(py::module_& m) {
    for (const Kinds& k : kOrdinary) {
        std::string name = std::string("relation_") + k.a + "_to_" + k.b;
        std::string builder = "_" + name;
        auto body = [builder](py::object df, py::object first, py::object second, py::object outlet,
                              py::object, py::kwargs kwargs) {
            // the second column is the target, the first the feature
            py::object header = G("_model_score_html_statement")(df, second, "feature"_a = first);
            py::object view = G(builder.c_str())(df, first, second, **kwargs);
            outlet.attr("children") = list_of({header, view});
            return outlet;
        };
        bind_decorated(m, name.c_str(),
                       function(m, name.c_str(), body, py::arg("df"), py::arg(k.param_a),
                                py::arg(k.param_b), py::arg("outlet") = py::none(),
                                py::arg("loading") = py::none()),
                       {"embeddable_with_outlet_blocking"});
    }
    for (const char* second : {"numeric", "cat2", "cat10", "cat300", "datetime"}) {
        std::string name = std::string("relation_datetime_to_") + second;
        auto body = [](py::object df, py::object x, py::object y, py::object outlet, py::object,
                       py::kwargs kwargs) {
            outlet.attr("children") = list_of({G("BivariateTimeseriesPlot")(df, x, y, **kwargs)});
            return outlet;
        };
        bind_decorated(m, name.c_str(),
                       function(m, name.c_str(), body, py::arg("df"), py::arg("x"), py::arg("y"),
                                py::arg("outlet") = py::none(), py::arg("loading") = py::none()),
                       {"embeddable_with_outlet_blocking"});
    }
    bind_decorated(m, "_relation_has_no_visualization_yet",
                   function(m, "_relation_has_no_visualization_yet", &relation_has_no_visualization_yet,
                            py::arg("df"), py::arg("x"), py::arg("y")),
                   {"embeddable_plain_blocking"});
    const std::pair<const char*, const char*> to_datetime[] = {
        {"relation_numeric_to_datetime", "_relation_id_to_any"},
        {"relation_cat2_to_datetime", "_relation_has_no_visualization_yet"},
        {"relation_cat10_to_datetime", "_relation_has_no_visualization_yet"},
        {"relation_cat300_to_datetime", "_relation_has_no_visualization_yet"},
    };
    for (const auto& [name, callee] : to_datetime) {
        std::string target = callee;
        auto body = [target](py::object df, py::object x, py::object y, py::kwargs kwargs) {
            return G(target.c_str())(df, x, y, **kwargs);
        };
        bind_decorated(m, name, function(m, name, body, py::arg("df"), py::arg("x"), py::arg("y")),
                       {"embeddable_plain_blocking"});
    }
}

// -------------------------------------------------------- relation tab builders

enum class Title { Fixed, TopN, TopNAgx };

struct PageSpec {
    Title title_kind;
    const char* title;
    const char* plot;  // plot function, or the base plot of a downsampled page
    bool downsampled;
};

struct BuilderSpec {
    const char* name;
    const char* x;
    const char* y;
    std::vector<PageSpec> pages;
};

py::object page_title(const PageSpec& p) {
    if (p.title_kind == Title::Fixed) return py::str(p.title);
    std::string n = text(module_function("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"));
    if (p.title_kind == Title::TopN) return py::str("Top" + n);
    return py::str("Top " + n + " AGX Plot");
}

void define_tab_builders(py::module_& m) {
    const std::vector<BuilderSpec> builders = {
        {"_relation_numeric_to_numeric", "x", "y",
         {{Title::Fixed, "Density plot", "hexbin", false},
          {Title::Fixed, "Predictive Power Plot", "numeric_to_numeric_augplot", false},
          {Title::Fixed, "Scatter", "scatter", false}}},
        {"_relation_numeric_to_cat2", "x", "y",
         {{Title::Fixed, "Stacked Histogram", "stacked_histogram", false},
          {Title::Fixed, "Predictive Power Plot", "numeric_to_cat2_augplot", false}}},
        {"_relation_numeric_to_cat10", "x", "y",
         {{Title::Fixed, "Stacked Histogram", "stacked_histogram", false}}},
        {"_relation_numeric_to_cat300", "x", "y",
         {{Title::Fixed, "Drilldown", "numeric_to_cat_drilldown", false}}},
        {"_relation_cat2_to_numeric", "x", "y", {{Title::Fixed, "Box Plot", "boxplot", false}}},
        {"_relation_cat2_to_cat2", "x", "y", {{Title::Fixed, "Mosaic", "mosaic_plot", false}}},
        {"_relation_cat2_to_cat10", "x", "y",
         {{Title::Fixed, "Predictive Power Plot", "cat2_to_cat10_augplot", false}}},
        {"_relation_cat2_to_cat300", "x", "y",
         {{Title::Fixed, "Drilldown", "cat_to_cat_uniques_table", false}}},
        {"_relation_cat10_to_numeric", "x", "y", {{Title::Fixed, "Boxplot", "boxplot", false}}},
        {"_relation_cat10_to_cat2", "x", "y",
         {{Title::Fixed, "Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", false},
          {Title::Fixed, "Predictive Power Plot", "cat10_to_cat2_augplot", false}}},
        {"_relation_cat10_to_cat10", "x", "y",
         {{Title::Fixed, "Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", false},
          {Title::Fixed, "Predictive Power Plot", "cat10_to_cat10_augplot", false}}},
        {"_relation_cat10_to_cat300", "x", "y",
         {{Title::Fixed, "Drilldown", "cat_to_cat_uniques_table", false}}},
        {"_relation_cat300_to_numeric", "x", "y", {{Title::TopN, "", "boxplot", true}}},
        {"_relation_cat300_to_cat2", "x", "y",
         {{Title::Fixed, "Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", true},
          {Title::TopNAgx, "", "cat10_to_cat2_augplot", true}}},
        {"_relation_cat300_to_cat10", "x", "y", {{Title::TopN, "", "cat10_to_cat10_augplot", true}}},
        {"_relation_cat300_to_cat300", "cat300_a", "cat300_b",
         {{Title::Fixed, "Drilldown", "cat_to_cat_uniques_table", true}}},
    };
    for (const BuilderSpec& spec : builders) {
        std::vector<PageSpec> pages = spec.pages;
        auto body = [pages](py::object df, py::object x, py::object y, py::kwargs kwargs) {
            // every name is a module global looked up now, as in Python code
            py::list tab_contents;
            for (const PageSpec& p : pages) {
                py::object title = page_title(p);
                py::object content;
                if (p.downsampled)
                    content = module_function("new_lazy_widget_decorator")(
                        module_function("cat300_downsample_cat10_plot"), module_function(p.plot), df, x,
                        y, **kwargs);
                else
                    content =
                        module_function("new_lazy_widget_decorator")(module_function(p.plot), df, x, y, **kwargs);
                tab_contents.append(page(title, content));
            }
            return module_function("lazy_tabs")(tab_contents);
        };
        bind_decorated(m, spec.name,
                       function(m, spec.name, body, py::arg("df"), py::arg(spec.x), py::arg(spec.y)),
                       {"embeddable_plain_blocking"});
    }
}

// ------------------------------------------------------- special-kind relations

py::object message_builder(const std::string& tail_before, const std::string& tail_after,
                           py::object outlet, py::object column) {
    std::string message = "There are no reasonable visualizations because the column '" +
                          html_text(column) + tail_before + tail_after;
    outlet.attr("children") = list_of({G("widgets").attr("HTML")(py::str(message))});
    return outlet;
}

py::object relation_only_nans_to_any(py::object, py::object only_nans_col, py::object,
                                     py::object outlet, py::object, py::kwargs) {
    return message_builder("' only contains missing values.", "", outlet, only_nans_col);
}

py::object relation_empty_to_any(py::object, py::object empty_col, py::object, py::object outlet,
                                 py::object, py::kwargs) {
    return message_builder("' is empty. It contains no values.", "", outlet, empty_col);
}

py::object relation_constant_to_any(py::object df, py::object constant_col, py::object,
                                    py::object outlet, py::object, py::kwargs) {
    py::object value = column_of(df, constant_col).attr("dropna")().attr("iloc")[py::int_(0)];
    return message_builder("' only has a single, constant value:<br>", html_text(value) + "<br>",
                           outlet, constant_col);
}

py::object id_view(py::object df, py::object id_col, py::object any_col, py::object outlet) {
    py::object note = G("_user_info_when_one_column_is_id")(id_col);
    py::object columns = df.attr("columns");
    py::object reordered =
        G("change_df_column_order")(df, label_positions(columns, id_col) + label_positions(columns, any_col));
    py::object grid = G("preview")(G("with_user_labels")(reordered, list_of({id_col, any_col})));
    outlet.attr("children") = list_of({note, grid});
    return outlet;
}

py::object relation_id_to_any(py::object df, py::object id_col, py::object any_col, py::object outlet,
                              py::object, py::kwargs) {
    return id_view(df, id_col, any_col, outlet);
}

py::object relation_any_to_id(py::object df, py::object any_col, py::object id_col, py::object outlet,
                              py::object, py::kwargs) {
    return id_view(df, id_col, any_col, outlet);
}

void define_special_relations(py::module_& m) {
    struct Builder {
        const char* name;
        const char* special;
        const char* other;
        py::object (*fn)(py::object, py::object, py::object, py::object, py::object, py::kwargs);
        bool special_first;
    };
    const Builder builders[] = {
        {"_relation_only_nans_to_any", "only_nans_col", "any_col", &relation_only_nans_to_any, true},
        {"_relation_empty_to_any", "empty_col", "any_col", &relation_empty_to_any, true},
        {"_relation_constant_to_any", "constant_col", "any_col", &relation_constant_to_any, true},
        {"_relation_id_to_any", "id_col", "any_col", &relation_id_to_any, true},
        {"_relation_any_to_id", "id_col", "any_col", &relation_any_to_id, false},
    };
    for (const Builder& b : builders) {
        const char* first = b.special_first ? b.special : b.other;
        const char* second = b.special_first ? b.other : b.special;
        bind_decorated(m, b.name,
                       function(m, b.name, b.fn, py::arg("df"), py::arg(first), py::arg(second),
                                py::arg("outlet") = py::none(), py::arg("loading") = py::none()),
                       {"embeddable_with_outlet_blocking"});
    }
    struct Public {
        const char* name;
        const char* builder;
        bool swap;
    };
    const Public publics[] = {
        {"relation_only_nans_to_any", "_relation_only_nans_to_any", false},
        {"relation_any_to_only_nans", "_relation_only_nans_to_any", true},
        {"relation_empty_to_any", "_relation_empty_to_any", false},
        {"relation_any_to_empty", "_relation_empty_to_any", true},
        {"relation_constant_to_any", "_relation_constant_to_any", false},
        {"relation_any_to_constant", "_relation_constant_to_any", true},
        {"relation_constant_to_id", "_relation_constant_to_any", true},
        {"relation_id_to_any", "_relation_id_to_any", false},
        {"relation_any_to_id", "_relation_id_to_any", true},
        {"relation_id_to_id", "_relation_any_to_id", false},
    };
    for (const Public& p : publics) {
        std::string builder = p.builder;
        bool swap = p.swap;
        auto body = [builder, swap](py::object df, py::object x, py::object y, py::kwargs kwargs) {
            if (swap) return G(builder.c_str())(df, y, x, **kwargs);
            return G(builder.c_str())(df, x, y, **kwargs);
        };
        bind_decorated(m, p.name, function(m, p.name, body, py::arg("df"), py::arg("x"), py::arg("y")),
                       {"embeddable_plain_blocking"});
    }
}

// ------------------------------------------------------------ plot and compare

// Whether the argument `label` of a view of `df` names a column: every
// label that pandas allows does, False, 0 and '' too; an argument left out
// does not, nor None where no column is labelled None
// (vireolib._labels.names_a_column).
bool names_a_column(py::handle df, py::handle label) {
    return vb::truthy(vb::attr("vireolib._labels", "names_a_column")(df.attr("columns"), label));
}

py::object plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    bool has_x = names_a_column(df, x), has_y = names_a_column(df, y);
    if (has_x && has_y) return G("compare")(df, x, y, **kwargs);
    if (has_x) return G("_column_summary")(df, x, **kwargs);
    if (has_y) return G("_column_summary")(df, y, **kwargs);
    return G("overview")(df, **kwargs);
}

py::object row_sampler(py::object df, py::object on_render) {
    return G("RowsSampler")("df"_a = df, "max_rows"_a = G("get_option")("plotly.row_limit"),
                            "on_render"_a = on_render);
}

// The view's own frame of the pair at the positions of its labels `x` and
// `y` in the rows `sample` of the user's frame, with lists, dicts, ... of
// the two columns as texts (counted, grouped and compared like texts on
// every page).
py::object hashable_pair(py::object sample, py::object x, py::object y) {
    return G("with_hashable_values")(G("pair_of")(sample, x, y), list_of({x, y}));
}

// The page of the summary of the user's column of the view's own `label`:
// a view of its own, which takes the rows shown of the user's frame and the
// user's label.
py::dict summary_page(py::object sample, py::object label, py::dict kwargs) {
    return page(text_of(label), G("new_lazy_widget_decorator")(G("_column_summary"), sample,
                                                                label.attr("label"), **kwargs));
}

// The render callbacks of one compare call (their first parameters are
// bound; the last is the rows shown of the user's frame).
py::object compare_render_datetime(py::object x, py::object y, py::object x_desc, py::object y_desc,
                                   py::dict kwargs, py::object sample) {
    py::object df = hashable_pair(sample, x, y);
    return G("_datetime_bivariate_plot")(df, x, y, x_desc, y_desc, "user_frame"_a = G("shown_as_pair")(sample, df),
                                         **kwargs);
}

py::object compare_render_directional(py::object compare_to_func, py::object x, py::object y,
                                      py::dict kwargs, py::object sample) {
    return compare_to_func(hashable_pair(sample, x, y), x, y, **kwargs);
}

py::list compare_tab_contents(py::object compare_to_func, py::object compare_from_func, py::object x,
                              py::object y, py::dict kwargs, py::object sample) {
    py::object lazy = G("new_lazy_widget_decorator");
    py::object df = hashable_pair(sample, x, y);
    py::list pages;
    pages.append(page(py::str("A predicts B"), lazy(compare_to_func, df, x, y, **kwargs)));
    pages.append(page(py::str("B predicts A"), lazy(compare_from_func, df, y, x, **kwargs)));
    py::object shown = G("shown_as_pair")(sample, df);
    pages.append(summary_page(shown, x, kwargs));
    pages.append(summary_page(shown, y, kwargs));
    return pages;
}

py::object compare_render_tabs(py::object tab_contents, py::object sample) {
    return G("lazy_tabs")(tab_contents(sample));
}

// The pair view of the columns at the positions `at_x` and `at_y` of the
// user's frame `df`: below this point the view reads the pair as a frame of
// its own, labelled 0 and 1 (no column copied), under labels that write
// themselves as the user's wherever a user reads them.
py::object compare_at(py::object df, py::object at_x, py::object at_y, py::object directional,
                      py::object x_not_numeric, py::object y_not_numeric, py::dict kwargs) {
    py::object columns = df.attr("columns");
    // a column with itself is its summary (NaN with NaN too)
    if (vb::eq(at_x, at_y)) return G("_column_summary")(df, columns[at_x], **kwargs);
    py::object inner_label = vb::attr("vireolib._labels", "InnerLabel");
    py::object x = inner_label(0, columns[at_x], columns, at_x);
    py::object y = inner_label(1, columns[at_y], columns, at_y);
    py::object pair = G("pair_of")(df, x, y);
    py::list both = list_of({x, y});
    auto column = [&](py::handle label) -> py::object {
        return pair.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                                py::int_(py::cast<Py_ssize_t>(label)))];
    };
    // Complex numbers have no order: no bins, no axis, no box shows them (the
    // plots would draw their real parts only).
    for (py::handle label : both) {
        if (vb::truthy(vb::attr("pandas.api.types", "is_complex_dtype")(column(label))))
            return G("notification")(
                py::str("The column '" + html_text(label) +
                        "' holds complex numbers, which have no order: there is no plot of them against "
                        "another column."),
                "type"_a = "info");
    }
    // The kinds of the columns are told from the frame as it is: only a
    // count of a column's values that meets lists, dicts, ... (which cannot
    // be hashed) needs the frame with those values as texts. The views get
    // the rows of their sample so converted (`hashable_pair`), without a pass
    // over every value of the whole frame.
    py::object classify = G("semantic_column_class");
    py::object x_desc, y_desc;
    auto tell_kinds = [&]() {
        x_desc = classify(column(x), "exclude_numeric"_a = x_not_numeric);
        y_desc = classify(column(y), "exclude_numeric"_a = y_not_numeric);
    };
    try {
        tell_kinds();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        pair = G("with_hashable_values")(pair, both);
        tell_kinds();
    }
    pair = py::none();  // (the rows shown are taken anew from the user's frame)

    // The views below get the row sample; outside the wrangler they share a
    // manager of the user's frame, so that their hints and copied code name
    // the frame as the user's namespace does (not the sample's own name, nor
    // that of the copy that holds lists, dicts, ... as texts).
    py::dict extra(kwargs);
    if (!extra.contains("framekeeper") || py::object(extra["framekeeper"]).is_none())
        extra["framekeeper"] = vb::attr("vireolib", "_view_framekeeper")(df);
    std::string line = "vro.plot(" + df_old() + ", " + vb::s(code_literal(columns[at_x])) + ", " +
                       vb::s(code_literal(columns[at_y])) + ")";
    py::object hint = G("get_function_hint")(py::str(line), **extra);

    py::module_ m = vb::import(kModule);
    if (vb::eq(x_desc, py::str("datetime")) || vb::eq(y_desc, py::str("datetime"))) {
        py::object render = closure(function(m, "on_render", &compare_render_datetime),
                                    "compare.<locals>.on_render",
                                    py::make_tuple(x, y, x_desc, y_desc, extra));
        return py::make_tuple(hint, row_sampler(df, render));
    }
    py::tuple funcs = G("get_compare_functions")(x_desc, y_desc);
    py::object compare_to_func = funcs[0], compare_from_func = funcs[1];
    if (vb::truthy(directional)) {
        py::object render = closure(function(m, "on_render", &compare_render_directional),
                                    "compare.<locals>.on_render",
                                    py::make_tuple(compare_to_func, x, y, extra));
        return py::make_tuple(hint, row_sampler(df, render));
    }
    py::object tab_contents = closure(function(m, "tab_contents", &compare_tab_contents),
                                      "compare.<locals>.tab_contents",
                                      py::make_tuple(compare_to_func, compare_from_func, x, y, extra));
    py::object render = closure(function(m, "on_render", &compare_render_tabs),
                                "compare.<locals>.on_render", py::make_tuple(tab_contents));
    return py::make_tuple(hint, row_sampler(df, render));
}

// The pair view of the columns `x` and `y` of `df`: the one reading of the
// user's labels; below it, the columns' positions.
py::object compare(py::object df, py::object x, py::object y, py::object directional,
                   py::object x_not_numeric, py::object y_not_numeric, py::kwargs kwargs) {
    py::object columns = df.attr("columns");
    py::object at_entry = vb::attr("vireolib._labels", "positions_at_entry");
    py::list at_x = at_entry(columns, x), at_y = at_entry(columns, y);
    py::list both = list_of({x, y});
    if (at_x.empty() || at_y.empty())
        return G("columns_missing_error")(df, both, "Error when trying to show the Bivariate Plot:");
    for (auto [label, at] : {std::make_pair(x, at_x), std::make_pair(y, at_y)}) {
        if (py::len(at) > 1)  // the label names several columns
            return G("notification")(
                py::str("<b>Error when trying to show the Bivariate Plot:</b><br>The label '" +
                        html_text(label) + "' names " + std::to_string(py::len(at)) +
                        " columns of the dataframe: give each column its own name to compare it."),
                "type"_a = "error");
    }
    return compare_at(df, at_x[0], at_y[0], directional, x_not_numeric, y_not_numeric, py::dict(kwargs));
}

// -------------------------------------------------------------- datetime pair

py::object datetime_bivariate_plot(py::object df, py::object x, py::object y, py::object x_desc,
                                   py::object y_desc, py::object user_frame, py::kwargs kwargs) {
    py::str datetime("datetime");
    if (!vb::eq(x_desc, datetime)) {
        std::swap(x, y);
        std::swap(x_desc, y_desc);
    }
    py::object compare_to_func = G("get_compare_functions")(x_desc, y_desc)[py::int_(0)];
    py::object lazy = G("new_lazy_widget_decorator");
    py::list tab_contents;
    if (vb::eq(x_desc, datetime) && vb::eq(y_desc, datetime)) {
        tab_contents.append(page(py::str("A predicts B"), lazy(compare_to_func, df, x, y, **kwargs)));
        tab_contents.append(page(py::str("B predicts A"), lazy(compare_to_func, df, y, x, **kwargs)));
    } else {
        tab_contents.append(page(py::str("Over time"), lazy(compare_to_func, df, x, y, **kwargs)));
    }
    // (the summaries of a pair view's columns take them from the user's frame)
    for (py::object label : {x, y})
        tab_contents.append(user_frame.is_none()
                                ? page(text_of(label), lazy(G("_column_summary"), df, label, **kwargs))
                                : summary_page(user_frame, label, py::dict(kwargs)));
    return G("lazy_tabs")(tab_contents);
}

// --------------------------------------------------------- column-pair chooser

// The label of the column at `position` (None: none).
py::object label_at_choice(py::object df, py::object position) {
    if (position.is_none()) return position;
    return vb::attr("vireolib._labels", "label_at")(df.attr("columns"), position);
}

// The pair of the columns at the positions `at_a` and `at_b` of `df` in the
// outlet, opened as a click on a score heatmap opens it: a frame of the
// pair, whose code takes it from the user's frame by position where its
// labels do not name its columns (a label several columns carry, None).
void bivariate_update_comparison_outlet(py::object df, py::dict kwargs, py::object comparison_outlet,
                                        py::object at_a, py::object at_b) {
    py::tuple arguments;
    py::dict own = vb::dict_copy(kwargs);
    if (at_a.is_none() || at_b.is_none()) {  // no column chosen: compare says which is missing
        arguments = py::make_tuple(df, label_at_choice(df, at_a), label_at_choice(df, at_b));
    } else {
        Py_ssize_t a = py::cast<Py_ssize_t>(at_a), b = py::cast<Py_ssize_t>(at_b);
        py::tuple pair = biv::pair_at(df, a, b);
        if (own.contains("framekeeper")) own["framekeeper"] = biv::pair_keeper(own["framekeeper"], df, pair, a, b);
        arguments = py::make_tuple(pair[0], pair[1], pair[2]);
    }
    py::tuple lazy = G("lazy_widget_old")(G("compare"), arguments, own);
    py::object widget = lazy[0], loading_callback = lazy[1];
    // the pair shown before, with all it drew, is closed
    vb::attr("vireolib.helper.ownership", "show_drawing")(comparison_outlet, "comparison", comparison_outlet,
                                                          list_of({widget}));
    loading_callback();
}

// The dropdowns hold the positions of their columns: the pair's.
void bivariate_dropdown_changed(py::object df, py::object update, py::object dd_col_a, py::object dd_col_b,
                                py::object) {
    update(dd_col_a.attr("value"), dd_col_b.attr("value"));
}

// The label of the first column of `df` that `label` does not name; a null
// handle when there is none (None can be a label).
py::object first_label_other_than(py::object df, py::object label) {
    py::object columns = df.attr("columns");
    py::list own = vb::attr("vireolib._labels", "positions_at_entry")(columns, label);
    for (Py_ssize_t i = 0, n = py::len(columns); i < n; ++i)
        if (!own.contains(py::int_(i))) return label_at_choice(df, py::int_(i));
    return py::object();
}

// Shown instead of the dropdowns when the frame has no second column to pair
// with the first (a single column, or columns that all share one label).
py::object second_column_needed_note(py::object col_a) {
    std::string message = "The bivariate plots compare two columns: the dataframe has no column other than '" +
                          html_text(col_a) + "'.";
    return G("notification")(py::str(message), "type"_a = "info");
}

// A dropdown of the columns of `df`: each offered as its label's text, its
// value the column's position (a label is never compared: pd.NA has no truth
// value of equality, NaN equals nothing, 0 equals False), the column of
// `label` chosen.
py::object create_dropdown(py::object df, py::object label) {
    py::list options;
    Py_ssize_t position = 0;
    for (auto column : df.attr("columns")) options.append(py::make_tuple(label_text(column), py::int_(position++)));
    py::list at = vb::attr("vireolib._labels", "positions_at_entry")(df.attr("columns"), label);
    py::object value = at.empty() ? py::object(py::none()) : py::object(at[0]);
    return G("Singleselect")("value"_a = value, "options"_a = options,
                             "placeholder"_a = "Choose column", "width"_a = "md",
                             "set_soft_value"_a = true);
}

py::tuple bivariate_plot(py::object df, py::object col_a, py::object col_b, py::kwargs kwargs) {
    // each hint text is handed to get_function_hint; the last one is shown
    py::object function_hint_ =
        G("get_function_hint")(py::str("vro.bivariate_plot(" + df_old() + ")"), **kwargs);
    bool has_a = names_a_column(df, col_a), has_b = names_a_column(df, col_b);
    if (has_a) {
        // a literal, as in the two-column form: a label with quotes stays a label
        function_hint_ = G("get_function_hint")(
            py::str("vro.bivariate_plot(" + df_old() + ", " + vb::s(code_literal(col_a)) + ")"), **kwargs);
        if (has_b)
            function_hint_ = G("get_function_hint")(
                py::str("vro.bivariate_plot(" + df_old() + ", " + vb::s(code_literal(col_a)) + ", " +
                        vb::s(code_literal(col_b)) + ")"),
                **kwargs);
    }
    if (!has_a) {
        if (!has_b)
            col_a = label_at_choice(df, py::int_(0));
        else
            col_a = first_label_other_than(df, col_b);
        if (!col_a) return py::make_tuple(function_hint_, second_column_needed_note(col_b));
    }
    if (!has_b) {
        col_b = first_label_other_than(df, col_a);
        if (!col_b) return py::make_tuple(function_hint_, second_column_needed_note(col_a));
    }

    py::object widgets = G("widgets");
    py::object comparison_outlet = widgets.attr("VBox")();
    py::object dd_col_a = create_dropdown(df, col_a);
    py::object dd_col_b = create_dropdown(df, col_b);
    py::module_ m = vb::import(kModule);
    py::dict extra(kwargs);
    py::object update = closure(function(m, "update_comparison_outlet", &bivariate_update_comparison_outlet),
                                "bivariate_plot.<locals>.update_comparison_outlet",
                                py::make_tuple(df, extra, comparison_outlet));
    for (py::object dropdown : {dd_col_a, dd_col_b}) {
        py::object handler = closure(function(m, "dropdown_changed", &bivariate_dropdown_changed),
                                     "bivariate_plot.<locals>.register_dropdown_callback.<locals>.dropdown_changed",
                                     py::make_tuple(df, update, dd_col_a, dd_col_b));
        dropdown.attr("on_change")(handler);
    }
    update(dd_col_a.attr("value"), dd_col_b.attr("value"));
    py::object spacer = widgets.attr("HTML")("<br>");
    auto row = [&](const char* label, py::object dropdown) {
        py::object text_widget = widgets.attr("HTML")(label);
        text_widget.attr("layout").attr("width") = "40px";
        py::object box = widgets.attr("HBox")(list_of({text_widget, dropdown}));
        box.attr("add_class")("vireolib-overflow-visible");
        return box;
    };
    return py::make_tuple(function_hint_, row("Plot", dd_col_a), row("and", dd_col_b), spacer,
                          comparison_outlet);
}

}  // namespace

void define_classification(py::module_& m) {
    // an argument left out names no column; None names the column labelled None
    py::object no_column = vb::attr("vireolib._labels", "NO_COLUMN");
    m.attr("category_count") = function(m, "category_count", &category_count, py::arg("series"));
    m.attr("is_cat2_for_plot") = function(m, "is_cat2_for_plot", &is_cat2_for_plot, py::arg("series"),
                                          py::arg("category_count"));
    m.attr("is_cat10_for_plot") = function(m, "is_cat10_for_plot", &is_cat10_for_plot,
                                           py::arg("series"), py::arg("category_count"));
    m.attr("is_id_for_plot") = function(m, "is_id_for_plot", &is_id_for_plot, py::arg("series"),
                                        py::arg("category_count"));
    m.attr("is_datetime_for_plot") =
        function(m, "is_datetime_for_plot", &is_datetime_for_plot, py::arg("series"));
    m.attr("semantic_column_class") =
        function(m, "semantic_column_class", &semantic_column_class,
                 "The kind of a column for plotting: numeric, cat2, cat10, cat300, datetime,\n"
                 "id, constant, empty or only_nans.",
                 py::arg("series"),
                 py::arg("exclude_numeric") = false);

    bind_decorated(m, "plot",
                   function(m, "plot", &plot,
                            "The view that fits the arguments: the overview of df, the summary of\n"
                            "column x (or y), or how the columns x and y relate.",
                            py::arg("df"), py::arg("x") = no_column,
                            py::arg("y") = no_column),
                   {"embeddable_plain_async", "catch_empty_df", "user_exposed_function"});
    bind_decorated(m, "compare",
                   function(m, "compare", &compare,
                            "How the columns x and y of df relate: x predicts y and y predicts x,\n"
                            "then the summaries of both (directional: x predicts y only).",
                            py::arg("df"), py::arg("x"), py::arg("y"),
                            py::arg("directional") = false, py::arg("x_not_numeric") = false,
                            py::arg("y_not_numeric") = false),
                   {"embeddable_plain_blocking", "maybe_show_notifications", "log_function"});
    bind_decorated(m, "_compare_at",
                   function(m, "_compare_at",
                            [](py::object df, py::object at_x, py::object at_y, py::object directional,
                               py::object x_not_numeric, py::object y_not_numeric, py::kwargs kwargs) {
                                return compare_at(df, at_x, at_y, directional, x_not_numeric, y_not_numeric,
                                                  py::dict(kwargs));
                            },
                            "`compare` of the columns at the positions at_x and at_y of df.",
                            py::arg("df"), py::arg("at_x"), py::arg("at_y"),
                            py::arg("directional") = false, py::arg("x_not_numeric") = false,
                            py::arg("y_not_numeric") = false),
                   {"embeddable_plain_blocking", "maybe_show_notifications", "log_function"});
    bind_decorated(m, "_datetime_bivariate_plot",
                   function(m, "_datetime_bivariate_plot", &datetime_bivariate_plot, py::arg("df"),
                            py::arg("x"), py::arg("y"), py::arg("x_desc"), py::arg("y_desc"),
                            py::arg("user_frame") = py::none()),
                   {"embeddable_plain_blocking"});
    m.attr("get_compare_functions") = function(m, "get_compare_functions", &get_compare_functions,
                 "The relation functions (A predicts B, B predicts A) for two column kinds.",
                                               py::arg("col_a_desc"), py::arg("col_b_desc"));
    define_relation_table(m);
    define_tab_builders(m);
    define_special_relations(m);
    bind_decorated(m, "bivariate_plot",
                   function(m, "bivariate_plot", &bivariate_plot,
                            "Compare two columns of df chosen from two dropdowns; the comparison\n"
                            "follows every change of either.",
                            py::arg("df"),
                            py::arg("col_a") = no_column, py::arg("col_b") = no_column),
                   {"embeddable_plain_blocking", "catch_empty_df", "user_exposed_function",
                    "log_function"});
}

}  // namespace ovalis
