#!/usr/bin/env bash
# The test command (what CI runs): every test, in two environments, each with
# vireolib installed from a wheel built here:
#   floor   Python 3.11, the oldest vireolib supports, with every dependency
#           at the lowest version pyproject.toml declares (the versions in
#           constraints-floor.txt; VENV, default .venv)
#   newest  the newest Python on the machine with the newest releases of the
#           dependencies, pandas 3 and numpy 2 (VENV_NEWEST, default .venv-latest)
# Extra arguments go to pytest. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-$PWD/.venv}"
VENV_NEWEST="${VENV_NEWEST:-$PWD/.venv-latest}"

VENV="$VENV" PACKAGES=floor bash tools/setup-env.sh
VENV="$VENV_NEWEST" PACKAGES=newest bash tools/setup-env.sh

# the tests spread over the cores, at most 4 processes (each one that runs a
# browser test starts its own JupyterLab and Chromium); a file's tests stay
# in one process
workers=$(nproc)
[ "$workers" -le 4 ] || workers=4

status=0
for venv in "$VENV" "$VENV_NEWEST"; do
  # against the installed wheel (not the source tree): the tests import
  # vireolib from site-packages, where the compiled modules are
  (cd / && "$venv/bin/python" -c "import sys, numpy, pandas, vireolib
print(f'== tests: Python {sys.version.split()[0]}, pandas {pandas.__version__}, numpy {numpy.__version__}, vireolib from {vireolib.__file__}')")
  # a hard limit, so a stuck test can never hold CI up
  timeout --signal=INT --kill-after=60 25m "$venv/bin/pytest" tests -n "$workers" --dist loadfile "$@" || status=1
done
exit "$status"
