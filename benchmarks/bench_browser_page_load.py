"""Browser benchmark: the CPU one page load of a notebook costs the browser
tests, in JupyterLab and in Notebook 7, as the tests' fixtures start them
(tests/browser/conftest.py), with the plugins that no test reaches left off
(UNUSED_PLUGINS there) and, for comparison, with every plugin on; and in
JupyterLab ("lab reused") what opening a notebook costs in the page that
the test before left (tests/browser/lab_pages.py).

Each round starts a server and a browser, loads a notebook of one cell once
to warm up, then loads `--loads` notebooks one after another (each its own
page and kernel session, as a test opens it) and reads the CPU seconds of
every process alive at the start and at the end of them (those ended
meanwhile too: the parent that reaped one holds its CPU, and only that
parent), by kind: the browser's renderers, its other processes, the kernels
and the server. The variants take turns, so that a load of the machine
falls on both alike. Run it on two quiet cores:

    taskset -c 4,5 python benchmarks/bench_browser_page_load.py [--rounds 3] [--loads 8]
"""
import argparse
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tests" / "browser"))

import conftest as browser  # noqa: E402  (the browser test fixtures' helpers)
import lab_pages  # noqa: E402
from playwright.sync_api import sync_playwright  # noqa: E402
from test_browser_ui import open_notebook  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
KINDS = ["renderer", "browser", "kernel", "server"]


def kind_of(command):
    if "--type=renderer" in command or "--type=zygote" in command:
        return "renderer"  # (the zygote reaps the renderers: it holds their CPU once they end)
    if "chromium" in command or "chrome" in command:
        return "browser"
    if "ipykernel" in command:
        return "kernel"
    if "jupyterlab" in command:
        return "server"
    return None  # Playwright's driver, this process


def cpu_below(root):
    """{pid: (kind, CPU s of it and of its children it reaped)} of every process below `root`."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                fields = Path(f"/proc/{name}/stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(name))
    found, stack = {}, list(children.get(root, []))
    while stack:
        pid = stack.pop()
        stack += children.get(pid, [])
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            command = Path(f"/proc/{pid}/cmdline").read_text().replace("\0", " ")
        except OSError:
            continue
        found[pid] = (kind_of(command), sum(int(f) for f in fields[11:15]) / TICK)
    return found


def spent(before, after):
    """CPU s by kind between two readings of the processes alive then: one
    that ended meanwhile is no longer read, its parent holds what it spent
    (a renderer ends as its page closes: the zygote reaps it)."""
    totals = dict.fromkeys(KINDS, 0.0)
    for reading, sign in [(after, 1), (before, -1)]:
        for kind, cpu in reading.values():
            if kind is not None:
                totals[kind] += sign * cpu
    return totals


def one_round(unused_plugins, loads):
    """{app: {kind: CPU s per page load}} of one server and browser."""
    browser.UNUSED_PLUGINS = unused_plugins
    tmp = Path(tempfile.mkdtemp(prefix="vro-page-load-"))
    lab = browser.start_lab(tmp)
    result = {}
    try:
        with sync_playwright() as playwright:
            context = browser.launch_chromium(playwright, tmp / "chromium-profile")
            for app, reused in [("lab", False), ("lab", True), ("notebook", False)]:
                name = f"{app}{' reused' if reused else ''}"
                open_notebook(context, lab, f"warm-{app}.ipynb", ["1 + 1"], app=app).page.close()
                if not reused:
                    lab_pages.close_idle()
                before = cpu_below(os.getpid())
                for index in range(loads):
                    nb = open_notebook(context, lab, f"load-{index}-{name.replace(' ', '-')}.ipynb", ["1 + 1"], app=app)
                    if not reused:  # (a page lent is closed, not left for the next notebook)
                        lab_pages.give_back(nb.page, passed=False)
                    nb.page.close()
                time.sleep(1)
                result[name] = {kind: cpu / loads for kind, cpu in spent(before, cpu_below(os.getpid())).items()}
                lab_pages.close_idle()
            context.close()
    finally:
        browser.stop_lab(lab)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--loads", type=int, default=8)
    args = parser.parse_args()
    variants = {"unused plugins off": list(browser.UNUSED_PLUGINS), "every plugin on": []}
    results = {name: [] for name in variants}
    for _ in range(args.rounds):
        for name, plugins in variants.items():
            results[name].append(one_round(plugins, args.loads))
    print(f"CPU s per page load, median of {args.rounds} rounds of {args.loads} loads")
    for app in ["lab", "lab reused", "notebook"]:
        for name in variants:
            medians = {kind: statistics.median(r[app][kind] for r in results[name]) for kind in KINDS}
            total = statistics.median(sum(r[app].values()) for r in results[name])
            print(f"  {app:10} {name:20} total {total:5.2f}  "
                  + "  ".join(f"{kind} {value:4.2f}" for kind, value in medians.items()))


if __name__ == "__main__":
    main()
