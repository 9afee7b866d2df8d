#!/usr/bin/env bash
# Main job: set up, then open the demo notebook in JupyterLab on this machine.
#   VENV       (default .venv-latest)  the virtualenv that setup-env.sh fills,
#              with the newest Python and the newest releases of the dependencies
#   DEMO_PORT  (default: a free port)
#   DEMO_DIR   (default: a new temporary directory) where the demo notebook is copied
# The server listens on 127.0.0.1 only and makes no network requests (no update
# check, no news, no extension manager). Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV="${VENV:-$ROOT/.venv-latest}"
export VENV
# (what the demo needs: none of the system packages only the browser tests use)
PACKAGES=newest BROWSER_TEST_PACKAGES=0 bash tools/setup-env.sh
PY="$VENV/bin/python"

# the console demo of the frame manager first (prints the generated code)
(cd /tmp && "$PY" "$ROOT/tools/demo.py")

DEMO_DIR="${DEMO_DIR:-$(mktemp -d /tmp/vireolib-demo.XXXXXX)}"
mkdir -p "$DEMO_DIR"
cp -n "$ROOT/demo/demo.ipynb" "$DEMO_DIR/demo.ipynb" 2>/dev/null || true
STATE="$DEMO_DIR/.jupyter-state"
mkdir -p "$STATE/config/labconfig" "$STATE/runtime" "$STATE/data"
cat > "$STATE/config/labconfig/page_config.json" <<'JSON'
{"disabledExtensions": {"@jupyterlab/apputils-extension:announcements": true}}
JSON
export JUPYTER_CONFIG_DIR="$STATE/config" JUPYTER_RUNTIME_DIR="$STATE/runtime" JUPYTER_DATA_DIR="$STATE/data"

PORT="${DEMO_PORT:-$("$PY" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}"
TOKEN="$("$PY" -c 'import secrets; print(secrets.token_hex(24))')"
URL="http://127.0.0.1:$PORT/lab/tree/demo.ipynb?token=$TOKEN"

"$PY" -c 'import vireolib, pathlib, sys
ext = pathlib.Path(sys.prefix, "share", "jupyter", "labextensions", "vireolib", "package.json")
print("vireolib", vireolib.__version__, "- browser extension", "installed" if ext.exists() else "MISSING (npm build failed?)")'
echo
echo "================================================================"
echo " vireolib demo: open this URL in your browser"
echo "   $URL"
echo " (notebook copied to $DEMO_DIR; Ctrl+C stops the server)"
echo "================================================================"
echo
cd "$DEMO_DIR"
exec "$PY" -m jupyterlab --no-browser \
  --ServerApp.ip=127.0.0.1 --ServerApp.port="$PORT" --ServerApp.port_retries=0 \
  --IdentityProvider.token="$TOKEN" --ServerApp.root_dir="$DEMO_DIR" \
  --LabApp.check_for_updates_class=jupyterlab.NeverCheckForUpdate \
  --LabApp.extension_manager=readonly --LabApp.news_url= \
  $( [ "$(id -u)" = 0 ] && echo --allow-root )
