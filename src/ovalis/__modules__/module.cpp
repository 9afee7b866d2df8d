#include "modules.hpp"

PYBIND11_MODULE(__modules__, m) {
    // docstrings hold the documented text only, no generated signature line
    pybind11::options vb_doc_options;
    vb_doc_options.disable_function_signatures();
    ovalis::bind_imports_and_constants(m);
    ovalis::define_scaffolding(m);
    ovalis::define_column_summaries(m);
    ovalis::define_classification(m);
    ovalis::define_bivariate_plots(m);
    ovalis::define_scores(m);
}
