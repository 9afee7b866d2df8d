"""The wrangler tab: entry points, layout, refresh and the grid's messages."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

import vireolib
import vireolib.wrangler as wrangler_module
from vireolib.helper import SideWindow, TabSection
from vireolib.wrangler import HistoryLine, Wrangler, create_dataframe_ui

from wrangler_support import UI, make_ui, wrangler_env, wrangler_worker  # noqa: F401

TEXT_A = (
    "\n<p>vireolib does not work if the dataframe is not assigned to a variable. "
    "<b>Please assign the dataframe to a variable.</b></p>\n<br>\n"
    "<p>For example, maybe you typed something like:</p>\n"
    '<pre><code>    vro.show(pd.read_csv("titanic.csv"))</code></pre>\n<br>\n'
    "<p>Please write it as follows:</p>\n"
    '<pre><code>    df = pd.read_csv("titanic.csv")\n    vro.show(df)</code></pre>\n            '
)
TEXT_B = TEXT_A.replace('vro.show(pd.read_csv("titanic.csv"))', 'pd.read_csv("titanic.csv")').replace(
    "    vro.show(df)</code>", "    df</code>"
)


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


# ---------------------------------------------------------------- entry points


@pytest.mark.parametrize(
    "df, shape_text",
    [
        (pd.DataFrame({"a": [1, 2], "b": ["x", "y"]}), "2 rows × 2 columns - preview"),
        # untidy: two-level column labels and a named index are normalised
        (
            pd.DataFrame(
                [[1, 2, 3]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y"), ("b", "z")]),
                index=pd.Index([7], name="key"),
            ),
            "1 rows × 4 columns - preview",
        ),
        # an index named like a column, on a frame that forbids repeated labels
        (
            pd.DataFrame({"a": [1, 2]}, index=pd.Index(["x", "y"], name="a")).set_flags(
                allows_duplicate_labels=False),
            "2 rows × 2 columns - preview",
        ),
    ],
    ids=["tidy", "untidy", "no repeated labels"],
)
def test_show_builds_the_interface(wrangler_env, monkeypatch, df, shape_text):
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {"other": 1, "data": df, "df": df})
    box = vireolib.show(df, symbols={"ignored": df})
    assert isinstance(box, widgets.VBox) and len(box.children) == 2
    assert box.children[0].value.startswith("<b>Pro Tip:</b> save the time writing <code>vro.show(df)</code>")
    tab_section = box.children[1]
    assert isinstance(tab_section, TabSection)
    (tab_window,) = tab_section.tab_windows
    wrangler = tab_window.tab_viewable
    assert isinstance(wrangler, Wrangler)
    assert wrangler.framekeeper.wrangler is wrangler
    assert wrangler.framekeeper.get_current_df_name() == "data"  # the first name bound to the frame
    assert tab_window.tab.title == "Data" and not tab_window.tab.closable
    assert wrangler.shape_label.value == shape_text
    tree = list(walk(tab_section))
    for part in (wrangler.grid, wrangler.search, wrangler.history_line, wrangler.side_window_outlet):
        assert any(w is part for w in tree)
    # the grid shows the (normalised) current frame
    updates = [call for call in wrangler.grid.calls if call[0] == "update_df"]
    assert updates[-1][1] is wrangler.framekeeper.get_current_df()
    assert ("other", "JupyterCell", "vro.show(df)") in wrangler_env


def test_show_of_an_unnamed_frame_explains_how_to_name_it(wrangler_env, monkeypatch):
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: {})
    box = vireolib.show(pd.DataFrame({"a": [1]}))
    tip, error = box.children
    assert error.value == TEXT_A
    assert "vireolib-notification-error" in error._dom_classes


@pytest.mark.parametrize("name, reason", [
    ("ｄｆ", "Python reads <code>ｄｆ</code> as <code>df</code>"),
    ("ｃｌａｓｓ", "Python reads <code>ｃｌａｓｓ</code> as <code>class</code>"),
    ("class", "<code>class</code> is a word of Python itself"),
    ("my <df>", "<code>my &lt;df&gt;</code> is no name that code can write"),
])
def test_show_of_a_frame_held_under_names_code_cannot_use_says_why(wrangler_env, monkeypatch, name, reason):
    """Code that names the frame through such a name reads another variable
    (`ｄｆ` reads `df`, another frame here) or none: the frame gets the notice
    of a frame that no variable holds, and the notice says why."""
    frame, other = pd.DataFrame({"a": [1]}), pd.DataFrame({"b": [2]})
    symbols = {name: frame, "df": other}
    monkeypatch.setattr("vireolib.setup.user_symbols.get_user_symbols", lambda: symbols)
    tip, error = vireolib.show(frame).children
    assert "vireolib-notification-error" in error._dom_classes
    held = f"<p>It is held only under names that code cannot use: {reason}.</p>\n"
    assert error.value == TEXT_A.replace("</p>\n<br>\n", "</p>\n" + held + "<br>\n", 1)
    assert create_dataframe_ui(frame, "notehook", symbols, None).value == TEXT_B.replace(
        "</p>\n<br>\n", "</p>\n" + held + "<br>\n", 1)
    # beside a name that code can use, that one names it
    symbols["data"] = frame
    (window,) = vireolib.show(frame).children[1].tab_windows
    assert window.tab_viewable.framekeeper.get_current_df_name() == "data"


def test_create_dataframe_ui_origins(wrangler_env):
    df = pd.DataFrame({"a": [1]})
    assert create_dataframe_ui(df, "notehook", {}, None).value == TEXT_B
    assert wrangler_env == []  # nothing logged
    # an empty text is a name
    assert isinstance(create_dataframe_ui(df, "vro.show", {"x": df}, ""), TabSection)
    with pytest.raises(ValueError, match="df_name"):
        create_dataframe_ui(df, "elsewhere", {}, None)


def test_help_texts_and_class_body():
    # help texts hold the documented words only, no generated signature line
    assert wrangler_module.show.__doc__ == "Show the Wrangler UI to the user."
    assert wrangler_module.create_dataframe_ui.__doc__.startswith("Creates a Wrangler instance")
    assert Wrangler.create_vireo_callback_handler.__doc__ == "Create vireolib specific callbacks."
    assert Wrangler.__doc__ is None
    assert [name for name, value in vars(Wrangler).items() if callable(value)] == [
        "__init__", "render", "get_search_options", "get_plugins", "make_button",
        "create_vireo_callback_handler", "_rerender_dimensions_line", "_update_preview_columns_selection",
        "_rerender_grid", "_rerender_insight", "df_did_change", "tab_got_selected", "_focus_the_focus_point",
        "display_transformation"]


# -------------------------------------------------------------------- layout


def test_layout_and_action_line(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    focus_point, search, buttons = w.action_line.children
    assert focus_point is w.focus_point and search is w.search
    assert [getattr(b, "value", None) or b.description for b in buttons.children] == [
        " or ", "Create plot", " or ", "Explore DataFrame"]
    assert w.explore_df_button.button_style == "primary" and w.plot_button.button_style == ""
    # search box records: exactly label, value, description, in catalogue order
    assert [sorted(o) for o in search.options] == [["description", "label", "value"]] * len(w.search_options)
    assert [o["value"] for o in search.options] == [o["value"] for o in w.search_options]
    assert w.wrangle_window.is_visible() and not w.visualization_window.is_visible()
    assert isinstance(w.history_line, HistoryLine)


def test_visualization_window_swaps_with_the_main_window(wrangler_env):
    w = make_ui().wrangler
    w.visualization_window.show()
    assert not w.wrangle_window.is_visible()
    pauses = len(wrangler_env.pauses)
    w.visualization_window.hide()
    assert w.wrangle_window.is_visible()
    assert w.grid.calls[-1] == ("refresh_grid",) and wrangler_env.pauses[pauses:] == [0.2]


def test_hiding_the_side_window_redraws_the_grid_and_refocuses(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    t = ui.step()
    w.side_window_outlet.hide()
    w.display_transformation(t)
    assert w.side_window_outlet.does_display(t) and w.side_window_outlet.is_visible()
    pauses = len(wrangler_env.pauses)
    w.side_window_outlet.hide()
    assert w.grid.calls[-1] == ("refresh_grid",) and wrangler_env.pauses[pauses:] == [0.2]


def test_a_second_wrangler_on_the_same_frame_manager_takes_over(wrangler_env):
    ui = make_ui()
    second = Wrangler(framekeeper=ui.fk, parent_tabs=ui.tab_section)
    assert ui.fk.wrangler is second


# ------------------------------------------------------------------- refresh


@pytest.mark.parametrize(
    "shape, text",
    [((1_234_567, 12), "1,234,567 rows × 12 columns - preview"), ((0, 3), "0 rows × 3 columns - preview"),
     ((1, 1), "1 rows × 1 columns - preview")],
)
def test_dimensions_text(wrangler_env, shape, text):
    rows, cols = shape
    df = pd.DataFrame({f"c{i}": np.zeros(rows, dtype="int8") for i in range(cols)})
    assert make_ui(df).wrangler.shape_label.value == text


@pytest.mark.parametrize("cols, too_many", [(100, False), (101, True)])
def test_preview_selector_flags_for_wide_frames(wrangler_env, monkeypatch, cols, too_many):
    created = []
    original = wrangler_module.TempColumnsSelector

    def spy(**kwargs):
        created.append(kwargs)
        return original(**kwargs)

    monkeypatch.setattr(wrangler_module, "TempColumnsSelector", spy)
    make_ui(pd.DataFrame([list(range(cols))], columns=[f"c{i}" for i in range(cols)]))
    assert created[-1]["show_all_columns"] is (not too_many)
    assert created[-1]["show_first_and_last"] is too_many
    assert (created[-1]["width"], created[-1]["multi_select_width"]) == ("sm", "xl")


def test_preview_selection_is_stored_per_step(wrangler_env):
    ui = make_ui()
    w = ui.wrangler
    shape_label, selector, update = w.dimensions_line.children
    assert shape_label is w.shape_label and selector is w.preview_columns
    selector.multiselect.value = [1]  # only "text"
    update.click()
    assert ui.grid.calls[-1][2] == [1]
    assert ui.fk.get_preview_columns_selection() == ["text"]
    ui.step("kept")  # keeps the selection
    assert w.preview_columns.value == [1]
    ui.step("fresh", reset_selection=True)  # asks for a reset: all columns again
    assert w.preview_columns.value == [0, 1, 2, 3, 4]
    ui.fk.undo()
    assert w.preview_columns.value == [1] and ui.grid.calls[-1][2] == [1]


@pytest.mark.parametrize("step", ["df['n1'] = df['num'] + 1", "df = df[['text']]"])
def test_a_step_keeps_the_preview_selector_which_shows_the_new_frame(wrangler_worker, step):  # noqa: F811
    """After a step (worker on) the dimensions line keeps its selector and
    button; the selector lists the new frame's columns, closed and with its
    search emptied, and undo brings back the choice stored before."""
    from vireolib.helper import wait_for_asynchronous_calls
    from vireolib.transformations.freeform import Freeform
    from vro_testing import serialize_as_a_kernel_sends

    ui = make_ui()
    w = ui.wrangler
    line = list(w.dimensions_line.children)
    selector = w.preview_columns
    selector.multiselect.value = [0, 1]
    line[2].click()  # Update: "num" and "text" stored
    selector.toggle.click()  # the chooser open, a search typed
    selector.multiselect.search_input.value = "te"
    w.search.value = [Freeform]
    form = w.side_window_outlet._view_stack[-1]["view"]
    form.input_.value = step
    form.execute_button.click()
    wait_for_asynchronous_calls()
    columns = list(ui.fk.get_current_df().columns)
    assert columns == (["num", "text", "when", "n1"] if "n1" in step else ["text"])
    assert list(w.dimensions_line.children) == line and w.preview_columns is selector
    assert [o["label"] for o in selector.multiselect.options] == columns
    # the choice stored before the step, as far as the new frame has its columns
    kept = [i for i, c in enumerate(columns) if c in ("num", "text")]
    assert selector.value == kept and selector.get_selection() == [columns[i] for i in kept]
    assert selector.toggle.description == f"{len(kept)} of {len(columns)} columns"
    assert selector.multiselect.layout.display == "none" and selector.multiselect.search_input.value == ""
    assert [label for label, _ in selector.multiselect.choices.options] == columns
    shown = [call for call in ui.grid.calls if call[0] == "update_df"]
    assert shown[-1][1] is ui.fk.get_current_df() and shown[-1][2] == kept
    ui.fk.undo()
    assert selector.value == [0, 1] and selector.get_selection() == ["num", "text"]
    assert selector.toggle.description == "2 of 3 columns"
    assert [call for call in ui.grid.calls if call[0] == "update_df"][-1][2] == [0, 1]
    serialize_as_a_kernel_sends()


def test_insight_box_follows_the_last_step(wrangler_env):
    ui = make_ui()
    assert ui.wrangler.insight_outlet.children == ()
    t = ui.step()
    assert ui.wrangler.insight_outlet.children == (t._vro_transformation_insight_outlet,)
    ui.fk.undo()
    assert ui.wrangler.insight_outlet.children == ()


def test_the_wrangler_escapes_column_names_it_shows(wrangler_env):
    label = "<img src=x onerror=alert(1)>"
    ui = make_ui(pd.DataFrame({label: ["a"], "b": [1]}))
    for widget in walk(ui.tab_section):
        if isinstance(widget, widgets.HTML):
            assert label not in widget.value
    ui.wrangler.create_vireo_callback_handler()(
        {"type": "vro_cell_text_selection", "column_index": 1, "selected_text": "a"})
    content = ui.wrangler.side_window_outlet._view_stack[-1]["content"]
    assert all(label not in w.value for w in walk(content) if isinstance(w, widgets.HTML))


# ------------------------------------------------------------- grid messages


def send(ui, **message):
    ui.wrangler.create_vireo_callback_handler()(message)


def side_views(ui):
    return [entry["view"] for entry in ui.wrangler.side_window_outlet._view_stack]


def test_grid_rendered_sends_the_live_code_export(wrangler_env):
    ui = make_ui()
    ui.step("x")
    ui.grid.sent.clear()
    send(ui, type="vro_grid_rendered")
    (record,) = [m for m in ui.grid.sent if m.get("type") == "vro_live_code_export"]
    assert "'x'" in record["code_export"]


def test_grid_rendered_again_leaves_the_users_variables_alone(wrangler_env):
    # a page reload with the kernel still running renders every old grid again
    ui = make_ui()
    ui.step("x")
    mine = pd.DataFrame({"assigned": ["by the user since"]})
    ui.fk.symbols["df"] = mine
    ui.grid.sent.clear()
    send(ui, type="vro_grid_rendered")
    (record,) = ui.grid.sent
    assert record["type"] == "vro_live_code_export" and "'x'" in record["code_export"]
    assert ui.fk.symbols["df"] is mine


def test_initial_user_code_is_kept_and_sends_nothing(wrangler_env):
    ui = make_ui()
    ui.grid.sent.clear()
    send(ui, type="vro_initial_user_code", initial_user_code="df = load()\ndf")
    assert ui.grid.sent == []
    send(ui, type="vro_grid_rendered")
    assert ui.grid.sent[-1]["initial_user_code"] == "df = load()\ndf"


def test_rename_column_message_opens_a_column_summary_tab(wrangler_env):
    ui = make_ui()
    send(ui, type="vro_rename_column", field="num")
    assert wrangler_env[-1] == ("general", "DfGrid", "click column name")
    new_tab = ui.tab_section.tab_windows[-1].tab_viewable
    assert type(new_tab).__name__ == "ColumnSummary" and new_tab.kwargs["column"] == "num"
    assert list(ui.fk.get_current_df().columns) == ["num", "text", "when"]


def test_change_dtype_messages_push_data_type_forms(wrangler_env):
    from vireolib.transformations import Kindshift

    ui = make_ui()
    send(ui, type="vro_change_dtype", field="num")
    send(ui, type="vro_change_dtype", field="num")
    assert wrangler_env[-1] == ("general", "DfGrid", "click column dtype")
    first, second = side_views(ui)
    assert isinstance(first, Kindshift) and isinstance(second, Kindshift) and first is not second
    assert ui.wrangler.side_window_outlet.is_visible()


@pytest.mark.parametrize(
    "position, opens",
    [(1, "text"), ("1", "text"),                              # a position is the frame's column order
     (3, None), (99, None), (-1, None), ("x", None), (None, None), ("", None), ([0], None),
     (float("inf"), None), (float("nan"), None)],
)
def test_change_dtype_click_outside_the_frame_is_ignored(wrangler_env, position, opens):
    ui = make_ui()
    # as the browser sends it, through the wrangler's grid
    ui.grid._handle_grid_msg(ui.grid, {"type": "vro_change_dtype", "field": "gone", "column_position": position})
    if opens:
        (form,) = side_views(ui)
        assert form.column == opens and wrangler_env == [("general", "DfGrid", "click column dtype")]
    else:
        assert side_views(ui) == [] and wrangler_env == []


@pytest.mark.parametrize(
    "column_index, opens, column",
    [(2, True, "text"), ("2", True, "text"), (2.9, True, "text"),  # the text column
     (1, False, None), (3, False, None),                          # integer and datetime columns
     (0, False, None), (-1, False, None), (4, False, None), (99, False, None)],  # outside the columns
)
def test_cell_text_selection(wrangler_env, column_index, opens, column):
    ui = make_ui()
    send(ui, type="vro_cell_text_selection", column_index=column_index, selected_text="b")
    views = side_views(ui)
    assert bool(views) is opens
    if opens:
        (view,) = views
        assert type(view).__name__ == "SuggestStringManipulation"
        assert (view.side_window_outlet, view.column, view.selected_text) == (
            ui.wrangler.side_window_outlet, column, "b")
    assert all(record[1] != "DfGrid" for record in wrangler_env)  # text selections log nothing


def test_cell_text_selection_follows_the_current_frame(wrangler_env):
    ui = make_ui(pd.DataFrame({"n": [1], "s": ["a"]}))
    ui.step("t")  # frame columns: n, s, t (t is an integer column)
    send(ui, type="vro_cell_text_selection", column_index=2, selected_text="a")
    assert side_views(ui)[-1].column == "s"


def test_unknown_or_malformed_messages(wrangler_env):
    ui = make_ui()
    send(ui, type="vro_something_else", field="num")
    assert side_views(ui) == [] and len(ui.tab_section.tab_windows) == 1 and wrangler_env == []
    with pytest.raises(KeyError):
        ui.wrangler.create_vireo_callback_handler()({"field": "num"})
    with pytest.raises(ValueError):
        send(ui, type="vro_cell_text_selection", column_index="first", selected_text="b")
