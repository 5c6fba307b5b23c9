// Run initialisation: turning a compiled Model into a runnable state before the first step.
#pragma once

#include <vector>

#include "model/model.h"

namespace kiv {

class Workspace;

// Fresh-run initialisation in its fixed order; returns the status (0 = ready). Problems are
// listed in workspace.messages.
int InitFreshRun(Workspace& ws);

// Every DAO block must write a file of its own: a name that cannot be formed or that another
// DAI or DAO block uses gives -7.
int check_output_files(Workspace& ws);

// The per-block initialiser: pass 0, 1 or 2; fresh = false binds files, tables and timers only.
int InitBlock(Workspace& ws, int block, int pass, bool fresh);

// The legal-value check of the block parameters over the whole evaluation order (-9).
int CheckParameters(Workspace& ws);

// Gives a TDE or TDV block a history buffer of size floats (new cells take its y(0)).
int AllocBlockStorage(Workspace& ws, int block, int size);

// Replaces references to constant blocks by their values and folds constant sub-expressions.
void fold_constant_inputs(Workspace& ws);

// The current value of parameter k (from 0) of a block.
float parameter_value(const BlockRecord& block, int k);

// One initialiser pass over the evaluation order; it stops at the first block that fails. A block
// marked in restored (by Continue) is bound but keeps its state.
int run_init_pass(Workspace& ws, int pass, const std::vector<char>* restored = nullptr);

// Evaluates the constant section in one phase (parameters, then initial) and returns to Step.
void evaluate_constant_section(Workspace& ws, int phase);

// In the Table output mode, empties the assigned memories for a new run.
void prepare_output(Workspace& ws);

} // namespace kiv
