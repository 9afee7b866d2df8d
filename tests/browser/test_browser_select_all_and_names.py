"""Ctrl+A selects the text of a text field of the interface, and nothing of
the page with the keyboard on a dropdown or a list (the page's "select all"
took its 1,000 characters, which Ctrl+C then copied); every button of the
interface has a name: its text, a tooltip or an accessible label (the
history line's pencil, undo and redo icons had none). In JupyterLab and
Notebook 7."""
import pytest
from playwright.sync_api import expect

from test_browser_keys import main_tab, search_for, visible
from test_browser_ui import (
    SETUP, SHOW, TIMEOUT, open_notebook, side_window, vireolib_errors, wait_rows_drawn, wait_shown,
)

SELECTED = "() => String(window.getSelection())"
# the field's own selection: from its first character to its last
FIELD_SELECTED = "e => [e.selectionStart, e.selectionEnd, e.value.length]"
# the buttons of the interface without a name a screen reader says: no text,
# no accessible label (nor the element one names), no tooltip
# (a button that is itself never drawn, as the tab bar's hidden add button,
# is out of a screen reader's reach; those inside a hidden tab are checked)
NAMELESS = """ui => [...ui.querySelectorAll('button, [role=button]')].filter(b => {
    if (getComputedStyle(b).display === 'none') return false;
    const labelled = (b.getAttribute('aria-labelledby') || '').split(/\\s+/).filter(Boolean)
        .map(id => document.getElementById(id)).some(e => e && e.textContent.trim());
    return !(b.textContent.trim() || (b.getAttribute('aria-label') || '').trim() || labelled
             || (b.getAttribute('title') || '').trim());
}).map(b => b.outerHTML.slice(0, 200))"""


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_select_all_takes_only_a_text_fields_text_and_every_button_has_a_name(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"select-all-{app}.ipynb", [SETUP, SHOW], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    grid = nb.cells.nth(1).locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    ui = nb.cells.nth(1).locator(".vireolib-ui").first
    selected, nameless = {}, {}

    def select_all(place, element):
        element.focus()
        expect(element).to_be_focused(timeout=TIMEOUT)
        page.keyboard.press("ControlOrMeta+a")
        selected[place] = page.evaluate(SELECTED)[:120]
        page.evaluate("() => window.getSelection().removeAllRanges()")

    # the wrangler: its search's list of transformations
    search = ui.locator(".vireolib-multiselect-search input").first
    select_all("the list of transformations", ui.locator(".vireolib-multiselect-choices select").first)
    nameless["the wrangler"] = ui.evaluate(NAMELESS)
    # a form: its column choice, and a field whose text Ctrl+A still selects
    search_for(ui, "split")
    form = side_window(page)
    wait_shown(form)
    select_all("a form's column choice", visible(form.locator("select")))
    field = visible(form.locator("input[type=text]"))
    field.fill("a, b")
    field.focus()
    page.keyboard.press("ControlOrMeta+a")
    assert field.evaluate(FIELD_SELECTED) == [0, 4, 4]
    nameless["a form"] = ui.evaluate(NAMELESS)
    form.locator(".vireolib-close-button").first.click()
    # the plot creator: its figure type
    search.fill("")
    search_for(ui, "plot creator")
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Plot creator", timeout=TIMEOUT)
    figure_type = visible(ui.locator(".vireolib-singleselect select"))
    select_all("the plot creator's figure type", figure_type)
    nameless["the plot creator"] = ui.evaluate(NAMELESS)
    # the exploration of the frame
    main_tab(ui, "Data")
    ui.locator("button:visible", has_text="Explore DataFrame").first.click()
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Explore DataFrame", timeout=TIMEOUT)
    nameless["the exploration"] = ui.evaluate(NAMELESS)
    shots(page, f"select-all-{app}")
    assert {place: text for place, text in selected.items() if text} == {}
    assert {part: found for part, found in nameless.items() if found} == {}
    assert errors == []
    page.close()
