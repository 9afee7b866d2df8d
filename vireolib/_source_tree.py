"""Importing a package of vireolib's checkout, whose compiled modules live in
the installed package.

Python looks for modules in the working folder first. Started in a checkout
of vireolib (`jupyter lab` there, a notebook's kernel, a script), `import
vireolib` finds the source folder, which holds the Python files but not the
compiled modules: the wheel build compiles them into the installed package
only. `use_installed` lets such a package take its submodules from the
installed copy of the same package, and stops at import, saying what to do,
when no copy is installed.
"""
import importlib.machinery
import os
import sys


def _compiled(package_dir, probe):
    """Whether `package_dir` holds the compiled module `probe` for this Python."""
    return any(
        os.path.isfile(os.path.join(package_dir, probe + suffix))
        for suffix in importlib.machinery.EXTENSION_SUFFIXES
    )


def _installed_copies(name, probe, source_dir):
    """The folders of `name` on sys.path, other than `source_dir`, whose
    compiled module `probe` is built for this Python."""
    source = os.path.realpath(source_dir)
    found = []
    for entry in sys.path:
        candidate = os.path.realpath(os.path.join(entry or os.getcwd(), name))
        if candidate != source and candidate not in found and _compiled(candidate, probe):
            found.append(candidate)
    return found


def use_installed(name, path, probe):
    """Point the package `name` (its `__path__` list `path`) at the installed
    copy when it was imported from a checkout without compiled modules.

    `probe` names one compiled module of the package. A package whose folder
    holds it, or that is no checkout (no pyproject.toml beside it), is left as
    it is."""
    source_dir = path[0]
    checkout = os.path.dirname(os.path.realpath(source_dir))
    if _compiled(source_dir, probe) or not os.path.isfile(os.path.join(checkout, "pyproject.toml")):
        return
    installed = _installed_copies(name, probe, source_dir)
    if installed:
        # the package's submodules, compiled and Python, come from the
        # installed copy: the one the wheel build made of these sources
        path[:] = installed[:1]
        return
    raise ImportError(
        f"{name} was imported from its source folder {source_dir}, which holds no compiled "
        f"modules for this Python ({sys.executable}), and no installed {name} was found. "
        f"Install it into this environment (`pip install \".[lab]\"` in {checkout}), or compile "
        f"the modules in place (`tools/devbuild` there). Python imports the source folder because "
        f"the working folder is the checkout: once vireolib is installed, a notebook or script "
        f"there uses the installed package.",
        name=name,
    )
