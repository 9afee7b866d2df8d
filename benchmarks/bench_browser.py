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

With --longtasks it instead records, in JupyterLab and in Notebook 7, the
page's main-thread tasks above 50 ms (PerformanceObserver "longtask") from
the Shift+Enter on `vro.show(df)` of 10^6 rows until the grid shows its rows
with their data: the longest, their count and their total. A page that the
user types into while the interface appears stalls for as long as its longest
task; none may pass 200 ms. The machine's load is printed beside the figures;
run it on two quiet cores:

    taskset -c 2,3 python benchmarks/bench_browser.py --longtasks [--repeat 3]
        [--labextension DIR]   # another build of the extension (say, an older one)
        [--profile]            # where the main thread's time went (CDP profiler;
                               # the profiles go to benchmarks/results/*.cpuprofile)
        [--trace]              # what each long task did (CDP tracing)

Results are written to benchmarks/results/bench_browser_longtasks.json.
"""
import argparse
import json
import os
import re
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tests" / "browser"))

import conftest as browser  # noqa: E402  (the browser test fixtures' helpers)
from playwright.sync_api import expect, sync_playwright  # noqa: E402

SIZES = [10_000, 1_000_000]
TIMEOUT = 120_000
LONGTASK_ROWS = 1_000_000
# the longest main-thread task the page may run while the interface appears
LONGTASK_LIMIT_MS = 200

# Installed in the page before its own scripts: every long task of the page,
# the moment of the Shift+Enter that runs a cell, and the moment a grid first
# shows its rows with their data (all on the page's performance.now() clock).
LONGTASK_RECORDER = """
(() => {
  window.__vroLongTasks = [];
  window.__vroShiftEnter = null;
  window.__vroGridShown = null;
  try {
    new PerformanceObserver(list => {
      for (const e of list.getEntries()) {
        window.__vroLongTasks.push({ start: e.startTime, duration: e.duration });
      }
    }).observe({ type: 'longtask', buffered: true });
  } catch (err) {
    window.__vroLongTasks = null;
  }
  document.addEventListener('keydown', e => {
    if (e.key === 'Enter' && e.shiftKey) {
      window.__vroShiftEnter = performance.now();
      window.__vroGridShown = null;
    }
  }, true);
  const watch = () => new MutationObserver(() => {
    if (window.__vroShiftEnter !== null && window.__vroGridShown === null &&
        document.querySelector('.vireolib-grid[data-vro-painted-loaded="true"]')) {
      window.__vroGridShown = performance.now();
    }
  }).observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['data-vro-painted-loaded'] });
  if (document.documentElement) { watch(); } else { document.addEventListener('DOMContentLoaded', watch); }
})();
"""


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


def open_app(context, lab, name, cells, app):
    """Open a notebook of these cells in JupyterLab ("lab") or Notebook 7 ("notebook"), kernel idle."""
    lab.write_notebook(name, cells)
    page = context.new_page()
    page.add_init_script(LONGTASK_RECORDER)
    if app == "lab":
        page.goto(lab.url(f"/lab/workspaces/{name[:-6]}/tree/{name}"))
        page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
        page.wait_for_function("() => document.body.innerText.includes('| Idle')", timeout=TIMEOUT)
    else:
        page.goto(lab.url(f"/notebooks/{name}"))
        page.locator(".jp-Notebook .jp-Cell").first.wait_for(timeout=TIMEOUT)
        page.locator(".jp-Notebook-ExecutionIndicator[data-status='idle']").first.wait_for(timeout=TIMEOUT)
    return page


def _profile_nodes(profile):
    """A CDP CPU profile's nodes by id, each node's parent id, and the time
    (microseconds) its samples took, by node id."""
    nodes = {node["id"]: node for node in profile["nodes"]}
    parent = {child: node["id"] for node in profile["nodes"] for child in node.get("children", [])}
    spent = {}
    for sample, delta in zip(profile["samples"], profile["timeDeltas"]):
        spent[sample] = spent.get(sample, 0) + delta
    return nodes, parent, spent


def self_times(profile, top=25):
    """The functions that took the most of a CDP CPU profile's time (self time, ms)."""
    nodes, _, spent = _profile_nodes(profile)
    by_function = {}
    for node_id, micros in spent.items():
        frame = nodes[node_id]["callFrame"]
        where = frame["url"].rsplit("/", 1)[-1].split("?")[0]
        key = f"{frame['functionName'] or '(anonymous)'} {where}:{frame['lineNumber'] + 1}:{frame['columnNumber'] + 1}"
        by_function[key] = by_function.get(key, 0) + micros / 1000
    return sorted(by_function.items(), key=lambda item: -item[1])[:top]


def inclusive_times(profile, top=30):
    """The functions of a CDP CPU profile by the time spent in them and what they called (ms)."""
    nodes, parent, spent = _profile_nodes(profile)
    by_function = {}
    for node_id, micros in spent.items():
        seen, at = set(), node_id
        while at is not None:
            frame = nodes[at]["callFrame"]
            key = f"{frame['functionName'] or '(anon)'} {frame['url'].rsplit('/', 1)[-1].split('?')[0]}"
            if key not in seen:
                seen.add(key)
                by_function[key] = by_function.get(key, 0) + micros / 1000
            at = parent.get(at)
    return sorted(by_function.items(), key=lambda item: -item[1])[:top]


def heavy_stacks(profile, top=12, depth=7):
    """The call stacks (innermost first) that took the most of a CDP CPU profile's time (ms)."""
    nodes, parent, spent = _profile_nodes(profile)
    by_stack = {}
    for node_id, micros in spent.items():
        names, at = [], node_id
        while at is not None and len(names) < depth:
            frame = nodes[at]["callFrame"]
            if frame["functionName"] != "(root)":
                names.append(frame["functionName"] or "(anon)")
            at = parent.get(at)
        key = " < ".join(names)
        by_stack[key] = by_stack.get(key, 0) + micros / 1000
    return sorted(by_stack.items(), key=lambda item: -item[1])[:top]


TRACE_CATEGORIES = "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink,blink.user_timing"


def trace_events(session):
    """Stop the trace the CDP session runs and return its events."""
    done = {}
    session.on("Tracing.tracingComplete", lambda event: done.update(event))
    session.send("Tracing.end")
    deadline = time.monotonic() + 60
    while "stream" not in done and time.monotonic() < deadline:
        session.send("Runtime.evaluate", {"expression": "0"})  # lets the events come in
        time.sleep(0.1)
    chunks = []
    while True:
        chunk = session.send("IO.read", {"handle": done["stream"], "size": 1 << 20})
        chunks.append(chunk["data"])
        if chunk.get("eof"):
            break
    session.send("IO.close", {"handle": done["stream"]})
    data = json.loads("".join(chunks))
    return data["traceEvents"] if isinstance(data, dict) else data


def profile_in(profile, start, end, top=12):
    """The functions of a CDP CPU profile by their time (with what they called)
    between two moments of the trace clock (microseconds): [(function, ms)]."""
    nodes, parent, _ = _profile_nodes(profile)
    by_function, at_time = {}, profile["startTime"]
    for sample, delta in zip(profile["samples"], profile["timeDeltas"]):
        at_time += delta
        if not start <= at_time <= end:
            continue
        seen, at = set(), sample
        while at is not None:
            frame = nodes[at]["callFrame"]
            if frame["functionName"] not in ("(root)", "(program)", "(idle)"):
                key = f"{frame['functionName'] or '(anon)'} {frame['url'].rsplit('/', 1)[-1].split('?')[0]}:{frame['lineNumber'] + 1}"
                if key not in seen:
                    seen.add(key)
                    by_function[key] = by_function.get(key, 0) + delta / 1000
            at = parent.get(at)
    return sorted(by_function.items(), key=lambda item: -item[1])[:top]


def long_task_parts(events, least_ms=50, top=12, profile=None):
    """What the renderer's main thread did in its tasks longer than least_ms:
    per task, its length, the part of it the thread ran on a CPU (the rest it
    waited for one: a busy machine) and the events inside it by self time
    (name, ms), and with a CPU profile of the same run, the functions that ran
    in it."""
    main = {(e["pid"], e["tid"]) for e in events if e.get("name") == "thread_name"
            and e.get("args", {}).get("name") == "CrRendererMain"}
    complete = [e for e in events if (e.get("pid"), e.get("tid")) in main and e.get("ph") == "X" and "dur" in e]
    tasks = [e for e in complete if e["name"] == "RunTask" and e["dur"] >= least_ms * 1000]
    report = []
    for task in tasks:
        inside = sorted(
            (e for e in complete if e is not task and task["ts"] <= e["ts"] and e["ts"] + e["dur"] <= task["ts"] + task["dur"]
             and e["pid"] == task["pid"] and e["tid"] == task["tid"]),
            key=lambda e: (e["ts"], -e["dur"]))
        # self time: an event's length less its direct children's
        stack, own = [], {}
        for e in inside:
            while stack and stack[-1]["ts"] + stack[-1]["dur"] <= e["ts"]:
                stack.pop()
            if stack:
                own[id(stack[-1])] -= e["dur"]
            own[id(e)] = e["dur"]
            stack.append(e)
        by_name = {}
        for e in inside:
            data = e.get("args", {}).get("data", {}) or {}
            label = e["name"]
            if e["name"] in ("FunctionCall", "EventDispatch", "TimerFire", "FireAnimationFrame"):
                label += " " + str(data.get("functionName") or data.get("type") or "")
                if data.get("url"):
                    label += " " + data["url"].rsplit("/", 1)[-1].split("?")[0]
            by_name[label] = by_name.get(label, 0) + own[id(e)] / 1000
        parts = sorted(by_name.items(), key=lambda item: -item[1])[:top]
        if profile:
            parts += [(f"js {name}", ms) for name, ms in profile_in(profile, task["ts"], task["ts"] + task["dur"], 30)]
        report.append((task["dur"] / 1000, task.get("tdur", 0) / 1000, parts))
    return report


def measure_longtasks(context, lab, app, index, profile=False, trace=False):
    """Long tasks of the page from Shift+Enter on `vro.show(df)` until the grid shows its rows."""
    name = f"longtasks_{app}_{index}.ipynb"
    page = open_app(context, lab, name, [make_frame_code(LONGTASK_ROWS), "vro.show(df)", "x = 1"], app)
    nb_cells = page.locator(".jp-Notebook .jp-Cell")
    run_cell(page, nb_cells.nth(0))
    expect(nb_cells.nth(0).locator(".jp-InputPrompt")).to_have_text(re.compile(r"\[\d+\]:"), timeout=TIMEOUT)
    page.wait_for_timeout(1000)  # the page settles after the first run
    session = None
    if profile:
        session = context.new_cdp_session(page)
        session.send("Profiler.enable")
        session.send("Profiler.setSamplingInterval", {"interval": 200})
        session.send("Profiler.start")
    tracing = None
    if trace:
        tracing = context.new_cdp_session(page)
        tracing.send("Tracing.start", {"categories": TRACE_CATEGORIES, "transferMode": "ReturnAsStream"})
    run_cell(page, nb_cells.nth(1))
    page.wait_for_function("() => window.__vroGridShown !== null", timeout=TIMEOUT, polling=50)
    cpu = session.send("Profiler.stop")["profile"] if session else None
    parts = long_task_parts(trace_events(tracing), profile=cpu) if tracing else None
    if cpu:
        # for Chromium's DevTools (Performance panel: load profile)
        out = ROOT / "benchmarks" / "results"
        out.mkdir(parents=True, exist_ok=True)
        (out / f"bench_browser_{app}_{index}.cpuprofile").write_text(json.dumps(cpu))
    start, end, tasks = page.evaluate("() => [window.__vroShiftEnter, window.__vroGridShown, window.__vroLongTasks]")
    page.close()
    if tasks is None:
        raise SystemExit("this browser reports no long tasks (PerformanceObserver 'longtask')")
    during = [t["duration"] for t in tasks if t["start"] + t["duration"] > start and t["start"] < end]
    return {
        "app": app,
        "seconds": (end - start) / 1000,
        "max_ms": max(during, default=0.0),
        "count": len(during),
        "total_ms": sum(during),
        "tasks_ms": [round(d) for d in during],
        "profile": self_times(cpu) if cpu else None,
        "stacks": heavy_stacks(cpu) if cpu else None,
        "inclusive": inclusive_times(cpu) if cpu else None,
        "trace": parts,
    }


def longtasks_main(args):
    tmp = Path(tempfile.mkdtemp(prefix="vro-bench-longtasks-"))
    extra_env = {}
    if args.labextension:
        # this build of the extension instead of the one of the source tree
        share = tmp / "share-other" / "jupyter"
        (share / "labextensions").mkdir(parents=True)
        (share / "labextensions" / "vireolib").symlink_to(Path(args.labextension).resolve(), target_is_directory=True)
        extra_env["JUPYTER_PATH"] = str(share)
    cores = sorted(os.sched_getaffinity(0))
    load_before = os.getloadavg()
    lab = browser.start_lab(tmp, extra_env=extra_env)
    results = []
    try:
        with sync_playwright() as playwright:
            context = browser.launch_chromium(playwright, tmp / "profile")
            for app in ("lab", "notebook"):
                measure_longtasks(context, lab, app, 0)  # warm up: kernel start, extension load, imports
                for i in range(args.repeat):
                    result = measure_longtasks(context, lab, app, i + 1, profile=args.profile, trace=args.trace)
                    result["load"] = os.getloadavg()[0]
                    results.append(result)
                    print(
                        f"{app:>8} run {i + 1}: longest {result['max_ms']:6.0f} ms, {result['count']:2d} tasks, "
                        f"total {result['total_ms']:6.0f} ms, grid after {result['seconds']:5.2f} s "
                        f"(load {result['load']:.2f}) {result['tasks_ms']}",
                        flush=True,
                    )
                    if result["profile"]:
                        for function, ms in result["profile"]:
                            print(f"    {ms:8.1f} ms  {function}")
                        for stack, ms in result["stacks"]:
                            print(f"    {ms:8.1f} ms  {stack}")
                        for function, ms in result["inclusive"]:
                            print(f"    {ms:8.1f} ms  in and under {function}")
                    for length, cpu_ms, parts in result["trace"] or []:
                        print(f"  task {length:.0f} ms ({cpu_ms:.0f} ms on the CPU):\n      "
                              + "\n      ".join(f"{ms:5.0f}  {name}" for name, ms in parts))
            context.close()
    finally:
        browser.stop_lab(lab)
    print(f"cores {cores}, load average before {load_before[0]:.2f} / {load_before[1]:.2f} / {load_before[2]:.2f}, "
          f"after {os.getloadavg()[0]:.2f}; extension: {args.labextension or 'source tree'}")
    print(f"{'app':>8} | {'max long task ms':>16} | {'count':>5} | {'total ms':>8}  (medians of {args.repeat})")
    summary = []
    for app in ("lab", "notebook"):
        runs = [r for r in results if r["app"] == app]
        row = {
            "app": app,
            "max_ms": statistics.median(r["max_ms"] for r in runs),
            "worst_max_ms": max(r["max_ms"] for r in runs),
            "count": statistics.median(r["count"] for r in runs),
            "total_ms": statistics.median(r["total_ms"] for r in runs),
        }
        summary.append(row)
        print(f"{app:>8} | {row['max_ms']:>16.0f} | {row['count']:>5.0f} | {row['total_ms']:>8.0f}  (worst longest {row['worst_max_ms']:.0f} ms)")
    out = ROOT / "benchmarks" / "results"
    out.mkdir(parents=True, exist_ok=True)
    (out / "bench_browser_longtasks.json").write_text(json.dumps(
        {"cores": cores, "load_before": load_before, "labextension": args.labextension, "runs": results, "summary": summary},
        indent=2))
    if any(row["max_ms"] > LONGTASK_LIMIT_MS for row in summary):
        raise SystemExit(f"a main-thread task of the page took more than {LONGTASK_LIMIT_MS} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--longtasks", action="store_true", help="the page's long tasks while the interface appears")
    parser.add_argument("--labextension", help="with --longtasks: a build of the extension to use")
    parser.add_argument("--profile", action="store_true", help="with --longtasks: where the main thread's time went")
    parser.add_argument("--trace", action="store_true", help="with --longtasks: what each long task did (CDP tracing)")
    args = parser.parse_args()
    if args.longtasks:
        longtasks_main(args)
        return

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
