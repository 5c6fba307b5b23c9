// The compiled form of a step's walks (model/walk_program.h): built once a run is initialised,
// run by EvaluateBlocks for every stage and full walk of the run.
#pragma once

#include "blocks/evaluate.h"
#include "model/expression_registers.h"

namespace kiv {

// Builds the model's program from the evaluation order and the continuous list as they stand
// after run initialisation. Anything that rebinds the model's values clears it again.
void build_walk_program(Model& model);

// Runs the records of walk from c.position up to end (positions in c.order); the same results,
// bit for bit, as evaluate_block over the same positions.
void run_walk_program(EvalContext& c, const Walk& walk, int end);

} // namespace kiv
