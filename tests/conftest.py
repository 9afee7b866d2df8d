import sys

import pytest

import vro_testing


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
