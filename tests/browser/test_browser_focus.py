"""The keyboard stays the user's: the interface of `vro.show` takes the focus
only while its own cell is the active one and nothing outside it holds the
focus, in JupyterLab and Notebook 7. A user who runs the cell with
Shift+Enter and types into the next cell while the interface appears, or
moves on to another cell while a form closes or a step runs, keeps every
character typed and the cell they are in."""
import re

import pytest
from playwright.sync_api import expect

from test_browser_ui import (  # noqa: E402
    SETUP, SHOW, TIMEOUT, click_cell, open_notebook, side_window, vireolib_errors, wait_rows_drawn,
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
    # Shift+Enter runs the cell and makes the next one active; Enter goes
    # into its editor, where the user types while the interface appears
    prompt(nb, 1).click()
    page.keyboard.press("Shift+Enter")
    expect(nb.cells.nth(2)).to_have_class(re.compile(r"\bjp-mod-active\b"))
    page.keyboard.press("Enter")
    page.keyboard.type(TYPED, delay=KEY_DELAY)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    expect(ui.locator(".vireolib-multiselect-search input").first).to_be_visible(timeout=TIMEOUT)
    expect(prompt(nb, 1)).to_have_text("[2]:", timeout=TIMEOUT)
    # the interface's late focus requests (after its grid is drawn) come and go
    expect(nb.cells.nth(1).locator(".vireolib-grid").first).to_have_attribute(
        "data-vro-painted-loaded", "true", timeout=TIMEOUT)
    page.wait_for_timeout(1500)
    shots(page, f"focus-shift-enter-{app}-01-typed")
    assert_typing_kept(nb, 2)

    # the next Shift+Enter runs the cell typed into, not `vro.show` again
    page.keyboard.press("Shift+Enter")
    expect(prompt(nb, 2)).to_have_text("[3]:", timeout=TIMEOUT)
    expect(nb.cells.nth(2).locator(".jp-OutputArea-output").first).to_have_text(PRINTED, timeout=TIMEOUT)
    expect(prompt(nb, 1)).to_have_text("[2]:")
    expect(page.locator(".vireolib-ui")).to_have_count(1)
    shots(page, f"focus-shift-enter-{app}-02-next-cell-ran")
    assert errors == []
    page.close()


def open_dtype_form(nb, grid):
    click_cell(grid, "column-header", 1, 1)  # "age" / int64
    window = side_window(nb.page)
    expect(window).to_be_visible(timeout=TIMEOUT)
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
    expect(window).to_be_hidden()
    expect(focus_point).to_be_focused(timeout=TIMEOUT)

    # a user who moves on to the next cell while a step runs (custom code
    # that takes a second) keeps typing there when the step's form closes
    # and the interface refreshes
    search = ui.locator(".vireolib-multiselect-search input").first
    search.fill("custom python code")
    search.press("Enter")
    expect(window).to_be_visible(timeout=TIMEOUT)
    window.locator(".vireolib-autocomplete-text input").first.fill("__import__('time').sleep(1) or df.tail(50)")
    window.locator("button", has_text="Execute").click()
    nb.cells.nth(2).locator(".cm-content").click()
    page.keyboard.type(TYPED, delay=KEY_DELAY)
    expect(window).to_be_hidden(timeout=TIMEOUT)
    expect(ui.locator(".vireolib-wrangler-shape-label")).to_contain_text("50 rows", timeout=TIMEOUT)
    page.wait_for_timeout(1500)
    shots(page, f"focus-later-{app}")
    assert_typing_kept(nb, 2)
    expect(focus_point).not_to_be_focused()
    assert errors == []
    page.close()
