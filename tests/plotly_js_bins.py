"""plotly.js's binning of a histogram trace, emulated in Python: the bars
that plotly.js 3 and 4 draw of a trace with xbins {start, end, size}, and
the rows each holds (its histogram `calc`, `Lib.increment` and `Lib.findBin`).
tests/browser/test_browser_histogram_bins.py checks it against plotly.js in
Chromium."""
import math
from decimal import ROUND_HALF_UP, Decimal

import numpy as np


def js_string(number):
    """String(number) in JavaScript: the shortest digits that read back as
    the number (those of Python's repr), in fixed notation from 1e-6 up to
    below 1e21, otherwise as d.ddde+n."""
    if number != number:
        return "NaN"
    if math.isinf(number):
        return "Infinity" if number > 0 else "-Infinity"
    if number == 0:
        return "0"
    _, digits, exponent = Decimal(repr(abs(number))).normalize().as_tuple()
    digits = "".join(map(str, digits))
    k, n = len(digits), len(digits) + exponent  # n: where the point goes
    if k <= n <= 21:
        text = digits + "0" * (n - k)
    elif 0 < n <= 21:
        text = f"{digits[:n]}.{digits[n:]}"
    elif -6 < n <= 0:
        text = "0." + "0" * -n + digits
    else:
        text = digits[0] + (f".{digits[1:]}" if k > 1 else "") + f"e{n - 1:+d}"
    return ("-" if number < 0 else "") + text


def js_increment(edge, size):
    """plotly.js's Lib.increment, which steps a histogram's bin edges: for a
    size below 1 it adds in units of the size, (edge/size + 1) * size
    computed as (s*edge + s*size)/s with s = 1/size; a sum whose digits run
    longer than those of the edge and the size together (more than 16
    characters) it takes for a rounding error and rounds to 12 significant
    digits (toPrecision(12), ties away from zero), unless that rounding is
    written with an exponent e+ (12 digits before the point or more)."""
    if not size:
        return edge
    scale = 1 / abs(size)
    following = (scale * edge + scale * size) / scale if scale > 1 else edge + size
    length = len(js_string(following))
    if length > 16 and length >= len(js_string(edge)) + len(js_string(size)):
        exact = Decimal(following)
        rounded = exact.quantize(Decimal(1).scaleb(exact.adjusted() - 11), rounding=ROUND_HALF_UP)
        if rounded.adjusted() < 12:
            following = float(rounded)
    return following


def plotly_js_bars(x, start, end, size):
    """The bars plotly.js draws of a histogram trace with xbins {start, end,
    size} (its histogram `calc`): bin edges stepped from `start` with
    `js_increment`, one bin added while its left edge lies below
    end + (start - increment(start)) / 1e6, none after an edge that the step
    does not move; a value goes to bin floor((v - start) / size + 1e-9)
    (half-open bins, with plotly.js's allowance for rounding) and is dropped
    when that bin does not exist. Returns the edges and the counts."""
    start, end, size = float(start), float(end), float(size)
    stop = end + (start - js_increment(start, size)) / 1e6
    edges, edge = [], start
    while edge < stop and len(edges) < 1e6:
        following = js_increment(edge, size)
        edges.append(edge)
        if following <= edge:
            break
        edge = following
    edges.append(edge)
    counts = [0] * (len(edges) - 1)
    for value in np.asarray(x, dtype=float):
        position = (value - start) / size + 1e-9
        if not math.isfinite(position):
            continue
        index = math.floor(position)
        if 0 <= index < len(counts):
            counts[index] += 1
    return edges, counts
