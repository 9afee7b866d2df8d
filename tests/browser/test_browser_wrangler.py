"""The wrangler's search box and history line in a real JupyterLab page."""

import pytest
from playwright.sync_api import expect

from test_browser_ui import SETUP, SHOW, TIMEOUT, open_notebook, side_window, vireolib_errors  # noqa: E402

# types into the search field and, in the same moment, clicks an entry of the
# list still on screen: the narrowed list reaches the kernel before the click
TYPE_AND_CLICK = """([input, list, typed, clicked]) => {
    const entry = [...list.options].find(o => o.value.startsWith(clicked + ' \u2014'));
    input.value = typed;
    input.dispatchEvent(new Event('input', {bubbles: true}));
    entry.selected = true;
    list.dispatchEvent(new Event('change', {bubbles: true}));
}"""


def test_search_opens_forms_and_views(browser_context, lab, shots):
    nb = open_notebook(browser_context, lab, "search.ipynb", [SETUP, SHOW])
    page = nb.page
    nb.run(0)
    nb.run(1)
    ui = page.locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    choices = ui.locator(".vireolib-multiselect-choices select").first
    expect(search).to_be_visible(timeout=TIMEOUT)
    expect(ui.locator(".vireolib-wrangler-shape-label")).to_have_text("100 rows × 4 columns - preview")

    # typing narrows the list; choosing an entry opens its form in the side window
    expect(choices.locator("option")).to_have_count(50, timeout=TIMEOUT)
    search.fill("column data TYPE")
    # this entry, the nine "To ..." data-type entries and "Bulk change data types"
    expect(choices.locator("option")).to_have_count(11, timeout=TIMEOUT)
    shots(page, "wrangler-01-search-narrowed")
    choices.select_option(index=0)  # "Change column data type"
    side = page.locator(".vireolib-side-window").first
    expect(side).to_be_visible()
    expect(side).to_contain_text("Change data type")
    expect(choices.locator("option:checked")).to_have_count(0)  # the selection is cleared again
    shots(page, "wrangler-02-form-in-side-window")
    side.locator(".vireolib-close-button").first.click()
    expect(side).to_be_hidden()

    # Enter chooses the first listed entry; a view opens as a new tab
    search.fill("pivot table")
    expect(choices.locator("option")).to_have_count(1)
    search.press("Enter")
    tab_header = ui.locator(".vireolib-tab-header").first
    expect(tab_header).to_be_visible()
    expect(tab_header).to_contain_text("Pivot Table")
    expect(ui).not_to_contain_text("is not available in this version")
    expect(search).to_have_value("")
    shots(page, "wrangler-03-view-in-new-tab")
    page.close()


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_a_click_in_a_list_narrowed_meanwhile_opens_the_entry_clicked(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"search-click-{app}.ipynb", [SETUP, SHOW], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    ui = page.locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    choices = ui.locator(".vireolib-multiselect-choices select").first
    tabs = ui.locator(".vireolib-tab-header", has_text="Pivot Table")
    side = side_window(page)
    expect(choices.locator("option")).to_have_count(50, timeout=TIMEOUT)

    # at the place of the entry clicked, the narrowed list holds another entry ("Split text column")
    page.evaluate(TYPE_AND_CLICK, [search.element_handle(), choices.element_handle(), "text", "Filter rows"])
    expect(side).to_be_visible(timeout=TIMEOUT)
    expect(side).to_contain_text("Filter rows")
    expect(side).not_to_contain_text("Split")
    expect(choices.locator("option")).to_have_count(10, timeout=TIMEOUT)
    expect(choices.locator("option:checked")).to_have_count(0)
    expect(tabs).to_have_count(0)
    shots(page, f"search-click-{app}-01-entry-clicked")
    side.locator(".vireolib-close-button").first.click()
    expect(side).to_be_hidden()

    # the entry clicked lies past the end of the narrowed list
    search.fill("")
    expect(choices.locator("option")).to_have_count(50, timeout=TIMEOUT)
    page.evaluate(TYPE_AND_CLICK, [search.element_handle(), choices.element_handle(), "column data type",
                                   "Pivot table"])
    expect(tabs).to_have_count(1, timeout=TIMEOUT)
    expect(choices.locator("option")).to_have_count(11, timeout=TIMEOUT)
    expect(choices.locator("option:checked")).to_have_count(0)
    expect(side).to_be_hidden()
    shots(page, f"search-click-{app}-02-view-clicked")
    assert errors == []
    page.close()
