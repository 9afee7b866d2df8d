#include "modules.hpp"

namespace ovalis {

void define_bivariate_plots(py::module_& m) { (void)m; }

}  // namespace ovalis
