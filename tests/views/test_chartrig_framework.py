"""The plot creator's property framework: blocks, the code record, families,
the configuration base and its life cycle, the result renderer, the outdated
note and the property search."""
import ipywidgets as widgets
import pandas as pd
import plotly.graph_objs as go
import pytest

import vireolib._environment as env
from vireolib.framekeeper import Framekeeper
from vireolib.views import chartrig as cr
from vireolib.widgets.block_manager import Block


# ------------------------------------------------------------------ doubles ---
class FigureType:
    """A figure type whose answers the test sets; records every question."""

    def __init__(self, supported=True, required=False, sibling=None, configs=()):
        self.supported, self.required, self.sibling, self.configs = supported, required, sibling, list(configs)
        self.calls = []

    def supports_config(self, config):
        self.calls.append("supports_config")
        return self.supported

    def requires_config(self, config):
        self.calls.append("requires_config")
        return self.required

    def maybe_get_supported_config_class_from_same_family(self, config):
        self.calls.append("sibling")
        return self.sibling

    def get_all_supported_configs(self):
        return list(self.configs)


class Host:
    """The calls a plot creator answers for its blocks."""

    def __init__(self, figure_type=None, framekeeper=None, selectable=lambda cls: True):
        self.figure_type = figure_type or FigureType()
        self.framekeeper = framekeeper
        self.selectable = selectable
        self.df_is_outdated = False
        self.calls = []

    def get_figure_type(self):
        self.calls.append(("get_figure_type",))
        return self.figure_type

    def get_figure_type_name(self):
        return "<b>bar</b>"

    def remove_config(self, block):
        self.calls.append(("remove_config", block))

    def replace_config(self, old, new):
        self.calls.append(("replace_config", old, new))

    def config_can_be_selected_by_user(self, cls):
        return self.selectable(cls)

    def config_got_selected(self, cls):
        self.calls.append(("config_got_selected", cls))

    def refresh_ui(self):
        self.calls.append(("refresh_ui",))
        return "refreshed"


class Plain(cr.Configuration):
    """A configuration that records its renders and the flags it was shown with."""

    def init_configuration(self):
        self.inits = getattr(self, "inits", 0) + 1
        self.renders = []
        self.state = "own"

    def render(self):
        self.renders.append(self.show_needs_to_be_refreshed_label)
        self.set_content(widgets.HTML("content"))

    def get_code(self):
        return cr.Code(kwargs="x=1")

    def is_valid(self):
        return True


class Framed(cr.DataframeConfig, Plain):
    def update_state_based_on_new_df(self):
        self.state = "adjusted"

    def get_columns(self):
        return []


class Single(Plain):
    config_family = "axis"

    def apply_family_state(self, config):
        self.state = ("took over", config.state)
        self.plot_creator.calls.append(("apply_family_state", config))


class Several(Single):
    pass


def row(block):
    (the_row,) = block.children
    return list(the_row.children)


# -------------------------------------------------------------- top level ---
def test_module_top_level():
    assert cr.Code is cr.PlotlyFigureCode
    assert cr.SHOW_CODE is False
    assert cr.PLOTLY_LINESTYLE_OPTIONS == ["solid", "dot", "dash", "longdash", "dashdot", "longdashdot"]
    assert (cr.LABEL_WIDTH, cr.ALL_COLUMNS, cr.FIGURE) == (
        "180px", "vireolib_all_columns_placeholder", "figure__vireolib_template_name")
    assert cr.PlotCreatorBlock.__bases__ == (Block,)
    for name in ["ResultRenderer", "DfOutdatedNote", "ConfigurationSelector", "Configuration"]:
        assert getattr(cr, name).__bases__ == (cr.PlotCreatorBlock,)
    assert cr.ConfigFamily.__bases__ == (cr.ConfigFamilyInterface,)
    assert cr.YAxisConfigFamily.__bases__ == (cr.ConfigFamily,)
    assert cr.DataframeConfig.__bases__ == (object,) and cr.PlotlyFigureCode.__bases__ == (object,)
    assert cr.Configuration.__module__ == "vireolib.views.chartrig"
    assert cr.plotly_color_themes.CONTINUOUS_SCALES and cr.plotly_marker_options.MARKERS


# ------------------------------------------------------------ code record ---
def test_code_record_defaults_are_new_lists():
    first, second = cr.Code(), cr.Code()
    lists = [first.kwargs, first.df_adjustments, first.figure_adjustments, first.imports,
             second.kwargs, second.df_adjustments, second.figure_adjustments, second.imports]
    assert all(item == [] for item in lists)
    assert len({id(item) for item in lists}) == 8


def test_code_record_conversion_keeps_the_given_list():
    adjustments = [".astype(str)"]
    code = cr.Code(kwargs="", df_adjustments=adjustments)
    assert code.kwargs == [""]
    assert code.df_adjustments is adjustments
    adjustments.append(".head()")
    code.df_adjustments += [".tail()"]  # no conversion after construction
    assert code.df_adjustments is adjustments and adjustments == [".astype(str)", ".head()", ".tail()"]


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"kwargs": ("a",)}, "Did expect a str or a list but got <class 'tuple'> instead."),
        ({"imports": None}, "Did expect a str or a list but got <class 'NoneType'> instead."),
        ({"figure_adjustments": ["a", 1]}, "All items have to be str but got <class 'int'> instead"),
        # every conversion runs before the first validation
        ({"kwargs": ["a", 1], "imports": 3}, "Did expect a str or a list but got <class 'int'> instead."),
    ],
)
def test_code_record_refuses_wrong_values(kwargs, message):
    with pytest.raises(ValueError) as info:
        cr.Code(**kwargs)
    assert str(info.value) == message


def test_code_record_is_keyword_only():
    with pytest.raises(TypeError):
        cr.Code("x=1")


# ---------------------------------------------------------------- families ---
def test_family_membership():
    class Member(cr.YAxisConfigFamily, Plain):
        name = "yAxis"

    class Below(Member):
        pass

    class Other(Plain):
        config_family = "axis"  # a key without apply_family_state

    assert cr.YAxisConfigFamily.config_family == "vireolib.views.chartrig.YAxisConfigFamily"
    assert Below.config_family == cr.YAxisConfigFamily.config_family
    assert not cr.config_class_belongs_to_any_family(cr.ConfigFamilyInterface)
    assert not cr.config_class_belongs_to_any_family(cr.ConfigFamily)
    assert not cr.config_class_belongs_to_any_family(Other)
    assert not cr.config_class_belongs_to_any_family(Plain)
    assert cr.config_class_belongs_to_any_family(Single())  # an instance answers as its class
    assert cr.config_classes_belong_to_same_family(Member, Below)
    assert cr.config_classes_belong_to_same_family(Single, Several)
    assert not cr.config_classes_belong_to_same_family(Single, Member)
    assert not cr.config_classes_belong_to_same_family(Plain, Plain)
    with pytest.raises(NotImplementedError):
        cr.ConfigFamilyInterface().apply_family_state(None)


def test_members_of_a_family_class_get_no_name_default():
    class Member(cr.YAxisConfigFamily, Plain):
        pass

    assert Member.name == "Plain" and Member.description == ""  # inherited, not its own class name


# ------------------------------------------------------ configuration base ---
def test_class_defaults_of_name_and_description():
    class Child(Plain):
        pass

    class Named(Plain):
        name = "Figure: width"
        description = "how wide"

    class Reset(Named):
        name = None

    assert cr.Configuration.name is None and cr.Configuration.description is None
    assert (Plain.name, Plain.description) == ("Plain", "")
    assert Child.name == "Plain"
    assert (Named.name, Named.description) == ("Figure: width", "how wide")
    assert (Reset.name, Reset.description) == ("Reset", "how wide")
    assert cr.Configuration.show_in_config_selector is True
    assert cr.Configuration.can_be_added_multiple_times is False


def test_construction_tags_and_initialises_once():
    host = Host()
    config = Plain(plot_creator=host, focus_after_init=True)
    assert config.tags == ["Plain", "Configuration"]
    assert config.inits == 1 and config.renders == []
    assert config.plot_creator is host and config.focus_after_init is True
    assert config.name_label.value == "Plain" and config.name_label.layout.width == "180px"


def test_abstract_operations():
    config = cr.Configuration()
    for operation in [config.get_code, config.is_valid]:
        with pytest.raises(NotImplementedError):
            operation()
    for operation in [cr.DataframeConfig().update_state_based_on_new_df, cr.DataframeConfig().get_columns]:
        with pytest.raises(NotImplementedError):
            operation()
    assert config.init_configuration() is None


@pytest.mark.parametrize("supported, required", [(True, False), (False, True), (True, True)])
def test_flags_follow_the_figure_type(supported, required):
    host = Host(FigureType(supported=supported, required=required))
    config = Plain(plot_creator=host)
    config.render()
    items = row(config)
    assert items[0] is config.name_label
    assert (config.delete_button in items) is (not required)
    not_supported = [w for w in items if isinstance(w, widgets.HTML) and w.value.startswith("not supported by ")]
    assert len(not_supported) == (0 if supported else 1)
    # one fresh figure type per computed flag, support asked first
    assert host.figure_type.calls == ["supports_config", "requires_config"]
    assert host.calls == [("get_figure_type",)] * 2


def test_given_flags_ask_nothing():
    host = Host(FigureType(supported=False, required=True))
    config = Plain(plot_creator=host)
    config.set_content(show_not_supported_label=False, show_delete_button=True, show_name_label=False)
    assert host.calls == [] and row(config)[-1] is config.delete_button


def test_figure_type_change_replaces_an_unsupported_family_member():
    host = Host(FigureType(supported=False, sibling=Several))
    old = Single(plot_creator=host)
    old.state = "chosen"
    old.figure_type_did_change()
    replace = host.calls[-1]
    assert replace[0] == "replace_config" and replace[1] is old
    new = replace[2]
    assert type(new) is Several and new.plot_creator is host
    assert new.state == ("took over", "chosen") and new.renders == [False]
    assert ("apply_family_state", old) in host.calls and old.renders == []


@pytest.mark.parametrize(
    "cls, supported, sibling",
    [(Single, True, Several), (Plain, False, Several), (Single, False, None)],
)
def test_figure_type_change_otherwise_renders_again(cls, supported, sibling):
    host = Host(FigureType(supported=supported, sibling=sibling))
    config = cls(plot_creator=host)
    config.figure_type_did_change()
    assert config.renders == [False]
    assert not any(call[0] == "replace_config" for call in host.calls)


def test_frame_change_marks_and_adjusts_frame_dependent_configs():
    host = Host()
    framed, plain = Framed(plot_creator=host), Plain(plot_creator=host)
    for config in (framed, plain):
        config.df_did_change()
    assert framed.renders == [True] and plain.renders == []
    assert row(framed)[-1] is framed.needs_to_be_refreshed_label
    for config in (framed, plain):
        config.adjust_to_new_df()
    assert framed.renders == [True, False] and framed.state == "adjusted"
    assert plain.renders == [] and plain.state == "own" and not plain.show_needs_to_be_refreshed_label
    assert framed.needs_to_be_refreshed_label not in row(framed)


def test_failed_adjustment_keeps_the_refresh_mark():
    class Broken(Framed):
        def update_state_based_on_new_df(self):
            raise KeyError("gone")

    config = Broken(plot_creator=Host())
    config.df_did_change()
    with pytest.raises(KeyError):
        config.adjust_to_new_df()
    assert config.show_needs_to_be_refreshed_label is True


def test_similarity():
    instance = Single(plot_creator=Host())
    assert Single.is_similar_to(instance) and Single.is_similar_to(Single)
    assert instance.is_similar_to(Several)  # same family
    assert not Plain.is_similar_to(Single) and not Single.is_similar_to(Plain)
    assert Plain.is_similar_to(Plain())


# ------------------------------------------------------------------ block ---
def test_block_row_layout():
    host = Host()
    block = cr.PlotCreatorBlock(plot_creator=host)
    block.set_content()
    (box,) = row(block)
    assert isinstance(box, widgets.VBox) and box.children == ()
    block.show_needs_to_be_refreshed_label = True
    content = widgets.HTML("x")
    block.set_content(content, show_name_label=1, show_delete_button="yes", show_not_supported_label=True,
                      width="100%")
    name, box, delete, warning, not_supported = row(block)
    assert (name, delete, warning) == (block.name_label, block.delete_button, block.needs_to_be_refreshed_label)
    assert box.children == (content,) and box.layout.width == "100%" and name.layout.width == "180px"
    assert not_supported.value == "not supported by <b>bar</b>"
    assert warning.value == "!"
    for widget in (block, box, block.children[0]):
        assert "vireolib-overflow-visible" in widget._dom_classes
    assert block.tags == ["PlotCreatorBlock"] and block.name_label.value == "TO BE OVERRIDEN"


def test_block_reuses_its_decorations_and_refuses_unknown_keywords():
    host = Host()
    block = cr.PlotCreatorBlock(plot_creator=host)
    block.set_content(show_name_label=True, show_delete_button=True)
    first = row(block)
    block.name = "renamed"
    block.set_content(show_name_label=True, show_delete_button=True)
    second = row(block)
    assert first[0] is second[0] and first[2] is second[2] and first[1] is not second[1]
    assert second[0].value == "TO BE OVERRIDEN"
    with pytest.raises(TypeError, match=r"^PlotCreatorBlock\.set_content\(\) got an unexpected keyword argument 'colour'$"):
        block.set_content(colour="red")
    block.delete_button.click()
    assert host.calls == [("remove_config", block)]


def test_block_without_plot_creator_shows_no_delete_button_or_not_supported_label():
    block = cr.PlotCreatorBlock()
    block.set_content(show_name_label=True, show_delete_button=True, show_not_supported_label=True)
    name, box = row(block)
    assert name is block.name_label and isinstance(box, widgets.VBox)


# --------------------------------------------------------- result renderer ---
@pytest.fixture
def frame_host():
    df = pd.DataFrame({"a b": [1, 2, 3], "c": [3, 1, 2]})
    other = object()
    symbols = {"df": other, "offset": 10}
    fk = Framekeeper(df, symbols=symbols, df_name="df")
    return Host(framekeeper=fk), symbols, other


FIGURE_CODE = """

    import plotly.express as px
    fig = px.scatter(df, x="a b", y=[v + offset for v in df["c"]])

"""


class Deferred:
    """Collects background tasks instead of running them."""

    def __init__(self):
        self.tasks = []

    def __call__(self, function, *args):
        self.tasks.append((function, args))

    def run(self, index):
        function, args = self.tasks[index]
        function(*args)


@pytest.fixture
def deferred(monkeypatch):
    queue = Deferred()
    monkeypatch.setattr(cr, "execute_asynchronously", queue)
    return queue


def test_renderer_shows_the_figure_on_the_current_frame(frame_host, deferred):
    host, symbols, other = frame_host
    renderer = cr.ResultRenderer(plot_creator=host)
    renderer.render()
    (box,) = row(renderer)
    assert box.children == (renderer.code_outlet, renderer.result_outlet) and box.layout.width == "100%"
    assert renderer._get_full_code() == "" and renderer.code_outlet.children == ()
    renderer.show_code_result(FIGURE_CODE, "fig")
    assert renderer.final_code.startswith("import plotly.express") and renderer.final_code.endswith('df["c"]])')
    loading, spacer = renderer.result_outlet.children
    assert loading.value == "Loading ..." and spacer is renderer.big_spacer and len(spacer.children) == 20
    (buttons,) = renderer.code_outlet.children
    copy, toggle = buttons.children
    assert copy.copy_string == renderer.final_code and toggle.description == "Show code"
    deferred.run(0)
    (figure,) = renderer.result_outlet.children
    assert isinstance(figure, go.FigureWidget)
    assert list(figure.data[0].y) == [13, 11, 12]
    assert symbols == {"df": other, "offset": 10}  # the user's namespace is left alone


def test_renderer_shows_only_the_newest_request(frame_host, deferred):
    host, _, _ = frame_host
    renderer = cr.ResultRenderer(plot_creator=host)
    seen = []
    renderer.show_code_result("fig = 1/0", "fig", on_exception=lambda e: seen.append(e) or widgets.HTML("old"))
    renderer.show_code_result(FIGURE_CODE, "fig")
    deferred.run(0)  # superseded before it started: runs nothing
    assert seen == [] and renderer.result_outlet.children[0].value == "Loading ..."
    deferred.run(1)
    assert isinstance(renderer.result_outlet.children[0], go.FigureWidget)
    # a request made while a task runs: the task still ends (its callback is
    # called) but its widget is dropped
    def callback(exception):
        seen.append(exception)
        renderer.show_code_result(FIGURE_CODE, "fig")
        return widgets.HTML("late")

    renderer.show_code_result("fig = 1/0", "fig", on_exception=callback)
    deferred.run(2)
    assert len(seen) == 1 and isinstance(seen[0], ZeroDivisionError)
    assert renderer.result_outlet.children[0].value == "Loading ..."
    # an embeddable shown while a task is current gives way to its outcome
    renderer.show_embeddable(widgets.HTML("placed"))
    assert renderer.result_outlet.children[0].value == "placed"
    deferred.run(3)
    assert isinstance(renderer.result_outlet.children[0], go.FigureWidget)
    assert renderer._current_render_id == 4


def _stderr_text(output):
    return "".join(item["text"] for item in output.outputs)


@pytest.mark.parametrize(
    "on_exception, raw, shows_trace",
    [(None, False, True), ("widget", False, False), ("widget", True, True), ("raises", False, True)],
)
def test_renderer_error_paths(frame_host, deferred, on_exception, raw, shows_trace):
    host, _, _ = frame_host
    env.SHOW_RAW_EXCEPTIONS = raw
    renderer = cr.ResultRenderer(plot_creator=host)
    calls = []

    def callback(exception):
        calls.append(exception)
        if on_exception == "raises":
            raise RuntimeError("callback broke")
        return widgets.HTML("friendly")

    kwargs = {} if on_exception is None else {"on_exception": callback}
    renderer.show_code_result("  fig = df['missing']", "fig", **kwargs)
    deferred.run(0)
    (shown,) = renderer.result_outlet.children
    if on_exception is not None:
        assert len(calls) == 1 and isinstance(calls[0], KeyError)
    if not shows_trace:
        assert shown.value == "friendly"
        return
    assert isinstance(shown, widgets.Output) and "vireolib-output-wrap-text" in shown._dom_classes
    text = _stderr_text(shown)
    assert text.startswith("KeyError: 'missing'\n\n\n\nCode that produced the error:\n" + "-" * 29 + "\n")
    assert "fig = df['missing']\n\n\n\nFull stack trace:\n" in text
    assert "Traceback (most recent call last)" in text
    if on_exception == "raises":
        assert "callback broke" in text


def test_renderer_without_plot_creator_and_with_non_figures(deferred):
    renderer = cr.ResultRenderer()
    renderer.show_code_result("fig = 1", "fig")
    deferred.run(0)
    assert _stderr_text(renderer.result_outlet.children[0]).startswith("AttributeError: ")


def test_stacktrace_of_an_error_without_text():
    renderer = cr.ResultRenderer()
    assert _stderr_text(renderer._get_stacktrace(ValueError())).startswith("ValueError: \n\n\n\n")


def test_renderer_refuses_code_that_is_not_text(frame_host, deferred):
    renderer = cr.ResultRenderer(plot_creator=frame_host[0])
    renderer.show_code_result("fig = 1", "fig")
    with pytest.raises((TypeError, AttributeError)):
        renderer.show_code_result(None, "other")
    assert renderer.final_code == "fig = 1" and renderer.result_name == "fig"
    assert renderer._current_render_id == 2


def test_code_toggle_is_process_wide(frame_host, deferred):
    first, second = (cr.ResultRenderer(plot_creator=frame_host[0]) for _ in range(2))
    first.show_code_result("fig = 'it''s'", "fig")
    second.show_code_result("fig = 2", "fig")
    first.code_outlet.children[0].children[1].click()
    assert cr.SHOW_CODE is True
    buttons, code_view = first.code_outlet.children
    assert buttons.children[1].description == "Hide code"
    assert code_view.outputs[0]["data"]["text/markdown"] == "```python\nfig = 'it''s'\n```"
    toggle = second.code_outlet.children[0].children[1]
    assert toggle.description == "Show code"
    toggle.click()
    assert cr.SHOW_CODE is False
    assert len(second.code_outlet.children) == 1
    assert second.code_outlet.children[0].children[1].description == "Show code"


# ---------------------------------------------------- note and selector ---
def test_outdated_note():
    host = Host()
    note = cr.DfOutdatedNote(plot_creator=host)
    note.render()
    (box,) = row(note)
    assert box.children == ()
    host.df_is_outdated = True
    note.render()
    (box,) = row(note)
    warning, button = box.children
    assert "needs to be refreshed" in warning.value and "vireolib-notification-warning" in warning._dom_classes
    assert button.description == "Refresh UI" and button.button_style == "primary"
    button.click()
    assert host.calls == [("refresh_ui",)]


def test_configuration_selector():
    class Hidden(Plain):
        description = "not offered"

    class Shown(Plain):
        name = "Figure: <i>title</i>"
        description = "a title"

    host = Host(FigureType(configs=[Plain, Hidden, Shown]), selectable=lambda cls: cls is not Hidden)
    selector = cr.ConfigurationSelector(plot_creator=host)
    assert selector.config_type.options == []  # options come with the render
    selector.render()
    label, box = row(selector)
    assert label.value == "Add property" and box.children == (selector.config_type,)
    assert selector.config_type.options == [
        {"label": "Plain", "value": Plain, "description": ""},
        {"label": "Figure: <i>title</i>", "value": Shown, "description": "a title"},
    ]
    selector.config_type.value = [Shown, Plain]
    assert selector.config_type.value == []
    assert host.calls[-1] == ("config_got_selected", Shown)
    picks = [c for c in host.calls if c[0] == "config_got_selected"]
    assert len(picks) == 1
    selector._selected_config(None)  # an empty value does nothing
    assert len([c for c in host.calls if c[0] == "config_got_selected"]) == 1


def test_selector_with_nothing_supported():
    selector = cr.ConfigurationSelector(plot_creator=Host(FigureType(configs=[])))
    selector.render()
    assert selector.config_type.options == [] and row(selector)[0].value == "Add property"



def test_renderer_on_the_background_worker(frame_host):
    from vireolib.helper.asynchronous import wait_for_asynchronous_calls

    env.DEACTIVATE_ASYNC_CALLS = False
    renderer = cr.ResultRenderer(plot_creator=frame_host[0])
    renderer.show_code_result(FIGURE_CODE, "fig")
    renderer.show_code_result("fig = undefined_name", "fig")
    wait_for_asynchronous_calls()
    (shown,) = renderer.result_outlet.children
    assert _stderr_text(shown).startswith("NameError: name 'undefined_name' is not defined")
