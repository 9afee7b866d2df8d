#include "modules.hpp"

namespace ovalis {

void define_classification(py::module_& m) { (void)m; }

}  // namespace ovalis
