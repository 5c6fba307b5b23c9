// Where a sampled signal crosses zero: the step estimate the state-event block hands the run
// driver when a step overshoots the crossing.
#pragma once

namespace kiv {

// The time from the sample x1 (taken at the start of the current step) until the signal reaches
// zero, from x2 taken h_prev before x1 and x0 taken h after it: the root of the parabola through
// x1 and x0 whose slope at x1 is the backward difference, else the straight line through x1 and
// x0. Never negative.
float CrossingTime(float h_prev, float h, float x2, float x1, float x0);

} // namespace kiv
