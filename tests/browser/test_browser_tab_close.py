"""Tabs closed with their close control in a real JupyterLab page: rounds of
"Explore DataFrame" opened, a column's summary opened from its overview,
every tab closed, leave no more widgets in the kernel after the third round
than after the first, and no error in the page."""
import re

from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors  # noqa: E402

SETUP = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import vireolib as vro\n"
    "rng = np.random.default_rng(0)\n"
    "df = pd.DataFrame({'a': rng.normal(size=500), 'b': np.where(rng.random(500) < 0.1, np.nan, rng.normal(size=500)),\n"
    "                   'text': rng.choice(['red', 'green', 'blue'], 500),\n"
    "                   'when': pd.date_range('2020-01-01', periods=500, freq='h'),\n"
    "                   'kind': pd.Categorical(rng.choice(['x', 'y'], 500))})"
)
SHOW = "vro.show(df)"
COUNT = ("import gc, ipywidgets\n"
         "gc.collect()\n"
         "print('open widgets:', len(ipywidgets.widgets.widget._instances))")


def test_tabs_closed_with_their_close_control_leave_no_widgets_behind(browser_context, lab, shots):
    nb = open_notebook(browser_context, lab, "tab_close.ipynb", [SETUP, SHOW, COUNT])
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    ui = page.locator(".vireolib-ui").first
    header = ui.locator(".vireolib-tab-header").first
    counts = []
    for _ in range(3):
        ui.locator("button", has_text="Explore DataFrame").first.click()
        expect(header).to_contain_text("Explore DataFrame", timeout=TIMEOUT)
        rows = ui.locator(".vireolib-glimpse-row:visible")
        expect(rows).to_have_count(5, timeout=TIMEOUT)
        rows.nth(1).locator("button").first.click()  # the summary of column 'b', in a tab of its own
        expect(header.locator(".vireolib-tab")).to_have_count(3, timeout=TIMEOUT)
        expect(ui.locator(".vireolib-tab-active")).to_contain_text("b", timeout=TIMEOUT)
        ui.locator(".lm-TabBar-tab:visible").nth(1).click()  # a page of the summary
        while header.locator(".vireolib-tab-close:visible").count():
            before = header.locator(".vireolib-tab").count()
            header.locator(".vireolib-tab-close:visible").first.click()
            expect(header.locator(".vireolib-tab")).not_to_have_count(before, timeout=TIMEOUT)
        expect(ui.locator("button", has_text="Explore DataFrame").first).to_be_visible(timeout=TIMEOUT)
        cell = nb.run(2)
        output = cell.locator(".jp-OutputArea-output").first
        expect(output).to_contain_text("open widgets:", timeout=TIMEOUT)
        counts.append(int(re.search(r"open widgets: (\d+)", output.inner_text()).group(1)))
    shots(page, "tab-close-01-after-three-rounds")
    assert counts[2] <= counts[0], counts
    assert errors == []
