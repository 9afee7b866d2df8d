#include "modules.hpp"

namespace ovalis {

void define_scores(py::module_& m) { (void)m; }

}  // namespace ovalis
