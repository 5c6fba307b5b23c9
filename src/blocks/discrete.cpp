// Block equations of one category (being written).
#include "blocks/categories.h"

namespace kiv {

void evaluate_discrete(EvalContext& c) {
    (void)c;
}
int init_discrete(Workspace& ws, int block, int pass, bool fresh) {
    (void)ws, (void)block, (void)pass, (void)fresh;
    return 0;
}
void step_state_discrete(BlockRecord& block, StepStateOp op) {
    (void)block, (void)op;
}

} // namespace kiv
