"""Check that a built wheel is the complete package: every compiled module
that CMakeLists.txt lists (and augurix's), and the JupyterLab extension.

Run:  python tools/check_wheel.py dist/vireolib-*.whl
"""
import re
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
LABEXTENSION = re.compile(r"[^/]+\.data/data/share/jupyter/labextensions/vireolib/package\.json")


def compiled_modules():
    """The module paths (relative to the package) that CMakeLists.txt builds."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"set\(VIREO_ALL_MODULES\s(.*?)\)", text, re.S).group(1).split()


def augurix_modules():
    """augurix's compiled helpers that CMakeLists.txt builds (their module names)."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return ["_" + name for name in re.findall(r"^augurix_helper\((\w+)", text, re.M)]


def missing_parts(wheel):
    names = zipfile.ZipFile(wheel).namelist()
    missing = [
        f"the compiled module vireolib/{module}"
        for module in compiled_modules()
        if not any(re.fullmatch(rf"vireolib/{re.escape(module)}\.[^/]+\.so", name) for name in names)
    ]
    missing += [
        f"the compiled module augurix/{module}"
        for module in augurix_modules()
        if not any(re.fullmatch(rf"augurix/{module}\.[^/]+\.so", name) for name in names)
    ]
    if not any(LABEXTENSION.fullmatch(name) for name in names):
        missing.append("the JupyterLab extension (share/jupyter/labextensions/vireolib/package.json)")
    return missing


def main(wheels):
    failed = False
    for wheel in wheels:
        missing = missing_parts(wheel)
        for part in missing:
            print(f"{wheel}: missing {part}", file=sys.stderr)
        failed = failed or bool(missing)
        if not missing:
            print(f"{wheel}: complete ({len(compiled_modules()) + len(augurix_modules())} compiled modules and the JupyterLab extension)")
    return 1 if failed or not wheels else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
