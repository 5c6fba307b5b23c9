// Function generators on tables (being written).
#include "blocks/categories.h"

namespace kiv {

void evaluate_tables(EvalContext& c) {
    (void)c;
}
int init_tables(Workspace& ws, int block, int pass, bool fresh) {
    (void)ws, (void)block, (void)pass, (void)fresh;
    return 0;
}

} // namespace kiv
