// Option panels: the small boxes under the target-type dropdown that collect
// a cast's keyword arguments (`get_kwargs`).
#include "kindshift.hpp"

namespace kindshift {

static const char* const kHelpText =
    "\n"
    "<u>Format string examples:</u> <a href='https://docs.python.org/3/library/datetime.html"
    "#strftime-and-strptime-format-codes' target='_blank' class='vireolib-link'>"
    "(see full documentation)</a><br>\n"
    "<ul>\n"
    "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>\n"
    "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>\n"
    "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>\n"
    "</ul>\n";

// --------------------------------------------------------- NoOptionsEmbeddable
static void no_options_init(py::object self, py::args, py::kwargs) {
    // the selector hands every panel transformation= and focus_after_init=;
    // this panel has no use for them
    vb::super(self, MOD, "NoOptionsEmbeddable").attr("__init__")();
}

// Returns a new dict on each call, so a caller may add to it without changing a later result.
static py::object no_options_get_kwargs(py::object) { return py::dict(); }

// ------------------------------------------------------------- HTMLEmbeddable
static void html_init(py::object self, py::object html, py::kwargs) {
    // The trailing py::kwargs takes up the transformation= and focus_after_init= that the selector
    // passes to its panels; without it the call would fail with a TypeError.
    vb::super(self, MOD, "HTMLEmbeddable").attr("__init__")();
    self.attr("html") = html;
    py::list children;
    // The value is shown as markup and is not escaped here, so plain text has to be escaped before
    // it is passed in.
    children.append(html_widget(html));
    self.attr("children") = children;
}

static py::object html_get_kwargs(py::object self) {
    py::dict d;
    // Reads the value stored at construction, not the child widget, so a later change to the
    // child's text does not show up here.
    d["html"] = self.attr("html");
    return d;
}

// -------------------------------------------------- DatetimeOptionsEmbeddable
static void datetime_init(py::object self, py::object focus_after_init, py::object transformation,
                          py::kwargs) {
    vb::super(self, MOD, "DatetimeOptionsEmbeddable").attr("__init__")();
    // Kept as an attribute because get_kwargs of this class and of its subclass read the typed
    // format from it. The empty start value stands for "no format given".
    self.attr("string_format_text") =
        g("Text")("value"_a = "", "placeholder"_a = "Format string (optional)",
                  "focus_after_init"_a = focus_after_init, "width"_a = "lg",
                  "execute"_a = transformation);
    py::list children;
    children.append(self.attr("string_format_text"));
    children.append(html_widget(g("DATETIME_FORMAT_HELP_TEXT")));
    // The list is filled first and assigned as a whole, since ipywidgets notices the assignment of
    // children, not later changes to the list.
    self.attr("children") = children;
}

// Without a format pandas infers it; the deprecated `infer_datetime_format`
// keyword is not written (it warns, and newer pandas rejects it).
static py::object datetime_get_kwargs(py::object self) {
    py::dict d;
    py::object value = self.attr("string_format_text").attr("value");
    // Only the exactly empty text counts as no format: "" gives {}, "%Y-%m-%d" gives {"format":
    // "%Y-%m-%d"}, and a single blank is passed on as a format.
    if (!vb::eq(value, py::str(""))) d["format"] = value;
    return d;
}

// Reads the same text field as the parsing panel but returns the format under `date_format`, so
// "%d.%m.%Y" gives {"date_format": "%d.%m.%Y"}. An empty field again leaves the key out.
static py::object datetime_to_string_get_kwargs(py::object self) {
    py::dict d;
    py::object value = self.attr("string_format_text").attr("value");
    if (!vb::eq(value, py::str(""))) d["date_format"] = value;
    return d;
}

void define_panels(py::module_& m) {
    // Bound on the module, not used directly, because datetime_init fetches it through g() for
    // each new panel.
    m.attr("DATETIME_FORMAT_HELP_TEXT") = py::str(kHelpText);
    py::object VBox = vb::attr("ipywidgets", "VBox");

    {
        vb::ClassBuilder c(m, "NoOptionsEmbeddable", vb::bases(VBox));
        c.doc("A panel without options: the cast takes no keyword arguments.");
        c.def("__init__", &no_options_init);
        c.def("get_kwargs", &no_options_get_kwargs);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "HTMLEmbeddable", vb::bases(VBox));
        c.doc("A panel that only shows a piece of HTML (`html`).");
        c.def("__init__", &html_init, py::arg("self"), py::arg("html") = py::str(""));
        c.def("get_kwargs", &html_get_kwargs);
        c.finish();
    }
    {
        vb::ClassBuilder c(m, "DatetimeOptionsEmbeddable", vb::bases(VBox));
        c.doc("The datetime-format panel: an optional format for parsing datetimes.");
        c.def("__init__", &datetime_init, py::arg("self"), py::arg("focus_after_init") = false,
              py::arg("transformation") = py::none());
        c.def("get_kwargs", &datetime_get_kwargs);
        c.finish();
    }
    {
        // The base class is read back from the module, so the block above must have finished
        // first. Only get_kwargs is replaced; the text field and help text come from the inherited
        // __init__, and isinstance checks for DatetimeOptionsEmbeddable accept this panel too.
        vb::ClassBuilder c(m, "DatetimeToStringOptionsEmbeddable",
                           vb::bases(m.attr("DatetimeOptionsEmbeddable")));
        c.doc("The datetime-to-text panel: an optional format for writing datetimes as text.");
        c.def("get_kwargs", &datetime_to_string_get_kwargs);
        c.finish();
    }
}

}  // namespace kindshift
