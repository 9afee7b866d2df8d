"""Process-wide switches of the package (set by tests and developers).

DEACTIVATE_ASYNC_CALLS: run guarded actions and background work directly on
    the calling thread (no timer thread, no loader, errors raise).
SHOW_RAW_EXCEPTIONS: guarded actions always show the full stack trace.
"""
DEACTIVATE_ASYNC_CALLS = False
SHOW_RAW_EXCEPTIONS = False
