"""The code hints of exploration views in a real page (JupyterLab and
Notebook 7) name the notebook's variable of the frame, also on the pages
built when their tab is first opened."""

import pytest
from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook  # noqa: E402

SETUP = "import plotly.express as px\nimport vireolib as vro\ngap = px.data.gapminder()\ndf = gap.head(3)"


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_the_hints_in_the_page_name_the_notebooks_variable(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"code-hints-{app}.ipynb",
                       [SETUP, "vro.correlations(gap)", "vro.plot(gap)"], app=app)
    page = nb.page
    nb.run(0)
    correlations = nb.run(1).locator(".jp-Cell-outputArea")
    hint = correlations.locator(".vireolib-function-hint").first
    expect(hint).to_have_text("Code: vro.correlations(gap)", timeout=TIMEOUT)

    overview = nb.run(2).locator(".jp-Cell-outputArea")
    expect(overview.locator(".vireolib-function-hint").first).to_have_text("Code: vro.plot(gap)", timeout=TIMEOUT)
    # the glimpse page, built at once, and a page built when it is opened
    expect(overview).to_contain_text("Code: vro.glimpse(gap)", timeout=TIMEOUT)
    overview.locator(".lm-TabBar-tab:visible", has_text="Correlation Matrix").first.click()
    expect(overview.locator(".vireolib-function-hint:visible", has_text="vro.correlations(")).to_have_text(
        "Code: vro.correlations(gap)", timeout=TIMEOUT)
    expect(page.locator(".vireolib-function-hint", has_text="(df")).to_have_count(0)
    shots(page, f"code-hints-{app}")
    page.close()
