"""The plot creator through a sequence of choices, the background worker on
(as in a notebook): a scatter plot of two columns, its colour and marker
symbol, then a scatter matrix of a frame of 24 columns by one of them, and
back. Each choice is a widget set as the browser sets it (a property added
and its column chosen ask for the figure once each).

It prints, as the mean of the runs (the worker's turns fall where the
thread scheduler lets them): the CPU time of the whole sequence (every
thread of this process: the choices, the code written for each, the
figures plotly draws and the figure widgets built on the worker), how many
figures plotly drew and how many figure widgets were built, once with the
choices made one after another without waiting (a quick user) and once
waiting for each figure before the next choice.

Run:  PYTHONPATH=. python benchmarks/bench_plot_creator.py [--repeat 5]
"""
import argparse
import time
import warnings

import numpy as np
import pandas as pd

import vireolib._environment as env
from vireolib.framekeeper import Framekeeper
from vireolib.helper import wait_for_asynchronous_calls
from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pc

COLUMNS = 24


def make_frame():
    rng = np.random.default_rng(0)
    df = pd.DataFrame({f"value {k}": rng.random(200) for k in range(COLUMNS - 1)})
    df["kind"] = rng.choice(["u", "v", "w"], 200)
    return df


def property_of(creator, cls):
    if not any(type(config) is cls for config in creator.configs):
        creator.config_got_selected(cls)
    return next(config for config in creator.configs if type(config) is cls)


def choices(creator):
    """Each choice of the sequence, as a function that makes it."""
    def choose(cls, value, widget="singleselect"):
        return lambda: setattr(getattr(property_of(creator, cls), widget), "value", value)

    return [
        choose(cr.XAxis, "value 0"), choose(cr.YAxisWithSingleColumn, "value 1"), choose(cr.Color, "value 2"),
        choose(cr.MarkShape, "kind"), lambda: creator.set_figure_type("Scatter matrix"),
        choose(cr.Color, "kind"), lambda: creator.set_figure_type("Scatter plot"), choose(cr.XAxis, "value 3"),
    ]


def run(df, wait_each):
    """(CPU seconds, figures drawn, widgets built) of the sequence on a new plot creator."""
    creator = pc.PlotCreator(framekeeper=Framekeeper(df, symbols={"df": df}, df_name="df"))
    creator.render()
    wait_for_asynchronous_calls()
    counts = {"drawn": 0, "built": 0}
    exec_code, figure_widget = cr.exec_code, cr.FigureWidget

    def draw(**kwargs):
        counts["drawn"] += 1
        return exec_code(**kwargs)

    def build(figure):
        counts["built"] += 1
        return figure_widget(figure)

    cr.exec_code, cr.FigureWidget = draw, build
    try:
        start = time.process_time()
        for choice in choices(creator):
            choice()
            if wait_each:
                wait_for_asynchronous_calls()
        wait_for_asynchronous_calls()
        spent = time.process_time() - start
    finally:
        cr.exec_code, cr.FigureWidget = exec_code, figure_widget
    (shown,) = creator.result_renderer.result_outlet.children
    assert isinstance(shown, figure_widget), shown
    creator.result_renderer.close()
    return spent, counts["drawn"], counts["built"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    warnings.simplefilter("ignore")
    env.DEACTIVATE_ASYNC_CALLS = False
    df = make_frame()
    run(df, True)  # imports, templates and validators, once
    for label, wait_each in (("choices one after another", False), ("waiting for each figure", True)):
        runs = [run(df, wait_each) for _ in range(args.repeat)]
        spent, drawn, built = (sum(values) / len(runs) for values in zip(*runs))
        print(f"{label:28} CPU {spent:6.2f} s   figures drawn {drawn:4.1f}   figure widgets built {built:4.1f}")


if __name__ == "__main__":
    main()
