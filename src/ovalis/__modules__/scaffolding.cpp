#include "modules.hpp"

namespace ovalis {

void define_scaffolding(py::module_& m) { (void)m; }

}  // namespace ovalis
