"""The plot creator in a real JupyterLab page: opened from the wrangler's
search, two columns chosen in its dropdowns, the plotly figure drawn."""

from playwright.sync_api import expect

from test_browser_ui import SETUP, SHOW, TIMEOUT, open_notebook  # noqa: E402


def open_scatter_of_age_and_price(browser_context, lab, notebook_name):
    """The page, the interface and its visible dropdowns, once the plot
    creator (opened from the wrangler's search) draws age against price."""
    nb = open_notebook(browser_context, lab, notebook_name, [SETUP, SHOW])
    page = nb.page
    nb.run(0)
    nb.run(1)
    ui = page.locator(".vireolib-ui").first
    search = ui.locator(".vireolib-multiselect-search input").first
    expect(search).to_be_visible(timeout=TIMEOUT)
    search.fill("plot creator")
    search.press("Enter")
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Plot creator", timeout=TIMEOUT)
    expect(ui).to_contain_text("Please set the required properties: xAxis, yAxis", timeout=TIMEOUT)
    selects = ui.locator(".vireolib-singleselect select:visible")
    # figure type, xAxis, yAxis
    expect(selects).to_have_count(3, timeout=TIMEOUT)
    selects.nth(1).select_option(label="age")
    selects.nth(2).select_option(label="price")
    expect(ui.locator(".js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    return page, ui, selects


def test_plot_creator_draws_the_chosen_columns(browser_context, lab, shots):
    page, ui, selects = open_scatter_of_age_and_price(browser_context, lab, "plot_creator.ipynb")
    shots(page, "plot-creator-01-scatter")
    # another figure type keeps the chosen columns
    selects.nth(0).select_option(label="Bar chart")
    expect(ui.locator(".vireolib-singleselect select:visible")).to_have_count(2, timeout=TIMEOUT)
    expect(ui.locator(".js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    expect(ui.locator(".js-plotly-plot .bars").first).to_be_attached(timeout=TIMEOUT)
    shots(page, "plot-creator-02-bar")
    page.close()


def test_marker_size_offers_only_the_columns_that_draw(browser_context, lab, shots):
    """"Mark: size" lists the number columns only: a text column (name, note)
    would end in plotly's stack trace instead of a figure."""
    page, ui, selects = open_scatter_of_age_and_price(browser_context, lab, "plot_creator_sizes.ipynb")
    properties = ui.locator("input[placeholder='Search properties']")
    properties.fill("Mark: size")
    properties.press("Enter")
    expect(selects).to_have_count(4, timeout=TIMEOUT)
    size = selects.nth(3)
    offered = [text.strip() for text in size.locator("option").all_inner_texts()]
    assert [text for text in offered if text in ("name", "age", "price", "note")] == ["age", "price"], offered
    size.select_option(label="price")
    expect(ui.locator(".js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    expect(ui.locator(".js-plotly-plot .scatterlayer .point").first).to_be_attached(timeout=TIMEOUT)
    expect(ui).not_to_contain_text("Traceback", timeout=TIMEOUT)
    shots(page, "plot-creator-03-marker-size")
    page.close()


def test_a_static_image_is_written_beside_the_figure(browser_context, lab, shots):
    """The figure stays drawn while its static image is written, and the page
    says, above the figure, that the file was written."""
    page, ui, selects = open_scatter_of_age_and_price(browser_context, lab, "plot_creator_image.ipynb")
    properties = ui.locator("input[placeholder='Search properties']")
    properties.fill("Figure: export as static image")
    properties.press("Enter")
    file_name = ui.locator("input[placeholder='File name e.g. fig.png']")
    expect(file_name).to_be_visible(timeout=TIMEOUT)
    file_name.fill("scatter.png")
    file_name.press("Enter")
    expect(ui.locator(".js-plotly-plot .main-svg").first).to_be_visible(timeout=TIMEOUT)
    written = ui.locator(".vireolib-notification-success", has_text="The static image 'scatter.png' was written.")
    expect(written).to_be_visible(timeout=TIMEOUT)
    assert (lab.root_dir / "scatter.png").stat().st_size > 0
    shots(page, "plot-creator-04-static-image")
    page.close()
