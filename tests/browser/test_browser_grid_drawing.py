"""How the grid draws its first screen in a real page (JupyterLab and Notebook 7).

Where the page draws canvases without a GPU, each copy from the grid's
off-screen buffer onto the screen takes a snapshot of the whole buffer: a grid
that copied its cells one by one held the page's main thread for hundreds of
milliseconds while the interface appeared. The grid copies what it drew in
one pass at once; what it draws on the screen stays the same.
"""
import pytest

from test_browser_ui import TIMEOUT, Notebook, open_notebook, vireolib_errors, wait_rows_drawn

COLUMNS = 8
FRAME = (
    "import numpy as np, pandas as pd\nimport vireolib as vro\n"
    f"df = pd.DataFrame({{f'c{{k}}': np.arange(300) * (k + 1) for k in range({COLUMNS})}})"
)

# Counts the copies onto the grid's on-screen canvases, from the Shift+Enter
# that runs a cell on.
COUNT_COPIES = """
(() => {
  window.__vroCopies = null;
  document.addEventListener('keydown', e => {
    if (e.key === 'Enter' && e.shiftKey) { window.__vroCopies = 0; }
  }, true);
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    if (window.__vroCopies !== null && this.canvas.isConnected && this.canvas.closest('.vireolib-grid')) {
      window.__vroCopies += 1;
    }
    return drawImage.apply(this, args);
  };
})();
"""

# The colours drawn in the middle row of pixels of a body cell: [dark, light]
# pixels (the text and the cell's background).
CELL_PIXELS = """([grid, row, column]) => {
  const canvas = [...grid.querySelectorAll('canvas')].find(c => c.width > 0 && c.height > 0);
  const point = grid.vroCellCenter('body', row, column);
  const box = canvas.getBoundingClientRect();
  const ratio = canvas.width / box.width;
  const width = Math.floor(grid.vroColumnWidth(column) * ratio) - 4;
  const x = Math.round((point.x - box.left) * ratio - width / 2);
  const y = Math.round((point.y - box.top) * ratio);
  const data = canvas.getContext('2d').getImageData(x, y - 3, width, 7).data;
  let dark = 0, light = 0;
  for (let i = 0; i < data.length; i += 4) {
    const level = (data[i] + data[i + 1] + data[i + 2]) / 3;
    if (data[i + 3] > 0 && level < 128) { dark++; } else if (level > 230) { light++; }
  }
  return [dark, light];
}"""


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_first_screen_is_copied_a_pass_at_a_time_and_shows_its_texts(browser_context, lab, shots, app):
    nb = open_notebook(browser_context, lab, f"grid-drawing-{app}.ipynb", [FRAME, "vro.show(df)"], app=app)
    page = nb.page
    page.add_init_script(COUNT_COPIES)
    page.reload()
    page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
    if app == "lab":
        page.wait_for_function("() => document.body.innerText.includes('| Idle')", timeout=TIMEOUT)
    else:
        # (attached is enough: a toolbar too narrow for it while the page
        # lays itself out keeps it, idle, out of view)
        page.locator(".jp-Notebook-ExecutionIndicator[data-status='idle']").first.wait_for(
            state="attached", timeout=TIMEOUT)
    nb = Notebook(page, nb.kernel_id)
    errors = vireolib_errors(page)
    nb.run(0)
    nb.run(1)
    grid = page.locator(".vireolib-grid").first
    first, last = wait_rows_drawn(grid)
    copies = page.evaluate("() => window.__vroCopies")
    shots(page, f"grid-drawing-{app}")

    # a copy per cell made at least one per body cell on screen, for each of
    # the grid's first draws
    cells = (last - first + 1) * COLUMNS
    assert first == 0 and last >= 10
    assert 0 < copies < cells, f"{copies} copies onto the screen for {cells} body cells"

    # every cell on screen shows its value: dark text on a light background
    handle = grid.element_handle()
    for row, column in [(0, 0), (0, COLUMNS - 1), (last, 3), (last // 2, COLUMNS - 1)]:
        dark, light = page.evaluate(CELL_PIXELS, [handle, row, column])
        assert dark > 0 and light > dark, (row, column, dark, light)
    assert errors == []
    page.close()
