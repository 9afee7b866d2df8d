"""A cell that displays a frame (after `vro.enable()`), run again and again in
JupyterLab and in Notebook 7, leaves the kernel's widgets flat: the
interface its output showed before is closed as the cell runs again."""
import re

import pytest
from playwright.sync_api import expect

from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors  # noqa: E402

SETUP = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import vireolib as vro\n"
    "vro.enable()\n"
    "df = pd.DataFrame({'a': np.arange(200.0), 'b': np.arange(200) % 7, 'text': ['x', 'y'] * 100})"
)
DISPLAY = "df"
COUNT = ("import gc, ipywidgets\n"
         "from vireolib.helper import wait_for_asynchronous_calls\n"
         "wait_for_asynchronous_calls()\n"
         "gc.collect()\n"
         "print('open widgets:', len(ipywidgets.widgets.widget._instances))")


def open_widgets(nb):
    cell = nb.run(2)
    output = cell.locator(".jp-OutputArea-output").first
    expect(output).to_contain_text("open widgets:", timeout=TIMEOUT)
    return int(re.search(r"open widgets: (\d+)", output.inner_text()).group(1))


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_a_cell_displaying_a_frame_run_again_leaves_the_kernels_widgets_flat(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"rerun_{app}.ipynb", [SETUP, DISPLAY, COUNT], app=app)
    page = nb.page
    errors = vireolib_errors(page)
    nb.run(0)
    counts = []
    for _ in range(6):
        cell = nb.run(1)
        expect(cell.locator(".jp-OutputArea-output").first).to_be_attached(timeout=TIMEOUT)
        counts.append(open_widgets(nb))
    shots(page, f"cell-rerun-{app}")
    assert counts[1] > 10 and counts[2:] == [counts[1]] * 4, counts
    assert errors == []
    page.close()
