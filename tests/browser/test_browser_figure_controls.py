"""Every control that changes a figure after it is drawn redraws it in a real
page: each control is moved in Chromium (JupyterLab and Notebook 7) and the
figure is read back from what plotly.js draws (heatmap shape, bars, ranges,
traces)."""
import re

import pytest
from playwright.sync_api import TimeoutError as PlaywrightTimeout
from playwright.sync_api import expect

from test_browser_figure_sizes import choose_for_property
from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors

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
    errors = vireolib_errors(page)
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
# bins in view up to where the last of them ends
HISTOGRAM = """e => {
    const [low, high] = e._fullLayout.xaxis.range;
    const all = e.calcdata[0];
    const width = all[1].p - all[0].p;
    const bins = all.filter(bin => bin.p - width / 2 < high && bin.p + width / 2 > low);
    const round = v => Math.round(v * 1000) / 1000;
    return {range: [round(low), round(high)], width: round(width),
            end: bins[bins.length - 1].p + width / 2, rows: bins.reduce((rows, bin) => rows + bin.s, 0)};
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
    # the rows drawn: those within the limits, the upper one included
    rows_within = lambda low, high: int(values.between(low, high).sum())  # noqa: E731
    cell = views["histogram"]
    figure = shown_figure(cell)
    first = drawn_histogram(figure, lambda h: h["rows"] == len(values))
    assert first["range"][0] == values.min() and first["rows"] == len(values)

    # a typed bin width
    type_number(cell, "Bin width:", 10)
    histogram = drawn_histogram(figure, lambda h: h["width"] == 10)
    assert histogram["width"] == 10 and histogram["rows"] == len(values), histogram

    # the bin-width slider (at its largest width now) dragged to its smallest
    handle = cell.locator(".widget-hslider:visible .noUi-handle").first
    cell.page.wait_for_function(
        "e => e.getAttribute('aria-valuenow') === e.getAttribute('aria-valuemax')",
        arg=handle.element_handle(), timeout=TIMEOUT)
    cell.page.wait_for_timeout(500)  # the handle glides to its place
    # dragged in the middle of the window (the status bar covers its bottom)
    handle.evaluate("e => e.scrollIntoView({block: 'center'})")
    handle = handle.bounding_box()
    track = cell.locator(".widget-hslider:visible .noUi-base").first.bounding_box()
    y = handle["y"] + handle["height"] / 2
    cell.page.mouse.move(handle["x"] + handle["width"] / 2, y)
    cell.page.mouse.down()
    cell.page.mouse.move(track["x"] - 20, y, steps=5)
    cell.page.mouse.up()
    expect(cell.locator(".widget-inline-hbox:visible", has=cell.page.locator("label:text-is('Bin width:')"))
           .locator("input").first).not_to_have_value("10", timeout=TIMEOUT)
    width = number_in(cell, "Bin width:")
    histogram = drawn_histogram(figure, lambda h: h["width"] == round(width, 3))
    assert histogram["width"] == round(width, 3) and histogram["rows"] == len(values), (width, histogram)

    # typed limits
    type_number(cell, "Min:", 10)
    drawn_histogram(figure, lambda h: h["range"][0] == 10)
    type_number(cell, "Max:", 30)
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == 10 and h["range"][1] < values.max())
    width = number_in(cell, "Bin width:")  # chosen anew for the limits
    assert histogram["range"][0] == 10 and 30 <= histogram["range"][1] <= 30 + width, histogram
    assert histogram["rows"] == rows_within(10, 30), histogram

    # a zoom dragged over the middle of the figure takes the dragged range
    drag = cell.locator(".vireolib-figure:visible .nsewdrag").first
    drag.evaluate("e => e.scrollIntoView({block: 'center'})")
    box = drag.bounding_box()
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
    width = number_in(cell, "Bin width:")
    assert histogram["range"][0] == low and high <= histogram["range"][1] <= high + width, (low, high, histogram)
    assert histogram["rows"] == rows_within(low, high), (low, high, histogram)

    # undo the zoom: the typed limits again; reset: the whole column
    cell.locator("button:visible", has_text="Undo zoom").click()
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == 10)
    width = number_in(cell, "Bin width:")
    assert histogram["range"][0] == 10 and 30 <= histogram["range"][1] <= 30 + width, histogram
    assert histogram["rows"] == rows_within(10, 30), histogram
    cell.locator("button:visible", has_text="Reset zoom").click()
    histogram = drawn_histogram(figure, lambda h: h["range"][0] == values.min())
    assert histogram["range"][0] == values.min() and histogram["rows"] == len(values), histogram


def test_the_pair_dropdowns_draw_the_chosen_pair(views):
    cell = views["pair-dropdowns"]
    assert drawn(shown_figure(cell), AXIS_TITLES, ["total_bill", "tip"]) == ["total_bill", "tip"]
    cell.locator("select:visible").nth(1).select_option(label="size")
    figure = cell.locator(".vireolib-figure:visible", has=cell.page.locator(".g-ytitle", has_text="size"))
    expect(figure).to_have_count(1, timeout=TIMEOUT)
    assert drawn(shown_figure(cell), AXIS_TITLES, ["total_bill", "size"]) == ["total_bill", "size"]
    cell.locator("select:visible").nth(0).select_option(label="tip")
    figure = cell.locator(".vireolib-figure:visible", has=cell.page.locator(".g-xtitle", has_text="tip"))
    expect(figure).to_have_count(1, timeout=TIMEOUT)
    assert drawn(shown_figure(cell), AXIS_TITLES, ["tip", "size"]) == ["tip", "size"]


def test_the_columns_chosen_for_a_heatmap_are_drawn(views):
    cell = views["correlations"]
    assert drawn(shown_figure(cell), HEATMAP_SHAPE, [100, 100]) == [100, 100]
    cell.locator("select[multiple]:visible").first.select_option(label=["c3", "c50", "c104"])
    cell.locator("button:visible", has_text="Show").first.click()
    figure = shown_figure(cell)
    assert drawn(figure, HEATMAP_SHAPE, [3, 3]) == [3, 3]
    labels = "e => [e.calcdata[0][0].x.length ? e._fullLayout.xaxis._categories : null]"
    assert drawn(figure, labels, [["c3", "c50", "c104"]]) == [["c3", "c50", "c104"]]


def test_each_datetime_column_over_time_draws_its_line(views):
    cell = views["over-time"]
    figures = cell.locator(".vireolib-figure:visible")
    expect(figures).to_have_count(0)
    for shown, column in enumerate(["daily", "hourly"], start=1):
        cell.locator("button:visible", has_text=f"show {column}").click()
        expect(figures).to_have_count(shown, timeout=TIMEOUT)
        expect(figures.nth(shown - 1).locator(".main-svg").first).to_be_attached(timeout=TIMEOUT)
        figure = figures.nth(shown - 1)
        assert drawn(figure, AXIS_TITLES, [column, "tip"]) == [column, "tip"]
        assert drawn(figure, TRACE_LENGTHS, [244]) == [244]


def test_the_plot_creator_redraws_its_figure_for_each_choice(views):
    cell = views["plot-creator"]
    ui = cell.locator(".vireolib-ui").first
    ui.locator("button:visible", has_text="Create plot").click()
    expect(ui.locator(".vireolib-tab-active")).to_contain_text("Plot creator", timeout=TIMEOUT)
    choose_for_property(ui, "Figure type", "Scatter plot")
    choose_for_property(ui, "xAxis", "total_bill")
    choose_for_property(ui, "yAxis", "tip")
    figure = shown_figure(ui)
    assert drawn(figure, AXIS_TITLES, ["total_bill", "tip"]) == ["total_bill", "tip"]
    assert drawn(figure, TRACE_LENGTHS, [244]) == [244]
    choose_for_property(ui, "yAxis", "size")
    assert drawn(shown_figure(ui), AXIS_TITLES, ["total_bill", "size"]) == ["total_bill", "size"]
    choose_for_property(ui, "Figure type", "Histogram")
    histogram = "e => [e._fullData[0].type, e._fullLayout.xaxis.title.text]"
    assert drawn(shown_figure(ui), histogram, ["histogram", "total_bill"]) == ["histogram", "total_bill"]
