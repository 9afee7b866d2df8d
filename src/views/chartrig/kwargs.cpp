#include "chartrig.hpp"

namespace chartrig {

void define_kwarg_configs(py::module_& m) { (void)m; }

}  // namespace chartrig
