// EvaluateBlocks: the single entry of the block library, and the context each block equation
// sees while it is evaluated.
#pragma once

#include "model/limits.h"
#include "model/model.h"

namespace kiv {

struct RunData;
struct RunState;

struct EvalContext {
    EvalContext(RunData& w, Model& m, RunState& r, float* d)
        : rd(w), model(m), run(r), derivative(d) {}

    RunData& rd;
    Model& model;
    RunState& run;
    float* derivative; // one slot per state; an integrating block writes dy at its own index

    int index = -1; // the block being evaluated
    BlockRecord* block = nullptr;
    // Filled for each block before its equation runs; not cleared here, because a context is
    // made for every evaluation pass.
    float u[3]; // inputs 1..3 of fixed-input types
    int input_count = 0;
    float inputs[kMaxInputs]; // every input of a variable-input type (not SELEC)
    float p[kMaxParameters];  // parameters 1..n as p[0..n-1]
    int param_count = 0;

    // The walk: order[position] is the block being evaluated; an ALS block may move position
    // back (the walk goes on at position + 1).
    const int* order = nullptr;
    int position = 0;

    float& dy() { return derivative[index]; }
    float& y() { return block->output; }
};

// Evaluates the blocks of the walk the run state's phase and full-evaluation flag select.
void EvaluateBlocks(RunData& rd);

// The value of one input: a single operand directly, anything longer through the evaluator.
float fetch_input(RunData& rd, const Postfix& input);

} // namespace kiv
