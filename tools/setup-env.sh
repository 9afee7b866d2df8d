#!/usr/bin/env bash
# Set up everything on a fresh machine: system packages, a virtualenv with the
# pinned Python packages, the browser extension (npm) and vireolib itself.
#   VENV (default .venv) — where the virtualenv goes
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV="${VENV:-$ROOT/.venv}"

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
  python3 -m venv "$VENV"
fi
PY="$VENV/bin/python"
echo "== pinned Python packages"
"$PY" -m pip install -q -c constraints.txt -r requirements-dev.txt

if [ -f frontend/package.json ]; then
  echo "== browser extension"
  (cd frontend && npm ci --no-audit --no-fund --loglevel=error && PATH="$VENV/bin:$PATH" npm run build:prod)
fi

echo "== vireolib (compiled modules)"
"$PY" -m pip install -q --no-build-isolation --no-deps .
