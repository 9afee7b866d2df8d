"""Real-browser fixtures: a JupyterLab server on 127.0.0.1 and headless Chromium.

The server runs with fresh config, data and runtime directories and a token;
Chromium is Debian's headless shell (never a downloaded browser), driven by
Playwright.
"""
import contextlib
import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

import lab_pages
import pytest

from vro_testing import find_labextension, missing

ROOT = Path(__file__).resolve().parents[2]
OUTPUT = ROOT / "test-output" / "browser"

# how long an `expect` that names no time waits for what it expects: the
# minute the tests give a page or a kernel (TIMEOUT of test_browser_ui.py),
# not Playwright's 5 s, which a form or a tab opening on a loaded machine
# outlasts (a wait that passes ends as soon as it holds)
EXPECT_TIMEOUT = 60_000


def pytest_configure(config):
    try:
        from playwright.sync_api import expect
    except ImportError:
        return  # (said by the fixtures that need it)
    expect.set_options(timeout=EXPECT_TIMEOUT)


CHROMIUM_ARGS = [
    "--no-sandbox",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
]

# JupyterLab's plugins (whole packages) that no test reaches, by pointer,
# menu or key: the other document viewers, the debugger, the language
# servers, the terminal, the property inspector's forms, the contextual
# help, the sidebar of running kernels and workspaces, the log console and
# the managers of settings, plugins and extensions. Each page load activates
# every plugin left on, and some ask the server for their state (the language
# servers, the extensions, the workspaces): without these a page load costs
# the browser and the server about a fifth less in JupyterLab, a tenth in
# Notebook 7 (benchmarks/bench_browser_page_load.py).
UNUSED_PLUGINS = [
    f"@jupyterlab/{name}-extension" for name in [
        "csvviewer", "htmlviewer", "imageviewer", "json", "markdownviewer", "pdf", "vega5",
        "debugger", "lsp", "terminal", "celltags", "metadataform", "inspector", "running", "workspaces",
        "logconsole", "hub", "settingeditor", "pluginmanager", "extensionmanager",
    ]
]


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Lab:
    """A running JupyterLab server."""

    def __init__(self, base, port, token, root_dir, process):
        self.base, self.port, self.token, self.root_dir, self.process = base, port, token, root_dir, process

    def url(self, path):
        sep = "&" if "?" in path else "?"
        return f"{self.base}{path}{sep}token={self.token}"

    def write_notebook(self, name, cells):
        """Write a notebook of code cells (a list of sources) into the server's root."""
        nb = {
            "cells": [
                {"cell_type": "code", "execution_count": None, "metadata": {}, "outputs": [], "source": src}
                for src in cells
            ],
            "metadata": {
                "kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"},
                "language_info": {"name": "python"},
            },
            "nbformat": 4,
            "nbformat_minor": 5,
        }
        (self.root_dir / name).write_text(json.dumps(nb))
        return name

    def api(self, method, path, body=None):
        """A call of the server's REST API; what it answers (None when it
        answers nothing)."""
        request = urllib.request.Request(self.url(path), method=method,
                                         data=None if body is None else json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as response:
            answer = response.read()
        return json.loads(answer) if answer else None

    def start_session(self, name):
        """Start the notebook's kernel session on the server before a page opens
        it: the page then connects to that kernel. Left to the page, Notebook 7
        on a busy machine can start a second kernel (or ask which one to
        start) while the first already runs a cell, and the new one replaces
        it, run and all."""
        return self.api("POST", "/api/sessions",
                        {"path": name, "name": name, "type": "notebook", "kernel": {"name": "python3"}})


def start_lab(tmp, extra_env=None):
    """Start JupyterLab with fresh Jupyter directories; returns a `Lab`."""
    extension, from_source = find_labextension()
    if extension is None:
        missing("the browser extension is not built: run `npm ci && npm run build:prod` in frontend/")
    root_dir = tmp / "root"
    root_dir.mkdir()
    env = dict(os.environ)
    env.update(
        JUPYTER_CONFIG_DIR=str(tmp / "config"),
        JUPYTER_DATA_DIR=str(tmp / "data"),
        JUPYTER_RUNTIME_DIR=str(tmp / "runtime"),
        IPYTHONDIR=str(tmp / "ipython"),
        JUPYTER_PLATFORM_DIRS="1",
        PYTHONPATH=os.pathsep.join(filter(None, [str(Path(__import__("vireolib").__file__).resolve().parents[1]), env.get("PYTHONPATH")])),
    )
    if from_source:
        # the extension built in the source tree, seen by this server only
        share = tmp / "share" / "jupyter"
        (share / "labextensions").mkdir(parents=True)
        (share / "labextensions" / "vireolib").symlink_to(extension, target_is_directory=True)
        env["JUPYTER_PATH"] = os.pathsep.join(filter(None, [str(share), env.get("JUPYTER_PATH")]))
    env.update(extra_env or {})
    # no news prompt over the page; no check whether JupyterLab's own bundle
    # needs a rebuild (the extension is a prebuilt one): left on, every page
    # load has the server run node and read every extension's metadata; no
    # list of nbconvert's export formats (the File menu's "Save and Export
    # Notebook As" and the raw cells' format in the property inspector, which
    # no test uses): the server finds and loads every exporter for each page
    # load, most of its work for one; none of the plugins in UNUSED_PLUGINS
    labconfig = tmp / "config" / "labconfig"
    labconfig.mkdir(parents=True)
    (labconfig / "page_config.json").write_text(json.dumps({
        "disabledExtensions": {"@jupyterlab/apputils-extension:announcements": True,
                               "@jupyterlab/notebook-extension:export": True,
                               "@jupyterlab/notebook-extension:update-raw-mimetype": True,
                               **dict.fromkeys(UNUSED_PLUGINS, True)},
        "buildCheck": False,
        # (window.jupyterapp: a page that a test leaves opens the next one's notebook)
        "exposeAppInBrowser": True,
        "buildAvailable": False,
    }))
    # every cell stays in the page: JupyterLab 4.2 and Notebook 7.2 attach only
    # the cells in view by default, so a cell whose run scrolled it away (tall
    # outputs above the next cell) would leave the page before the test reads
    # its prompt
    tracker = tmp / "config" / "lab" / "user-settings" / "@jupyterlab" / "notebook-extension"
    tracker.mkdir(parents=True)
    (tracker / "tracker.jupyterlab-settings").write_text(json.dumps({"windowingMode": "none"}))
    # the cursor of a cell's editor does not blink: in a page that shows a
    # notebook and holds the keyboard in an editor, each blink is a frame
    # drawn anew (the browser's CPU of such a page at rest with vireolib's
    # interface, over 10 s: 1.05 s blinking, 0.64 s not)
    editor = tmp / "config" / "lab" / "user-settings" / "@jupyterlab" / "codemirror-extension"
    editor.mkdir(parents=True)
    (editor / "plugin.jupyterlab-settings").write_text(json.dumps({"defaultConfig": {"cursorBlinkRate": 0}}))
    port = _free_port()
    token = secrets.token_hex(16)
    log = open(tmp / "jupyterlab.log", "w")
    process = subprocess.Popen(
        [
            sys.executable, "-m", "jupyterlab",
            "--no-browser",
            "--ServerApp.ip=127.0.0.1",
            f"--ServerApp.port={port}",
            "--ServerApp.port_retries=0",
            f"--IdentityProvider.token={token}",
            f"--ServerApp.root_dir={root_dir}",
            "--LabApp.check_for_updates_class=jupyterlab.NeverCheckForUpdate",
            "--LabApp.news_url=",
            "--ServerApp.terminals_enabled=False",
            "--LabApp.extension_manager=readonly",
            "--allow-root",
        ],
        cwd=root_dir, env=env, stdout=log, stderr=subprocess.STDOUT,
    )
    base = f"http://127.0.0.1:{port}"
    deadline = time.monotonic() + 90
    while True:
        if process.poll() is not None:
            raise RuntimeError(f"JupyterLab exited: {(tmp / 'jupyterlab.log').read_text()[-3000:]}")
        try:
            with urllib.request.urlopen(f"{base}/api/status?token={token}", timeout=2) as r:
                if r.status == 200:
                    break
        except OSError:
            pass
        if time.monotonic() > deadline:
            process.terminate()
            raise RuntimeError("JupyterLab did not start within 90 s")
        time.sleep(0.2)
    return Lab(base, port, token, root_dir, process)


def stop_lab(lab):
    lab.process.terminate()
    try:
        lab.process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        lab.process.kill()
        lab.process.wait()


@pytest.fixture(scope="session")
def lab(tmp_path_factory):
    server = start_lab(tmp_path_factory.mktemp("lab"))
    yield server
    stop_lab(server)


@pytest.fixture(autouse=True)
def kernels_end_with_their_test(request):
    """The kernels a test started are shut down after it (those of a
    notebook that several tests share live on): a process of the suite
    runs many tests, and the kernels of all of them would hold gigabytes."""
    if "lab" not in request.fixturenames:
        yield
        return
    lab = request.getfixturevalue("lab")
    before = {kernel["id"] for kernel in lab.api("GET", "/api/kernels")}
    yield
    ended = [f"/api/sessions/{session['id']}" for session in lab.api("GET", "/api/sessions")
             if session["kernel"] and session["kernel"]["id"] not in before]
    for path in ended:
        with contextlib.suppress(urllib.error.HTTPError):  # (gone meanwhile)
            lab.api("DELETE", path)
    for kernel in lab.api("GET", "/api/kernels"):
        if kernel["id"] not in before:
            with contextlib.suppress(urllib.error.HTTPError):
                lab.api("DELETE", f"/api/kernels/{kernel['id']}")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A test that failed (in its set-up, run or tear-down) is marked
    `vro_failed`: the page it used is closed, not lent to the next test."""
    outcome = yield
    if outcome.get_result().failed:
        item.vro_failed = True


@pytest.fixture(autouse=True)
def pages_end_with_their_test(request):
    """The pages a test opened are closed after it, also when it failed
    before its own `page.close()` (those of a fixture that several tests
    share live on): a JupyterLab page left open keeps polling its server and
    drawing in the process's one Chromium, slowing every test after it."""
    if "browser_context" not in request.fixturenames:
        yield
        return
    context = request.getfixturevalue("browser_context")
    before = set(context.pages)
    yield
    # (a JupyterLab page lent to it waits for the next test, if fit for one)
    for page in set(lab_pages.lent_pages()) - before:
        lab_pages.give_back(page, passed=not getattr(request.node, "vro_failed", False))
    for page in context.pages:
        if page not in before and not page.is_closed() and not lab_pages.is_idle(page):
            with contextlib.suppress(Exception):  # (the browser may be gone with the failure)
                page.close()


def launch_chromium(playwright, user_data_dir):
    # Chromium's headless shell: the same engine without the browser's own
    # windows and services: a tenth less CPU for the same tests side by
    # side, a third less for the whole browser run on 2 cores (the full
    # browser where only it is installed)
    executable = shutil.which("chromium-headless-shell") or shutil.which("chromium")
    if executable is None:
        missing("Debian's chromium-headless-shell is not installed (apt-get install chromium-headless-shell)")
    return playwright.chromium.launch_persistent_context(
        str(user_data_dir),
        executable_path=executable,
        headless=True,
        args=CHROMIUM_ARGS,
        viewport={"width": 1400, "height": 1000},
    )


@pytest.fixture(scope="session")
def browser_context(tmp_path_factory):
    try:
        from playwright import sync_api
    except ImportError:
        missing("playwright is not installed")
    with sync_api.sync_playwright() as playwright:
        context = launch_chromium(playwright, tmp_path_factory.mktemp("chromium-profile"))
        yield context
        context.close()


@pytest.fixture(scope="session")
def shots():
    OUTPUT.mkdir(parents=True, exist_ok=True)

    def shot(page, name):
        page.screenshot(path=str(OUTPUT / f"{name}.png"))

    return shot
