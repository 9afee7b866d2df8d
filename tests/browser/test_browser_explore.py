""""Explore DataFrame" in a real JupyterLab page: plotly's gapminder data,
the overview table, then the plot of two chosen columns."""

from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook  # noqa: E402

SETUP = "import plotly.express as px\nimport vireolib as vro\ndf = px.data.gapminder()"
SHOW = "vro.show(df)"


def test_explore_dataframe_shows_the_overview_and_a_plot_of_two_columns(browser_context, lab, shots):
    nb = open_notebook(browser_context, lab, "explore.ipynb", [SETUP, SHOW])
    page = nb.page
    nb.run(0)
    nb.run(1)
    ui = page.locator(".vireolib-ui").first
    button = ui.locator("button", has_text="Explore DataFrame").first
    expect(button).to_be_visible(timeout=TIMEOUT)
    button.click()
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Explore DataFrame", timeout=TIMEOUT)

    # the overview: the frame's size and one row per column
    expect(ui).to_contain_text("1,704 rows and 8 columns", timeout=TIMEOUT)
    rows = ui.locator(".vireolib-glimpse-row:visible")
    expect(rows).to_have_count(8, timeout=TIMEOUT)
    expect(rows.nth(3)).to_contain_text("lifeExp")
    expect(rows.nth(3)).to_contain_text("float64")
    shots(page, "explore-01-overview")

    # the relation of two columns, chosen in the pair chooser
    ui.locator(".lm-TabBar-tab:visible", has_text="Bivariate plots").first.click()
    selects = ui.locator(".vireolib-singleselect select:visible")
    expect(selects).to_have_count(2, timeout=TIMEOUT)
    selects.nth(0).select_option(label="gdpPercap")
    selects.nth(1).select_option(label="lifeExp")
    expect(ui).to_contain_text("vro.plot(df, 'gdpPercap', 'lifeExp')", timeout=TIMEOUT)
    expect(ui.locator(".js-plotly-plot:visible .main-svg").first).to_be_visible(timeout=TIMEOUT)
    shots(page, "explore-02-two-columns")

    # a click anywhere on a row of the overview, not only on the name, opens that column's summary
    ui.locator(".lm-TabBar-tab:visible", has_text="Overview").first.click()
    rows.nth(3).locator(".vireolib-glimpse-cell").last.click()
    expect(ui.locator(".vireolib-tab-header").first).to_contain_text("Column: lifeExp", timeout=TIMEOUT)
    expect(ui).to_contain_text("vro.plot(df, 'lifeExp')", timeout=TIMEOUT)
    shots(page, "explore-03-row-click")
    page.close()


GLIMPSE = "vro.glimpse(df)"


def test_a_click_on_a_glimpse_row_in_a_notebook_shows_the_column_summary(browser_context, lab, shots):
    nb = open_notebook(browser_context, lab, "glimpse.ipynb", [SETUP, GLIMPSE])
    page = nb.page
    nb.run(0)
    cell = nb.run(1)
    output = cell.locator(".jp-Cell-outputArea")
    expect(output).to_contain_text("Click on a row for column details.", timeout=TIMEOUT)
    rows = output.locator(".vireolib-glimpse-row")
    expect(rows).to_have_count(8, timeout=TIMEOUT)
    rows.nth(3).locator(".vireolib-glimpse-cell").last.click()
    # outside the wrangler the summary opens below the table, in the same view
    expect(output).to_contain_text("vro.plot(df, 'lifeExp')", timeout=TIMEOUT)
    expect(output).to_contain_text('"lifeExp"', timeout=TIMEOUT)
    expect(output).to_contain_text("Pandas dtype", timeout=TIMEOUT)
    expect(output).not_to_contain_text("could not be shown")
    shots(page, "explore-04-glimpse-row-click")
    page.close()


CELL_CENTRE = """(e, [row, col]) => {
    const xa = e._fullLayout.xaxis, ya = e._fullLayout.yaxis, trace = e.calcdata[0][0].trace;
    return {x: xa.l2p(xa.d2l(trace.x[col])), y: ya.l2p(ya.d2l(trace.y[row]))};
}"""


def test_a_click_on_a_heatmap_cell_of_two_level_labels_opens_that_pair(browser_context, lab, shots):
    """What Chromium hands back of a click on a heatmap cell of columns with
    two-level labels (or 0 beside False) opens the pair drawn there."""
    setup = ("import numpy as np\nimport pandas as pd\nimport vireolib as vro\n"
             "df = pd.DataFrame(np.random.default_rng(0).uniform(size=(80, 4)) + [0, 10, 20, 30])\n"
             "df.columns = pd.MultiIndex.from_tuples([('g', 1), ('g', 2), ('h', 1), ('h', 3)])\n"
             "odd = df.set_axis(pd.Index([0, False, 'b', 'c'], dtype=object), axis=1)")
    nb = open_notebook(browser_context, lab, "heatmap-click.ipynb", [setup, "vro.correlations(df)",
                                                                       "vro.patterns(odd)"])
    page = nb.page
    nb.run(0)
    for cell_index, row, col, hint in [(1, 2, 1, "vro.plot(df, ('g', 2), ('h', 1))"),
                                       (2, 3, 1, "vro.plot(odd, False, 0)")]:
        output = nb.run(cell_index).locator(".jp-Cell-outputArea")
        if cell_index == 2:
            output.locator("button:visible", has_text="Show").first.click()
        figure = output.locator(".js-plotly-plot").first
        expect(figure.locator(".main-svg").first).to_be_visible(timeout=TIMEOUT)
        page.wait_for_function("e => e.calcdata && e.calcdata[0]", arg=figure.element_handle(), timeout=TIMEOUT)
        centre = figure.evaluate(CELL_CENTRE, [row, col])
        figure.locator(".nsewdrag").first.click(position=centre)
        expect(output).to_contain_text(hint, timeout=TIMEOUT)
        expect(output).not_to_contain_text("does not exist")
        expect(output).not_to_contain_text("names 2 columns")
        expect(output.locator(".js-plotly-plot")).to_have_count(2, timeout=TIMEOUT)
    shots(page, "explore-05-heatmap-click")
    page.close()


def test_a_heatmap_of_labels_that_plotly_cannot_keep_as_categories_draws_and_opens_every_cell(
        browser_context, lab, shots):
    """plotly.js finds a category by its text in a plain object, where
    `constructor`, `toString`, `valueOf` and `__proto__` are taken: the
    heatmap draws such labels at positions, every row and column, and a
    click on a cell of them opens its pair."""
    labels = ["constructor", "toString", "valueOf", "__proto__", "a", "b"]
    setup = ("import numpy as np\nimport pandas as pd\nimport vireolib as vro\n"
             "df = pd.DataFrame(np.random.default_rng(0).uniform(size=(80, 6)) + np.arange(6) * 10,\n"
             f"                  columns={labels!r})")
    nb = open_notebook(browser_context, lab, "heatmap-taken-texts.ipynb", [setup, "vro.correlations(df)"])
    page = nb.page
    nb.run(0)
    output = nb.run(1).locator(".jp-Cell-outputArea")
    figure = output.locator(".js-plotly-plot").first
    expect(figure.locator(".main-svg").first).to_be_visible(timeout=TIMEOUT)
    page.wait_for_function("e => e.calcdata && e.calcdata[0]", arg=figure.element_handle(), timeout=TIMEOUT)
    # every cell drawn, every label on both axes
    rows = figure.evaluate("e => e.calcdata[0][0].z.map(row => row.filter(v => v !== null && !isNaN(v)).length)")
    assert rows == [6] * 6
    for axis in ("xtick", "ytick"):
        assert sorted(figure.locator(f".{axis} text").all_text_contents()) == sorted(labels)
    # one cell in each row and each column
    for row in range(6):
        col = (row + 1) % 6
        centre = figure.evaluate(CELL_CENTRE, [row, col])
        figure.locator(".nsewdrag").first.click(position=centre)
        expect(output).to_contain_text(f"vro.plot(df, {labels[col]!r}, {labels[row]!r})", timeout=TIMEOUT)
        expect(output.locator(".js-plotly-plot")).to_have_count(2, timeout=TIMEOUT)
        expect(output).not_to_contain_text("could not be shown")
    shots(page, "explore-06-heatmap-taken-texts")
    page.close()
