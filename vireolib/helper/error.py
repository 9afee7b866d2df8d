class VireolibError(Exception):
    """An error meant for the user; its message may hold HTML."""
