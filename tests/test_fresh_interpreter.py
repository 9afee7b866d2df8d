"""What the first calls of a fresh interpreter load, where they load it, and
that a plain script using the views ends quietly (each case in a child
interpreter with the background worker on)."""
import json
import textwrap
import time

import pytest

from vro_testing import run_handed_out_code, run_python, short_id

HEAVY = ["statsmodels", "seaborn", "kaleido", "sklearn", "matplotlib"]

# pandas' own warning about pyarrow (pandas 2.2) is not the package's
PROLOGUE = r"""
import warnings
warnings.filterwarnings("ignore", message=r"\s*pyarrow", category=DeprecationWarning)
import json, sys, threading
import pandas as pd
"""

FRAME = """
df = pd.DataFrame({"num": range(1000), "other": [i * 0.5 for i in range(1000)],
                   "text": [f"t{i % 30}" for i in range(1000)]})
"""


def run(code):
    """`code` after the prologue in a fresh interpreter, forked from one that
    imported pandas alone (which the prologue imports first): what the code
    loads is what it loads in `python -c`."""
    result = run_handed_out_code(textwrap.dedent(PROLOGUE) + textwrap.dedent(code))
    assert result.returncode == 0, result.stderr
    return result


def loaded_heavy(code):
    return json.loads(run(code + "\nprint(json.dumps(sorted(sys.modules)))\n").stdout.splitlines()[-1])


@pytest.mark.parametrize("calls", [
    "",
    "vro.show(df)",
    "vro.glimpse(df)",
    "vro.column_summary(df, 'text')",
], ids=["import", "show", "glimpse", "text-summary"])
def test_first_calls_load_no_heavy_library(calls):
    modules = set(loaded_heavy(FRAME + f"""
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
{calls}
wait_for_asynchronous_calls()
"""))
    assert not {name for name in modules if name.split(".")[0] in HEAVY}


VIEWS = ["vireolib.views.df_visualization", "vireolib.views.plot_creator", "vireolib.views.quadrille",
         "vireolib.views.scribe", "plotly.express"]


def test_show_loads_no_view_before_it_is_opened():
    """The views that the interface's buttons, search box and history line
    open load when first opened (a click on each opens it: the tests of the
    views and of the first clicks)."""
    modules = set(loaded_heavy(FRAME + """
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
vro.show(df)
wait_for_asynchronous_calls()
"""))
    assert sorted(modules & set(VIEWS)) == []


# a static histogram: a range beyond what plotly.js draws
WIDE = """
wide = pd.DataFrame({"pop": [i * 1e7 for i in range(1000)]})
"""


@pytest.mark.parametrize("calls, drawn_with", [
    ("vro.plot(df, 'num', 'text')", []),
    ("vro.predictors(df, 'num')", []),
    ("vro.column_summary(wide, 'pop')", ["matplotlib"]),
], ids=["pair-with-score", "predictors", "static-histogram"])
def test_a_first_view_loads_only_the_library_it_draws_with(calls, drawn_with):
    """The scores need neither scikit-learn nor scipy; the static histogram
    draws with matplotlib, without seaborn (nor the statsmodels and
    scipy.stats that it imports)."""
    modules = set(loaded_heavy(FRAME + WIDE + f"""
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
view = {calls}
wait_for_asynchronous_calls()
"""))
    assert {name.split(".")[0] for name in modules} & {*HEAVY, "scipy"} == set(drawn_with)


# nbformat (with jsonschema and its format checks) and kaleido (with the
# browser driver it starts) are what plotly's renderers import for
# `fig.show()` and image export; a view's figure needs neither
RENDERER_EXTRAS = ["nbformat.v4", "jsonschema", "choreographer"]


@pytest.mark.parametrize("calls", [
    "vro.plot(df, 'num')",
    "vro.plot(df, 'num', 'other')",
    "vro.correlations(df)",
], ids=["histogram", "pair", "correlations"])
def test_a_first_figure_loads_no_notebook_format_or_image_export(calls):
    out = run(FRAME + f"""
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
view = {calls}
wait_for_asynchronous_calls()
drawn = "plotly.basewidget" in sys.modules
loaded = sorted(name for name in {RENDERER_EXTRAS!r} if name in sys.modules)
# what plotly (for `fig.show()`) and the user import of them works as if loaded before
import kaleido
import nbformat
from plotly.io import _kaleido, _renderers
nbformat.validate(nbformat.v4.new_notebook())
print(json.dumps({{"drawn": drawn, "loaded": loaded, "nbformat": _renderers.nbformat.__version__ == nbformat.__version__,
                  "kaleido": _kaleido.kaleido is kaleido and callable(kaleido.calc_fig_sync)}}))
""")
    assert json.loads(out.stdout.splitlines()[-1]) == {"drawn": True, "loaded": [], "nbformat": True,
                                                         "kaleido": True}


WATCH_IMPORTS = """
import_threads = {}

class ImportSpy:
    def find_spec(self, name, path=None, target=None):
        if name in ("vireolib.ovalis.__modules__", "vireolib.widgets.figure", "plotly.express"):
            import_threads.setdefault(name, threading.current_thread().name)
        return None

sys.meta_path.insert(0, ImportSpy())
"""

SHOWN = """
wait_for_asynchronous_calls()
view = {view}
sys.path.insert(0, {tests!r})
from vro_testing import html_texts, find_widgets
from vireolib.widgets import GlimpseRow
shown = {{"texts": html_texts(view), "rows": [w.name for w in find_widgets(view, lambda w: isinstance(w, GlimpseRow))],
          "figures": len(find_widgets(view, lambda w: type(w).__name__ == "FigureWidget")),
          "tables": [o["data"].get("text/html", "") for w in find_widgets(view, lambda w: hasattr(w, "outputs"))
                     for o in w.outputs]}}
print(json.dumps({{"threads": import_threads, "shown": shown}}))
"""


@pytest.mark.parametrize("call, imports, check", [
    ("vro.glimpse(df)", ["vireolib.ovalis.__modules__"],
     lambda shown: shown["rows"] == ["num", "other", "text"]),
    ("vro.column_summary(df, 'text')", ["vireolib.ovalis.__modules__"],
     lambda shown: any(">t1<" in table for table in shown["tables"])),
    ("vro.plot(df, 'num', 'other')", ["vireolib.ovalis.__modules__", "vireolib.widgets.figure"],
     lambda shown: shown["figures"] >= 1),
], ids=["glimpse", "column-summary", "plot"])
def test_first_exploration_call_loads_the_views_on_the_worker_and_shows_them(call, imports, check):
    import os

    tests = os.path.dirname(os.path.abspath(__file__))
    out = run(WATCH_IMPORTS + FRAME + f"""
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
view = {call}
""" + SHOWN.format(tests=tests, view="view"))
    report = json.loads(out.stdout.splitlines()[-1])
    assert {name: report["threads"].get(name) for name in imports} == dict.fromkeys(imports, "vireolib-background")
    assert check(report["shown"]), report["shown"]


@pytest.mark.parametrize("button, view, loads, check", [
    ("explore_df_button", "view.sections", "vireolib.ovalis.__modules__",
     lambda shown: shown["rows"] == ["num", "other", "text"]),
    ("plot_button", "ui.tab_windows[-1].outlet", "plotly.express",
     lambda shown: "Figure type" in shown["texts"] and any("Please set the required properties" in text
                                                           for text in shown["texts"])),
], ids=["explore", "plot-creator"])
def test_a_first_click_on_a_view_button_shows_the_loader_and_loads_the_view_on_the_worker(button, view, loads, check):
    import os

    tests = os.path.dirname(os.path.abspath(__file__))
    out = run(WATCH_IMPORTS + FRAME + f"""
import threading
from vireolib.wrangler import create_dataframe_ui
from vireolib.helper import execute_asynchronously, wait_for_asynchronous_calls
sys.path.insert(0, {tests!r})
from vro_testing import html_texts
ui = create_dataframe_ui(df, origin="vro.show", symbols={{"df": df}}, df_name="df")
wait_for_asynchronous_calls()
worker_waits = threading.Event()
execute_asynchronously(worker_waits.wait)
ui.tab_windows[0].tab_viewable.{button}.click()
view = ui.tab_windows[-1].tab_viewable
loading = [text.split("</i>")[-1].strip() for text in html_texts(ui.tab_windows[-1].outlet)]
worker_waits.set()
""" + SHOWN.format(tests=tests, view=view).replace('"threads": import_threads', '"threads": import_threads, "loading": loading'))
    report = json.loads(out.stdout.splitlines()[-1])
    assert report["loading"] == ["Loading ..."]
    # what the view loads, the worker loads
    assert loads in report["threads"] and set(report["threads"].values()) == {"vireolib-background"}
    assert check(report["shown"]), report["shown"]


def test_a_script_that_plots_ends_without_a_word_on_stderr():
    result = run("""
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
df = pd.DataFrame({"price": [326.0, 334.0, 327.0, 335.0, 336.0] * 40,
                   "carat": [0.23, 0.21, 0.23, 0.29, 0.31] * 40,
                   "cut": ["Ideal", "Premium", "Good", "Premium", "Good"] * 40})
vro.plot(df, "price", target="carat")
vro.column_summary(df, "cut")
wait_for_asynchronous_calls()
""")
    assert result.stderr == ""


def test_the_table_styler_draws_colour_maps_after_a_summary_left_matplotlib_out():
    """The user's own styled tables, after a summary loaded pandas' styler
    without matplotlib: a colour gradient imports matplotlib then, and draws."""
    out = run(FRAME + """
import vireolib as vro
from vireolib.helper import wait_for_asynchronous_calls
vro.column_summary(df, 'text')
wait_for_asynchronous_calls()
assert "matplotlib" not in sys.modules
html = df[["num", "other"]].head(3).style.background_gradient(cmap="viridis").to_html()
assert "matplotlib" in sys.modules
print("background-color: #440154" in html)
""").stdout.split()
    assert out[-1] == "True"


# the tests run handed-out code in children forked from an interpreter that
# imported pandas: they see what `python -c` sees (but for pandas' notices on
# its first import, given once in the forking interpreter)
@pytest.mark.parametrize("script", [
    "import sys; print(sys.argv, __name__, sorted(n for n in globals() if not n.startswith('__')))",
    PROLOGUE + "print(pd.DataFrame({'a': [1, 2]}).sum().iloc[0])\nx = 1",
    "print('before')\nraise ValueError('no such thing')",
    "import sys; print('bye', file=sys.stderr); sys.exit(3)",
    "import sys; sys.exit('a message')",
    "import threading, time\nthreading.Thread(target=lambda: (time.sleep(0.3), print('joined'))).start()",
    "import atexit; atexit.register(print, 'at exit')",
    "import os; print(os.getcwd() == __import__('tempfile').gettempdir())",
], ids=short_id)
def test_handed_out_code_runs_as_in_a_fresh_interpreter(script):
    fresh, forked = run_python(script, "an", "argument"), run_handed_out_code(script, "an", "argument")
    assert (forked.returncode, forked.stdout, forked.stderr) == (fresh.returncode, fresh.stdout, fresh.stderr)


def test_a_run_that_outlives_its_time_is_stopped_with_what_it_started():
    import subprocess

    script = textwrap.dedent("""\
        import subprocess, sys, time
        helper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
        print(helper.pid, flush=True)
        time.sleep(60)
    """)
    with pytest.raises(subprocess.TimeoutExpired) as expired:
        run_handed_out_code(script, timeout=3)
    # it says where it stood, and neither it nor the program it started lives on
    assert 'File "<string>", line 4 in <module>' in str(expired.value)
    helper = int(expired.value.output.split()[0])

    def ended():  # gone, or ended and not yet reaped by whoever adopted it
        try:
            with open(f"/proc/{helper}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
        except FileNotFoundError:
            return True

    deadline = time.monotonic() + 10  # a killed process ends once it is next scheduled
    while not ended() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert ended()
    assert run_handed_out_code("print('next')").stdout == "next\n"
