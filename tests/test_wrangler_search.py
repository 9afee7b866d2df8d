"""The wrangler's search: catalogue, hiding option, plugins, opening choices."""
import re

import ipywidgets as widgets
import pandas as pd
import pytest

import vireolib.transformations as transformations
import vireolib.views as views
from vireolib.config import set_option
from vireolib.plugins import TransformationPlugin, ViewPlugin, _REGISTRIES
from vireolib.views.df_visualization import DfVisualization
from vireolib.views.plot_creator import PlotCreator

from wrangler_support import make_ui, wrangler_env  # noqa: F401

FIRST_ROWS = [
    "Select or drop columns", "Filter rows", "Sort rows", "Group by and aggregate (default)",
    "Group by and aggregate (with renaming)", "Join / Merge dataframes", "Change column data type",
    "Clean column names", "To Integer", "To Unsigned Integer", "To Float", "To Text/String", "To Object",
    "To Datetime", "To Timedelta", "To Category", "To Boolean", "Rename columns",
]
LAST_FIXED_ROW = "Add Python Code"
VIEW_ROWS = ["Explore DataFrame", "Plot creator", "Pivot table", "Not found what you're looking for?"]


@pytest.fixture
def plugins():
    """A transformation plugin and a view plugin, registered for one test."""
    import vireolib.transformation_plugins  # noqa: F401  the shipped plugins stay registered afterwards

    saved = {kind: list(registry) for kind, registry in _REGISTRIES.items()}

    class Shout(TransformationPlugin):
        name = "Shout"
        description = "make it loud"

        def render(self):
            self.set_title("Shout")
            self.set_content(widgets.HTML("loud"))

    class Gallery(ViewPlugin):
        name = "Gallery"
        description = "a view plugin"

        def render(self):
            self.set_title("Gallery")
            self.set_content(widgets.HTML("pictures"))

    yield Shout, Gallery
    for kind, registry in _REGISTRIES.items():
        registry[:] = saved[kind]


def labels(options):
    return [o["label"] for o in options]


def test_catalogue_rows_and_order(wrangler_env, plugins):
    Shout, Gallery = plugins
    w = make_ui().wrangler
    options = w.get_search_options()
    registered = TransformationPlugin.get_plugins() + ViewPlugin.get_plugins()
    assert len(options) == 40 + len(registered)
    assert labels(options)[: len(FIRST_ROWS)] == FIRST_ROWS
    assert labels(options)[-4:] == VIEW_ROWS
    # the views' rows hold their classes (the interface's own box loads them when first chosen)
    from vireolib.views import Quadrille
    from vireolib.views.df_visualization import DfVisualization
    from vireolib.views.plot_creator import PlotCreator

    assert all(o["value"] is cls for o, cls in zip(options[-4:], (DfVisualization, PlotCreator, Quadrille)))
    fixed_end = labels(options).index(LAST_FIXED_ROW)
    assert fixed_end == 35
    # plugins sit between the fixed transformations and the views, transformations first
    assert [o["value"] for o in options[36:-4]] == registered
    assert registered.index(Shout) < registered.index(Gallery)
    shout, gallery = (next(o for o in options if o["value"] is cls) for cls in (Shout, Gallery))
    assert shout == {"label": "Shout", "description": "make it loud", "value": Shout}
    assert gallery["outlet"] is w.parent_tabs
    # the data-type presets take their label from the class
    assert options[10]["value"] is transformations.ToFloatTransformer
    assert options[10]["label"] == transformations.ToFloatTransformer.modal_title
    # view rows and their outlets
    assert [o["value"] for o in options[-4:]] == [DfVisualization, PlotCreator, views.Quadrille, views.RequestFeature]
    assert [o["outlet"] for o in options[-4:]] == [w.parent_tabs] * 3 + [w.side_window_outlet]
    assert all("outlet" not in o for o in options[:36])
    assert options[20]["description"].startswith("EITHER expand timeseries column")
    assert options[2]["description"] == "Sort rows based on values in one or more columns"
    assert options[10]["description"] == "Change the data type of a single column to float"
    assert not [o for o in options if re.search(r"\bbeased\b|\bcolum\b", o["description"])]


@pytest.mark.parametrize(
    "hidden, removed",
    [
        ((), []),
        (["Kindshift"], ["Change column data type"]),
        ({"ToFloatTransformer", "RequestFeature"}, ["To Float", "Not found what you're looking for?"]),
        (("Quadrille",), ["Pivot table"]),
        (["NoSuchClass"], []),
        ("Kindshift", ["Change column data type"]),  # one text is one name ...
        ("SelectColumnsAndMore", []),                # ... not a set of substrings
        (None, []),
        (["Shout"], ["Shout"]),                      # plugins by class name, not by label
        (["Gallery"], ["Gallery"]),
    ],
)
def test_hide_search_options(wrangler_env, plugins, hidden, removed):
    w = make_ui().wrangler
    everything = labels(w.get_search_options())
    set_option("plugins.hide_search_options", hidden)
    assert labels(w.get_search_options()) == [label for label in everything if label not in removed]


def test_hiding_takes_effect_at_the_next_render(wrangler_env):
    set_option("plugins.hide_search_options", ["Freeform"])
    w = make_ui().wrangler
    assert LAST_FIXED_ROW not in labels(w.search_options)
    assert LAST_FIXED_ROW not in labels(w.search.options)


# ------------------------------------------------------------ opening choices


def choose(w, *classes):
    w.search.value = list(classes)


def side_stack(w):
    return [entry["view"] for entry in w.side_window_outlet._view_stack]


def test_choosing_a_transformation_opens_it_in_the_side_window(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    choose(w, transformations.Kindshift)
    (form,) = side_stack(w)
    assert isinstance(form, transformations.Kindshift)
    assert form.framekeeper is ui.fk and w.side_window_outlet.is_visible()
    assert w.search.value == []  # the box shows no selection again
    assert len(ui.tab_section.tab_windows) == 1


@pytest.mark.parametrize("cls_name", ["SelectColumns", "Freeform", "ToDatetimeTransformer"])
def test_every_transformation_row_opens_without_crashing(wrangler_env, cls_name):
    w = make_ui().wrangler
    cls = getattr(transformations, cls_name)
    choose(w, cls)
    (view,) = side_stack(w)
    assert isinstance(view, cls)


@pytest.mark.parametrize("cls_name", ["Quadrille", "DfVisualization", "PlotCreator"])
def test_choosing_a_view_opens_a_new_tab(wrangler_env, cls_name):
    ui = make_ui()
    row = next(o for o in ui.wrangler.search_options if o["value"].__name__ == cls_name)
    choose(ui.wrangler, row["value"])
    choose(ui.wrangler, row["value"])  # every choice opens a new, independent view
    first, second = (tw.tab_viewable for tw in ui.tab_section.tab_windows[1:])
    assert type(first) is type(second) == row["value"] and first is not second
    assert side_stack(ui.wrangler) == []


def test_not_available_views_say_so(wrangler_env):
    ui = make_ui()
    choose(ui.wrangler, views.RequestFeature)
    (view,) = side_stack(ui.wrangler)
    entry = ui.wrangler.side_window_outlet._view_stack[-1]
    texts = [x.value for x in _walk(entry["content"]) if isinstance(x, widgets.HTML)]
    assert any("is not available in this version" in text for text in texts)


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def test_plugins_open_where_their_kind_belongs(wrangler_env, plugins):
    Shout, Gallery = plugins
    ui = make_ui()
    choose(ui.wrangler, Shout)
    assert isinstance(side_stack(ui.wrangler)[-1], Shout)
    choose(ui.wrangler, Gallery)
    assert isinstance(ui.tab_section.tab_windows[-1].tab_viewable, Gallery)


def test_empty_and_double_choices(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    choose(w)  # clearing opens nothing
    assert side_stack(w) == [] and len(ui.tab_section.tab_windows) == 1
    choose(w, views.RequestFeature, transformations.Kindshift)
    assert [type(v) for v in side_stack(w)] == [views.RequestFeature]
    assert w.search.value == []


@pytest.mark.parametrize(
    "typed, clicked, opened",
    [
        ("pivot", "Change column data type", transformations.Kindshift),  # the narrowed list holds one entry
        ("column data type", "Pivot table", views.Quadrille),  # past the end of the narrowed list
        ("table", "Pivot table", views.Quadrille),
    ],
)
def test_a_click_in_the_list_on_screen_opens_the_entry_clicked(wrangler_env, typed, clicked, opened):
    ui = make_ui()
    search = ui.wrangler.search
    shown = search.choices.list_version
    position = next(i for i, (text, _) in enumerate(search.choices.options) if text.startswith(clicked + " \u2014"))
    search.search_input.value = typed  # the narrowed list reaches the kernel before the click
    search.choices._handle_custom_msg({"event": "choose", "version": shown, "index": [position]}, [])
    views_opened = side_stack(ui.wrangler) + [tw.tab_viewable for tw in ui.tab_section.tab_windows[1:]]
    assert [type(v) for v in views_opened] == [opened]
    assert search.value == []


@pytest.mark.parametrize("label", ["Change column data type", "To Integer", "To Boolean", "Bulk change data types"])
def test_a_choice_that_cannot_open_shows_its_error_and_clears_the_selection(wrangler_env, label):
    ui = make_ui(pd.DataFrame(index=[0, 1]))  # no columns
    w = ui.wrangler
    chosen = next(o["value"] for o in w.search_options if o["label"] == label)
    choose(w, chosen)
    assert w.search.value == []
    side = w.side_window_outlet
    entry = side._view_stack[-1]
    assert side.is_visible() and entry["title"] == label
    assert "vireolib-notification-error" in entry["content"]._dom_classes
    assert "has no columns" in entry["content"].value
    # the box takes the next choice as usual (the browser adds it to the value)
    choose(w, *w.search.value, transformations.SelectColumns)
    assert [type(v) for v in side_stack(w)] == [transformations.SelectColumns]
    assert w.search.value == []


def test_a_choice_that_fails_unexpectedly_still_clears_the_selection(wrangler_env, plugins):
    Shout, _ = plugins
    Shout.render = lambda self: 1 / 0
    w = make_ui().wrangler
    with pytest.raises(ZeroDivisionError):
        choose(w, Shout)
    assert w.search.value == []


def test_first_record_of_a_class_decides_the_outlet(wrangler_env):
    w = make_ui().wrangler
    w.search_options = [
        {"label": "a", "description": "", "value": views.RequestFeature, "outlet": w.parent_tabs},
        {"label": "b", "description": "", "value": views.RequestFeature},
    ]
    choose(w, views.RequestFeature)
    assert side_stack(w) == [] and len(w.parent_tabs.tab_windows) == 2


def test_view_buttons(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    w.explore_df_button.click()
    w.plot_button.click()
    assert [type(tw.tab_viewable) for tw in ui.tab_section.tab_windows[1:]] == [DfVisualization, PlotCreator]
    # a button made without an outlet opens in the side window it had when made
    button = w.make_button("Pivot", views.Quadrille)
    assert button.button_style == ""
    button.click()
    assert isinstance(side_stack(w)[-1], views.Quadrille)
