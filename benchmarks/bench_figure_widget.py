"""The figure widget of a whole plotly figure, as the plot creator shows the
figure its code draws at every redraw.

For a few plotly express figures it prints the time plotly express takes to
draw the figure (the user's code, the floor of a redraw) and the time the
figure widget takes to be built from it (best of the runs, CPU time of this
thread).

Run:  python benchmarks/bench_figure_widget.py [--repeat 20]
"""
import argparse
import time
import warnings

import pandas as pd
import plotly.express as px

from vireolib.widgets.figure import FigureWidget

from _timing import best

FRAME = pd.DataFrame({"x": [1, 2, 3, 4], "y": [2, 1, 2, 1], "z": [1.0, 3.0, 2.0, 4.0], "kind": list("uvwu")})
FIGURES = {
    "scatter plot, coloured": lambda: px.scatter(FRAME, x="x", y="y", color="kind"),
    "line plot of two columns": lambda: px.line(FRAME, x="x", y=["y", "z"]),
    "3D scatter plot, dark theme": lambda: px.scatter_3d(FRAME, x="x", y="y", z="z", template="plotly_dark"),
    "pie chart": lambda: px.pie(FRAME, values="z", names="kind"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=20)
    args = parser.parse_args()
    warnings.simplefilter("ignore")
    FigureWidget(FIGURES["scatter plot, coloured"]())  # imports and the default template, once
    for name, draw in FIGURES.items():
        figure = draw()
        drawn = best(draw, args.repeat, time.thread_time)
        built = best(lambda: FigureWidget(figure), args.repeat, time.thread_time)
        print(f"{name:30} plotly express {drawn * 1e3:6.1f} ms   figure widget {built * 1e3:6.1f} ms")


if __name__ == "__main__":
    main()
