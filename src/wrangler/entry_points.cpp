// Entry points: `show` (vro.show(df)) and `create_dataframe_ui`.
#include "wrangler.hpp"

#include <string>

namespace wr {

namespace {

using namespace pybind11::literals;

// The notice for a frame that is bound to no variable; `example_call` and
// `example_last_line` differ between vro.show and a displayed frame.
// `held_as`: HTML that says why the names that do hold it are of no use
// (Python reads `ｄｆ` as `df`), or empty.
std::string unnamed_frame_text(const char* example_call, const char* example_last_line,
                               const std::string& held_as) {
    std::string text = "\n";
    text += "<p>vireolib does not work if the dataframe is not assigned to a variable. "
            "<b>Please assign the dataframe to a variable.</b></p>\n";
    if (!held_as.empty()) text += "<p>" + held_as + "</p>\n";
    text += "<br>\n";
    text += "<p>For example, maybe you typed something like:</p>\n";
    text += std::string("<pre><code>    ") + example_call + "</code></pre>\n";
    text += "<br>\n";
    text += "<p>Please write it as follows:</p>\n";
    text += "<pre><code>    df = pd.read_csv(\"titanic.csv\")\n";
    text += std::string("    ") + example_last_line + "</code></pre>\n";
    text += "            ";
    return text;
}

const char* kProTip =
    "<b>Pro Tip:</b> save the time writing <code>vro.show(df)</code> and just write <code>df</code>. "
    "Enable this feature via <code>vro.enable()</code> and disable via <code>vro.disable()</code>";

// The owner of the widgets of a whole interface (vireolib.helper.ownership).
py::object ownership(const char* name) { return vb::attr("vireolib.helper.ownership", name); }

py::object build_dataframe_ui(py::object df, py::object origin, py::object symbols, py::object df_name) {
    if (df_name.is_none()) {
        std::string message;
        bool known_origin = vb::eq(origin, py::str("vro.show")) || vb::eq(origin, py::str("notehook"));
        std::string held_as;
        if (known_origin) {
            // variables whose names code cannot use (the frame's code would
            // read another variable through them) hold it at most
            py::list reasons = vb::attr("vireolib.helper.utils", "names_code_cannot_use")(df, symbols);
            if (vb::size(reasons) > 0) {
                held_as = vb::s(py::str("It is held only under names that code cannot use: ") +
                                py::str("; ").attr("join")(reasons) + py::str("."));
            }
        }
        if (vb::eq(origin, py::str("vro.show"))) {
            message = unnamed_frame_text("vro.show(pd.read_csv(\"titanic.csv\"))", "vro.show(df)", held_as);
        } else if (vb::eq(origin, py::str("notehook"))) {
            message = unnamed_frame_text("pd.read_csv(\"titanic.csv\")", "df", held_as);
        } else {
            vb::raise(PyExc_ValueError,
                      vb::s(vb::format("create_dataframe_ui needs the frame's variable name (df_name) or a known "
                                       "origin ('vro.show' or 'notehook'), not origin={!r} with df_name=None",
                                       origin)));
        }
        return G("notification")(py::str(message), "type"_a = "error");
    }
    py::object framekeeper = G("Framekeeper")(df, "symbols"_a = symbols, "df_name"_a = df_name);
    py::object tab_section = G("TabSection")(framekeeper);
    py::object wrangler = G("Wrangler")("framekeeper"_a = framekeeper, "parent_tabs"_a = tab_section);
    tab_section.attr("add_tab")(wrangler, "closable"_a = false);
    return tab_section;
}

// The interface is made under its own owner, which the tab section keeps:
// closing it closes every tab, view, form and window made in it.
py::object create_dataframe_ui(py::object df, py::object origin, py::object symbols, py::object df_name) {
    return ownership("build_interface")(G("_build_dataframe_ui"), df, origin, symbols, df_name);
}

py::object build_show(py::object df, py::object symbols) {
    py::object get_user_symbols = vb::attr("vireolib.setup.user_symbols", "get_user_symbols");
    G("log_action")("category"_a = "other", "view"_a = "JupyterCell", "action"_a = "vro.show(df)");
    symbols = get_user_symbols();
    py::object names = G("get_dataframe_variable_names")(df, symbols);
    py::object df_name = vb::size(names) > 0 ? py::object(names[py::int_(0)]) : py::object(py::none());
    py::object interface =
        G("create_dataframe_ui")(df, "origin"_a = "vro.show", "symbols"_a = symbols, "df_name"_a = df_name);
    py::object vro_enable_nudge = G("notification")(kProTip);
    py::list children;
    children.append(vro_enable_nudge);
    children.append(interface);
    return ownership("Interface")(children);
}

// The box it returns closes all the interface made when it is closed, and
// when no output shows it any more (the cell that showed it ran again).
py::object show(py::object df, py::object symbols) {
    return ownership("build_interface")(G("_build_show"), df, symbols);
}

}  // namespace

void define_entry_points(py::module_& m) {
    m.def("create_dataframe_ui", &create_dataframe_ui,
          "Creates a Wrangler instance if the user displays a dataframe that has been assigned to a variable.\n"
          "Lets the user know that something like `df.head()` does not work: the dataframe needs a name.",
          py::arg("df"), py::arg("origin"), py::arg("symbols"), py::arg("df_name"));
    m.def("_build_dataframe_ui", &build_dataframe_ui, py::arg("df"), py::arg("origin"), py::arg("symbols"),
          py::arg("df_name"));
    m.def("_build_show", &build_show, py::arg("df"), py::arg("symbols"));
    m.def("show", &show, "Show the Wrangler UI to the user.", py::arg("df"), py::arg("symbols") = py::dict());
}

}  // namespace wr
