"""A step that needs a column is refused while none is chosen: the bulk
data-type change and the text steps say "select a column", add no step and
leave the frame as it was; once a column is chosen, the same form executes.
Run as a user runs them: opened from the wrangler's search, with the
background worker on."""
import pandas as pd
import pytest

from vireolib.transformation_plugins import masskind as mk
from vireolib.transformation_plugins import textsmith as ts

from vro_testing import assert_export_rebuilds_in_a_fresh_interpreter
from wrangler_support import make_ui, wrangler_env, wrangler_worker  # noqa: F401

FRAME = pd.DataFrame({"n": [1, 2], "t": ["ab c", "De"]})


def _columns(form, chosen):
    form.columns_input.value = chosen


def _column(form, chosen):
    form.column_input.value = chosen[0] if chosen else None


def _bulk(form, chosen):
    form.test_set_column_names(chosen)
    form.test_set_target_dtype("float64")


def _extract(form, chosen):
    _column(form, chosen)
    form.stop_position.value = "1"


def _split(form, chosen):
    _column(form, chosen)
    form.pattern_input.value = " "


def _replace(form, chosen):
    _column(form, chosen)
    form.find_input.value, form.replace_input.value = "a", "A"


# the form, how a choice of columns is made in it, and the column it chooses then
FORMS = {
    mk.Masskind: (_bulk, "n"),
    ts.ToLowercase: (_columns, "t"),
    ts.ToUppercase: (_columns, "t"),
    ts.ToTitle: (_columns, "t"),
    ts.Capitalize: (_columns, "t"),
    ts.RemoveLeadingAndTrailingWhitespaces: (_columns, "t"),
    ts.LengthOfString: (_columns, "t"),
    ts.ExtractText: (_extract, "t"),
    ts.SplitString: (_split, "t"),
    ts.FindAndReplaceText: (_replace, "t"),
}


def click_execute(form, started):
    form.execute_button.click()
    timer = started.pop()
    timer.join(300)
    assert not timer.is_alive()


@pytest.mark.parametrize("cleared", [False, True], ids=["never-chosen", "chosen-and-cleared"])
@pytest.mark.parametrize("cls", list(FORMS), ids=lambda cls: cls.__name__)
def test_execute_without_a_column_is_refused_and_adds_no_step(cls, cleared, wrangler_worker):
    choose, column = FORMS[cls]
    ui = make_ui(FRAME)
    side = ui.wrangler.side_window_outlet
    ui.wrangler.search.value = [cls]
    form = side._view_stack[-1]["view"]
    choose(form, [])
    if cleared:
        choose(form, [column])
        choose(form, [])

    click_execute(form, wrangler_worker)
    notice = side.__error_modal__.children[-1]
    assert "vireolib-notification-error" in notice._dom_classes
    assert "Please select a column." in notice.value
    assert ui.fk.transformations == []
    pd.testing.assert_frame_equal(ui.fk.get_current_df(), FRAME)
    assert side.is_visible()  # the form stays open for the choice

    choose(form, [column])
    click_execute(form, wrangler_worker)
    assert ui.fk.transformations == [form]
    assert not ui.fk.get_current_df().equals(FRAME)
    assert_export_rebuilds_in_a_fresh_interpreter(ui.fk, FRAME)
