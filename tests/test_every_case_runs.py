"""Every case of every table runs in CI: the floor and the newest run
complementary shares of the tables (`a_share` in vro_testing.py, and the
tables marked `shares("cases")`, as every table outside the browser tests
is), each case where a hash of its id sends it, the newest besides every
case the floor did not collect, the floor at the end the cases only it
collects whose share is the newest's (tools/test.sh, tools/shares.py); the
floor every browser test and the newest the smoke set with the browser tests
that run a share."""
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from vro_testing import a_share, share_of

TESTS = Path(__file__).resolve().parent
ROOT = TESTS.parent
TEST_COMMAND = ROOT / "tools" / "test.sh"
pytestmark = pytest.mark.skipif(not TEST_COMMAND.exists(), reason="runs from the source tree")

# a pytest plugin that writes the node ids of the tests collected
COLLECTED = """
import json, os

def pytest_collection_finish(session):
    with open(os.environ["COLLECTED_TO"], "w") as out:
        json.dump([item.nodeid for item in session.items], out)
"""


def shares_tool():
    spec = importlib.util.spec_from_file_location("shares", ROOT / "tools" / "shares.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def collect(tmp_path, python, name, settings, files):
    """The node ids of the tests of `files` that `python` keeps with the
    environment variables of `settings`; the record of the cases of the
    tables (tests/conftest.py) in `tmp_path`/`name`.json."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VIREOLIB_") or k not in ("VIREOLIB_TEST_SHARE", "VIREOLIB_LONG_TESTS",
                                                          "VIREOLIB_OTHER_SHARES", "VIREOLIB_SHARES_RECORD",
                                                          "VIREOLIB_RUN_CASES")}
    env.update(settings, COLLECTED_TO=str(tmp_path / f"{name}.collected"),
               VIREOLIB_SHARES_RECORD=str(tmp_path / f"{name}.json"),
               PYTHONPATH=os.pathsep.join(filter(None, [str(tmp_path), env.get("PYTHONPATH")])))
    # (no test runs here: the rewriting of their asserts, a quarter of the
    # collection, is left out)
    result = subprocess.run([python, "-m", "pytest", "--collect-only", "-q", "--assert=plain",
                             "-p", "collected_items", "-p", "no:xdist", *files], cwd=ROOT, env=env,
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return json.loads((tmp_path / f"{name}.collected").read_text())


def smoke_set():
    """The node ids of SMOKE in tools/test.sh."""
    smoke = re.search(r"\nSMOKE=\((.*?)\n\)", TEST_COMMAND.read_text(), re.S)[1]
    return [entry.strip().strip('"') for entry in smoke.splitlines() if entry.strip()]


def test_the_floor_and_the_newest_run_every_case_between_them(tmp_path):
    """Collected as CI runs them: the newest against the floor's records of
    what it collected and kept (VIREOLIB_OTHER_SHARES, which the test command
    hands the newest); run by hand, the floor collected by the interpreter
    VIREOLIB_OTHER_PYTHON names where this one is the newest's
    (VIREOLIB_TEST_SHARE=1), or the other way round, else by this one.
    Together with the cases only the floor collects, which the floor runs
    at the end, they run every case of every table: those marked
    `each_environment` in both, none named by its position in a table that
    differs between the two; every entry of the smoke set exists."""
    (tmp_path / "collected_items.py").write_text(textwrap.dedent(COLLECTED))
    smoke = smoke_set()
    files = sorted({str(path.relative_to(ROOT)) for path in TESTS.rglob("test_*.py")
                    if (TESTS / "browser" not in path.parents or "a_share(" in path.read_text()
                        or 'shares("cases")' in path.read_text()) and path != Path(__file__).resolve()}
                   | {entry.split("::")[0] for entry in smoke})
    assert any("browser" in name for name in files) and any("browser" not in name for name in files)
    records = tmp_path / "records"
    records.mkdir()
    floor_records = [Path(path) for path in os.environ.get("VIREOLIB_OTHER_SHARES", "").split(os.pathsep) if path]
    other = os.environ.get("VIREOLIB_OTHER_PYTHON") or sys.executable
    this_is_the_newest = os.environ.get("VIREOLIB_TEST_SHARE") == "1"
    newest_python = sys.executable if this_is_the_newest or floor_records else other
    if floor_records:
        for number, path in enumerate(floor_records):
            shutil.copy(path, records / f"floor-{number}.json")
    else:
        collect(tmp_path, other if this_is_the_newest else sys.executable, "records/floor-tests",
                {"VIREOLIB_TEST_SHARE": "0"}, files)
    newest = collect(tmp_path, newest_python, "records/newest-tests",
                     {"VIREOLIB_TEST_SHARE": "1",
                      "VIREOLIB_OTHER_SHARES": os.pathsep.join(map(str, sorted(records.glob("floor-*.json"))))},
                     files)
    tool = shares_tool()
    left = tool.left(records)
    (records / "floor-left.json").write_text(json.dumps(
        {"collected": left, "kept": left, "each_environment": [], "positional": []}))
    assert tool.not_run(records) == []

    def runs(nodeid, collected):
        # a node id as given on the command line: a test function stands for its cases
        return [test for test in collected if test == nodeid or test.startswith(nodeid + "[")]

    assert [entry for entry in smoke if not runs(entry, newest)] == []


@pytest.mark.shares
def test_each_case_runs_where_its_id_sends_it(tmp_path):
    """The environments agree on every case whatever else each holds: a
    case's share comes from its id alone (the same in every process); a
    case that only the floor collects and leaves runs in the floor at the
    end; a case marked `each_environment` runs in both."""
    ids = [f"case {number}" for number in range(40)]
    assert {share_of(name) for name in ids} == {0, 1}
    # the same in a process of its own, whatever its hash seed
    script = ("import sys; sys.path.insert(0, sys.argv[1]); from vro_testing import share_of; "
              "print([share_of(f'case {n}') for n in range(40)])")
    shown = subprocess.run([sys.executable, "-c", script, str(TESTS)], capture_output=True, text=True, check=True,
                           env={**os.environ, "PYTHONHASHSEED": "1"}).stdout
    assert shown.strip() == str([share_of(name) for name in ids])
    # `a_share` takes each case by its own id: a shorter list keeps its cases where they were
    whole, part = a_share(ids), a_share(ids[::3])
    assert set(part) == set(whole) & set(ids[::3])

    tool = shares_tool()
    floor_only, newest_only = "t.py::x[floor only]", "t.py::x[newest only]"
    both, ours = "t.py::y[differs]", [f"t.py::x[{n}]" for n in range(6)]

    def write(name, **record):
        (tmp_path / f"{name}.json").write_text(json.dumps({"each_environment": [], "positional": [], **record}))

    write("floor-tests", collected=ours + [floor_only],
          kept=[case for case in ours + [floor_only] if share_of(case) == 0])
    write("newest-tests", collected=ours + [newest_only],
          kept=[case for case in ours if share_of(case) == 1] + [newest_only])
    left = tool.left(tmp_path)
    assert left == ([floor_only] if share_of(floor_only) == 1 else [])
    assert tool.not_run(tmp_path) == left
    write("floor-left", collected=left, kept=left)
    assert tool.not_run(tmp_path) == []
    # a case marked to run in both that one of them left
    write("floor-tests", collected=ours + [both], kept=[case for case in ours if share_of(case) == 0] + [both],
          each_environment=[both])
    write("newest-tests", collected=ours + [both], kept=[case for case in ours if share_of(case) == 1],
          each_environment=[both])
    assert tool.not_run(tmp_path) == [f"{both} (in the newest)"]
    # an id that names a case by its position, in a table that differs between them
    write("newest-tests", collected=ours + [both, "t.py::x[values7]"],
          kept=[case for case in ours if share_of(case) == 1] + [both, "t.py::x[values7]"],
          each_environment=[both], positional=["t.py::x[values7]"])
    assert [case.split(" ")[0] for case in tool.not_run(tmp_path)] == ["t.py::x[values7]"]


def test_a_share_taken_in_a_test_asks_for_its_mark():
    """A test that takes a share of a table while it runs carries the mark
    that brings it into the smoke run of the browser tests."""
    with pytest.raises(AssertionError, match="mark it @pytest.mark.shares"):
        a_share(range(4))

