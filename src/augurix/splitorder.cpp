// The answer of scikit-learn's one-hot decision tree for a text it has not
// seen in training, without fitting the tree (see augurix/_score.py).
//
// Such a tree splits the rows of one value off at a time; rows of an unseen
// text (all one-hot columns 0) follow the rest, node after node, to the
// chain's last leaf. At every node the tree takes the split of the largest
// proxy of the impurity decrease, computed here as the tree computes it. Of
// equally good splits it keeps the first its splitter visits: the splitter
// draws the columns not yet known to be constant one by one (Fisher-Yates,
// with its own xorshift generator seeded from the tree's random_state), and
// this replays the draws exactly, so ties break as in the fitted tree.
// Against fractional numbers, splits that are equally good can differ in
// the last bits of their proxies, rounded in the tree's order of rows; the
// fitted tree lets that rounding decide, so that the same target in another
// unit (tenths, thirds) takes another split. Here proxies that differ by no
// more than such rounding count as equal (kTie): the first visited is taken,
// in any unit (see unseen_number).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numpy_api.hpp"

namespace py = pybind11;

namespace {

class SplitOrder {
 public:
  // n_features: the one-hot columns; state: the splitter's generator state
  // (random_state.randint(0, 2**31 - 1)); present: the columns with rows in
  // the root node (the training rows), the others are constant there.
  SplitOrder(std::int64_t n_features, std::uint32_t state, const std::vector<std::int64_t>& present)
      : features_(n_features), present_(n_features, 0), candidate_(n_features, 0), entry_(n_features),
        inverse_(n_features + 1), state_(state) {
    for (std::int64_t i = 0; i < n_features; ++i) features_[i] = i;
    for (std::int64_t w = 1; w <= n_features; ++w) inverse_[w] = ~std::uint64_t(0) / std::uint64_t(w) + 1;
    for (std::int64_t column : present) present_.at(column) = 1;
  }

  // Draws the features of the next node of the chain, where the present
  // columns that have not been split off have rows (at least two of them).
  // `proxy[i]` is the tree's proxy of splitting off the column `columns[i]`
  // (-inf for entries split off before): returns the entry the tree takes,
  // the largest proxy, of equal ones the column it visits first. That
  // column is split off.
  std::size_t split_best(const std::vector<double>& proxy, const std::vector<std::int64_t>& columns) {
    double best = -std::numeric_limits<double>::infinity();
    for (double p : proxy) best = p > best ? p : best;
    if (!(best > -std::numeric_limits<double>::infinity())) throw std::invalid_argument("no split to take");
    for (std::size_t i = 0; i < proxy.size(); ++i) {
      if (proxy[i] == best) {
        candidate_.at(columns[i]) = 1;
        entry_[columns[i]] = i;
      }
    }
    std::int64_t first = -1;
    visit([&](std::int64_t feature) {
      if (first < 0 && candidate_[feature]) first = feature;
    });
    for (std::size_t i = 0; i < proxy.size(); ++i) {
      if (proxy[i] == best) candidate_[columns[i]] = 0;
    }
    if (first < 0) throw std::invalid_argument("the candidates have no rows in this node");
    split_off(first);
    return entry_[first];
  }

  // One node's draws: calls `seen(column)` for every column with rows in
  // the node, in the order the splitter visits them.
  template <class Seen>
  void visit(Seen&& seen) {
    const std::int64_t n_features = static_cast<std::int64_t>(features_.size());
    const std::int64_t known = known_;  // constant in an ancestor: drawn, never visited
    std::int64_t f_i = n_features, n_found = 0, n_drawn = 0, n_total = known;
    // every draw takes one feature out of the range the next is drawn from
    // (f_i - n_found - n_drawn), so its width is known ahead: the remainders
    // need not wait for the previous draw's outcome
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
      seen(feature);
    }
    known_ = n_total;
  }

  // The column's rows leave the node (the split's other child).
  void split_off(std::int64_t column) { present_.at(column) = 0; }

 private:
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
  std::vector<std::size_t> entry_;  // per candidate column: its entry
  std::vector<std::uint64_t> inverse_;  // per width w: 2**64 / w rounded up
  std::int64_t known_ = 0;
  std::uint32_t state_;
};

// scikit-learn's trees take a node whose impurity is at most this as pure
constexpr double kPure = std::numeric_limits<double>::epsilon();

// Splits of a number target whose proxies differ by at most this part of
// the node's sum of squared targets are equally good. The proxies of equally
// good splits differ by the rounding of the target's numbers (a target in
// tenths, or divided by 3) and of their sums, at most about 2 * rows *
// epsilon of that sum (below 2e-12 at the 3,750 rows a 5,000-row sample
// trains on); where the tree would let that rounding decide, a target in
// another unit would score otherwise.
constexpr double kTie = 1e-10;

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

std::vector<double> doubles(const Doubles& array) { return {array.data(), array.data() + array.size()}; }
std::vector<std::int64_t> ints(const Ints& array) { return {array.data(), array.data() + array.size()}; }

// A number target (squared error). `groups`: per training row, in the
// tree's order of rows, the entry of its value (its one-hot column
// `columns[entry]`); `target`: per row. Returns the value of the last leaf.
//
// The tree's sums of fractional numbers are rounded in its order of the
// node's rows, which can decide between splits that are equally good: this
// keeps that order as its sparse splitter does. Visiting a column moves the
// column's rows to the end of the node, one swap each in increasing row
// order (the sort of their equal values that follows moves nothing); the
// split moves the rows of the column taken there again, and the rest, the
// node's first rows, is the next node of the chain.
double unseen_number(std::int64_t n_features, std::uint32_t state, const Ints& columns_, const Ints& groups_,
                     const Doubles& target_) {
  const std::vector<std::int64_t> columns = ints(columns_), groups = ints(groups_);
  const std::vector<double> y = doubles(target_);
  const std::size_t n_values = columns.size();
  const std::int64_t n = static_cast<std::int64_t>(groups.size());
  if (static_cast<std::int64_t>(y.size()) != n || n == 0) throw std::invalid_argument("one target per row");
  // the rows of each value, in increasing order
  std::vector<std::int64_t> first_row(n_values + 1, 0), rows(n);
  for (std::int64_t g : groups) ++first_row.at(g + 1);
  for (std::size_t v = 0; v < n_values; ++v) first_row[v + 1] += first_row[v];
  std::vector<std::int64_t> fill(first_row.begin(), first_row.end() - 1);
  for (std::int64_t r = 0; r < n; ++r) rows[fill[groups[r]]++] = r;
  std::vector<std::int64_t> entry_of(n_features, -1);
  for (std::size_t v = 0; v < n_values; ++v) entry_of.at(columns[v]) = static_cast<std::int64_t>(v);

  std::vector<double> value_target(n);  // per value, the targets of its rows in increasing order
  for (std::int64_t k = 0; k < n; ++k) value_target[k] = y[rows[k]];

  // the node's rows, their targets in the same order, and where each row is
  std::vector<std::int64_t> samples(n), position(n);
  std::vector<double> node_target(y);
  for (std::int64_t r = 0; r < n; ++r) samples[r] = position[r] = r;
  // the splitter's extraction of a column's rows: to the end of the node
  auto extract = [&](std::int64_t v, std::int64_t end) {
    for (std::int64_t k = first_row[v]; k < first_row[v + 1]; ++k) {
      const std::int64_t from = position[rows[k]];
      --end;
      std::swap(samples[from], samples[end]);
      std::swap(node_target[from], node_target[end]);
      position[samples[from]] = from;
      position[samples[end]] = end;
    }
  };
  // the criterion's sum of the rest when the node's last rows are those of
  // the value `v` (they are in increasing order there): the node's sum less
  // theirs, from the last row on
  auto rest_by_value = [&](std::int64_t v, double total) {
    for (std::int64_t k = first_row[v]; k < first_row[v + 1]; ++k) total -= value_target[k];
    return total;
  };
  // the node's sums, in its order of rows (the criterion's sum of a rest
  // of at most as many rows as the value's, from the first row on)
  auto node_sums = [&](std::int64_t end, double& total, double& squares) {
    total = squares = 0.0;
    for (std::int64_t p = 0; p < end; ++p) {
      total += node_target[p];
      squares += node_target[p] * node_target[p];
    }
  };

  SplitOrder order(n_features, state, columns);
  std::int64_t end = n;
  double total, squares;
  node_sums(end, total, squares);
  const double all = static_cast<double>(n);
  double impurity = squares / all - (total / all) * (total / all);
  std::vector<std::pair<std::int64_t, double>> visited;  // (value, proxy), in the splitter's order
  visited.reserve(n_values);
  for (std::size_t left = n_values; left > 1 && end >= 2 && impurity > kPure; --left) {
    visited.clear();
    order.visit([&](std::int64_t column) {
      const std::int64_t v = entry_of[column];
      extract(v, end);
      const std::int64_t rest = end - (first_row[v + 1] - first_row[v]);
      double sum = 0.0;
      if (rest <= end - rest) {
        for (std::int64_t p = 0; p < rest; ++p) sum += node_target[p];
      } else {
        sum = rest_by_value(v, total);
      }
      const double other = total - sum;
      visited.emplace_back(v, sum * sum / static_cast<double>(rest) + other * other / static_cast<double>(end - rest));
    });
    double best_proxy = -std::numeric_limits<double>::infinity();
    for (const auto& entry : visited) best_proxy = entry.second > best_proxy ? entry.second : best_proxy;
    // of splits equally good up to the rounding of the target's numbers,
    // the first visited
    const double tie = best_proxy - kTie * squares;
    std::int64_t best = -1;
    for (const auto& entry : visited) {
      if (entry.second >= tie) {
        best = entry.first;
        break;
      }
    }
    if (best < 0) throw std::invalid_argument("no split to take");
    order.split_off(columns[best]);
    extract(best, end);
    const std::int64_t rest = end - (first_row[best + 1] - first_row[best]);
    // the split's impurities, from the rows in their final order; the rest's
    // sums are the next node's
    double rest_total, rest_squares;
    node_sums(rest, rest_total, rest_squares);
    const double sum = rest <= end - rest ? rest_total : rest_by_value(best, total), other = total - sum;
    const double n_rest = static_cast<double>(rest), n_split = static_cast<double>(end - rest);
    const double rest_impurity = rest_squares / n_rest - (sum / n_rest) * (sum / n_rest);
    const double split_impurity = (squares - rest_squares) / n_split - (other / n_split) * (other / n_split);
    const double node = static_cast<double>(end);
    const double improvement =
        (node / all) * (impurity - (n_split / node * split_impurity) - (n_rest / node * rest_impurity));
    if (improvement + kPure < 0.0) break;  // the tree takes no split of negative improvement
    end = rest;
    impurity = rest_impurity;
    total = rest_total;
    squares = rest_squares;
  }
  return total / static_cast<double>(end);
}

// A class target (Gini impurity). The rows of each value per class as a
// CSR matrix (`indptr`, `classes`, `rows_per_class`, one row per value).
// Returns the most common class of the last leaf (the smallest of equally
// common ones). All counts are whole numbers: their sums are exact.
std::int64_t unseen_class(std::int64_t n_features, std::uint32_t state, const Ints& columns_, const Ints& indptr_,
                          const Ints& classes_, const Doubles& rows_per_class_, std::int64_t n_classes) {
  const std::vector<std::int64_t> columns = ints(columns_), indptr = ints(indptr_), classes = ints(classes_);
  const std::vector<double> data = doubles(rows_per_class_);
  const std::size_t n = columns.size();
  if (indptr.size() != n + 1 || classes.size() != data.size()) throw std::invalid_argument("a CSR matrix per value");
  std::vector<double> counts(n, 0.0), own(n, 0.0), shared(n, 0.0), totals(n_classes, 0.0), proxy(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::int64_t k = indptr[i]; k < indptr[i + 1]; ++k) {
      counts[i] += data[k];
      own[i] += data[k] * data[k];
      totals.at(classes[k]) += data[k];
    }
  }
  // per class, the values with rows of it (the transposed matrix)
  std::vector<std::int64_t> by_class_ptr(n_classes + 1, 0), by_class_value(data.size());
  std::vector<double> by_class_rows(data.size());
  for (std::int64_t klass : classes) ++by_class_ptr[klass + 1];
  for (std::int64_t c = 0; c < n_classes; ++c) by_class_ptr[c + 1] += by_class_ptr[c];
  std::vector<std::int64_t> fill(by_class_ptr.begin(), by_class_ptr.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::int64_t k = indptr[i]; k < indptr[i + 1]; ++k) {
      const std::int64_t at = fill[classes[k]]++;
      by_class_value[at] = static_cast<std::int64_t>(i);
      by_class_rows[at] = data[k];
      shared[i] += data[k] * totals[classes[k]];  // its class counts . the node's
    }
  }
  double rows = 0.0, squared_totals = 0.0;
  for (double t : totals) {
    rows += t;
    squared_totals += t * t;
  }
  std::vector<double> own_part(n);  // the split-off leaf's part of the proxy
  for (std::size_t i = 0; i < n; ++i) own_part[i] = -(counts[i] * (1.0 - own[i] / (counts[i] * counts[i])));
  std::vector<char> alive(n, 1);
  SplitOrder order(n_features, state, columns);
  const double gone = -std::numeric_limits<double>::infinity();
  for (std::size_t left = n; left > 1 && 1.0 - squared_totals / (rows * rows) > kPure; --left) {
    // the tree's proxy, -(rows * gini) of both sides, as it computes it
    for (std::size_t i = 0; i < n; ++i) {
      const double rest = rows - counts[i];
      proxy[i] = alive[i] ? own_part[i] - rest * (1.0 - (squared_totals + own[i] - 2 * shared[i]) / (rest * rest))
                          : gone;
    }
    const std::size_t best = order.split_best(proxy, columns);
    alive[best] = 0;
    rows -= counts[best];
    for (std::int64_t k = indptr[best]; k < indptr[best + 1]; ++k) {
      const std::int64_t klass = classes[k];
      const double count = data[k];
      squared_totals += count * count - 2 * count * totals[klass];
      totals[klass] -= count;
      for (std::int64_t j = by_class_ptr[klass]; j < by_class_ptr[klass + 1]; ++j) {
        shared[by_class_value[j]] -= count * by_class_rows[j];
      }
    }
  }
  std::int64_t most = 0;
  for (std::int64_t c = 1; c < n_classes; ++c) most = totals[c] > totals[most] ? c : most;
  return most;
}

}  // namespace

PYBIND11_MODULE(_splitorder, m) {
  m.doc() = "The answer of scikit-learn's one-hot decision tree for a text unseen in training.";
  vb::load_numpy_api();
  m.def("unseen_number", &unseen_number, py::arg("n_features"), py::arg("state"), py::arg("columns"),
        py::arg("groups"), py::arg("target"));
  m.def("unseen_class", &unseen_class, py::arg("n_features"), py::arg("state"), py::arg("columns"),
        py::arg("indptr"), py::arg("classes"), py::arg("rows_per_class"), py::arg("n_classes"));
}
