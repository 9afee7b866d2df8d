#!/usr/bin/env bash
# The test command (what CI runs): every test, each against vireolib installed
# from a wheel built here, in two environments:
#   floor   Python 3.11, the oldest vireolib supports, with every dependency
#           at the lowest version pyproject.toml declares (the versions in
#           constraints-floor.txt; VENV, default .venv)
#   newest  the newest Python on the machine with the newest releases of the
#           dependencies, pandas 3 and numpy 2 (VENV_NEWEST, default .venv-latest)
# Every test but the browser tests runs in both. The browser tests (JupyterLab
# and Notebook 7 in Chromium: what the page draws) run whole in one of them,
# BROWSER_TESTS (default floor: JupyterLab 4.2 and Notebook 7.2, whose
# layouts have been the ones to fail), and as a smoke set (SMOKE below: the
# grid, the cell writer, the views and figures, pandas' display of values) in
# the other; BROWSER_TESTS=both runs them whole in both.
# The tables of cases (every one outside the browser tests, the largest of
# the browser tests) run half of their cases in each environment
# (VIREOLIB_TEST_SHARE: 0 in the floor, 1 in the newest), each case where a
# hash of its id sends it (`a_share` in tests/vro_testing.py, tests/conftest.py),
# so that between them they run every case: the browser tests that run a
# share (marked `shares`) run beside the smoke set too. Each run writes the
# cases of the tables it collected and kept to a record; the newest reads the
# floor's and runs, besides its share, every case the floor did not collect;
# the cases only the floor collects whose share is the newest's run in the
# floor at the end, and a last step fails on any case no environment ran
# (tools/shares.py).
# Extra arguments go to pytest. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-$PWD/.venv}"
VENV_NEWEST="${VENV_NEWEST:-$PWD/.venv-latest}"
BROWSER_TESTS="${BROWSER_TESTS:-floor}"
case "$BROWSER_TESTS" in
  floor|newest|both) ;;
  *) echo "BROWSER_TESTS must be floor, newest or both, not $BROWSER_TESTS" >&2; exit 2 ;;
esac
SMOKE=(
  tests/browser/test_browser_ui.py::test_wrangle_a_column_from_the_grid
  tests/browser/test_browser_ui.py::test_notebook7_shows_the_grid_and_writes_the_cell
  tests/browser/test_browser_ui.py::test_grid_shows_float_texts_and_missing_values
  tests/browser/test_browser_ui.py::test_plotly_figure_widget_renders
  tests/browser/test_browser_ui.py::test_demo_notebook_runs
  tests/browser/test_browser_gapminder.py::test_grid_shows_every_value_whole_as_pandas_displays_it
  tests/browser/test_browser_explore.py::test_explore_dataframe_shows_the_overview_and_a_plot_of_two_columns
  tests/browser/test_browser_plot_creator.py::test_plot_creator_draws_the_chosen_columns
)

# the set-up: the system packages (apt, one run at a time), then the Python
# packages of both environments and the browser extension's npm packages side
# by side (each mostly waits for downloads or unpacks on one core), then each
# environment's wheel, one after the other:
# the floor's as soon as its packages are there (the newest's packages may
# still be downloading meanwhile), the newest's after it
started=$SECONDS
took() { echo "$(((SECONDS - $1) / 60)) min $(((SECONDS - $1) % 60)) s"; }
VENV="$VENV" PACKAGES=floor bash tools/setup-env.sh --system-packages
VENV="$VENV_NEWEST" PACKAGES=newest bash tools/setup-env.sh --system-packages
VENV="$VENV" PACKAGES=floor bash tools/setup-env.sh --python-packages & floor_packages=$!
VENV="$VENV_NEWEST" PACKAGES=newest bash tools/setup-env.sh --python-packages & newest_packages=$!
bash tools/setup-env.sh --frontend-packages & frontend_packages=$!
newest_status=0
wait "$floor_packages" || {
  echo "== the Python packages of the floor could not be installed" >&2
  wait "$newest_packages" "$frontend_packages" || true
  exit 1
}
wait "$frontend_packages" || {
  echo "== the npm packages of the browser extension could not be installed" >&2
  wait "$newest_packages" || true
  exit 1
}
echo "== set-up: the floor's Python packages after $(took "$started")"
wheel_status=0
VENV="$VENV" PACKAGES=floor bash tools/setup-env.sh --wheel || wheel_status=$?
wait "$newest_packages" || newest_status=1
[ "$wheel_status" -eq 0 ] || { echo "== the floor's wheel could not be built and installed" >&2; exit 1; }
[ "$newest_status" -eq 0 ] || { echo "== the Python packages of the newest could not be installed" >&2; exit 1; }
echo "== set-up: the floor's wheel and the newest's Python packages after $(took "$started")"
VENV="$VENV_NEWEST" PACKAGES=newest bash tools/setup-env.sh --wheel
echo "== set-up: $(took "$started")"

# the tests spread over the cores, at most 4 processes, handed out one by
# one to the process that is free. The browser tests take a process per core
# and one more (each process starts one JupyterLab and one Chromium for all
# it runs; a tenth of their time they wait for the page or the kernel); the
# others, which often wait for a background worker or a timer, two per core.
cores=$(nproc)
browser_workers=$((cores + 1 < 4 ? cores + 1 : 4))
workers=$((2 * cores < 4 ? 2 * cores : 4))

# the test processes keep the bytecode they compile, pytest's rewritten test
# modules above all: where PYTHONDONTWRITEBYTECODE is set, every process and
# every pytest a test starts would rewrite each test module anew
unset PYTHONDONTWRITEBYTECODE

status=0
# suite NAME LIMIT VENV PYTEST-ARGUMENTS...: one pytest run, with a hard
# limit, so a stuck run can never hold CI up; says how long it took. A limit
# guards against a hang (a test that hangs is stopped after pytest's own
# timeout of 300 s), not against a slow machine: each is more than twice
# what its run takes on 2 cores of the machine vireolib is developed on (the
# tests 6 to 14 min, the browser tests 9 to 15, the smoke set with the
# shares 2 to 5, by how fast that machine runs at the hour: its slowest hours
# set the limits), so that a machine twice as slow, every test passing, passes
LIMIT_TESTS=35m
LIMIT_BROWSER_TESTS=45m
LIMIT_SMOKE_AND_SHARES=20m
suite() {
  local name="$1" limit="$2" venv="$3" started=$SECONDS result=0
  shift 3
  timeout --signal=INT --kill-after=60 "$limit" "$venv/bin/pytest" "$@" || result=$?
  [ "$result" -ne 5 ] || result=0  # the extra arguments chose none of its tests
  local took=$((SECONDS - started))
  echo "== $name: $((took / 60)) min $((took % 60)) s (limit $limit)$([ "$result" -eq 0 ] || echo ", FAILED")"
  [ "$result" -eq 0 ] || status=1
}

# the records of the cases of the tables each run collected and kept
records=$(mktemp -d)
trap 'rm -rf "$records"' EXIT
share=0
for environment in floor newest; do
  venv="$VENV"
  [ "$environment" = floor ] || venv="$VENV_NEWEST"
  export VIREOLIB_TEST_SHARE=$share
  share=$((share + 1))
  # the newest reads what the floor collected
  unset VIREOLIB_OTHER_SHARES
  if [ "$environment" = newest ]; then
    floor_records=("$records"/floor-*.json)
    [ -e "${floor_records[0]}" ] && export VIREOLIB_OTHER_SHARES="$(IFS=:; echo "${floor_records[*]}")"
  fi
  # against the installed wheel (not the source tree): the tests import
  # vireolib from site-packages, where the compiled modules are
  (cd / && "$venv/bin/python" -c "import sys, numpy, pandas, vireolib
print(f'== tests ($environment): Python {sys.version.split()[0]}, pandas {pandas.__version__}, numpy {numpy.__version__}, vireolib from {vireolib.__file__}')")
  export VIREOLIB_SHARES_RECORD="$records/$environment-tests.json"
  suite "$environment: tests" "$LIMIT_TESTS" "$venv" tests --ignore=tests/browser -n "$workers" --dist worksteal "$@"
  export VIREOLIB_SHARES_RECORD="$records/$environment-browser.json"
  if [ "$BROWSER_TESTS" = both ] || [ "$BROWSER_TESTS" = "$environment" ]; then
    suite "$environment: browser tests" "$LIMIT_BROWSER_TESTS" "$venv" tests/browser -n "$browser_workers" --dist worksteal "$@"
  else
    # the smoke set and this environment's share of the browser tables (the
    # collection writes the record: the run is handed the cases it keeps)
    collected=$("$venv/bin/pytest" tests/browser --collect-only -q -m shares) \
      || { echo "== $environment: the browser tests that run a share could not be collected"; status=1; }
    unset VIREOLIB_SHARES_RECORD
    mapfile -t shares < <(grep '::' <<<"$collected" | grep -vxF -f <(printf '%s\n' "${SMOKE[@]}"))
    suite "$environment: browser smoke tests and shares" "$LIMIT_SMOKE_AND_SHARES" "$venv" "${SMOKE[@]}" "${shares[@]}" \
      -n "$browser_workers" --dist worksteal "$@"
  fi
  unset VIREOLIB_SHARES_RECORD
done
# the cases of the tables that only the floor collects, whose share is the
# newest's: in the floor
unset VIREOLIB_OTHER_SHARES
"$VENV/bin/python" tools/shares.py left "$records" "$records/left.txt" || status=1
if [ -s "$records/left.txt" ]; then
  mapfile -t files < <(sed 's/::.*//' "$records/left.txt" | sort -u)
  VIREOLIB_TEST_SHARE=0 VIREOLIB_RUN_CASES="$records/left.txt" VIREOLIB_SHARES_RECORD="$records/floor-left.json"
  export VIREOLIB_TEST_SHARE VIREOLIB_RUN_CASES VIREOLIB_SHARES_RECORD
  suite "floor: the cases of the tables only it collects" "$LIMIT_SMOKE_AND_SHARES" "$VENV" "${files[@]}" \
    -n "$browser_workers" --dist worksteal "$@"
  unset VIREOLIB_RUN_CASES VIREOLIB_SHARES_RECORD
fi
"$VENV/bin/python" tools/shares.py check "$records" \
  || { echo "== cases of the tables that no environment ran (above)"; status=1; }
exit "$status"
