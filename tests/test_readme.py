"""The README says what this version does not do, and stays true."""
from pathlib import Path

import pytest

from vireolib.views.not_available import NotAvailableView

from wrangler_support import make_ui, wrangler_env  # noqa: F401

README = Path(__file__).resolve().parents[1] / "README.md"
pytestmark = pytest.mark.skipif(not README.exists(), reason="runs from the source tree")


def section(title):
    text = README.read_text()
    start = text.index(f"\n## {title}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end != -1 else None]


def test_what_it_does_not_do(wrangler_env):
    """The search entries that open a "not available" notice, by their labels
    (exactly those), the grid's missing sorting and filtering, and what image
    export needs."""
    options = make_ui().wrangler.get_search_options()
    not_available = {o["label"] for o in options if issubclass(o["value"], NotAvailableView)}
    text = section("What it does not do")
    listed = {line[4:].strip() for line in text.splitlines() if line.startswith("  - ")}
    assert listed == not_available
    text = " ".join(text.split())
    assert "does not sort or filter" in text
    assert "running the rewritten cell again applies its steps a second time" in text
    assert "Chrome or Chromium" in text
