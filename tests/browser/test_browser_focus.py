"""The keyboard stays the user's: the interface of `vro.show` takes the focus
only while its own cell is the active one and nothing outside it holds the
focus, in JupyterLab and Notebook 7. A user who runs the cell with
Shift+Enter and types into the next cell while the interface appears, or
moves on to another cell while a form closes or a step runs, keeps every
character typed and the cell they are in; one who types into the
interface's search box while a closed form's late focus request arrives
keeps it there, and the notebook's command keys never see the typing."""
import re

import pytest
from playwright.sync_api import expect

from test_browser_ui import (  # noqa: E402
    SETUP, SHOW, TIMEOUT, click_cell, open_notebook, side_window, vireolib_errors, wait_hidden, wait_rows_drawn,
    wait_shown,
)

# typed a key at a time, slowly: the interface appears (or refreshes, and
# asks for the focus) while the user types
TYPED = "answer = 6 * 7; print('typed while the interface works:', answer)"
PRINTED = "typed while the interface works: 42"
KEY_DELAY = 40  # ms: the line takes about 2.6 s

FOCUS_IN = "([cell]) => cell.contains(document.activeElement) && !!document.activeElement.closest('.cm-content')"


def prompt(nb, index):
    return nb.cells.nth(index).locator(".jp-InputPrompt").first


def assert_typing_kept(nb, index):
    """The cell `index` is the active one, its editor holds the focus and the
    text typed, whole."""
    cell = nb.cells.nth(index)
    expect(cell).to_have_class(re.compile(r"\bjp-mod-active\b"))
    assert nb.page.evaluate(FOCUS_IN, [cell.element_handle()]), nb.page.evaluate(
        "() => document.activeElement && document.activeElement.outerHTML.slice(0, 200)")
    assert nb.source(index) == TYPED


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_shift_enter_through_show_runs_the_next_cell_with_every_key_typed(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"focus-shift-enter-{app}.ipynb", [SETUP, SHOW, ""], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    # the counts of the runs that follow (a busy Notebook 7 that asked which
    # kernel to use may have run the first cell twice)
    ran = int(re.search(r"\d+", prompt(nb, 0).inner_text())[0])
    # Shift+Enter runs the cell and makes the next one active; Enter goes
    # into its editor, where the user types while the interface appears
    prompt(nb, 1).click()
    page.keyboard.press("Shift+Enter")
    expect(nb.cells.nth(2)).to_have_class(re.compile(r"\bjp-mod-active\b"))
    page.keyboard.press("Enter")
    page.keyboard.type(TYPED, delay=KEY_DELAY)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    expect(ui.locator(".vireolib-multiselect-search input").first).to_be_visible(timeout=TIMEOUT)
    expect(prompt(nb, 1)).to_have_text(f"[{ran + 1}]:", timeout=TIMEOUT)
    # the interface's late focus requests (after its grid is drawn) come and go
    expect(nb.cells.nth(1).locator(".vireolib-grid").first).to_have_attribute(
        "data-vro-painted-loaded", "true", timeout=TIMEOUT)
    page.wait_for_timeout(1500)
    shots(page, f"focus-shift-enter-{app}-01-typed")
    assert_typing_kept(nb, 2)

    # the next Shift+Enter runs the cell typed into, not `vro.show` again
    page.keyboard.press("Shift+Enter")
    expect(prompt(nb, 2)).to_have_text(f"[{ran + 2}]:", timeout=TIMEOUT)
    expect(nb.cells.nth(2).locator(".jp-OutputArea-output").first).to_have_text(PRINTED, timeout=TIMEOUT)
    expect(prompt(nb, 1)).to_have_text(f"[{ran + 1}]:")
    expect(page.locator(".vireolib-ui")).to_have_count(1)
    shots(page, f"focus-shift-enter-{app}-02-next-cell-ran")
    assert errors == []
    page.close()


def open_dtype_form(nb, grid):
    click_cell(grid, "column-header", 1, 1)  # "age" / int64
    window = side_window(nb.page)
    wait_shown(window)
    return window


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_a_step_that_ends_while_the_user_types_elsewhere_leaves_them_there(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"focus-later-{app}.ipynb", [SETUP, SHOW, ""], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    grid = nb.cells.nth(1).locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    focus_point = ui.locator(".vireolib-focus-point").first

    # a user who stays in the interface gets the focus back before the
    # search box when a form closes
    window = open_dtype_form(nb, grid)
    window.locator(".vireolib-close-button").first.click()
    wait_hidden(window, timeout=5_000)
    expect(focus_point).to_be_focused(timeout=TIMEOUT)

    # a user who moves on to the next cell while a step runs (custom code
    # that takes a second) keeps typing there when the step's form closes
    # and the interface refreshes
    search = ui.locator(".vireolib-multiselect-search input").first
    search.fill("custom python code")
    search.press("Enter")
    wait_shown(window)
    window.locator(".vireolib-autocomplete-text input").first.fill("__import__('time').sleep(1) or df.tail(50)")
    window.locator("button", has_text="Execute").click()
    nb.cells.nth(2).locator(".cm-content").click()
    page.keyboard.type(TYPED, delay=KEY_DELAY)
    wait_hidden(window)
    expect(ui.locator(".vireolib-wrangler-shape-label")).to_contain_text("50 rows", timeout=TIMEOUT)
    page.wait_for_timeout(1500)
    shots(page, f"focus-later-{app}")
    assert_typing_kept(nb, 2)
    expect(focus_point).not_to_be_focused()
    assert errors == []
    page.close()


# the kernel busy for 3 s: a form closed meanwhile hides (and asks for the
# focus) only when it is done
BUSY = "import time\ntime.sleep(3)"
PERSON_KEY_DELAY = 250  # ms: 4 keys a second
WHERE_THE_FOCUS_IS = """() => {
    const active = document.activeElement;
    const cells = [...document.querySelectorAll('.jp-Notebook .jp-Cell')];
    return {active: active && active.outerHTML.slice(0, 160),
            activeCell: cells.findIndex(c => c.classList.contains('jp-mod-active'))};
}"""


def where_the_focus_is(page):
    return page.evaluate(WHERE_THE_FOCUS_IS)


CELL_KINDS = """() => [...document.querySelectorAll('.jp-Notebook .jp-Cell')].map(c =>
    ['jp-CodeCell', 'jp-MarkdownCell', 'jp-RawCell'].find(k => c.classList.contains(k)) || c.className)"""


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_typing_into_the_search_box_after_a_form_closes_stays_there(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"focus-search-after-close-{app}.ipynb", [SETUP, SHOW, BUSY], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    grid = nb.cells.nth(1).locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    choices = ui.locator(".vireolib-multiselect-choices select").first
    window = side_window(page)
    kinds = page.evaluate(CELL_KINDS)
    assert kinds == ["jp-CodeCell"] * 3
    runs = 0

    # closed at once, the box clicked at once; then with the kernel busy, the
    # form closing (and asking for the focus) a moment after the box was
    # clicked, at three moments of the typing
    for attempt, busy_for in enumerate([None, None, None, 1.8, 2.3, 2.8]):
        # "split", Enter: the form opens and takes the keyboard (the list
        # narrowed first: an Enter sent before the text's last change
        # reached the kernel would leave that change in the box)
        search.click()
        search.fill("split")
        expect(choices.locator("option").first).to_contain_text("Split", timeout=TIMEOUT)
        page.keyboard.press("Enter")
        wait_shown(window)
        expect(window).to_contain_text("Split")
        try:
            page.wait_for_function("() => !!document.activeElement.closest('.vireolib-side-window')", timeout=TIMEOUT)
        except Exception:
            raise AssertionError(f"attempt {attempt}: the form did not take the keyboard: {where_the_focus_is(page)}")
        if busy_for is not None:
            prompt(nb, 2).click()
            page.keyboard.press("Control+Enter")
            runs += 1
            expect(prompt(nb, 2)).to_have_text("[*]:", timeout=TIMEOUT)
            page.wait_for_timeout(busy_for * 1000 - 700)
        window.locator(".vireolib-close-button").first.click()
        if busy_for is not None:
            page.wait_for_timeout(700)  # the user reaches for the box
        search.click()
        page.keyboard.type("sort", delay=PERSON_KEY_DELAY)
        wait_hidden(window)
        if busy_for is not None:
            expect(prompt(nb, 2)).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
        page.wait_for_timeout(1000)  # the late focus request has come
        shots(page, f"focus-search-after-close-{app}-{attempt}")
        assert page.evaluate(CELL_KINDS) == kinds, (attempt, where_the_focus_is(page))
        expect(ui).to_be_visible()
        expect(search).to_have_value("sort")
        expect(search).to_be_focused()
        expect(choices.locator("option").first).to_contain_text("Sort rows", timeout=TIMEOUT)
    assert nb.source(2) == BUSY
    assert runs == 3
    assert errors == []
    page.close()


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_enter_at_once_after_typing_opens_the_form_for_the_whole_text(browser_context, lab, shots, app):
    """"split" typed at full speed and Enter at once, in rounds, some with a
    cell running meanwhile: the browser holds back the text's last changes
    while an earlier one is with the kernel, but Enter goes at once. Enter
    still opens the form "split" lists first and empties the box, and no late
    copy of the text comes back into it."""
    nb = open_notebook(browser_context, lab, f"focus-enter-at-once-{app}.ipynb", [SETUP, SHOW, BUSY], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    wait_rows_drawn(nb.cells.nth(1).locator(".vireolib-grid").first)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    options = ui.locator(".vireolib-multiselect-choices select option")
    window = side_window(page)
    # the form "split" opens when the list has narrowed before Enter
    expect(options.first).to_be_attached(timeout=TIMEOUT)
    every_option = options.count()
    search.fill("split")
    expect(options.first).to_contain_text("Split", timeout=TIMEOUT)
    search.press("Enter")
    wait_shown(window)
    title = window.inner_text().splitlines()[0]
    assert "Split" in title
    expect(search).to_have_value("")
    window.locator(".vireolib-close-button").first.click()
    wait_hidden(window)
    runs = 0
    for attempt, busy in enumerate([False] * 6 + [True] * 3):
        if busy:
            prompt(nb, 2).click()
            page.keyboard.press("Control+Enter")
            runs += 1
            expect(prompt(nb, 2)).to_have_text("[*]:", timeout=TIMEOUT)
        search.click()
        page.keyboard.type("split")
        page.keyboard.press("Enter")
        wait_shown(window)
        if busy:
            expect(prompt(nb, 2)).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
        page.wait_for_timeout(1000)  # a late copy of the text would have come
        shots(page, f"focus-enter-at-once-{app}-{attempt}")
        assert window.inner_text().splitlines()[0] == title, (attempt, window.inner_text()[:200])
        expect(search).to_have_value("")
        expect(options).to_have_count(every_option)
        window.locator(".vireolib-close-button").first.click()
        wait_hidden(window)
    assert runs == 3
    assert errors == []
    page.close()
