// Block files, converters and user blocks: the category's dispatch and the converters.
#include "blocks/categories.h"
#include "blocks/io_blocks.h"
#include "model/signal.h"
#include "host/host.h"
#include "workspace/workspace.h"

namespace kiv {

void evaluate_io(EvalContext& c) {
    switch (c.block->type) {
    case kAdc:
        // No A/D converter answers, so the value read is 0.
        if (is_on(c.u[0])) {
            c.y() = 0.0f * c.p[1] + c.p[2];
            c.ws.message_buffer += "A/D converters are not supported in this version of KIV/c\n";
        }
        break;
    case kDac:
        if (is_on(c.u[0]))
            c.ws.message_buffer += "D/A converters are not supported in this version of KIV/c\n";
        break;
    case kDai:
        evaluate_dai(c);
        break;
    case kDao:
        evaluate_dao(c);
        break;
    case kUsr:
        evaluate_usr(c);
        break;
    case kDemux:
        evaluate_demux(c);
        break;
    default:
        break;
    }
}

int init_io(Workspace& ws, int block, int pass, bool fresh) {
    IoState& io = ws.io;
    const size_t count = ws.model.blocks.size();
    if (io.file_slot.size() < count) io.file_slot.resize(count, -1);
    if (io.user_slot.size() < count) io.user_slot.resize(count, -1);
    switch (ws.model.blocks[size_t(block)].type) {
    case kDai:
    case kDao:
        return bind_data_file(ws, block, fresh);
    case kUsr:
        return bind_user_block(ws, block, pass, fresh);
    case kDemux:
        return pass == 2 ? check_demux(ws, block) : 0;
    default:
        return 0;
    }
}

// Nothing of a single record changes in an attempt that a rollback must undo: the data files
// move back through step_state_files.
void step_state_io(BlockRecord& block, StepStateOp op) {
    (void)block, (void)op;
}

int end_run_io(Workspace& ws) {
    const int status = close_data_files(ws);
    end_user_blocks(ws);
    return status;
}

IoState::~IoState() {
    if (host == nullptr) return;
    for (const UserLibrary& library : libraries) host->free_library(library.handle);
}

} // namespace kiv
