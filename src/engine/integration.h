// The seven integration methods: their stage formulas over one step, with INL clamping.
#pragma once

#include <vector>

#include "model/integration_methods.h"

namespace kiv {

struct RunData;

// The states a run advances: integrating blocks with a non-zero class, and the INL blocks among
// them, whose states are clamped after every update. Built once per run.
struct StateLists {
    std::vector<int> states;
    std::vector<int> limited;
    int contiguous = -1; // n when the states are exactly 0..n-1, which the loops then count

    void build(const RunData& rd);
};

// Runs the stages of method from the time t0 over the step h; the states start from the saved
// outputs and the derivatives of the last full evaluation. Returns the error estimate e of the
// methods 5 and 6 (0 for the others). The stages end early when a block raises the
// discontinuity flag and the attempt is not accepted anyway.
float integrate_step(RunData& rd, const StateLists& lists, IntegrationMethod method, float t0,
                     float h);

} // namespace kiv
