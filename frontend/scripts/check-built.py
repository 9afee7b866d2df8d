"""Check that vireolib/labextension is the build of frontend/ as it is now.

A wheel build without node and npm takes the extension built there earlier
(by scripts/build-once.js, which records the digest of every source file it
was made from and of every file it made). Exits 1, naming what differs, when
the sources changed since, when a built file changed or is gone (a deleted
static/ folder: an extension without its JavaScript), or when the extension
holds no record of them.

The wheel build's first hook (tools/build_backend) and CMake run it. Neither
writes into the folders it checks: the hook loads it without writing its
bytecode, and the record, like this check, leaves out Python's bytecode
caches (__pycache__/, *.pyc), which a Python run elsewhere may have left.

Run:  python frontend/scripts/check-built.py
"""
import hashlib
import json
import sys
from pathlib import Path

FRONTEND = Path(__file__).resolve().parents[1]
OUTDIR = FRONTEND.parent / "vireolib" / "labextension"
RECORD = OUTDIR / "build-sources.json"
# what build-once.js reads (in the same order)
INPUTS = ["package.json", "package-lock.json", "tsconfig.json", "install.json", "scripts", "src", "style"]


def _sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def _bytecode(path):
    """Python's bytecode cache, which build-once.js leaves out as well."""
    return any(part == "__pycache__" or part.endswith(".pyc") for part in path.parts)


def _files(top):
    """The file `top`, or the files under the folder `top`, in order."""
    if top.is_file():
        return [top]
    return sorted(p for p in top.rglob("*") if p.is_file() and not _bytecode(p.relative_to(top)))


def sources():
    digests = {}
    for name in INPUTS:
        for path in _files(FRONTEND / name):
            digests[path.relative_to(FRONTEND).as_posix()] = _sha256(path)
    return digests


def built_files():
    """The digest of every file of the built extension but the record."""
    return {path.relative_to(OUTDIR).as_posix(): _sha256(path) for path in _files(OUTDIR) if path != RECORD}


def _compare(recorded, now, where):
    found = [f"{where}/{name} changed" for name in sorted(set(recorded) & set(now)) if recorded[name] != now[name]]
    found += [f"{where}/{name} is new" for name in sorted(set(now) - set(recorded))]
    found += [f"{where}/{name} is gone" for name in sorted(set(recorded) - set(now))]
    return found


def differences():
    """What differs between the extension's record and frontend/ and the
    built files (empty: none)."""
    if not RECORD.is_file():
        return [f"{RECORD} is missing: the extension holds no record of the sources it was built from"]
    try:
        record = json.loads(RECORD.read_text())
    except ValueError as error:  # cut short, or no JSON at all
        return [f"{RECORD} is damaged (it is no JSON: {error}): the extension holds no readable record "
                "of the sources it was built from"]
    if not isinstance(record, dict):
        kind = {list: "a list", str: "a string", bool: "true or false", type(None): "null"}.get(type(record), "a number")
        return [f"{RECORD} is damaged (it holds {kind}, not the record of a build): "
                "the extension holds no readable record of the sources it was built from"]
    recorded_sources = record.get("sources")
    found = _compare(recorded_sources if isinstance(recorded_sources, dict) else {}, sources(), "frontend")
    if not isinstance(record.get("built"), dict) or "package.json" not in record["built"]:
        found.append("the extension holds no record of the files its build made")
    else:
        found += _compare(record["built"], built_files(), "vireolib/labextension")
    return found


def message(found):
    return ("vireolib/labextension is not the build of frontend/ as it is now: " + "; ".join(found)
            + ". Build it again with node and npm on PATH (`npm ci && npm run build:prod` in frontend/).")


def main():
    found = differences()
    if found:
        print(message(found), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
