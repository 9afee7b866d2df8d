"""The grid's scrollbars in a real page: their thumbs drag the grid, and a press
on them is never taken for a click on a column header."""

import pytest
from playwright.sync_api import expect

from test_browser_ui import SETUP, TIMEOUT, open_notebook, side_window, vireolib_errors, wait_rows_drawn  # noqa: E402

WIDE = "wide = pd.DataFrame({f'column_{k}': np.arange(5000) * k for k in range(30)})\nvro.show(wide)"
MILLION = "tall = pd.DataFrame({f'column_{k}': np.arange(1_000_000) * k for k in range(8)})\nvro.show(tall)"


def open_grid_at(context, lab, name, code, app, width):
    """A notebook shown at this page width whose grid shows `code`'s frame."""
    nb = open_notebook(context, lab, name, [SETUP, code], app=app)
    nb.page.set_viewport_size({"width": width, "height": 1000})
    nb.run(0)
    nb.run(1)
    grid = nb.page.locator(".vireolib-grid").first
    wait_rows_drawn(grid)
    grid.scroll_into_view_if_needed()
    return nb, grid


def thumb(grid, orientation):
    return grid.locator(f".lm-ScrollBar[data-orientation='{orientation}'] .lm-ScrollBar-thumb").first


def viewport_box(grid):
    return grid.locator(".lm-DataGrid-viewport").first.bounding_box()


def drag(page, box, dx, dy):
    """Press the middle of a box, move by (dx, dy) and let go."""
    x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
    page.mouse.move(x, y)
    page.mouse.down()
    page.mouse.move(x + dx, y + dy, steps=8)
    page.mouse.up()


def drawn_row(grid, row, column):
    """The row number and the text of one cell as the grid draws them."""
    return grid.evaluate("(e, [r, c]) => [e.vroIndexText(r), e.vroCellText(r, c).text]", [row, column])


# half of them in each environment (every width in both applications in the
# long tests)
@pytest.mark.shares("cases")
@pytest.mark.parametrize("width, app", [(1400, "lab"), (1000, "lab"), (1000, "notebook"), (1400, "notebook"),
                                        (1920, "notebook"), (1920, "lab")])
def test_scrollbar_thumbs_drag_and_only_a_seen_header_opens_its_form(browser_context, lab, shots, app, width):
    nb, grid = open_grid_at(browser_context, lab, f"scrollbars-{app}-{width}.ipynb", WIDE, app, width)
    page = nb.page
    errors = vireolib_errors(page)
    window = side_window(page)
    view = viewport_box(grid)
    vertical = thumb(grid, "vertical")
    start = vertical.bounding_box()
    # the thumb starts beside the header rows, right of the columns in view
    assert start["x"] >= view["x"] + view["width"] - 1
    assert start["y"] < view["y"] + 2 * 22

    # pressing the thumb where it is opens nothing
    page.mouse.click(start["x"] + start["width"] / 2, start["y"] + start["height"] / 2)
    # dragging it half way down shows rows half way down the frame
    track = grid.locator(".lm-ScrollBar[data-orientation='vertical'] .lm-ScrollBar-track").first.bounding_box()
    drag(page, start, 0, (track["height"] - start["height"]) / 2)
    first, last = wait_rows_drawn(grid, first_at_least=1000)
    assert 1000 <= first < last <= 4999
    assert drawn_row(grid, first, 3) == [str(first), str(first * 3)]
    assert vertical.bounding_box()["y"] > start["y"] + 20
    # the rows came after the press was handled: it opened no form
    expect(window).to_be_hidden()
    expect(window).not_to_contain_text("Change data type")
    shots(page, f"scrollbars-{app}-{width}-01-dragged-down")

    # the last column lies out of view until the horizontal thumb is dragged to the end
    last_column = 29
    header_x = grid.evaluate("(e, c) => e.vroCellCenter('column-header', 1, c).x", last_column)
    assert header_x > view["x"] + view["width"]
    horizontal = thumb(grid, "horizontal")
    drag(page, horizontal.bounding_box(), view["width"], 0)
    page.wait_for_function(
        "([e, c, right]) => e.vroCellCenter('column-header', 1, c).x < right",
        arg=[grid.element_handle(), last_column, view["x"] + view["width"]],
        timeout=TIMEOUT,
    )
    assert drawn_row(grid, first, last_column) == [str(first), str(first * last_column)]
    expect(window).to_be_hidden()

    # a click on a header in view opens the form of that column
    point = grid.evaluate("(e, c) => e.vroCellCenter('column-header', 1, c)", last_column)
    page.mouse.click(point["x"], point["y"])
    expect(window).to_be_visible(timeout=TIMEOUT)
    expect(window).to_contain_text("Change data type")
    expect(window).to_contain_text(f"'column_{last_column}'")
    shots(page, f"scrollbars-{app}-{width}-02-header-clicked")
    assert errors == []
    page.close()


@pytest.mark.parametrize("app, width", [("lab", 1000), ("notebook", 900), ("lab", 1920)])
def test_the_vertical_thumb_drags_to_the_last_of_a_million_rows(browser_context, lab, shots, app, width):
    nb, grid = open_grid_at(browser_context, lab, f"scrollbars-million-{app}-{width}.ipynb", MILLION, app, width)
    page = nb.page
    vertical = thumb(grid, "vertical")
    box = vertical.bounding_box()
    assert box["height"] >= 8  # a thumb that can be taken hold of
    track = grid.locator(".lm-ScrollBar[data-orientation='vertical'] .lm-ScrollBar-track").first.bounding_box()
    drag(page, box, 0, track["height"] + 100)  # let go below the end of the track
    first, last = wait_rows_drawn(grid, first_at_least=999_000)
    assert last == 999_999
    assert drawn_row(grid, last, 7) == ["999999", str(999_999 * 7)]
    thumb_end = vertical.bounding_box()
    assert abs(thumb_end["y"] + thumb_end["height"] - (track["y"] + track["height"])) <= 2
    expect(side_window(page)).to_be_hidden()
    shots(page, f"scrollbars-million-{app}-{width}-dragged-to-end")
    page.close()
