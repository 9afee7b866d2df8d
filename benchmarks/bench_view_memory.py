"""Memory that views hold while open, and what they give back once closed.

Open views: resident memory before and after opening twelve views of a
10^6 x 20 frame, every tab of each looked at: a float frame (153 MB) and a
mixed frame (16 float columns, a float column with a tenth missing, a text
column, dates and a categorical column).

The views are four correlation matrices (`vro.correlations(df)`), four
column summaries (`vro.column_summary(df, label)`) and four pair views
(`vro.plot(df, x, y)`), built with the background worker on, as in a
notebook, drawn as they open, and kept open (held in a list) while the
memory is read. Each view is then looked at as a user would: every page of
every tab (or accordion) below it is selected, in turn, the pages that a
page brings along too (the summaries inside a pair view, say), and each one
drawn before the next is selected; two levels deep: a summary's tabs and
those of the pair view that its "Bivariate plots" shows, a pair view's tabs
and those of its columns' summaries (each page of a view opens views with
pages of their own, without end). A view takes the user's frame with
labels of its own without copying a column, and keeps what it shows, not
the column's rows or the per-row objects it computed them from: what the
twelve views add, every tab looked at, must stay within a quarter of the
frame. The float frame once with text labels ('c0', ...) and once with
pandas' default integer labels (0, 1, ...), then the mixed frame.

Closed views: rounds of "Explore DataFrame" in the mixed frame's interface
(`create_dataframe_ui`, what `vro.show(df)` shows): each round opens the
view, looks at every tab of it, presses every button in it (a row of the
overview or a column's button opens that column's summary in a tab of its
own), looks at every tab of each summary so opened, then closes every tab
with the tab's close control. A closed tab lets go of all it made, so the
rounds leave the kernel flat: the script prints the widgets open and the
resident memory after each round, and checks that round three leaves no
more widgets than round one and that memory grows by at most 5 MB a round.

The script prints, per view, the resident memory (VmRSS) that the view
holds once drawn and what each of its pages adds when selected, then, per
frame, the resident memory with the frame alone, with the twelve views
open and once they are closed (`close()` on each), always after a collection and `malloc_trim(0)` (freed buffers of the
views' computations go back to the system, so each figure is what the views
hold), and checks the goal. Run it in a pandas 2 and a pandas 3 environment
for the figures of both.

Every button: in the mixed frame, a column summary of the column with
missing values against a target (`vro.column_summary(df, "gappy",
target="f0")`) and a pair view of the text column by a number
(`vro.plot(df, "text", "f1")`), every tab two levels deep looked at and
every button pressed ("show all value counts" of the ~900,000 distinct
values of the column, the Predictors against the target and each row's
"show details", the missing values, ...), both kept open: the script
prints what each page and button adds and checks that the two views keep
at most a quarter of the frame, and at most 36 MB (a quarter of the
frame's 145 MB of numbers and texts without the text column's objects).

Interfaces closed: in the mixed frame's interface as `vro.show(df)` gives it,
"Explore DataFrame" opened and every tab of it looked at, then `close()` on
the box: the widgets and resident memory before the interface was shown,
while shown and once closed. Error windows: a custom-code step that fails,
its error window closed as the user closes it, ten times. Cells run again:
a notebook cell that displays the frame (after `vro.enable()`), and a
`vro.show(df)` cell, each run twenty times in an IPython shell that names
the cell as JupyterLab does (`cellId` in the request's metadata). Each
leaves the kernel flat: the goal is no widget more after the last than
after the first (the script prints the figures and checks it).

Redraws: in the interface of 1,000 rows of the mixed frame, custom-code
steps (each opened from the search, executed, undone, redone, edited and
executed twice more; ten rounds once the undo limit's last steps, whose
forms an edit shows again, are there), and fifty rounds each of the plot
creator drawn anew, a property added and removed, its figure type switched
(line, bar, scatter), and the pivot table with its rows, values and
aggregation changed: the widgets open after each round must stay those
after the warm-up (the script prints the figures and checks it).

Run:  PYTHONPATH=. python benchmarks/bench_view_memory.py [--quick] [--quiet] [--rounds-only] [--buttons-only]
      [--interfaces-only] [--redraws-only]
      (--quick: 10^5 rows; --quiet: the totals only; --rounds-only: the closing rounds alone;
      --buttons-only: every button of the two views alone; --interfaces-only: the interfaces closed,
      the error windows and the cells run again alone; --redraws-only: the redraws alone)
"""
import gc
import sys
import types
from pathlib import Path

import numpy as np
import pandas as pd

import vireolib as vro
import vireolib._environment as environment
from vireolib.helper import return_free_memory_to_system, wait_for_asynchronous_calls

from _timing import resident_mb

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
# the tests' own ways of looking at a view, of pressing its buttons, and their mixed frame
from vro_testing import (custom_code_round, explore_and_close_every_tab, find_widgets,  # noqa: E402
                         look_at_every_tab, mixed_frame, press_every_button)


def _settled():
    wait_for_asynchronous_calls()
    gc.collect()
    return_free_memory_to_system()
    return resident_mb()


def measure(df, report=None):
    """(MB with the frame alone, MB with the twelve views open, every tab
    looked at, MB once they are closed); `report(view name, [(what, MB
    added), ...])` per view."""
    labels = list(df.columns)
    openers = [(f"correlations #{n + 1}", lambda: vro.correlations(df)) for n in range(4)]
    openers += [(f"column summary {label!r}", lambda label=label: vro.column_summary(df, label))
                for label in labels[:4]]
    openers += [(f"pair view {x!r} x {y!r}", lambda x=x, y=y: vro.plot(df, x, y))
                for x, y in zip(labels[4:8], labels[8:12])]
    before = _settled()
    views = []
    for name, open_view in openers:
        start = _settled()
        views.append(open_view())
        drawn = _settled()
        added = [("drawn", drawn - start)]
        last = [drawn]

        def on_page(names):
            now = _settled()
            added.append((" > ".join(names), now - last[0]))
            last[0] = now

        look_at_every_tab(views[-1], on_page)
        if report is not None:
            report(name, added)
    after = _settled()
    for view in views:
        view.close()
    del views
    return before, after, _settled()


def _print_view(name, added):
    total = sum(mb for _, mb in added)
    print(f"  {name:<32} keeps {total:+7.1f} MB")
    for what, mb in added:
        print(f"      {what:<56} {mb:+7.1f} MB")


def measure_closing(df, rounds=4):
    """Rounds of Explore in `df`'s interface; True when they leave the kernel flat."""
    from ipywidgets.widgets.widget import _instances

    from vireolib.wrangler import create_dataframe_ui

    start = _settled()
    section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
    shown = _settled()
    print(f"  interface shown: {len(_instances):,} widgets, {shown:8.1f} MB ({shown - start:+.1f} MB)")
    figures = []
    for number in range(1, rounds + 1):
        opened = explore_and_close_every_tab(section)
        mb = _settled()
        widgets = len(_instances)
        grown = mb - (figures[-1][1] if figures else shown)
        figures.append((widgets, mb))
        print(f"  round {number}: {opened} tabs opened and closed, {widgets:,} widgets open, "
              f"{mb:8.1f} MB ({grown:+.1f} MB)")
    widgets_kept = figures[2][0] - figures[0][0]
    per_round = (figures[-1][1] - figures[0][1]) / (len(figures) - 1)
    ok = widgets_kept <= 0 and per_round <= 5
    print(f"  round 3 leaves {widgets_kept:+,} widgets against round 1; memory {per_round:+.1f} MB a round "
          f"after round 1 (goal: no widget, at most 5 MB a round: {'ok' if ok else 'MISSED'})")
    return ok


def measure_every_button(df, report=None):
    """(MB with the frame alone, MB with the column summary of "gappy"
    against "f0" and the pair view of "text" by "f1" open, every tab two
    levels deep looked at and every button pressed); `report(what, MB
    added)` after each view is drawn, each page and each button."""
    openers = [("column summary 'gappy' against 'f0'", lambda: vro.column_summary(df, "gappy", target="f0")),
               ("pair view 'text' x 'f1'", lambda: vro.plot(df, "text", "f1"))]
    before = _settled()
    last = [before]

    def step(what):
        now = _settled()
        if report is not None:
            report(what, now - last[0])
        last[0] = now

    views = []
    for name, open_view in openers:
        views.append(open_view())
        step(f"{name}: drawn")
        look_at_every_tab(views[-1], lambda names, name=name: step(f"{name}: {' > '.join(names)}"))
        # (a button's description once pressed: "hide all value counts" is "show all value counts" pressed)
        press_every_button(views[-1], lambda button, name=name: step(f"{name}: button {button.description!r}"))
    after = _settled()
    for view in views:
        view.close()
    return before, after


def every_button(rows, quiet=False):
    """The two views of the mixed frame with every tab and button; True when
    they keep at most a quarter of the frame and at most 36 MB."""
    warm = mixed_frame(rows // 10)  # the modules, scikit-learn, the worker's heap
    measure_every_button(warm)
    del warm
    # and matplotlib, which only the static histogram of more values than the
    # warm-up's draws (a library loaded once, not what the views keep)
    import matplotlib.pyplot  # noqa: F401
    df = mixed_frame(rows)
    frame = df.memory_usage(deep=True).sum() / 2**20
    numbers = df.drop(columns="text").memory_usage().sum() / 2**20 + df["text"].memory_usage(deep=False) / 2**20

    def report(what, mb):
        if not quiet and abs(mb) >= 0.5:
            print(f"      {what:<72} {mb:+7.1f} MB")

    print(f"every button: frame {frame:.1f} MB ({numbers:.1f} MB without the text column's objects)")
    before, after = measure_every_button(df, report)
    kept = after - before
    goal = min(frame / 4, 36.0)
    ok = kept <= goal
    print(f"every button: resident {before:8.1f} -> {after:8.1f} MB, the two views keep {kept:+.1f} MB "
          f"({kept / frame:.0%} of the frame; goal at most {goal:.1f} MB: {'ok' if ok else 'MISSED'})")
    return ok



# ------------------------------------------------- interfaces, errors, cells ---
def _widgets():
    from ipywidgets.widgets.widget import _instances

    return len(_instances)


def measure_interface_close(df):
    """`close()` of `vro.show(df)`'s box with Explore opened; True when it
    gives back every widget."""
    from vireolib.setup.user_symbols import get_user_symbols

    def explored():
        box = vro.show(df)
        wait_for_asynchronous_calls()
        section = box.children[1]
        section.tab_windows[0].tab_viewable.explore_df_button.click()
        look_at_every_tab(section.tab_windows[-1].outlet)
        return box

    get_user_symbols()["df"] = df
    explored().close()  # (what a process makes once: the modules Explore imports, the placeholders of views)
    start, mb_start = _widgets(), _settled()
    box = explored()
    shown, mb_shown = _widgets(), _settled()
    box.close()
    del box
    closed, mb_closed = _widgets(), _settled()
    ok = closed <= start
    print(f"  close() with Explore open: {start:,} widgets / {mb_start:.1f} MB before, {shown:,} / {mb_shown:.1f} MB "
          f"shown, {closed:,} / {mb_closed:.1f} MB closed (goal: no widget left: {'ok' if ok else 'MISSED'})")
    return ok


def measure_error_windows(df, errors=10):
    """Failed steps, each error window closed; True when they leave no widget."""
    import types

    from vireolib.helper import windowry
    from vireolib.transformations import freeform
    from vireolib.wrangler import create_dataframe_ui

    pause, windowry.time = windowry.time, types.SimpleNamespace(sleep=lambda seconds: None)
    try:
        section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
        wrangler = section.tab_windows[0].tab_viewable
        error_modal = wrangler.side_window_outlet.__error_modal__
        form = freeform.Freeform(framekeeper=wrangler.framekeeper, parent_tabs=section)
        wrangler.display_transformation(form)
        figures = []
        for _ in range(errors):
            form.input_.value = "raise ValueError('no')"
            form.execute()
            wait_for_asynchronous_calls()
            close = find_widgets(error_modal, lambda w: "vireolib-close-button" in w._dom_classes)
            close[0].click()
            figures.append((_widgets(), _settled()))
        section.close()
    finally:
        windowry.time = pause
    ok = figures[-1][0] <= figures[0][0]
    print(f"  {errors} failed steps, error window closed: {figures[0][0]:,} -> {figures[-1][0]:,} widgets, "
          f"{figures[0][1]:.1f} -> {figures[-1][1]:.1f} MB (goal: flat: {'ok' if ok else 'MISSED'})")
    return ok


def measure_cells_run_again(df, runs=20):
    """Cells run again in a shell that names them as the front end does;
    True when they leave no widget."""
    import contextlib
    import io

    from IPython.core.displaypub import DisplayPublisher
    from IPython.core.interactiveshell import InteractiveShell

    class Kernel:
        cell = None

        def get_parent(self, channel=None):
            return {"header": {"msg_id": f"run-{self.cell}"}, "metadata": {"cellId": self.cell}}

    class FrontEnd(DisplayPublisher):
        def publish(self, *args, **kwargs):
            pass

    shell = InteractiveShell.instance()
    shell.display_pub = FrontEnd()
    shell.kernel = Kernel()
    shell.user_ns.update(vro=vro, df=df)
    ok = True
    for name, cell in [("a cell displaying the frame", "vro.enable()\ndf"), ("a vro.show(df) cell", "vro.show(df)")]:
        figures = []
        for _ in range(runs):
            shell.kernel.cell = name
            with contextlib.redirect_stdout(io.StringIO()):  # (the shell prints what the cell shows)
                shell.run_cell(cell).raise_error()
            figures.append((_widgets(), _settled()))
        flat = figures[-1][0] <= figures[0][0]
        ok = ok and flat
        print(f"  {name} run {runs} times: {figures[0][0]:,} -> {figures[-1][0]:,} widgets, "
              f"{figures[0][1]:.1f} -> {figures[-1][1]:.1f} MB (goal: flat: {'ok' if flat else 'MISSED'})")
        shell.kernel.cell = "another cell"
        shell.run_cell("vro.disable()")
    return ok


def _rounds(name, rounds, one_round, warm_up=1, cycle=1):
    """`one_round(number)` `rounds` times after `warm_up` rounds; True when
    the widgets open after each round that ends a cycle of choices (which
    repeat every `cycle` rounds) are as many as after the warm-up."""
    for number in range(warm_up):
        one_round(number)
    wait_for_asynchronous_calls()
    counts = [_widgets()]
    for number in range(warm_up, warm_up + rounds):
        one_round(number)
        wait_for_asynchronous_calls()
        counts.append(_widgets())
    ends = counts[::cycle]
    flat = set(ends) == {counts[0]}
    print(f"  {name}: {counts[0]:,} widgets after {warm_up} warm-up round(s), {ends[-1]:,} after "
          f"{(len(ends) - 1) * cycle} more (between {min(counts):,} and {max(counts):,} in the rounds; "
          f"goal: flat: {'ok' if flat else 'MISSED'})")
    return flat


def measure_redraws(df, rounds=50):
    """A frame's interface used for long: custom-code steps executed, undone,
    redone and edited, the plot creator and the pivot table drawn anew with
    every choice; the names of those that leave widgets behind."""
    import vireolib.views.quadrille as q
    from vireolib import config, views
    from vireolib.helper import windowry
    from vireolib.views import chartrig as cr
    from vireolib.views import plot_creator as pcm
    from vireolib.wrangler import create_dataframe_ui

    def interface():
        section = create_dataframe_ui(df, origin="vro.show", symbols={"df": df}, df_name="df")
        wait_for_asynchronous_calls()
        return section, section.tab_windows[0].tab_viewable

    def opened(cls):
        section, wrangler = interface()
        wrangler.search.value = [cls]
        wait_for_asynchronous_calls()
        return section.tab_windows[-1].tab_viewable

    section, wrangler = interface()

    def step(number):
        custom_code_round(wrangler, f"edited {number}", number, [1, 2])

    def configured(creator, cls, value):
        if not any(type(config) is cls for config in creator.configs):
            creator.config_got_selected(cls)
        next(config for config in creator.configs if type(config) is cls).singleselect.value = value
        creator.request_figure_update()

    creator = opened(pcm.PlotCreator)
    configured(creator, cr.XAxis, "f0")
    configured(creator, cr.YAxisWithSingleColumn, "f1")

    def redraw(number):
        configured(creator, cr.YAxisWithSingleColumn, ["f1", "f2"][number % 2])

    def add_and_remove(number):
        configured(creator, cr.Color, "kind")
        wait_for_asynchronous_calls()
        next(config for config in creator.configs if type(config) is cr.Color).delete_button.click()

    def switch_figure_type(number):
        creator.set_figure_type(["Line plot", "Bar chart", "Scatter plot"][number % 3])

    pivot = opened(views.Quadrille)
    for cls in (q.Rows, q.Values, q.AggFunc_AggregationFunction):
        pivot.config_search.value = cls
    rows, values, aggregation = pivot.config_items[:3]

    def pivot_choice(number):
        rows.columns_list.value = [["kind"], ["kind", "text"], ["text"]][number % 3]
        values.dropdown.value = ["f0", "gappy"][number % 2]
        aggregation.dropdown.value = ["sum", "mean", "count", "max"][number % 4]
        pivot.update_output()

    pause, windowry.time = windowry.time, types.SimpleNamespace(sleep=lambda seconds: None)
    try:
        undo_levels = config.get_option("global.undo_levels")
        failed = [name for name, flat in [
            # (the undo limit's last steps keep their forms, which an edit shows again)
            ("custom-code steps", _rounds("custom-code steps executed, undone, redone, edited", rounds // 5, step,
                                         warm_up=undo_levels + 1)),
            ("plot creator redraws", _rounds("plot creator, its figure drawn anew", rounds, redraw)),
            ("plot creator properties", _rounds("plot creator, a property added and removed", rounds,
                                                add_and_remove)),
            ("plot creator figure types", _rounds("plot creator, figure type switched (line, bar, scatter)",
                                                  rounds, switch_figure_type, warm_up=3, cycle=3)),
            ("pivot table", _rounds("pivot table, rows, values and aggregation changed", rounds, pivot_choice,
                                    warm_up=12, cycle=12)),
        ] if not flat]
    finally:
        windowry.time = pause
    return failed


def measure_interfaces(df):
    """The three measures above; the names of those that miss their goal."""
    print("interfaces: close(), error windows closed, cells run again (mixed frame)")
    return [name for name, measure_one in [("interface close", measure_interface_close),
                                           ("error windows", measure_error_windows),
                                           ("cells run again", measure_cells_run_again)] if not measure_one(df)]


def main(quick=False, quiet=False, rounds_only=False, buttons_only=False, interfaces_only=False, redraws_only=False):
    environment.DEACTIVATE_ASYNC_CALLS = False
    rows = 100_000 if quick else 1_000_000
    rng = np.random.default_rng(0)
    failed = []
    print(f"pandas {pd.__version__}, {rows:,} rows x 20 columns")
    if buttons_only:
        if not every_button(rows, quiet):
            raise SystemExit("the goal is missed with every button")
        return
    if redraws_only:
        print("redraws: a frame's interface used for long (1,000 rows of the mixed frame; widgets open)")
        failed = measure_redraws(mixed_frame(1000))
        if failed:
            raise SystemExit(f"the goal is missed with {', '.join(failed)}")
        return
    if interfaces_only:
        failed = measure_interfaces(mixed_frame(rows))
        if failed:
            raise SystemExit(f"the goal is missed with {', '.join(failed)}")
        return
    if not rounds_only:
        # warm up: the modules, plotly's figure classes, matplotlib (the
        # static histogram of more than 10^5 values), scikit-learn (the
        # scores), the worker's thread, and the C heap of that thread: once
        # the worker has freed a buffer of a few MB, glibc raises its
        # thresholds and keeps up to 64 MB of freed memory in the thread's
        # heap for the next computations, which malloc_trim does not hand
        # back (it trims the main heap's top only); a frame of the measured
        # size takes it there before the measurement, so the figures are
        # what the views hold, not that once per process slack (with
        # MALLOC_MMAP_THRESHOLD_=131072, which keeps glibc's thresholds
        # fixed, the first frame measures the same)
        measure(pd.DataFrame(rng.normal(size=(rows, 20))))
        frames = [("text labels", lambda: pd.DataFrame(rng.normal(size=(rows, 20)),
                                                      columns=[f"c{i}" for i in range(20)])),
                  ("default integer labels", lambda: pd.DataFrame(rng.normal(size=(rows, 20)))),
                  ("mixed columns", lambda: mixed_frame(rows))]
        for name, make in frames:
            df = make()
            frame = df.memory_usage(deep=True).sum() / 2**20
            print(f"{name}:")
            before, after, closed = measure(df, report=None if quiet else _print_view)
            added = after - before
            ok = added <= frame / 4
            failed += [] if ok else [name]
            print(f"{name:<24} frame {frame:7.1f} MB   resident {before:8.1f} -> {after:8.1f} MB   "
                  f"twelve views add {added:+8.1f} MB   (goal at most {frame / 4:.1f} MB: {'ok' if ok else 'MISSED'}); "
                  f"closed, {closed - before:+.1f} MB")
            del df
    if not rounds_only and not every_button(rows, quiet):
        failed.append("every button")
    print("closing: rounds of Explore DataFrame in the mixed frame's interface, opened, worked and closed")
    if not measure_closing(mixed_frame(rows)):
        failed.append("closing rounds")
    failed += measure_interfaces(mixed_frame(rows))
    print("redraws: a frame's interface used for long (1,000 rows of the mixed frame; widgets open)")
    failed += measure_redraws(mixed_frame(1000))
    if failed:
        raise SystemExit(f"the goal is missed with {', '.join(failed)}")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv, quiet="--quiet" in sys.argv, rounds_only="--rounds-only" in sys.argv,
         buttons_only="--buttons-only" in sys.argv, interfaces_only="--interfaces-only" in sys.argv,
         redraws_only="--redraws-only" in sys.argv)
