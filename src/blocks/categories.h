// The block equations by category. EvaluateBlocks dispatches each type code to the function of
// its category; run initialisation, the run driver and the end of a run call the hooks below.
#pragma once

#include <cstdint>

#include "blocks/evaluate.h"

namespace kiv {

struct RunData;

enum class StepStateOp { Save, Restore };

enum class Category { Continuous, Discrete, Nonlinear, Tables, Physical, Io };

// The category whose file holds a type's equation (continuous and arithmetic types, CON, PAR,
// VAR, VRS and _time count as Continuous).
Category category_of(BlockTypeCode type);

// Saves or restores the discrete state of one block around a variable-step attempt.
void step_state(BlockRecord& block, StepStateOp op);

// Variable-step attempts: Save records the position of every open data file (in the block's
// first real scratch cell) before an attempt; Restore moves the files back there when the
// attempt is rejected, so no DAI line is skipped and no DAO line written twice. Returns the
// status (0, or -8 when a position cannot be read or set).
Status step_state_files(RunData& rd, StepStateOp op);

// Discrete, logical and control blocks: PDZ, PIZ, SPL, TIM, VRZ, ZDL, ZZL, ZZZ, COUNT, FFL, RLT,
// STE, STOP, TRG.
void evaluate_discrete(EvalContext& c);
Status init_discrete(RunData& rd, int block, int pass, bool fresh);
void step_state_discrete(BlockRecord& block, StepStateOp op);

// Nonlinear and auxiliary blocks: BNG, DSP, HYS, LIM, MON, QUANT, DPP, DPV, GEN, MAXR, MINR,
// NOI, RELAY, SELEC.
void evaluate_nonlinear(EvalContext& c);
Status init_nonlinear(RunData& rd, int block, int pass, bool fresh);
void step_state_nonlinear(BlockRecord& block, StepStateOp op);

// The equations the compiled walk shares with the category files.

// GEN at time t with parameters p (delay p[1], amplitude p[3], period p[4], offset p[5]): y
// keeps its value before the delay; start is where the current period began.
void generate_wave(float t, const float* p, std::int16_t wave, float& start, float& y);

// LIM: the input times the gain, kept within [low, high].
inline float limit_value(float u, float low, float high, float gain) {
    float v = gain * u;
    if (v < low) v = low;
    if (v > high) v = high;
    return v;
}

// PIZ on a hit of its timer: the sum takes u * ki, the output u * kp plus the sum.
inline void sampled_pi(float u, float kp, float ki, float& sum, float& y) {
    sum = sum + u * ki;
    y = u * kp + sum;
}

// PDZ on a hit of its timer: u * kp plus kd times the change since the last hit.
inline void sampled_pd(float u, float kp, float kd, float& last, float& y) {
    y = u * kp + (u - last) * kd;
    last = u;
}

// ZZL on a hit of its timer: the sample kept within [low, high], the lower limit winning.
inline float sampled_limit(float u, float low, float high) {
    float v = u >= high ? high : u;
    if (v <= low) v = low;
    return v;
}

// Every block type through its category's equation, as the general walk evaluates it.
void evaluate_block(EvalContext& c);

// A block whose output leaves the debug bounds stops the run after this evaluation.
void check_debug_bounds(RunData& rd, const BlockRecord& block);

// Function generators on tables: FNG, FNG2.
void evaluate_tables(EvalContext& c);
Status init_tables(RunData& rd, int block, int pass, bool fresh);

// Bond-graph, electrical, discrete-event and algebraic-loop blocks: -GY-, -TF-, --C, --G, --I,
// --R, S--, MAG, MOT, PFM, PWM, THY, DEV, DEVX, QUEUE, SERV, ALB, ALS, _abp, _asp.
void evaluate_physical(EvalContext& c);
Status init_physical(RunData& rd, int block, int pass, bool fresh);
void step_state_physical(BlockRecord& block, StepStateOp op);

// Block files, converters and user blocks: ADC, DAC, DAI, DAO, USR, DEMUX.
void evaluate_io(EvalContext& c);
Status init_io(RunData& rd, int block, int pass, bool fresh);
void step_state_io(BlockRecord& block, StepStateOp op);
// End of a run: data files record their position and close; user blocks get their end call.
Status end_run_io(RunData& rd);
// Releases every user-block library ("Clear USR blocks" and model reset).
void clear_user_blocks(RunData& rd);

} // namespace kiv
