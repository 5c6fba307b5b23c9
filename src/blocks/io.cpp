// Block files, converters and user blocks (being written).
#include "blocks/categories.h"

namespace kiv {

void evaluate_io(EvalContext& c) {
    (void)c;
}
int init_io(Workspace& ws, int block, int pass, bool fresh) {
    (void)ws, (void)block, (void)pass, (void)fresh;
    return 0;
}
void step_state_io(BlockRecord& block, StepStateOp op) {
    (void)block, (void)op;
}
int end_run_io(Workspace& ws) {
    (void)ws;
    return 0;
}
void clear_user_blocks(Workspace& ws) {
    (void)ws;
}

} // namespace kiv
