"""Where the user's variables live: the IPython user namespace, else __main__."""
import sys


def get_user_symbols():
    try:
        from IPython import get_ipython
    except ImportError:  # pragma: no cover - IPython is a dependency
        get_ipython = None
    shell = get_ipython() if get_ipython else None
    if shell is not None and getattr(shell, "user_ns", None) is not None:
        return shell.user_ns
    return sys.modules["__main__"].__dict__
