#!/usr/bin/env bash
# Main job: set up, then run the demo on the bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-$PWD/.venv}"
export VENV
bash tools/setup-env.sh
cd /tmp && exec "$VENV/bin/python" "$OLDPWD/tools/demo.py"
