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
