// What the blocks do between steps: the outputs the discrete blocks show after an accepted step,
// and the instants their events ask the next step to meet.
#pragma once

namespace kiv {

struct RunData;
struct Model;

// After the stages of an accepted step ending at t, in this order: ZZL/ZZZ, INR and TDE (only
// when a timer fired), TDV, ZDL, DEV.
void apply_step_effects(RunData& rd, float t, bool timer_fired);

// The earliest DEV event and TDV release after t and before target; target when none.
float next_block_event(const Model& model, float t, float target);

} // namespace kiv
