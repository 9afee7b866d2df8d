/*
 * Builds the extension module for custom-code steps: it holds the default texts of the form and
 * binds Python objects that the classes fetch by name through g(). Import runs in a fixed order:
 * the helpers become module attributes, then the base class is defined, then the two classes
 * derived from it.
 */
#include "freeform.hpp"

namespace freeform {

const char* const DEFAULT_TITLE = "Custom Python Code";
// get_description fills %s with the HTML-escaped code through Python's % operator, so a literal
// percent sign in a template has to be written %%.
const char* const DEFAULT_DESCRIPTION_TEMPLATE = "<b>Python code:</b> <code>%s</code>";

const char* const FREEFORM_HELP_TEXT =
    "All pandas operations are possible. For example:<br>\n"
    "                        <ul>\n"
    "                            <li><code>df[df[\"Age\"] < 18]</code></li>\n"
    "                            <li><code>df.loc[df[\"Age\"] < 18, \"is_adult\"] = False</code></li>\n"
    "                        </ul>\n"
    "                        In addition, there is auto-completion for column names.<br>\n"
    "                        And, you can use variables from the notebook.";

const char* const FORMULA_HELP_TEXT =
    "Write any valid formula (including lambdas).<br>\n"
    "                                    There is autocompletion for column names.<br>\n"
    "                                    You can also use variables from the notebook.";

const char* const NOT_A_FRAME_MESSAGE =
    "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:";

}  // namespace freeform

PYBIND11_MODULE(freeform, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    using namespace freeform;
    m.doc() = "Custom Python code and column formulas as steps of a frame's history.";

    m.attr("pd") = vb::import("pandas");
    m.attr("widgets") = vb::import("ipywidgets");
    py::object helper = vb::import("vireolib.helper");
    for (const char* name : {"Transformation", "notification", "DF_OLD", "VireolibError"})
        m.attr(name) = helper.attr(name);
    m.attr("VroAutocompleteTextV0") = vb::attr("vireolib.widgets", "VroAutocompleteTextV0");
    m.attr("DisplayOutput") = vb::attr("vireolib.views.display_output", "DisplayOutput");

    // define_base reads Transformation from the module while building its class, so the attributes
    // above must be set by now.
    define_base(m);
    define_entries(m);
}
