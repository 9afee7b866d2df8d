#!/usr/bin/env bash
# Set up one environment on a fresh machine: system packages, a virtualenv with
# its Python packages, and vireolib installed from a wheel built here (the wheel
# build compiles the C++ modules and builds the browser extension with npm).
#   VENV      (default .venv)       where the virtualenv goes
#   PYTHON    (default python3.11)  the interpreter it is made from
#   PACKAGES  (default pinned)      pinned: the versions in constraints.txt;
#                                   newest: the newest releases pyproject.toml admits
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV="${VENV:-$ROOT/.venv}"
PYTHON="${PYTHON:-python3.11}"
PACKAGES="${PACKAGES:-pinned}"
case "$PACKAGES" in
  pinned) pins=(-c constraints.txt) ;;
  newest) pins=(--upgrade --upgrade-strategy eager) ;;
  *) echo "PACKAGES must be pinned or newest, not $PACKAGES" >&2; exit 2 ;;
esac

need_apt=()
command -v cmake >/dev/null || need_apt+=(cmake)
command -v ninja >/dev/null || need_apt+=(ninja-build)
command -v g++ >/dev/null || need_apt+=(g++)
command -v chromium >/dev/null || need_apt+=(chromium)
command -v node >/dev/null || need_apt+=(nodejs npm)
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "== apt: ${need_apt[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need_apt[@]}" >/dev/null
fi

if [ ! -x "$VENV/bin/python" ]; then
  echo "== virtualenv $VENV"
  "$PYTHON" -m venv "$VENV"
fi
PY="$VENV/bin/python"
echo "== Python packages ($PACKAGES) for $("$PY" --version)"
"$PY" -m pip install -q "${pins[@]}" -r requirements-dev.txt

# One wheel per Python version; the C++ build directory build/<wheel tag> is
# kept, so a second build only recompiles what changed.
tag="$("$PY" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')"
echo "== vireolib wheel ($tag: compiled modules and browser extension)"
rm -f dist/vireolib-*-"$tag"-*.whl
"$PY" -m pip wheel -q --no-build-isolation --no-deps -w dist .
wheel="$(ls dist/vireolib-*-"$tag"-*.whl)"
"$PY" tools/check_wheel.py "$wheel"
"$PY" -m pip uninstall -q -y vireolib 2>/dev/null || true
"$PY" -m pip install -q "${pins[@]}" "$wheel"
