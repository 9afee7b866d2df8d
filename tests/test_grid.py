"""The grid widget (ipylattice) and the wrangler's grid services (vireolib.grid), headless."""
import json
import math

import numpy as np
import pandas as pd
import pytest

import ipylattice
from column_kinds import ARROW_KINDS
import vireolib
from vireolib.grid import VireoGrid, show_grid
from vro_testing import short_id


@pytest.fixture
def frame():
    return pd.DataFrame(
        {
            "name": ["a", "<b>bold</b>", None, "d"],
            "n": np.array([1, 2, 3, 4], dtype="int64"),
            "x": [0.5, np.nan, np.inf, -np.inf],
            "when": pd.to_datetime(["2024-01-01", None, "2024-03-01", "2024-04-01"]),
        },
        index=pd.Index([10, 11, 12, 13], name="id"),
    )


def browser(grid, content, raw=False):
    """Deliver a custom message as if the browser side had sent it; return what
    the kernel sent back, float columns read from their buffers as the browser
    reads them (or, with `raw`, each record with its buffers)."""
    sent = []
    grid.send = lambda record, buffers=None: sent.append((record, list(buffers or [])))
    grid._handle_custom_msg(content, None)
    # whatever goes to the browser must be strict JSON
    for record, _buffers in sent:
        json.dumps(record, allow_nan=False)
    return sent if raw else [_read_buffers(record, buffers) for record, buffers in sent]


def _unpack(cells, buffers, count):
    """A packed column of a rows message, read as the browser reads it."""
    if isinstance(cells, str):  # texts joined by commas, nothing for a missing value
        return [t or None for t in cells.split(ipylattice._grid.TEXT_SEPARATOR)] if count else []
    if not isinstance(cells, dict):
        return cells
    if "from" in cells:
        return list(range(cells["from"], cells["from"] + count))
    if "separator" in cells:
        return cells["text"].split(cells["separator"])
    text, width = bytes(buffers[cells["buffer"]]).decode("ascii"), cells["width"]
    assert len(text) == width * count
    return [text[k:k + width].strip() or None for k in range(0, len(text), width)]


def _read_buffers(record, buffers):
    record = dict(record)
    columns = record["columns"] = list(record.get("columns", []))
    binary = record.pop("binary", [])
    for column, buffer in zip(binary, buffers, strict=False):
        values = np.frombuffer(buffer, dtype="<f8").tolist()
        columns[column] = [None if math.isnan(v) else ipylattice.cell_to_json(v) for v in values]
    if "index" in record:
        count = record["end"] - record["start"]
        record["index"] = _unpack(record["index"], buffers, count)
        record["columns"] = [_unpack(cells, buffers, count) for cells in columns]
        record["texts"] = [_unpack(texts, buffers, count) for texts in record["texts"]]
    return record


def test_widget_names_are_in_the_vireolib_module(frame):
    grid = show_grid()
    assert isinstance(grid, VireoGrid) and isinstance(grid, ipylattice.LatticeGrid)
    state = grid.get_state()
    assert (state["_model_name"], state["_view_name"]) == ("VroGridModel", "VroGridView")
    assert state["_model_module"] == state["_view_module"] == "vireolib"
    assert state["_model_module_version"] == state["_view_module_version"] == vireolib.__widgets_version__


def test_header_describes_shown_columns_but_ships_no_rows(frame):
    grid = show_grid()
    grid.update_df(df=frame, df_column_indices=[3, 1])
    header = grid.get_state()["header"]
    assert header["row_count"] == 4 and header["column_count"] == 4
    assert header["index_name"] == "id"
    assert header["columns"] == [
        {"name": "when", "dtype": str(frame["when"].dtype), "position": 3},  # datetime64[ns], [us] in pandas 3
        {"name": "n", "dtype": "int64", "position": 1},
    ]
    # nothing of the data itself is in the synced state
    assert "<b>bold</b>" not in json.dumps(grid.get_state(), default=str)


def test_row_block_request_answers_just_those_rows(frame):
    grid = show_grid()
    grid.update_df(df=frame, df_column_indices=None)
    version = grid.header["version"]
    (reply,) = browser(grid, {"type": "request_rows", "start": 1, "end": 3, "version": version, "request_id": 7})
    assert reply == {
        "type": "rows",
        "version": version,
        "start": 1,
        "end": 3,
        "index": [11, 12],
        "columns": [["<b>bold</b>", None], [2, 3], [None, "inf"], [None, "2024-03-01"]],
        # an object column's None is written as pandas writes it (pandas 3 keeps texts as "str": NaN)
        "texts": [[None, "None"] if frame["name"].dtype == object else None, None, [None, "inf"], None],
        "request_id": 7,
    }


@pytest.mark.parametrize(
    "values,dtype,expected",
    [
        # pandas' precision, trailing zeros trimmed alike over the block
        ([62.351000000000006, 39.19300000000001, 43.0], "float64", ["62.351", "39.193", "43.000"]),
        ([39.19300000000001, 1071.6139380000001], "float64", ["39.193000", "1071.613938"]),
        ([3.0, 4.0], "float64", ["3.0", "4.0"]),
        ([11537966.0, 301139947.0], "float32", ["11537966.0", "301139936.0"]),
        ([1.5, np.nan, np.inf, 1e-9], "float64", ["1.500000e+00", None, "inf", "1.000000e-09"]),
        ([1.5, None, 2.25], "Float64", ["1.5", None, "2.25"]),
    ],
)
def test_floats_are_shown_as_pandas_displays_them(values, dtype, expected):
    column = pd.Series(values, dtype=dtype)
    grid = ipylattice.LatticeGrid(pd.DataFrame({"x": column, "n": 1}))
    reply = grid.get_rows(0, len(values))
    assert reply["texts"] == [expected, None]
    # the same texts as the frame's own repr, and the exact values beside them
    assert [t for t in expected if t is not None] == [
        line.split()[-1] for line in repr(column.to_frame()).splitlines()[1:] if line.split()[-1] not in ("NaN", "<NA>")
    ]
    assert reply["columns"][0] == [ipylattice.cell_to_json(v) for v in column.tolist()]


@pytest.mark.parametrize(
    "values,dtype",
    [
        ([1 + 2j, 0j, complex(-0.0, -1.5), complex(np.nan, 1.0)], "complex128"),
        ([0.5 + 0.25j, 3j], "complex64"),
        (["x", None, np.nan, pd.NaT, pd.NA, True], "object"),
        ([None, None], "object"),
        (["a", "b"], "object"),
    ],
)
def test_complex_numbers_and_missing_objects_are_written_as_pandas_writes_them(values, dtype):
    column = pd.Series(values, dtype=dtype)
    grid = ipylattice.LatticeGrid(pd.DataFrame({"x": column}))
    (reply,) = browser(grid, {"type": "request_rows", "start": 0, "end": len(values), "version": grid.header["version"]})
    pandas_texts = [line.strip() for line in column.to_string(index=False).splitlines()]
    texts = reply["texts"][0] or [None] * len(values)
    # where no text came the browser writes the value itself, a missing one as "NaN" (these data types)
    shown = [text if text is not None else "NaN" if value is None else str(value)
             for text, value in zip(texts, reply["columns"][0])]
    assert shown == pandas_texts


RNG = np.random.default_rng(7)


@pytest.mark.parametrize(
    "values",
    [
        RNG.normal(100, 15, 500),
        RNG.normal(0, 1e-3, 200),
        RNG.lognormal(10, 4, 200),
        np.round(RNG.normal(50, 10, 200), 2),
        [1234567.1234, 2.0],  # as long as allowed without the leading space, too long with it
        [1234567.12, np.nan, -np.inf],
        [0.0, -0.0, 1e-7],
        [1e300, -1e-300, 5.0],
        [np.nan, np.nan],
        [np.inf, 1.0],
        [],
        np.arange(200) / 4,
        RNG.normal(-5, 1e4, 300),
        [0.125, 2.675, 1.0000005, 0.5, 2.5, -1.5, -0.0],  # halves and near-halves: rounded as Python does
        [999999.9999995, 1.0, -99.99999951],  # rounding adds a digit
        [9.5e9, 1.5e6, 2.0],  # more digits than float64 arithmetic holds exactly
        [1e15, -3.25, np.inf],
        [9.9999996e-7, -1e-7, 0.0, 123.0],  # scientific: rounding carries into the next power of ten
        [1.25e-5, -2.675e-8, 5e-324, 1e22, 1e23],  # halves, the smallest float, powers of ten
    ],
    ids=lambda v: f"{len(v)} values",
)
@pytest.mark.parametrize("dtype", ["float64", "float32"])
@pytest.mark.parametrize("precision", [6, 3, 1, 0, 15])
def test_float_texts_agree_with_pandas_formatter(values, dtype, precision):
    from pandas.io.formats.format import format_array

    with np.errstate(over="ignore"):  # 1e300 is inf as a float32
        column = pd.Series(np.asarray(values, dtype=dtype))
    with pd.option_context("display.precision", precision):
        expected = [None if pd.isna(v) else t.strip() for v, t in zip(column, format_array(column.to_numpy(), None))]
        assert ipylattice._grid._display_texts(column) == expected
        # packed as a block's message carries them, read as the browser reads them
        buffers = []
        packed = ipylattice._grid._in_buffer(ipylattice._grid._display_texts(column, joined=True), buffers)
        assert _unpack(packed, buffers, len(column)) == expected


def test_display_of_floats_follows_the_pandas_options():
    grid = ipylattice.LatticeGrid(pd.DataFrame({"x": [1.23456789, 2.5]}))
    with pd.option_context("display.precision", 2):
        assert grid.get_rows(0, 2)["texts"] == [["1.23", "2.50"]]
    with pd.option_context("display.float_format", "{:.1f}%".format):
        assert grid.get_rows(0, 2)["texts"] == [["1.2%", "2.5%"]]
    with pd.option_context("display.chop_threshold", 2.0):
        assert grid.get_rows(0, 2)["texts"] == [["0.0", "2.5"]]


@pytest.mark.parametrize(
    "start,end,expected",
    [(-5, 2, (0, 2)), (3, 100, (3, 4)), (9, 20, (4, 4)), (2, 1, (2, 2))],
)
def test_row_block_bounds_are_clamped(frame, start, end, expected):
    grid = ipylattice.show_grid(frame)
    (reply,) = browser(grid, {"type": "request_rows", "start": start, "end": end})
    assert (reply["start"], reply["end"]) == expected
    assert all(len(col) == expected[1] - expected[0] for col in reply["columns"])


def test_datetimes_with_a_time_keep_it():
    grid = ipylattice.show_grid(pd.DataFrame({"t": [pd.Timestamp("2024-01-01"), pd.Timestamp("2024-01-01 12:30")]}))
    (reply,) = browser(grid, {"type": "request_rows", "start": 0, "end": 2})
    assert reply["columns"] == [["2024-01-01 00:00:00", "2024-01-01 12:30:00"]]


def test_a_time_between_the_first_and_last_rows_still_shows():
    """Whether a datetime column shows dates is read from its first and last
    rows, not from every value of a long frame; a value elsewhere that has a
    time still shows it."""
    when = pd.Series(pd.date_range("2024-01-01", periods=10_000, freq="D"))
    when[5_000] += pd.Timedelta("12:30:00")
    grid = ipylattice.show_grid(pd.DataFrame({"t": when, "none": pd.Series([pd.NaT] * 10_000)}))
    (head,) = browser(grid, {"type": "request_rows", "start": 0, "end": 2})
    (middle,) = browser(grid, {"type": "request_rows", "start": 4_999, "end": 5_001})
    assert head["columns"] == [["2024-01-01", "2024-01-02"], [None, None]]
    assert middle["columns"] == [[str(when[4_999].date()), str(when[5_000])], [None, None]]


def test_float_values_travel_as_float64_buffers():
    """Writing exact floats as JSON text costs more than the rest of a block,
    so float columns go as binary, missing values as NaN, infinities as such."""
    df = pd.DataFrame(
        {
            "x": [0.1, np.nan, np.inf, -np.inf, 1e300],
            "n": [1, 2, 3, 4, 2**60],
            "f32": np.array([0.5, np.nan, 2.25, 3, 4], dtype="float32"),
            "nullable": pd.array([1.5, None, 3, 4, 5], dtype="Float64"),
        }
    )
    df["small"] = [1, -2, 3, 2**53 - 1, 0]
    grid = ipylattice.show_grid(df)
    ((record, buffers),) = browser(grid, {"type": "request_rows", "start": 0, "end": 5}, raw=True)
    # integers that a JavaScript number holds exactly go as float64 too
    assert record["binary"] == [0, 2, 3, 4]
    assert record["columns"] == [None, [1, 2, 3, 4, str(2**60)], None, None, None]
    read = [np.frombuffer(b, dtype="<f8") for b in buffers[:4]]
    np.testing.assert_array_equal(read[0], df["x"].to_numpy())
    np.testing.assert_array_equal(read[1], df["f32"].to_numpy(dtype="float64"))
    np.testing.assert_array_equal(read[2], [1.5, np.nan, 3, 4, 5])
    np.testing.assert_array_equal(read[3], df["small"].to_numpy())
    # read as the browser reads them, the values are those of the JSON values
    assert _read_buffers(record, buffers)["columns"] == grid.get_rows(0, 5)["columns"]
    # the texts of a float column the grid lays out go as ASCII characters, the
    # same count for each value (padded with spaces); pandas' own formatter
    # (the nullable floats here) gives a list
    width = record["texts"][2]["width"]
    assert record["texts"][2] == {"width": width, "buffer": 5} and len(buffers) == 6
    assert _unpack(record["texts"][2], buffers, 5) == ["0.50", None, "2.25", "3.00", "4.00"]
    assert record["texts"][3] == ["1.5", None, "3.0", "4.0", "5.0"]
    assert _read_buffers(record, buffers)["texts"] == grid.get_rows(0, 5)["texts"]


def test_large_frame_blocks_are_capped():
    grid = ipylattice.show_grid(pd.DataFrame({"a": np.arange(1_000_000)}))
    (reply,) = browser(grid, {"type": "request_rows", "start": 500_000, "end": 900_000})
    assert reply["end"] - reply["start"] == ipylattice.MAX_BLOCK_ROWS
    assert reply["columns"][0][0] == 500_000


def test_answer_for_an_older_frame_is_not_sent(frame):
    grid = show_grid()
    grid.update_df(df=frame, df_column_indices=None)
    old = grid.header["version"]
    grid.update_df(df=frame.head(2), df_column_indices=None)
    assert browser(grid, {"type": "request_rows", "start": 0, "end": 2, "version": old}) == []


class Odd:
    def __str__(self):
        raise RuntimeError("no text")


@pytest.mark.parametrize(
    "value,expected",
    [
        (None, None),
        (np.nan, None),
        (pd.NA, None),
        (pd.NaT, None),
        (np.float32(1.5), 1.5),
        (np.inf, "inf"),
        (np.int64(-3), -3),
        (2**60, str(2**60)),
        (np.bool_(True), True),
        (pd.Timestamp("2024-05-06 07:08"), "2024-05-06 07:08:00"),
        (pd.Timedelta("1D"), "1 days 00:00:00"),
        ([1, "x"], "[1, 'x']"),
        (1 + 2j, "(1+2j)"),
        ("x" * 20_000, "x" * 10_000 + "…"),
    ],
    ids=short_id,
)
def test_cells_become_strict_json(value, expected):
    result = ipylattice.cell_to_json(value)
    assert result == expected
    json.dumps(result, allow_nan=False)


BLOCK_COLUMNS = {
    "float64": [0.5, np.nan, np.inf, -np.inf, 1e300],
    "float32": np.array([0.1, np.nan, 2.5, np.inf, -0.0], dtype="float32"),
    "int64": np.array([1, -2, 3, 4, 2**53 - 1], dtype="int64"),
    "huge int64": np.array([1, 2**60, -(2**60), 4, 5], dtype="int64"),
    "uint64": np.array([1, 2, 2**63, 4, 5], dtype="uint64"),
    "bool": [True, False, True, True, False],
    "object": ["a", None, 3, "x" * 20_000, np.nan],
    "string": pd.array(["a", None, "c", "d", "e"], dtype="string"),
    "category": pd.Categorical(["a", "b", None, "a", "b"]),
    "Int64": pd.array([1, None, 3, 2**60, 5], dtype="Int64"),
    "datetime": pd.to_datetime(["2024-01-01 10:00:00", None, "2024-03-01 11:12:13", "2024-04-01 00:00:00",
                                "2024-05-01 01:00:00"]),
    "datetime far apart": pd.to_datetime(["1969-12-31 23:59:59", None, "1900-02-28 00:00:01", "2000-02-29 12:34:56",
                                          "2262-04-11 23:47:16"]),
    "datetime in seconds": pd.Series(np.array(["0500-03-01T00:00:00", "NaT", "1600-02-29T23:59:59",
                                               "9999-12-31T23:59:59", "1000-01-01T00:00:00"], dtype="datetime64[s]")),
    "datetime fractions": pd.to_datetime(["2024-01-01 10:00:00.500", None, "2024-03-01 00:00:00.000",
                                          "2024-04-01 00:00:00.000", "2024-05-01 00:00:00.000"]),
    "datetime far years": np.array(["0500-01-01T01:02:03", "1969-12-31T23:59:59", None, "1600-02-29T00:00:01",
                                    "9999-12-31T23:59:59"], dtype="datetime64[s]"),
    "datetime leap days": pd.to_datetime(["1900-02-28 23:59:59", "1900-03-01 00:00:00", "2000-02-29 12:00:00",
                                          "2100-03-01 00:00:01", "1970-01-01 00:00:00"]),
    "datetime tz": pd.to_datetime(["2024-01-01 10:00:00", None, "2024-03-01 00:00:00", "2024-04-01 00:00:00",
                                   "2024-05-01 00:00:00"]).tz_localize("UTC"),
    "timedelta": pd.to_timedelta(["1D", None, "2h", "3s", "1ms"]),
    "complex": np.array([1 + 2j, 0j, 1j, 2, 3], dtype="complex128"),
    "short texts": ["a", "", " b ", "ü😀\n", "e,f"],
    "texts holding the separator": ["a\x1fb", "c", "\x1f", "d", "e"],
    # the kinds pyarrow holds, a missing value second
    **{kind: values.head(5) for kind, values in ARROW_KINDS.items()},
}


@pytest.mark.parametrize("kind", BLOCK_COLUMNS)
def test_row_blocks_hold_each_cell_as_strict_json(kind):
    """A block's cells are those of cell_to_json, whole columns at once."""
    column = pd.Series(BLOCK_COLUMNS[kind])
    df = pd.DataFrame({"c": column, "pad": [0.5] * 5})
    df.index = pd.Index(column)
    rows = ipylattice.LatticeGrid(df).get_rows(0, 5)
    expected = [ipylattice.cell_to_json(v) for v in column.tolist()]
    assert rows["index"] == expected
    if not kind.startswith("datetime") or kind == "datetime fractions":  # a date-only column is shown as dates
        assert rows["columns"][0] == expected
    json.dumps(rows, allow_nan=False)
    # the message the browser gets, packed, reads back to the same cells
    grid = ipylattice.LatticeGrid(df.reset_index(drop=True).assign(c2=column))
    (reply,) = browser(grid, {"type": "request_rows", "start": 0, "end": 5})
    assert reply["index"] == [0, 1, 2, 3, 4]
    assert reply["columns"] == grid.get_rows(0, 5)["columns"]
    assert reply["texts"] == grid.get_rows(0, 5)["texts"]


@pytest.mark.parametrize(
    "index, start, expected",
    [
        (pd.RangeIndex(10, 20), 4, {"from": 14}),
        (pd.RangeIndex(0, 20, 2), 4, [8, 10, 12]),
        (pd.Index([5, 3, 1, 0, 2, 4, 6, 7, 8, 9]), 4, [2, 4, 6]),
    ],
)
def test_a_row_index_of_consecutive_numbers_goes_as_its_first(index, start, expected):
    df = pd.DataFrame({"a": range(10)}, index=index[:10])
    grid = ipylattice.LatticeGrid(df)
    ((record, buffers),) = browser(grid, {"type": "request_rows", "start": start, "end": start + 3}, raw=True)
    assert record["index"] == expected
    assert _read_buffers(record, buffers)["index"] == grid.get_rows(start, start + 3)["index"]


def test_cell_with_broken_str_still_ships():
    assert ipylattice.cell_to_json(Odd()).startswith("<")


def test_column_indices_are_checked(frame):
    grid = show_grid()
    with pytest.raises(IndexError):
        grid.update_df(df=frame, df_column_indices=[4])
    with pytest.raises(TypeError):
        grid.update_df(df=frame["n"], df_column_indices=None)


def test_records_reach_the_handler_with_real_column_labels():
    df = pd.DataFrame([[1, 2, 3]], columns=[7, ("a", "b"), 7])
    grid = show_grid()
    grid.update_df(df=df, df_column_indices=[2, 1])
    received = []
    grid.set_vireo_callback_handler(received.append)
    browser(grid, {"type": "vro_grid_rendered"})
    browser(grid, {"type": "vro_change_dtype", "field": "a / b", "column_position": 1})
    browser(grid, {"type": "vro_rename_column", "field": "7", "column_position": 2})
    browser(grid, {"type": "vro_cell_text_selection", "column_index": 3, "selected_text": "2"})
    browser(grid, {"type": "vro_initial_user_code", "initial_user_code": "vro.show(df)"})
    assert received == [
        {"type": "vro_grid_rendered"},
        {"type": "vro_change_dtype", "field": ("a", "b")},
        {"type": "vro_rename_column", "field": 7},
        {"type": "vro_cell_text_selection", "column_index": 3, "selected_text": "2"},
        {"type": "vro_initial_user_code", "initial_user_code": "vro.show(df)"},
    ]
    # the grid's own protocol does not reach the handler
    browser(grid, {"type": "request_rows", "start": 0, "end": 1})
    assert len(received) == 5


def test_records_without_handler_are_dropped(frame):
    grid = show_grid()
    grid.update_df(df=frame, df_column_indices=None)
    assert browser(grid, {"type": "vro_grid_rendered"}) == []


def test_refresh_and_send_go_to_the_browser(frame):
    grid = show_grid()
    sent = []
    grid.send = lambda record, buffers=None: sent.append(record)
    grid.refresh_grid()
    record = {"type": "vro_live_code_export", "code_export": "df\n", "initial_user_code": ""}
    grid.send(record)
    assert sent == [{"type": "refresh"}, record]


def test_selection_changed_event(frame):
    grid = ipylattice.show_grid(frame, show_toolbar=False, grid_options={"minVisibleRows": 5})
    assert grid.grid_options == {"minVisibleRows": 5} and grid.show_toolbar is False
    events = []
    grid.on("selection_changed", lambda event, g: events.append((event["new"], g)))
    browser(grid, {"type": "selection_changed", "rows": [2, 0, 99]})
    assert events == [([0, 2], grid)]
    assert grid.get_selected_df().index.tolist() == [10, 12]
    assert grid.get_changed_df().equals(frame)
    # a new frame clears the selection and says so
    grid.set_df(frame.head(1))
    assert events[-1] == ([], grid) and grid.get_selected_rows() == []


@pytest.mark.parametrize("precision", [6, 1, 15])
@pytest.mark.parametrize("scale", [1, 1e8, 1e-3, 1e20])
def test_floats_that_pyarrow_holds_are_shown_as_pandas_shows_them(scale, precision):
    values = pd.Series(np.random.default_rng(1).normal(size=24) * scale, dtype="double[pyarrow]")
    values[3] = None
    values[4:12] = [70.2, -0.0, -1e-9, 0.0000005, 0.0000015, 2.0, float("inf"), float("-inf")]
    with pd.option_context("display.precision", precision):
        shown = ipylattice.LatticeGrid(pd.DataFrame({"c": values})).get_rows(0, 24)["texts"][0]
        expected = [line.strip() for line in values.to_string(index=False).splitlines()]
        expected = [None if text == "<NA>" else text for text in expected]
        assert shown == expected
        # packed as a block's message carries them, read as the browser reads them
        buffers = []
        packed = ipylattice._grid._in_buffer(ipylattice._grid._display_texts(values, joined=True), buffers)
        assert _unpack(packed, buffers, len(values)) == expected

