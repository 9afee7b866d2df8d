"""plotly's gapminder data in a real JupyterLab page, as a new user meets it:
every value of the grid shown whole (or visibly cut), columns resized by
their header edge, forms that fit the side window, no errors in the browser
console, and a loader while an exploration section is built."""
import re

import pytest
from playwright.sync_api import expect

from test_browser_ui import (  # noqa: E402
    TIMEOUT, click_cell, open_notebook, side_window, vireolib_errors, wait_hidden, wait_rows_drawn,
)

SETUP = "import plotly.express as px\nimport vireolib as vro\ndf = px.data.gapminder()"
SHOW = "vro.show(df)"
COLUMNS = ["country", "continent", "year", "lifeExp", "pop", "gdpPercap", "iso_alpha", "iso_num"]
SECTIONS = ["Overview", "Columns", "Bivariate plots", "Predictors", "Predictor patterns", "Correlation Matrix"]


def show_gapminder(browser_context, lab, name):
    nb = open_notebook(browser_context, lab, name, [SETUP, SHOW])
    errors = vireolib_errors(nb.page, console=True)
    nb.run(0)
    nb.run(1)
    grid = nb.page.locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    return nb, grid, errors


def cell(grid, row, column):
    """The text of a body cell, its drawn width and the room its column gives it."""
    return grid.evaluate("(e, a) => e.vroCellText(a[0], a[1])", [row, column])


def column_width(grid, column):
    return grid.evaluate("(e, c) => e.vroColumnWidth(c)", column)


def scroll(grid, to_end=True):
    """Scroll to the last rows (or back to the first); returns the drawn rows."""
    box = grid.bounding_box()
    grid.page.mouse.move(box["x"] + 150, box["y"] + box["height"] / 2)
    grid.page.mouse.wheel(0, 100_000 if to_end else -100_000)
    if to_end:
        return wait_rows_drawn(grid, first_at_least=1680)
    grid.page.wait_for_function("e => e.dataset.vroPainted.startsWith('0-')", arg=grid.element_handle())
    return wait_rows_drawn(grid)


def assert_drawn_rows_show_whole_values(grid, first, last):
    for row in range(first, last + 1):
        for column in range(len(COLUMNS)):
            shown = cell(grid, row, column)
            assert shown["text"] != "" and shown["width"] <= shown["room"], (row, COLUMNS[column], shown)


def test_grid_shows_every_value_whole_as_pandas_displays_it(browser_context, lab, shots):
    nb, grid, errors = show_gapminder(browser_context, lab, "gapminder-values.ipynb")
    page = nb.page
    assert_drawn_rows_show_whole_values(grid, *wait_rows_drawn(grid))
    # floats as pandas shows them, the exact value on double-click
    assert cell(grid, 9, 3)["text"] == "41.763"
    point = grid.evaluate("e => e.vroCellCenter('body', 9, 3)")
    page.mouse.dblclick(point["x"], point["y"])
    expect(grid.locator(".vireolib-grid-cell-text")).to_have_value("41.76300000000001")
    page.keyboard.press("Escape")

    # the last rows (a later block) fit as well
    first, last = scroll(grid)
    assert first <= 1699 <= last
    assert cell(grid, 1699, 3)["text"] == "62.351"
    assert_drawn_rows_show_whole_values(grid, first, last)
    shots(page, "gapminder-01-last-rows")

    # after a change of data type the columns are fitted to the new values
    version = grid.get_attribute("data-vro-version")
    click_cell(grid, "column-header", 1, 4)  # pop / int64
    window = side_window(page)
    expect(window).to_contain_text("Change data type")
    window.locator("select").first.select_option(label="Float (32-bit)")
    window.locator("button", has_text="Execute").click()
    wait_hidden(window)
    expect(grid).not_to_have_attribute("data-vro-version", version, timeout=TIMEOUT)
    assert_drawn_rows_show_whole_values(grid, *wait_rows_drawn(grid))
    first, last = scroll(grid, to_end=False)
    assert cell(grid, 3, 4)["text"] == "11537966.0"
    assert_drawn_rows_show_whole_values(grid, first, last)
    shots(page, "gapminder-02-after-float32")
    assert errors == []
    page.close()


def test_header_edge_resizes_and_a_cut_value_shows_whole_on_hover(browser_context, lab, shots):
    nb, grid, errors = show_gapminder(browser_context, lab, "gapminder-resize.ipynb")
    page = nb.page
    before = column_width(grid, 0)
    header = grid.evaluate("e => e.vroCellCenter('column-header', 0, 0)")
    # move towards the right edge of "country" until the cursor offers a resize, as a user does
    viewport = grid.locator(".lm-DataGrid-viewport")
    x = header["x"]
    while viewport.evaluate("e => e.style.cursor") != "ew-resize":
        x += 1
        assert x < header["x"] + before, "no resize cursor at the column's edge"
        page.mouse.move(x, header["y"])
    page.mouse.down()
    page.mouse.move(x + 60, header["y"], steps=6)
    page.mouse.up()
    page.wait_for_function("([e, w]) => e.vroColumnWidth(0) >= w", arg=[grid.element_handle(), before + 55])

    # narrowed below its values: they are elided, and hover shows the whole value
    wide = column_width(grid, 0)
    x = header["x"] - before / 2 + wide - 2
    page.mouse.move(x, header["y"])
    expect(viewport).to_have_css("cursor", "ew-resize")
    page.mouse.down()
    page.mouse.move(x - (wide - 40), header["y"], steps=6)
    page.mouse.up()
    page.wait_for_function("e => e.vroColumnWidth(0) <= 45", arg=grid.element_handle())
    shown = cell(grid, 0, 0)
    assert shown["text"] == "Afghanistan" and shown["width"] > shown["room"]
    point = grid.evaluate("e => e.vroCellCenter('body', 0, 0)")
    page.mouse.move(point["x"], point["y"])
    expect(grid.locator(".vireolib-datagrid")).to_have_attribute("title", "Afghanistan")
    # a user's width stays while further rows arrive
    scroll(grid)
    assert column_width(grid, 0) <= 45
    shots(page, "gapminder-03-resized")
    assert errors == []
    page.close()


def test_suffix_input_of_text_forms_fits_the_side_window(browser_context, lab, shots):
    nb, grid, errors = show_gapminder(browser_context, lab, "gapminder-forms.ipynb")
    page = nb.page
    ui = page.locator(".vireolib-ui").first
    ui.locator(".vireolib-multiselect-search input").first.fill("convert to uppercase")
    choices = ui.locator(".vireolib-multiselect-choices select").first
    expect(choices.locator("option")).to_have_count(1)
    choices.select_option(index=0)
    window = side_window(page)
    expect(window).to_contain_text("Suffix of new column name - empty for overwriting column(s)")
    page.wait_for_function("e => e.getAnimations().length === 0", arg=window.element_handle())  # slid in
    # (and laid out: the same place two frames apart, a loaded machine draws late)
    page.wait_for_function("""e => new Promise(done => {
      const x = e.getBoundingClientRect().x;
      requestAnimationFrame(() => requestAnimationFrame(() => done(e.getBoundingClientRect().x === x)));
    })""", arg=window.element_handle())
    edge = window.bounding_box()
    suffix = window.locator(".vireolib-text input").last
    expect(suffix).to_have_value("_upper")
    box = suffix.bounding_box()
    assert box["width"] >= 120
    # the input, its value and every dropdown lie inside the window
    for control in [suffix, *window.locator("select:visible, input:visible").all()]:
        b = control.bounding_box()
        assert edge["x"] <= b["x"] and b["x"] + b["width"] <= edge["x"] + edge["width"], b
    assert suffix.evaluate("e => e.scrollWidth <= e.clientWidth")
    # its description, wrapped over two lines, shows whole above the input
    label = window.locator(".vireolib-text .widget-label", has_text="Suffix of new column name").first
    assert label.evaluate("e => e.scrollHeight <= e.clientHeight"), label.evaluate("e => [e.scrollHeight, e.clientHeight]")
    assert label.bounding_box()["y"] + label.bounding_box()["height"] <= box["y"]
    shots(page, "gapminder-04-suffix-input")
    assert errors == []
    page.close()


# the controls of a window that reach past the inner edge of the box that
# scrolls them (whose overflow cuts them off)
CONTROLS_CUT_OFF = """w => [...w.querySelectorAll('select, input, textarea')].filter(e => e.offsetWidth > 0).flatMap(e => {
    let box = e.parentElement;
    while (box !== w && getComputedStyle(box).overflowX === 'visible') box = box.parentElement;
    const style = getComputedStyle(box);
    const inner = box.getBoundingClientRect();
    const [left, right] = [inner.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth),
                           inner.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth)];
    const r = e.getBoundingClientRect();
    return r.left < left - 0.5 || r.right > right + 0.5 ? [[e.tagName, e.value, r.left - left, r.right - right]] : [];
})"""


# (half of the forms in each environment, all of them in the long tests)
@pytest.mark.shares("cases")
@pytest.mark.parametrize("entry", (
    ["change column data type", "bulk change data types", "split text column", "find and replace text in column",
     "extract text based on position", "capitalize every word", "count the characters in text"]))
def test_controls_of_forms_lie_inside_the_side_window(browser_context, lab, entry):
    nb, grid, errors = show_gapminder(browser_context, lab, f"gapminder-form-{entry.split()[0]}.ipynb")
    page = nb.page
    ui = page.locator(".vireolib-ui").first
    choices = ui.locator(".vireolib-multiselect-choices select").first
    expect(choices.locator("option").first).to_be_attached(timeout=TIMEOUT)
    every_entry = choices.locator("option").count()
    ui.locator(".vireolib-multiselect-search input").first.fill(entry)
    # chosen in the list the search narrows to, as a user sees it (the full
    # list holds the entry too, but at another place)
    page.wait_for_function("([e, n]) => e.options.length < n", arg=[choices.element_handle(), every_entry],
                           timeout=TIMEOUT)
    option = choices.locator(f"option[value^='{entry}' i]").first
    expect(option).to_be_attached(timeout=TIMEOUT)
    choices.select_option(value=option.get_attribute("value"))
    window = side_window(page)
    expect(window.locator("button", has_text="Execute")).to_be_visible(timeout=TIMEOUT)
    page.wait_for_function("e => e.getAnimations().length === 0", arg=window.element_handle())  # slid in
    assert window.evaluate(CONTROLS_CUT_OFF) == []
    assert errors == []
    page.close()


def test_no_console_error_when_run_again_and_every_section_is_opened(browser_context, lab, shots):
    nb, grid, errors = show_gapminder(browser_context, lab, "gapminder-console.ipynb")
    page = nb.page
    nb.run(1)  # run the interface cell again: the old views are removed
    wait_rows_drawn(page.locator(".vireolib-grid").first)
    ui = page.locator(".vireolib-ui").first
    ui.locator("button", has_text="Explore DataFrame").first.click()
    expect(ui).to_contain_text("1,704 rows and 8 columns", timeout=TIMEOUT)
    for title in SECTIONS:
        tab = ui.locator(".lm-TabBar-tab:visible", has_text=title).first
        tab.click()
        expect(tab).to_have_class(re.compile("lm-mod-current"))
        expect(ui.locator(".vireolib-loading:visible")).to_have_count(0, timeout=TIMEOUT)
    # every tab shows its whole title
    for tab in ui.locator(".lm-TabBar-tab:visible").all():
        assert tab.locator(".lm-TabBar-tabLabel").evaluate("e => e.scrollWidth <= e.clientWidth"), tab.inner_text()
    nb.run(1)
    wait_rows_drawn(page.locator(".vireolib-grid").first)
    shots(page, "gapminder-05-sections-opened")
    assert errors == []
    page.close()


def test_loader_shows_while_a_section_is_built(browser_context, lab, shots):
    slow = (
        "import time\n"
        "import vireolib.views.df_visualization as dv\n"
        "_bivariate = dv.bivariate_plots\n"
        "def slow_bivariate(df, **kwargs):\n"
        "    time.sleep(4)\n"
        "    return _bivariate(df, **kwargs)\n"
        "dv.bivariate_plots = slow_bivariate"
    )
    nb = open_notebook(browser_context, lab, "gapminder-loader.ipynb", [SETUP, slow, SHOW])
    page = nb.page
    for i in range(3):
        nb.run(i)
    ui = page.locator(".vireolib-ui").first
    ui.locator("button", has_text="Explore DataFrame").first.click()
    expect(ui).to_contain_text("1,704 rows and 8 columns", timeout=TIMEOUT)
    ui.locator(".lm-TabBar-tab:visible", has_text="Bivariate plots").first.click()
    expect(ui.locator(".vireolib-loading:visible").first).to_be_visible(timeout=3_000)
    shots(page, "gapminder-06-section-loader")
    expect(ui.locator(".vireolib-singleselect select:visible")).to_have_count(2, timeout=TIMEOUT)
    expect(ui.locator(".vireolib-loading:visible")).to_have_count(0, timeout=TIMEOUT)
    page.close()


def test_no_error_when_a_pair_is_chosen_or_the_cell_run_again_while_plots_are_drawn(browser_context, lab):
    nb, grid, errors = show_gapminder(browser_context, lab, "gapminder-race.ipynb")
    page = nb.page
    ui = page.locator(".vireolib-ui").first
    ui.locator("button", has_text="Explore DataFrame").first.click()
    ui.locator(".lm-TabBar-tab:visible", has_text="Bivariate plots").first.click()
    selects = ui.locator(".vireolib-singleselect select:visible")
    expect(selects).to_have_count(2, timeout=TIMEOUT)
    # at once, while the default pair's figures are still being drawn
    selects.nth(0).select_option(label="lifeExp")
    page.wait_for_timeout(500)
    selects.nth(1).select_option(label="gdpPercap")
    page.wait_for_timeout(6000)
    assert errors == []
    # the cell run again at once after a section is opened
    ui.locator(".lm-TabBar-tab:visible", has_text="Overview").first.click()
    ui.locator(".lm-TabBar-tab:visible", has_text="Bivariate plots").first.click()
    nb.run(1)
    wait_rows_drawn(page.locator(".vireolib-grid").first)
    page.wait_for_timeout(4000)
    assert errors == []
    page.close()
