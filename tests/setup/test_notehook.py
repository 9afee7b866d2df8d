"""The DataFrame display hook and its toggle row.

Frames are displayed through a real IPython shell (cells run with
`run_cell`). A small stand-in for the notebook front end records what the
cell shows and routes displays made while an `Output` widget captures into
that widget, as the browser does.
"""
import logging
import sys
import types

import ipywidgets as widgets
import pandas as pd
import pytest
from IPython.core.displaypub import DisplayPublisher
from ipywidgets.widgets.widget import _instances

import vireolib.config as config
import vireolib.helper
from vireolib import _environment

import vireolib.setup.notehook as nh

WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"
CELL_MSG_ID = "cell-request-1"


# ------------------------------------------------------------------ notebook --
class FrontEnd(DisplayPublisher):
    """What the notebook shows: the cell's outputs, and what each Output
    widget captured (displays made while its msg_id is set)."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.cell = []
        self.captured = {}

    def publish(self, data, metadata=None, *args, **kwargs):
        entry = {"data": data, "metadata": metadata}
        capturing = [
            w for w in list(_instances.values())
            if isinstance(w, widgets.Output) and w.msg_id == CELL_MSG_ID
        ]
        if capturing:
            self.captured.setdefault(capturing[-1].model_id, []).append(entry)
        else:
            self.cell.append(entry)


class Kernel:
    """What ipywidgets' Output asks of the kernel: the current request."""

    def get_parent(self):
        return {"header": {"msg_id": CELL_MSG_ID}}


@pytest.fixture(scope="module")
def shell():
    from IPython.core.interactiveshell import InteractiveShell
    from traitlets.config import Config

    saved = sys.modules["__main__"], sys.displayhook, sys.excepthook
    cfg = Config()
    cfg.HistoryManager.hist_file = ":memory:"
    ip = InteractiveShell.instance(config=cfg)
    yield ip
    InteractiveShell.clear_instance()
    sys.modules["__main__"], sys.displayhook, sys.excepthook = saved


class Notebook:
    def __init__(self, shell, frontend):
        self.shell = shell
        self.frontend = frontend
        self.errors = []

    @property
    def ns(self):
        return self.shell.user_ns

    def run(self, cell):
        """Run a cell; errors, also those IPython's formatters swallow, raise."""
        result = self.shell.run_cell(cell)
        if self.errors:
            raise self.errors[0]
        result.raise_error()
        return result

    def app(self, output):
        return _instances[output["data"][WIDGET_VIEW]["model_id"]]


@pytest.fixture
def nb(shell, monkeypatch):
    frontend = FrontEnd()
    notebook = Notebook(shell, frontend)
    monkeypatch.setattr(shell, "display_pub", frontend)
    monkeypatch.setattr(shell, "kernel", Kernel(), raising=False)
    monkeypatch.setattr(shell, "showtraceback", lambda *a, **k: notebook.errors.append(sys.exc_info()[1]))
    return notebook


@pytest.fixture(autouse=True)
def _restore_config(monkeypatch):
    monkeypatch.setattr(config, "SHOW_VIREOLIB_UI", config.SHOW_VIREOLIB_UI)
    monkeypatch.setattr(config, "SHOW_NEW_VERSION_NOTIFICATION", config.SHOW_NEW_VERSION_NOTIFICATION)


@pytest.fixture(autouse=True)
def _restore_pandas_display():
    had = "_ipython_display_" in vars(pd.DataFrame)
    yield
    if not had and "_ipython_display_" in vars(pd.DataFrame):
        del pd.DataFrame._ipython_display_


# --------------------------------------------------------------- the interface --
class FakeInterface(widgets.HTML):
    """Stands in for the frame's tab section: counts `show_ui` calls."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.shown = 0

    def show_ui(self):
        self.shown += 1


@pytest.fixture
def ui_builds(monkeypatch):
    """`create_dataframe_ui` replaced by a recorder (the interface is not the
    subject here); returns the list of its calls."""
    builds = []

    def create_dataframe_ui(df, *, symbols, origin, df_name):
        ui = (
            FakeInterface(value=f"interface of {df_name}") if df_name is not None
            else widgets.HTML("assign the DataFrame to a variable")  # no show_ui
        )
        builds.append(types.SimpleNamespace(df=df, symbols=symbols, origin=origin, df_name=df_name, ui=ui))
        return ui

    try:
        import vireolib.wrangler as wrangler
    except ImportError:
        wrangler = types.ModuleType("vireolib.wrangler")
        monkeypatch.setitem(sys.modules, "vireolib.wrangler", wrangler)
    monkeypatch.setattr(wrangler, "create_dataframe_ui", create_dataframe_ui, raising=False)
    return builds


@pytest.fixture
def jobs(monkeypatch):
    """Background jobs, held until the test runs them."""
    pending = []
    monkeypatch.setattr(vireolib.helper, "execute_asynchronously", pending.append)
    return pending


def run_jobs(pending):
    while pending:
        pending.pop(0)()


@pytest.fixture
def usage(caplog):
    caplog.set_level(logging.INFO, logger="vireolib.usage")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "vireolib.usage"]


@pytest.fixture
def frame():
    return pd.DataFrame({"name": ["<b>Ann</b>", "Bo"], "age": [31, 42]})


def static_bundle(df):
    return {"text/plain": repr(df), "text/html": df._repr_html_()}


def widget_tree(app):
    toggle_row, df_outlet = app.children
    static_html, ui_outlet = df_outlet.children
    return toggle_row, static_html, ui_outlet


def header(row):
    (widget,) = row.children
    return widget.description if isinstance(widget, widgets.Button) else widget.value


def hidden(widget):
    return "vireolib-hidden" in widget._dom_classes


# ----------------------------------------------------------------- display --
@pytest.mark.parametrize("cell", ["df", "display(df)"])
@pytest.mark.parametrize("show_ui", [False, True])
def test_displayed_frame_shows_toggle_row_and_loads_interface_in_background(
    nb, frame, ui_builds, jobs, usage, cell, show_ui
):
    config.SHOW_VIREOLIB_UI = show_ui
    nb.ns["df"] = frame
    nb.run("from IPython.display import display")
    nh.extend_pandas_notehook()
    nb.run(cell)

    # one raw output: text, HTML and the widget, in this order
    (output,) = nb.frontend.cell
    data = output["data"]
    assert list(data) == ["text/plain", "text/html", WIDGET_VIEW]
    assert data["text/plain"] == repr(frame) and data["text/html"] == frame._repr_html_()
    assert list(data[WIDGET_VIEW]) == ["model_id"]
    assert not output["metadata"]
    app = nb.app(output)
    assert isinstance(app, widgets.VBox)
    row, static_html, ui_outlet = widget_tree(app)
    assert isinstance(row, nh.ToggleRow) and row.df is frame
    # the static output holds the two-entry bundle
    assert [o["data"] for o in nb.frontend.captured[static_html.model_id]] == [static_bundle(frame)]
    assert usage() == ["other | JupyterCell | vireolib display(df) - " + ("UI" if show_ui else "static")]

    # the interface is built only in the background, after the output is written
    assert ui_builds == [] and len(jobs) == 1
    assert ui_outlet.children[0].value == "vireolib is loading ..."
    assert header(row) == ("Show static HTML" if show_ui else "vireolib is loading ...")
    assert (hidden(static_html), hidden(ui_outlet)) == (show_ui, not show_ui)

    run_jobs(jobs)
    (build,) = ui_builds
    assert build.df is frame and build.symbols is nb.ns
    assert (build.origin, build.df_name) == ("notehook", "df")
    assert ui_outlet.children == (build.ui,) and row.vireolib_ui is build.ui
    assert build.ui.shown == 1
    assert header(row) == ("Show static HTML" if show_ui else "Show vireolib UI")
    assert (hidden(static_html), hidden(ui_outlet)) == (show_ui, not show_ui)


@pytest.mark.parametrize("asynchronous", [True, False])
def test_interface_is_built_once_per_display_by_the_background_worker(nb, frame, ui_builds, asynchronous):
    _environment.DEACTIVATE_ASYNC_CALLS = not asynchronous
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nb.run("df")
    vireolib.helper.wait_for_asynchronous_calls()
    assert [b.df_name for b in ui_builds] == ["df"]
    row, _, _ = widget_tree(nb.app(nb.frontend.cell[0]))
    assert row.vireolib_ui is ui_builds[0].ui and not row.loading
    nb.run("df")
    vireolib.helper.wait_for_asynchronous_calls()
    assert len(ui_builds) == 2 and ui_builds[1].ui is not ui_builds[0].ui


@pytest.mark.parametrize(
    "setup, cell, expected_name",
    [
        ("df = frame", "df", "df"),
        ("first = frame; second = frame", "second", "first"),  # namespace order decides
        ("df = frame", "df.head()", None),  # a new, unnamed frame
        # the output cache (_, __, _2, Out) holds the frame after the first display
        ("df = frame; df", "df", "df"),
        # code cannot name a frame through a name that Python reads as another one
        ("globals()['ｄｆ'] = frame; df = frame.copy()", "globals()['ｄｆ']", None),
        ("globals()['ｄｆ'] = frame; data = frame", "data", "data"),
    ],
)
def test_frame_name_for_the_interface(nb, frame, ui_builds, jobs, setup, cell, expected_name):
    config.SHOW_VIREOLIB_UI = False
    nh.extend_pandas_notehook()
    nb.ns["frame"] = frame
    nb.ns.pop("df", None)
    nb.run(setup)
    jobs.clear()
    ui_builds.clear()
    nb.frontend.cell.clear()
    nb.ns.pop("frame")
    nb.run(cell)
    run_jobs(jobs)
    (build,) = ui_builds
    assert build.df_name == expected_name
    row, _, ui_outlet = widget_tree(nb.app(nb.frontend.cell[-1]))
    # an unnamed frame gets the notice instead of the interface; no show_ui needed
    assert ui_outlet.children == (build.ui,)
    assert header(row) == "Show vireolib UI"


def test_choice_carries_over_to_frames_displayed_later(nb, frame, ui_builds, jobs):
    config.SHOW_VIREOLIB_UI = False
    config.SHOW_NEW_VERSION_NOTIFICATION = True
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nb.run("df")
    run_jobs(jobs)
    first, _, _ = widget_tree(nb.app(nb.frontend.cell[0]))
    first.children[0].click()  # "Show vireolib UI"
    assert (config.SHOW_VIREOLIB_UI, config.SHOW_NEW_VERSION_NOTIFICATION) == (True, False)
    nb.run("df")
    second, static_html, ui_outlet = widget_tree(nb.app(nb.frontend.cell[1]))
    assert header(second) == "Show static HTML" and hidden(static_html) and not hidden(ui_outlet)
    second.children[0].click()  # "Show static HTML"
    nb.run("df")
    third, static_html, ui_outlet = widget_tree(nb.app(nb.frontend.cell[2]))
    assert header(third) == "vireolib is loading ..." and not hidden(static_html) and hidden(ui_outlet)
    # rows already on screen keep their own state
    assert header(first) == "Show static HTML"
    assert nb.errors == []


# ------------------------------------------------------- install and remove --
@pytest.mark.parametrize(
    "calls, installed",
    [
        (["extend"], "vireolib_display_df"),
        (["extend", "extend"], "vireolib_display_df"),
        (["reset"], "pandas_display_df"),
        (["extend", "reset"], "pandas_display_df"),
        (["reset", "extend"], "vireolib_display_df"),
    ],
)
def test_last_install_call_decides(calls, installed):
    for call in calls:
        getattr(nh, f"{call}_pandas_notehook" if call == "reset" else "extend_pandas_notehook")()
    assert pd.DataFrame._ipython_display_ is getattr(nh, installed)


def test_display_functions_bind_as_methods_and_ignore_extra_arguments(frame, monkeypatch):
    shown = []
    monkeypatch.setattr(nh, "display", lambda bundle, raw=False: shown.append((bundle, raw)))
    nh.reset_pandas_notehook()
    bound = frame._ipython_display_
    assert bound.__self__ is frame and bound.__func__ is nh.pandas_display_df
    bound()
    nh.pandas_display_df(frame, 1, 2, include=["text/html"])
    assert shown == [(static_bundle(frame), True)] * 2


def test_reset_restores_the_plain_pandas_display(nb, frame, usage):
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nh.reset_pandas_notehook()
    widgets_before = set(_instances)
    nb.run("df")
    assert [o["data"] for o in nb.frontend.cell] == [static_bundle(frame)]
    assert list(nb.frontend.cell[0]["data"]) == ["text/plain", "text/html"]
    assert set(_instances) == widgets_before  # no widget
    assert usage() == ["other | JupyterCell | pandas display(df)"]


def test_frame_without_html_repr_gets_no_null_html_entry(nb, frame, ui_builds, jobs):
    # with pandas' HTML repr switched off, a null "text/html" would make the
    # notebook output invalid
    nb.ns["df"] = frame
    with pd.option_context("display.notebook_repr_html", False):
        nh.reset_pandas_notehook()
        nb.run("df")
        nh.extend_pandas_notehook()
        nb.run("df")
    plain, rich = nb.frontend.cell
    assert plain["data"] == {"text/plain": repr(frame)}
    assert list(rich["data"]) == ["text/plain", WIDGET_VIEW]
    _, static_html, _ = widget_tree(nb.app(rich))
    assert [o["data"] for o in nb.frontend.captured[static_html.model_id]] == [{"text/plain": repr(frame)}]


def test_failing_repr_writes_no_output(nb, ui_builds, jobs):
    class Broken(pd.DataFrame):
        def _repr_html_(self):
            raise ValueError("no html")

    nh.extend_pandas_notehook()
    with pytest.raises(ValueError, match="no html"):
        nh.vireolib_display_df(Broken({"a": [1]}))
    assert nb.frontend.cell == [] and jobs == []


def test_module_import_installs_nothing_and_does_not_import_the_wrangler(tmp_path):
    import os
    import subprocess

    code = (
        "import sys, pandas as pd, vireolib.setup.notehook as nh\n"
        "assert not hasattr(pd.DataFrame, '_ipython_display_')\n"
        "assert 'vireolib.wrangler' not in sys.modules\n"
        "import vireolib as vro\n"
        "vro.enable(); assert pd.DataFrame._ipython_display_ is nh.vireolib_display_df\n"
        "vro.disable(); assert pd.DataFrame._ipython_display_ is nh.pandas_display_df\n"
    )
    # same import path as this process, away from the source tree's cwd
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    subprocess.run([sys.executable, "-c", code], check=True, cwd=tmp_path, env=env)


# -------------------------------------------------------------- toggle row --
def make_row(frame, **kwargs):
    static_html = widgets.Output()
    df_outlet = widgets.VBox([static_html])
    row = nh.ToggleRow(frame, df_outlet, static_html, **kwargs)
    return row, df_outlet, static_html


def test_toggle_between_static_html_and_interface(frame, usage):
    config.SHOW_NEW_VERSION_NOTIFICATION = True
    row, df_outlet, static_html = make_row(frame)
    assert df_outlet.children == (static_html, row.vireolib_ui_outlet)
    assert header(row) == "vireolib is loading ..." and row.loading
    interface = FakeInterface()
    row.register_ui(interface)
    assert interface.shown == 1  # also while hidden

    (button,) = row.children
    assert (button.description, button.button_style) == ("Show vireolib UI", "primary")
    assert "vireolib-show-ui-button" in button._dom_classes
    button.click()
    assert (row.show_vireolib_ui, config.SHOW_VIREOLIB_UI, config.SHOW_NEW_VERSION_NOTIFICATION) == (True, True, False)
    assert hidden(static_html) and not hidden(row.vireolib_ui_outlet)
    assert interface.shown == 2

    (button,) = row.children
    assert button.description == "Show static HTML" and button.button_style == ""
    assert "vireolib-button-secondary-outline" in button._dom_classes
    config.SHOW_NEW_VERSION_NOTIFICATION = True
    button.click()
    assert (row.show_vireolib_ui, config.SHOW_VIREOLIB_UI, config.SHOW_NEW_VERSION_NOTIFICATION) == (False, False, True)
    assert not hidden(static_html) and hidden(row.vireolib_ui_outlet)
    assert header(row) == "Show vireolib UI" and interface.shown == 2
    assert usage() == [
        "general | JupyterCell | click 'Show vireolib UI' button",
        "general | JupyterCell | click 'Show static HTML' button",
    ]


def test_row_opened_on_interface_side_while_loading(frame):
    row, _, static_html = make_row(frame, show_vireolib_ui=True)
    assert header(row) == "Show static HTML"
    assert hidden(static_html) and row.vireolib_ui_outlet.children[0].value == "vireolib is loading ..."
    row.children[0].click()
    assert header(row) == "vireolib is loading ..." and not hidden(static_html)
    row.register_ui(FakeInterface())
    assert header(row) == "Show vireolib UI"


def test_render_makes_a_new_header_each_time(frame):
    row, _, _ = make_row(frame, vireolib_ui=widgets.HTML("given"))
    assert row.vireolib_ui.value == "given" and row.loading
    row.loading = False
    first = row.children[0]
    row.render()
    assert row.children[0] is not first and header(row) == "Show vireolib UI"


class NoShowUi(widgets.HTML):
    pass


class ShowUiRaises(widgets.HTML):
    def __init__(self, error):
        super().__init__()
        self.error = error

    def show_ui(self):
        raise self.error


@pytest.mark.parametrize(
    "ui, raises",
    [
        (NoShowUi(), None),
        (ShowUiRaises(AttributeError("inside show_ui")), None),
        (ShowUiRaises(KeyError("tab")), KeyError),
    ],
)
def test_notifying_the_interface_drops_only_attribute_errors(frame, ui, raises):
    row, _, _ = make_row(frame)
    if raises:
        with pytest.raises(raises):
            row.register_ui(ui)
    else:
        row.register_ui(ui)
    assert row.vireolib_ui_outlet.children == (ui,) and not row.loading


@pytest.mark.parametrize("button, propagates", [("Show vireolib UI", True), ("Show static HTML", False)])
def test_usage_log_failure_after_click(frame, monkeypatch, button, propagates):
    def failing_log(*args):
        raise OSError("log store gone")

    row, _, static_html = make_row(frame, show_vireolib_ui=button == "Show static HTML")
    row.register_ui(FakeInterface())
    monkeypatch.setattr(nh, "log_action", failing_log)
    assert header(row) == button
    (click,) = row.children[0]._click_handlers.callbacks
    if propagates:
        with pytest.raises(OSError):
            click(row.children[0])
    else:
        click(row.children[0])
    # the switch itself is done either way
    assert hidden(static_html) == propagates


# ---------------------------------------------------------- real interface --
def test_displayed_frame_gets_the_real_interface(nb, frame):
    from vireolib.helper import TabSection

    _environment.DEACTIVATE_ASYNC_CALLS = True
    config.SHOW_VIREOLIB_UI = False
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nb.run("df")
    nb.run("df.head(1)")
    named, unnamed = (widget_tree(nb.app(o)) for o in nb.frontend.cell)
    assert isinstance(named[0].vireolib_ui, TabSection)
    assert not hasattr(unnamed[0].vireolib_ui, "show_ui")
    assert "variable" in unnamed[0].vireolib_ui_outlet.children[0].value
    for row, _, _ in (named, unnamed):
        assert header(row) == "Show vireolib UI"
        row.children[0].click()  # notifies the real tab section; the notice has nothing to notify
        assert header(row) == "Show static HTML"
    assert nb.errors == []  # click handlers report errors through the shell


def test_frame_that_forbids_repeated_labels_gets_the_real_interface(nb):
    from vireolib.helper import TabSection

    frame = pd.DataFrame({"a": [1, 2]}, index=pd.Index(["x", "y"], name="a")).set_flags(
        allows_duplicate_labels=False)
    _environment.DEACTIVATE_ASYNC_CALLS = False  # the background worker, as in a notebook
    config.SHOW_VIREOLIB_UI = True
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nb.run("df")
    vireolib.helper.wait_for_asynchronous_calls()
    row, static_html, ui_outlet = widget_tree(nb.app(nb.frontend.cell[0]))
    assert isinstance(row.vireolib_ui, TabSection) and ui_outlet.children == (row.vireolib_ui,)
    wrangler = row.vireolib_ui.tab_windows[0].tab_viewable
    assert list(wrangler.framekeeper.get_current_df().columns) == ["a", "a_2"]


@pytest.mark.parametrize("show_ui", [False, True])
def test_failed_background_build_shows_an_error_notice(nb, frame, monkeypatch, caplog, show_ui):
    import vireolib.wrangler as wrangler

    def failing_framekeeper(*args, **kwargs):
        raise ValueError("frame <b>too</b> big")

    monkeypatch.setattr(wrangler, "Framekeeper", failing_framekeeper)
    _environment.DEACTIVATE_ASYNC_CALLS = False  # the background worker, as in a notebook
    config.SHOW_VIREOLIB_UI = show_ui
    nb.ns["df"] = frame
    nh.extend_pandas_notehook()
    nb.run("df")
    vireolib.helper.wait_for_asynchronous_calls()

    row, static_html, ui_outlet = widget_tree(nb.app(nb.frontend.cell[0]))
    (notice,) = ui_outlet.children
    assert "vireolib-notification-error" in notice._dom_classes
    assert "ValueError: frame &lt;b&gt;too&lt;/b&gt; big" in notice.value
    assert not row.loading and "loading" not in header(row)
    # the failure also reaches the kernel log, with its stack trace
    assert any(r.exc_info and r.exc_info[0] is ValueError for r in caplog.records)
    # the static table stays one click away
    if show_ui:
        row.children[0].click()
    assert not hidden(static_html) and hidden(ui_outlet) and header(row) == "Show vireolib UI"


# ------------------------------------------------------------- real kernel --
def test_notebook_kernel_shows_the_widget_for_a_displayed_frame(tmp_path):
    """A real IPython kernel (same interpreter) runs `vro.enable(); df`."""
    import os
    from pathlib import Path

    from jupyter_client.manager import start_new_kernel

    root = str(Path(vireolib.__file__).resolve().parent.parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [root, os.environ.get("PYTHONPATH")])))
    # "python3" starts `python -m ipykernel_launcher`; jupyter_client runs it
    # with this interpreter (checked below)
    km, kc = start_new_kernel(kernel_name="python3", env=env, cwd=str(tmp_path))

    def run(code):
        messages = []
        reply = kc.execute_interactive(code, output_hook=messages.append, timeout=120)
        errors = [m["content"] for m in messages if m["msg_type"] == "error"]
        stderr = [m["content"]["text"] for m in messages if m["msg_type"] == "stream" and m["content"]["name"] == "stderr"]
        assert reply["content"]["status"] == "ok" and not errors, (reply["content"], errors, stderr)
        return messages

    def stdout(messages):
        return "".join(m["content"]["text"] for m in messages if m["msg_type"] == "stream" and m["content"]["name"] == "stdout")

    try:
        assert stdout(run("import sys; print(sys.executable, end='')")) == sys.executable
        run("import pandas as pd\ndf = pd.DataFrame({'name': ['<b>Ann</b>', 'Bo'], 'age': [31, 42]})")
        messages = run("import vireolib as vro; vro.enable(); df")
        # as the front end does: displays made while an Output widget has its
        # msg_id set go into that widget, the others into the cell
        outputs, captured, capturing = [], [], set()
        for m in messages:
            content = m["content"]
            if m["msg_type"] == "comm_msg" and "msg_id" in content["data"].get("state", {}):
                (capturing.add if content["data"]["state"]["msg_id"] else capturing.discard)(content["comm_id"])
            elif m["msg_type"] in ("display_data", "execute_result"):
                (captured if capturing else outputs).append(content)
        assert [list(c["data"]) for c in captured] == [["text/plain", "text/html"]]
        assert len(outputs) == 1, outputs
        data = outputs[0]["data"]
        assert list(data) == ["text/plain", "text/html", WIDGET_VIEW]
        assert "&lt;b&gt;Ann&lt;/b&gt;" in data["text/html"]
        model_id = data[WIDGET_VIEW]["model_id"]
        # the browser has the widget when the cell's output shows it
        shown_at = next(i for i, m in enumerate(messages) if m["content"] is outputs[0])
        assert model_id in {m["content"]["comm_id"] for m in messages[:shown_at] if m["msg_type"] == "comm_open"}

        # the interface is built in the background and handed to the toggle row
        check = (
            "from vireolib.helper import wait_for_asynchronous_calls\n"
            "wait_for_asynchronous_calls()\n"
            "from ipywidgets.widgets.widget import _instances\n"
            f"row = _instances[{model_id!r}].children[0]\n"
            "print(type(row).__name__, type(row.vireolib_ui).__name__, row.loading, end='')\n"
        )
        assert stdout(run(check)) == "ToggleRow TabSection False"
    finally:
        kc.stop_channels()
        km.shutdown_kernel(now=True)
