"""Browser benchmark: from executing `vro.show(df)` to the grid's first rows on screen.

For frames of 10^4 and 10^6 rows it measures, in a real JupyterLab page
(headless Debian Chromium, server on 127.0.0.1):
- the time from pressing Shift+Enter on `vro.show(df)` until the grid has
  drawn its first rows with their data;
- the bytes the page received over the kernel websocket in that time
  (the grid ships only the rows in view, so this must not grow with the rows);
and, as the reference in the same run, the same two figures for plain
pandas displaying `df` (its HTML table of head and tail).

    python benchmarks/bench_browser.py [--repeat 3]

Results are printed and written to benchmarks/results/bench_browser.json.
"""
import argparse
import json
import re
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "browser"))

import conftest as browser  # noqa: E402  (the browser test fixtures' helpers)
from playwright.sync_api import expect, sync_playwright  # noqa: E402

SIZES = [10_000, 1_000_000]
TIMEOUT = 120_000


def make_frame_code(rows):
    return (
        "import numpy as np, pandas as pd\nimport vireolib as vro\n"
        f"n = {rows}\nrng = np.random.default_rng(0)\n"
        "df = pd.DataFrame({'id': np.arange(n), 'value': rng.normal(size=n).round(4),\n"
        "                   'group': rng.choice(['north', 'south', 'east', 'west'], size=n),\n"
        "                   'when': pd.date_range('2024-01-01', periods=n, freq='min')})\n"
        "vro.disable() if hasattr(vro, 'disable') else None"
    )


class Meter:
    """Counts the bytes the page receives over websockets."""

    def __init__(self, page):
        self.bytes = 0
        page.on("websocket", self._attach)

    def _attach(self, ws):
        ws.on("framereceived", self._frame)

    def _frame(self, payload):
        self.bytes += len(payload) if payload is not None else 0


def run_cell(page, cell):
    cell.locator(".jp-InputPrompt").click()
    page.keyboard.press("Shift+Enter")


def measure(context, lab, rows, what, index):
    name = f"bench_{what}_{rows}_{index}.ipynb"
    cells = [make_frame_code(rows), "vro.show(df)" if what == "vireolib" else "df"]
    lab.write_notebook(name, cells)
    page = context.new_page()
    meter = Meter(page)
    page.goto(lab.url(f"/lab/workspaces/{name[:-6]}/tree/{name}"))
    page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
    page.wait_for_function("() => document.body.innerText.includes('| Idle')", timeout=TIMEOUT)
    nb_cells = page.locator(".jp-Notebook .jp-Cell")
    run_cell(page, nb_cells.nth(0))
    expect(nb_cells.nth(0).locator(".jp-InputPrompt")).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
    output = nb_cells.nth(1)
    start_bytes = meter.bytes
    start = time.perf_counter()
    run_cell(page, output)
    if what == "vireolib":
        grid = output.locator(".vireolib-grid").first
        expect(grid).to_have_attribute("data-vro-painted-loaded", "true", timeout=TIMEOUT)
    else:
        expect(output.locator(".jp-OutputArea-output table.dataframe").first).to_be_visible(timeout=TIMEOUT)
    seconds = time.perf_counter() - start
    received = meter.bytes - start_bytes
    page.close()
    return seconds, received


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    tmp = Path(tempfile.mkdtemp(prefix="vro-bench-browser-"))
    lab = browser.start_lab(tmp)
    results = []
    try:
        with sync_playwright() as playwright:
            context = browser.launch_chromium(playwright, tmp / "profile")
            # warm up: kernel start, extension load, imports
            measure(context, lab, 1_000, "vireolib", 0)
            for rows in SIZES:
                row = {"rows": rows}
                for what in ("vireolib", "pandas"):
                    runs = [measure(context, lab, rows, what, i + 1) for i in range(args.repeat)]
                    row[f"{what}_seconds"] = statistics.median(s for s, _ in runs)
                    row[f"{what}_bytes"] = int(statistics.median(b for _, b in runs))
                row["time_ratio"] = row["vireolib_seconds"] / row["pandas_seconds"]
                results.append(row)
            context.close()
    finally:
        browser.stop_lab(lab)

    print(f"{'rows':>10} | {'vro.show s':>10} | {'pandas s':>9} | {'ratio':>6} | {'vro bytes':>10} | {'pandas bytes':>12}")
    for r in results:
        print(
            f"{r['rows']:>10,} | {r['vireolib_seconds']:>10.3f} | {r['pandas_seconds']:>9.3f} | "
            f"{r['time_ratio']:>6.2f} | {r['vireolib_bytes']:>10,} | {r['pandas_bytes']:>12,}"
        )
    small, large = results[0]["vireolib_bytes"], results[-1]["vireolib_bytes"]
    print(f"first-screen bytes, 10^6 vs 10^4 rows: {large / small:.2f}x (must not grow with the row count)")
    out = ROOT / "benchmarks" / "results"
    out.mkdir(parents=True, exist_ok=True)
    (out / "bench_browser.json").write_text(json.dumps(results, indent=2))
    if large > 1.5 * small:
        raise SystemExit("the first screen grew with the row count")


if __name__ == "__main__":
    main()
