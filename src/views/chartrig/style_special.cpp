// Sampling of large frames, informational hints and demand tests, figure
// export and the candlestick trace.
#include "style.hpp"

namespace chartrig {
namespace style {

namespace {

// ------------------------------------------------------------- Sampling ---

py::object sampling_recommend(py::object self) {
    py::object df = self.attr("plot_creator").attr("framekeeper").attr("get_current_df")();
    py::object rows = df.attr("shape")[py::int_(0)];
    py::object limit = G("get_option")("plotly.row_limit");
    // The comparison is strict: with a limit of 1000, a frame of 1000 rows is left whole and one
    // of 1001 rows is sampled.
    return py::bool_(rows > limit);
}

void sampling_init(py::object self) {
    // The test is called through the Python attribute, so an override in a subclass takes effect.
    // Sampling starts out accepted; whether it happens then depends on the row count alone.
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    self.attr("user_accepts_sampling") = py::bool_(true);
}

// Needs both flags: the first turns false when the user removes the sampling, the second is false
// for a frame within the limit. It reads stored values and does not count rows itself, so
// recommend_sampling has to be refreshed beforehand, as sampling_init and sampling_render do.
bool sampling_active(py::object self) {
    return vb::truthy(self.attr("user_accepts_sampling")) && vb::truthy(self.attr("recommend_sampling"));
}

void sampling_render(py::object self) {
    // The current frame may have changed since the block was created or last drawn, so the
    // recommendation is worked out again before it decides what to show.
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    py::object box;
    if (sampling_active(self)) {
        py::object limit = G("get_option")("plotly.row_limit");
        // Adds thousands separators for the reader: 100000 is shown as 100,000. The generated code
        // uses the plain number instead.
        std::string shown = vb::s(vb::builtin("format")(limit, ","));
        std::string text = "Your dataframe has more than " + shown +
                           " rows which can lead to long loading times for the plots. Therefore, we randomly sampled " +
                           shown +
                           " rows. If you want you can remove the sampling. Alternatively, you might want to filter or "
                           "aggregate the data manually before plotting it.";
        py::object warning = G("notification")(py::str(text), "type"_a = "warning");
        // The handler finds the method by this name on the Python object, so the string has to
        // match the name registered in define_sampling.
        py::object button = G("Button")("description"_a = "Remove sampling",
                                         "on_click"_a = method_handler(self, "_remove_sampling"));
        py::object spacer = ipyw("HTML")("value"_a = "<br>");
        box = ipyw("VBox")(py::list(py::make_tuple(warning, button, spacer)));
    } else {
        // Without sampling an empty box is still handed to set_content, so a warning from an
        // earlier drawing is replaced.
        box = ipyw("VBox")();
    }
    // (made for this drawing: closed, with its notice and button, when the block draws again)
    vb::attr("vireolib.helper.ownership", "drawn_once")(box);
    self.attr("set_content")(box, "show_name_label"_a = false, "show_delete_button"_a = false,
                             "show_not_supported_label"_a = false);
}

void sampling_remove(py::object self) {
    // The flag has to change first: render reads it to drop the warning, and the code for the
    // forced update reads it to leave out the sample. Within this class only sampling_init sets it
    // back to true.
    self.attr("user_accepts_sampling") = py::bool_(false);
    self.attr("render")();
    self.attr("plot_creator").attr("force_figure_update")();
}

py::object sampling_code(py::object self) {
    // Stays empty when sampling is inactive, and the record then carries an empty list, so the
    // frame is used whole.
    py::list adjustments;
    if (sampling_active(self)) {
        // The sample is drawn without replacement, which pandas refuses when more rows are asked
        // for than exist. The row test behind sampling_active is what keeps this number below the
        // size of the frame.
        std::string n = vb::s(G("get_option")("plotly.row_limit"));
        // A fixed seed makes the sample repeatable: the same frame and limit give the same rows at
        // each run. In the text below, frame[[]] keeps the index but no columns, so little data is
        // copied, and reset_index turns labels into positions, as iloc needs, even when labels
        // repeat. For an index a to e and a limit of 3, drawn positions 4, 0, 2 are sorted to 0,
        // 2, 4 and yield rows a, c, e.
        std::string seed = vb::s(G("get_option")("global.random_seed"));
        // the positions of pandas' seeded sample, in ascending order: the rows
        // keep the frame's order (its index need not be ascending)
        adjustments.append(py::str(".iloc[lambda frame: frame[[]].reset_index(drop=True).sample(n=" + n +
                                   ", replace=False, random_state=" + seed + ").index.sort_values()]"));
    }
    return code_record("df_adjustments"_a = adjustments);
}

void define_sampling(py::module_& m) {
    vb::ClassBuilder c(m, "Sampling", vb::bases(m.attr("Configuration")));
    c.doc("Draws a seeded random sample when the frame has more rows than the option \"plotly.row_limit\"; "
          "shows a warning with a button that removes the sampling.");
    c.attr("show_in_config_selector", py::bool_(false));
    c.def("init_configuration", &sampling_init);
    // This method and _remove_sampling are looked up by name at run time, so renaming one here
    // means changing the string where it is used too.
    c.def("_recommend_sampling", &sampling_recommend);
    c.def("render", &sampling_render);
    c.def("_remove_sampling", &sampling_remove);
    c.def("get_code", &sampling_code);
    c.def("is_valid", [](py::object) { return true; });
    c.finish();
}

// -------------------------------------------------------- hints and demand ---

void define_hints(py::module_& m) {
    {
        // Has to be defined before the other hint classes, which fetch it from the module as their
        // base.
        vb::ClassBuilder c(m, "HTMLHint", vb::bases(m.attr("Configuration")));
        c.doc("A property without input: shows its `html` text and adds no code.");
        c.attr("html", py::str("TO BE OVERRIDEN"));
        c.def("render", [](py::object self) {
            // The text is read at drawing time through the instance, so both a class attribute of
            // a subclass and a value set in a constructor replace the default.
            self.attr("set_content")(ipyw("HTML")("value"_a = self.attr("html")));
        });
        c.def("get_code", [](py::object) { return code_record(); });
        c.def("is_valid", [](py::object) { return true; });
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "TreemapHint", vb::bases(m.attr("HTMLHint")));
        c.attr("name", py::str("Treemap: hint"));
        c.attr("html", py::str("\n" + spaces(8) +
                               "<p>Per default the sector size is the row count for each cluster.</p>\n" + spaces(8) +
                               "<p>You can click on clusters to zoom in and click on the top to zoom out.</p>\n" +
                               spaces(4)));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "TreemapAggregationFunctionHint", vb::bases(m.attr("HTMLHint")));
        c.attr("name", py::str("Treemap: aggregation function"));
        c.attr("description", py::str("Use min, mean, max, median as groupby function"));
        c.attr("html",
               py::str("\n" + spaces(8) +
                       "<p>A treemap does not support aggregation functions like min, mean, max or median.</p>\n" +
                       spaces(8) +
                       "<p>The sector size is calculated either via the row count or the sum of the <b>sector "
                       "size</b> column.</p>\n" +
                       spaces(8) + "<p>Maybe you can achieve your goal with a box plot or a bar chart?</p>\n" +
                       spaces(4)));
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "FakeDoorDemandTest", vb::bases(m.attr("HTMLHint")));
        c.doc("A feature that the plot creator does not offer yet: says so and offers a mail link to request it.");
        // The message contains the name of the concrete subclass, so it is built per instance and
        // stored there, where it hides the class attribute of HTMLHint.
        c.def("__init__", [](py::object self, py::args args, py::kwargs kwargs) {
            // The class is named explicitly rather than taken from self. For an instance of a
            // subclass, starting from its own type would lead back to this constructor without
            // end.
            vb::super(self, kModule, "FakeDoorDemandTest").attr("__init__")(*args, **kwargs);
            py::object name = self.attr("name");
            py::object mail = vb::attr("vireolib.config", "SUPPORT_EMAIL");
            auto text = [](const std::string& t) -> py::object { return py::str(t); };
            // The name is inserted three times (message, mail subject, mail body) and the address
            // twice (link target and link text). For the name "Figure: add animation" the message
            // starts with: Currently, 'Figure: add animation' is not yet supported, with the name
            // in bold.
            self.attr("html") =
                join({text("Currently, '<b>"), name, text("</b>' is not yet supported.<br>\n" + spaces(8) +
                                                          "If you need this feature, please contact us via<br>\n" +
                                                          spaces(8) + "<a href=\"mailto:"),
                      mail, text("?subject=Feature request '"), name,
                      text("'&body=Hi, I would like to request the plotting feature '"), name,
                      text("'. It is important to me because ...\" target=\"_blank\">"), mail, text("</a>")});
        });
        c.finish();
    }
    {
        // Sets only texts; the inherited constructor builds the message from the name given here.
        vb::ClassBuilder c(m, "Animation_DemandTest", vb::bases(m.attr("FakeDoorDemandTest")));
        c.attr("name", py::str("Figure: add animation"));
        c.attr("description", py::str("Add one or more animations"));
        c.finish();
    }
}

// ---------------------------------------------------------------- export ---

std::string export_extension(py::object self) { return vb::s(py::type::of(self).attr("_file_extension")); }

void export_image_init(py::object self) {
    self.attr("info") = ipyw("HTML")("value"_a = "Supported file types are png, jpeg, svg, pdf, webp");
    self.attr("info_enter") = ipyw("HTML")("value"_a = "Press ENTER button to execute");
    // No value is passed, only a placeholder. The export is meant to wait for a typed name, which
    // export_is_valid checks.
    self.attr("file_name") = G("Text")("placeholder"_a = "File name e.g. fig.png", "focus_after_init"_a = true,
                                       "width"_a = "xl", "on_submit"_a = request_update_handler(self));
}

void export_json_init(py::object self) {
    // The extension is read from the type of the object, so the .plotly subclass shows its own in
    // both texts. It is advice only: the typed name is not compared with it, and export_json_code
    // writes to the name as given.
    std::string ext = export_extension(self);
    self.attr("info") = ipyw("HTML")("value"_a = py::str("The file should end with " + ext));
    self.attr("info_enter") = ipyw("HTML")("value"_a = "Press ENTER button to execute");
    self.attr("file_name") = G("Text")("placeholder"_a = py::str("File name e.g. fig" + ext),
                                       "focus_after_init"_a = true, "width"_a = "xl",
                                       "on_submit"_a = request_update_handler(self));
}

// Shared by the image and JSON exports, so each of their init functions must set all three
// attributes.
void export_render(py::object self) {
    self.attr("set_content")(self.attr("file_name"), self.attr("info_enter"), self.attr("info"));
}

// Only the empty text blocks the export, so a block whose field is still blank adds no file
// writing to the code.
bool export_is_valid(py::object self) { return !vb::eq(self.attr("file_name").attr("value"), py::str("")); }

py::object export_image_code(py::object self) {
    // Writing the name as a string literal lets quotes or backslashes in it reach the call as part
    // of the name.
    std::string f = literal(self.attr("file_name").attr("value"));
    return code_record("figure_adjustments"_a = py::str(vb::s(G("FIGURE")) + ".write_image(" + f + ")"));
}

py::object export_json_code(py::object self) {
    std::string f = literal(self.attr("file_name").attr("value"));
    // The snippet brings its own import, so it does not depend on what the surrounding code has
    // loaded. Both lines have the same indent of 12 and end up at column 0 after the dedent.
    std::string text = "\n" + spaces(12) + "import plotly.io as pio\n" + spaces(12) + "pio.write_json(" +
                       vb::s(G("FIGURE")) + ", " + f + ")\n" + spaces(12);
    return code_record("figure_adjustments"_a = dedent_strip(text));
}

void define_exports(py::module_& m) {
    {
        vb::ClassBuilder c(m, "FigureExportAsStaticImage", vb::bases(m.attr("Configuration")));
        c.doc("Writes the figure to an image file (needs plotly's image engine, kaleido).");
        c.attr("name", py::str("Figure: export as static image"));
        c.attr("description", py::str("Save image as png, jpeg, jpg, svg, pdf, webp"));
        c.attr("can_be_added_multiple_times", py::bool_(true));
        c.def("init_configuration", &export_image_init);
        c.def("render", &export_render);
        c.def("get_code", &export_image_code);
        c.def("is_valid", &export_is_valid);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "FigureExportAsJSON", vb::bases(m.attr("Configuration")));
        c.doc("Writes the figure as plotly JSON to a file.");
        c.attr("name", py::str("Figure: export as JSON file"));
        c.attr("description", py::str("Save .json file"));
        // Read by export_json_init; a subclass changes the shown ending by setting this attribute
        // alone.
        c.attr("_file_extension", py::str(".json"));
        c.def("init_configuration", &export_json_init);
        c.def("render", &export_render);
        c.def("get_code", &export_json_code);
        c.def("is_valid", &export_is_valid);
        c.finish();
    }
    {
        // Inherits the input, the drawing and the code of the JSON export, so that class must be
        // defined first.
        vb::ClassBuilder c(m, "FigureExportAsPlotlyFile", vb::bases(m.attr("FigureExportAsJSON")));
        c.doc("Writes the figure as plotly JSON to a .plotly file for the plotly chart editor.");
        c.attr("name", py::str("Figure: export as .plotly file"));
        c.attr("description", py::str("Save figure for plotly chart editor"));
        c.attr("_file_extension", py::str(".plotly"));
        c.finish();
    }
}

// ----------------------------------------------------------- candlestick ---

const char* const kCandleColumns[] = {"date_column", "open_column", "high_column", "low_column", "close_column"};

py::object candle_options(py::object self) {
    py::object df = self.attr("plot_creator").attr("framekeeper").attr("get_current_df")();
    // Returns a new list on each call, taken from the frame that is current at that moment.
    return vb::list_copy(df.attr("columns"));
}

void candle_init(py::object self) {
    py::object options = self.attr("get_options")();
    // The name serves twice: as the preselected column and in the placeholder, so "Date" gives
    // "Date column, required". All five dropdowns are given the same options list.
    auto create_singleselect = [&](const char* defaultName, bool focus_after_init = false) {
        return G("Singleselect")("options"_a = options, "value"_a = defaultName,
                                 "placeholder"_a = py::str(std::string(defaultName) + " column, required"),
                                 "set_soft_value"_a = false, "width"_a = "xl", "focus_after_init"_a = focus_after_init,
                                 "on_change"_a = request_update_handler(self));
    };
    // The attribute names must match the entries of kCandleColumns, through which validity, code
    // and option updates reach the dropdowns.
    self.attr("date_column") = create_singleselect("Date");
    self.attr("open_column") = create_singleselect("Open");
    self.attr("high_column") = create_singleselect("High");
    self.attr("low_column") = create_singleselect("Low");
    self.attr("close_column") = create_singleselect("Close");
}

void candle_render(py::object self) {
    self.attr("set_content")(self.attr("date_column"), self.attr("open_column"), self.attr("high_column"),
                             self.attr("low_column"), self.attr("close_column"));
}

bool candle_is_valid(py::object self) {
    bool valid = true;
    // One missing choice is enough to make the result false, and no later column can turn it true
    // again: with only the low column unset, the loop ends with false.
    for (const char* name : kCandleColumns) valid = !self.attr(name).attr("value").is_none() && valid;
    return valid;
}

py::object candle_code(py::object self) {
    std::string lit[5];
    // The position in kCandleColumns decides the role: 0 is x, 1 open, 2 high, 3 low, 4 close.
    // Reordering that array without changing the text below would plot the wrong columns and raise
    // no error here.
    for (int i = 0; i < 5; ++i) lit[i] = literal(self.attr(kCandleColumns[i]).attr("value"));
    std::string fig = vb::s(G("FIGURE"));
    std::string df = vb::s(G("DF_OLD"));
    // The text uses the name go without importing it, so the code around it has to provide it. The
    // deeper indent of the second and third lines is harmless because they stand inside open
    // parentheses, and the blank tail is stripped.
    std::string text = "\n" + spaces(12) + fig + ".add_trace(go.Candlestick(\n" + spaces(28) + "x=" + df + "[" +
                       lit[0] + "], open=" + df + "[" + lit[1] + "], high=" + df + "[" + lit[2] + "],\n" + spaces(28) +
                       "low=" + df + "[" + lit[3] + "], close=" + df + "[" + lit[4] + "]))\n" + spaces(48);
    return code_record("figure_adjustments"_a = dedent_strip(text));
}

void candle_update(py::object self) {
    py::object options = self.attr("get_options")();
    // Replaces only the offered columns when the frame changes; this function does not set the
    // chosen values itself.
    for (const char* name : kCandleColumns) self.attr(name).attr("options") = options;
}

void define_candlestick(py::module_& m) {
    // DataframeConfig comes first, so where both bases define the same method, its version wins.
    vb::ClassBuilder c(m, "CandlestickProperties", vb::bases(m.attr("DataframeConfig"), m.attr("Configuration")));
    c.doc("Adds a candlestick trace drawn from the date, open, high, low and close columns of the frame.");
    c.attr("name", py::str("Candlestick properties"));
    c.attr("description", py::str(""));
    c.def("get_options", &candle_options);
    c.def("init_configuration", &candle_init);
    c.def("render", &candle_render);
    c.def("is_valid", &candle_is_valid);
    c.def("get_code", &candle_code);
    c.def("update_state_based_on_new_df", &candle_update);
    c.def("get_columns", [](py::object) { return py::list(); });
    c.finish();
}

}  // namespace

// The base classes Configuration and DataframeConfig must already be in the module. The four
// groups do not build on each other; the order that matters lies within the hints and the exports,
// where subclasses follow their bases.
void define_special(py::module_& m) {
    define_sampling(m);
    define_hints(m);
    define_exports(m);
    define_candlestick(m);
}

}  // namespace style
}  // namespace chartrig
