"""The cases of the tables that the floor and the newest run, from the
records each pytest run of the test command writes (tests/conftest.py:
the cases of the tables it collected, those it kept, those marked
`each_environment`), named floor-*.json and newest-*.json in one folder.

    python tools/shares.py left FOLDER OUT   the cases only the floor collected
                                             and left to the newest's share, one
                                             node id a line, to OUT
    python tools/shares.py check FOLDER      fails on a case that no environment
                                             ran, or that one collected, marked
                                             `each_environment`, and did not run
"""
import json
import sys
from pathlib import Path


def records(folder, environment):
    """collected, kept, marked `each_environment`, named by position: the
    node ids of all the runs of `environment` ("floor" or "newest")."""
    collected, kept, both, positional = set(), set(), set(), set()
    for path in sorted(Path(folder).glob(f"{environment}-*.json")):
        record = json.loads(path.read_text())
        collected.update(record["collected"])
        kept.update(record["kept"])
        both.update(record["each_environment"])
        positional.update(record["positional"])
    return collected, kept, both, positional


def left(folder):
    floor, floor_kept, _, _ = records(folder, "floor")
    newest = records(folder, "newest")[0]
    return sorted(floor - floor_kept - newest)


def table(case):
    return case.split("[", 1)[0]


def not_run(folder):
    """What no run ran: the cases of the tables, those marked
    `each_environment` that an environment collected and did not run, and
    the cases named by their position (pytest's id of a value it cannot
    name) in a table whose cases differ between the environments: there the
    same id names different cases, and one of them may run nowhere."""
    floor, floor_kept, floor_both, floor_positional = records(folder, "floor")
    newest, newest_kept, newest_both, newest_positional = records(folder, "newest")
    missing = sorted((floor | newest) - floor_kept - newest_kept)
    missing += sorted(f"{case} (in the floor)" for case in floor_both - floor_kept)
    missing += sorted(f"{case} (in the newest)" for case in newest_both - newest_kept)
    differ = {table(case) for case in floor ^ newest}
    missing += sorted(f"{case} (named by its position in a table whose cases differ between the environments: "
                      "give its cases ids)" for case in floor_positional | newest_positional if table(case) in differ)
    return missing


def main(argv):
    if len(argv) == 3 and argv[0] == "left":
        Path(argv[2]).write_text("".join(case + "\n" for case in left(argv[1])))
        return 0
    if len(argv) == 2 and argv[0] == "check":
        missing = not_run(argv[1])
        for case in missing:
            print(f"not run in CI: {case}", file=sys.stderr)
        return 1 if missing else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
