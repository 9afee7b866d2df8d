"""vireolib in a real JupyterLab page, driven through headless Chromium.

Every stage saves a screenshot under test-output/browser/.
"""
import re
import time


import pytest
from lab_pages import open_in_lab
from playwright.sync_api import expect

SETUP = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import vireolib as vro\n"
    "df = pd.DataFrame({\n"
    "    'name': ['Ann', 'Bob', 'Cyd', 'Dee'] * 25,\n"
    "    'age': np.arange(100) % 70 + 18,\n"
    "    'price': np.round(np.linspace(1.5, 99.5, 100), 2),\n"
    "    'note': ['alpha beta', 'gamma', 'delta epsilon', None] * 25,\n"
    "})"
)
SHOW = "vro.show(df)"
TIMEOUT = 60_000




# ---------------------------------------------------------------- helpers ---
class Notebook:
    def __init__(self, page, kernel_id=None):
        self.page = page
        self.cells = page.locator(".jp-Notebook .jp-Cell")
        self.kernel_id = kernel_id  # the kernel of the notebook's session, started before the page

    def run(self, index, keys="Shift+Enter"):
        """Run one cell and wait until the kernel has finished it (with
        "Control+Enter" the cell stays the active one)."""
        cell = self.cells.nth(index)
        prompt = cell.locator(".jp-InputPrompt").first
        # A page still settling (a busy machine, Notebook 7 just connected to its
        # kernel) can drop the key press: the prompt then stays "[ ]:". A run that
        # was sent shows "[*]:" at once, so pressing again never runs it twice.
        for _ in range(3):
            self.accept_dialog()
            prompt.click()
            self.page.keyboard.press(keys)
            try:
                expect(prompt).not_to_have_text(re.compile(r"^\[ \]:$"), timeout=10_000)
                break
            except AssertionError:
                continue
        expect(prompt).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
        return cell

    def accept_dialog(self):
        """Accept a dialog the application put over the notebook (on a busy
        machine Notebook 7 may still ask which kernel to start): it takes
        the pointer's clicks from the cells."""
        dialog = self.page.locator(".jp-Dialog")
        if dialog.count() and dialog.first.is_visible():
            print("dialog over the notebook:", " ".join(dialog.first.inner_text().split()))
            # Notebook 7 asking which kernel to use: the session's own kernel,
            # which ran the cells so far (its default would start another
            # kernel in that one's place, and a cell running there is lost)
            kept = dialog.first.locator(f"option[value*='{self.kernel_id}']") if self.kernel_id else None
            if kept is not None and kept.count():
                dialog.first.locator("select").first.select_option(value=kept.first.get_attribute("value"))
            dialog.first.locator(".jp-mod-accept").first.click()
            expect(dialog).to_have_count(0, timeout=TIMEOUT)

    def source(self, index):
        return self.cells.nth(index).locator(".cm-content").inner_text().strip()


def open_notebook(context, lab, name, cells, app="lab"):
    """Open a new notebook of these cells in JupyterLab ("lab") or Notebook 7 ("notebook")."""
    lab.write_notebook(name, cells)
    session = lab.start_session(name)
    if app == "lab":
        # in the page an earlier test left, else in a new one, at a workspace
        # of its own: no tabs restored from other tests
        def loaded(page):
            page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
            page.wait_for_function("() => document.body.innerText.includes('| Idle')", timeout=TIMEOUT)

        page = open_in_lab(context, lab, name, len(cells), name.rsplit(".", 1)[0], loaded)
    else:
        page = context.new_page()
        page.goto(lab.url(f"/notebooks/{name}"))
        page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
        # (attached is enough: a toolbar too narrow for it while the page
        # lays itself out keeps it, idle, out of view)
        page.locator(".jp-Notebook-ExecutionIndicator[data-status='idle']").first.wait_for(
            state="attached", timeout=TIMEOUT)
    return Notebook(page, session["kernel"]["id"])


# what marks an error as vireolib's: a frame or file of its extension (served
# under .../extensions/vireolib/), or its widget module or view classes named
# in the widget manager's report
_VIREOLIB_MARK = re.compile(r"vireolib|\bVro[A-Z]\w*(View|Model)\b")


def from_vireolib(text):
    """Whether an error (its text, stack and source address) comes from
    vireolib's browser code or its widgets."""
    return bool(_VIREOLIB_MARK.search(text or ""))


def vireolib_errors(page, console=False):
    """A list that collects the page's uncaught errors (with `console`, its
    console errors too) that come from vireolib. The front end's own faults
    (Notebook 7, say, reading `last_modified` of a model not loaded yet) are
    not vireolib's and are left out."""
    errors = []

    def on_page_error(error):
        text = f"{error.name}: {error.message}\n{error.stack or ''}"
        if from_vireolib(text):
            errors.append(text)

    def on_console(message):
        if message.type != "error":
            return
        text = f"{message.text}\n{(message.location or {}).get('url', '')}"
        if from_vireolib(text):
            errors.append(text)

    page.on("pageerror", on_page_error)
    if console:
        page.on("console", on_console)
    return errors


def wait_rows_drawn(grid, first_at_least=0):
    """Wait until the grid has drawn rows (from `first_at_least` on) with their data."""
    expect(grid).to_have_attribute("data-vro-painted-loaded", "true", timeout=TIMEOUT)
    grid.page.wait_for_function(
        "([e, n]) => e.dataset.vroPaintedLoaded === 'true' && parseInt(e.dataset.vroPainted) >= n",
        arg=[grid.element_handle(), first_at_least],
        timeout=TIMEOUT,
    )
    first, last = (int(v) for v in grid.get_attribute("data-vro-painted").split("-"))
    return first, last


def open_grid(context, lab, name, cells, app="lab"):
    """Open a notebook of these cells, run them all and wait until the grid the
    last one shows has drawn its first rows; returns the notebook, the grid and
    the drawn rows (first, last)."""
    nb = open_notebook(context, lab, name, cells, app=app)
    for index in range(len(cells)):
        nb.run(index)
    grid = nb.page.locator(".vireolib-grid").first
    return nb, grid, wait_rows_drawn(grid)


def click_cell(grid, region, row, column):
    point = grid.evaluate("(e, a) => e.vroCellCenter(a[0], a[1], a[2])", [region, row, column])
    grid.page.mouse.click(point["x"], point["y"])
    return point


def side_window(page):
    return page.locator(".vireolib-side-window").first


# Waits for an element to be shown, or hidden or gone, checked as
# `expect(...).to_be_visible` and `to_be_hidden` check it. Playwright's
# `expect` renders the accessibility tree of the element each time it looks,
# and of the whole page while the element is hidden or gone: waiting that way
# for a form to open or close walks every element of the notebook several
# times over.
def wait_shown(locator, timeout=TIMEOUT):
    locator.wait_for(state="visible", timeout=timeout)


def wait_hidden(locator, timeout=TIMEOUT):
    locator.wait_for(state="hidden", timeout=timeout)


# ------------------------------------------------------------------ tests ---
def test_wrangle_a_column_from_the_grid(browser_context, lab, shots):
    # the grid shows the first rows with column names and data types
    nb, grid, (first, last) = open_grid(browser_context, lab, "wrangle.ipynb", [SETUP, SHOW])
    page = nb.page
    assert first == 0 and last >= 10
    assert grid.get_attribute("data-vro-row-count") == "100"
    assert grid.get_attribute("data-vro-columns").split("\x1f") == ["name", "age", "price", "note"]
    shots(page, "01-grid-shows-rows")

    # the side window is hidden until a column's data type is clicked
    window = side_window(page)
    expect(window).to_be_hidden()
    click_cell(grid, "column-header", 1, 1)  # "age" / int64
    expect(window).to_be_visible()
    expect(window).to_have_class(re.compile(r"vireolib-active-side-window"))
    expect(window).to_contain_text("Change data type")
    expect(window).to_contain_text("'age'")
    box = window.bounding_box()
    assert box["width"] > 300 and box["height"] > 100
    shots(page, "02-dtype-form-in-side-window")

    # closing it hides it again; clicking the data type opens it anew
    window.locator(".vireolib-close-button").first.click()
    expect(window).to_be_hidden()
    shots(page, "03-side-window-closed")
    click_cell(grid, "column-header", 1, 1)
    expect(window).to_be_visible()

    # executing adds a step and writes the code of all steps into the cell
    window.locator("select").first.select_option(label="Float")
    window.locator("button", has_text="Execute").click()
    expect(window).to_be_hidden(timeout=TIMEOUT)
    page.wait_for_function(
        "e => e.innerText.includes('astype')", arg=nb.cells.nth(1).locator(".cm-content").element_handle(), timeout=TIMEOUT
    )
    code = nb.source(1)
    assert "df['age']" in code and "float64" in code and code.splitlines()[-1] == "df"
    expect(grid).to_have_attribute("data-vro-version", re.compile(r"\d+"))
    page.wait_for_function(
        "e => e.dataset.vroColumns !== undefined && e.dataset.vroPaintedLoaded === 'true'", arg=grid.element_handle()
    )
    undo = page.locator(".vireolib-ui button:has(i.fa-undo)").first
    expect(undo).to_be_enabled()
    shots(page, "04-step-executed-code-in-cell")

    # undo restores the cell's own code
    undo.click()
    page.wait_for_function(
        "e => e.innerText.trim() === 'vro.show(df)'", arg=nb.cells.nth(1).locator(".cm-content").element_handle(), timeout=TIMEOUT
    )
    expect(undo).to_be_disabled()
    shots(page, "05-undo-restored-cell")
    page.close()


def test_notebook7_shows_the_grid_and_writes_the_cell(browser_context, lab, shots):
    nb, grid, (first, _) = open_grid(browser_context, lab, "classic.ipynb", [SETUP, SHOW], app="notebook")
    page = nb.page
    assert first == 0
    click_cell(grid, "column-header", 1, 2)  # "price" / float64
    window = side_window(page)
    expect(window).to_be_visible()
    # a refused cast (prices that are no whole numbers) shows the error modal
    # over the form, saying why nothing was changed
    window.locator("select").first.select_option(label="Integer")
    window.locator("button", has_text="Execute").click()
    error = window.locator(".vireolib-full-modal.vireolib-active-modal").first
    expect(error).to_be_visible(timeout=TIMEOUT)
    expect(error).to_contain_text("The data type of the column price cannot be changed to Integer, so nothing was changed.")
    assert error.bounding_box()["height"] > 50
    shots(page, "12-notebook7-error-modal")
    error.locator(".vireolib-close-button").first.click()
    expect(error).to_be_hidden()
    # a cast that works is written into the cell
    window.locator("select").first.select_option(label="String/Text")
    window.locator("button", has_text="Execute").click()
    expect(window).to_be_hidden(timeout=TIMEOUT)
    page.wait_for_function(
        "e => e.innerText.includes('price')", arg=nb.cells.nth(1).locator(".cm-content").element_handle(), timeout=TIMEOUT
    )
    shots(page, "13-notebook7-code-in-cell")
    page.close()


def test_selecting_text_in_a_cell_opens_suggestions(browser_context, lab, shots):
    nb, grid, _ = open_grid(browser_context, lab, "select.ipynb", [SETUP, SHOW])
    page = nb.page
    point = grid.evaluate("e => e.vroCellCenter('body', 0, 3)")  # "alpha beta" in the text column "note"
    page.mouse.dblclick(point["x"], point["y"])
    text = grid.locator(".vireolib-grid-cell-text")
    expect(text).to_have_value("alpha beta")
    text.evaluate("e => e.setSelectionRange(0, 5)")
    text.dispatch_event("mouseup")
    window = side_window(page)
    expect(window).to_be_visible(timeout=TIMEOUT)
    expect(window).to_contain_text("Suggested manipulations")
    expect(window).to_contain_text("Split column at this text")
    shots(page, "06-cell-text-selection")
    page.close()


def test_grid_shows_float_texts_and_missing_values(browser_context, lab, shots):
    floats = (
        "floats = pd.DataFrame({'fixed': [1.5, np.nan, -2.25, 3.0],"
        " 'tiny': [1e-9, -2.5e-7, np.nan, np.inf], 'nullable': pd.array([1.5, None, 2.0, 4.0], dtype='Float64'),"
        " 'when': pd.to_datetime(['2024-01-02 03:04:05', None, '1999-12-31 23:59:59', '2000-01-01 00:00:01']),"
        " 'word': ['a', '', ' b ', 'ü,😀'], 'n': [1, -2, 3, 2**53 - 1]})\n"
        "vro.show(floats)"
    )
    nb, grid, _ = open_grid(browser_context, lab, "floats.ipynb", [SETUP, floats])
    page = nb.page
    shown = grid.evaluate(
        "e => [0, 1, 2, 3].map(row => [e.vroIndexText(row)].concat("
        "[0, 1, 2, 3, 4, 5].map(column => e.vroCellText(row, column).text)))"
    )
    assert shown == [
        ["0", "1.50", "1.000000e-09", "1.5", "2024-01-02 03:04:05", "a", "1"],
        ["1", "NaN", "-2.500000e-07", "<NA>", "NaT", "", "-2"],
        ["2", "-2.25", "NaN", "2.0", "1999-12-31 23:59:59", " b ", "3"],
        ["3", "3.00", "inf", "4.0", "2000-01-01 00:00:01", "ü,😀", "9007199254740991"],
    ]
    shots(page, "07-float-texts")
    page.close()


def test_scrolling_a_million_rows_loads_further_blocks(browser_context, lab, shots):
    big = "big = pd.DataFrame({'n': np.arange(1_000_000), 'half': np.arange(1_000_000) / 2})\nvro.show(big)"
    nb, grid, _ = open_grid(browser_context, lab, "million.ipynb", [SETUP, big])
    page = nb.page
    assert grid.get_attribute("data-vro-row-count") == "1000000"
    loaded_before = int(grid.get_attribute("data-vro-loaded-rows"))
    assert loaded_before < 1000  # only the first block came

    grid.scroll_into_view_if_needed()  # the wheel turns over the grid, whatever the cells above show
    box = grid.bounding_box()
    page.mouse.move(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
    page.mouse.wheel(0, 11_000_000)  # half way down
    first, last = wait_rows_drawn(grid, first_at_least=400_000)
    assert 400_000 <= first < last < 1_000_000
    assert int(grid.get_attribute("data-vro-loaded-rows")) < 5_000
    assert grid.evaluate("(e, r) => [e.vroIndexText(r), e.vroCellText(r, 0).text, e.vroCellText(r, 1).text]", last) == [
        str(last), str(last), f"{last / 2:.1f}"
    ]
    shots(page, "07-million-rows-scrolled")
    page.close()


def test_displayed_frame_after_enable_shows_toggle_row_and_interface(browser_context, lab, shots):
    nb = open_notebook(browser_context, lab, "enable.ipynb", [SETUP + "\nvro.enable()", "df"])
    page = nb.page
    nb.run(0)
    cell = nb.run(1)
    expect(cell.locator(".vireolib-show-ui-button, button", has_text="Show static HTML").first).to_be_visible(timeout=TIMEOUT)
    grid = cell.locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    shots(page, "08-enable-toggle-row-and-interface")
    page.close()


def test_mainpulse_answers_display_and_trigger(browser_context, lab, shots):
    setup = (
        "from vireolib.widgets.mainpulse import Mainpulse\n"
        "calls = []\n"
        "pulse = Mainpulse()\n"
        "pulse.on_trigger(lambda w: calls.append(w is pulse))\n"
        "pulse"
    )
    nb = open_notebook(browser_context, lab, "pulse.ipynb", [setup, "pulse.trigger()", "print('calls', len(calls), all(calls))"])
    page = nb.page
    nb.run(0)
    nb.run(1)
    # the echo is handled between cells: run the check until it has arrived
    for _ in range(20):
        out = nb.run(2).locator(".jp-OutputArea-output").first
        if "calls 2 True" in out.inner_text():
            break
    expect(out).to_have_text("calls 2 True")
    page.close()


def test_plotly_figure_widget_renders(browser_context, lab, shots):
    code = "import plotly.graph_objects as go\ngo.FigureWidget(data=[go.Bar(y=[1, 3, 2])])"
    nb = open_notebook(browser_context, lab, "plotly.ipynb", [code])
    page = nb.page
    cell = nb.run(0)
    expect(cell.locator(".js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    shots(page, "09-plotly-figurewidget")
    page.close()


def test_view_figure_draws_and_reports_clicks_and_zooms(browser_context, lab, shots):
    """The views' figure (plotly.js of the extension, not in the figure's state)
    draws, and a click on a bar and a drag zoom reach its Python callbacks."""
    code = (
        "import ipywidgets as w\n"
        "import plotly.graph_objects as go\n"
        "from vireolib.widgets.figure import FigureWidget\n"
        "fig = FigureWidget(data=[go.Bar(x=[0, 1, 2], y=[1, 3, 2])], layout={'height': 300, 'width': 500})\n"
        "clicked, zoomed = w.Label('no click'), w.Label('no zoom')\n"
        "fig.data[0].on_click(lambda trace, points, state: setattr(clicked, 'value', f'clicked {points.xs}'))\n"
        "fig.layout.xaxis.on_change(lambda axis, r: setattr(zoomed, 'value', 'zoomed' if r else ''), 'range')\n"
        "w.VBox([fig, clicked, zoomed])"
    )
    nb = open_notebook(browser_context, lab, "view-figure.ipynb", [code])
    page = nb.page
    cell = nb.run(0)
    expect(cell.locator(".vireolib-figure.js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    bar = cell.locator(".js-plotly-plot .bars path").nth(1)
    expect(bar).to_be_visible(timeout=TIMEOUT)
    box = bar.bounding_box()  # plotly's drag layer lies above the bars and takes the click
    page.mouse.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
    expect(cell.get_by_text("clicked [1]")).to_be_visible(timeout=TIMEOUT)
    drag = cell.locator(".js-plotly-plot .nsewdrag").first.bounding_box()
    y = drag["y"] + drag["height"] / 2
    page.mouse.move(drag["x"] + 20, y)
    page.mouse.down()
    page.mouse.move(drag["x"] + drag["width"] / 2, y, steps=5)
    page.mouse.up()
    expect(cell.get_by_text("zoomed", exact=True)).to_be_visible(timeout=TIMEOUT)
    shots(page, "09-view-figure-click-zoom")
    page.close()


def test_stylesheet_gives_classes_their_effect(browser_context, lab):
    """Windows, modals and hidden elements show and hide by their classes alone."""
    code = (
        "import ipywidgets as w\n"
        "def box(*classes, text='x'):\n"
        "    b = w.VBox([w.HTML(text)])\n"
        "    for c in classes: b.add_class(c)\n"
        "    return b\n"
        "w.VBox([\n"
        "  box('vireolib-window', text='closed window'),\n"
        "  box('vireolib-window', 'vireolib-active-window', text='open window'),\n"
        "  box('vireolib-hidden', text='hidden'),\n"
        "  box('vireolib-browser-check', text='extension missing'),\n"
        "  box('vireolib-loader-modal', text='idle loader'),\n"
        "  box('vireolib-window', 'vireolib-min-height-for-error-modal', 'vireolib-active-window', text='with error'),\n"
        "  w.VBox([w.HTML('busy window content'), box('vireolib-loader-modal', 'vireolib-active-modal', 'vireolib-active-window',\n"
        "         text='Loading ...')]).add_class('vireolib-window').add_class('vireolib-active-window').add_class('busy'),\n"
        "])"
    )
    nb = open_notebook(browser_context, lab, "css.ipynb", [code])
    cell = nb.run(0)
    out = cell.locator(".jp-OutputArea-output")
    expect(out.get_by_text("open window")).to_be_visible(timeout=TIMEOUT)
    for hidden in ("closed window", "hidden", "extension missing", "idle loader"):
        expect(out.get_by_text(hidden, exact=True)).to_be_hidden()
    error_window = out.locator(".vireolib-min-height-for-error-modal")
    assert error_window.bounding_box()["height"] >= 380
    # a shown loader lies over the whole of its window
    loader = out.get_by_text("Loading ...")
    expect(loader).to_be_visible()
    window_box = out.locator(".busy").bounding_box()
    loader_box = out.locator(".busy .vireolib-loader-modal").bounding_box()
    assert abs(loader_box["y"] - window_box["y"]) <= 2 and loader_box["height"] >= window_box["height"] - 4
    nb.page.close()


def test_focus_after_init_and_copy_button(browser_context, lab, shots):
    code = (
        "import ipywidgets as w\n"
        "from vireolib.widgets.clipboard import CopyButton\n"
        "copied = []\n"
        "button = CopyButton(text='df = df.dropna()', description='Copy code')\n"
        "button.on_copy(lambda b, ok: copied.append(ok))\n"
        "field = w.Text(placeholder='type here')\n"
        "field.add_class('vireolib-focus-after-init')\n"
        "w.VBox([field, button])"
    )
    browser_context.grant_permissions(["clipboard-read", "clipboard-write"], origin=lab.base)
    nb = open_notebook(browser_context, lab, "helpers.ipynb", [code, "print('copied', copied)"])
    page = nb.page
    # run with Ctrl+Enter: the cell stays the active one, and the marked
    # widget takes the keyboard focus when it appears
    cell = nb.run(0, keys="Control+Enter")
    expect(cell.get_by_placeholder("type here")).to_be_focused(timeout=TIMEOUT)
    copy = cell.get_by_role("button", name="Copy code")
    copy.click()
    expect(cell.get_by_role("button", name="Copied")).to_be_visible(timeout=TIMEOUT)
    assert page.evaluate("navigator.clipboard.readText()") == "df = df.dropna()"
    expect(nb.run(1).locator(".jp-OutputArea-output").first).to_have_text("copied [True]")
    shots(page, "10-focus-and-copy")
    page.close()


def test_demo_notebook_runs(browser_context, lab, shots):
    import json
    from pathlib import Path

    demo = json.loads((Path(__file__).resolve().parents[2] / "demo" / "demo.ipynb").read_text())
    sources = ["".join(c["source"]) for c in demo["cells"] if c["cell_type"] == "code"]
    nb = open_notebook(browser_context, lab, "demo.ipynb", sources)
    for i in range(len(sources)):
        nb.run(i)
    grids = nb.page.locator(".vireolib-grid")
    expect(grids).to_have_count(3, timeout=TIMEOUT)
    for i, rows in enumerate(["60", "1000000", "60"]):
        expect(grids.nth(i)).to_have_attribute("data-vro-row-count", rows)
        expect(grids.nth(i)).to_have_attribute("data-vro-painted-loaded", "true", timeout=TIMEOUT)
    shots(nb.page, "11-demo-notebook")
    nb.page.close()


@pytest.mark.parametrize(
    "text, counted",
    [
        ("TypeError: Cannot read properties of undefined (reading 'last_modified')\n"
         "    at http://127.0.0.1:8888/static/notebook/3907.js?v=1:1:2", False),
        ("TypeError: x is null\n    at r.update (http://127.0.0.1:8888/lab/extensions/vireolib/static/337.js?v=2:1:9)",
         True),
        ("Error: Class VroGridView not found in registry", True),
        ("Failed to load resource: the server responded with a status of 404 ()\n"
         "http://127.0.0.1:8888/lab/extensions/vireolib/static/remoteEntry.js", True),
    ],
)
def test_which_errors_are_vireolibs(text, counted):
    assert from_vireolib(text) is counted


MISSING_VIEW = (
    "import ipywidgets as w, traitlets as t, vireolib\n"
    "class Missing(w.DOMWidget):\n"
    "    _view_name = t.Unicode('VroMissingView').tag(sync=True)\n"
    "    _view_module = t.Unicode('vireolib').tag(sync=True)\n"
    "    _view_module_version = t.Unicode(vireolib.__widgets_version__).tag(sync=True)\n"
    "Missing()"
)


def test_page_errors_of_vireolib_count_and_those_of_the_front_end_do_not(browser_context, lab):
    nb = open_notebook(browser_context, lab, "page-errors.ipynb", [MISSING_VIEW], app="notebook")
    page = nb.page
    errors = vireolib_errors(page, console=True)
    seen = []
    page.on("pageerror", lambda error: seen.append(error.message))
    page.evaluate("setTimeout(() => { throw new Error('a fault of the front end itself'); })")
    nb.run(0)  # a widget of vireolib's module whose view the extension lacks
    deadline = time.monotonic() + 30
    while not errors and time.monotonic() < deadline:
        page.wait_for_timeout(200)
    assert "a fault of the front end itself" in seen
    assert errors and all("front end itself" not in e for e in errors)
    assert any("VroMissingView" in e for e in errors), errors
    page.close()
