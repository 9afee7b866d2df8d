"""Check that vireolib/labextension is the build of frontend/ as it is now.

A wheel build without node and npm takes the extension built there earlier
(by scripts/build-once.js, which records the digest of every source file it
was made from). Exits 1, naming what differs, when the sources changed since,
or when the extension holds no record of its sources.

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


def sources():
    digests = {}
    for name in INPUTS:
        top = FRONTEND / name
        paths = [top] if top.is_file() else sorted(p for p in top.rglob("*") if p.is_file()) if top.is_dir() else []
        for path in paths:
            digests[path.relative_to(FRONTEND).as_posix()] = _sha256(path)
    return digests


def differences():
    """What differs between the extension's record and frontend/ (empty: none)."""
    if not RECORD.is_file():
        return [f"{RECORD} is missing: the extension holds no record of the sources it was built from"]
    record = json.loads(RECORD.read_text())
    built, now = record.get("sources", {}), sources()
    found = [f"frontend/{name} changed" for name in sorted(set(built) & set(now)) if built[name] != now[name]]
    found += [f"frontend/{name} is new" for name in sorted(set(now) - set(built))]
    found += [f"frontend/{name} is gone" for name in sorted(set(built) - set(now))]
    package = OUTDIR / "package.json"
    if record.get("package.json") != (_sha256(package) if package.is_file() else None):
        found.append("vireolib/labextension/package.json is not the one that build made")
    return found


def main():
    found = differences()
    if found:
        print("vireolib/labextension is not the build of frontend/ as it is now: " + "; ".join(found)
              + ". Build it again with node and npm on PATH (`npm ci && npm run build:prod` in frontend/).",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
