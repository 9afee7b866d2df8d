"""Every case of every table runs in CI: the floor and the newest run
complementary shares of the tables (`a_share` in vro_testing.py, and the
tables marked `shares("cases")`, as every table outside the browser tests
is), the floor every browser test and the newest the smoke set with the
browser tests that run a share (tools/test.sh)."""
import json
import os
import re
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parent
ROOT = TESTS.parent
TEST_COMMAND = ROOT / "tools" / "test.sh"
pytestmark = pytest.mark.skipif(not TEST_COMMAND.exists(), reason="runs from the source tree")

# a pytest plugin that writes the tests collected, each with whether it is
# marked `shares`
COLLECTED = """
import json, os

def pytest_collection_finish(session):
    with open(os.environ["COLLECTED_TO"], "w") as out:
        json.dump([[item.nodeid, item.get_closest_marker("shares") is not None] for item in session.items], out)
"""


def collect(tmp_path, name, settings, files):
    """{node id: marked `shares`} of the tests of `files` collected with the
    environment variables of `settings` (and no other setting of a share)."""
    env = {k: v for k, v in os.environ.items() if k not in ("VIREOLIB_TEST_SHARE", "VIREOLIB_LONG_TESTS")}
    env.update(settings, COLLECTED_TO=str(tmp_path / f"{name}.json"),
               PYTHONPATH=os.pathsep.join(filter(None, [str(tmp_path), env.get("PYTHONPATH")])))
    # (no test runs here: the rewriting of their asserts, a quarter of the
    # collection, is left out)
    result = subprocess.run([sys.executable, "-m", "pytest", "--collect-only", "-q", "--assert=plain",
                             "-p", "collected_items", "-p", "no:xdist", *files], cwd=ROOT, env=env,
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return dict(json.loads((tmp_path / f"{name}.json").read_text()))


def smoke_set():
    """The node ids of SMOKE in tools/test.sh."""
    smoke = re.search(r"\nSMOKE=\((.*?)\n\)", TEST_COMMAND.read_text(), re.S)[1]
    return [entry.strip().strip('"') for entry in smoke.splitlines() if entry.strip()]


def test_the_floor_and_the_newest_run_every_case_between_them(tmp_path):
    """Collected as CI runs them: the floor (share 0) runs every test, the
    newest (share 1) the tests outside tests/browser, the browser tests marked
    `shares` and the smoke set; together they run every test the long tests
    run (VIREOLIB_LONG_TESTS=1). A case that only one share runs is marked
    `shares`, and every entry of the smoke set exists in both shares (BROWSER_TESTS=newest runs it in the floor)."""
    (tmp_path / "collected_items.py").write_text(textwrap.dedent(COLLECTED))
    smoke = smoke_set()
    # every table outside the browser tests runs a share: every file, the
    # browser tests' that take a share and those of the smoke set
    files = sorted({str(path.relative_to(ROOT)) for path in TESTS.rglob("test_*.py")
                    if (TESTS / "browser" not in path.parents or "a_share(" in path.read_text()
                        or 'shares("cases")' in path.read_text()) and path != Path(__file__).resolve()}
                   | {entry.split("::")[0] for entry in smoke})
    assert any("browser" in name for name in files) and any("browser" not in name for name in files)
    with ThreadPoolExecutor(3) as pool:
        floor, newest, whole = pool.map(lambda setting: collect(tmp_path, *setting, files),
                                        [("floor", {"VIREOLIB_TEST_SHARE": "0"}),
                                         ("newest", {"VIREOLIB_TEST_SHARE": "1"}),
                                         ("long", {"VIREOLIB_LONG_TESTS": "1"})])

    def browser(nodeid):
        return nodeid.startswith("tests/browser/")

    def runs(nodeid, collected):
        # a node id as given on the command line: a test function stands for its cases
        return [test for test in collected if test == nodeid or test.startswith(nodeid + "[")]

    ran = set(floor) | {test for test, marked in newest.items() if marked or not browser(test)}
    ran |= {test for entry in smoke for test in runs(entry, newest)}
    assert sorted(set(whole) - ran) == []
    assert set(floor) | set(newest) <= set(whole)
    assert sorted(test for test in set(floor) ^ set(newest) if not {**floor, **newest}[test]) == []
    assert [entry for entry in smoke if not runs(entry, floor) or not runs(entry, newest)] == []


def test_a_share_taken_in_a_test_asks_for_its_mark():
    """A test that takes a share of a table while it runs carries the mark
    that brings it into the smoke run of the browser tests."""
    from vro_testing import a_share

    with pytest.raises(AssertionError, match="mark it @pytest.mark.shares"):
        a_share(range(4))

