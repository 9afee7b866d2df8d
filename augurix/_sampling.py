"""Seeded samples of rows without replacement: the very rows that numpy's
legacy `RandomState(seed).choice(n, size, replace=False)` draws (and so
`DataFrame.sample(n=size, random_state=seed)`, which calls it), in its order.
For 0 <= size <= n < 2**32 the compiled `augurix._rowdraw.draw` draws them
from the generator state numpy seeded; numpy draws the others.

The positions last drawn for an integer seed are kept (rows, seed,
positions; a sample of at most KEPT_ROWS rows, 800 kB): the views of one
frame draw the same rows again (a pair's plot and its scores, the next pair
of columns), and a smaller sample of the same rows and seed is the head of a
larger one (`permutation(n)[:size]`), so it is a copy of their first
positions.

What Python does for a draw (the seeding, the kept draw) is done here, not
from inside the compiled code: a daemon thread that the interpreter ends
meanwhile (Python ends such a thread wherever it next takes the GIL) is
never ended with compiled frames that hold Python objects, which would free
them without the GIL."""
import operator

import numpy as np

from augurix._rowdraw import draw

KEPT_ROWS = 100_000

_last_draw = None


def sample_positions(n, size, seed):
    """The positions numpy's RandomState(seed).choice(n, size, replace=False)
    draws, in its order."""
    global _last_draw
    rows, count = operator.index(n), operator.index(size)
    kept = type(seed) is int and 0 <= count <= min(rows, KEPT_ROWS) and rows < 2**32
    last = _last_draw
    if kept and last is not None:
        last_rows, last_seed, positions = last
        if last_rows == rows and last_seed == seed and count <= len(positions):
            return positions[:count].copy()
    state = np.random.RandomState(seed)
    if rows >= 2**32 or not 0 <= count <= rows:
        return state.choice(n, size=size, replace=False)
    _, key, pos, *_ = state.get_state()
    positions = draw(rows, count, key, pos)
    if kept:
        _last_draw = (rows, seed, positions.copy())
    return positions
