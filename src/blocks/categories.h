// The block equations by category. EvaluateBlocks dispatches each type code to the function of
// its category; run initialisation, the run driver and the end of a run call the hooks below.
#pragma once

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
