// Run initialisation: turning a compiled Model into a runnable state before the first step.
#pragma once

#include <vector>

#include "model/model.h"

#include "model/status.h"

namespace kiv {

struct RunData;

// Fresh-run initialisation in its fixed order; returns the status (0 = ready). Problems are
// listed in rd.messages.
Status InitFreshRun(RunData& rd);

// Replaces references to constant blocks by their values and folds constant sub-expressions,
// keeping the blocks it changes as compiled in model.unfolded.
void fold_constant_inputs(RunData& rd);

// Puts the folded blocks back as compiled: outside a run the Model holds what its text says, so
// a parameter changed between runs reaches every block that reads it.
void unfold_constant_inputs(Model& model);

// One initialiser pass over the evaluation order; it stops at the first block that fails. A block
// marked in restored (by Continue) is bound but keeps its state.
Status run_init_pass(RunData& rd, int pass, const std::vector<char>* restored = nullptr);

// Evaluates the constant section in one phase (parameters, then initial) and returns to Step.
void evaluate_constant_section(RunData& rd, int phase);

// In the Table output mode, empties the assigned memories for a new run.
void prepare_output(RunData& rd);

} // namespace kiv
