import pandas as pd
import pytest

from framekeeper_fakes import (
    FakeStep,
    FakeTabSection,
    FakeWrangler,
    Recorder,
    RecordingNamespace,
    add_column_code,
    run_step,
)
from vireolib.config import set_option
from vireolib.framekeeper import Framekeeper, updates_live_code_export


def make_fk(undo_levels=5, events=None):
    set_option("global.undo_levels", undo_levels)
    df = pd.DataFrame({"a": [1, 2]})
    symbols = RecordingNamespace(events if events is not None else Recorder(), {"df": df})
    fk = Framekeeper(df, symbols, df_name="df")
    return fk


def apply_steps(fk, count, start=0):
    steps = []
    for i in range(start, start + count):
        step = run_step(fk, add_column_code(f"c{i}", i), description=f"step {i}")
        fk.update_transformation(step)
        steps.append(step)
    return steps


def held(steps):
    return [s.result["result_df"] is not None for s in steps]


def test_retention_with_two_undo_levels():
    fk = make_fk(2)
    steps = apply_steps(fk, 3)
    assert held(steps) == [True, True, True]
    steps += apply_steps(fk, 1, start=3)
    assert held(steps) == [False, True, True, True]
    steps += apply_steps(fk, 1, start=4)
    assert held(steps) == [False, False, True, True, True]
    # released steps keep everything but their frame
    assert all(len(s.result) == 7 and s.result["code"] for s in steps)


def test_retention_with_zero_undo_levels():
    fk = make_fk(0)
    steps = apply_steps(fk, 3)
    assert held(steps) == [False, False, True]
    assert fk.undo_is_possible() is False


def test_undo_and_redo_move_steps_back_and_forth():
    fk = make_fk(5)
    a, b = apply_steps(fk, 2)
    record_b = b.result
    fk.undo()
    assert fk.transformations == [a] and fk.redo_transformations == [b]
    assert fk.redo_is_possible()
    fk.undo()
    assert fk.transformations == [] and fk.get_current_df() is fk.df
    fk.redo()
    fk.redo()
    assert fk.transformations == [a, b] and fk.redo_transformations == []
    assert b.result is record_b
    assert fk.redo_is_possible() is False


def test_undo_and_redo_on_empty_lists_still_notify_and_export():
    events = Recorder()
    fk = make_fk(5, events)
    fk.register_wrangler(FakeWrangler(events))
    assert fk.undo() is None
    assert fk.redo() is None
    assert fk.transformations == [] and fk.redo_transformations == []
    assert events == ["wrangler", "cell", "namespace"] * 2


def test_new_step_clears_redo_and_same_object_is_an_edit():
    fk = make_fk(5)
    a, b = apply_steps(fk, 2)
    fk.undo()
    assert fk.is_new_transformation(a) is False
    # editing the last step: a new record on the same object
    a.result = run_step(fk, add_column_code("edited", 1)).result
    fk.update_transformation(a)
    assert fk.transformations == [a] and fk.redo_transformations == []
    assert "edited" in fk.get_current_df().columns
    # an equal but distinct object is a new step
    twin = FakeStep(a.result["result_df"], code=a.result["code"])
    assert fk.is_new_transformation(twin) is True
    fk.update_transformation(twin)
    assert len(fk.transformations) == 2


@pytest.mark.parametrize("step_count, expected", [(2, [True, True, False]), (5, [True, True, True, False])])
def test_undo_is_possible_counts_undos(step_count, expected):
    fk = make_fk(3)
    apply_steps(fk, step_count)
    seen = []
    for _ in expected:
        seen.append(fk.undo_is_possible())
        fk.undo()
    assert seen == expected


@pytest.mark.parametrize("method", ["update_transformation", "undo", "redo"])
def test_notification_order(method):
    events = Recorder()
    fk = make_fk(5, events)
    fk.register_wrangler(FakeWrangler(events))
    fk.register_tab_section(FakeTabSection(events))
    step = run_step(fk, add_column_code("x", 1))
    if method != "update_transformation":
        fk.update_transformation(step)
        if method == "redo":
            fk.undo()
    events.clear()
    result = getattr(fk, method)(*([step] if method == "update_transformation" else []))
    assert result is None
    # the starting frame is bound, then the step's frame (none after the undo)
    bindings = 1 if method == "undo" else 2
    assert events == ["wrangler", "tab_section", "cell"] + ["namespace"] * bindings


def test_failing_view_skips_the_live_export_after_the_change():
    events = Recorder()
    fk = make_fk(5, events)

    class Broken:
        grid = None

        def df_did_change(self):
            raise RuntimeError("view failed")

    fk.register_wrangler(Broken())
    step = run_step(fk, add_column_code("x", 1))
    with pytest.raises(RuntimeError, match="view failed"):
        fk.update_transformation(step)
    assert fk.transformations == [step]
    assert events == []  # no namespace write


# ----------------------------------------------- released frames stay out ---


def test_undo_never_makes_a_released_frame_current():
    # undo two steps, apply a new one: the count of undos starts again, but
    # the first step's frame was released before
    fk = make_fk(2)
    a, b, c, d = apply_steps(fk, 4)
    assert held([a]) == [False]
    fk.undo()
    fk.undo()
    (e,) = apply_steps(fk, 1, start=10)
    assert fk.transformations == [a, b, e]

    assert fk.undo_is_possible() is True
    fk.undo()  # b becomes current
    assert fk.get_current_df() is b.result["result_df"]
    # the next undo would make a (released) current: not offered, and a
    # direct call leaves the history as it is
    assert fk.undo_is_possible() is False
    fk.undo()
    assert fk.transformations == [a, b]
    assert fk.get_current_df() is not None


def test_edit_input_is_never_a_released_frame():
    fk = make_fk(0)
    apply_steps(fk, 2)
    assert fk.get_penultimate_df() is None  # the step before the last was released
    assert fk.undo_is_possible() is False
    fk.undo()
    assert len(fk.transformations) == 2 and fk.get_current_df() is not None
    # with one step the input is the initial frame, which is always held
    fk2 = make_fk(0)
    apply_steps(fk2, 1)
    fk2.undo()
    assert fk2.transformations == [] and fk2.get_current_df() is fk2.df


def test_undo_is_possible_holds_over_a_long_mixed_history():
    fk = make_fk(2)
    for round_ in range(6):
        apply_steps(fk, 3, start=round_ * 10)
        while fk.undo_is_possible():
            # what an undo makes current and what an edit reads as input
            assert fk.get_penultimate_df() is not None
            fk.undo()
        assert fk.get_current_df() is not None


# ------------------------------------------------------------ decorator ---


def test_decorator_wraps_methods_of_any_class():
    calls = []

    class Owner:
        def update_live_code_export(self):
            calls.append("live")

        @updates_live_code_export
        def change(self, value, *, twice=False):
            """Change something."""
            calls.append(("change", value, twice))
            return value * 2

        @updates_live_code_export
        def fail(self):
            raise KeyError("x")

    owner = Owner()
    assert owner.change(3, twice=True) == 6
    assert calls == [("change", 3, True), "live"]
    assert Owner.change.__name__ == "function_that_updates_live_code_export"
    with pytest.raises(KeyError):
        owner.fail()
    assert calls[-1] == "live" and len(calls) == 2
