import collections
import json
import os
import re
import sys
from pathlib import Path

import pytest

import vro_testing


def pytest_configure(config):
    """A widget in the test processes opens its comm without serializing its
    state (`vro_testing.open_widgets_where_no_one_listens`)."""
    import weakref

    from ipywidgets.widgets import widget

    vro_testing.open_widgets_where_no_one_listens()

    # The names of a widget's synced traits are those of its class: each class
    # lists them once here, not each of the thousands of widgets a test
    # process makes (listing a class's traits took a tenth of its time).
    list_sync_names = widget.Widget._trait_default_generators["keys"]
    sync_names = weakref.WeakKeyDictionary()  # (a class made for one widget, by add_traits, goes with it)

    def keys_of_the_class(self):
        names = sync_names.get(type(self))
        if names is None:
            names = sync_names[type(self)] = list_sync_names(self)
        return list(names)

    widget.Widget._trait_default_generators["keys"] = keys_of_the_class  # the classes made from now on
    classes = [widget.Widget]
    while classes:  # and those made already
        cls = classes.pop()
        classes.extend(cls.__subclasses__())
        defaults = cls.__dict__.get("_all_trait_default_generators", {})
        if defaults.get("keys") is list_sync_names:
            defaults["keys"] = keys_of_the_class


@pytest.fixture(autouse=True)
def _widgets_of_a_test_let_go():
    """ipywidgets' registry of open widgets, and the comm manager that holds
    their comms, let go of the widgets a test opened when it ends: a test
    process runs a thousand tests, and their widgets, all held there, made
    every later garbage collection slower. They are not closed: a widget
    the product keeps for later (a cached part of a form) stays whole, and
    lives on as long as the product holds it."""
    import comm
    from ipywidgets.widgets import widget

    before = set(widget._instances)
    yield
    manager = comm.get_comm_manager()
    for model_id in [model_id for model_id in list(widget._instances) if model_id not in before]:
        opened = widget._instances.pop(model_id, None)
        if opened is not None and opened.comm is not None:
            manager.comms.pop(opened.comm.comm_id, None)
            opened.comm._closed = True  # (its close, later, has nothing more to undo)


def pytest_collection_finish(session):
    """What the test process has made by now (the modules it imported, the
    tables of cases it collected) lives until it ends: the collector's full
    passes leave it out from now on (they went through all of it, some
    tenths of a second each, a tenth of a test process's time)."""
    import gc

    gc.collect()
    gc.freeze()


def pytest_collection_modifyitems(config, items):
    """A test marked `shares("cases")` runs a share of its collected cases:
    the floor and the newest each run the cases whose node id hashes to
    their share (`vro_testing.share_of`), so that they agree on every case
    whatever each collects; all of them in the long tests. Every table of
    cases outside the browser tests is marked so, unless it takes its share
    itself (`a_share`, marked `shares`). A case marked `each_environment`
    (its expected result differs between them) runs in both.
    The test command (tools/test.sh) has each run write the cases it
    collected and kept to VIREOLIB_SHARES_RECORD, and hands the newest the
    floor's records (VIREOLIB_OTHER_SHARES, separated by os.pathsep): a case
    that the floor did not collect runs in the newest, whatever its share;
    VIREOLIB_RUN_CASES names a file of node ids to run alone (the cases that
    only the floor collects and left to the newest: the test command runs
    them in the floor at the end)."""
    browser_tests = Path(__file__).resolve().parent / "browser"
    tables = collections.Counter(
        (item.path, item.originalname) for item in items
        if hasattr(item, "callspec") and item.get_closest_marker("shares") is None
        and browser_tests not in item.path.parents)
    for item in items:
        if tables[item.path, item.originalname] > 1:
            item.add_marker(pytest.mark.shares("cases"))
    elsewhere = set()
    for record in filter(None, os.environ.get("VIREOLIB_OTHER_SHARES", "").split(os.pathsep)):
        elsewhere.update(json.loads(Path(record).read_text())["collected"])
    only = os.environ.get("VIREOLIB_RUN_CASES")
    only = set(Path(only).read_text().splitlines()) if only else None
    collected, in_both, positional, kept, left = [], [], [], [], []
    for item in items:
        mark = item.get_closest_marker("shares")
        if mark is None or mark.args != ("cases",):
            (kept if only is None or item.nodeid in only else left).append(item)
            continue
        collected.append(item.nodeid)
        names = "|".join(map(re.escape, item.callspec.params))
        if any(re.fullmatch(rf"(?:{names})\d+", part)
               for entry in getattr(item.callspec, "_idlist", ()) for part in entry.split("-")):
            positional.append(item.nodeid)  # (pytest's id of a value it cannot name: its position)
        both = item.get_closest_marker("each_environment") is not None
        if both:
            in_both.append(item.nodeid)
        if only is not None:
            runs = item.nodeid in only
        else:
            runs = (vro_testing.LONG_TESTS or both or vro_testing.share_of(item.nodeid) == vro_testing.SHARE
                    or bool(elsewhere) and item.nodeid not in elsewhere)
        (kept if runs else left).append(item)
    record = os.environ.get("VIREOLIB_SHARES_RECORD")
    if record:
        # (each process of a run collects the same: the last one's stays)
        written = f"{record}.{os.getpid()}"
        Path(written).write_text(json.dumps({
            "collected": collected, "each_environment": in_both, "positional": positional,
            "kept": sorted(set(collected).intersection(item.nodeid for item in kept))}))
        os.replace(written, record)
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = kept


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


@pytest.fixture(scope="module")
def kernel(tmp_path_factory):
    """A real IPython kernel (this interpreter, this vireolib) and its client,
    shared by a module's tests."""
    with vro_testing.real_kernel(tmp_path_factory.mktemp("kernel")) as client:
        yield client
