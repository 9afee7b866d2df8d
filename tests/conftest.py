import sys
import uuid

import pytest

import vro_testing


class _TestComm:
    """A widget's comm in the test processes, which have no kernel: the
    widget still serializes its whole state when it opens and each change
    when it is made, as in a kernel, but no message is built from it (the
    comm package's default comm builds each and drops it). Open comms are
    kept, with their handlers, until their widget closes, as a kernel's comm
    manager keeps them."""
    kernel = None
    opened = {}

    def __init__(self, target_name="", data=None, metadata=None, buffers=None, comm_id=None, **keys):
        self.comm_id = comm_id or uuid.uuid4().hex
        self.target_name = target_name
        self._msg_callback = self._close_callback = None
        _TestComm.opened[self.comm_id] = self

    def on_msg(self, callback):
        self._msg_callback = callback

    def on_close(self, callback):
        self._close_callback = callback

    def send(self, data=None, metadata=None, buffers=None):
        pass

    def close(self, data=None, metadata=None, buffers=None, deleting=False):
        _TestComm.opened.pop(self.comm_id, None)

    def handle_msg(self, msg):
        if self._msg_callback is not None:
            self._msg_callback(msg)


def pytest_configure(config):
    import comm

    comm.create_comm = _TestComm


@pytest.fixture(autouse=True)
def _widgets_of_a_test_closed():
    """The widgets a test opened are closed when it ends (a test process
    runs a thousand tests: their widgets, kept by their comms, would make
    every later garbage collection slower); those opened before it stay."""
    from ipywidgets.widgets import widget

    before = set(widget._instances)
    yield
    for model_id in [model_id for model_id in list(widget._instances) if model_id not in before]:
        opened = widget._instances.get(model_id)
        if opened is not None:
            opened.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    """`a_share` called while a test runs checks the test's `shares` mark."""
    vro_testing.RUNNING["item"] = item
    try:
        yield
    finally:
        vro_testing.RUNNING.pop("item", None)


@pytest.fixture(autouse=True)
def _fresh_options():
    """Every test starts from the documented option defaults and flags, and
    from the same user namespace: names that a test's live export bound
    there (its frames as `df`, `df_1`, ...) would otherwise rename the
    frames of the tests that run after it in the same process."""
    import vireolib._environment as env
    from vireolib import config

    config.reset_option()
    saved = dict(vars(env))
    main = sys.modules["__main__"].__dict__
    user_names = dict(main)
    yield
    config.reset_option()
    for k, v in saved.items():
        setattr(env, k, v)
    for name in [name for name in main if name not in user_names]:
        del main[name]
    main.update(user_names)
