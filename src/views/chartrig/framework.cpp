#include "chartrig.hpp"

namespace chartrig {

void define_framework(py::module_& m) { (void)m; }

}  // namespace chartrig
