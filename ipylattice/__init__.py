"""ipylattice: a notebook grid widget for pandas DataFrames that loads rows on demand."""
from ipylattice._grid import MAX_BLOCK_ROWS, LatticeGrid, PagedRows, show_grid  # noqa: F401
from ipylattice._serialize import cell_to_json  # noqa: F401

__all__ = ["LatticeGrid", "PagedRows", "show_grid", "cell_to_json", "MAX_BLOCK_ROWS"]
