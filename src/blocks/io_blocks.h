// The pieces of the block-file and user-block categories that io.cpp puts together.
#pragma once

#include "blocks/evaluate.h"
#include "run_data/io_state.h"

namespace kiv {

// DAI and DAO: the file is opened (or kept open) in every initialisation pass.
Status bind_data_file(RunData& rd, int block, bool fresh);
void evaluate_dai(EvalContext& c);
void evaluate_dao(EvalContext& c);
// End of a run: every open file records its position and closes.
Status close_data_files(RunData& rd);

// USR and DEMUX.
Status bind_user_block(RunData& rd, int block, int pass, bool fresh);
Status check_demux(RunData& rd, int block);
void evaluate_usr(EvalContext& c);
void evaluate_demux(EvalContext& c);
// End of a run: every bound user block gets its end call, in evaluation order.
void end_user_blocks(RunData& rd);

} // namespace kiv
