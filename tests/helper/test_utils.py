"""Small helpers of the package."""
import ctypes
import types

import pytest

import vireolib.helper.utils as utils


def no_c_library(name):
    raise OSError("no C library of that name")  # as ctypes.CDLL(None) where it cannot load one


@pytest.mark.parametrize("c_library, calls", [
    ("glibc", [0]),
    ("without malloc_trim", []),
    ("not loadable", []),
], ids=["glibc", "musl or macOS", "not loadable"])
def test_free_memory_goes_back_to_the_system_where_the_c_library_can(monkeypatch, c_library, calls):
    called = []
    library = {
        "glibc": lambda name: types.SimpleNamespace(malloc_trim=lambda pad: called.append(pad)),
        "without malloc_trim": lambda name: types.SimpleNamespace(),
        "not loadable": no_c_library,
    }[c_library]
    monkeypatch.setattr(ctypes, "CDLL", library)
    monkeypatch.setattr(utils, "_malloc_trim", None)
    utils.return_free_memory_to_system()
    utils.return_free_memory_to_system()
    assert called == calls * 2


def _values_written_as_code():
    """Values of every kind that code writes, at the ends of their ranges."""
    import datetime
    import uuid
    from decimal import Decimal
    from fractions import Fraction

    import numpy as np
    import pandas as pd

    berlin = "Europe/Berlin"
    values = [pd.Timestamp(f"{year:04d}-06-30 12:34:56.789") for year in (1, 50, 99, 100, 999, 1000, 2020, 9999)]
    values += [
        pd.Timestamp("2020-01-01 00:00:00.000000001"),
        pd.Timestamp("0001-01-01").as_unit("s"), pd.Timestamp("2020-01-01").as_unit("ms"),
        pd.Timestamp(np.datetime64("-0100-03-01T05:00:00", "s")),
        pd.Timestamp(np.datetime64("12020-01-01T05:00:00.001", "ms")),
        pd.Timestamp(np.datetime64("-0100-03-01T05:00:00", "s")).tz_localize("UTC"),
        pd.Timestamp("2020-10-25 02:30").tz_localize(berlin, ambiguous=True),  # the first 02:30 of the day
        pd.Timestamp("2020-10-25 02:30").tz_localize(berlin, ambiguous=False),
        pd.Timestamp("0050-06-01 12:00", tz="UTC"),
        pd.Timestamp("2020-01-01 00:00:00.000000001", tz=datetime.timezone(datetime.timedelta(hours=-3))),
        np.datetime64("0001-01-01T00:00:00"),
        datetime.datetime(1, 1, 1, 0, 0, 1), datetime.date(1, 1, 1),
    ]
    values += [pd.Period(year=year, month=1, freq="M") for year in (1, 50, 999, 2020)]
    values += [pd.Period("0001-01-01", "D"), pd.Period("0050", "Y"), pd.Period("0050Q3", "Q-NOV"),
               pd.Period("0099-01-04", "W"), pd.Period("2020-01-01 10:00", "h"), pd.Period(ordinal=-800_000, freq="D")]
    values += [Decimal("1.5"), Decimal("-0"), uuid.UUID(int=7), Fraction(-7, 4), (Decimal("2"), "a")]
    return values


ROUND_TRIP = r"""
import pickle, sys
import pandas as pd
with open(sys.argv[1], "rb") as stored:
    codes = pickle.load(stored)
with open(sys.argv[2], "wb") as out:
    pickle.dump([eval(code, {"pd": pd}) for code in codes], out)
"""


def test_values_written_as_code_read_back_as_themselves(tmp_path):
    """Every year of a Timestamp or Period (pandas 2 reads repr's
    '1-01-01' as 2001), zones and nanoseconds; a Decimal, UUID or Fraction
    brings its import: each code, run where only pandas is bound, gives the
    value written."""
    import pickle

    import numpy as np
    import pandas as pd

    from vro_testing import run_handed_out_code

    values = _values_written_as_code()
    codes = [utils.string_to_code(value) for value in values]
    stored, out = tmp_path / "codes.pickle", tmp_path / "values.pickle"
    stored.write_bytes(pickle.dumps(codes))
    result = run_handed_out_code(ROUND_TRIP, str(stored), str(out))
    assert result.returncode == 0, result.stderr
    for value, code, back in zip(values, codes, pickle.loads(out.read_bytes())):
        expected = pd.Timestamp(value) if isinstance(value, np.datetime64) else value
        assert back == expected and type(back) is type(expected), code
        assert str(getattr(back, "tz", None)) == str(getattr(expected, "tz", None)), code
    # the everyday ones read as before
    assert codes[values.index(pd.Timestamp("2020-06-30 12:34:56.789"))] == "pd.Timestamp('2020-06-30 12:34:56.789000')"
    assert utils.string_to_code(pd.Period("2020-01", "M")) == "pd.Period('2020-01', 'M')"
