// Sorting: which blocks are evaluated, their kinds, the evaluation order and algebraic loops.
#pragma once

#include <vector>

#include "model/message_list.h"
#include "model/model.h"

namespace kiv {

struct SortRequest {
    bool full_optimization = true;
    bool auto_insert = true;
    float als_accuracy = 0.001f;
    float als_step = 0.01f;
    std::vector<char> assigned_to_memory; // per block; empty when no memory has a block
    std::vector<int> run_file_blocks;     // the RF trigger and variables
    bool optimisation_run = false;
    int criterion_block = -1;
};

// Sorts the model: classes, order numbers, loop reports or ALB/ALS insertion, the evaluation
// order and the continuous list. Returns the status: 0, -16 (unsorted loop) or -1.
Status sort_model(Model& model, const SortRequest& request, MessageList& messages);

// Turns every block reference of inputs and parameters into a pointer to the block's output
// (to time for the time block). Call after every sort: insertion moves the records.
void resolve_references(Model& model, const float* time);

} // namespace kiv
