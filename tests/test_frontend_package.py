"""The browser extension's package metadata and the kernel-side widgets it serves."""
import json
from pathlib import Path

import pytest

import vireolib
from vireolib.widgets.clipboard import CopyButton

FRONTEND = Path(__file__).resolve().parents[1] / "frontend"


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
