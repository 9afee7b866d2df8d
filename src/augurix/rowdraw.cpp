// Seeded samples of rows without replacement, the very rows that numpy's
// legacy `RandomState(seed).choice(n, size, replace=False)` draws (and so
// `DataFrame.sample(n=size, random_state=seed)`, which calls it), in its
// order, about three times as fast at 10^6 rows (benchmarks/bench_rowdraw.py).
//
// That draw is `permutation(n)[:size]`: `arange(n)` shuffled by Fisher-Yates
// from the last position down, where position i swaps with
// `random_interval(i)`: the generator's next 32-bit output masked to the
// smallest all-ones mask not below i, drawn again while it exceeds i. The
// generator is MT19937 with the state numpy itself seeded (`get_state()`:
// its 624 words and the index of the next one), so every seed numpy takes
// seeds the same way. The outputs are made 624 at a time and the shuffle
// runs on 32-bit positions, without the GIL. augurix/_sampling.py seeds the
// generator and keeps the last draw.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "numpy_api.hpp"
#include "released_gil.hpp"

namespace py = pybind11;

namespace {

constexpr int kWords = 624;
constexpr int kShift = 397;

using State = std::array<std::uint32_t, kWords>;
using Words = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>;

std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t shifted) {
  const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
  return shifted ^ (y >> 1) ^ (-(y & 1u) & 0x9908b0dfu);
}

std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

// The state's next 624 words, as numpy's mt19937_gen makes them.
void regenerate(State& s) {
  int k = 0;
  for (; k < kWords - kShift; ++k) s[k] = twist(s[k], s[k + 1], s[k + kShift]);
  for (; k < kWords - 1; ++k) s[k] = twist(s[k], s[k + 1], s[k + kShift - kWords]);
  s[kWords - 1] = twist(s[kWords - 1], s[0], s[kShift - 1]);
}

void temper_block(const State& s, int from, std::uint32_t* out) {
  for (int k = from; k < kWords; ++k) out[k] = temper(s[k]);
}

// A buffer of n 32-bit positions. Large ones ask for huge pages: the
// shuffle reads them at random, and with 4 kB pages every read of a large
// buffer misses the TLB (numpy's arrays ask for them too).
struct Positions {
  explicit Positions(std::uint32_t n) {
    constexpr std::size_t kHuge = std::size_t(1) << 21;
    const std::size_t bytes = (std::size_t(n) * sizeof(std::uint32_t) + kHuge - 1) / kHuge * kHuge;
    data = static_cast<std::uint32_t*>(std::aligned_alloc(kHuge, bytes ? bytes : kHuge));
    if (data == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(data, bytes, MADV_HUGEPAGE);
#endif
  }
  ~Positions() { std::free(data); }
  Positions(const Positions&) = delete;
  Positions& operator=(const Positions&) = delete;
  std::uint32_t* data;
};

// The first `size` positions of numpy's permutation of range(n), n < 2**32,
// from the generator state `s` whose next output is word `pos`.
void permutation_head(std::uint32_t n, std::uint32_t size, State s, int pos, std::int64_t* out) {
  Positions positions(n);
  std::uint32_t* rows = positions.data;
  for (std::uint32_t r = 0; r < n; ++r) rows[r] = r;
  // Two blocks of outputs: the one being used and the next, so that the row
  // a draw a few steps ahead will swap is fetched from memory in time.
  constexpr int kAhead = 32;
  std::array<std::uint32_t, 2 * kWords> outputs;
  if (pos == kWords) {
    regenerate(s);
    pos = 0;
  }
  temper_block(s, pos, outputs.data());
  regenerate(s);
  temper_block(s, 0, outputs.data() + kWords);
  int next = pos;
  std::uint32_t i = n > 0 ? n - 1 : 0;
  while (i >= 1) {
    // i's mask stays the same down to half of it, and the outputs at hand
    // up to the end of their block
    const std::uint32_t mask = 0xffffffffu >> __builtin_clz(i);
    const std::uint32_t half = mask >> 1;
    const int end = next < kWords ? kWords : 2 * kWords;
    for (; i > half && next < end; ++next) {
      const int ahead = next + kAhead < 2 * kWords ? next + kAhead : next + kAhead - 2 * kWords;
      const std::uint32_t later = outputs[ahead] & mask;
      __builtin_prefetch(rows + (later < i ? later : i), 1);
      const std::uint32_t value = outputs[next] & mask;
      // a value above i is drawn again: swap i with itself and stay at i
      const bool accepted = value <= i;
      const std::uint32_t j = accepted ? value : i;
      const std::uint32_t held = rows[i];
      rows[i] = rows[j];
      rows[j] = held;
      i -= accepted;
    }
    // a block used up: it takes the block after the other one
    if (next == kWords) {
      regenerate(s);
      temper_block(s, 0, outputs.data());
    } else if (next == 2 * kWords) {
      regenerate(s);
      temper_block(s, 0, outputs.data() + kWords);
      next = 0;
    }
  }
  for (std::uint32_t r = 0; r < size; ++r) out[r] = rows[r];
}

// `permutation_head` for the generator state of `get_state()` (key, pos).
py::array_t<std::int64_t> draw(std::uint64_t n, std::uint64_t size, Words key, int pos) {
  if (n > 0xffffffffull || size > n) throw py::value_error("needs size <= n < 2**32");
  if (key.ndim() != 1 || key.shape(0) != kWords || pos < 0 || pos > kWords)
    throw py::value_error("needs an MT19937 state: 624 words and the index of the next one");
  State state;
  const std::uint32_t* words = key.data();
  for (int k = 0; k < kWords; ++k) state[k] = words[k];
  py::array_t<std::int64_t> positions(static_cast<py::ssize_t>(size));
  std::int64_t* out = positions.mutable_data();
  {
    vb::ReleasedGil unlocked;  // (never back into a finalised interpreter)
    permutation_head(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(size), state, pos, out);
  }
  return positions;
}

}  // namespace

PYBIND11_MODULE(_rowdraw, m) {
  m.doc() = "Seeded samples of rows without replacement, as numpy's legacy RandomState draws them.";
  vb::load_numpy_api();
  m.def("draw", &draw, py::arg("n"), py::arg("size"), py::arg("key"), py::arg("pos"),
        "The positions numpy's choice(n, size, replace=False) draws from an MT19937 state of "
        "RandomState.get_state(): its key and pos.");
}
