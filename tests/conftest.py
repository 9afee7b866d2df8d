import pytest


@pytest.fixture(autouse=True)
def _fresh_options():
    """Every test starts from the documented option defaults and flags."""
    import vireolib._environment as env
    from vireolib import config

    config.reset_option()
    saved = dict(vars(env))
    yield
    config.reset_option()
    for k, v in saved.items():
        setattr(env, k, v)
