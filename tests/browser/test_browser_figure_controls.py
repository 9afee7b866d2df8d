"""Every control that changes a figure after it is drawn redraws it in a real
page: each control is moved in Chromium (JupyterLab and Notebook 7) and the
figure is read back from what plotly.js draws (heatmap shape, bars, ranges,
traces)."""
import re

import pytest
from playwright.sync_api import TimeoutError as PlaywrightTimeout
from playwright.sync_api import expect

from test_browser_figure_sizes import choose_for_property
from test_browser_ui import TIMEOUT, open_notebook

SETUP = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import plotly.express as px\n"
    "import vireolib as vro\n"
    "from vireolib.ovalis import __modules__ as pair_plots\n"
    "df = px.data.tips()\n"
    "# more numeric columns than a correlation heatmap shows at once\n"
    "wide = pd.DataFrame(np.random.default_rng(0).normal(size=(60, 105)), columns=[f'c{i}' for i in range(105)])\n"
    "timed = df.assign(daily=pd.date_range('2024-01-01', periods=len(df), freq='D'),\n"
    "                  hourly=pd.date_range('2024-01-01', periods=len(df), freq='h'))"
)

# one cell per view; the tests find their view's output by its name
VIEWS = {
    "numbers": 'vro.plot(df, "total_bill", "tip")',
    "number-and-two-classes": 'vro.plot(df, "total_bill", "sex")',
    "number-and-few-classes": 'pair_plots.numeric_to_cat10_augplot(df, "total_bill", "day")',
    "two-classes-and-number": 'pair_plots.cat2_to_numeric_augplot(df, "sex", "tip", same_y_axis=True)',
    "histogram": 'vro.column_summary(df, "total_bill")',
    "pair-dropdowns": 'vro.bivariate_plot(df, "total_bill", "tip")',
    "correlations": "vro.correlations(wide)",
    "over-time": 'vro.over_time(timed, "tip")',
    "plot-creator": "vro.show(df)",
}

# what plotly.js draws of a figure (the figure's element is plotly's graph div)
HEATMAP_SHAPE = "e => { const z = e.calcdata[0][0].z; return [z.length, z[0].length]; }"
BARS_PER_TRACE = "e => e.calcdata.map(trace => trace.length)"
X_RANGE = "e => e._fullLayout.xaxis.range.map(v => Math.round(v * 1000) / 1000)"
TRACE_LENGTHS = "e => e._fullData.map(trace => trace._length)"
AXIS_TITLES = "e => [e._fullLayout.xaxis.title.text, e._fullLayout.yaxis.title.text]"


class Views:
    """One notebook of every view in the app; a view's cell is run when a
    test first asks for it, so that it is the cell in view."""

    def __init__(self, nb):
        self.nb = nb
        self.cells = {}

    def __getitem__(self, name):
        if name not in self.cells:
            cell = self.nb.run(1 + list(VIEWS).index(name))
            expect(cell.locator(".vireolib-embeddable, .vireolib-ui").first).to_be_visible(timeout=TIMEOUT)
            self.cells[name] = cell
        return self.cells[name]


@pytest.fixture(scope="module", params=["lab", "notebook"])
def views(request, browser_context, lab):
    app = request.param
    nb = open_notebook(browser_context, lab, f"figure-controls-{app}.ipynb", [SETUP, *VIEWS.values()], app=app)
    page = nb.page
    errors = []
    page.on("pageerror", lambda error: errors.append(str(error)))
    nb.run(0)
    yield Views(nb)
    assert errors == []
    page.close()


def drawn(figure, reader, expected, timeout=20_000):
    """What `reader` reads of the figure drawn, once it reads `expected` (or
    the timeout passed)."""
    try:
        figure.page.wait_for_function(
            f"""([e, expected]) => {{
                try {{ return JSON.stringify(({reader})(e)) === JSON.stringify(expected); }}
                catch (error) {{ return false; }}
            }}""",
            arg=[figure.element_handle(timeout=TIMEOUT), expected],
            timeout=timeout,
        )
    except PlaywrightTimeout:
        pass
    return figure.evaluate(reader)


def shown_figure(cell):
    """The one figure of the cell in view, once plotly.js has drawn it."""
    figure = cell.locator(".vireolib-figure:visible")
    expect(figure).to_have_count(1, timeout=TIMEOUT)
    expect(figure.locator(".main-svg").first).to_be_attached(timeout=TIMEOUT)
    return figure


def open_tab(cell, title):
    cell.evaluate("e => e.scrollIntoView()")
    cell.locator(".lm-TabBar-tab:visible", has_text=re.compile(rf"^\s*{re.escape(title)}\s*$")).first.click()


def move_slider(cell, orientation, value):
    """Types `value` into the readout of the slider in view (as a user does
    who clicks the number beside it)."""
    readout = cell.locator(f".widget-{orientation[0]}slider:visible .widget-readout").first
    readout.click()
    readout.press("Control+A")
    readout.press_sequentially(str(value))
    readout.press("Enter")


def type_number(cell, label, value):
    box = cell.locator(".widget-inline-hbox:visible", has=cell.page.locator(f"label:text-is('{label}')"))
    field = box.locator("input").first
    field.fill(str(value))
    field.press("Enter")


@pytest.mark.parametrize("tab", ["Density plot", "Predictive Power Plot"])
def test_both_bin_sliders_of_a_numeric_pair_redraw_the_heatmap_and_its_margins(views, tab):
    cell = views["numbers"]
    open_tab(cell, tab)
    figure = shown_figure(cell)
    assert drawn(figure, HEATMAP_SHAPE, [10, 10]) == [10, 10]
    # the vertical slider bins the y column: rows of the heatmap, bars at the right
    move_slider(cell, "vertical", 5)
    assert drawn(figure, HEATMAP_SHAPE, [5, 10]) == [5, 10]
    assert drawn(figure, BARS_PER_TRACE, [1, 10, 5]) == [1, 10, 5]
    move_slider(cell, "horizontal", 5)
    assert drawn(figure, HEATMAP_SHAPE, [5, 5]) == [5, 5]
    assert drawn(figure, BARS_PER_TRACE, [1, 5, 5]) == [1, 5, 5]
    move_slider(cell, "horizontal", 20)
    assert drawn(figure, HEATMAP_SHAPE, [5, 20]) == [5, 20]


ROWS = "trace => trace.reduce((rows, bin) => rows + bin.s, 0)"


@pytest.mark.parametrize("name, orientation, bins_and_rows", [
    # the count histogram of every value (the share histograms of the classes
    # take the same bins, drawn where a class has values)
    ("number-and-two-classes", "horizontal", f"e => [e.calcdata[2].length, ({ROWS})(e.calcdata[2])]"),
    # heatmap columns and the count bars above them
    ("number-and-few-classes", "horizontal",
     f"e => [e.calcdata[0][0].z[0].length, e.calcdata[1].length, e.calcdata[1].reduce((n, bar) => n + bar.s, 0)]"),
    # the histograms of the two classes, side by side
    ("two-classes-and-number", "vertical",
     f"e => [Math.max(e.calcdata[0].length, e.calcdata[1].length), ({ROWS})(e.calcdata[0]) + ({ROWS})(e.calcdata[1])]"),
])
def test_the_bin_slider_of_a_number_split_by_classes_redraws_its_bins(views, name, orientation, bins_and_rows):
    cell = views[name]
    if name == "number-and-two-classes":
        open_tab(cell, "Predictive Power Plot")
    figure = shown_figure(cell)
    # the bins the slider sets, and every row of the frame in them
    rows = 244
    start = figure.evaluate(bins_and_rows)
    assert start == [*[10] * (len(start) - 1), rows]
    for n in (4, 25, 37):
        move_slider(cell, orientation, n)
        expected = [*[n] * (len(start) - 1), rows]
        assert drawn(figure, bins_and_rows, expected) == expected


# the histogram drawn: its x range, the width of its bins, and the rows in the
# bins within that range
HISTOGRAM = """e => {
    const [low, high] = e._fullLayout.xaxis.range;
    const bins = e.calcdata[0];
    const width = bins.length > 1 ? bins[1].p - bins[0].p : null;
    const round = v => Math.round(v * 1000) / 1000;
    return {range: [round(low), round(high)], width: round(width),
            rows: bins.filter(bin => bin.p >= low && bin.p <= high).reduce((rows, bin) => rows + bin.s, 0)};
}"""


def number_in(cell, label):
    box = cell.locator(".widget-inline-hbox:visible", has=cell.page.locator(f"label:text-is('{label}')"))
    return float(box.locator("input").first.input_value())


def drawn_histogram(figure, check):
    """The histogram drawn, once `check(histogram)` holds of it (or 20 s passed)."""
    deadline = 40
    for _ in range(deadline):
        histogram = figure.evaluate(HISTOGRAM)
        if check(histogram):
            break
        figure.page.wait_for_timeout(500)
    return histogram


def test_bins_limits_and_zoom_of_a_column_histogram_redraw_it(views):
    import plotly.express as px

    values = px.data.tips()["total_bill"]
    # the rows in the bins drawn, from the lower limit up to the end of the
    # bin that holds the upper one
    rows_within = lambda low, high: int(((values >= low) & (values < high)).sum())  # noqa: E731
    cell = views["histogram"]
    figure = shown_figure(cell)
    first = drawn_histogram(figure, lambda h: h["rows"] == len(values))
    assert first["range"][0] == values.min() and first["rows"] == len(values)

    # a typed bin width
    type_number(cell, "Bin width:", 10)
    histogram = drawn_histogram(figure, lambda h: h["width"] == 10)
    assert histogram["width"] == 10 and histogram["rows"] == len(values), histogram

    # the bin-width slider (at its largest width now), one step to the left
    cell.locator(".widget-hslider:visible .noUi-handle").first.focus()
    cell.page.keyboard.press("ArrowLeft")
    expect(cell.locator(".widget-inline-hbox:visible", has=cell.page.locator("label:text-is('Bin width:')"))
           .locator("input").first).not_to_have_value("10", timeout=TIMEOUT)
    width = number_in(cell, "Bin width:")
    histogram = drawn_histogram(figure, lambda h: h["width"] == round(width, 3))
    assert histogram["width"] == round(width, 3) and histogram["rows"] == len(values), (width, histogram)

    # typed limits
    type_number(cell, "Min:", 10)
    drawn_histogram(figure, lambda h: h["range"][0] == 10)
    type_number(cell, "Max:", 30)
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == 10)
    assert histogram["range"][0] == 10 and 30 <= histogram["range"][1] <= 30 + width, histogram
    assert histogram["rows"] == rows_within(*histogram["range"])
    typed = histogram

    # a zoom dragged over the middle of the figure takes the dragged range
    box = cell.locator(".vireolib-figure:visible .nsewdrag").first.bounding_box()
    y = box["y"] + box["height"] / 2
    cell.page.mouse.move(box["x"] + box["width"] * 0.25, y)
    cell.page.mouse.down()
    cell.page.mouse.move(box["x"] + box["width"] * 0.5, y, steps=5)
    cell.page.mouse.move(box["x"] + box["width"] * 0.75, y, steps=5)
    cell.page.mouse.up()
    expect(cell.locator(".widget-inline-hbox:visible", has=cell.page.locator("label:text-is('Min:')"))
           .locator("input").first).not_to_have_value("10", timeout=TIMEOUT)
    low, high = number_in(cell, "Min:"), number_in(cell, "Max:")
    assert 10 < low < high < 30
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == low)
    assert histogram["range"][0] == low and high <= histogram["range"][1] <= high + width, (low, high, histogram)
    assert histogram["rows"] == rows_within(*histogram["range"])

    # undo the zoom: the typed limits again; reset: the whole column
    cell.locator("button:visible", has_text="Undo zoom").click()
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == 10)
    assert histogram == typed
    cell.locator("button:visible", has_text="Reset zoom").click()
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == values.min())
    assert histogram["range"][0] == values.min() and histogram["rows"] == len(values), histogram
