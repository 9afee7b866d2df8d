"""The column kinds that the tables of views and of the plot creator draw:
kinds plotly takes no further (durations, periods, intervals, binned numbers,
zoned times with NaT), kinds JSON cannot hold (pandas' NA of the nullable
kinds, Decimal, bytes that are not UTF-8) and Python objects of every sort
(lists, dictionaries, mixed objects), categories with and without unused
ones, a column without values, and the kinds pyarrow holds (ARROW_KINDS). Each column has ROWS values, a missing one
at position 1 where the kind holds missing values (the first rows of a
column show all its sorts of value: the plot creator's table takes them)."""
import datetime
from decimal import Decimal

import numpy as np
import pandas as pd
import pyarrow as pa

ROWS = 40
_rng = np.random.default_rng(0)
_missing = np.zeros(ROWS, dtype=bool)
_missing[1::9] = True


def _with_missing(values):
    values = pd.Series(values)
    return values.where(~_missing)


def _picked(values, first=()):
    """ROWS values drawn from `values`, starting with `first`."""
    picked = np.asarray(values, dtype=object)[_rng.integers(0, len(values), ROWS)]
    picked[:len(first)] = first
    return picked


def _objects(values):
    series = pd.Series(list(values), dtype=object)
    series[_missing] = None
    return series


_numbers = _rng.normal(size=ROWS) * 3


def _arrow(values, arrow_type):
    """ROWS `values` held by pyarrow as `arrow_type`, missing at position 1."""
    values = list(values)
    for position in np.flatnonzero(_missing):
        values[position] = None
    return pd.Series(pd.array(values, dtype=pd.ArrowDtype(arrow_type)))


# the kinds pandas gives where pyarrow is installed: `convert_dtypes(dtype_backend=
# "pyarrow")`, `read_parquet`, and pandas 3's text
ARROW_KINDS = {
    "arrow texts": _with_missing(pd.array(_picked(["u", "v", "w"]), dtype=pd.StringDtype("pyarrow"))),
    "arrow large texts": _arrow(_picked(["u", "v", "w"]), pa.large_string()),
    "arrow truth values": _arrow(_rng.random(ROWS) < 0.4, pa.bool_()),
    "arrow integers": _arrow(_rng.integers(-50, 50, ROWS), pa.int64()),
    "arrow small unsigned": _arrow(_rng.integers(0, 200, ROWS), pa.uint8()),
    "arrow floats": _arrow(_rng.normal(size=ROWS), pa.float64()),
    "arrow times": _arrow(pd.date_range("2021-03-20", periods=ROWS, freq="5h"), pa.timestamp("ns")),
    "arrow zoned times": _arrow(pd.date_range("2021-03-20", periods=ROWS, freq="5h", tz="Europe/Berlin"),
                                pa.timestamp("us", tz="Europe/Berlin")),
    "arrow dates": _arrow(pd.date_range("2021-03-20", periods=ROWS, freq="D").date, pa.date32()),
    "arrow times of day": _arrow([datetime.time(int(h), int(m)) for h, m in
                                  zip(_rng.integers(0, 24, ROWS), _rng.integers(0, 60, ROWS))], pa.time64("us")),
    "arrow durations": _arrow(pd.to_timedelta(_rng.integers(0, 1000, ROWS), unit="s"), pa.duration("ns")),
    "arrow decimals": _arrow((Decimal(int(k)) / 4 for k in _rng.integers(0, 12, ROWS)), pa.decimal128(10, 2)),
    "arrow bytes": _arrow(_picked([b"\xff\x00", b"ok", b"\xfe", b"plain"]), pa.binary()),
    "arrow lists": _arrow(_picked([["a", "b"], ["a"], [], ["c"]]), pa.list_(pa.string())),
    "arrow structs": _arrow(({"k": int(k), "j": "x"} for k in _rng.integers(0, 3, ROWS)),
                            pa.struct([("k", pa.int64()), ("j", pa.string())])),
    "arrow dictionary": _arrow(_picked(["yes", "no"]), pa.dictionary(pa.int32(), pa.string())),
}
if pd.__version__ >= "3":
    # pandas 3's `str`: text in pyarrow with NaN for missing, and the same without pyarrow
    ARROW_KINDS["texts"] = pd.Series(_picked(["u", "v", "w"]), dtype=pd.StringDtype("pyarrow", na_value=np.nan)).where(~_missing)
    ARROW_KINDS["texts without pyarrow"] = pd.Series(_picked(["u", "v", "w"]),
                                                     dtype=pd.StringDtype("python", na_value=np.nan)).where(~_missing)

KINDS = {
    "durations": _with_missing(pd.to_timedelta(_rng.integers(0, 1000, ROWS), unit="s")),
    "periods": _with_missing(pd.Series(pd.period_range("2020-01", periods=12, freq="M")).take(
        _rng.integers(0, 12, ROWS)).reset_index(drop=True)),
    "intervals": _with_missing(pd.Series(pd.interval_range(0, 50, periods=10)).take(
        _rng.integers(0, 10, ROWS)).reset_index(drop=True)),
    # pd.cut: categories that are intervals
    "binned numbers": _with_missing(pd.cut(_numbers, 3)),
    "zoned times": _with_missing(pd.Series(pd.date_range("2021-03-20", periods=ROWS, freq="5h",
                                                         tz="Europe/Berlin"))),
    "nullable integers": _with_missing(pd.array(_rng.integers(0, 30, ROWS), dtype="Int64")),
    "nullable floats": _with_missing(pd.array(_rng.normal(size=ROWS), dtype="Float64")),
    "truth values": _with_missing(pd.array(_rng.random(ROWS) < 0.4, dtype="boolean")),
    # text without pyarrow, whatever pandas' default storage is
    "nullable texts": _with_missing(pd.array(_picked(["u", "v", "w"]), dtype=pd.StringDtype("python"))),
    # what database drivers give for NUMERIC columns
    "decimals": _objects(Decimal(int(k)) / 4 for k in _rng.integers(0, 12, ROWS)),
    "bytes": _objects(_picked([b"\xff\x00", b"ok", b"\xfe", b"plain"], first=[b"\xff\x00", b"", b"ok", b"\xfe"])),
    "lists": _objects(_picked([["a", "b"], ["a"], [], ["c"]])),
    "dicts": _objects(_picked([{"k": 1}, {"k": 2}, {}, {"j": None}])),
    "ordered categories": _with_missing(pd.Categorical(_picked(["low", "mid", "high"]),
                                                       categories=["low", "mid", "high"], ordered=True)),
    "categories": _with_missing(pd.Categorical(_picked(["red", "green", "blue", "grey"]))),
    "unused categories": _with_missing(pd.Categorical(_picked(["red", "blue"]),
                                                      categories=["red", "green", "blue", "grey"])),
    "mixed objects": pd.Series(list(_picked([1, "a", 2.5, "b", None, 7], first=[1, None, "a", 2.5])), dtype=object),
    "all missing": pd.Series([None] * ROWS, dtype=object),
    "byte categories": _with_missing(pd.Categorical(_picked([b"\xff\x00", b"ok", b"\xfe"]))),
    **ARROW_KINDS,
}
for _kind, _values in KINDS.items():
    assert len(_values) == ROWS and _values.isna().iloc[1], _kind

OTHERS = pd.DataFrame({
    "count": _rng.integers(0, 100, ROWS),
    "group": _picked(["u", "v", "w"]).astype(str),
    "when": pd.date_range("2022-01-01", periods=ROWS, freq="D"),
})


def frame_with(kind):
    """The other columns (a number, a text, dates) and the column of `kind`."""
    df = OTHERS.copy()
    df[kind] = KINDS[kind].to_numpy() if KINDS[kind].dtype == object else KINDS[kind].array
    return df
