// The optimiser: every evaluation of the criterion is one fresh run of the model with trial
// values written into the variables; the log of the evaluations is the optimisation's output.
#pragma once

#include <string>
#include <string_view>

#include "optim/optimisation_data.h"
#include "optim/search.h"

namespace kiv {

struct RunData;

inline constexpr std::string_view kNoVariablesText =
    "No variables to optimize or Criterion not defined";
inline constexpr std::string_view kOptimisationFinishedText = "Optimization Finished";

// The criterion value of an evaluation that gave no usable run: out of bounds, cut off, failed.
inline constexpr float kFailedCriterion = 1e30f;

// What one optimisation leaves behind.
struct OptimisationResult {
    float best_value = FLT_MAX;
    OptPoint best_point{};
    bool best_found = false; // some evaluation succeeded: the variables hold the best point
    int evaluations = 0;
    bool aborted = false; // the user stopped a run of it
};

// The settings of data for its first n variables.
SearchSettings search_settings(const OptimisationData& data, int n);

// The values of a point as the log shows them: " %s" per value, 5 to a line, continuation
// lines indented by 15 blanks, the last value ended by a newline.
void append_value_lines(std::string& out, const OptPoint& x, int n);

// Runs one optimisation over the variables in use, which must be slots 0 .. n-1 (validated and
// compacted), with the criterion index set; without variables or criterion nothing happens. Writes
// the log (heading, one line per evaluation, the optimum) to the host's data output, then writes
// the best point into the variables; when no evaluation succeeded they keep their values. The
// optimisation flag is set meanwhile; a non-negative engine status ends as 0.
OptimisationResult run_optimiser(RunData& rd, const OptimisationData& data);

} // namespace kiv
