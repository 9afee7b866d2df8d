#include "modules.hpp"

namespace ovalis {

void define_column_summaries(py::module_& m) { (void)m; }

}  // namespace ovalis
