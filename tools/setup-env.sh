#!/usr/bin/env bash
# Set up one environment on a fresh Debian machine: system packages, a
# virtualenv with its Python packages, and vireolib installed from a wheel built
# here (the wheel build compiles the C++ modules and builds the browser
# extension with npm). Installing the system packages (apt-get) needs root.
#   VENV      (default .venv)   where the virtualenv goes
#   PACKAGES  (default floor)   floor: Python 3.11 and every dependency at the
#                                 lowest version pyproject.toml declares, with
#                                 the versions in constraints-floor.txt;
#                               newest: the newest Python >= 3.11 on the machine
#                                 and the newest releases pyproject.toml admits
#   PYTHON    (default: by PACKAGES) the interpreter the virtualenv is made from
#   BROWSER_TEST_PACKAGES (default 1) 0: leaves out the system packages only the
#             browser tests need (Chromium's headless shell, two fonts)
# The Python packages are pyproject.toml's build requirements ([tool.vireolib_build]),
# dependencies, `test` extra (the tests need all three: they build wheels
# themselves) and `pyarrow` extra (the tests run every column kind as users
# hold them, Arrow-backed ones included).
# `tools/setup-env.sh --system-packages` installs the system packages only;
# `--python-packages` the system packages and the virtualenv with its Python
# packages; `--frontend-packages` (once the system packages are there) the
# browser extension's npm packages alone, which the wheel build would
# otherwise fetch after compiling; `--wheel` (once those are there) builds and
# installs the wheel alone. The set-ups of two virtualenvs may run side by side
# as far as their Python packages; their wheel builds share frontend/ and
# build/: one at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV="${VENV:-$ROOT/.venv}"
PACKAGES="${PACKAGES:-floor}"
# the installer of the Python packages
UV_VERSION=0.13.15

newest_python() {
  # the newest CPython 3.11 or later under pyenv or on PATH
  local minor candidate
  for minor in $(seq 30 -1 11); do
    for candidate in $(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3."$minor".*/bin/python3."$minor" 2>/dev/null | sort -rV) "python3.$minor"; do
      if "$candidate" -c "" >/dev/null 2>&1; then
        command -v "$candidate"
        return
      fi
    done
  done
  echo "no Python 3.11 or newer on this machine" >&2
  return 1
}

case "$PACKAGES" in
  floor)
    pins=(-c constraints-floor.txt)
    PYTHON="${PYTHON:-python3.11}"
    if ! "$PYTHON" -c "" >/dev/null 2>&1; then
      echo "The floor environment needs Python 3.11 (the oldest vireolib supports), and $PYTHON is not there." >&2
      echo "Install Python 3.11 (e.g. apt-get install python3.11 where the distribution has it, or pyenv) or set PYTHON." >&2
      exit 1
    fi ;;
  newest)
    pins=(--upgrade)
    PYTHON="${PYTHON:-$(newest_python)}" ;;
  *) echo "PACKAGES must be floor or newest, not $PACKAGES" >&2; exit 2 ;;
esac

# Each program the set-up and the wheel build need is checked on its own and
# its package installed where it is missing: Debian's nodejs comes without
# npm, so a machine may have node and still lack npm.
system_packages() {
  local need_apt=() missing=() tool
  command -v cmake >/dev/null || need_apt+=(cmake)
  command -v ninja >/dev/null || need_apt+=(ninja-build)
  command -v g++ >/dev/null || need_apt+=(g++)
  # the browser a static image export drives
  command -v chromium >/dev/null || need_apt+=(chromium)
  # its headless shell, in which the browser tests run
  [ "${BROWSER_TEST_PACKAGES:-1}" = 0 ] || command -v chromium-headless-shell >/dev/null \
    || need_apt+=(chromium-headless-shell)
  # the fonts the browser tests measure text with: Chromium recommends them,
  # which --no-install-recommends leaves out, so a machine has them or not by
  # how its Chromium came
  if [ "${BROWSER_TEST_PACKAGES:-1}" != 0 ] && command -v dpkg >/dev/null; then
    for font in fonts-dejavu-core fonts-liberation; do
      dpkg -s "$font" >/dev/null 2>&1 || need_apt+=("$font")
    done
  fi
  command -v node >/dev/null || need_apt+=(nodejs)
  command -v npm >/dev/null || need_apt+=(npm)
  # a Debian Python makes virtualenvs and compiles modules only with its -venv
  # and -dev packages
  if ! "$PYTHON" -c "import ensurepip, venv, os, sysconfig
assert os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))" >/dev/null 2>&1; then
    version="$("$PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
    need_apt+=("python$version-venv" "python$version-dev")
  fi
  if [ ${#need_apt[@]} -gt 0 ]; then
    echo "== apt (needs root): ${need_apt[*]}"
    if ! command -v apt-get >/dev/null; then
      echo "apt-get is not on PATH to install ${need_apt[*]}: install them with the machine's package manager." >&2
      return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need_apt[@]}" >/dev/null
  fi
  # the programs the wheel build runs: said by name when a package did not bring them
  for tool in cmake g++ node npm; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "${missing[*]} still not on PATH after the system packages were installed; the wheel build needs them." >&2
    return 1
  fi
  check_node
}

# The wheel build makes the browser extension with node: one older than it
# builds with (pyproject.toml's [tool.vireolib_build] node) would fail deep
# inside npm or the bundler, so the set-up stops here, naming both.
check_node() {
  local line needed="" said major=""
  while IFS= read -r line; do
    if [[ $line =~ ^node\ =\ ([0-9]+) ]]; then needed="${BASH_REMATCH[1]}"; fi
  done < pyproject.toml
  said="$(node --version 2>/dev/null || true)"
  if [[ $said =~ ^v?([0-9]+)\.[0-9]+\.[0-9]+ ]]; then major="${BASH_REMATCH[1]}"; fi
  if [ -z "$major" ] || [ "$major" -lt "$needed" ]; then
    local node_is="is $said"
    [ -n "$major" ] || node_is="does not tell its version"
    echo "The node on PATH ($(command -v node)) $node_is, and the build of vireolib's JupyterLab extension needs Node.js $needed or newer." >&2
    echo "Install Node.js $needed or newer (or put it first on PATH) and run the set-up again." >&2
    return 1
  fi
}

step="${1:-}"
case "$step" in
  ""|--system-packages|--python-packages|--frontend-packages|--wheel) ;;
  *) echo "unknown option $step (--system-packages, --python-packages, --frontend-packages or --wheel)" >&2; exit 2 ;;
esac
if [ "$step" = --frontend-packages ]; then
  # what the wheel build's `npm ci` would fetch (it skips it once node_modules
  # is newer than the lock file)
  cd frontend
  [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error >/dev/null
  exit 0
fi
[ "$step" = --wheel ] || system_packages
if [ "$step" = --system-packages ]; then
  exit 0
fi

PY="$VENV/bin/python"
if [ "$step" != --wheel ]; then
  if [ ! -x "$PY" ]; then
    echo "== virtualenv $VENV"
    "$PYTHON" -m venv "$VENV"
  fi
  echo "== Python packages ($PACKAGES) for $("$PY" --version)"
  "$PY" -c 'import tomllib
with open("pyproject.toml", "rb") as f:
    p = tomllib.load(f)
print("\n".join(p["tool"]["vireolib_build"]["requires"] + p["project"]["dependencies"] + p["project"]["optional-dependencies"]["test"] + p["project"]["optional-dependencies"]["pyarrow"]))' > "$VENV/requirements-dev.txt"
  # installed with uv (pinned; into the virtualenv itself): it fetches and
  # unpacks the packages side by side, in a quarter of pip's time, and picks
  # the same versions. Bytecode is compiled here, as pip does by default:
  # where PYTHONDONTWRITEBYTECODE is set, no later import would write it, and
  # every process the tests start would compile what it imports anew.
  "$PY" -m pip install -q --disable-pip-version-check "uv==$UV_VERSION"
  "$VENV/bin/uv" pip install -q --python "$PY" --compile-bytecode "${pins[@]}" -r "$VENV/requirements-dev.txt"
fi
if [ "$step" = --python-packages ]; then
  exit 0
fi

# One wheel per Python version; the C++ build directory build/<wheel tag> is
# kept, so a second build only recompiles what changed.
tag="$("$PY" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')"
echo "== vireolib wheel ($tag: compiled modules and browser extension)"
rm -f dist/vireolib-*-"$tag"-*.whl
"$PY" -m pip wheel -q --no-build-isolation --no-deps -w dist .
wheel="$(ls dist/vireolib-*-"$tag"-*.whl)"
"$PY" tools/check_wheel.py "$wheel"
"$PY" -m pip uninstall -q -y vireolib 2>/dev/null || true
# its dependencies are the ones the Python packages step installed (the
# newest's upgrade would ask the index about every one of them again,
# a quarter of a minute): pip check names any that is missing or at a
# version vireolib does not take
"$PY" -m pip install -q --no-deps "$wheel"
unmet="$("$PY" -m pip check 2>&1 | grep '^vireolib ' || true)"
if [ -n "$unmet" ]; then
  echo "$unmet" >&2
  echo "Install the Python packages again (tools/setup-env.sh --python-packages)." >&2
  exit 1
fi
