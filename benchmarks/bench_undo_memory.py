"""Memory held by the history: resident memory after 10 and 20 steps on a ~100 MB frame.

The interface of a frame is built as `vro.show` builds it, and 20 "To Float"
steps (the data-type form's preset, one column each) run one after another on
the background thread, as in a notebook, with the undo limit 5. The history
holds the frames of the last limit + 1 steps and the initial frame, and every
older step frame must be freed; the frames share the columns that the steps
between them left alone, so what they hold beyond the frame itself is the
columns that the steps made. The script prints the resident memory (VmRSS)
before the frame, with the frame shown, and after each few steps, and checks
that what the steps add stays at most 2 x the frame after 10 steps and after
20.

The check is on the resident memory as it is (VmRSS). Column buffers of a
few MB come from glibc's heaps once a freed larger buffer raised its mmap
threshold, and each step runs on a thread of its own with a heap of its own:
once a step has freed a frame released by the undo limit, its free pages go
back to the system, or glibc would keep the buffers of freed frames in the
process. For
comparison the script also prints the figure after one more `malloc_trim(0)`,
what the process really uses.

The same with custom code (--custom): the steps are `df['cN'] = df['cN'] + 1`
typed into "Custom code", each replacing one column.

The goal holds where pandas shares by copy-on-write (pandas 3, or pandas 2
with it switched on: --copy-on-write). Without it (pandas 2 by default) every
frame of the history holds columns of its own, as pandas 2's own operations
give them, so that a write of the user's into one of them reaches no other:
there the script prints what the history holds, with no goal. Run it in a
pandas 2 and a pandas 3 environment for the figures of both.

Run:  python benchmarks/bench_undo_memory.py [--quick] [--custom] [--copy-on-write]
      (--quick: a ~10 MB frame and 10 steps)
"""
import gc
import sys
import time

import numpy as np
import pandas as pd

import vireolib._environment as env
from vireolib.config import set_option
from vireolib.helper import return_free_memory_to_system, windowry
from vireolib.transformations.freeform import Freeform
from vireolib.transformations.kindshift import ToFloatTransformer
from vireolib.wrangler import create_dataframe_ui

from _timing import resident_mb


def wait_for_guarded_actions(timeout=600):
    deadline = time.monotonic() + timeout
    while windowry._running_actions:
        if time.monotonic() > deadline:
            raise RuntimeError("a step did not end")
        time.sleep(0.01)


def main():
    quick = "--quick" in sys.argv
    custom = "--custom" in sys.argv
    if "--copy-on-write" in sys.argv:
        pd.set_option("mode.copy_on_write", True)
    copy_on_write = int(pd.__version__.split(".")[0]) >= 3 or pd.get_option("mode.copy_on_write") is True
    rows, steps = (125_000, 10) if quick else (1_250_000, 20)
    env.DEACTIVATE_ASYNC_CALLS = False  # steps on the background thread, as in a notebook
    limit = 5
    set_option("global.undo_levels", limit)

    gc.collect()
    before = resident_mb()
    df = pd.DataFrame({f"c{i}": np.arange(rows, dtype="int64") for i in range(10)})
    frame_mb = df.memory_usage(deep=True).sum() / 2**20
    ui = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    wrangler = ui.tab_windows[0].tab_viewable
    kind = "custom code 'df[c] = df[c] + 1'" if custom else "'To Float'"
    print(f"pandas {pd.__version__}, copy-on-write {'on' if copy_on_write else 'off'}")
    print(f"frame {frame_mb:.1f} MB, undo limit {limit}, {steps} {kind} steps")
    print(f"  resident before the frame {before:8.1f} MB")
    shown = resident_mb()
    print(f"  with the frame shown      {shown:8.1f} MB")
    added_by_steps = {}

    for step in range(1, steps + 1):
        if custom:
            form = Freeform(framekeeper=wrangler.framekeeper, parent_tabs=ui)
            form.input_.value = f"df['c{step % 10}'] = df['c{step % 10}'] + 1"
        else:
            form = ToFloatTransformer(framekeeper=wrangler.framekeeper, parent_tabs=ui, column=f"c{step % 10}")
        wrangler.display_transformation(form)
        form.execute()
        wait_for_guarded_actions()
        del form
        if step % 5 == 0:
            gc.collect()
            now = resident_mb()
            added_by_steps[step] = now - shown
            print(f"  after {step:2d} steps            {now:8.1f} MB   (+{now - before:7.1f} MB; the steps "
                  f"+{now - shown:7.1f} MB = {(now - shown) / frame_mb:5.2f} x frame)")

    assert len(wrangler.framekeeper.transformations) == steps
    gc.collect()
    bound = 2 * frame_mb
    checked = [n for n in (10, 20) if n in added_by_steps]
    ok = all(added_by_steps[n] <= bound for n in checked)
    for n in checked:
        goal = (f"goal <= 2 x frame: {'ok' if added_by_steps[n] <= bound else 'MISSED'}" if copy_on_write
                else "(no copy-on-write: each frame holds its own columns; no goal)")
        print(f"added by {n} steps                  {added_by_steps[n]:8.1f} MB = "
              f"{added_by_steps[n] / frame_mb:5.2f} x frame   {goal}")
    if not copy_on_write:
        ok = True
    added = resident_mb() - before
    print(f"added by the frame and its steps        {added:8.1f} MB = {added / frame_mb:5.2f} x frame")
    return_free_memory_to_system()
    in_use = resident_mb() - before
    print(f"the same once glibc returned free pages {in_use:8.1f} MB = {in_use / frame_mb:5.2f} x frame")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
