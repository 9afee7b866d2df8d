"""Importing a package of vireolib's checkout: its compiled modules come all
from the checkout, or all from the installed package.

Python looks for modules in the working folder first (and in PYTHONPATH
before site-packages). Started in a checkout of vireolib (`jupyter lab`
there, a notebook's kernel, a script, `PYTHONPATH=$PWD pytest`), `import
vireolib` finds the source folder. What that folder's compiled modules are
decides where all of them come from, for vireolib and augurix alike:

- none compiled in place for this Python (a checkout as git holds it): the
  package's submodules, compiled and Python, come from the installed copy
  (the one the wheel build made); with no installed copy the import stops,
  saying what to do;
- every one compiled in place (`tools/devbuild`): the checkout's are used;
- some but not all: the import stops, naming the ones missing. The modules
  of one build share the classes of the bridge, so the checkout's cannot
  be mixed with the installed copy's.
"""
import importlib.machinery
import os
import sys

# Every compiled module of the checkout, by package (CMakeLists.txt builds
# them: VIREO_ALL_MODULES and augurix_helper).
MODULES = {
    "vireolib": [
        "ovalis/__modules__",
        "views/chartrig",
        "helper/panelry",
        "transformations/kindshift",
        "framekeeper",
        "ovalis/binscope",
        "views/quadrille",
        "wrangler",
        "helper/windowry",
        "transformation_plugins/textsmith",
        "transformation_plugins/masskind",
        "setup/notehook",
        "transformations/freeform",
        "widgets/mainpulse",
        "views/scribe",
    ],
    "augurix": ["_splitorder", "_rowdraw"],
}


def _compiled_file(package_dir, module):
    """The file of the compiled module `module` (a path below the package)
    built for this Python in `package_dir`, or None."""
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        candidate = os.path.join(package_dir, *module.split("/")) + suffix
        if os.path.isfile(candidate):
            return candidate
    return None


def _dotted(package, module):
    return package + "." + module.replace("/", ".")


def compiled_in_place(checkout):
    """The compiled modules of the checkout `checkout` built for this Python,
    and those not built: two lists of (package, module, file or None)."""
    built, missing = [], []
    for package, modules in MODULES.items():
        for module in modules:
            found = _compiled_file(os.path.join(checkout, package), module)
            (built if found else missing).append((package, module, found))
    return built, missing


def _installed_copies(name, source_dir):
    """The folders of `name` on sys.path, other than `source_dir`, that hold
    every compiled module of the package built for this Python."""
    source = os.path.realpath(source_dir)
    found = []
    for entry in sys.path:
        candidate = os.path.realpath(os.path.join(entry or os.getcwd(), name))
        if candidate != source and candidate not in found and all(
                _compiled_file(candidate, module) for module in MODULES[name]):
            found.append(candidate)
    return found


def use_installed(name, path):
    """Point the package `name` (its `__path__` list `path`) at the installed
    copy when it was imported from a checkout with no compiled module in
    place for this Python; leave it in the checkout when every one is there;
    stop with ImportError, naming what to do, otherwise.

    A package that is no checkout's (no pyproject.toml beside its folder:
    an installed copy) is left as it is."""
    source_dir = path[0]
    checkout = os.path.dirname(os.path.realpath(source_dir))
    if not os.path.isfile(os.path.join(checkout, "pyproject.toml")):
        return
    built, missing = compiled_in_place(checkout)
    if built and not missing:
        return
    if built:
        names = ", ".join(_dotted(package, module) for package, module, _ in missing)
        files = " ".join(os.path.relpath(found, checkout) for _, _, found in built)
        raise ImportError(
            f"{name} was imported from its source folder {source_dir}, where {len(built)} of the "
            f"{len(built) + len(missing)} compiled modules of the checkout are compiled in place for this "
            f"Python ({sys.executable}), but not {names}. A checkout's compiled modules are used all "
            f"together or not at all: compile the others in place (`PYTHON={sys.executable} tools/devbuild` "
            f"in {checkout} compiles every one), or remove the in-place ones to use the installed "
            f"package (`rm {files}` there).",
            name=name,
        )
    installed = _installed_copies(name, source_dir)
    if installed:
        # the package's submodules, compiled and Python, come from the
        # installed copy: the one the wheel build made of these sources
        path[:] = installed[:1]
        return
    raise ImportError(
        f"{name} was imported from its source folder {source_dir}, which holds no compiled "
        f"modules for this Python ({sys.executable}), and no installed {name} was found. "
        f"Install it into this environment (`pip install \".[lab]\"` in {checkout}), or compile "
        f"the modules in place (`PYTHON={sys.executable} tools/devbuild` there). Python imports the "
        f"source folder because the working folder (or PYTHONPATH) is the checkout: once vireolib is "
        f"installed, a notebook or script there uses the installed package.",
        name=name,
    )
