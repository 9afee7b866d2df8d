#include "modules.hpp"

namespace ovalis {

void bind_imports_and_constants(py::module_& m) { (void)m; }

}  // namespace ovalis
