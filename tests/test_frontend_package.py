"""The browser extension's package metadata and the kernel-side widgets it serves."""
import json
import re
from pathlib import Path

import pytest

import vireolib
from vireolib.widgets.clipboard import CopyButton
from vro_testing import find_labextension, missing

FRONTEND = Path(__file__).resolve().parents[1] / "frontend"
README = Path(__file__).resolve().parents[1] / "README.md"


@pytest.mark.skipif(not (FRONTEND / "package.json").exists(), reason="runs from the source tree")
def test_extension_version_is_the_widgets_version():
    package = json.loads((FRONTEND / "package.json").read_text())
    assert package["version"] == vireolib.__widgets_version__
    version_ts = (FRONTEND / "src" / "version.ts").read_text()
    assert f"MODULE_VERSION = '{vireolib.__widgets_version__}'" in version_ts
    assert package["jupyterlab"]["outputDir"] == "../vireolib/labextension"


def test_copy_button_names_and_copy_report():
    button = CopyButton(text="df = df.dropna()\n", description="Copy code")
    state = button.get_state()
    assert (state["_model_name"], state["_view_name"], state["_view_module"]) == (
        "VroCopyButtonModel", "VroCopyButtonView", "vireolib")
    assert state["_view_module_version"] == vireolib.__widgets_version__
    assert state["text"] == "df = df.dropna()\n"
    reports = []
    button.on_copy(lambda b, ok: reports.append((b, ok)))
    button._handle_custom_msg({"event": "copied", "ok": True}, None)
    button._handle_custom_msg({"event": "something else"}, None)
    assert reports == [(button, True)]


# The versions of the shared packages that the oldest JupyterLab the README
# names provides to extensions (from its yarn.lock).
SHARED_BY_JUPYTERLAB = {
    "4.2": {
        "@jupyterlab/application": "4.2.0",
        "@jupyterlab/notebook": "4.2.0",
        "@lumino/datagrid": "2.3.1",
        "@lumino/messaging": "2.0.1",
        "@lumino/widgets": "2.3.2",
    },
}


def _built_requirements(extension):
    """The version ranges the built extension asks of the shared packages it
    loads: webpack writes each as a call `...("default", "<package>", <eager>,
    [<kind>, <version parts>...])` into the entry file, where <kind> 1 is
    `^`, 2 `~` and 0 `>=`, and an empty part starts a pre-release."""
    build = json.loads((extension / "package.json").read_text())["jupyterlab"]["_build"]
    code = (extension / build["load"]).read_text()
    found = {}
    for name, parts in re.findall(r'\("default","([^"]+)",[^,]*,\[([^\]]*)\]', code):
        kind, *version = parts.split(",")
        release = [int(part) for part in (version[:version.index("")] if "" in version else version)]
        found[name] = (int(kind), tuple(release))
    return found


@pytest.mark.skipif(not README.exists(), reason="runs from the source tree")
def test_built_extension_accepts_the_oldest_jupyterlab_the_readme_names():
    extension, _ = find_labextension()
    if extension is None:
        missing("the browser extension is not built: run `npm ci && npm run build:prod` in frontend/")
    lowest = re.search(r"JupyterLab (\d+\.\d+)(?:\.\d+)? ", " ".join(README.read_text().split())).group(1)
    requirements = _built_requirements(extension)
    for name, version in SHARED_BY_JUPYTERLAB[lowest].items():
        if name == "@jupyterlab/application":
            continue  # only its types are used: the built code never loads it
        kind, lower = requirements[name]
        shipped = tuple(map(int, version.split(".")))
        same = {1: 1, 2: 2, 0: 0}[kind]  # parts that must match: ^ the major, ~ major and minor
        assert lower <= shipped and lower[:same] == shipped[:same], (name, kind, lower, version)
