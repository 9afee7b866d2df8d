// The order in which scikit-learn's best splitter visits the features of a
// one-hot encoded text column, node after node along the chain of splits
// that rows of an unseen text follow (see augurix/_score.py).
//
// At every node the splitter draws the features not yet known to be
// constant one by one (Fisher-Yates, with its own xorshift generator seeded
// from the tree's random_state) and keeps the first of equally good splits.
// Which of two equally good one-value splits the tree takes therefore
// depends on that order; this replays the draws exactly, so the caller can
// break such ties as the fitted tree does.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace py = pybind11;

namespace {

class SplitOrder {
 public:
  // n_features: the one-hot columns; state: the splitter's generator state
  // (random_state.randint(0, 2**31 - 1)); present: the columns with rows in
  // the root node (the training rows), the others are constant there.
  SplitOrder(std::int64_t n_features, std::uint32_t state, py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> present)
      : features_(n_features), present_(n_features, 0), candidate_(n_features, 0), entry_(n_features),
        inverse_(n_features + 1), state_(state) {
    for (std::int64_t i = 0; i < n_features; ++i) features_[i] = i;
    for (std::int64_t w = 1; w <= n_features; ++w) inverse_[w] = ~std::uint64_t(0) / std::uint64_t(w) + 1;
    auto p = present.unchecked<1>();
    for (py::ssize_t i = 0; i < p.shape(0); ++i) present_.at(p(i)) = 1;
  }

  // Draws the features of the next node of the chain, where the present
  // columns that have not been split off have rows (at least two of them).
  // `proxy` holds the tree's proxy of the split off of each entry's column
  // `columns` (-inf for entries split off before): returns the entry the
  // tree takes, the largest proxy, of equal ones the column it visits
  // first. That column is split off.
  py::ssize_t split_best(py::array_t<double, py::array::c_style | py::array::forcecast> proxy,
                         py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> columns) {
    auto p = proxy.unchecked<1>();
    auto c = columns.unchecked<1>();
    if (p.shape(0) != c.shape(0)) throw std::invalid_argument("one column per proxy");
    double best = -std::numeric_limits<double>::infinity();
    for (py::ssize_t i = 0; i < p.shape(0); ++i) best = p(i) > best ? p(i) : best;
    if (!(best > -std::numeric_limits<double>::infinity())) throw std::invalid_argument("no split to take");
    for (py::ssize_t i = 0; i < p.shape(0); ++i) {
      if (p(i) == best) {
        candidate_.at(c(i)) = 1;
        entry_[c(i)] = i;
      }
    }
    const std::int64_t first = visit();
    for (py::ssize_t i = 0; i < p.shape(0); ++i) {
      if (p(i) == best) candidate_[c(i)] = 0;
    }
    return entry_[first];
  }

 private:
  // One node's draws; splits off and returns the first candidate visited.
  std::int64_t visit() {
    const std::int64_t n_features = static_cast<std::int64_t>(features_.size());
    const std::int64_t known = known_;  // constant in an ancestor: drawn, never visited
    std::int64_t f_i = n_features, n_found = 0, n_drawn = 0, n_total = known, first = -1;
    // every draw takes one feature out of the range the next is drawn from
    // (f_i - n_found - n_drawn), so its width is known ahead: 32-bit
    // divisions that need not wait for the previous draw's outcome
    for (std::uint32_t width = static_cast<std::uint32_t>(n_features); f_i > n_total; --width) {
      std::int64_t f_j = n_drawn + static_cast<std::int64_t>(remainder(draw(), width));
      if (f_j < known) {
        // the splitter swaps it among the known constants, whose order it
        // restores after the node: nothing to keep
        ++n_drawn;
        continue;
      }
      f_j += n_found;
      const std::int64_t feature = features_[f_j];
      if (!present_[feature]) {  // constant in this node
        std::swap(features_[f_j], features_[n_total]);
        ++n_found;
        ++n_total;
        continue;
      }
      --f_i;
      std::swap(features_[f_i], features_[f_j]);
      if (first < 0 && candidate_[feature]) first = feature;
    }
    known_ = n_total;
    if (first < 0) throw std::invalid_argument("the candidates have no rows in this node");
    present_[first] = 0;
    return first;
  }

  // x % width without a division (Lemire, Kaser and Kurz 2019: exact for
  // 32-bit operands); the widths are the same at every node
  std::uint32_t remainder(std::uint32_t x, std::uint32_t width) const {
    const std::uint64_t low = inverse_[width] * x;
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * width) >> 64);
  }

  // scikit-learn's our_rand_r: 32-bit xorshift, an output below 2**31
  std::uint32_t draw() {
    if (state_ == 0) state_ = 1;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ & 0x7FFFFFFFu;
  }

  std::vector<std::int64_t> features_;
  std::vector<char> present_, candidate_;
  std::vector<py::ssize_t> entry_;  // per candidate column: its entry
  std::vector<std::uint64_t> inverse_;  // per width w: 2**64 / w rounded up
  std::int64_t known_ = 0;
  std::uint32_t state_;
};

}  // namespace

PYBIND11_MODULE(_splitorder, m) {
  m.doc() = "The feature order of scikit-learn's best splitter along a chain of one-value splits.";
  py::class_<SplitOrder>(m, "SplitOrder")
      .def(py::init<std::int64_t, std::uint32_t, py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>>(),
           py::arg("n_features"), py::arg("state"), py::arg("present"))
      .def("split_best", &SplitOrder::split_best, py::arg("proxy"), py::arg("columns"));
}
