"""vireolib's build backend: scikit-build-core's, after the checks that can
fail before anything is downloaded.

pip installs the build requirements of pyproject.toml before it calls the
backend's first hook, and asks that hook (get_requires_for_build_*) what else
to install. pyproject.toml's [build-system] therefore asks for nothing: the
first hook checks what would only fail later, and then names the build's
requirements ([tool.vireolib_build] requires, with CMake and ninja where the
machine has none), so a build that cannot succeed stops in about a second,
before pip fetches scikit-build-core, pybind11 and jupyterlab with its sixty
dependencies:

- the Python: pip reads the package's Requires-Python only after it has the
  metadata, and some pips (23.0, the one a Python 3.10 virtualenv comes
  with, among them) then search the older releases of every dependency for
  ones that install on that Python, for many minutes, before they give up
  without saying why. On a Python older than the package needs, every hook
  stops at once, naming the Python it needs;
- the browser extension: a node on PATH older than the build needs stops it,
  naming both versions; without node or npm on PATH the wheel takes the
  extension built in vireolib/labextension only when it is the build of
  frontend/ as it is now (frontend/scripts/check-built.py); CMake checks the
  same again, for builds that skip this hook (--no-build-isolation).

An editable install (`pip install -e .`) stops at its first hook, naming
the way to develop vireolib: its compiled modules built in place by
`tools/devbuild`, which Python started in the checkout (or with it on
PYTHONPATH) takes (docs/developing.md, "Developing"). The other hooks are
scikit-build-core's.
"""
import os
import re
import shutil
import subprocess
import sys

REQUIRED = (3, 11)
CMAKE_VERSION = (3, 18)


def _refuse_python(*args, **kwargs):
    raise SystemExit(
        "vireolib needs Python %d.%d or newer, and this is Python %s (%s). "
        "Install it into an environment made with Python %d.%d or newer, "
        "e.g. `python3.11 -m venv .venv`."
        % (REQUIRED + (sys.version.split()[0], sys.executable) + REQUIRED))


def _missing_front_end_tools():
    """The programs of the extension's build that are not on PATH (Debian's
    nodejs comes without npm): their names, and the packages that bring them."""
    missing = [name for name in ("node", "npm") if not shutil.which(name)]
    packages = ["nodejs" if name == "node" else name for name in missing]
    return " and ".join(missing), " ".join(packages), len(missing)


def _node_needed():
    """The oldest major version of Node.js the extension builds with (pyproject.toml)."""
    import tomllib
    with open("pyproject.toml", "rb") as f:
        return int(tomllib.load(f)["tool"]["vireolib_build"]["node"])


def _check_node():
    """Stop, naming the node found and the version the build needs, when the
    node on PATH is older (npm and the bundler would fail deep inside)."""
    found = shutil.which("node")
    if not found:
        return
    needed = _node_needed()
    try:
        said = subprocess.run([found, "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        said = ""
    match = re.fullmatch(r"v?(\d+)\.\d+\.\d+\S*", said)
    if match and int(match.group(1)) >= needed:
        return
    raise SystemExit(
        "The node on PATH (%s) %s, and the build of vireolib's JupyterLab extension needs Node.js %d or newer. "
        "Install Node.js %d or newer (or put it first on PATH) and build again."
        % (found, "is " + said if match else "does not tell its version", needed, needed))


def _check_extension():
    """Stop, saying why, when the wheel could get no browser extension
    (the hooks run in the source folder)."""
    _check_node()
    missing, packages, count = _missing_front_end_tools()
    if not count:
        return  # the build makes it (or keeps the one built from the same sources)
    if not os.path.isfile(os.path.join("vireolib", "labextension", "package.json")):
        raise SystemExit(
            "vireolib's JupyterLab extension (the grid and the rest of the browser side) "
            "is not built, and %s %s not on PATH to build it. Install %s (e.g. `apt-get install %s`) "
            "and build again." % (missing, "is" if count == 1 else "are",
                                  "Node.js with npm" if count == 2 else missing, packages))
    import importlib.util
    spec = importlib.util.spec_from_file_location("check_built", os.path.join("frontend", "scripts", "check-built.py"))
    check = importlib.util.module_from_spec(spec)
    # its bytecode would land in frontend/scripts/__pycache__, among the
    # sources it checks
    writes_bytecode, sys.dont_write_bytecode = sys.dont_write_bytecode, True
    try:
        spec.loader.exec_module(check)
    finally:
        sys.dont_write_bytecode = writes_bytecode
    found = check.differences()
    if found:
        raise SystemExit(missing + " not found, and " + check.message(found))


def _program_version(name):
    """The version of the program `name` on PATH, as a tuple (None: none)."""
    found = shutil.which(name)
    if not found:
        return None
    try:
        output = subprocess.run([found, "--version"], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    match = re.search(r"(\d+)\.(\d+)", output)
    return tuple(map(int, match.groups())) if match else None


def _requires():
    """The build's requirements: pyproject.toml's, and CMake and ninja from
    PyPI where the machine has none (as scikit-build-core would ask)."""
    import tomllib
    with open("pyproject.toml", "rb") as f:
        requires = list(tomllib.load(f)["tool"]["vireolib_build"]["requires"])
    cmake = max(filter(None, map(_program_version, ["cmake", "cmake3"])), default=None)
    if os.environ.get("CMAKE_EXECUTABLE") is None and (cmake is None or cmake < CMAKE_VERSION):
        requires.append("cmake>=%d.%d" % CMAKE_VERSION)
    if not os.environ.get("CMAKE_MAKE_PROGRAM") and not (shutil.which("ninja") or shutil.which("ninja-build")):
        requires.append("ninja>=1.5")
    return requires


try:
    if sys.version_info < REQUIRED:
        raise ImportError
    from scikit_build_core import build as _backend
except ImportError:  # the first hook of a build environment of its own, still empty
    _backend = None


def _with_backends(hook, config_settings):
    """Ours, then what scikit-build-core asks for where it is there already
    (a build without isolation, or a later hook)."""
    requires = _requires()
    if _backend is not None:
        requires += [r for r in getattr(_backend, hook)(config_settings) if r not in requires]
    return requires


def get_requires_for_build_wheel(config_settings=None):
    _check_extension()
    return _with_backends("get_requires_for_build_wheel", config_settings)


def _refuse_editable(*args, **kwargs):
    raise SystemExit(
        "vireolib does not install in editable mode (pip install -e). To develop it, compile its modules in "
        "place in the checkout with `tools/devbuild` (PYTHON=... tools/devbuild for another interpreter): "
        "Python started in the checkout, or with it on PYTHONPATH, then takes them and the checkout's Python "
        "sources (`PYTHONPATH=$PWD pytest tests`); see \"Developing\" in docs/developing.md. "
        "`pip install .` installs it from the checkout as a wheel.")


get_requires_for_build_editable = prepare_metadata_for_build_editable = build_editable = _refuse_editable


def get_requires_for_build_sdist(config_settings=None):
    return _with_backends("get_requires_for_build_sdist", config_settings)


if _backend is not None:
    # every other hook is scikit-build-core's, those it has (it leaves out
    # prepare_metadata_* where building the wheel is the way to the metadata)
    for _name in ("build_wheel", "build_sdist", "prepare_metadata_for_build_wheel"):
        if hasattr(_backend, _name):
            globals()[_name] = getattr(_backend, _name)

if sys.version_info < REQUIRED:
    get_requires_for_build_wheel = get_requires_for_build_sdist = _refuse_python
    get_requires_for_build_editable = prepare_metadata_for_build_wheel = _refuse_python
    prepare_metadata_for_build_editable = build_wheel = build_sdist = build_editable = _refuse_python
