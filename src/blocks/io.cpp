// Block files, converters and user blocks: the category's dispatch and the converters.
#include "blocks/categories.h"
#include "blocks/io_blocks.h"
#include "host/host.h"
#include "model/signal.h"
#include "run_data/run_data.h"

namespace kiv {

void evaluate_io(EvalContext& c) {
    switch (c.block->type) {
    case kAdc:
        // No A/D converter answers, so the value read is 0.
        if (is_on(c.u[0])) {
            c.y() = 0.0f * c.p[1] + c.p[2];
            c.rd.message_buffer += "A/D converters are not supported in this version of KIV/c\n";
        }
        break;
    case kDac:
        if (is_on(c.u[0]))
            c.rd.message_buffer += "D/A converters are not supported in this version of KIV/c\n";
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

Status init_io(RunData& rd, int block, int pass, bool fresh) {
    IoState& io = rd.io;
    const size_t count = rd.model.blocks.size();
    if (io.file_slot.size() < count) io.file_slot.resize(count, -1);
    if (io.user_slot.size() < count) io.user_slot.resize(count, -1);
    switch (rd.model.blocks[size_t(block)].type) {
    case kDai:
    case kDao:
        return bind_data_file(rd, block, fresh);
    case kUsr:
        return bind_user_block(rd, block, pass, fresh);
    case kDemux:
        return pass == 2 ? check_demux(rd, block) : Status::Ok;
    default:
        return Status::Ok;
    }
}

// Nothing of a single record changes in an attempt that a rollback must undo: the data files
// move back through step_state_files.
void step_state_io(BlockRecord& block, StepStateOp op) {
    (void)block, (void)op;
}

Status end_run_io(RunData& rd) {
    const Status status = close_data_files(rd);
    end_user_blocks(rd);
    return status;
}

IoState::~IoState() {
    if (host == nullptr) return;
    for (const UserLibrary& library : libraries) host->free_library(library.handle);
}

} // namespace kiv
