import collections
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
    """A test marked `shares("cases")` runs every other one of its collected
    cases, as `a_share` takes them: the floor and the newest run
    complementary halves of the table (all of it in the long tests). Every
    table of cases outside the browser tests is marked so, unless it takes
    its share itself (`a_share`, marked `shares`): the two environments run
    the same tests otherwise, and between them they run every case."""
    if vro_testing.LONG_TESTS:
        return
    browser_tests = Path(__file__).resolve().parent / "browser"
    tables = collections.Counter(
        (item.path, item.originalname) for item in items
        if hasattr(item, "callspec") and item.get_closest_marker("shares") is None
        and browser_tests not in item.path.parents)
    for item in items:
        if tables[item.path, item.originalname] > 1:
            item.add_marker(pytest.mark.shares("cases"))
    counted, kept, left = {}, [], []
    for item in items:
        mark = item.get_closest_marker("shares")
        if mark is None or mark.args != ("cases",):
            kept.append(item)
            continue
        key = (item.path, item.originalname)
        index = counted[key] = counted.get(key, -1) + 1
        (kept if (index + vro_testing.SHARE) % 2 == 0 else left).append(item)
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
