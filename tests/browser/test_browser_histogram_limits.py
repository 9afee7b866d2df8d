"""A column's histogram in a real page (JupyterLab and Notebook 7): the bars
plotly.js draws hold exactly the values within Min and Max after each control
(typed limits and bin width, the slider, a drag zoom, undo, reset), and the
histogram with its controls lies whole within its box in a narrow window with
the notebook's side panel open."""
import plotly.express as px
import pytest
from playwright.sync_api import expect

from test_browser_figure_controls import number_in, shown_figure, type_number
from test_browser_figure_sizes import MIN_PLOT_AREA, open_side_panel, settle
from test_browser_ui import TIMEOUT, open_notebook, vireolib_errors
from vro_testing import a_share

SETUP = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import plotly.express as px\n"
    "import vireolib as vro\n"
    "gap = px.data.gapminder()\n"
    "# more than 100,000 values: the histogram is a static image\n"
    "many = pd.DataFrame({'v': np.random.default_rng(0).normal(size=120_000)})"
)
LIFE_EXPECTANCY = px.data.gapminder()["lifeExp"]

# the histogram drawn: its x range, its bins and every bar that holds values
# (left edge, rows)
DRAWN = """e => {
    const bins = e._fullData[0].xbins;
    const round = v => Math.round(v * 1e6) / 1e6;
    return {range: e._fullLayout.xaxis.range.map(round), start: round(bins.start), size: round(bins.size),
            bars: e.calcdata[0].filter(bar => bar.s > 0).map(bar => [round(bar.p - bins.size / 2), bar.s])};
}"""


def histogram_cell(browser_context, lab, name, app, cell_source='vro.plot(gap, "lifeExp")'):
    nb = open_notebook(browser_context, lab, f"{name}-{app}.ipynb", [SETUP, cell_source], app=app)
    errors = vireolib_errors(nb.page)
    nb.run(0)
    cell = nb.run(1)
    expect(cell.locator(".vireolib-histogram").first).to_be_visible(timeout=TIMEOUT)
    return nb.page, cell, errors


def limits_shown(cell):
    return number_in(cell, "Min:"), number_in(cell, "Max:"), number_in(cell, "Bin width:")


def drawn_within_limits(cell, figure, where):
    """Waits until the figure draws the limits and bin width that the inputs
    show; then every drawn row lies within them and every row within them is
    drawn. Returns the drawn histogram."""
    # (the inputs take the kernel's new values one after the other, and the
    # figure redraws after them: the checks hold once all have arrived)
    for _ in range(60):
        low, high, width = limits_shown(cell)
        drawn = figure.evaluate(DRAWN)
        within = int(LIFE_EXPECTANCY.between(low, high).sum())
        if sum(rows for _, rows in drawn["bars"]) == within and (where == "first drawing" or (
                drawn["start"] == low and abs(drawn["size"] - width) < 1e-9
                and high <= drawn["range"][1] <= high + width)):
            break
        figure.page.wait_for_timeout(500)
    assert sum(rows for _, rows in drawn["bars"]) == within, (where, low, high, drawn)
    if where == "first drawing":
        return drawn  # as first built, the bins start a bin width below Min
    assert (drawn["start"], drawn["size"]) == (low, width), (where, drawn)
    # no bar starts above Max; the x range reaches from Min to Max (or to the
    # end of the bin that starts on Max)
    assert all(low <= edge <= high for edge, _ in drawn["bars"]), (where, low, high, drawn)
    assert drawn["range"][0] == low and high <= drawn["range"][1] <= high + width, (where, drawn)
    return drawn


def drag_over(cell, figure, lower, upper):
    """Drags a zoom over the figure from x = lower to x = upper."""
    drag = cell.locator(".vireolib-figure:visible .nsewdrag").first
    drag.evaluate("e => e.scrollIntoView({block: 'center'})")
    box = drag.bounding_box()
    low, high = figure.evaluate("e => e._fullLayout.xaxis.range")
    x = lambda value: box["x"] + (value - low) / (high - low) * box["width"]  # noqa: E731
    y = box["y"] + box["height"] / 2
    cell.page.mouse.move(x(lower), y)
    cell.page.mouse.down()
    cell.page.mouse.move((x(lower) + x(upper)) / 2, y, steps=5)
    cell.page.mouse.move(x(upper), y, steps=5)
    cell.page.mouse.up()


def input_of(cell, label):
    return cell.locator(".widget-inline-hbox:visible", has=cell.page.locator(f"label:text-is('{label}')")).locator(
        "input").first


@pytest.mark.parametrize("app", ["lab", "notebook"])
def test_the_drawn_bars_hold_the_values_within_min_and_max(browser_context, lab, shots, app):
    page, cell, errors = histogram_cell(browser_context, lab, "histogram-limits", app)
    figure = shown_figure(cell)
    drawn_within_limits(cell, figure, "first drawing")

    type_number(cell, "Min:", 40)
    drawn_within_limits(cell, figure, "Min 40")
    type_number(cell, "Max:", 70)
    drawn_within_limits(cell, figure, "Max 70")
    type_number(cell, "Bin width:", 5)
    drawn = drawn_within_limits(cell, figure, "bin width 5")
    # the bin that starts on Max holds only the rows on Max
    assert drawn["bars"][-1] == [70, int((LIFE_EXPECTANCY == 70).sum())], drawn
    shots(page, f"histogram-limits-{app}-40-70")

    drag_over(cell, figure, 41, 59)
    expect(input_of(cell, "Max:")).not_to_have_value("70", timeout=TIMEOUT)
    assert limits_shown(cell)[:2] == (41, 59)
    drawn_within_limits(cell, figure, "zoom 41 to 59")
    shots(page, f"histogram-limits-{app}-zoom")

    # the slider dragged to its smallest width
    handle = cell.locator(".widget-hslider:visible .noUi-handle").first
    handle.evaluate("e => e.scrollIntoView({block: 'center'})")
    before = limits_shown(cell)[2]
    box = handle.bounding_box()
    track = cell.locator(".widget-hslider:visible .noUi-base").first.bounding_box()
    y = box["y"] + box["height"] / 2
    page.mouse.move(box["x"] + box["width"] / 2, y)
    page.mouse.down()
    page.mouse.move(track["x"] - 20, y, steps=5)
    page.mouse.up()
    expect(input_of(cell, "Bin width:")).not_to_have_value(str(before).removesuffix(".0"), timeout=TIMEOUT)
    drawn_within_limits(cell, figure, "slider")

    cell.locator("button:visible", has_text="Undo zoom").click()
    expect(input_of(cell, "Max:")).to_have_value("70", timeout=TIMEOUT)
    drawn_within_limits(cell, figure, "undo")
    cell.locator("button:visible", has_text="Reset zoom").click()
    expect(input_of(cell, "Max:")).not_to_have_value("70", timeout=TIMEOUT)
    drawn = drawn_within_limits(cell, figure, "reset")
    assert sum(rows for _, rows in drawn["bars"]) == len(LIFE_EXPECTANCY)
    assert errors == []
    page.close()


# the parts of the histogram view that do not lie whole within the room the
# page gives them: cut by a box around them that hides what lies beyond its
# edge, or beyond the output area or the window; and the texts cut within
# their own boxes (a label, a number in an input)
CUT = """h => {
    const output = h.closest('.jp-OutputArea-output') || h.closest('.jp-Cell');
    const room = output.getBoundingClientRect();
    const cut = e => {
        const box = e.getBoundingClientRect();
        if (box.left < room.left - 1 || box.right > room.right + 1 || box.right > window.innerWidth) return true;
        for (let a = e.parentElement; a && a !== output; a = a.parentElement) {
            const edge = a.getBoundingClientRect();
            const overflow = getComputedStyle(a).overflowX;
            if (overflow !== 'visible' && (edge.left > box.left + 1 || edge.right < box.right - 1)) return true;
        }
        return false;
    };
    const name = e => (e.closest('.widget-inline-hbox')?.querySelector('label')?.textContent
        || e.getAttribute('class') || e.tagName).trim();
    const parts = [
        ...h.querySelectorAll('.main-svg, .widget-output img'),
        ...[...h.querySelectorAll('input, button, .widget-label, .widget-slider .slider')]
            .filter(e => e.offsetParent !== null),
    ];
    return [
        ...parts.filter(cut).map(e => `${name(e)} cut: ${Math.round(e.getBoundingClientRect().right)} px`
            + ` beyond the room up to ${Math.round(room.right)} px`),
        ...[...h.querySelectorAll('input[type=number], input[type=text], .widget-label')]
            .filter(e => e.offsetParent !== null && e.scrollWidth > e.clientWidth + 1)
            .map(e => `${name(e)} text cut: ${e.clientWidth} px of ${e.scrollWidth} px`),
    ];
}"""

PLOT_AREA = "e => [e._fullLayout.xaxis._length, e._fullLayout.yaxis._length].map(Math.round)"


@pytest.mark.parametrize("app", ["lab", "notebook"])
@pytest.mark.parametrize("kind", ["figure", "image"])
def test_the_histogram_and_its_controls_fit_a_narrow_box(browser_context, lab, shots, app, kind):
    view = {"figure": 'vro.plot(gap, "lifeExp")', "image": 'vro.column_summary(many, "v")'}[kind]
    page, cell, errors = histogram_cell(browser_context, lab, f"histogram-fits-{kind}", app, view)
    page.set_viewport_size({"width": 900, "height": 800})
    open_side_panel(page, app)
    histogram = cell.locator(".vireolib-histogram").first
    histogram.evaluate("e => e.scrollIntoView()")
    settle(cell)
    page.wait_for_timeout(500)
    if kind == "image":
        expect(histogram.locator(".widget-output img").first).to_be_visible(timeout=TIMEOUT)
    shots(page, f"histogram-fits-{kind}-{app}-narrow")
    # the view's box is narrower than the figure's own width
    assert histogram.bounding_box()["width"] < 500
    assert histogram.evaluate(CUT) == []
    if kind == "figure":
        area = shown_figure(cell).evaluate(PLOT_AREA)
        assert min(area) >= MIN_PLOT_AREA, area
    # a number typed into the limits is read back whole
    typed = {"figure": "40.125", "image": "-1.125"}[kind]
    type_number(cell, "Min:", typed)
    expect(input_of(cell, "Min:")).to_have_value(typed, timeout=TIMEOUT)
    assert histogram.evaluate(CUT) == []
    assert errors == []
    page.close()


# Min typed, then Max `delay` milliseconds later: each Enter sends its limit
# at once
TYPE_BOTH = """async (e, [low, high, delay]) => {
    const input = label => [...e.querySelectorAll('.widget-inline-hbox')]
        .find(box => box.offsetParent !== null && box.querySelector('label')?.textContent === label)
        .querySelector('input');
    const type = (label, value) => {
        const field = input(label);
        field.value = String(value);
        field.dispatchEvent(new Event('input', {bubbles: true}));
        field.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', keyCode: 13, bubbles: true}));
        field.dispatchEvent(new Event('change', {bubbles: true}));
    };
    type('Min:', low);
    await new Promise(done => setTimeout(done, delay));
    type('Max:', high);
}"""


@pytest.mark.shares
def test_limits_typed_milliseconds_apart_end_on_the_later_ones(browser_context, lab, shots):
    """The figure's updates for the first of two limits typed within
    milliseconds can come back after the second: the view ends on the limits
    typed last, and Undo zoom goes back to those typed before them."""
    page, cell, errors = histogram_cell(browser_context, lab, "histogram-quick-limits", "lab")
    figure = shown_figure(cell)
    drawn_within_limits(cell, figure, "first drawing")
    histogram = cell.locator(".vireolib-histogram").first
    typed = [(40 + i % 4 * 5 + i // 4, 70 + i % 4 * 5 + i // 4) for i in range(20)]
    delays = [0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 0, 2, 5, 10, 15, 20]
    # (half of the races in each environment, all in the long tests)
    typed, delays = zip(*a_share(zip(typed, delays)))
    for (low, high), delay in zip(typed, delays):
        histogram.evaluate(TYPE_BOTH, [low, high, delay])
        page.wait_for_timeout(1000)
        drawn_within_limits(cell, figure, f"typed {low} and {high}")
        assert limits_shown(cell)[:2] == (low, high)
    shots(page, "histogram-quick-limits")
    cell.locator("button:visible", has_text="Undo zoom").click()
    # (each typed limit is a step of the zoom history: back to the last Min
    # with the Max before it)
    expect(input_of(cell, "Max:")).to_have_value(str(typed[-2][1]), timeout=TIMEOUT)
    assert limits_shown(cell)[:2] == (typed[-1][0], typed[-2][1])
    assert errors == []
    page.close()


# the bars drawn with some height that lie, at least in part, within the
# plot's width
BARS_IN_VIEW = """e => [...e.querySelectorAll('.bars .point path')].map(path => path.getBBox())
    .filter(box => box.height > 0 && box.x < e._fullLayout.xaxis._length && box.x + box.width > 0).length"""


def test_values_a_few_float_steps_apart_are_all_drawn(browser_context, lab, shots):
    """0.3, 0.1 + 0.2 and 0.7 - 0.4: the bars hold every row, also with Min
    typed, and lie within the x range."""
    cell_source = "vro.plot(pd.DataFrame({'a': [0.3, 0.1 + 0.2, 0.7 - 0.4, 0.3]}), 'a')"
    page, cell, errors = histogram_cell(browser_context, lab, "histogram-float-steps", "lab", cell_source)
    figure = shown_figure(cell)
    for typed, rows in [(None, 4), (0.3, 3)]:  # (0.7 - 0.4 lies below 0.3)
        if typed is not None:
            type_number(cell, "Min:", typed)
        for _ in range(40):
            drawn = figure.evaluate(DRAWN)
            if sum(count for _, count in drawn["bars"]) == rows and (typed is None or drawn["start"] == typed):
                break
            page.wait_for_timeout(500)
        assert sum(count for _, count in drawn["bars"]) == rows, (typed, drawn)
        assert figure.evaluate(BARS_IN_VIEW) == len(drawn["bars"]), (typed, drawn)
        figure.evaluate("e => e.scrollIntoView()")
        shots(page, f"histogram-float-steps-{rows}-rows")
    assert errors == []
    page.close()
