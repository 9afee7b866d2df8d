"""Memory held by the history: resident memory after 20 steps on a ~100 MB frame.

The interface of a frame is built as `vro.show` builds it, and 20 "To Float"
steps (the data-type form's preset) run one after another on the background
thread, as in a notebook. With the default undo limit the history holds the
frames of the last limit + 1 steps and the initial frame; every older step
frame must be freed. The script prints the resident memory (VmRSS) before the
frame, with the frame, and after each few steps, and checks that what the
frame and the steps add stays below (limit + 3) x frame size.

The check is on the resident memory as it is (VmRSS). Column buffers of a
few MB come from glibc's heaps once a freed larger buffer raised its mmap
threshold, and each step runs on a thread of its own with a heap of its own:
once a step has freed a frame released by the undo limit, its free pages go
back to the system, or glibc would keep the buffers of freed frames in the
process. For
comparison the script also prints the figure after one more `malloc_trim(0)`,
what the process really uses.

Run:  python benchmarks/bench_undo_memory.py [--quick]
      (--quick: a ~10 MB frame and 10 steps)
"""
import gc
import sys
import time

import numpy as np
import pandas as pd

import vireolib._environment as env
from vireolib.config import get_option
from vireolib.helper import return_free_memory_to_system, windowry
from vireolib.transformations.kindshift import ToFloatTransformer
from vireolib.wrangler import create_dataframe_ui


def resident_mb():
    """Resident memory of this process in MB (Linux: /proc/self/status)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("VmRSS not found")


def wait_for_guarded_actions(timeout=600):
    deadline = time.monotonic() + timeout
    while windowry._running_actions:
        if time.monotonic() > deadline:
            raise RuntimeError("a step did not end")
        time.sleep(0.01)


def main():
    quick = "--quick" in sys.argv
    rows, steps = (125_000, 10) if quick else (1_250_000, 20)
    env.DEACTIVATE_ASYNC_CALLS = False  # steps on the background thread, as in a notebook
    limit = get_option("global.undo_levels")

    gc.collect()
    before = resident_mb()
    df = pd.DataFrame({f"c{i}": np.arange(rows, dtype="int64") for i in range(10)})
    frame_mb = df.memory_usage(deep=True).sum() / 2**20
    ui = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    wrangler = ui.tab_windows[0].tab_viewable
    print(f"frame {frame_mb:.1f} MB, undo limit {limit}, {steps} 'To Float' steps")
    print(f"  resident before the frame {before:8.1f} MB")
    print(f"  with the frame shown      {resident_mb():8.1f} MB")

    for step in range(1, steps + 1):
        form = ToFloatTransformer(framekeeper=wrangler.framekeeper, parent_tabs=ui, column=f"c{step % 10}")
        wrangler.display_transformation(form)
        form.execute()
        wait_for_guarded_actions()
        del form
        if step % 5 == 0:
            gc.collect()
            print(f"  after {step:2d} steps            {resident_mb():8.1f} MB"
                  f"   (+{resident_mb() - before:7.1f} MB)")

    assert len(wrangler.framekeeper.transformations) == steps
    gc.collect()
    bound = (limit + 3) * frame_mb
    added = resident_mb() - before
    verdict = "ok" if added < bound else "EXCEEDED"
    print(f"added by the frame and its steps        {added:8.1f} MB = {added / frame_mb:5.2f} x frame"
          f"   bound (limit + 3) x frame = {bound:8.1f} MB   {verdict}")
    return_free_memory_to_system()
    in_use = resident_mb() - before
    print(f"the same once glibc returned free pages {in_use:8.1f} MB = {in_use / frame_mb:5.2f} x frame")
    return 0 if added < bound else 1


if __name__ == "__main__":
    sys.exit(main())
