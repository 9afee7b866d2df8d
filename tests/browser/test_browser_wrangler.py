"""The wrangler's search box and history line in a real JupyterLab page."""

from playwright.sync_api import expect

from test_browser_ui import SETUP, SHOW, TIMEOUT, open_notebook  # noqa: E402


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
    expect(choices.locator("option")).to_have_count(50)
    search.fill("column data TYPE")
    # this entry, the nine "To ..." data-type entries and "Bulk change data types"
    expect(choices.locator("option")).to_have_count(11)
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
