"""Packaging: what `pip wheel .` makes of a source checkout, and the Python
versions the package claims."""
import json
import re
import shutil
import subprocess
import sys
import sysconfig
import tomllib
from importlib import metadata
from pathlib import Path

import pytest
from packaging.requirements import Requirement
from packaging.specifiers import SpecifierSet
from packaging.version import Version

ROOT = Path(__file__).resolve().parents[1]
PYPROJECT = ROOT / "pyproject.toml"
pytestmark = pytest.mark.skipif(not PYPROJECT.exists(), reason="runs from the source tree")

# what a C++ build needs on PATH, and nothing of the front end's tools (the
# compilers this Python was built with too: a Debian Python names
# x86_64-linux-gnu-g++, which the build then asks for)
BUILD_TOOLS = ["cmake", "ninja", "make", "c++", "g++", "cc", "gcc", "as", "ld", "ar", "ranlib"] + [
    (sysconfig.get_config_var(name) or "cc").split()[0] for name in ("CC", "CXX")]


def _checkout_without_extension(target):
    """The files a wheel build reads, without any built browser extension."""
    for name in ["pyproject.toml", "CMakeLists.txt", "README.md"]:
        shutil.copy(ROOT / name, target / name)
    shutil.copytree(ROOT / "src", target / "src")
    shutil.copytree(ROOT / "tools" / "build_backend", target / "tools" / "build_backend")
    shutil.copytree(ROOT / "frontend", target / "frontend", ignore=shutil.ignore_patterns("node_modules", "lib"))
    for package in ["vireolib", "augurix", "ipylattice"]:
        (target / package).mkdir()
        (target / package / "__init__.py").write_text("")


NODE_20 = "echo v20.11.1"  # a node the extension builds with


def _stub(folder, name, script="exit 0"):
    """A program `name` in `folder` that runs the shell `script`."""
    path = folder / name
    path.write_text("#!/bin/sh\n" + script + "\n")
    path.chmod(0o755)


def _build_tools(tmp_path):
    """A folder for PATH with the build tools of this machine in it, and
    neither node nor npm."""
    tools = tmp_path / "bin"
    tools.mkdir()
    for name in set(BUILD_TOOLS):
        found = shutil.which(name)
        if found:
            (tools / name).symlink_to(found)
    return tools


def _wheel_build_without_node(tmp_path, checkout, stubs=()):
    """`pip wheel` of `checkout` with the build tools on PATH but neither node
    nor npm (or only stand-ins named in `stubs`); the output in one line."""
    tools = _build_tools(tmp_path)
    for name in stubs:
        _stub(tools, name, NODE_20 if name == "node" else "exit 0")
    result = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", str(tmp_path / "dist"), str(checkout)],
        capture_output=True, text=True, timeout=600,
        env={"PATH": str(tools), "HOME": str(tmp_path), "PIP_DISABLE_PIP_VERSION_CHECK": "1"},
    )
    output = " ".join((result.stdout + result.stderr).split())  # CMake wraps its messages
    assert result.returncode != 0, output[-3000:]
    assert not list(tmp_path.glob("dist/*.whl"))
    return output


def test_wheel_build_without_node_npm_or_built_extension_fails_naming_them(tmp_path):
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    output = _wheel_build_without_node(tmp_path, checkout)
    assert "node and npm" in output, output[-3000:]


@pytest.mark.parametrize("stage", ["build backend", "CMake"])
def test_wheel_build_with_node_but_without_npm_names_npm(tmp_path, stage):
    """The build backend's first hook and CMake (a build without isolation)
    say exactly which tool is missing."""
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    if stage == "CMake":
        output = _wheel_build_without_node(tmp_path, checkout, stubs=["node"])
    else:
        stubs = tmp_path / "bin"
        stubs.mkdir()
        _stub(stubs, "node", NODE_20)
        result = subprocess.run(
            [sys.executable, "-c", "import vireolib_build; vireolib_build.get_requires_for_build_wheel()"],
            capture_output=True, text=True, timeout=60, cwd=checkout,
            env={"PATH": str(stubs), "PYTHONPATH": str(checkout / "tools" / "build_backend")})
        assert result.returncode != 0
        output = " ".join((result.stdout + result.stderr).split())
    assert "and npm is not on PATH to build it" in output and "apt-get install npm`" in output, output[-3000:]
    assert "node and npm" not in output, output[-3000:]


def _check_built():
    import importlib.util
    spec = importlib.util.spec_from_file_location("check_built", ROOT / "frontend" / "scripts" / "check-built.py")
    module = importlib.util.module_from_spec(spec)
    writes_bytecode, sys.dont_write_bytecode = sys.dont_write_bytecode, True  # not into frontend/scripts
    try:
        spec.loader.exec_module(module)
    finally:
        sys.dont_write_bytecode = writes_bytecode
    return module


def _built_extension(checkout):
    """A built extension in `checkout` (its package.json and its
    JavaScript) with the record a production build leaves; the checker,
    pointed at it."""
    built = checkout / "vireolib" / "labextension"
    (built / "static").mkdir(parents=True)
    (built / "package.json").write_text('{"name": "vireolib", "jupyterlab": {"_build": {"load": "static/remoteEntry.1a2b.js"}}}')
    (built / "static" / "remoteEntry.1a2b.js").write_text("var _JUPYTERLAB;\n")
    (built / "static" / "lib_index_js.3c4d.js").write_text("// the widgets\n")
    check = _check_built()
    check.FRONTEND, check.OUTDIR, check.RECORD = checkout / "frontend", built, built / "build-sources.json"
    check.RECORD.write_text(json.dumps({"sources": check.sources(), "built": check.built_files()}))
    assert check.differences() == []
    return check


CHANGES = {
    "source changed": "frontend/src/index.ts changed",
    "source added": "frontend/style/extra.css is new",
    "no record": "holds no record of the sources it was built from",
    "static/ gone": "vireolib/labextension/static/remoteEntry.1a2b.js is gone",
    "built file changed": "vireolib/labextension/package.json changed",
    "record without the built files": "holds no record of the files its build made",
    "record cut short": "build-sources.json is damaged (it is no JSON: ",
    "record a list": "build-sources.json is damaged (it holds a list, not the record of a build)",
}


def _change(checkout, check, change):
    if change == "source changed":
        (checkout / "frontend" / "src" / "index.ts").write_text("// another extension\n")
    elif change == "source added":
        (checkout / "frontend" / "style" / "extra.css").write_text("p {}\n")
    elif change == "no record":
        check.RECORD.unlink()
    elif change == "static/ gone":
        shutil.rmtree(check.OUTDIR / "static")
    elif change == "built file changed":
        (check.OUTDIR / "package.json").write_text('{"name": "vireolib"}')
    elif change == "record cut short":
        check.RECORD.write_text(check.RECORD.read_text()[:40])
    elif change == "record a list":
        check.RECORD.write_text(json.dumps(list(check.sources())))
    else:  # the record of an older build, which held the sources alone
        check.RECORD.write_text(json.dumps({"sources": check.sources(), "package.json": check._sha256(check.OUTDIR / "package.json")}))


@pytest.mark.parametrize("change", list(CHANGES))
def test_wheel_build_without_node_takes_no_extension_built_from_other_sources(tmp_path, change):
    """Without node and npm the build takes the extension built in the
    checkout only when it is the build of frontend/ as it is now, with every
    file that build made (a deleted static/ folder would leave a wheel with
    an extension without its JavaScript)."""
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    check = _built_extension(checkout)
    _change(checkout, check, change)
    assert any(CHANGES[change] in found for found in check.differences()), check.differences()
    output = _wheel_build_without_node(tmp_path, checkout)
    assert "vireolib/labextension is not the build of frontend/ as it is now" in output, output[-3000:]
    assert CHANGES[change] in output, output[-3000:]


@pytest.mark.parametrize("change", ["record cut short", "record a list"])
def test_a_damaged_record_of_the_extension_is_named_with_its_fix(tmp_path, change):
    """The checker run alone and the build backend's first hook (CMake: the
    test above) name the damaged record and how to build the extension
    again, instead of a traceback."""
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    (checkout / "frontend" / "scripts").mkdir(exist_ok=True)
    shutil.copy(ROOT / "frontend" / "scripts" / "check-built.py", checkout / "frontend" / "scripts")
    _change(checkout, _built_extension(checkout), change)
    checker = subprocess.run([sys.executable, str(checkout / "frontend" / "scripts" / "check-built.py")],
                             capture_output=True, text=True, timeout=60)
    hook = subprocess.run(
        [sys.executable, "-c", "import vireolib_build; vireolib_build.get_requires_for_build_wheel()"],
        capture_output=True, text=True, timeout=60, cwd=checkout,
        env={"PATH": "/nonexistent", "PYTHONPATH": str(checkout / "tools" / "build_backend")})
    for result in (checker, hook):
        output = " ".join((result.stdout + result.stderr).split())
        assert result.returncode != 0 and "Traceback" not in output, output[-3000:]
        assert CHANGES[change] in output and "npm run build:prod" in output, output[-3000:]


@pytest.mark.parametrize("stage", ["set-up", "build backend", "CMake"])
@pytest.mark.parametrize("said", ["v12.22.9", ""], ids=["v12", "no version"])
def test_an_old_node_stops_the_build_at_once_naming_it_and_the_version_needed(tmp_path, stage, said):
    """A node older than the extension builds with (or one that does not
    tell its version) stops the set-up, the build backend's first hook and
    CMake (a build without isolation) at once, before npm runs."""
    stubs = tmp_path / "bin"
    stubs.mkdir()
    _stub(stubs, "node", f"echo {said}")
    _stub(stubs, "npm", f'echo npm ran >> "{tmp_path / "ran"}"')
    needed = tomllib.loads(PYPROJECT.read_text())["tool"]["vireolib_build"]["node"]
    if stage == "set-up":
        for name in ["cmake", "ninja", "g++", "chromium", "chromium-headless-shell", "dpkg", "python3.11"]:
            _stub(stubs, name)
        (stubs / "dirname").symlink_to(shutil.which("dirname"))
        result = subprocess.run(["/bin/bash", str(ROOT / "tools" / "setup-env.sh"), "--system-packages"],
                                capture_output=True, text=True, timeout=60,
                                env={"PATH": str(stubs), "HOME": str(tmp_path)})
    else:
        checkout = tmp_path / "checkout"
        checkout.mkdir()
        _checkout_without_extension(checkout)
        if stage == "build backend":
            result = subprocess.run(
                [sys.executable, "-c", "import vireolib_build; vireolib_build.get_requires_for_build_wheel()"],
                capture_output=True, text=True, timeout=60, cwd=checkout,
                env={"PATH": str(stubs), "PYTHONPATH": str(checkout / "tools" / "build_backend")})
        else:
            for name in set(BUILD_TOOLS):
                if shutil.which(name) and not (stubs / name).exists():
                    (stubs / name).symlink_to(shutil.which(name))
            result = subprocess.run(
                [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                 "-w", str(tmp_path / "dist"), str(checkout)],
                capture_output=True, text=True, timeout=600,
                env={"PATH": str(stubs), "HOME": str(tmp_path), "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    output = " ".join((result.stdout + result.stderr).split())
    assert result.returncode != 0, output[-3000:]
    found = f"The node on PATH ({stubs / 'node'}) " + (f"is {said}," if said else "does not tell its version,")
    assert found in output and f"needs Node.js {needed} or newer" in output, output[-3000:]
    assert not (tmp_path / "ran").exists()


@pytest.mark.parametrize("change", [None, "static/ gone"])
def test_install_without_node_stops_before_pip_fetches_the_build_requirements(tmp_path, change):
    """`pip install .` of a clean clone (no extension built: change None)
    or of one whose built extension lost its JavaScript, on a machine
    without node and npm: the build backend's first hook refuses, naming
    what is missing, before pip downloads anything (the build requirements
    and their sixty dependencies took two minutes)."""
    import time
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    if change:
        _change(checkout, _built_extension(checkout), change)
    tools = _build_tools(tmp_path)
    started = time.monotonic()
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "-v", "--target", str(tmp_path / "target"), str(checkout)],
        capture_output=True, text=True, timeout=300, cwd=tmp_path,
        env={"PATH": str(tools), "HOME": str(tmp_path), "PIP_DISABLE_PIP_VERSION_CHECK": "1",
             "PIP_NO_CACHE_DIR": "1"})
    took = time.monotonic() - started
    output = " ".join((result.stdout + result.stderr).split())
    assert result.returncode != 0, output[-3000:]
    assert (CHANGES[change] if change else "node and npm are not on PATH") in output, output[-3000:]
    assert not re.search(r"Collecting|Downloading|Processing .*\.whl", output), output[-3000:]
    assert took < 30, f"{took:.0f} s: {output[-3000:]}"


# how pip runs a build backend's hooks (each in a Python of its own, in the
# source folder), without the build requirements pip would fetch first: the
# environment has them
_BUILD_AS_PIP_DOES = """
import sys
from pip._vendor.pyproject_hooks import BuildBackendHookCaller
checkout, dist = sys.argv[1:]
caller = BuildBackendHookCaller(checkout, "vireolib_build", backend_path=["tools/build_backend"],
                                python_executable=sys.executable)
settings = {"cmake.define.VIREO_MODULES": "none"}  # the browser extension, with the bridge alone to compile
print("asks for", caller.get_requires_for_build_wheel(settings))
print(caller.build_wheel(dist, settings))
"""


# bytecode a Python run in the checkout left among the sources (an older
# build's first hook wrote it)
LEFT_BYTECODE = ["scripts/__pycache__/check-built.cpython-311.pyc", "scripts/check_built.pyc"]


def _leave_bytecode(checkout):
    for name in LEFT_BYTECODE:
        (checkout / "frontend" / name).parent.mkdir(exist_ok=True)
        (checkout / "frontend" / name).write_bytes(b"\xa7\r\r\n")


@pytest.mark.parametrize("left", [False, True], ids=["clean", "bytecode left in frontend/scripts"])
def test_a_checkout_built_once_builds_again_without_node(tmp_path, left):
    """`pip install .` twice on a machine without node and npm, in a
    checkout whose extension is the build of its sources, with Python
    writing bytecode (test machines often turn that off): both builds take
    the extension, and neither writes anything into the sources the
    extension was built from (the first hook loads the checker from there);
    bytecode caches are no sources."""
    import zipfile
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    _built_extension(checkout)
    if left:
        _leave_bytecode(checkout)
    sources = sorted((checkout / "frontend").rglob("*"))
    env = {"PATH": str(_build_tools(tmp_path)), "HOME": str(tmp_path)}  # no PYTHONDONTWRITEBYTECODE
    for build in ("first", "second"):
        dist = tmp_path / build
        result = subprocess.run([sys.executable, "-c", _BUILD_AS_PIP_DOES, str(checkout), str(dist)],
                                capture_output=True, text=True, timeout=600, env=env)
        output = " ".join((result.stdout + result.stderr).split())
        assert result.returncode == 0, f"{build} build: {output[-3000:]}"
        (wheel,) = dist.glob("*.whl")
        assert any(name.endswith("labextensions/vireolib/static/remoteEntry.1a2b.js")
                   for name in zipfile.ZipFile(wheel).namelist()), build
        assert sorted((checkout / "frontend").rglob("*")) == sources, build


def test_the_record_of_a_build_leaves_bytecode_out(tmp_path):
    """The record a production build leaves (build-once.js --record) reads
    the same to the checker with bytecode caches among the sources, and
    build-once.js then keeps the extension."""
    node = shutil.which("node")
    if node is None:
        pytest.skip("node is not on PATH")
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    _checkout_without_extension(checkout)
    check = _built_extension(checkout)
    check.RECORD.unlink()
    _leave_bytecode(checkout)
    script = str(checkout / "frontend" / "scripts" / "build-once.js")
    subprocess.run([node, script, "--record"], check=True, timeout=60)
    assert not any("pyc" in name for name in json.loads(check.RECORD.read_text())["sources"])
    assert check.differences() == []
    kept = subprocess.run([node, script], capture_output=True, text=True, timeout=60)
    assert kept.returncode == 0 and "kept" in kept.stdout, kept.stdout + kept.stderr


@pytest.mark.parametrize("apt_brings_npm", [True, False], ids=["apt brings npm", "apt brings nothing"])
def test_setup_installs_npm_where_node_is_there_without_it(tmp_path, apt_brings_npm):
    """A machine with node but without npm (Debian's nodejs has none): the
    set-up asks apt for npm alone, and says by name when npm is still
    missing after that."""
    stubs = tmp_path / "bin"
    stubs.mkdir()
    for name in ["node", "cmake", "ninja", "g++", "chromium", "chromium-headless-shell", "dpkg", "python3.11"]:
        _stub(stubs, name, NODE_20 if name == "node" else "exit 0")
    (stubs / "dirname").symlink_to(shutil.which("dirname"))
    asked = tmp_path / "asked"
    brings = f'case " $* " in *" npm "*) printf "#!/bin/sh\\n" > "{stubs}/npm"; {shutil.which("chmod")} +x "{stubs}/npm";; esac'
    _stub(stubs, "apt-get", f'echo "$@" >> "{asked}"\n' + (brings if apt_brings_npm else ""))
    result = subprocess.run(
        ["/bin/bash", str(ROOT / "tools" / "setup-env.sh"), "--system-packages"],
        capture_output=True, text=True, timeout=60, env={"PATH": str(stubs), "HOME": str(tmp_path)})
    installs = [line.split() for line in asked.read_text().splitlines() if line.startswith("install")]
    assert installs == [["install", "-y", "-qq", "--no-install-recommends", "npm"]], asked.read_text()
    if apt_brings_npm:
        assert result.returncode == 0, result.stderr
    else:
        assert result.returncode != 0
        assert "npm still not on PATH" in result.stderr and "node" not in result.stderr, result.stderr


def test_the_extension_built_in_the_checkout_records_its_sources():
    """Every production build records what it was built from, and the
    record reads the same to the build without node."""
    check = _check_built()
    if not (check.OUTDIR / "package.json").exists():
        pytest.skip("the browser extension is not built in this checkout")
    assert check.differences() == []


def _floor(specifier):
    """The lowest Python version a `Requires-Python` specifier admits (None: any)."""
    lows = [Version(s.version) for s in SpecifierSet(specifier or "") if s.operator in (">=", ">", "~=", "==")]
    return max(lows) if lows else None


def _name(name):
    return re.sub(r"[-_.]+", "-", name).lower()


def _floor_lock():
    """The versions constraints-floor.txt pins, by normalised package name."""
    pins = {}
    for line in (ROOT / "constraints-floor.txt").read_text().splitlines():
        name, _, version = line.partition("==")
        if version:
            pins[_name(name)] = version.strip()
    return pins


def _direct_requirements():
    """What pyproject.toml asks for on the oldest Python it claims: the build
    requirements, the dependencies and the test extra."""
    pyproject = tomllib.loads(PYPROJECT.read_text())
    project = pyproject["project"]
    oldest = {"python_version": str(_floor(project["requires-python"]))}
    texts = pyproject["tool"]["vireolib_build"]["requires"] + project["dependencies"] + project["optional-dependencies"]["test"]
    texts += project["optional-dependencies"]["pyarrow"]  # the tests run with it in both environments
    return [r for r in map(Requirement, texts) if not r.marker or r.marker.evaluate(oldest)]


def test_floor_environment_installs_every_direct_dependency_at_its_declared_lower_bound():
    lock = _floor_lock()
    for requirement in _direct_requirements():
        floor = _floor(str(requirement.specifier))
        assert floor is not None, f"{requirement} declares no lower bound"
        assert _name(requirement.name) in lock, f"constraints-floor.txt lacks {requirement.name}"
        assert Version(lock[_name(requirement.name)]) == floor, (str(requirement), lock[_name(requirement.name)])


def test_requires_python_is_the_python_of_the_floor_environment():
    project = tomllib.loads(PYPROJECT.read_text())["project"]
    floor = _floor(project["requires-python"])
    # the running interpreter is one the package claims ...
    assert floor <= Version("%d.%d" % sys.version_info[:2])
    # ... and every dependency at its floor runs on the oldest Python
    lock = _floor_lock()
    for requirement in map(Requirement, project["dependencies"]):
        installed = metadata.metadata(requirement.name)
        if lock.get(_name(requirement.name)) != installed["Version"]:
            continue  # not the floor release (the environment with the newest ones)
        needed = _floor(installed.get("Requires-Python"))
        assert needed is None or needed <= floor, (requirement.name, str(needed), str(floor))


@pytest.mark.parametrize("old_python", ["3.8", "3.9", "3.10"])
def test_build_requirements_install_on_older_pythons_so_pip_names_requires_python(old_python):
    """pip installs the build requirements before it reads the package's
    Requires-Python: on a Python the package does not support, no pinned
    build requirement may need a newer Python, or pip stops on that
    requirement ("No matching distribution found for ...") instead of
    naming the Python the package needs."""
    pyproject = tomllib.loads(PYPROJECT.read_text())
    assert Version(old_python) < _floor(pyproject["project"]["requires-python"])
    for requirement in map(Requirement, pyproject["build-system"]["requires"]):
        if requirement.marker and not requirement.marker.evaluate({"python_version": old_python}):
            continue
        pins = [s.version for s in requirement.specifier if s.operator == "=="]
        if not pins:
            continue  # pip takes a release that runs there
        installed = metadata.metadata(requirement.name)
        if installed["Version"] != pins[0]:
            continue  # not the pinned release (the environment with the newest ones)
        assert Version(old_python + ".99") in SpecifierSet(installed.get("Requires-Python") or ""), (
            str(requirement), installed.get("Requires-Python"))


def _older_python(minor):
    """An interpreter 3.<minor> on this machine (pyenv or PATH), or None."""
    import glob
    import os
    pyenv = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    for candidate in sorted(glob.glob(f"{pyenv}/versions/3.{minor}.*/bin/python3.{minor}"), reverse=True) + [f"python3.{minor}"]:
        found = shutil.which(candidate)
        if found and subprocess.run([found, "-c", "import venv, ensurepip"], capture_output=True).returncode == 0:
            return found
    return None


@pytest.mark.parametrize("minor", [9, 10])
def test_install_on_an_older_python_stops_at_once_naming_the_python_it_needs(tmp_path, minor):
    """The README's install command, in a virtualenv of an older Python with
    that virtualenv's own pip: it stops within a minute and names Python 3.11
    (pip 23.0 reads Requires-Python only after it has searched the
    dependencies' older releases for one that installs there, which takes
    longer than anyone waits)."""
    import time
    python = _older_python(minor)
    if python is None:
        pytest.skip(f"no Python 3.{minor} on this machine")
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    for name in ["pyproject.toml", "CMakeLists.txt", "README.md"]:
        shutil.copy(ROOT / name, checkout / name)
    shutil.copytree(ROOT / "tools", checkout / "tools")
    venv = tmp_path / "venv"
    subprocess.run([python, "-m", "venv", str(venv)], check=True, capture_output=True)
    started = time.monotonic()
    try:
        result = subprocess.run(
            [str(venv / "bin" / "pip"), "install", "--disable-pip-version-check", f"{checkout}[lab]"],
            capture_output=True, text=True, timeout=90, cwd=tmp_path)
    except subprocess.TimeoutExpired as error:
        pytest.fail(f"pip still busy after {time.monotonic() - started:.0f} s: {(error.stdout or b'')[-2000:]!r}")
    output = " ".join((result.stdout + result.stderr).split())
    assert result.returncode != 0, output[-3000:]
    assert time.monotonic() - started < 60, output[-3000:]
    assert "Python 3.11" in output, output[-3000:]


def _source_checkout(target):
    """A checkout's Python sources as git holds them: no compiled module."""
    shutil.copy(PYPROJECT, target / "pyproject.toml")
    for package in ["vireolib", "augurix", "ipylattice"]:
        shutil.copytree(ROOT / package, target / package,
                        ignore=shutil.ignore_patterns("*.so", "__pycache__", "labextension"))


def _installed_vireolib():
    """The folder of a vireolib installed with its compiled modules in this
    environment's site-packages, or None."""
    import importlib.machinery
    for site in map(Path, sys.path):
        package = site / "vireolib"
        if "site-packages" in site.parts and any(
                (package / f"wrangler{suffix}").exists() for suffix in importlib.machinery.EXTENSION_SUFFIXES):
            return package
    return None


def _run_in(folder, code, *options):
    """Python started in `folder`, as a kernel or script there is: the
    folder comes first on sys.path (no PYTHONPATH of the test run)."""
    env = {k: v for k, v in __import__("os").environ.items() if k != "PYTHONPATH"}
    return subprocess.run([sys.executable, *options, "-c", code], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=300)


def test_python_started_in_a_checkout_uses_the_installed_package(tmp_path):
    """`pip install .` then `jupyter lab` in the checkout: the kernel's
    working folder holds the source folders, which have no compiled modules;
    the interface, the display hook and the scores come from the installed
    package."""
    installed = _installed_vireolib()
    if installed is None:
        pytest.skip("vireolib is not installed in this environment")
    _source_checkout(tmp_path)
    result = _run_in(tmp_path, """
import pandas as pd
import vireolib as vro, augurix
import vireolib.wrangler, vireolib.setup.notehook, vireolib.ovalis.__modules__
df = pd.DataFrame({"a": [1, 2, 3, 4] * 5, "b": list("xyzw") * 5})
vro.show(df)
vro.enable()
vro.disable()
assert augurix.score(df, "b", "a")["augurix"] == 1, augurix.score(df, "b", "a")
print(vireolib.wrangler.__file__)
print(augurix._score.__file__)
""")
    assert result.returncode == 0, result.stderr[-3000:]
    wrangler, score = result.stdout.split()
    assert Path(wrangler).parent == installed
    assert Path(score).parent == installed.parent / "augurix"


def test_python_started_in_a_checkout_without_an_installed_package_says_what_to_do(tmp_path):
    _source_checkout(tmp_path)
    # -S: no site-packages, so no installed copy
    result = _run_in(tmp_path, "import vireolib", "-S")
    message = " ".join(result.stderr.split())
    assert result.returncode != 0
    assert "ImportError: vireolib was imported from its source folder" in message, message[-2000:]
    assert "no installed vireolib was found" in message and "pip install" in message and "tools/devbuild" in message


def _source_tree():
    import importlib.util
    spec = importlib.util.spec_from_file_location("source_tree", ROOT / "vireolib" / "_source_tree.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_checkout_knows_every_module_cmake_compiles():
    """The import decides by all the compiled modules of the checkout: the
    list it holds is the one CMakeLists.txt builds."""
    cmake = (ROOT / "CMakeLists.txt").read_text()
    listed = re.search(r"set\(VIREO_ALL_MODULES(.*?)\)", cmake, re.S).group(1).split()
    helpers = ["_" + name for name in re.findall(r"^augurix_helper\((\w+)", cmake, re.M)]
    assert _source_tree().MODULES == {"vireolib": listed, "augurix": helpers}


def _compiled_modules():
    """A file of every compiled module built for this Python, in place in
    this checkout or in the installed package (None: neither has them all)."""
    tree = _source_tree()
    for root in [ROOT] + ([_installed_vireolib().parent] if _installed_vireolib() else []):
        built, missing = tree.compiled_in_place(str(root))
        if not missing:
            return {(package, module): Path(found) for package, module, found in built}
    return None


def _copy_compiled(files, target, which):
    for (package, module), found in files.items():
        if which is all or module in which:
            shutil.copy(found, target / package / Path(module).parent / found.name)


@pytest.mark.parametrize("started", ["in the checkout", "with PYTHONPATH"])
@pytest.mark.parametrize("in_place", ["none", "all", "framekeeper", "wrangler"])
def test_a_checkout_uses_its_compiled_modules_all_or_none(tmp_path, started, in_place):
    """`tools/devbuild framekeeper` in a checkout whose package is installed:
    the import uses every compiled module of the checkout when all are
    compiled in place, every one of the installed package when none is, and
    stops naming the missing ones when only some are (neither stale modules
    of the installed copy, nor a failure deep inside the first view)."""
    files = _compiled_modules()
    if files is None:
        pytest.skip("the compiled modules are neither built in place nor installed for this Python")
    checkout, site = tmp_path / "checkout", tmp_path / "site"
    for folder in (checkout, site):
        folder.mkdir()
        _source_checkout(folder)
    (site / "pyproject.toml").unlink()  # an installed copy: no checkout around it
    _copy_compiled(files, site, all)
    if in_place != "none":
        _copy_compiled(files, checkout, all if in_place == "all" else {in_place})
    code = """
import pandas as pd
import vireolib as vro, augurix
import vireolib.framekeeper, vireolib.wrangler, vireolib.ovalis.__modules__, augurix._rowdraw
df = pd.DataFrame({"a": [1, 2, 3, 4] * 5, "b": list("xyzw") * 5})
vro.show(df)
assert augurix.score(df, "b", "a")["augurix"] == 1
for module in (vireolib.framekeeper, vireolib.wrangler, vireolib.ovalis.__modules__, augurix._rowdraw, augurix._score):
    print(module.__file__)
"""
    env = {k: v for k, v in __import__("os").environ.items() if k != "PYTHONPATH"}
    if started == "in the checkout":
        env["PYTHONPATH"], cwd = str(site), checkout
    else:
        env["PYTHONPATH"], cwd = f"{checkout}:{site}", tmp_path
    result = subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
    if in_place in ("none", "all"):
        assert result.returncode == 0, result.stderr[-3000:]
        expected = site if in_place == "none" else checkout
        assert all(Path(file).is_relative_to(expected) for file in result.stdout.split()), result.stdout
    else:
        message = " ".join(result.stderr.split())
        assert result.returncode != 0
        assert "ImportError: vireolib was imported from its source folder" in message, message[-3000:]
        assert f"1 of the {len(files)} compiled modules" in message and "tools/devbuild" in message, message[-3000:]
        missing = {"framekeeper": "vireolib.wrangler", "wrangler": "vireolib.framekeeper"}[in_place]
        assert missing in message and "augurix._rowdraw" in message, message[-3000:]


def test_an_editable_install_stops_at_once_naming_the_way_to_develop(tmp_path):
    """`pip install -e .` stops at the backend's first hook, before pip
    fetches anything, saying how the checkout is developed: the modules
    compiled in place by tools/devbuild (docs/developing.md)."""
    import time
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    for name in ["pyproject.toml", "CMakeLists.txt", "README.md"]:
        shutil.copy(ROOT / name, checkout / name)
    shutil.copytree(ROOT / "tools", checkout / "tools")
    started = time.monotonic()
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "-v", "--no-deps", "--dry-run", "-e", str(checkout)],
        capture_output=True, text=True, timeout=120, cwd=tmp_path,
        env={**__import__("os").environ, "HOME": str(tmp_path), "PIP_DISABLE_PIP_VERSION_CHECK": "1",
             "PIP_NO_CACHE_DIR": "1"})
    output = " ".join((result.stdout + result.stderr).split())
    assert result.returncode != 0, output[-3000:]
    assert "tools/devbuild" in output and "Developing" in output, output[-3000:]
    assert not re.search(r"Collecting|Downloading", output), output[-3000:]
    assert time.monotonic() - started < 30, output[-3000:]
    assert "docs/developing.md" in output, output[-3000:]
    assert (ROOT / "docs" / "developing.md").read_text().startswith("# Developing\n")
    assert "tools/devbuild" in (ROOT / "docs" / "developing.md").read_text()


@pytest.mark.parametrize("command", ["demo", "test"])
def test_the_demo_asks_apt_for_no_package_of_the_browser_tests(tmp_path, command):
    """On a machine without Chromium nor its fonts, the demo's set-up
    (tools/demo.sh) asks apt for Chromium, which a figure's image export
    drives, but not for the headless shell nor the fonts the browser tests
    use; the test command's (tools/test.sh) asks for all of them. The
    README says so."""
    stubs = tmp_path / "bin"
    stubs.mkdir()
    for name in ["node", "npm", "cmake", "ninja", "g++", "python3.11", "python3.13", "python3"]:
        _stub(stubs, name, NODE_20 if name == "node" else "exit 0")
    _stub(stubs, "dpkg", "exit 1")  # (no font installed)
    (stubs / "dirname").symlink_to(shutil.which("dirname"))
    asked = tmp_path / "asked"
    _stub(stubs, "apt-get", f'echo "$@" >> "{asked}"')
    settings = {"BROWSER_TEST_PACKAGES": "0"} if command == "demo" else {}
    assert ("BROWSER_TEST_PACKAGES=0 bash tools/setup-env.sh" in (ROOT / "tools" / f"{command}.sh").read_text()) \
        == (command == "demo")
    result = subprocess.run(
        ["/bin/bash", str(ROOT / "tools" / "setup-env.sh"), "--system-packages"], capture_output=True, text=True,
        timeout=60, env={"PATH": str(stubs), "HOME": str(tmp_path), "PYTHON": "python3.11", **settings})
    assert result.returncode == 0, result.stderr
    installs = [line.split()[4:] for line in asked.read_text().splitlines() if line.startswith("install")]
    browser_tests = ["chromium-headless-shell", "fonts-dejavu-core", "fonts-liberation"]
    assert installs == [["chromium"] + (browser_tests if command == "test" else [])], asked.read_text()
    readme = " ".join((ROOT / "README.md").read_text().split())
    said = re.search(rf"\*\*`tools/{command}\.sh`\*\* installs (.*?)\)", readme)[1]
    assert ("headless shell" in said) == (command == "test") and ("fonts" in said) == (command == "test"), said
    assert "Chromium" in said or command == "test", said


def test_comments_of_the_sources_say_what_the_code_does_not_a_step_number():
    """A comment such as `// 6.-8.` or `// 11.` names a step of a list the
    reader does not have."""
    numbered = re.compile(r"//\s*\d+\.(?:\s*[-/]\s*\d+\.)?(?=\s|$)")
    found = [f"{path.relative_to(ROOT)}:{number}: {line.strip()}"
             for path in sorted((ROOT / "src").rglob("*")) if path.suffix in (".cpp", ".h", ".hpp")
             for number, line in enumerate(path.read_text().splitlines(), 1) if numbered.search(line)]
    assert found == []
