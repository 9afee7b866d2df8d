"""The code hints of the exploration views ("Code: vro.glimpse(iris)") name the
variable through which the user passed the frame, in every view and in every
view opened from it, with the background worker on as in a notebook; the
hints run as they are in a fresh interpreter; a frame that no variable holds
gets a name that no variable has, and the hint says so."""
import ast
import html
import pickle
import re
import sys
import tempfile
import textwrap

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib as vro
import vireolib._environment as env
from vireolib.helper import wait_for_asynchronous_calls

from vro_testing import find_widgets, run_handed_out_code

FRAME_CODE = textwrap.dedent("""\
    rng = np.random.default_rng(0)
    iris = pd.DataFrame({
        "petal": rng.normal(4, 1, 60).round(2),
        "sepal": rng.normal(6, 1, 60).round(2),
        "species": np.repeat(["setosa", "virginica", "versicolor"], 20),
        "when": pd.date_range("2021-01-01", periods=60, freq="D"),
    })
    petals = iris["petal"]
    """)
HINT = re.compile(r"<code>(.*?)</code>")


def make_iris():
    namespace = {"np": np, "pd": pd}
    exec(FRAME_CODE, namespace)  # noqa: S102 - the same frame as the fresh interpreter's
    return namespace["iris"]


@pytest.fixture
def user(monkeypatch):
    """The user's namespace (the interpreter's __main__ outside a kernel):
    `iris` holds the frame explored, `df` another frame; the worker is on."""
    main = sys.modules["__main__"].__dict__
    monkeypatch.setitem(main, "iris", make_iris())
    monkeypatch.setitem(main, "df", pd.DataFrame({"other": [1, 2]}))
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    return main


def open_everything(view):
    """Build every lazy page below `view` (each tab and accordion page
    selected once, also those that appear when a page is built)."""
    seen = set()
    for _ in range(6):
        wait_for_asynchronous_calls()
        collections = [w for w in find_widgets(view, lambda w: isinstance(w, (widgets.Tab, widgets.Accordion)))
                       if w.model_id not in seen]
        if not collections:
            return
        for collection in collections:
            seen.add(collection.model_id)
            for index in range(len(collection.children)):
                collection.selected_index = index
                wait_for_asynchronous_calls()


def hints(view):
    """The code line of every code hint below `view`, and the hint texts."""
    shown = [w.value for w in find_widgets(view, lambda w: "vireolib-function-hint" in getattr(w, "_dom_classes", ()))]
    return [html.unescape(HINT.search(value).group(1)) for value in shown], shown


def first_argument(line):
    call = ast.parse(line, mode="eval").body
    assert isinstance(call, ast.Call) and ast.unparse(call.func).startswith("vro."), line
    return ast.unparse(call.args[0])


CASES = [
    ("glimpse", (), "vro.glimpse(iris)"),
    ("columns", (), "vro.columns(iris)"),
    ("column_summary", ("petal",), "vro.plot(iris, 'petal')"),
    ("plot", (), "vro.plot(iris)"),
    ("plot", ("species",), "vro.plot(iris, 'species')"),
    ("plot", ("petal", "sepal"), "vro.plot(iris, 'petal', 'sepal')"),
    ("bivariate_plot", ("petal", "species"), "vro.bivariate_plot(iris, 'petal', 'species')"),
    ("over_time", ("petal",), "vro.plot(iris, 'when', 'petal')"),
    ("predictors", ("species",), "vro.predictors(iris, target='species')"),
    ("patterns", (), "vro.patterns(iris)"),
    ("correlations", (), "vro.correlations(iris)"),
]


@pytest.mark.shares("cases")
@pytest.mark.parametrize("name, args, expected", CASES, ids=[f"{c[0]}{len(c[1])}" for c in CASES])
def test_every_hint_of_a_view_names_the_users_variable(user, name, args, expected, capsys):
    view = getattr(vro, name)(user["iris"], *args)
    open_everything(view)
    lines, _ = hints(view)
    assert expected in lines
    assert {first_argument(line) for line in lines} == {"iris"}, lines
    assert capsys.readouterr() == ("", "")  # and nothing stray reaches the cell


def test_the_summary_of_a_series_names_the_users_variable(user, monkeypatch):
    monkeypatch.setitem(user, "petals", user["iris"]["petal"])
    view = vro.column_summary(user["petals"])
    open_everything(view)
    lines, shown = hints(view)
    assert lines[0] == "vro.plot(petals.to_frame(), 'petal')"
    assert {first_argument(line) for line in lines} == {"petals.to_frame()"}, lines
    assert not [text for text in shown if "no variable holds" in text]
    # the histogram's copied code draws the series too
    (histogram,) = find_widgets(view, lambda w: hasattr(w, "copy_code_button"))
    code = histogram.copy_code_button.copy_string
    assert "petals.to_frame()['petal']" in code
    namespace = {"petals": user["petals"]}
    exec(code, namespace)  # noqa: S102 - the code the view hands out


def test_the_explore_pages_of_the_interface_name_the_users_variable(user, monkeypatch):
    from wrangler_support import make_ui

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)
    ui = make_ui(user["iris"], name="iris")
    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    ui.wrangler.explore_df_button.click()
    wait_for_asynchronous_calls()
    explore = ui.tab_section  # the wrangler shows no hint: every hint is of the explore pages
    open_everything(explore)
    lines, _ = hints(explore)
    assert {"vro.glimpse(iris)", "vro.columns(iris)", "vro.patterns(iris)", "vro.correlations(iris)"} <= set(lines)
    assert {first_argument(line) for line in lines} == {"iris"}, lines


def test_a_frame_without_a_variable_gets_a_name_no_variable_has_and_the_hint_says_so(user):
    view = vro.glimpse(pd.DataFrame({"a": [1, 2, 3]}))
    wait_for_asynchronous_calls()
    lines, shown = hints(view)
    name = first_argument(lines[0])
    assert lines == [f"vro.glimpse({name})"] and name not in user  # never another frame's variable
    assert "no variable holds it yet" in shown[0]
    # a frame held by a variable gets no such note
    named = vro.glimpse(user["iris"])
    wait_for_asynchronous_calls()
    assert "no variable holds" not in hints(named)[1][0]


@pytest.mark.parametrize("name", ["ｄｆ", "ｉｒｉｓ", "ﬁg"])
def test_a_frame_held_under_a_name_python_reads_as_another_gets_a_name_no_variable_has(user, monkeypatch, name):
    """Python reads `ｄｆ` as `df` (here another frame), `ｉｒｉｓ` as `iris`
    (an equal frame, but another object): a hint naming the frame so would
    show another frame. The frame gets a fresh name, as one that no variable
    holds, and the hint says why."""
    import unicodedata

    frame = make_iris()
    monkeypatch.setitem(user, name, frame)
    normal = unicodedata.normalize("NFKC", name)
    for view in (vro.glimpse(frame), vro.plot(frame, "petal")):
        open_everything(view)
        lines, shown = hints(view)
        (chosen,) = {first_argument(line) for line in lines}
        assert chosen not in {unicodedata.normalize("NFKC", key) for key in user if isinstance(key, str)}, lines
        assert chosen.isascii() and chosen.isidentifier(), chosen
        why = f"Python reads <code>{html.escape(name)}</code> as <code>{normal}</code>"
        assert all(why in text for text in shown), shown
    # the code that the column's figures copy runs on the frame under that name
    codes = [w.copy_code_button.copy_string for w in find_widgets(view, lambda w: hasattr(w, "copy_code_button"))]
    assert codes and all(chosen in code and name not in code for code in codes), codes
    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((chosen, frame, codes), file)
    done = run_handed_out_code(textwrap.dedent("""\
        import pickle, sys
        with open(sys.argv[1], "rb") as file:
            name, frame, codes = pickle.load(file)
        for code in codes:
            exec(code, {name: frame})
        print("ran", len(codes))
        """), file.name)
    assert done.returncode == 0 and done.stdout.strip() == f"ran {len(codes)}", done.stderr


def test_the_hints_run_as_they_are_in_a_fresh_interpreter(user, monkeypatch):
    lines = set()
    for name, args, _ in CASES:
        view = getattr(vro, name)(user["iris"], *args)
        open_everything(view)
        lines.update(hints(view)[0])
    monkeypatch.setitem(user, "petals", user["iris"]["petal"])
    view = vro.column_summary(user["petals"])
    open_everything(view)
    lines.update(hints(view)[0])
    code = "import numpy as np\nimport pandas as pd\nimport vireolib as vro\n" + FRAME_CODE + textwrap.dedent(f"""
        from vireolib.helper import wait_for_asynchronous_calls
        import ipywidgets as widgets

        def texts(widget):
            found = [widget.value] if isinstance(widget, widgets.HTML) else []
            for child in getattr(widget, "children", ()) or ():
                found += texts(child)
            return found

        for line in {sorted(lines)!r}:
            view = eval(line)
            wait_for_asynchronous_calls()
            assert not any("could not be shown" in text for text in texts(view)), line
        print("ran", {len(lines)})
        """)
    done = run_handed_out_code(code, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == f"ran {len(lines)}"


def test_the_sample_of_a_series_frame_is_named_after_the_series_variable():
    from vireolib.ovalis.base import SAMPLE_ATTRS_KEY, sample_code

    sample = make_iris().head(5)
    sample.attrs[SAMPLE_ATTRS_KEY] = {"n": 5, "random_state": 1, "of": 60}
    line, name = sample_code(sample, "petals.to_frame()")
    assert (name, line.split("  #")[0]) == ("petals_sample", "petals_sample = petals.to_frame().sample(n=5, random_state=1)")
