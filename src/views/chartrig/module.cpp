#include "chartrig.hpp"

PYBIND11_MODULE(chartrig, m) {
    chartrig::define_framework(m);
    chartrig::define_kwarg_configs(m);
    chartrig::define_style_configs(m);
}
