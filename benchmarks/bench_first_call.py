"""The first exploration call of a session, each figure in a fresh kernel.

For each case a new IPython kernel (this interpreter's, started with
jupyter_client) builds a frame of --rows rows, imports vireolib and then runs
the case's first call in a cell of its own. Printed per case:
  - held: how long the call (and the display of what it returns) holds the
    cell;
  - content: from the call until the view's content is complete (the
    background worker has finished);
  - heavy: which of statsmodels, seaborn, kaleido, scikit-learn, matplotlib,
    scipy, nbformat the session has loaded by then.
The glimpse's and the column summary's second call are timed too (held).

Goals: held under 0.1 s for each case, a glimpse's content of 1,000 rows under
1 s, and no heavy library for the import, `vro.show`, a glimpse and a text
column's summary.

Run:  python benchmarks/bench_first_call.py [--rows 1000] [--repeat 3]
"""
import argparse
import json
import queue
import statistics
import subprocess
import sys

from jupyter_client.manager import start_new_kernel

SETUP = """
import warnings
warnings.filterwarnings("ignore", message=r"\\s*pyarrow", category=DeprecationWarning)
import json, sys, time
import numpy as np
import pandas as pd
_rng = np.random.default_rng(0)
df = pd.DataFrame({{"price": _rng.normal(100, 15, {rows}), "carat": _rng.random({rows}),
                   "cut": np.array(["Ideal", "Premium", "Good", "Fair"], dtype=object)[_rng.integers(0, 4, {rows})],
                   "count": _rng.integers(0, 50, {rows})}})
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
"""

CASES = {
    "import vireolib": "None",
    "vro.show(df)": "vro.show(df)",
    "vro.glimpse(df)": "vro.glimpse(df)",
    "text column summary": "vro.column_summary(df, 'cut')",
    "numeric column summary": "vro.column_summary(df, 'price')",
    "vro.plot(df, 'price', target='carat')": "vro.plot(df, 'price', target='carat')",
    "Explore DataFrame click": None,  # below
}

EXPLORE_SETUP = """
from vireolib.wrangler import create_dataframe_ui
_ui = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
display(_ui)
wait_for_asynchronous_calls()
"""

TIMED = """
_start = time.perf_counter()
_shown = {call}
display(_shown)
_held = time.perf_counter() - _start
"""

REPORT = """
wait_for_asynchronous_calls()
_content = time.perf_counter() - _start
_start = time.perf_counter()
{second}
_second = time.perf_counter() - _start
wait_for_asynchronous_calls()
_heavy = sorted({{n.split(".")[0] for n in sys.modules}} & {{"statsmodels", "seaborn", "kaleido", "sklearn",
                                                            "matplotlib", "scipy", "nbformat"}})
print("RESULT" + json.dumps({{"held": _held, "content": _content, "second": _second, "heavy": _heavy}}))
"""


def run_cell(client, code, timeout=300):
    """Run `code`; the text it prints. Fails on an error of the cell."""
    msg_id = client.execute(code, store_history=False)
    printed = []
    while True:
        msg = client.get_iopub_msg(timeout=timeout)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        kind, content = msg["msg_type"], msg["content"]
        if kind == "stream":
            printed.append(content["text"])
        elif kind == "error":
            raise RuntimeError("\n".join(content["traceback"]))
        elif kind == "status" and content["execution_state"] == "idle":
            return "".join(printed)


def one_session(case, rows):
    manager, client = start_new_kernel(kernel_name="python3", stderr=subprocess.DEVNULL)
    try:
        run_cell(client, SETUP.format(rows=rows))
        if case == "Explore DataFrame click":
            run_cell(client, EXPLORE_SETUP)
            call = "_ui.tab_windows[0].tab_viewable.explore_df_button.click()"
            second = "pass"
        else:
            call = CASES[case]
            second = call if case in ("vro.glimpse(df)", "text column summary") else "pass"
        run_cell(client, TIMED.format(call=call))
        printed = run_cell(client, REPORT.format(second=second))
        line = next(l for l in printed.splitlines() if l.startswith("RESULT"))
        return json.loads(line[len("RESULT"):])
    finally:
        client.stop_channels()
        manager.shutdown_kernel(now=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--case", action="append", help="run only these cases (names as printed)")
    args = parser.parse_args()
    print(f"python {sys.version.split()[0]}, {args.rows:,} rows, median of {args.repeat} fresh kernels")
    print(f"{'case':40} {'held s':>8} {'content s':>10} {'2nd held s':>11}  heavy libraries loaded")
    for case in args.case or CASES:
        results = [one_session(case, args.rows) for _ in range(args.repeat)]
        held = statistics.median(r["held"] for r in results)
        content = statistics.median(r["content"] for r in results)
        second = statistics.median(r["second"] for r in results)
        heavy = sorted(set().union(*(r["heavy"] for r in results)))
        print(f"{case:40} {held:8.3f} {content:10.3f} {second:11.4f}  {', '.join(heavy) or '-'}")


if __name__ == "__main__":
    main()
