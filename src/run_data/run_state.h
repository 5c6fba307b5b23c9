// The run-time state shared by the run driver, the integration methods, run initialisation and
// the block library: clock, steps, control flags and the timers.
#pragma once

#include <cstdint>
#include <vector>

#include "model/status.h"
#include "run_data/timers.h"

namespace kiv {

// What one EvaluateBlocks call walks.
enum EvalPhase : int {
    kPhaseStep = 0,        // the non-constant order (full) or the continuous list
    kPhaseInitial = 1,     // the constant section but its parameter blocks
    kPhaseParameters = 44, // the parameter blocks of the constant section
};

// Times closer than t * kRelativeTolerance count as equal (the time tolerance of a step).
inline constexpr float kRelativeTolerance = 2e-7f;

// Run flags.
inline constexpr int kRunFresh = 1;
inline constexpr int kRunEndless = 2;
inline constexpr int kRunToFile = 4;
inline constexpr int kRunContinueMark = 16;

struct RunState {
    // Clock and step.
    float time = 0.0f;                     // t; references to the block "time" read it
    float start_time = 0.0f;               // where the current segment began
    float end_time = 0.0f;                 // where the current segment ends
    float step = 0.0f;                     // t_new - t_old of the step being taken
    float last_step = 0.0f;                // the step of the last attempt
    float previous_step = 0.0f;            // the accepted step before the current one
    float time_tolerance = 0.0f;           // t * 2e-7: closer times count as equal
    float event_time = 0.0f;               // earliest instant a block asked to be hit
    float ste_step_limit = 0.0f;           // largest next step an STE block allows
    float discontinuity_step_limit = 0.0f; // the step an STE block asks for on rejection
    float block_step = 0.0f;               // h as the blocks see it after an accepted step
    float ab2_ratio = 1.0f;                // Adams-Bashfort 2 step ratio r

    TimerTable timers;

    // Control (the status itself is the workspace's engine status).
    StopRequest stop_request = Status::Ok;
    int restart_request = 0;
    int phase = kPhaseStep;
    int full_evaluation = 1;
    int current_block = -1;
    int discontinuity = 0;
    int accept_anyway = 0;
    int crossing_step = 0; // an STE block marked the step as ending on its crossing
    int loop_active = 0;   // an algebraic loop is being solved
    int run_done = 0;      // a fresh run has evaluated its first point
    std::int32_t noise_seed = 1;
    std::int64_t accepted_steps = 0; // steps taken by the last call of the run driver
};

} // namespace kiv
