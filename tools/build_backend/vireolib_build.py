"""vireolib's build backend: scikit-build-core's, after a check of the Python.

pip asks the backend for the build requirements and the package's metadata
before it weighs the package's Requires-Python. Some pips (23.0, the one a
Python 3.10 virtualenv comes with, among them) then search the older releases
of every dependency for ones that install on that Python, for many minutes,
before they give up without saying why. On a Python older than the package
needs, every hook stops at once instead, naming the Python it needs.
"""
import sys

REQUIRED = (3, 11)

if sys.version_info >= REQUIRED:
    from scikit_build_core.build import *  # noqa: F401,F403
    from scikit_build_core.build import __all__  # noqa: F401
else:
    def _refuse(*args, **kwargs):
        raise SystemExit(
            "vireolib needs Python %d.%d or newer, and this is Python %s (%s). "
            "Install it into an environment made with Python %d.%d or newer, "
            "e.g. `python3.11 -m venv .venv`."
            % (REQUIRED + (sys.version.split()[0], sys.executable) + REQUIRED))

    get_requires_for_build_wheel = get_requires_for_build_sdist = _refuse
    get_requires_for_build_editable = prepare_metadata_for_build_wheel = _refuse
    prepare_metadata_for_build_editable = build_wheel = build_sdist = build_editable = _refuse
