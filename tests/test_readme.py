"""The README says how to install and use this version and what it does not
do, and stays true."""
import inspect
import re
import tomllib
import types
from pathlib import Path

import pytest
from packaging.requirements import Requirement

import vireolib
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


def test_installing_names_the_front_end_extra_the_versions_and_the_build_prerequisites():
    project = tomllib.loads((README.parent / "pyproject.toml").read_text())["project"]
    lab = {Requirement(r).name: Requirement(r).specifier for r in project["optional-dependencies"]["lab"]}
    text = " ".join(section("Installing").split())
    assert 'pip install ".[lab]"' in text
    for name, title in [("jupyterlab", "JupyterLab"), ("notebook", "Notebook")]:
        floor = re.search(rf"{title} (\d+\.\d+(?:\.\d+)?) to \d+\.x", text).group(1)
        assert f">={floor}" in str(lab[name]), (name, lab[name], floor)
    for needed in ["C++17 compiler", "Python headers", "CMake 3.18", "node and npm", "npm registry",
                   "with the npm step beside them"]:
        assert needed in text
    assert f"Python {project['requires-python'].removeprefix('>=')} or newer" in text
    node = tomllib.loads((README.parent / "pyproject.toml").read_text())["tool"]["vireolib_build"]["node"]
    assert f"Node.js {node} or newer" in text
    (pyarrow,) = map(Requirement, project["optional-dependencies"]["pyarrow"])
    assert 'pip install "vireolib[pyarrow]"' in text and f"{pyarrow.specifier}".removeprefix(">=") + " or newer" in text


def test_using_it_lists_every_public_function_with_its_parameters():
    text = section("Using it")
    listed = {m.group(1): [p.split("=")[0].strip() for p in m.group(2).split(",") if p.strip()]
              for m in re.finditer(r"^vro\.(\w+)\(([^)]*)\)", text, re.MULTILINE)}
    public = {name: value for name, value in vars(vireolib).items()
              if callable(value) and not name.startswith("_") and not isinstance(value, types.ModuleType)}
    assert set(listed) == set(public)
    for name, function in public.items():
        parameters = [p.name for p in inspect.signature(function).parameters.values() if p.kind != p.VAR_KEYWORD]
        assert listed[name] == parameters, name
    text = " ".join(text.split())
    assert "must be held by a variable" in text and "vro.show(px.data.gapminder())" in text
    assert "replaces the code of the cell that shows the interface with the code of all steps" in text


def test_the_console_demo_prints_plain_text():
    """The main job's console demo (tools/demo.py) prints its steps' titles
    as text, without the HTML the interface shows them with."""
    import subprocess
    import sys

    result = subprocess.run([sys.executable, str(README.parent / "tools" / "demo.py")],
                            capture_output=True, text=True, timeout=120, cwd="/")
    assert result.returncode == 0, result.stderr
    steps = result.stdout.split("Steps:\n")[1].split("\n\n")[0].splitlines()
    assert steps == ["  - Add column revenue = units * unit_price",
                     "  - Total units and revenue per region and, afterwards, normalized dataframe"], result.stdout
    assert "True" in result.stdout.split("gives the same frame:")[1]


def test_the_readme_links_the_developers_documentation_and_each_page_is_there():
    """The README is the user's page; the developer's part lives in docs/,
    every page of it linked from the README, every link leading to a page."""
    docs = README.parent / "docs"
    linked = set(re.findall(r"\]\((docs/[\w.-]+\.md)\)", README.read_text()))
    assert linked == {f"docs/{page.name}" for page in docs.glob("*.md")}
    for page in docs.glob("*.md"):
        for target in re.findall(r"\]\(([\w./-]+\.md)\)", page.read_text()):
            assert (page.parent / target).resolve().exists(), (page.name, target)
    assert "## Architecture" not in README.read_text() and "## Developing" not in README.read_text()
