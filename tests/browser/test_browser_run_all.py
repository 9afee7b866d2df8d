"""Run All Cells over a view and a cell that prints right after it
(JupyterLab and Notebook 7): the view builds its pages on the background
worker while the printing cell runs, and every line printed stays in that
cell; none lands in the view, and the view clears none of them."""
import re

import pytest
from playwright.sync_api import TimeoutError as PlaywrightTimeout, expect

from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors
from vro_testing import repeats

SETUP = (
    "import numpy as np, pandas as pd, vireolib as vro\n"
    "df = pd.DataFrame({'num': np.random.default_rng(0).normal(size=400),\n"
    "                   'txt': [f'k{i}' for i in np.random.default_rng(1).integers(0, 150, 400)]})"
)
VIEW = "vro.plot(df, 'num', 'txt')"
PRINTING = "import time\nfor i in range(8):\n    print('line', i, flush=True); time.sleep(0.25)"
PRINTED = [f"line {i}" for i in range(8)]
# each run races the view's work with the printing cell
RUNS = repeats(3, 8)


def run_all_cells(nb):
    """Run All Cells from the Run menu, and wait until the cells are queued.
    On a busy machine a click can land while the menu still opens, or a
    dialog comes up over the notebook: then it tries again."""
    for _ in range(3):
        nb.accept_dialog()
        nb.page.locator(".lm-MenuBar-item", has_text=re.compile(r"^Run$")).first.click()
        nb.page.locator(".lm-Menu-item:visible", has_text=re.compile(r"^Run All Cells")).first.click()
        try:
            # the printing cell runs for 2 s: its "[*]" can't pass unseen
            nb.page.wait_for_function(
                "() => [...document.querySelectorAll('.jp-Cell .jp-InputPrompt')]"
                ".some(e => e.innerText.includes('[*]'))", timeout=15_000)
            return
        except PlaywrightTimeout:
            nb.page.keyboard.press("Escape")  # a menu left open
    raise AssertionError("Run All Cells queued no cell")


def execution_count(cell):
    found = re.search(r"\[(\d+)\]", cell.locator(".jp-InputPrompt").first.inner_text())
    return int(found.group(1)) if found else None


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_run_all_cells_keeps_each_printed_line_in_its_cell(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"run-all-{app}.ipynb", [SETUP, VIEW, PRINTING], app=app)
    errors = vireolib_errors(nb.page)
    view_cell, printing_cell = nb.cells.nth(1), nb.cells.nth(2)
    try:
        for run in range(RUNS):
            before = execution_count(printing_cell)
            run_all_cells(nb)
            try:
                nb.page.wait_for_function(
                    "([e, before]) => { const m = /\\[(\\d+)\\]/.exec(e.innerText);"
                    " return m && m[1] !== before; }",
                    arg=[printing_cell.locator(".jp-InputPrompt").first.element_handle(), str(before)],
                    timeout=TIMEOUT)
            except Exception:
                shots(nb.page, f"run-all-{app}-stuck")
                print("PROMPTS", [c.locator(".jp-InputPrompt").first.inner_text() for c in nb.cells.all()])
                print("OUTPUTS", [c.locator(".jp-OutputArea").first.inner_text()[:500] for c in nb.cells.all()])
                print("STATUS", nb.page.locator("body").inner_text()[-800:])
                raise
            # the view has drawn its bins table
            expect(view_cell.locator(".jp-OutputArea-output .widget-slider").first).to_be_visible(timeout=TIMEOUT)
            nb.page.wait_for_timeout(500)  # what the view's work still sends has arrived
            printed = printing_cell.locator(".jp-OutputArea-output").all_inner_texts()
            assert "".join(printed).split() == " ".join(PRINTED).split(), (app, run, printed)
            # (the text of the view's pages not shown too)
            assert "line " not in view_cell.locator(".jp-Cell-outputArea").text_content(), (app, run)
        shots(nb.page, f"run-all-{app}")
        assert errors == []
    finally:
        nb.page.close()
