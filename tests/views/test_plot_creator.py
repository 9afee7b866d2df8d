"""The plot creator: figure types, adding, replacing and removing properties,
merging their code records into figure code that runs as exported, frame
changes, and the property search."""
import html
import types

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib._environment as env
from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_NEW, DF_OLD, string_to_code
from vireolib.views import chartrig as cr
from vireolib.views import plot_creator as pcm
from vireolib.widgets import Singleselect, Text

from vro_testing import html_texts
from wrangler_support import AddColumn, make_ui, wrangler_env, wrangler_worker  # noqa: F401

HOSTILE = "it's \"x\"\\n<script>\nnew line"


# ------------------------------------------------- properties for the tests ---
class Column(cr.DataframeConfig, cr.Configuration):
    kwarg = "TO BE OVERRIDEN"

    def init_configuration(self):
        self.select = Singleselect(options=self.get_options(), placeholder="Choose column",
                                   on_change=lambda _: self.plot_creator.request_figure_update())

    def get_options(self):
        return list(self.plot_creator.framekeeper.get_current_df().columns)

    def render(self):
        self.set_content(self.select)

    def is_valid(self):
        return self.select.value is not None

    def get_code(self):
        return cr.Code(kwargs=f"{self.kwarg}={string_to_code(self.select.value)}")

    def update_state_based_on_new_df(self):
        self.select.options = self.get_options()

    def get_columns(self):
        return [self.select.value]

    def apply_family_state(self, config):
        self.select.value = config.select.value


class XAxis(Column):
    name = "xAxis"
    kwarg = "x"
    config_family = "xaxis"


class XAxisWithMaybeSortColumn(XAxis):
    def get_code(self):
        code = super().get_code()
        code.df_adjustments.append(f".sort_values(by=[{string_to_code(self.select.value)}])")
        return code


class YAxisWithSingleColumn(Column):
    name = "yAxis"
    kwarg = "y"


class YAxisWithMultipleColumns(Column):
    name = "yAxis columns"
    kwarg = "y"


class FigureTitle(cr.Configuration):
    name = "Figure: <i>title</i>"

    def init_configuration(self):
        self.text = Text(on_submit=lambda _: self.plot_creator.request_figure_update())

    def render(self):
        self.set_content(self.text)

    def is_valid(self):
        return self.text.value != ""

    def get_code(self):
        return cr.Code(kwargs=f"title={string_to_code(self.text.value)}")


class ShapeDrawLine(cr.Configuration):
    can_be_added_multiple_times = True

    def render(self):
        self.set_content()

    def is_valid(self):
        return True

    def get_code(self):
        return cr.Code(figure_adjustments=f"""
            {cr.FIGURE}.add_hline(
                y=1)
        """)


class Sampling(cr.Configuration):
    show_in_config_selector = False

    def render(self):
        self.set_content(show_name_label=False, show_delete_button=False, show_not_supported_label=False)

    def is_valid(self):
        return True

    def get_code(self):
        return cr.Code(df_adjustments=".head(2)")


TEST_CONFIGS = [XAxis, XAxisWithMaybeSortColumn, YAxisWithSingleColumn, YAxisWithMultipleColumns, FigureTitle,
                ShapeDrawLine, Sampling]
FRAMEWORK = ["DfOutdatedNote", "ConfigurationSelector", "ResultRenderer", "LABEL_WIDTH", "FIGURE",
             "config_classes_belong_to_same_family"]


@pytest.fixture
def module(monkeypatch):
    """The plot creator sees the framework and the properties above only."""
    env.DEACTIVATE_ASYNC_CALLS = True
    namespace = types.SimpleNamespace(**{name: getattr(cr, name) for name in FRAMEWORK})
    for cls in TEST_CONFIGS:
        setattr(namespace, cls.__name__, cls)
    monkeypatch.setattr(pcm, "chartrig", lambda: namespace)
    return namespace


def make(df, name="df"):
    fk = Framekeeper(df, symbols={name: df}, df_name=name)
    creator = pcm.PlotCreator(framekeeper=fk)
    creator.render()
    return creator


def shown(creator):
    (widget,) = creator.result_renderer.result_outlet.children
    return widget


def config_of(creator, cls):
    return next(config for config in creator.configs if type(config) is cls)


def run_exported(code, df, name="df"):
    """Run the figure code in a fresh namespace that holds only the frame."""
    namespace = {name: df}
    exec(code, namespace)  # noqa: S102
    return namespace


# ----------------------------------------------------------------- tests ---
def test_required_properties_come_first_and_the_figure_follows(module):
    df = pd.DataFrame({"a": [1, 2, 3], HOSTILE: [3, 1, 2]})
    creator = make(df)
    assert [type(c) for c in creator.configs] == [Sampling, XAxis, YAxisWithSingleColumn]
    hint = shown(creator)
    assert "Please set the required properties: xAxis, yAxis" in hint.value
    # required properties show no delete button
    x = config_of(creator, XAxis)
    assert x.delete_button not in x.children[0].children
    x.select.value = "a"
    config_of(creator, YAxisWithSingleColumn).select.value = HOSTILE
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget)
    code = creator.get_final_code()
    assert code == (
        "import plotly.express as px\nimport plotly.graph_objects as go\n"
        f"fig = px.scatter(df.head(2), x='a', y={HOSTILE!r})\nfig"
    )
    assert creator.result_renderer.final_code == code
    exported = run_exported(code, df)["fig"]
    assert list(exported.data[0].y) == list(figure.data[0].y) == [3, 1]


def test_figure_statements_and_a_frame_named_fig(module):
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    creator = make(df, name="fig")
    config_of(creator, XAxis).select.value = "a"
    config_of(creator, YAxisWithSingleColumn).select.value = "b"
    creator.config_got_selected(ShapeDrawLine)
    creator.config_got_selected(ShapeDrawLine)
    code = creator.get_final_code()
    assert "figure = px.scatter(fig.head(2), x='a', y='b')\nfigure.add_hline(\n    y=1)\nfigure.add_hline(" in code
    result = run_exported(code, df, name="fig")["figure"]
    assert len(result.layout.shapes) == 2
    assert isinstance(shown(creator), go.FigureWidget)


def test_property_search(module):
    creator = make(pd.DataFrame({"a": [1]}))
    options = creator.config_selector.config_type.options
    offered = [option["value"] for option in options]
    # required ones are present already; sampling is never offered
    # required ones are there already, the other axis family members belong to
    # other figure types, and sampling is never offered
    assert offered == [FigureTitle, ShapeDrawLine]
    creator.config_selector.config_type.value = [FigureTitle]
    assert type(creator.configs[-1]) is FigureTitle and creator.configs[-1].focus_after_init is True
    offered = [option["value"] for option in creator.config_selector.config_type.options]
    assert FigureTitle not in offered and ShapeDrawLine in offered
    creator.config_got_selected(ShapeDrawLine)
    assert ShapeDrawLine in [o["value"] for o in creator.config_selector.config_type.options]


def test_typed_texts_enter_code_as_literals(module):
    df = pd.DataFrame({"a": [1, 2], "b": [2, 3]})
    creator = make(df)
    config_of(creator, XAxis).select.value = "a"
    config_of(creator, YAxisWithSingleColumn).select.value = "b"
    creator.config_got_selected(FigureTitle)
    title = config_of(creator, FigureTitle)
    title.text.value = HOSTILE
    creator.request_figure_update()
    assert f"title={HOSTILE!r}" in creator.get_final_code()
    assert shown(creator).layout.title.text == HOSTILE
    assert title.name_label.value == "Figure: <i>title</i>"  # a name of the package, shown as written


def drawn_later(monkeypatch, df):
    """A plot creator of `df` that asks for a scatter of a and b, whose draws
    wait in the returned list (the worker's turns) until the test runs them."""
    creator = make(df)
    tasks = []
    monkeypatch.setattr(cr, "execute_asynchronously", lambda function, *args: tasks.append((function, args)))
    config_of(creator, XAxis).select.value = "a"
    config_of(creator, YAxisWithSingleColumn).select.value = "b"
    return creator, tasks


def test_a_figure_still_drawing_does_not_replace_the_hint(module, monkeypatch):
    creator, tasks = drawn_later(monkeypatch, pd.DataFrame({"a": [1, 2], "b": [2, 3]}))
    config_of(creator, YAxisWithSingleColumn).select.value = None  # before the figure is drawn
    function, args = tasks[-1]
    function(*args)
    assert "Please set the required properties: yAxis" in shown(creator).value


def again(creator, _changed):
    creator.request_figure_update()


# what the user does while a figure is drawn -> the figures plotly draws, the
# figure widgets built and the y values of the figure shown at the end (None:
# the hint is shown)
WHILE_DRAWING = {
    "the same figure asked for again": (lambda creator: creator.request_figure_update(), 1, 1, [3, 4]),
    "another column chosen": (lambda creator: setattr(config_of(creator, YAxisWithSingleColumn).select, "value", "c"),
                              2, 1, [5, 6]),
    "a required property emptied": (
        lambda creator: setattr(config_of(creator, YAxisWithSingleColumn).select, "value", None), 1, 0, None),
    "the same code on another frame": (lambda creator: again(creator, setattr(
        creator.framekeeper, "df", pd.DataFrame({"a": [1, 2], "b": [7, 8], "c": [5, 6]}))), 2, 1, [7, 8]),
    "the same code beside another variable of the user": (
        lambda creator: again(creator, creator.framekeeper.symbols.update(other=1)), 2, 1, [3, 4]),
}


@pytest.mark.parametrize("case", WHILE_DRAWING)
def test_a_draw_shows_for_the_newest_request_only_and_once(module, monkeypatch, case):
    """A figure asked for while the same one is being drawn is the one being
    drawn: it is shown once drawn, not drawn again; a figure replaced while
    plotly draws it builds no widget, and the newest request is what shows."""
    creator, tasks = drawn_later(monkeypatch, pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]}))
    action, draws, widgets_built, shown_y = WHILE_DRAWING[case]
    drawn, built = [], []
    exec_code, figure_widget = cr.exec_code, cr.FigureWidget

    def draw(**kwargs):
        drawn.append(kwargs["code"])
        if len(drawn) == 1:
            action(creator)  # while plotly draws (the user's kernel goes on)
        return exec_code(**kwargs)

    monkeypatch.setattr(cr, "exec_code", draw)
    monkeypatch.setattr(cr, "FigureWidget", lambda figure: built.append(figure) or figure_widget(figure))
    while tasks:  # the worker's turns, one after another
        function, args = tasks.pop(0)
        function(*args)
    assert (len(drawn), len(built)) == (draws, widgets_built)
    if shown_y is None:
        assert "Please set the required properties" in shown(creator).value
        return
    assert list(shown(creator).data[0].y) == shown_y
    assert creator.result_renderer.result_object is not None


def test_a_draw_that_ends_while_its_figure_is_asked_for_again_stays_shown(module, monkeypatch):
    """The worker ends the draw of a figure while the kernel takes a new
    request for the same figure (a property's change asks twice): the figure
    stays shown, not the "Loading ..." of the request it was shown for."""
    import threading

    creator, tasks = drawn_later(monkeypatch, pd.DataFrame({"a": [1, 2], "b": [3, 4]}))
    (function, args), = tasks[-1:]
    tasks.clear()
    drawn, go_on = threading.Event(), threading.Event()
    exec_code, html_widget = cr.exec_code, cr.widgets.HTML

    def draw(**kwargs):
        figure = exec_code(**kwargs)
        drawn.set()
        go_on.wait(10)
        return figure

    def html_while_the_draw_ends(value="", **kwargs):
        if value == "Loading ..." and not go_on.is_set():  # the new request is being taken
            go_on.set()
            worker.join(10)
        return html_widget(value, **kwargs)

    monkeypatch.setattr(cr, "exec_code", draw)
    monkeypatch.setattr(cr, "widgets", types.SimpleNamespace(**{**vars(cr.widgets), "HTML": html_while_the_draw_ends}))
    worker = threading.Thread(target=function, args=args)
    worker.start()
    assert drawn.wait(10)
    creator.request_figure_update()  # the same figure
    worker.join(10)
    go_on.set()
    while tasks:
        function, args = tasks.pop(0)
        function(*args)
    assert isinstance(shown(creator), go.FigureWidget)
    assert list(shown(creator).data[0].y) == [3, 4]


def test_hint_escapes_property_names(module, monkeypatch):
    monkeypatch.setattr(YAxisWithSingleColumn, "name", "<b>y</b>")
    creator = make(pd.DataFrame({"a": [1]}))
    assert "&lt;b&gt;y&lt;/b&gt;" in shown(creator).value


def test_figure_type_change_swaps_family_members_and_marks_unsupported(module):
    df = pd.DataFrame({"a": [3, 1, 2], "b": [1, 2, 3]})
    creator = make(df)
    config_of(creator, XAxis).select.value = "a"
    config_of(creator, YAxisWithSingleColumn).select.value = "b"
    creator.figure_type_select.value = next(t for t in creator.figure_types if t.name == "Line plot")
    assert creator.get_figure_type_name() == "Line plot"
    kinds = [type(c) for c in creator.configs]
    assert kinds == [Sampling, XAxisWithMaybeSortColumn, YAxisWithSingleColumn, YAxisWithMultipleColumns]
    assert config_of(creator, XAxisWithMaybeSortColumn).select.value == "a"
    # the single-column y-axis is no sibling of the multiple one in these doubles: it stays, marked
    old_y = config_of(creator, YAxisWithSingleColumn)
    labels = [w.value for w in old_y.children[0].children if hasattr(w, "value") and isinstance(w.value, str)]
    assert "not supported by Line plot" in labels
    assert list(creator.config_outlet.children) == creator.configs
    config_of(creator, YAxisWithMultipleColumns).select.value = "b"
    code = creator.get_final_code()
    assert "px.line(df.head(2).sort_values(by=['a']), x='a', y='b')" in code
    assert list(run_exported(code, df)["fig"].data[0].x) == [1, 3]


def test_delete_button_removes_the_property(module):
    creator = make(pd.DataFrame({"a": [1, 2]}))
    creator.config_got_selected(FigureTitle)
    title = config_of(creator, FigureTitle)
    title.delete_button.click()
    assert title not in creator.configs and title not in creator.config_outlet.children
    assert FigureTitle in [o["value"] for o in creator.config_selector.config_type.options]


def test_frame_change_and_refresh(module):
    df = pd.DataFrame({"a": [1, 2], "b": [2, 3]})
    creator = make(df)
    x = config_of(creator, XAxis)
    creator.df_did_change()
    assert creator.df_is_outdated and x.needs_to_be_refreshed_label in x.children[0].children
    note_box = creator.df_outdated_note.children[0].children[0]
    warning, button = note_box.children
    creator.framekeeper.get_current_df = lambda: pd.DataFrame({"c": [1]})
    button.click()
    assert not creator.df_is_outdated and creator.df_outdated_note.children[0].children[0].children == ()
    assert x.select.options == ("c",) and x.needs_to_be_refreshed_label not in x.children[0].children


def test_errors_of_the_figure_code_are_shown(module):
    creator = make(pd.DataFrame({"a": [1, 2], "b": ["x", "y"]}))
    config_of(creator, XAxis).select.value = "a"
    creator.framekeeper.get_current_df = lambda: pd.DataFrame({"z": [1]})  # the column is gone
    config_of(creator, YAxisWithSingleColumn).select.value = "b"
    output = shown(creator)
    text = "".join(item["text"] for item in output.outputs)
    assert text.startswith("ValueError: ")


# ------------------------------------------------- with the real properties ---
def _real(*names):
    return [getattr(cr, name) for name in names]


def test_real_properties_make_exportable_code():
    env.DEACTIVATE_ASYNC_CALLS = True
    XAxisReal, YAxisReal, ColorReal = _real("XAxis", "YAxisWithSingleColumn", "Color")
    df = pd.DataFrame({"a": [1, 2, 3], HOSTILE: [3, 1, 2], "c": ["u", "v", "u"]})
    creator = make(df)
    assert {XAxisReal, YAxisReal} <= {type(c) for c in creator.configs}
    config_of(creator, XAxisReal).singleselect.value = "a"
    config_of(creator, YAxisReal).singleselect.value = HOSTILE
    creator.config_got_selected(ColorReal)
    config_of(creator, ColorReal).singleselect.value = "c"
    figure = shown(creator)
    assert isinstance(figure, go.FigureWidget), creator.get_final_code()
    exported = run_exported(creator.get_final_code(), df)["fig"]
    assert [list(trace.y) for trace in exported.data] == [list(trace.y) for trace in figure.data]
    for figure_type in creator.figure_types:
        creator.set_figure_type(figure_type)
        assert creator.get_figure_type() is figure_type


def test_typed_text_holding_the_figure_placeholder_stays_as_typed():
    env.DEACTIVATE_ASYNC_CALLS = True
    XAxisReal, YAxisReal, LegendTitle = _real("XAxis", "YAxisWithSingleColumn", "LegendTitle")
    df = pd.DataFrame({"a": [1, 2], "b": [2, 3]})
    creator = make(df)
    config_of(creator, XAxisReal).singleselect.value = "a"
    config_of(creator, YAxisReal).singleselect.value = "b"
    creator.config_got_selected(LegendTitle)
    typed = f"{cr.FIGURE} {HOSTILE}"
    config_of(creator, LegendTitle).input.value = typed
    creator.request_figure_update()
    code = creator.get_final_code()
    assert f"fig.update_layout(legend_title_text={typed!r})" in code
    assert run_exported(code, df)["fig"].layout.legend.title.text == typed
    assert shown(creator).layout.legend.title.text == typed


def test_without_a_frame_it_says_so():
    creator = pcm.PlotCreator()
    shown_texts = []
    creator.set_content = lambda *widgets: shown_texts.extend(w.value for w in widgets)
    creator.render()
    assert "needs a DataFrame" in shown_texts[0]


def test_opened_from_the_wrangler_it_follows_the_frame(wrangler_env):
    XAxisReal, YAxisReal = _real("XAxis", "YAxisWithSingleColumn")
    ui = make_ui(pd.DataFrame({"num": [1, 2, 3], "other": [3, 2, 1]}))
    ui.wrangler.plot_button.click()
    creator = ui.tab_section.tab_windows[-1].tab_viewable
    assert isinstance(creator, pcm.PlotCreator)
    config_of(creator, XAxisReal).singleselect.value = "num"
    config_of(creator, YAxisReal).singleselect.value = "other"
    assert isinstance(shown(creator), go.FigureWidget)
    ui.step(new_column="added")  # a transformation changes the current frame
    assert creator.df_is_outdated
    assert "added" not in config_of(creator, XAxisReal).singleselect.options
    creator.refresh_ui()
    assert "added" in config_of(creator, XAxisReal).singleselect.options
    assert "px.scatter(df, x='num', y='other')" in creator.result_renderer.final_code
    fk = creator.framekeeper
    exported = run_exported(creator.result_renderer.final_code, fk.get_current_df(), name=fk.get_current_df_name())
    assert list(exported["fig"].data[0].y) == [3, 2, 1]


# ------------------------------- the copied code on the user's own frame ---


# copied codes: one fresh interpreter (forked from one that imported pandas
# and plotly) runs each code in a process forked from it, as fresh as the
# others
PLOTLY_MODULES = ("plotly.io", "plotly.express", "plotly.graph_objects", "plotly_drawn_once")
_CHILDREN = """
import json, os, pickle, sys, traceback
import plotly.io as pio
with open(sys.argv[1], "rb") as file:
    name, frame_bytes, pieces = pickle.load(file)
pristine = pickle.loads(frame_bytes)  # each fork gets its own copy
for code, figure_name in pieces:
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        try:
            frame = pristine
            namespace = {name: frame}
            exec(code, namespace)
            first = namespace[figure_name]
            assert namespace[name] is frame, "the copied code rebinds the frame's variable"
            drawn = pio.to_json(first)
            exec(code, namespace)  # a second run in the same kernel draws the same
            assert pio.to_json(namespace[figure_name]) == drawn, "a second run draws another figure"
            answer = "figure " + drawn
        except BaseException:
            answer = "error " + json.dumps(traceback.format_exc())
        with os.fdopen(write, "w") as out:
            out.write(answer)
        os._exit(0)
    os.close(write)
    with os.fdopen(read) as got:
        text = got.read()
    os.waitpid(pid, 0)
    # one line each: the figure's JSON as plotly wrote it, or the error
    print(text if text else "error " + json.dumps("the run ended without an answer"))
"""


def copied_code(creator):
    """The code that the copy button of the plot creator copies."""
    (buttons, *_) = creator.result_renderer.code_outlet.children
    return buttons.children[0].copy_string


def _run_copied_codes(df, name, pieces):
    """The answers ({"figure": json} or {"error": traceback}) of the copied
    codes `pieces` ((code, figure name) each), run as `draw_copied_code` says."""
    import json
    import pickle
    import tempfile

    from vro_testing import run_handed_out_code

    with tempfile.NamedTemporaryFile(suffix=".pickle", delete=False) as file:
        pickle.dump((name, pickle.dumps(df), pieces), file)
    # a static image is drawn by the browser kaleido starts, whose start can
    # stall on a loaded machine: such a run is tried once more
    done = run_handed_out_code(_CHILDREN, file.name, retries=int(any("write_image" in code for code, _ in pieces)),
                               preload=PLOTLY_MODULES)
    assert done.returncode == 0, done.stderr
    answers = []
    for line in done.stdout.splitlines():
        kind, _, text = line.partition(" ")
        if kind in ("figure", "error"):
            answers.append({kind: text if kind == "figure" else json.loads(text)})
    assert len(answers) == len(pieces), done.stdout[-2000:] + done.stderr
    return answers


def draw_copied_code(creator, df, name="df"):
    """Run the copied code in a fresh interpreter that holds only the user's
    frame as `name`; return the figure in JSON."""
    code = copied_code(creator)
    (answer,) = _run_copied_codes(df, name, [(code, creator.result_renderer.result_name)])
    assert "error" not in answer, answer.get("error", "") + "\n" + code
    return answer["figure"]


class CopiedCodes:
    """The copied codes of several settings of one plot creator, each run
    fresh on the user's frame and compared with the figure shown for it, all
    in one interpreter's forks (`check` runs them)."""

    def __init__(self, df, name="df"):
        self.df, self.name, self.pieces = df, name, []

    def add(self, creator, what):
        import json

        from vro_testing import serialize_as_a_kernel_sends

        figure = shown(creator)
        assert isinstance(figure, go.FigureWidget), f"{what}: " + "".join(
            o.get("text", "") for o in getattr(figure, "outputs", ()))
        # the figure's state as a kernel packs it for the browser
        serialize_as_a_kernel_sends([figure])
        self.pieces.append((what, json.loads(figure.to_json()), copied_code(creator),
                            creator.result_renderer.result_name))

    def check(self):
        import json

        if not self.pieces:
            return
        answers = _run_copied_codes(self.df, self.name, [(code, result) for _, _, code, result in self.pieces])
        for (what, seen, code, _), answer in zip(self.pieces, answers):
            assert "error" not in answer, f"{what}: {answer.get('error')}\n{code}"
            exported = json.loads(answer["figure"])
            assert exported["data"] == seen["data"], what
            for key in ("title", "legend", "width", "height"):
                assert exported["layout"].get(key) == seen["layout"].get(key), (what, key)
            assert len(exported["layout"].get("shapes", [])) == len(seen["layout"].get("shapes", [])), what


def assert_copied_code_draws_shown(creator, df, name="df"):
    """The figure shown and the one the copied code draws on the user's frame
    agree in traces, layout title, legend and shapes; returns the one shown."""
    codes = CopiedCodes(df, name)
    codes.add(creator, "the figure shown")
    codes.check()
    return shown(creator)


def pick(creator, name, value, widget="singleselect"):
    """Set a widget of the (first) real property `name`, adding it when missing."""
    cls = getattr(cr, name)
    if not any(type(config) is cls for config in creator.configs):
        creator.config_got_selected(cls)
    setattr(getattr(config_of(creator, cls), widget), "value", value)
    creator.request_figure_update()


def scatter(creator, x, y):
    pick(creator, "XAxis", x)
    pick(creator, "YAxisWithSingleColumn", y)


DATES = pd.date_range("2024-01-01", periods=6, name="when")
NORMALISED_FRAMES = {
    "date index, number label": pd.DataFrame({"v": [1, 2, 3, 4, 5, 6], 0: [3, 1, 2, 5, 4, 6]}, index=DATES),
    "duplicated labels": pd.DataFrame([[1, 3, 5], [2, 1, 4], [3, 2, 6]], columns=["a", "a", HOSTILE]),
    "named index with duplicates": pd.DataFrame({"0": [1, 2, 3]}, index=pd.Index([7, 7, 8], name="key")),
}


@pytest.mark.parametrize("label", NORMALISED_FRAMES)
def test_copied_code_runs_on_the_frame_the_frame_manager_normalised(real_plot_creator, label):
    df = NORMALISED_FRAMES[label]
    original = df.copy()
    creator = real_plot_creator(df)
    x, y = config_of(creator, cr.XAxis).singleselect.options[:2]
    scatter(creator, x, y)
    pick(creator, "LegendTitle", "legend", widget="input")
    exported = assert_copied_code_draws_shown(creator, df)
    assert len(exported.data[0].x) == len(df) and exported.layout.legend.title.text == "legend"
    pd.testing.assert_frame_equal(df, original)


def test_copied_code_of_a_normalised_frame_with_the_background_worker(real_plot_creator):
    from vireolib.helper.asynchronous import wait_for_asynchronous_calls

    df = NORMALISED_FRAMES["date index, number label"]
    creator = real_plot_creator(df)
    env.DEACTIVATE_ASYNC_CALLS = False
    scatter(creator, "when", "0")
    wait_for_asynchronous_calls()
    assert_copied_code_draws_shown(creator, df)


@pytest.mark.parametrize("export, extension", [
    ("FigureExportAsJSON", ".json"), ("FigureExportAsPlotlyFile", ".plotly"), ("FigureExportAsStaticImage", ".svg"),
])
def test_exports_write_the_figure_as_shown(real_plot_creator, tmp_path, export, extension):
    import json

    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    creator = real_plot_creator(df)
    scatter(creator, "a", "b")
    path = tmp_path / f"fig{extension}"
    pick(creator, export, str(path), widget="file_name")  # added before the statements below
    pick(creator, "LegendTitle", "legend", widget="input")
    creator.config_got_selected(cr.ShapeDrawRectangle)
    assert_copied_code_draws_shown(creator, df)
    if extension == ".svg":  # drawn by kaleido with the machine's Chromium
        assert path.read_text().count('class="shape-group"') == 1
        return
    written = json.loads(path.read_text())
    assert written["layout"]["legend"]["title"]["text"] == "legend"
    assert len(written["layout"]["shapes"]) == 1


CANDLES = pd.DataFrame({
    "Date": pd.date_range("2024-01-01", periods=6), "Open": [1, 2, 3, 4, 5, 6], "High": [2, 3, 4, 5, 6, 7],
    "Low": [0, 1, 2, 3, 4, 5], "Close": [1.5, 2.5, 3.5, 4.5, 5.5, 6.5], "kind": list("ababab"), "size": [1, 2, 3, 4, 5, 6],
})


def _complete(creator):
    """Choose columns for the required properties of the current figure type."""
    for config in creator.configs:
        kind = type(config).__name__
        if kind == "ZAxis":
            config.singleselect.value = "size"
        elif kind == "TreemapHierarchy":
            config.columns.value = ["kind"]
        elif kind == "PiechartSectorValue":
            config.singleselect.value = "size"
    creator.request_figure_update()


@pytest.mark.parametrize("figure_type, shapes", [
    ("Candlestick chart", 1), ("3D scatter plot", 0), ("Treemap", 0), ("Pie chart", 0),
])
def test_properties_the_figure_type_does_not_support_take_no_part(real_plot_creator, figure_type, shapes):
    creator = real_plot_creator(CANDLES)
    scatter(creator, "Open", "High")
    pick(creator, "FacetColumn", "kind")
    creator.config_got_selected(cr.ShapeDrawRectangle)
    creator.set_figure_type(figure_type)
    _complete(creator)
    exported = assert_copied_code_draws_shown(creator, CANDLES)
    assert len(exported.layout.shapes) == shapes
    if not shapes:  # shapes are drawn on x/y axes, which these figure types do not have
        assert not creator.figure_type.supports_config(cr.ShapeDrawRectangle)
        assert cr.ShapeDrawRectangle not in creator.figure_type.get_all_supported_configs()


def test_discrete_color_scale_on_a_column_with_missing_values(real_plot_creator):
    df = pd.DataFrame({"x": [1, 2, 3, 4], "y": [4, 3, 2, 1], "c": [1.0, None, 2.0, 1.0], "t": ["u", None, "v", "u"]})
    for column in ("c", "t"):
        creator = real_plot_creator(df)
        scatter(creator, "x", "y")
        pick(creator, "Color", column)
        pick(creator, "ColorScaleType", cr.DISCRETE_COLOR_SCALE)
        exported = assert_copied_code_draws_shown(creator, df)
        assert sum(len(trace.x) for trace in exported.data) == 4  # rows without a colour are drawn too


@pytest.mark.parametrize("figure_type", ["Scatter plot", "Candlestick chart", "Pie chart"])
def test_sampling_applies_to_every_figure_type(real_plot_creator, figure_type):
    from vireolib.config import set_option

    set_option("plotly.row_limit", 5)
    creator = real_plot_creator(CANDLES)
    scatter(creator, "Open", "High")
    creator.set_figure_type(figure_type)
    _complete(creator)
    pick(creator, "FigureTitle", "title", widget="textfield")
    assert "we randomly sampled 5 rows" in " ".join(html_texts(config_of(creator, cr.Sampling)))
    exported = assert_copied_code_draws_shown(creator, CANDLES)
    trace = exported.data[0]
    assert len(trace.values if figure_type == "Pie chart" else trace.x) == 5
    assert exported.layout.title.text == "title"


@pytest.mark.parametrize("name", ["px", "go", "pio"])
def test_a_frame_named_like_a_plotly_module_still_plots(real_plot_creator, name):
    from vireolib.framekeeper import Framekeeper

    creator = pcm.PlotCreator(framekeeper=Framekeeper(CANDLES, symbols={name: CANDLES}, df_name=name))
    creator.render()
    scatter(creator, "Open", "High")
    pick(creator, "Color", "kind")
    creator.config_got_selected(cr.ColorDiscreteTheme)  # writes px.colors...
    pick(creator, "FigureExportAsJSON", "/dev/null", widget="file_name")  # imports plotly.io as pio
    assert_copied_code_draws_shown(creator, CANDLES, name)
    creator.set_figure_type("Candlestick chart")  # writes go.Candlestick
    assert_copied_code_draws_shown(creator, CANDLES, name)


def test_properties_that_plotly_rejects_for_a_figure_type_are_not_offered(real_plot_creator):
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    creator = real_plot_creator(df)
    scatter(creator, "a", "b")
    pick(creator, "ColorOpacity", "0.5", widget="textfield")
    creator.set_figure_type("Density heatmap")
    assert cr.ColorOpacity not in creator.figure_type.get_all_supported_configs()
    assert "opacity" not in creator.get_final_code()
    assert_copied_code_draws_shown(creator, df)


@pytest.mark.parametrize("live_export, name", [(True, "df"), (False, "df"), (False, "px"), (False, "fig")])
def test_copied_code_after_steps_runs_on_what_the_users_variable_holds(wrangler_env, live_export, name):
    """Live code export binds the user's variable to the current frame; without
    it the variable keeps the frame as given, so the copied code first repeats
    every step, on a copy."""
    from vireolib.config import set_option
    from vireolib.transformations import kindshift as ks
    from vireolib.helper.asynchronous import wait_for_asynchronous_calls

    set_option("global.show_live_code_export", live_export)
    df = NORMALISED_FRAMES["date index, number label"]
    original = df.copy()
    ui = make_ui(df, name=name)
    ui.step(new_column="added")
    to_dates = ks.Kindshift(framekeeper=ui.fk, column="v")  # its code calls pd.to_datetime
    to_dates.test_set_target_dtype("datetime64[ns]")
    to_dates.execute()
    ui.wrangler.plot_button.click()
    creator = ui.tab_section.tab_windows[-1].tab_viewable
    env.DEACTIVATE_ASYNC_CALLS = False
    scatter(creator, "added", "v")
    pick(creator, "LegendTitle", "legend", widget="input")
    wait_for_asynchronous_calls()
    users_frame = ui.fk.symbols[name]
    assert (users_frame is df) is not live_export
    assert_copied_code_draws_shown(creator, users_frame, name)
    pd.testing.assert_frame_equal(df, original)


# ------------------------- from the wrangler, with the background worker on ---
def settle(started):
    """Wait for the steps (timer threads) and the figures (the worker) started so far."""
    from vireolib.helper.asynchronous import wait_for_asynchronous_calls

    started.clear()
    wait_for_asynchronous_calls()


@pytest.fixture
def open_plot_creator(wrangler_worker):
    """Opens the plot creator tab of the interface of a frame (known as `name`)
    with the background worker on; returns the interface and the plot creator."""
    def open_(df, name="df"):
        ui = make_ui(df, name=name)
        ui.wrangler.plot_button.click()
        settle(wrangler_worker)
        creator = ui.tab_section.tab_windows[-1].tab_viewable
        assert isinstance(creator, pcm.PlotCreator)
        ui.settle = lambda: settle(wrangler_worker)
        return ui, creator

    return open_


def choose(creator, choices):
    """Set widgets of real properties (added when missing): `choices` holds
    (property, widget, value); a value that names a column of the current
    frame (or a list of such names) stands for the frame's own labels."""
    labels = {str(label): label for label in creator.framekeeper.get_current_df().columns}
    for name, widget, value in choices:
        if isinstance(value, list):
            value = [labels.get(item, item) for item in value]
        elif isinstance(value, str):
            value = labels.get(value, value)
        pick(creator, name, value, widget)


NUMPY_LABEL_CASES = {
    "sorted x, one y column": ("Line plot", [("XAxisWithMaybeSortColumn", "singleselect", "a"),
                                             ("YAxisWithMultipleColumns", "columns", ["b"])]),
    "two y columns": ("Bar chart", [("XAxis", "singleselect", "k"), ("YAxisWithMultipleColumns", "columns", ["a", "b"])]),
    "hover columns": ("Scatter plot", [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b"),
                                       ("HoverInfoColumns", "columns", ["k"])]),
    "all columns in the hover": ("Scatter plot", [("XAxis", "singleselect", "a"),
                                                  ("YAxisWithSingleColumn", "singleselect", "b"),
                                                  ("HoverInfoColumns", "columns", [cr.ALL_COLUMNS])]),
    "scatter-matrix columns": ("Scatter matrix", [("FigureSelectColumns", "columns", ["a", "b"])]),
    "treemap path": ("Treemap", [("TreemapHierarchy", "columns", ["k"])]),
    "discrete colour scale": ("Scatter plot", [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b"),
                                               ("Color", "singleselect", "k"),
                                               ("ColorScaleType", "singleselect", cr.DISCRETE_COLOR_SCALE)]),
    "continuous colour scale": ("Scatter plot", [("XAxis", "singleselect", "a"),
                                                 ("YAxisWithSingleColumn", "singleselect", "b"),
                                                 ("Color", "singleselect", "a"),
                                                 ("ColorScaleType", "singleselect", cr.CONTINUOUS_COLOR_SCALE)]),
}


@pytest.mark.parametrize("case", NUMPY_LABEL_CASES)
def test_labels_that_are_numpy_texts_enter_the_code_as_plain_literals(open_plot_creator, case):
    labels = np.array(["a", "b", "k"])  # a frame's labels made from a numpy array are numpy texts
    df = pd.DataFrame({labels[0]: [1, 3, 2], labels[1]: [2, 1, 3], labels[2]: ["u", "v", "u"]})
    ui, creator = open_plot_creator(df)
    figure_type, choices = NUMPY_LABEL_CASES[case]
    creator.set_figure_type(figure_type)
    choose(creator, choices)
    ui.settle()
    assert "np." not in copied_code(creator)
    assert_copied_code_draws_shown(creator, df)


class CodeStep(AddColumn):
    """A step whose code is `code`, with {old} and {new} standing for the frames."""

    code = ""

    def get_description(self):
        return "a step of the test"

    def get_code(self):
        return self.code.format(old=DF_OLD, new=DF_NEW)


def run_step(ui, code):
    step = CodeStep(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    step.code = code
    ui.wrangler.display_transformation(step)
    step.execute()
    ui.settle()


# how the column "c" leaves the current frame: undo of the step that added it, a
# step that drops it, a step that renames it
LEAVING = {
    "undo": lambda ui: (ui.line.undo_button.click(), ui.settle()),
    "drop": lambda ui: run_step(ui, "{new} = {old}.drop(columns=['c'])"),
    "rename": lambda ui: run_step(ui, "{new} = {old}.rename(columns={{'c': 'renamed'}})"),
}
MULTIPLE_COLUMNS = {
    "YAxisWithMultipleColumns": ("Line plot", [("XAxisWithMaybeSortColumn", "singleselect", "a")]),
    "HoverInfoColumns": ("Scatter plot", [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")]),
    "FigureSelectColumns": ("Scatter matrix", []),
}


@pytest.mark.parametrize("leaving", LEAVING)
@pytest.mark.parametrize("prop", MULTIPLE_COLUMNS)
def test_chosen_columns_that_left_the_frame_are_dropped_on_refresh(open_plot_creator, prop, leaving):
    df = pd.DataFrame({"a": [1, 3, 2], "b": [2, 1, 3]})
    ui, creator = open_plot_creator(df)
    ui.step(new_column="c")
    ui.settle()
    creator.refresh_ui()
    figure_type, choices = MULTIPLE_COLUMNS[prop]
    creator.set_figure_type(figure_type)
    choose(creator, [*choices, (prop, "columns", ["b", "c"])])
    ui.settle()
    assert isinstance(shown(creator), go.FigureWidget)
    LEAVING[leaving](ui)
    assert "c" not in creator.framekeeper.get_current_df().columns and creator.df_is_outdated
    creator.refresh_ui()
    ui.settle()
    box = config_of(creator, getattr(cr, prop)).columns
    assert box.value == ["b"] and [box.options[i]["value"] for i in box.choices.value] == ["b"]
    assert "'c'" not in creator.get_final_code()
    assert_copied_code_draws_shown(creator, ui.fk.symbols["df"])


def test_a_sample_keeps_the_frames_row_order(open_plot_creator):
    from vireolib.config import set_option

    set_option("plotly.row_limit", 6)
    # as after sorting by y: the index runs down
    df = pd.DataFrame({"x": [(7 * i) % 20 for i in range(20)], "y": range(20)}, index=range(19, -1, -1))
    ui, creator = open_plot_creator(df)
    creator.set_figure_type("Line plot")
    choose(creator, [("XAxisWithMaybeSortColumn", "singleselect", "x"), ("XAxisWithMaybeSortColumn", "sort_column", False),
                     ("YAxisWithMultipleColumns", "columns", ["y"])])
    ui.settle()
    figure = assert_copied_code_draws_shown(creator, df)
    drawn = list(figure.data[0].y)
    assert len(drawn) == 6 and drawn == sorted(drawn)  # joined in the frame's order


WHOLE = "a whole number of 0 or more"
SEED = "a whole number from 0 to 4294967295"
SWITCH = "True or False"
NAMES = "a class name or a collection of class names"
WRONG_KINDS = [
    ("plotly.row_limit", 1e4, WHOLE), ("plotly.row_limit", "10", WHOLE), ("plotly.row_limit", -1, WHOLE),
    ("plotly.row_limit", True, WHOLE), ("plotly.row_limit", None, WHOLE),
    ("global.random_seed", None, SEED), ("global.random_seed", -1, SEED), ("global.random_seed", 2**32, SEED),
    ("global.random_seed", "42", SEED), ("global.random_seed", 7.0, SEED), ("global.random_seed", False, SEED),
    ("global.show_live_code_export", "False", SWITCH), ("global.show_live_code_export", None, SWITCH),
    ("global.show_live_code_export", 1, SWITCH), ("global.export_transformation_descriptions", "no", SWITCH),
    ("plugins.hide_search_options", 5, NAMES), ("plugins.hide_search_options", ["PlotCreator", None], NAMES),
    ("plugins.hide_search_options", iter(["PlotCreator"]), NAMES),
]


@pytest.mark.parametrize("key, value, kind", WRONG_KINDS)
def test_options_of_the_wrong_kind_are_refused_when_set(open_plot_creator, key, value, kind):
    from vireolib import config

    config.set_option("plotly.row_limit", 10)
    before = config.get_option(key)
    with pytest.raises(ValueError) as refused:
        config.set_option(key, value)
    assert str(refused.value) == f"The option {key!r} must be {kind}, not {value!r}."
    assert config.get_option(key) == before
    # the interface and its plot creator open and draw a sample of the limit
    df = pd.DataFrame({"a": range(30), "b": range(30)})
    ui, creator = open_plot_creator(df)
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    ui.settle()
    assert len(shown(creator).data[0].x) == 10


def test_options_given_as_numpy_values_are_stored_as_python_values(open_plot_creator):
    from vireolib.config import get_option, set_option

    given = {"plotly.row_limit": np.int64(10), "global.random_seed": np.uint32(7),
             "global.show_live_code_export": np.bool_(False), "global.export_transformation_descriptions": np.True_}
    for key, value in given.items():
        set_option(key, value)
    assert {key: type(get_option(key)) for key in given} == {key: type(value.item()) for key, value in given.items()}
    df = pd.DataFrame({"a": range(30), "b": range(30)})
    ui, creator = open_plot_creator(df)
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    ui.settle()
    figure = assert_copied_code_draws_shown(creator, df)
    assert len(figure.data[0].x) == 10 and "random_state=7)" in copied_code(creator)


def test_the_static_image_export_offers_only_the_formats_it_writes(open_plot_creator, tmp_path):
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    ui, creator = open_plot_creator(df)
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    export = cr.FigureExportAsStaticImage
    creator.config_got_selected(export)
    described = export.description.removeprefix("Save image as ").split(", ")
    listed = config_of(creator, export).info.value.removeprefix("Supported file types are ").split(", ")
    formats = sorted(set(described) | set(listed))
    for extension in formats[1:]:
        creator.config_got_selected(export)  # one export per format
    for config, extension in zip([c for c in creator.configs if type(c) is export], formats):
        config.file_name.value = str(tmp_path / f"fig.{extension}")
    creator.request_figure_update()
    ui.settle()
    assert isinstance(shown(creator), go.FigureWidget), copied_code(creator)
    assert all((tmp_path / f"fig.{extension}").stat().st_size > 0 for extension in formats)
    # beside the figure: each file written
    assert export_notices(creator) == [
        ("success", f"The static image {html.escape(repr(str(tmp_path / f'fig.{extension}')))} was written.")
        for extension in formats]



# the copied code of a figure that writes a static image, run fresh on the
# user's frame: the name of the error it raises, if any
_WRITE_IMAGE_CHILD = """
import pickle, sys
with open(sys.argv[1], "rb") as file:
    name, frame, code = pickle.load(file)
try:
    exec(code, {name: frame})
except Exception as error:
    print(type(error).__name__)
"""

PNG = b"\x89PNG\r\n\x1a\n"
# a target of the static image (below a folder of the test): folders it makes
# first, the path typed, and where plotly's own write_image writes it (None:
# it raises, with the error named)
IMAGE_TARGETS = {
    "an existing folder of that name": (["fig.png"], "fig.png", None, "IsADirectoryError"),
    "a name ending in a separator": ([], "new.png/", "new.png", None),
    "in a folder that is missing": ([], "missing/fig.png", None, "FileNotFoundError"),
}


def test_an_image_export_writes_where_plotly_writes_and_says_written_only_then(open_plot_creator, tmp_path):
    """An export says an image was written only when it is at the path typed,
    where plotly's own write_image (the copied code) writes it; where plotly
    raises, the export says so and writes nothing."""
    import os
    import pickle

    from vro_testing import run_handed_out_code

    pytest.importorskip("kaleido")
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    ui, creator = open_plot_creator(df)
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    for case, (folders, typed, written, error) in IMAGE_TARGETS.items():
        root = tmp_path / f"case{list(IMAGE_TARGETS).index(case)}"
        for folder in [root] + [root / name for name in folders]:
            folder.mkdir()
        target = os.path.join(root, typed)
        pick(creator, "FigureExportAsStaticImage", target, widget="file_name")
        ui.settle()
        ((kind, notice),) = export_notices(creator)
        made = sorted(str(path.relative_to(root)) for path in root.rglob("*"))
        if written is None:
            assert (kind, made) == ("error", folders), (case, notice, made)
            assert notice.startswith(f"The static image {html.escape(repr(target))} could not be written: {error}")
        else:
            assert (kind, made) == ("success", [written]), (case, notice, made)
            assert notice == f"The static image {html.escape(repr(target))} was written."
            assert (root / written).read_bytes().startswith(PNG)
            (root / written).unlink()
        # the copied code, run fresh, does as the export did
        code = copied_code(creator)
        assert f".write_image({target!r})" in code
        with open(tmp_path / "copied.pickle", "wb") as file:
            pickle.dump(("df", df, code), file)
        done = run_handed_out_code(_WRITE_IMAGE_CHILD, str(tmp_path / "copied.pickle"), retries=1,
                                   preload=PLOTLY_MODULES)
        assert (done.returncode, done.stdout.strip()) == (0, error or ""), (case, done.stderr)
        assert sorted(str(path.relative_to(root)) for path in root.rglob("*")) == made, case


@pytest.mark.parametrize("length", [24, 60])
def test_an_image_export_works_under_a_temporary_folder_where_plotly_works(open_plot_creator, tmp_path, monkeypatch,
                                                                           length):
    """Under a temporary folder (TMPDIR) as long as plotly's own write_image
    takes (a batch system's job folder), or a short one, the export writes the
    image, and leaves nothing there: neither when it is written nor when it is
    ended while its browser runs."""
    import os
    import shutil
    import tempfile

    pytest.importorskip("kaleido")
    base = tempfile.mkdtemp()
    try:
        if len(base) > length - 6:
            pytest.skip(f"the temporary folder {base!r} is longer than the one to test")
        # (the browser makes its socket in it: its path can be about 107 characters long)
        folder = os.path.join(base, "job-" + "x" * (length - 5 - len(base)))
        assert len(folder) == length
        os.mkdir(folder)
        monkeypatch.setenv("TMPDIR", folder)
        monkeypatch.setattr(tempfile, "tempdir", None)
        ui, creator = _scatter_plot_creator(open_plot_creator)
        # plotly's own write_image works there
        shown(creator).write_image(tmp_path / "plotly.png")
        assert (tmp_path / "plotly.png").read_bytes().startswith(PNG) and not os.listdir(folder)
        image = tmp_path / "fig.png"
        pick(creator, "FigureExportAsStaticImage", str(image), widget="file_name")
        ui.settle()
        written = [("success", f"The static image {html.escape(repr(str(image)))} was written.")]
        assert export_notices(creator) == written
        assert image.read_bytes().startswith(PNG) and os.listdir(folder) == []
        # ended while its browser runs (once the browser made the folder of its socket)
        image.unlink()
        pick(creator, "FigureTitle", "next", widget="textfield")

        def browser_made():
            return any(name.startswith("org.chromium.Chromium.") for _, names, _ in os.walk(folder) for name in names)

        assert _wait_for(lambda: browser_made() or image.exists(), within=30)
        creator.result_renderer.close()
        ui.settle()
        assert os.listdir(folder) == [] and not image.exists()
    finally:
        shutil.rmtree(base)


def _running(pid):
    """Whether the process `pid` runs (an ended one that is not yet waited
    for does not)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


@pytest.fixture
def browser_that_never_answers(tmp_path, monkeypatch):
    """A "browser" for kaleido that only sleeps (BROWSER_PATH); returns the
    file where each one started writes its process id. Whatever is left of
    them is ended after the test."""
    import os
    import signal
    import sys

    if not sys.platform.startswith("linux"):
        pytest.skip("the stand-in browser is a shell script and is found through /proc")
    started = tmp_path / "started"
    browser = tmp_path / "browser"
    browser.write_text(f"#!/bin/sh\necho $$ >> '{started}'\nexec sleep 600\n")
    browser.chmod(0o755)
    monkeypatch.setenv("BROWSER_PATH", str(browser))
    yield started
    for pid in (started.read_text().split() if started.exists() else []):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if not _running(pid) or cmdline.read().split(b"\0")[:2] != [b"sleep", b"600"]:
                    continue  # ended (its number may be another process's by now)
            os.killpg(os.getpgid(int(pid)), signal.SIGKILL)
        except OSError:
            pass


def export_notices(creator):
    """The notices of the static-image export, shown beside the figure (not
    in its place): (kind, HTML) pairs."""
    from vro_testing import find_widgets

    renderer = creator.result_renderer
    in_place = {id(w) for w in find_widgets(renderer.result_outlet, lambda w: True)}
    found = find_widgets(renderer, lambda w: "vireolib-notification" in getattr(w, "_dom_classes", ())
                         and id(w) not in in_place)
    return [(next(c for c in w._dom_classes if c.startswith("vireolib-notification-")).rsplit("-", 1)[1], w.value)
            for w in found]


def _children(besides=()):
    """The processes that this one started and that still run, but those in
    `besides` (started before: a test's child interpreter)."""
    import os

    own, found = os.getpid(), []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                state, parent = stat.read().rsplit(")", 1)[1].split()[:2]
        except (OSError, ValueError):
            continue
        if int(parent) == own and state != "Z" and int(entry) not in besides:
            found.append(int(entry))
    return found


class _MostAtOnce:
    """Counts, every few milliseconds on a thread of its own, the programs
    that this process started since and the stand-in browsers that run;
    `most` holds the most of each seen at one moment."""

    def __init__(self, started):
        import threading

        self.started, self.most, self.done = started, {"programs": 0, "browsers": 0}, threading.Event()
        self.before = set(_children())
        self.thread = threading.Thread(target=self._count, daemon=True)

    def programs(self):
        return _children(besides=self.before)

    def browsers(self):
        return [pid for pid in self.started_pids() if _running(pid)]

    def started_pids(self):
        return [int(pid) for pid in (self.started.read_text().split() if self.started.exists() else [])]

    def _count(self):
        while not self.done.wait(0.02):
            for kind, count in (("programs", len(self.programs())), ("browsers", len(self.browsers()))):
                self.most[kind] = max(self.most[kind], count)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()


def _figure_drawn(creator, title=None):
    """Whether the figure (with the layout title `title`) is shown."""
    shown = creator.result_renderer.result_outlet.children
    return (len(shown) == 1 and isinstance(shown[0], go.FigureWidget)
            and (title is None or shown[0].layout.title.text == title))


def _wait_for(condition, within):
    """Wait until `condition()` holds, at most `within` seconds; whether it holds."""
    import time

    until = time.monotonic() + within
    while not condition():
        if time.monotonic() > until:
            return False
        time.sleep(0.05)
    return True


def test_a_static_image_export_runs_beside_the_figure(open_plot_creator, browser_that_never_answers, tmp_path,
                                                      monkeypatch):
    """With a browser that never answers the figure still draws at once; the
    export runs beside it and says so, a change replaces it (ending its
    program and browser) and draws at once, and at most one export runs."""
    import time

    pytest.importorskip("kaleido")
    monkeypatch.setattr(pcm, "IMAGE_EXPORT_TIMEOUT", 30)
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]})
    ui, creator = open_plot_creator(df)
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    ui.settle()
    image = tmp_path / "fig's.png"
    with _MostAtOnce(browser_that_never_answers) as counts:
        begun = time.monotonic()
        pick(creator, "FigureExportAsStaticImage", str(image), widget="file_name")
        assert _wait_for(lambda: _figure_drawn(creator), within=10)
        assert time.monotonic() - begun < 10
        pending = [("info", f"Writing the static image {html.escape(repr(str(image)))} ...")]
        assert _wait_for(lambda: export_notices(creator) == pending, within=5), export_notices(creator)
        assert _wait_for(lambda: counts.browsers(), within=25), "the export started no browser"
        (first_browser,) = counts.browsers()
        first_program = counts.programs()
        assert len(first_program) == 1
        # a change while the export waits: its program and browser end, the figure draws at once
        monkeypatch.setattr(pcm, "IMAGE_EXPORT_TIMEOUT", 12)
        begun = time.monotonic()
        pick(creator, "FigureTitle", "next", widget="textfield")
        assert _wait_for(lambda: not _running(first_browser) and not any(map(_running, first_program)), within=10)
        assert _wait_for(lambda: _figure_drawn(creator, "next"), within=10)
        assert time.monotonic() - begun < 10
        assert _wait_for(lambda: export_notices(creator) == pending, within=5), export_notices(creator)
        # the replacing export runs until its own time limit
        assert _wait_for(lambda: len(counts.started_pids()) == 2, within=12)
        ui.settle()
    assert counts.most == {"programs": 1, "browsers": 1}
    assert shown(creator).layout.title.text == "next"
    ((kind, notice),) = export_notices(creator)
    assert kind == "error" and not image.exists()
    assert html.escape(repr(str(image))) in notice and "was not written within 12 seconds" in notice
    assert "browser" in notice
    assert not counts.browsers() and not counts.programs()
    # the copy still writes the image as plotly does
    assert f"fig.write_image({str(image)!r})" in copied_code(creator)
    # without an image to write no export runs and none is shown
    config_of(creator, cr.FigureExportAsStaticImage).file_name.value = ""
    creator.request_figure_update()
    ui.settle()
    assert isinstance(shown(creator), go.FigureWidget) and export_notices(creator) == []


# --------------------------------- nothing of an image export outlives it ---
def _stat(pid):
    """(state, parent, start time) of the process `pid`; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return fields[0], int(fields[1]), int(fields[19])


@pytest.fixture
def marked_processes(monkeypatch, tmp_path):
    """Marks the processes that this one (or a kernel it starts) starts from
    now on: they inherit the mark in their environment, whatever session or
    parent they end up with. Returns a function that gives those that run,
    but the processes `besides`, as {process id: start time}."""
    import os
    import sys

    if not sys.platform.startswith("linux"):
        pytest.skip("the processes are found through /proc")
    monkeypatch.setenv("VIREOLIB_TEST_MARK", str(tmp_path))
    mark = f"VIREOLIB_TEST_MARK={tmp_path}".encode()

    def running(besides=()):
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in besides:
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if mark not in environ.read().split(b"\0"):
                        continue
            except OSError:
                continue
            stat = _stat(entry)
            if stat is not None and stat[0] != "Z":
                found[int(entry)] = stat[2]
        return found

    return running


def _child(pid):
    """The one process that `pid` started."""
    import os

    (child,) = [int(entry) for entry in os.listdir("/proc") if entry.isdigit() and (_stat(entry) or [0, 0])[1] == pid]
    return child


def _still_running(processes):
    """Those of `processes` ({process id: start time}) that still run."""
    return {pid: start for pid, start in processes.items()
            if (stat := _stat(pid)) is not None and stat[0] != "Z" and stat[2] == start}


# the kernel's figure: a scatter plot whose static image the export writes
KERNEL_FIGURE = """
import pandas as pd
from vireolib.framekeeper import Framekeeper
from vireolib.views import chartrig as cr, plot_creator as pcm

pcm.IMAGE_EXPORT_TIMEOUT = {timeout}
df = pd.DataFrame({{"a": [1, 2, 3], "b": [3, 1, 2]}})
creator = pcm.PlotCreator(framekeeper=Framekeeper(df, symbols={{"df": df}}, df_name="df"))
for cls, widget, value in [(cr.XAxis, "singleselect", "a"), (cr.YAxisWithSingleColumn, "singleselect", "b"),
                           (cr.FigureExportAsStaticImage, "file_name", {image!r})]:
    if not any(type(config) is cls for config in creator.configs):
        creator.config_got_selected(cls)
    setattr(getattr(next(c for c in creator.configs if type(c) is cls), widget), "value", value)
creator.request_figure_update()
"""


@pytest.mark.parametrize("ending", ["shutdown", "restart", "kill", "kill with the program it started",
                                    "kill with the program that runs kaleido"])
def test_the_end_of_a_kernel_ends_its_image_export(browser_that_never_answers, marked_processes, tmp_path,
                                                   ending):
    """A real kernel that writes a static image with a browser that never
    answers, shut down, restarted or killed (SIGKILL, also together with one
    of the export's programs): nothing of the export runs on (its programs,
    kaleido's launcher, the browser), a killed kernel's export at the latest
    at its own time limit, and nothing of it stays in the temporary folder
    (its folder holds the user's plotted data)."""
    import os
    import signal
    from pathlib import Path

    from jupyter_client.manager import start_new_kernel

    pytest.importorskip("kaleido")
    # (the export must still run when the test ends it: on a loaded machine
    # the kernel's start and the browser's take many seconds of the limit)
    limit = 90
    root = str(Path(pcm.__file__).resolve().parents[2])
    temporary = tmp_path / "temporary"
    temporary.mkdir()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [root, os.environ.get("PYTHONPATH")])),
               TMPDIR=str(temporary))
    km, kc = start_new_kernel(kernel_name="python3", env=env, cwd=str(tmp_path))
    try:
        reply = kc.execute_interactive(KERNEL_FIGURE.format(timeout=limit, image=str(tmp_path / "fig.png")),
                                       timeout=60)
        assert reply["content"]["status"] == "ok", reply["content"]
        assert _wait_for(browser_that_never_answers.exists, within=60), "the export started no browser"
        kernel = km.provisioner.process.pid
        export = marked_processes(besides={kernel})
        assert any(temporary.iterdir()), "the export has no folder of its own"
        assert len(export) >= 3  # its program(s), kaleido's launcher, the browser
        if ending == "shutdown":
            km.shutdown_kernel()
        elif ending == "restart":
            km.restart_kernel()
        else:  # (stopped first, so none of them sees the other end)
            (started,) = [pid for pid in export if _stat(pid)[1] == kernel]
            victims = [kernel]
            if ending != "kill":
                victims.append(started if "started" in ending else _child(started))
            for pid in victims:
                os.kill(pid, signal.SIGSTOP)
            # the kernel last: the guard runs on and, once the kernel's end
            # shows, ends the writer at once (a kill sent after might find it gone)
            for pid in reversed(victims):
                os.kill(pid, signal.SIGKILL)
        assert _wait_for(lambda: not _still_running(export), within=limit + 5 if ending.startswith("kill") else 10), \
            _still_running(export)
        assert _wait_for(lambda: not any(temporary.iterdir()), within=5), list(temporary.rglob("*"))
    finally:
        kc.stop_channels()
        km.shutdown_kernel(now=True)


def _scatter_plot_creator(open_plot_creator):
    """The interface and plot creator of a scatter plot, drawn."""
    ui, creator = open_plot_creator(pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2]}))
    choose(creator, [("XAxis", "singleselect", "a"), ("YAxisWithSingleColumn", "singleselect", "b")])
    ui.settle()
    return ui, creator


def _export_started(creator, counts, image):
    """Request the static image `image` of the plot creator's figure and wait
    until its export started the (stand-in) browser."""
    pick(creator, "FigureExportAsStaticImage", str(image), widget="file_name")
    assert _wait_for(lambda: counts.browsers(), within=25), "the export started no browser"


@pytest.mark.parametrize("dies", ["the program that runs kaleido", "the program the export started"])
def test_the_browser_of_an_image_export_ends_with_its_program(open_plot_creator, browser_that_never_answers,
                                                              marked_processes, tmp_path, monkeypatch, dies):
    """An export program that dies (SIGKILL) takes everything of the export
    with it, leaving nothing in the temporary folder, says so beside the
    figure, and the next figure's export is the only one that runs."""
    import os
    import signal
    import tempfile

    pytest.importorskip("kaleido")
    monkeypatch.setattr(pcm, "IMAGE_EXPORT_TIMEOUT", 30)
    temporary = tmp_path / "temporary"
    temporary.mkdir()
    monkeypatch.setenv("TMPDIR", str(temporary))
    monkeypatch.setattr(tempfile, "tempdir", None)
    ui, creator = _scatter_plot_creator(open_plot_creator)
    image = tmp_path / "fig.png"
    with _MostAtOnce(browser_that_never_answers) as counts:
        _export_started(creator, counts, image)
        export = marked_processes()
        assert any(temporary.iterdir()), "the export has no folder of its own"
        (browser,) = counts.browsers()
        launcher = _stat(browser)[1]
        (started,) = counts.programs()
        os.kill(_stat(launcher)[1] if dies == "the program that runs kaleido" else started, signal.SIGKILL)
        # (within seconds: a loaded machine can be slow to run the thread that waits for the program)
        assert _wait_for(lambda: not _still_running(export), within=15), _still_running(export)
        assert _wait_for(lambda: [kind for kind, _ in export_notices(creator)] == ["error"], within=5)
        ((_, notice),) = export_notices(creator)
        assert f"The static image {html.escape(repr(str(image)))} could not be written" in notice
        assert list(temporary.iterdir()) == []
        # the next figure's export: the only one that runs
        monkeypatch.setattr(pcm, "IMAGE_EXPORT_TIMEOUT", 5)
        pick(creator, "FigureTitle", "next", widget="textfield")
        assert _wait_for(lambda: len(counts.started_pids()) == 2, within=25)
        ui.settle()
    assert counts.most["browsers"] == 1 and not marked_processes() and not image.exists()
    assert list(temporary.iterdir()) == []


@pytest.mark.parametrize("close", ["tab", "widget"])
def test_closing_the_plot_creator_ends_its_image_export(open_plot_creator, browser_that_never_answers,
                                                        marked_processes, tmp_path, monkeypatch, close):
    """Closing the plot creator's tab, or its figure's widget, ends the export
    at once with everything it started (its program is gone when the close
    returns, so no export that starts next runs beside it); no export starts
    after."""
    import os

    pytest.importorskip("kaleido")
    monkeypatch.setattr(pcm, "IMAGE_EXPORT_TIMEOUT", 30)
    ui, creator = _scatter_plot_creator(open_plot_creator)
    with _MostAtOnce(browser_that_never_answers) as counts:
        _export_started(creator, counts, tmp_path / "fig.png")
        export = marked_processes()
        (program,) = counts.programs()
        _close_plot_creator(creator, close)
        assert not os.path.exists(f"/proc/{program}"), "the export's program was still there"
        assert _wait_for(lambda: not _still_running(export), within=10), _still_running(export)
        creator.request_figure_update()  # (a figure on its way when the plot creator closed)
        ui.settle()
    assert not marked_processes() and len(counts.started_pids()) == 1


def _close_plot_creator(creator, close):
    if close == "tab":
        creator.outlet.tab.request_close()  # what its close control does
        assert creator.outlet not in creator.outlet.tab_section.tab_windows
    else:
        creator.result_renderer.close()


@pytest.mark.parametrize("close", ["tab", "widget"])
def test_a_closed_plot_creator_writes_no_image(open_plot_creator, marked_processes, tmp_path, close):
    """With the machine's browser, which writes the image within seconds: a
    plot creator closed while its export runs writes no image, then or
    later."""
    pytest.importorskip("kaleido")
    ui, creator = _scatter_plot_creator(open_plot_creator)
    image = tmp_path / "fig.png"
    pick(creator, "FigureExportAsStaticImage", str(image), widget="file_name")
    assert _wait_for(lambda: marked_processes(), within=10), "the export started no program"
    _close_plot_creator(creator, close)
    ui.settle()
    assert _wait_for(lambda: not marked_processes(), within=10), marked_processes()
    assert not image.exists()


def test_a_y_axis_without_a_column_stays_unset_on_another_figure_type(open_plot_creator):
    ui, creator = open_plot_creator(pd.DataFrame({"a": [1, 3, 2], "b": [2, 1, 3]}))
    choose(creator, [("XAxis", "singleselect", "a")])
    creator.set_figure_type("Line plot")  # the y-axis of several columns takes over the empty choice
    ui.settle()
    assert config_of(creator, cr.YAxisWithMultipleColumns).columns.value == []
    assert "Please set the required properties: yAxis" in shown(creator).value


MATRIX = pd.DataFrame({f"c{i}": [i, i + 2, i + 1, 3 * i] for i in range(7)} | {"kind": list("abab")})


@pytest.mark.parametrize("columns, figure_height", [
    (None, None),  # every column of the frame: 8 cells each way
    (["c0", "c1", "c2", "c3", "c4", "kind"], None),
    (None, "500"),  # a height of the user's stays as given
])
def test_a_scatter_matrix_gives_each_cell_room(real_plot_creator, columns, figure_height):
    creator = real_plot_creator(MATRIX)
    creator.set_figure_type("Scatter matrix")
    if columns is not None:
        pick(creator, "FigureSelectColumns", columns, widget="columns")
    if figure_height is not None:
        pick(creator, "FigureHeight", figure_height, widget="textfield")
    figure = assert_copied_code_draws_shown(creator, MATRIX)
    cells = len(figure.data[0].dimensions)
    assert cells == len(columns or MATRIX.columns)
    # the margins, the legend and the gaps between the cells take less than 100 px
    assert figure.layout.width >= 100 * cells + 100
    assert figure.layout.height == (int(figure_height) if figure_height else figure.layout.width)
