#!/usr/bin/env bash
# The test command: set up from scratch if needed, build, run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-$PWD/.venv}"
export VENV
bash tools/setup-env.sh
# Run against the installed package (not the source tree): the tests import
# vireolib from site-packages, where the compiled modules are.
(cd / && "$VENV/bin/python" -c "import vireolib; print('vireolib from', vireolib.__file__)")
# a hard limit, so a stuck test can never hold CI up
timeout --signal=INT --kill-after=60 45m "$VENV/bin/pytest" tests "$@"
