#include "chartrig.hpp"

namespace chartrig {

void define_style_configs(py::module_& m) { (void)m; }

}  // namespace chartrig
