#include "modules.hpp"

PYBIND11_MODULE(__modules__, m) {
    ovalis::bind_imports_and_constants(m);
    ovalis::define_scaffolding(m);
    ovalis::define_column_summaries(m);
    ovalis::define_classification(m);
    ovalis::define_bivariate_plots(m);
    ovalis::define_scores(m);
}
