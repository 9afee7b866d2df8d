"""What the grid writes and how the interface lays out, measured in Chromium
(JupyterLab and Notebook 7): the grid's texts against pandas' display of the
same values, and element boxes checked for overlap and cut-off."""
import re

import numpy as np
import pandas as pd
import pytest
from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook, side_window, wait_rows_drawn  # noqa: E402

APPS = ["lab", "notebook"]
GAPMINDER = "import plotly.express as px\nimport pandas as pd\nimport vireolib as vro\ndf = px.data.gapminder()"

# every text the page draws on a canvas with an ellipsis, i.e. cut to fit its cell
RECORD_CUT_TEXTS = """(() => {
  window.vroCutTexts = [];
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (String(text).includes('\\u2026')) window.vroCutTexts.push(String(text));
    return fillText.call(this, text, ...rest);
  };
})();"""


class _RecordingCutTexts:
    """A browser context whose new pages record the texts drawn cut."""

    def __init__(self, context):
        self.context = context

    def new_page(self):
        page = self.context.new_page()
        page.add_init_script(RECORD_CUT_TEXTS)
        return page


def show(context, lab, name, cells, app):
    """Open a notebook of these cells, run them all; the page and the output of the last."""
    nb = open_notebook(context, lab, name, cells, app=app)
    for index in range(len(cells)):
        cell = nb.run(index)
    return nb, cell.locator(".jp-Cell-outputArea")


def grid_texts(grid, rows, columns):
    return grid.evaluate(
        "(e, [rows, columns]) => Array.from({length: rows}, (_, r) => Array.from({length: columns}, (_, c) => e.vroCellText(r, c)))",
        [rows, columns],
    )


# ------------------------------------------------------------ grid texts ---
VALUES = (
    "values = pd.DataFrame({\n"
    "    'flag': [True, False, True, False],\n"
    "    'mixed': [True, None, np.nan, 'text'],\n"
    "    'nullable': pd.array([True, None, False, True], dtype='boolean'),\n"
    "    'complex': [1 + 2j, 0j, complex(-0.0, -1.5), 2.5 - 1j],\n"
    "    'when': [pd.Timestamp('2024-01-02 03:04'), None, pd.NaT, pd.Timestamp('2024-05-06')],\n"
    "})"
)


@pytest.mark.parametrize("app", APPS)
def test_grid_writes_values_as_pandas_displays_them(browser_context, lab, shots, app):
    nb, output = show(browser_context, lab, f"values-{app}.ipynb",
                      ["import numpy as np\n" + GAPMINDER, VALUES + "\nvro.show(values)"], app)
    grid = output.locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    namespace = {"np": np, "pd": pd}
    exec(VALUES, namespace)  # noqa: S102 - the same frame, built here
    frame = namespace["values"]
    expected = [[line.strip() for line in frame[c].to_string(index=False).splitlines()] for c in frame]
    shown = grid_texts(grid, len(frame), frame.shape[1])
    assert [[cell["text"] for cell in column] for column in zip(*shown)] == expected
    # each drawn whole in its column
    assert all(cell["width"] <= cell["room"] for row in shown for cell in row), shown
    shots(nb.page, f"layouts-01-values-{app}")
    nb.page.close()


# ------------------------------------------------------------ grid boxes ---
@pytest.mark.parametrize("rows,app", [(1, "lab"), (6, "lab"), (6, "notebook")])
def test_a_short_frame_gets_a_grid_box_as_tall_as_its_rows(browser_context, lab, rows, app):
    nb, output = show(browser_context, lab, f"short-{rows}-{app}.ipynb",
                      [GAPMINDER, f"short = df.head({rows})\nvro.show(short)"], app)
    grid = output.locator(".vireolib-grid").first
    first, last = wait_rows_drawn(grid)
    assert (first, last) == (0, rows - 1)
    box = grid.locator(".vireolib-grid-box").bounding_box()
    viewport = grid.locator(".lm-DataGrid-viewport").bounding_box()
    header = grid.evaluate("e => e.vroCellCenter('body', 0, 0).y") - 11 - viewport["y"]  # two header rows
    below_last_row = box["height"] - header - rows * 22
    # no more than the horizontal scrollbar and the border below the last row
    assert 0 <= below_last_row <= 20, (box, header)
    nb.page.close()


@pytest.mark.parametrize("app", APPS)
def test_the_first_draw_of_the_grid_cuts_no_value(browser_context, lab, shots, app):
    nb, output = show(_RecordingCutTexts(browser_context), lab, f"first-draw-{app}.ipynb",
                      [GAPMINDER, "vro.show(df)"], app)
    page = nb.page
    grid = output.locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    page.wait_for_timeout(300)  # (the frame after the first draw)
    assert page.evaluate("window.vroCutTexts") == []
    # a later block, scrolled to, is not drawn cut either
    box = grid.bounding_box()
    page.mouse.move(box["x"] + 150, box["y"] + box["height"] / 2)
    page.mouse.wheel(0, 100_000)
    wait_rows_drawn(grid, first_at_least=1680)
    assert page.evaluate("window.vroCutTexts") == []
    shots(page, f"layouts-02-first-draw-{app}")
    page.close()


# ---------------------------------------------------------------- glimpse ---
# per row of the glimpse table: its box and, per cell, its box and the height its content needs
GLIMPSE_BOXES = """o => [...o.querySelectorAll('.vireolib-glimpse-header, .vireolib-glimpse-row')].map(r => {
    const box = r.getBoundingClientRect();
    return {top: box.top, bottom: box.bottom,
            cells: [...r.children].map(c => ({height: c.clientHeight, needs: c.scrollHeight}))};
})"""


@pytest.mark.parametrize("app", APPS)
def test_glimpse_rows_keep_their_height_after_a_click(browser_context, lab, shots, app):
    nb, output = show(browser_context, lab, f"glimpse-rows-{app}.ipynb", [GAPMINDER, "vro.glimpse(df)"], app)
    rows = output.locator(".vireolib-glimpse-row")
    expect(rows).to_have_count(8, timeout=TIMEOUT)
    before = output.evaluate(GLIMPSE_BOXES)
    rows.nth(3).locator(".vireolib-glimpse-cell").last.click()
    expect(output).to_contain_text("Pandas dtype", timeout=TIMEOUT)
    nb.page.wait_for_timeout(500)  # (the summary laid out below)
    after = output.evaluate(GLIMPSE_BOXES)
    for boxes in (before, after):
        for row in boxes:
            # every cell as tall as its content: no name cut in half
            assert all(cell["needs"] <= cell["height"] for cell in row["cells"]), row
        for upper, lower in zip(boxes, boxes[1:]):
            assert upper["bottom"] <= lower["top"] + 0.5, (upper, lower)
    assert [r["bottom"] - r["top"] for r in after] == pytest.approx([r["bottom"] - r["top"] for r in before], abs=0.5)
    shots(nb.page, f"layouts-03-glimpse-after-click-{app}")
    nb.page.close()


# ------------------------------------------------------------ side window ---
def open_split_form(browser_context, lab, name, app):
    """Show gapminder's interface and open the Split form in its side window."""
    nb, output = show(browser_context, lab, name, [GAPMINDER, "vro.show(df)"], app)
    page = nb.page
    wait_rows_drawn(output.locator(".vireolib-grid").first)
    ui = output.locator(".vireolib-ui").first
    ui.locator(".vireolib-multiselect-search input").first.fill("split text column")
    choices = ui.locator(".vireolib-multiselect-choices select").first
    expect(choices.locator("option")).to_have_count(1)
    choices.select_option(index=0)
    window = side_window(page)
    expect(window.locator("button", has_text="Execute")).to_be_visible(timeout=TIMEOUT)
    return page, ui, window


@pytest.mark.parametrize("app", APPS)
def test_the_side_window_leaves_the_view_buttons_whole(browser_context, lab, shots, app):
    page, ui, window = open_split_form(browser_context, lab, f"side-window-{app}.ipynb", app)
    page.wait_for_function("e => e.getAnimations().length === 0", arg=window.element_handle())  # slid in
    edge = window.bounding_box()
    for title in ("Create plot", "Explore DataFrame"):
        button = ui.locator("button", has_text=title).first
        box = button.bounding_box()
        assert box["x"] + box["width"] <= edge["x"], (title, box, edge)
        # the button itself is what the page shows at its left, middle and right
        for x in (box["x"] + 3, box["x"] + box["width"] / 2, box["x"] + box["width"] - 3):
            assert button.evaluate("(b, [x, y]) => b.contains(document.elementFromPoint(x, y))",
                                   [x, box["y"] + box["height"] / 2]), (title, x)
        assert button.evaluate("b => b.scrollWidth <= b.clientWidth"), title
    shots(page, f"layouts-04-side-window-{app}")
    page.close()


# ------------------------------------------------------------- dropdowns ---
@pytest.mark.parametrize("app", APPS)
def test_the_split_forms_column_dropdown_says_what_to_choose(browser_context, lab, shots, app):
    page, ui, window = open_split_form(browser_context, lab, f"split-form-{app}.ipynb", app)
    column = window.locator(".vireolib-singleselect select").first
    # the closed dropdown shows what to choose, and offers the text columns only
    assert column.evaluate("s => s.selectedIndex >= 0 && s.options[s.selectedIndex].text") == "Choose column"
    assert column.evaluate("s => [...s.options].filter(o => !o.hidden).map(o => o.text)") == [
        "country", "continent", "iso_alpha"]
    assert column.bounding_box()["width"] >= 150
    column.select_option(label="continent")
    assert column.evaluate("s => s.options[s.selectedIndex].text") == "continent"
    shots(page, f"layouts-05-split-form-{app}")
    page.close()


def test_a_dropdowns_choice_reaches_python_and_a_choice_from_python_shows(browser_context, lab):
    setup = (
        "from vireolib.widgets.singleselect import Singleselect\n"
        "choice = Singleselect(options=[('First', 1), ('Second', 2)], placeholder='Choose a number')\n"
        "choice"
    )
    nb = open_notebook(browser_context, lab, "singleselect.ipynb", [setup, "print('chosen', choice.value)",
                                                                     "choice.value = None", "choice.value = 1"])
    page = nb.page
    select = nb.run(0).locator(".vireolib-singleselect select").first
    expect(select).to_be_visible(timeout=TIMEOUT)
    shown = "s => s.selectedIndex >= 0 ? s.options[s.selectedIndex].text : ''"
    assert select.evaluate(shown) == "Choose a number"
    select.select_option(label="Second")
    for _ in range(20):  # the choice reaches the kernel between cells
        out = nb.run(1).locator(".jp-OutputArea-output").first
        if "chosen 2" in out.inner_text():
            break
    expect(out).to_have_text("chosen 2")
    nb.run(2)
    page.wait_for_function(f"e => ({shown})(e) === 'Choose a number'", arg=select.element_handle(), timeout=TIMEOUT)
    nb.run(3)
    page.wait_for_function(f"e => ({shown})(e) === 'First'", arg=select.element_handle(), timeout=TIMEOUT)
    page.close()


# ------------------------------------------------------------ pivot table ---
@pytest.mark.parametrize("app", APPS)
def test_a_pivot_table_wider_than_its_tab_scrolls_to_its_last_column(browser_context, lab, shots, app):
    nb, output = show(browser_context, lab, f"pivot-{app}.ipynb", [GAPMINDER, "vro.show(df)"], app)
    page = nb.page
    page.set_viewport_size({"width": 1000, "height": 1000})  # a tab narrower than the table
    wait_rows_drawn(output.locator(".vireolib-grid").first)
    ui = output.locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    search.fill("pivot table")
    search.press("Enter")
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Pivot Table", timeout=TIMEOUT)

    lists = ui.locator(".vireolib-multiselect:visible")
    values = ui.locator(".vireolib-singleselect select:visible", has=page.locator("option", has_text="lifeExp"))

    def add(prop, appears):
        """Add a property; the property selector is drawn anew after each, so
        a choice made while it is replaced is made again."""
        adding = page.locator("option", has_text="precision")  # (offered until it is added)
        for _ in range(3):
            ui.locator(".vireolib-singleselect select:visible", has=adding).first.select_option(label=prop)
            try:
                expect(appears).to_be_visible(timeout=10_000)
                return
            except AssertionError:
                continue
        expect(appears).to_be_visible()

    add("Rows", lists.nth(0))
    lists.nth(0).locator(".vireolib-multiselect-choices select").select_option(label="continent")
    add("Columns", lists.nth(1))
    lists.nth(1).locator(".vireolib-multiselect-choices select").select_option(label="year")
    add("Values", values.first)
    values.first.select_option(label="lifeExp")
    pivot = ui.locator(".vireolib-pivot-html:visible").first
    last = pivot.locator("th", has_text="2007").first
    expect(last).to_be_visible(timeout=TIMEOUT)
    tab = ui.locator(".vireolib-tab-header").first.bounding_box()
    table = pivot.locator("table").first.bounding_box()
    assert table["x"] + table["width"] > tab["x"] + tab["width"]  # wider than its tab
    # the table's box scrolls: its last column comes whole into view, inside the tab
    pivot.evaluate("b => { b.scrollLeft = b.scrollWidth; }")
    page.wait_for_function(
        "([b, th]) => th.getBoundingClientRect().right <= b.getBoundingClientRect().right + 0.5",
        arg=[pivot.element_handle(), last.element_handle()], timeout=TIMEOUT,
    )
    pivot.evaluate("b => b.scrollIntoView({block: 'center', inline: 'nearest'})")  # (clear of the status bar)
    box = last.bounding_box()
    assert box["x"] + box["width"] <= tab["x"] + tab["width"] + 0.5
    assert pivot.evaluate("(b, [x, y]) => b.contains(document.elementFromPoint(x, y))",
                          [box["x"] + box["width"] - 3, box["y"] + box["height"] / 2])
    shots(page, f"layouts-06-pivot-scrolled-{app}")
    page.close()
