// Define Initial Condition: the state a run has reached becomes the initial condition, in the
// Model and in the statements of the Text_model.
#pragma once

#include <string>
#include <string_view>

#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kNoDataModelText = "There is no Data_model present";
inline constexpr std::string_view kNoRunOutputsText =
    "No run has calculated the block outputs of the present Data_model";

// For every block whose first parameter is a literal: the blocks of the initial-condition
// types take their output as parameter 1 (a GEN block with a literal second parameter also its
// time to go, first real scratch value less the time, as parameter 2); DEV the time to its next
// event, not below 0; DIF its input; PDC y - p2 u / p3, PDZ (u p3 - y) / p4 + u, PIC y - p2 u
// and PIZ y - (p3 + p4) u, with u its input and y its output. Each value is written into the
// Model and, as format_value gives it without blanks, over the number of the block's statement
// in text (for the statements text holds); a value that is not finite (a division by 0) is
// left out. Refuses with Status::ModelCheck and kNoDataModelText when no model is compiled and
// kNoRunOutputsText when no run has calculated its outputs; Status::OutOfMemory. The checks of
// the document (kNoOpenDocumentText, kNotCompiledText of optim/transfer.h) are the caller's.
Status define_initial_condition(Workspace& ws, std::string& text);

} // namespace kiv
