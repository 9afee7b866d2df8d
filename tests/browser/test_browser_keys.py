"""Keys pressed while the keyboard is inside the interface are the
interface's, in JupyterLab and Notebook 7: a letter, an arrow, Space or a
chord of the notebook's command mode pressed in any place of the interface
that can hold the keyboard (reached from the notebook with a click, or with
Tab) runs none of the notebook's commands (the cells keep their kinds,
number, order and contents) and leaves the keyboard inside the interface;
Ctrl+S, handed on, saves the notebook."""
import contextlib
import re
import time

import pytest
from playwright.sync_api import Error as PlaywrightError, expect

from test_browser_ui import (
    SETUP, SHOW, TIMEOUT, click_cell, open_notebook, side_window, vireolib_errors, wait_hidden, wait_rows_drawn,
    wait_shown,
)
from vro_testing import a_share

AFTER = "after = 'the cell after the interface'"

# the notebook's command-mode keys, a press (or a chord) each
KEYS = [
    ["m"], ["r"], ["y"], ["a"], ["b"], ["x"], ["c"], ["v"], ["z"], ["d", "d"], ["Shift+M"],
    ["Shift+ArrowUp"], ["Shift+ArrowDown"], ["ArrowUp"], ["ArrowDown"], ["ArrowLeft"], ["ArrowRight"],
    ["Space"], ["Escape", "m"],
]

# the notebook's cells (kind and text) and where the keyboard is
STATE = """() => {
    const kinds = ['jp-CodeCell', 'jp-MarkdownCell', 'jp-RawCell'];
    const cells = [...document.querySelectorAll('.jp-Notebook .jp-Cell')].map(cell => [
        kinds.find(kind => cell.classList.contains(kind)) || cell.className,
        (cell.querySelector('.jp-InputArea-editor .cm-content') || cell).textContent.trim()]);
    const active = document.activeElement;
    const ui = document.querySelector('.vireolib-ui');
    return {cells, inside: !!(ui && active && active !== ui.ownerDocument.body && ui.contains(active)),
            active: active ? active.outerHTML.slice(0, 160) : null};
}"""
INSIDE = f"() => ({STATE})().inside"
# the element that held the keyboard takes it again, where it is still drawn
HELD_AGAIN = """e => {
    if (!e.isConnected || !e.getClientRects().length || !e.closest('.vireolib-ui')) return false;
    e.focus();
    return document.activeElement === e;
}"""


def visible(locator):
    return locator.locator("visible=true").first


def search_for(ui, text):
    """Open what the wrangler's search lists first for `text`."""
    search = ui.locator(".vireolib-multiselect-search input").first
    choices = ui.locator(".vireolib-multiselect-choices select").first
    search.fill(text)
    # (the list writes its blanks as no-break spaces)
    expect(choices.locator("option").first).to_contain_text(re.compile(text.replace(" ", r"\s"), re.I),
                                                            timeout=TIMEOUT)
    search.press("Enter")


def main_tab(ui, title):
    """Select the interface's tab `title` (its header tab)."""
    ui.locator(".vireolib-tab-header").first.get_by_text(title, exact=False).first.click()


# the places that can hold the keyboard: (name, how the interface gets
# there, how the user puts the keyboard there); the second runs once, the
# third before each key. Fields, lists and dropdowns take the keyboard as a
# click or Tab gives it to them (a click on a dropdown would open its list,
# which takes the keys from the page); the grid, a figure and a tab are
# clicked.
def places(page, ui, grid):
    form = side_window(page)

    def focus(locator):
        return lambda: locator.focus()

    def grid_cell():
        # (a click at a cell's point: the notebook may have scrolled the
        # grid away since, as a click on the next cell scrolls it)
        grid.scroll_into_view_if_needed()
        click_cell(grid, "body", 1, 1)

    def open_split_form():
        search_for(ui, "split")
        wait_shown(form)

    def close_form():
        form.locator(".vireolib-close-button").first.click()
        wait_hidden(form)

    def open_plot_creator():
        search_for(ui, "plot creator")
        expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Plot creator", timeout=TIMEOUT)
        selects = ui.locator(".vireolib-singleselect select:visible")
        expect(selects).to_have_count(3, timeout=TIMEOUT)
        selects.nth(1).select_option(label="age")
        selects.nth(2).select_option(label="price")
        expect(ui.locator(".js-plotly-plot:visible .main-svg").first).to_be_visible(timeout=TIMEOUT)
        properties = ui.locator("input[placeholder='Search properties']")
        properties.fill("log scale")
        properties.press("Enter")
        expect(visible(ui.locator(".vireolib-checkbox input[type=checkbox]"))).to_be_attached(timeout=TIMEOUT)

    def click_figure():
        figure = visible(ui.locator(".js-plotly-plot .nsewdrag"))
        figure.click(position={"x": 5, "y": 5})

    def open_pivot_table():
        main_tab(ui, "Data")
        search_for(ui, "pivot table")
        expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Pivot", timeout=TIMEOUT)

    def open_exploration():
        main_tab(ui, "Data")
        ui.locator("button:visible", has_text="Explore DataFrame").first.click()
        expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Explore DataFrame", timeout=TIMEOUT)
        ui.locator(".lm-TabBar-tab:visible", has_text="Bivariate plots").first.click()
        expect(ui.locator(".vireolib-singleselect select:visible")).to_have_count(2, timeout=TIMEOUT)

    def open_column_summary():
        ui.locator(".lm-TabBar-tab:visible", has_text="Overview").first.click()
        visible(ui.locator(".vireolib-glimpse-name", has_text="age")).click()
        expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Column: age", timeout=TIMEOUT)
        expect(visible(ui.locator(".widget-text input[type=number]"))).to_be_attached(timeout=TIMEOUT)

    def nothing():
        pass

    search = ui.locator(".vireolib-multiselect-search input").first
    return [
        ("search box", nothing, focus(search)),
        ("choice list", nothing, lambda: (search.focus(), page.keyboard.press("Tab"))),
        ("grid", nothing, grid_cell),
        ("form dropdown", open_split_form, focus(visible(form.locator("select")))),
        ("form field", nothing, focus(visible(form.locator("input[type=text]")))),
        ("plot creator dropdown", lambda: (close_form(), open_plot_creator()),
         focus(visible(ui.locator(".vireolib-singleselect select")))),
        ("plot creator field", nothing, focus(visible(ui.locator("input[placeholder='Search properties']")))),
        ("checkbox", nothing, focus(visible(ui.locator(".vireolib-checkbox input[type=checkbox]")))),
        ("figure", nothing, click_figure),
        ("pivot table dropdown", open_pivot_table, focus(visible(ui.locator(".vireolib-singleselect select")))),
        ("exploration dropdown", open_exploration, focus(visible(ui.locator(".vireolib-singleselect select")))),
        ("exploration tab", nothing, lambda: visible(ui.locator(".lm-TabBar-tab", has_text="Bivariate plots")).click()),
        ("number field", open_column_summary, focus(visible(ui.locator(".widget-text input[type=number]")))),
        ("button", nothing, focus(visible(ui.locator("button", has_text="Reset zoom")))),
    ]


@pytest.mark.shares
@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_no_key_pressed_in_the_interface_runs_a_notebook_command(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"keys-{app}.ipynb", [SETUP, SHOW, AFTER], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    grid = nb.cells.nth(1).locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    cells = page.evaluate(STATE)["cells"]
    assert [kind for kind, _ in cells] == ["jp-CodeCell"] * 3 and cells[2][1] == AFTER, cells
    failures = []
    for index, (place, reach, put_keyboard) in enumerate(places(page, ui, grid)):
        reach()
        held = None
        # (neighbouring places take turns at the keys of each share)
        for keys in a_share(KEYS, index):
            # the user's way there from the notebook (its next cell holds the
            # keyboard) the first time, then back to what took the keyboard
            # (a key may have scrolled the page or drawn a part anew); again
            # where the part was drawn anew just then, answering a choice
            # the last key made
            for _ in range(3):
                if held is not None and held.evaluate(HELD_AGAIN):
                    break
                nb.cells.nth(2).locator(".jp-InputPrompt").first.click()
                put_keyboard()
                with contextlib.suppress(PlaywrightError):  # (said below)
                    page.wait_for_function(INSIDE, timeout=3000)
                held = page.evaluate_handle("() => document.activeElement")
            before = page.evaluate(STATE)
            if not before["inside"]:
                shots(page, f"keys-{app}-{place}-not-reached")
            assert before["inside"], (place, keys, before["active"])
            for key in keys:
                page.keyboard.press(key)
            after = page.evaluate(STATE)
            if after["cells"] != cells:
                shots(page, f"keys-{app}-{place}")
                raise AssertionError(f"{place}, {keys}: the notebook's cells changed: {after['cells']}")
            if not after["inside"]:
                # a part the key changed (a choice made) is drawn anew and
                # takes the keyboard back
                try:
                    page.wait_for_function(INSIDE, timeout=3000)
                except PlaywrightError:
                    failures.append((place, keys, page.evaluate(STATE)["active"]))
                    shots(page, f"keys-{app}-{place}-lost")
    # a command that waits for a chord's second key has had its time (the
    # application's chords wait a second)
    page.wait_for_timeout(1200)
    assert page.evaluate(STATE)["cells"] == cells
    shots(page, f"keys-{app}")
    assert failures == []
    # the key handed on: Ctrl+S saves the notebook (run last, the cell
    # after the interface is saved with its count)
    nb.run(2, keys="Control+Enter")
    visible(ui.locator("button")).focus()
    # the file is read once the save has written it (the server writes the
    # file in place: read meanwhile, it is a notebook cut short)
    with page.expect_response(lambda response: response.request.method == "PUT"
                              and f"/api/contents/keys-{app}.ipynb" in response.url, timeout=30_000) as saved:
        page.keyboard.press("Control+s")
    assert saved.value.ok, "Ctrl+S in the interface did not save the notebook"
    assert lab.api("GET", f"/api/contents/keys-{app}.ipynb")["content"]["cells"][2]["execution_count"] is not None
    assert errors == []
    page.close()


BUSY = "import time\ntime.sleep(3)"
# where the keyboard is once a tab has been shown: inside the interface, on a
# part that is drawn and belongs to no hidden tab
WHERE = """() => {
    const active = document.activeElement;
    const ui = document.querySelector('.vireolib-ui');
    const inside = !!(ui && active && active !== document.body && ui.contains(active));
    return {inside, drawn: !!active && active.getClientRects().length > 0,
            active: active ? active.outerHTML.slice(0, 160) : null};
}"""
SELECTED = "() => String(window.getSelection())"


def export_notice(ui, previous):
    """The notice of the static image's export once it has ended, another
    than `previous`; None where none comes (no export started)."""
    deadline = time.monotonic() + TIMEOUT / 1000
    while time.monotonic() < deadline:
        texts = [" ".join(text.split()) for text in ui.locator(".vireolib-notification").all_inner_texts()]
        ended = [text for text in texts if re.search(r"was written|could not be written", text) and text != previous]
        if ended:
            return ended[-1]
        ui.page.wait_for_timeout(200)
    return None


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_a_tab_shown_keeps_the_keyboard_in_the_interface(browser_context, lab, shots, app):
    """Whatever shows another tab (a click on a column's name in the grid,
    Enter or Space on a button, with the kernel idle or busy) leaves the
    keyboard in the interface, on the tab shown, never on the page or on the
    part just hidden; Ctrl+A on the grid selects nothing of the page; Enter
    in the export's file name field writes the file of the name on screen,
    also typed and sent at once; the page loads no widget manager whose
    versions the application does not satisfy."""
    unsatisfied = []

    def on_console(message):
        if "Unsatisfied version" in message.text:
            unsatisfied.append(message.text)

    browser_context.on("console", on_console)
    try:
        nb = open_notebook(browser_context, lab, f"keys-tabs-{app}.ipynb", [SETUP, SHOW, BUSY], app=app)
        page = nb.page
        errors = vireolib_errors(page)
        nb.run(0)
        nb.run(1)
    finally:
        browser_context.remove_listener("console", on_console)
    grid = nb.cells.nth(1).locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    header = ui.locator(".vireolib-tab-header").first
    failures = []

    def kept(what, title):
        expect(header.locator(".vireolib-tab-active")).to_contain_text(title, timeout=TIMEOUT)
        page.wait_for_timeout(2000)  # the page's late moves of the keyboard have come
        where = page.evaluate(WHERE)
        if not (where["inside"] and where["drawn"]):
            failures.append((what, where["active"]))
            shots(page, f"keys-tabs-{app}-{len(failures)}")

    def show_data_tab():
        main_tab(ui, "Data")
        # the tab shown gives its focus point the keyboard a moment later:
        # a key pressed before would go there
        expect(ui.locator(".vireolib-focus-point").first).to_be_focused(timeout=TIMEOUT)

    def data_tab_button(name):
        show_data_tab()
        button = visible(ui.locator("button", has_text=name))
        expect(button).to_be_visible(timeout=TIMEOUT)
        return button

    # a click on a column's name in the grid opens its summary
    grid.scroll_into_view_if_needed()
    click_cell(grid, "column-header", 0, 1)
    kept("column name clicked", "Column: age")
    # Enter on a button that opens a tab; Space on one whose tab is open
    data_tab_button("Explore DataFrame").press("Enter")
    kept("Enter on a button", "Explore DataFrame")
    data_tab_button("Explore DataFrame").press("Space")
    kept("Space on the button of a tab open", "Explore DataFrame")
    # the same while the kernel is busy: the tab shows when it is free
    button = data_tab_button("Explore DataFrame")
    prompt = nb.cells.nth(2).locator(".jp-InputPrompt").first
    prompt.click()
    page.keyboard.press("Control+Enter")
    expect(prompt).to_have_text("[*]:", timeout=TIMEOUT)
    button.focus()
    page.keyboard.press("Space")
    kept("Space on the button of a tab open, the kernel busy", "Explore DataFrame")
    expect(prompt).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
    data_tab_button("Create plot").press("Enter")
    kept("Enter on another button", "Plot creator")

    # Ctrl+A on the grid
    show_data_tab()
    grid.scroll_into_view_if_needed()
    click_cell(grid, "body", 1, 1)
    on_grid = page.evaluate(WHERE)["active"]
    page.keyboard.press("Control+a")
    selected = page.evaluate(SELECTED)

    # the export's file name: typed at full speed and Enter at once, a few
    # times, once with the kernel busy
    main_tab(ui, "Plot creator")
    selects = ui.locator(".vireolib-singleselect select:visible")
    expect(selects).to_have_count(3, timeout=TIMEOUT)
    selects.nth(1).select_option(label="age")
    selects.nth(2).select_option(label="price")
    expect(ui.locator(".js-plotly-plot:visible .main-svg").first).to_be_visible(timeout=TIMEOUT)
    properties = visible(ui.locator("input[placeholder='Search properties']"))
    properties.fill("Figure: export as static image")
    properties.press("Enter")
    file_name = visible(ui.locator("input[placeholder='File name e.g. fig.png']"))
    expect(file_name).to_be_visible(timeout=TIMEOUT)
    notices = []
    for attempt, busy in enumerate([False, False, True]):
        name = f"fig-{app}-r{attempt}.png"
        if busy:
            prompt.click()
            page.keyboard.press("Control+Enter")
            expect(prompt).to_have_text("[*]:", timeout=TIMEOUT)
        file_name.fill("")
        file_name.press_sequentially(name)
        file_name.press("Enter")
        notices.append(export_notice(ui, notices[-1] if notices else None))
        if not (lab.root_dir / name).exists():
            shots(page, f"keys-tabs-{app}-export-{attempt}")
        if busy:
            expect(prompt).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
    shots(page, f"keys-tabs-{app}")
    written = [f"The static image 'fig-{app}-r{i}.png' was written." for i in range(3)]
    faults = {"keyboard lost": failures, "selected by Ctrl+A on the grid": selected[:200],
              "exports": notices if notices != written else [], "unsatisfied versions": unsatisfied}
    assert not any(faults.values()), {"keyboard on the grid": on_grid, **faults}
    assert errors == []
    page.close()
