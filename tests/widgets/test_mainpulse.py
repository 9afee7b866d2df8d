"""Mainpulse: callbacks run when the browser side answers a trigger.

The browser side is simulated: what the widget sends is recorded from its
comm, and the browser's answer is delivered through the comm's message
handler, as the kernel does when the answer arrives.
"""
import threading

import ipywidgets as widgets
import ipywidgets.comm
import pytest
from ipywidgets.widgets.widget import _registry

import vireolib

import vireolib.widgets.mainpulse as mainpulse
Mainpulse = mainpulse.Mainpulse


@pytest.fixture
def pulse(monkeypatch):
    from comm.base_comm import BaseComm

    sent = []

    class RecordingComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            sent.append(data)

    # where widgets take their comms from (with an ipykernel older than 6.18 it
    # is not the comm package's create_comm)
    monkeypatch.setattr(ipywidgets.comm, "create_comm", RecordingComm)
    widget = Mainpulse()
    widget.sent = sent
    yield widget
    widget.close()


def browser_answers(widget, content=None):
    """The browser side's answer, handled as the kernel handles comm messages."""
    widget._handle_msg({"content": {"data": {"method": "custom", "content": content or {}}}, "buffers": []})


def custom_messages(widget):
    return [data["content"] for data in widget.sent if data and data.get("method") == "custom"]


def test_model_and_view_of_the_browser_side():
    version = vireolib.__widgets_version__
    traits = Mainpulse.class_traits()
    expected = {
        "_model_name": "VroMainpulseModel",
        "_view_name": "VroMainpulseView",
        "_model_module": "vireolib",
        "_view_module": "vireolib",
        "_model_module_version": version,
        "_view_module_version": version,
    }
    assert {name: traits[name].default_value for name in expected} == expected
    assert all(traits[name].metadata.get("sync") for name in expected)
    assert _registry.get("vireolib", version, "VroMainpulseModel", "vireolib", version, "VroMainpulseView") is Mainpulse
    assert issubclass(Mainpulse, widgets.Box)
    assert vireolib.widgets.Mainpulse is Mainpulse
    widget = Mainpulse(layout=widgets.Layout(width="1px"))  # arguments go to the Box
    state = widget.get_state()
    assert (state["_model_name"], state["_view_name"], widget.layout.width) == ("VroMainpulseModel", "VroMainpulseView", "1px")
    assert widget.children == ()
    widget.close()


def test_trigger_runs_callbacks_only_after_the_browser_answers(pulse):
    calls = []
    pulse.on_trigger(lambda w: calls.append(("first", w)))
    pulse.on_trigger(lambda w: calls.append(("second", w)))
    assert pulse.trigger() is None
    assert custom_messages(pulse) == [{}]
    assert calls == []  # nothing runs until the answer arrives
    browser_answers(pulse)
    assert calls == [("first", pulse), ("second", pulse)]


@pytest.mark.parametrize("content", [{}, {"anything": [1, 2]}, {"type": "displayed"}])
def test_every_answer_runs_the_callbacks_whatever_its_content(pulse, content):
    calls = []
    pulse.on_trigger(calls.append)
    browser_answers(pulse, content)  # e.g. the view saying it is displayed
    browser_answers(pulse, content)
    assert calls == [pulse, pulse]


def test_removed_callback_no_longer_runs(pulse):
    calls = []

    def first(w):
        calls.append("first")

    def second(w):
        calls.append("second")

    pulse.on_trigger(first)
    pulse.on_trigger(second)
    assert pulse.on_trigger(first, remove=True) is None
    pulse.trigger()
    browser_answers(pulse)
    assert calls == ["second"]
    pulse.on_trigger(second, remove=True)
    pulse.on_trigger(second, remove=True)  # removing twice is harmless
    browser_answers(pulse)
    assert calls == ["second"]


def test_trigger_from_a_background_thread_runs_callbacks_on_the_answering_thread(pulse):
    threads = []
    pulse.on_trigger(lambda w: threads.append(threading.current_thread()))
    worker = threading.Thread(target=pulse.trigger)
    worker.start()
    worker.join()
    assert custom_messages(pulse) == [{}] and threads == []
    browser_answers(pulse)  # the kernel handles the answer on the main thread
    assert threads == [threading.main_thread()]


def test_trigger_without_callbacks_or_view(pulse):
    pulse.trigger()
    pulse.trigger()
    assert custom_messages(pulse) == [{}, {}]
    browser_answers(pulse)  # an answer with no callback runs nothing


def test_subclass_keeps_the_echo():
    class Counting(Mainpulse):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.count = 0
            self.on_trigger(self.bump)

        def bump(self, widget):
            self.count += 1

    widget = Counting()
    browser_answers(widget)
    assert widget.count == 1
    widget.close()
