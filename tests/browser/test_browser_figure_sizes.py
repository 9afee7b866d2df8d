"""Every figure of the exploration views in a real page is drawn at a readable
size: each tab of each view is opened, and every figure in view is measured —
its plot area (the main subplot's axes; without axes, the part inside the
margins) at least 150 px each way,
the figure not squeezed into less room than it is laid out for, its legend
inside it, each cell of a scatter matrix at least 100 px each way — on the
first draw and again in a narrower window with the notebook's side panel
open; the controls beside the figures (slider labels, sliders) are drawn
whole."""
import time

import pytest
from playwright.sync_api import Error as PlaywrightError
from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors  # noqa: E402
from vro_testing import a_share  # noqa: E402

MIN_PLOT_AREA = 150
MIN_MATRIX_CELL = 100
# the least length of a slider's track: shorter, it cannot be moved to a value
MIN_SLIDER = 80

SETUP = (
    "import pandas as pd\n"
    "import plotly.express as px\n"
    "import vireolib as vro\n"
    "df = px.data.gapminder()\n"
    "df['size'] = (df['pop'] > 10**7).map({True: 'big', False: 'small'})\n"
    "df['rich'] = df['gdpPercap'] > 10_000\n"
    "df['era'] = (df['year'] // 20 * 20).astype(str)\n"
    "df['date'] = pd.to_datetime(df['year'].astype(str) + '-07-01')\n"
    "long = pd.DataFrame({'label': [f'{c} with a rather long description of its own, number {i % 7}'\n"
    "                               for i, c in enumerate(df['continent'])], 'value': df['lifeExp']})"
)

# the views of one notebook each: gapminder's columns of every kind (numbers,
# two values, few values, many values, datetimes) in every kind of pair, the
# column summaries and the views of the whole frame
VIEWS = {
    "number-pairs": [
        'vro.plot(df, "gdpPercap", "lifeExp")',
        'vro.plot(df, "lifeExp", "size")',
        'vro.plot(df, "lifeExp", "continent")',
        'vro.plot(df, "lifeExp", "country")',
        # the pair view within the box of the two dropdowns
        'vro.bivariate_plot(df, "lifeExp", "gdpPercap")',
    ],
    "category-pairs": [
        'vro.plot(df, "size", "lifeExp")',
        'vro.plot(df, "size", "rich")',
        'vro.plot(df, "size", "continent")',
        'vro.plot(df, "size", "country")',
        'vro.plot(df, "continent", "lifeExp")',
        'vro.plot(df, "continent", "size")',
        'vro.plot(df, "continent", "era")',
        'vro.plot(df, "continent", "country")',
    ],
    "many-valued-pairs": [
        'vro.plot(df, "country", "lifeExp")',
        'vro.plot(df, "country", "size")',
        'vro.plot(df, "country", "continent")',
        'vro.plot(df, "country", "iso_alpha")',
    ],
    "datetime-pairs": [
        'vro.plot(df, "date", "lifeExp")',
        'vro.plot(df, "date", "size")',
        'vro.plot(df, "date", "continent")',
        'vro.plot(df, "date", "country")',
        'vro.plot(df, "lifeExp", "date")',
    ],
    "column-summaries": [
        'vro.plot(df, "lifeExp")',
        'vro.plot(df, "size")',
        'vro.plot(df, "continent")',
        'vro.plot(df, "country")',
        'vro.plot(df, "date")',
    ],
    # a text column of long values: one box per value, named in the legend
    "long-text-pairs": [
        'vro.plot(long, "label", "value")',
        'vro.plot(long, "value", "label")',
    ],
    # the same where every text of the figures is drawn wider than any
    # machine's fonts draw it: the figures grow whatever the fonts measure
    "long-text-pairs-wide-letters": [
        'vro.plot(long, "label", "value")',
        'vro.plot(long, "value", "label")',
    ],
    "frame-views": [
        "vro.plot(df)",
        "vro.correlations(df)",
        'vro.predictors(df, "lifeExp")',
        "vro.patterns(df)",
        'vro.over_time(df, "lifeExp")',
    ],
}

# the groups drawn with wider letters than the machine's fonts give
WIDE_LETTERS = {"long-text-pairs-wide-letters"}
WIDE_LETTERS_STYLE = ".vireolib-figure svg text { letter-spacing: 0.25em !important; }"

# an output is settled when nothing in view is loading, every lazy section in
# view has its content and every figure in view is drawn at its size
SETTLED = """o => [...o.querySelectorAll('.vireolib-loading, .vireolib-lazy-widget, .vireolib-figure')]
    .filter(e => e.offsetParent !== null)
    .every(e => e.classList.contains('vireolib-figure')
        ? e.querySelector('.main-svg') !== null && e.dataset.vroFitting !== 'true'
        : e.classList.contains('vireolib-lazy-widget') && e.children.length > 0)"""

# every figure in view: its plot area, the size plotly lays it out at, the box
# the page gives it, its legend's box and whether a box around it cuts it off
MEASURE = """o => [...o.querySelectorAll('.vireolib-figure')].filter(e => e.offsetParent !== null).map(e => {
    const box = e.getBoundingClientRect();
    const svg = e.querySelector('.main-svg').getBoundingClientRect();
    const legend = e.querySelector('.legend .bg');
    const legendBox = legend ? legend.getBoundingClientRect() : null;
    const full = e._fullLayout;
    // the plot area: the main subplot's axes where the figure has x and y
    // axes (the others are marginal plots beside it; margins that take more
    // than the figure leave them a negative length), else all within the
    // margins (a scatter matrix: all its cells)
    const splom = e._fullData.some(t => t.type === 'splom');
    const main = !splom && full.xaxis && full.yaxis && (full._subplots.cartesian || []).includes('xy');
    return {
        area: main ? [Math.round(full.xaxis._length), Math.round(full.yaxis._length)]
            : [Math.round(full._size.w), Math.round(full._size.h)],
        laid_out: [full.width, full.height],
        box: [Math.round(box.width), Math.round(box.height)],
        legend_inside: legendBox === null || (legendBox.top >= svg.top - 1 && legendBox.bottom <= svg.bottom + 1
            && legendBox.left >= svg.left - 1 && legendBox.right <= svg.right + 1),
        title: (e.querySelector('.g-xtitle') || {}).textContent || '',
        // cut off by a box around it that hides what lies beyond its edge
        // (a box that scrolls to it, and all around that, cut nothing)
        cut: ['X', 'Y'].some(way => {
            for (let a = e.parentElement; a && a !== o; a = a.parentElement) {
                const overflow = getComputedStyle(a)[`overflow${way}`];
                if (overflow === 'auto' || overflow === 'scroll') {
                    return false;
                }
                const edge = a.getBoundingClientRect();
                if ((overflow === 'hidden' || overflow === 'clip')
                    && (way === 'X' ? edge.right < box.right - 1 : edge.bottom < box.bottom - 1)) {
                    return true;
                }
            }
            return false;
        }),
        // a scatter matrix: its narrowest column and lowest row of cells
        cell: splom ? ['x', 'y'].map(a => Math.round(Math.min(
            ...Object.keys(full).filter(k => new RegExp(`^${a}axis\\d*$`).test(k)).map(k => full[k]._length)))) : null,
    };
})"""

# the controls in view that are drawn cut: a label whose text does not fit
# its box, a slider whose track is too short to be moved
CUT_CONTROLS = """o => [
    ...[...o.querySelectorAll('.widget-label, .widget-readout')]
        .filter(e => e.offsetParent !== null && e.textContent.trim() !== '' && e.scrollWidth > e.clientWidth + 1)
        .map(e => `label ${JSON.stringify(e.textContent.trim())} ${e.clientWidth} px of ${e.scrollWidth} px`),
    ...[...o.querySelectorAll('.widget-slider .slider')].filter(e => e.offsetParent !== null).map(e => {
        const box = e.getBoundingClientRect();
        const vertical = e.closest('.widget-vslider') !== null;
        return [vertical, Math.round(vertical ? box.height : box.width)];
    }).filter(([, length]) => length < %d).map(([vertical, length]) =>
        `${vertical ? 'vertical' : 'horizontal'} slider of ${length} px`),
]""" % MIN_SLIDER


# how often (ms) a wait for a settled output looks again: looked at on every
# frame, the walks of the tabs cost the page a sixth more
POLL = 100


def settle(output):
    output.page.wait_for_function(SETTLED, arg=output.element_handle(), timeout=TIMEOUT, polling=POLL)


# once the output is settled (else nothing): its figures measured and its
# cut controls, read in the same frame
SETTLED_MEASURES = f"""o => ({SETTLED})(o) && {{figures: ({MEASURE})(o), controls: ({CUT_CONTROLS})(o)}}"""


def unreadable(output, where):
    """The figures in view that are drawn at no readable size."""
    return unreadable_in(output.page, output.element_handle(), where)


def unreadable_in(page, output, where):
    """The figures in view in `output` (an element of the page) that are
    drawn at no readable size."""
    measured = page.wait_for_function(SETTLED_MEASURES, arg=output, timeout=TIMEOUT, polling=POLL).json_value()
    faults = []
    for figure in measured["figures"]:
        area_w, area_h = figure["area"]
        box_w, box_h = figure["box"]
        laid_w, laid_h = figure["laid_out"]
        if (
            area_w < MIN_PLOT_AREA
            or area_h < MIN_PLOT_AREA
            or box_h < laid_h - 1
            or not figure["legend_inside"]
            or figure["cut"]
            or (figure["cell"] is not None and min(figure["cell"]) < MIN_MATRIX_CELL)
        ):
            faults.append((where, figure))
    faults += [(where, control) for control in measured["controls"]]
    return faults


def open_side_panel(page, app):
    """Open the notebook's left side panel: JupyterLab's file browser, Notebook
    7's table of contents (its side panel; its file browser is a page of its own)."""
    if app == "lab":
        panel = page.locator("#filebrowser")
        if not panel.is_visible():
            page.locator('.jp-SideBar [data-id="filebrowser"]').click()
    else:
        page.locator(".lm-MenuBar-itemLabel", has_text="View").click()
        page.locator(".lm-Menu-item:visible", has_text="Table of Contents").click()
        panel = page.locator("#table-of-contents")
    expect(panel).to_be_visible(timeout=TIMEOUT)
    assert panel.bounding_box()["width"] > 200


# the first tab in view not opened yet, marked as opened (null when every
# tab in view is): in view as Playwright's `:visible` has it (a box of some
# size, not hidden), looked up among the tabs alone (a `:visible` selector
# has Playwright match every element of the output, thousands in its figures)
NEXT_TAB = """o => {
    const tab = [...o.querySelectorAll('.lm-TabBar-tab:not([data-vro-test-opened])')].find(e => {
        const box = e.getBoundingClientRect();
        return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    });
    if (tab) {
        tab.dataset.vroTestOpened = 'true';
    }
    return tab || null;
}"""


def visit_every_tab(output, label):
    """Open every tab of the output (tabs within tabs too), measuring the
    figures in view after each; returns what is unreadable."""
    # the output found once: each lookup of a cell's locator has Playwright
    # match the whole page
    page, output = output.page, output.element_handle()
    faults = unreadable_in(page, output, f"{label}: first view")
    output.evaluate("o => o.querySelectorAll('[data-vro-test-opened]').forEach(e => delete e.dataset.vroTestOpened)")
    for _ in range(200):
        tab = output.evaluate_handle(NEXT_TAB).as_element()
        if tab is None:
            return faults
        name = tab.inner_text()
        tab.click()
        faults += unreadable_in(page, output, f"{label}: tab {name!r}")
    raise AssertionError(f"{label}: more tabs than expected")


# Every group in JupyterLab, whose narrow box (272 px with the file browser
# open) is the narrower one; in Notebook 7 (330 px beside its table of
# contents) the groups whose figures are tallest for their width: the
# histograms with their controls and the long labels with a legend below.
NOTEBOOK_GROUPS = {"column-summaries", "long-text-pairs", "long-text-pairs-wide-letters"}
# the groups of pairs and of single columns: each environment draws every
# other view of each (the views of a kind are laid out alike), the two
# applications taking turns; the long tests all of them
SHARED_GROUPS = {"number-pairs", "category-pairs", "many-valued-pairs", "datetime-pairs", "column-summaries"}


@pytest.mark.parametrize("group, app", [
    pytest.param(group, app, marks=[pytest.mark.shares] if group in SHARED_GROUPS else [])
    for group, app in [(group, "lab") for group in VIEWS]
    + [(group, "notebook") for group in VIEWS if group in NOTEBOOK_GROUPS]])
def test_every_figure_of_every_tab_has_a_readable_plot_area(browser_context, lab, shots, group, app):
    views = VIEWS[group]
    if group in SHARED_GROUPS:
        views = a_share(views, ["lab", "notebook"].index(app))
        if not views:
            pytest.skip("the other environment draws every view of this group in this application")
    nb = open_notebook(browser_context, lab, f"figure-sizes-{group}-{app}.ipynb", [SETUP, *views], app=app)
    page = nb.page
    page.set_viewport_size({"width": 1400, "height": 1000})
    if group in WIDE_LETTERS:
        page.add_style_tag(content=WIDE_LETTERS_STYLE)
    errors = vireolib_errors(page)
    nb.run(0)
    outputs = []
    for index, view in enumerate(views, start=1):
        cell = nb.run(index)
        expect(cell.locator(".vireolib-embeddable").first).to_be_attached(timeout=TIMEOUT)
        outputs.append((view, cell))

    faults = []
    figures = 0
    for view, output in outputs:
        output.evaluate("e => e.scrollIntoView()")
        faults += visit_every_tab(output, view)
        figures += output.locator(".vireolib-figure").count()
    shots(page, f"figure-sizes-{group}-{app}-wide")
    assert figures > 0

    # a narrower window with the side panel open: every figure is drawn anew
    # at the room it has now
    page.set_viewport_size({"width": 900, "height": 800})
    open_side_panel(page, app)
    for view, output in outputs:
        output.evaluate("e => e.scrollIntoView()")
        faults += visit_every_tab(output, f"{view} (narrow window, side panel)")
    shots(page, f"figure-sizes-{group}-{app}-narrow")
    assert faults == [], "\n".join(f"{where}: {figure}" for where, figure in faults)
    assert errors == []
    page.close()


# the plot creator's figure types with a column for each required property:
# the property's label (or its dropdown's placeholder) and the column; a
# property that takes several columns is named once for each
FIGURE_TYPES = [
    ("Scatter plot", [("xAxis", "gdpPercap"), ("yAxis", "lifeExp")]),
    ("Line plot", [("xAxis", "year"), ("yAxis", "lifeExp")]),
    ("Bar chart", [("xAxis", "continent"), ("yAxis", "pop")]),
    ("Histogram", [("xAxis", "lifeExp")]),
    ("Box plot", [("yAxis", "lifeExp")]),
    ("Violin plot", [("yAxis", "lifeExp")]),
    ("Strip plot", [("yAxis", "lifeExp")]),
    ("Area chart", [("xAxis", "year"), ("yAxis", "pop")]),
    ("Density heatmap", [("xAxis", "gdpPercap"), ("yAxis", "lifeExp")]),
    ("Density contour", [("xAxis", "gdpPercap"), ("yAxis", "lifeExp")]),
    ("Scatter matrix", []),
    ("Pie chart", [("Pie chart: sector value", "pop")]),
    ("Treemap", [("Treemap: hierarchy", "continent"), ("Treemap: hierarchy", "country")]),
    ("Candlestick chart", [("Date column, required", "date"), ("Open column, required", "lifeExp"),
                           ("High column, required", "gdpPercap"), ("Low column, required", "lifeExp"),
                           ("Close column, required", "lifeExp")]),
    ("3D scatter plot", [("xAxis", "gdpPercap"), ("yAxis", "lifeExp"), ("zAxis", "pop")]),
]

# marks the dropdown in view of a property, found by its placeholder or the
# label of its row
MARK_PROPERTY = """([u, key]) => {
    const plain = t => t.replace(/\\u00a0/g, ' ').trim();
    u.querySelectorAll('[data-vro-test-property]').forEach(e => delete e.dataset.vroTestProperty);
    const selects = [...u.querySelectorAll('select')].filter(e => e.offsetParent !== null);
    const labelled = e => {
        for (let box = e.parentElement, level = 0; box && level < 6; box = box.parentElement, level++) {
            const first = box.firstElementChild;
            if (first && !first.contains(e) && plain(first.textContent) === key) return true;
        }
        return false;
    };
    const found = selects.find(e => !e.multiple && e.options.length > 0 && plain(e.options[0].text) === key)
        || selects.find(labelled);
    if (found) found.dataset.vroTestProperty = 'true';
    return found !== undefined;
}"""

# the index of the option of a dropdown that reads `text` (labels may be
# written with no-break spaces)
OPTION_INDEX = "(e, text) => [...e.options].findIndex(o => o.text.replace(/\\u00a0/g, ' ') === text)"


def choose_for_property(ui, key, column):
    """Choose `column` in the dropdown of a property; the form may draw its
    dropdowns anew meanwhile (after a change of figure type), so a dropdown
    gone before the choice is looked up again (at once: the marked dropdown
    is gone for good then, no use waiting for it)."""
    deadline = time.monotonic() + TIMEOUT / 1000
    while True:
        ui.page.wait_for_function(MARK_PROPERTY, arg=[ui.element_handle(), key], timeout=TIMEOUT)
        select = ui.locator("select[data-vro-test-property]")
        try:
            index = select.evaluate(OPTION_INDEX, column, timeout=500)
            if index < 0 and select.evaluate("e => e.multiple", timeout=500):
                return  # chosen already: a chooser of several columns offers the others
            if select.evaluate("(e, i) => !e.multiple && e.selectedIndex === i", index, timeout=500):
                return
            assert index >= 0, (key, column, select.evaluate("e => [...e.options].map(o => o.text)"))
            select.select_option(index=index, timeout=500)
            return
        except PlaywrightError:
            if time.monotonic() > deadline:
                raise


@pytest.mark.shares
@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_every_figure_type_of_the_plot_creator_has_a_readable_plot_area(browser_context, lab, shots, app):
    # a few rows: the scatter matrix of every column draws each row many
    # times, and a pie of a column's values has a sector (and a legend entry) per row
    show = "few = df.sample(12, random_state=0)\nvro.show(few)"
    nb = open_notebook(browser_context, lab, f"figure-sizes-plot-creator-{app}.ipynb", [SETUP, show], app=app)
    page = nb.page
    page.set_viewport_size({"width": 1400, "height": 1000})
    open_side_panel(page, app)
    nb.run(0)
    cell = nb.run(1)
    ui = cell.locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    expect(search).to_be_visible(timeout=TIMEOUT)
    faults = []
    # each environment draws half of the types in each application, the
    # other half in the other (all of them in both in the long tests)
    figure_types = a_share(FIGURE_TYPES, ["lab", "notebook"].index(app))
    for figure_type, properties in figure_types:
        # a new plot creator for each type
        search.fill("plot creator")
        search.press("Enter")
        expect(ui.locator(".vireolib-tab-active")).to_contain_text("Plot creator", timeout=TIMEOUT)
        choose_for_property(ui, "Figure type", figure_type)
        figure = ui.locator(".vireolib-figure:visible")
        # a choice made while the form draws its dropdowns anew is lost: choose again
        for _ in range(6):
            for key, column in properties:
                choose_for_property(ui, key, column)
            try:
                expect(figure).to_have_count(1, timeout=10_000)
                break
            except AssertionError:
                pass
        try:
            expect(figure).to_have_count(1, timeout=TIMEOUT)
            faults += unreadable(cell, figure_type)
            page.set_viewport_size({"width": 900, "height": 800})
            faults += unreadable(cell, f"{figure_type} (narrow window, side panel)")
        finally:
            shots(page, f"figure-sizes-plot-creator-{app}-{figure_type.replace(' ', '-')}")
            page.set_viewport_size({"width": 1400, "height": 1000})
        if figure_type != figure_types[-1][0]:
            ui.locator(".vireolib-tab-active .vireolib-tab-close").first.click()
            # the data tab, selected again, takes the focus a moment later:
            # text typed into the search before that would lose its Enter
            expect(ui.locator(".vireolib-focus-point").first).to_be_focused(timeout=TIMEOUT)
    assert faults == [], "\n".join(f"{where}: {figure}" for where, figure in faults)
    page.close()
