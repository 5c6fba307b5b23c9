// Discrete, logical and control blocks: samplers, z-domain blocks and controllers on timers,
// counters, flip-flops, real-time pacing, state events, run stops and triggers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "blocks/categories.h"
#include "blocks/crossing.h"
#include "model/signal.h"
#include "run_data/run_data.h"
#include "run_data/timers.h"

namespace kiv {

namespace {

// Whether the block's own timer (its zero-based number in i0) hit in this step.
bool hit(const EvalContext& c) {
    return IsFired(c.run.timers, c.block->int_scratch[0] + 1);
}

// The pulses COUNT needs per cycle: trunc(start_value), kept within what its 16-bit counter can
// reach so that the count always comes round.
int count_limit(float start_value) {
    if (std::isnan(start_value)) return 1;
    return static_cast<int>(std::clamp(start_value, -32767.0f, 32767.0f));
}

// Seconds on the host's millisecond clock.
float wall_seconds(Host& host) {
    return static_cast<float>(host.milliseconds()) * 0.001f;
}

// The signs differ, zeros excluded; unlike a product this cannot underflow to zero.
bool opposite_signs(float a, float b) {
    return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

void evaluate_count(EvalContext& c) {
    BlockRecord& b = *c.block;
    std::int16_t& count = b.int_scratch[0];
    const bool running_count = above_threshold(c.p[1], 0.5f);
    if (is_on(c.u[1])) {
        count = 0;
    } else if (is_on(c.u[0])) {
        const int next = count + 1;
        if (next >= count_limit(c.p[0])) {
            b.output = running_count ? float(next) : 1.0f;
            count = 0;
            return;
        }
        count = static_cast<std::int16_t>(next);
    }
    b.output = running_count ? float(count) : 0.0f;
}

// STE: watches its input for a zero crossing in the chosen direction (up/down_crossing above 0
// upward, below 0 downward, 0 both) and makes the run land a step on it within accuracy.
void evaluate_ste(EvalContext& c) {
    BlockRecord& b = *c.block;
    RunState& run = c.run;
    float* r = b.real_scratch.data(); // r0 previous input, r3 last non-zero previous input
    const float x = c.u[0];
    const bool downward = !(c.p[1] > 0.0f);
    const bool upward = !(c.p[1] < 0.0f);
    const auto watched = [&](float v) { return (downward && v < 0.0f) || (upward && v > 0.0f); };
    const bool full = run.full_evaluation != 0;

    b.output = 0.0f;
    if (opposite_signs(r[0], x) && watched(x)) {
        if (!full || (std::fabs(x) > c.p[0] && !run.accept_anyway)) {
            // The step overshot the crossing: ask for one that ends just past it.
            const float tc = CrossingTime(run.block_step, run.last_step, r[3], r[0], x) * 1.00001f;
            if (!run.discontinuity) {
                run.discontinuity = 1;
                run.discontinuity_step_limit = tc;
            } else {
                run.discontinuity_step_limit = std::min(run.discontinuity_step_limit, tc);
            }
        } else {
            b.output = 1.0f;
            run.crossing_step = 1;
        }
    } else if (x == 0.0f) {
        // Landed exactly on zero from the watched side: the next step leaves it at once.
        if (full && ((downward && r[0] > 0.0f) || (upward && r[0] < 0.0f)))
            run.ste_step_limit = 0.0f;
    } else if (r[0] == 0.0f && opposite_signs(r[3], x) && watched(x)) {
        // Left zero on the far side of where it came from: that zero was the crossing.
        if (full) {
            b.output = 1.0f;
            run.crossing_step = 1;
        }
    }
    if (!full) return;
    if (r[0] != 0.0f) r[3] = r[0];
    r[0] = x;
}

// RLT: holds the simulation back until the host's clock has caught up with model time.
void evaluate_rlt(EvalContext& c) {
    float& start = c.block->real_scratch[0];
    if (!above_threshold(c.run.time, 1e-30f)) {
        start = wall_seconds(c.rd.host);
        return;
    }
    while (wall_seconds(c.rd.host) - start < c.run.time) {
    }
}

} // namespace

void evaluate_discrete(EvalContext& c) {
    BlockRecord& b = *c.block;
    float& y = b.output;
    float* r = b.real_scratch.data();
    const float* u = c.u;
    const float* p = c.p;
    switch (b.type) {
    case kPdz: // p3 Kp, p4 Kd
        if (hit(c)) sampled_pd(u[0], p[2], p[3], r[0], y);
        break;
    case kPiz: // p3 Kp, p4 Ki
        if (hit(c)) sampled_pi(u[0], p[2], p[3], r[0], y);
        break;
    case kSpl:
        if (is_on(u[0])) y = u[1];
        break;
    case kTim:
        y = truth(is_on(u[0]) && hit(c));
        break;
    case kVrz:
        if (hit(c)) y = u[0];
        break;
    case kZdl:
        r[0] = u[0];
        break;
    case kZzl: // p3 y_min, p4 y_max
        if (hit(c)) r[0] = sampled_limit(u[0], p[2], p[3]);
        break;
    case kZzz:
        if (hit(c)) r[0] = u[0];
        break;
    case kCount:
        evaluate_count(c);
        break;
    case kFfl: // inputs ffl_or_latency, reset, set; p2 preset
        if (!is_on(u[0])) {
            const bool reset = is_on(u[1]);
            const bool set = is_on(u[2]);
            if (reset && set) {
                y = p[1];
            } else if (reset) {
                y = 0.0f;
            } else if (set) {
                y = 1.0f;
            }
        }
        break;
    case kRlt:
        evaluate_rlt(c);
        break;
    case kSte:
        evaluate_ste(c);
        break;
    case kStop:
        if (is_on(u[0])) {
            if (above_threshold(p[0], 1.5f)) {
                c.run.stop_request = Status::StoppedByBlock;
            } else {
                c.run.restart_request = 1;
            }
        }
        break;
    case kTrg:
        y = truth(c.run.full_evaluation != 0 && is_on(u[0]));
        break;
    default:
        break;
    }
}

Status init_discrete(RunData& rd, int block, int pass, bool fresh) {
    BlockRecord& b = rd.model.blocks[size_t(block)];
    if (pass == 2) {
        // Every run, fresh or continued, starts a new count; a continued run paces from now.
        if (b.type == kCount)
            b.int_scratch[0] = static_cast<std::int16_t>(count_limit(parameter_value(b, 0)) - 1);
        if (b.type == kRlt) b.real_scratch[0] = wall_seconds(rd.host) - rd.run.time;
        return Status::Ok;
    }
    if (!fresh) return Status::Ok;
    switch (b.type) {
    case kPdz:
    case kPiz:
        std::fill(b.real_scratch.begin(), b.real_scratch.end(), parameter_value(b, 0));
        break;
    case kZdl:
    case kZzl:
    case kZzz:
    case kSte:
        std::fill(b.real_scratch.begin(), b.real_scratch.end(), 0.0f);
        break;
    default:
        break;
    }
    return Status::Ok;
}

void step_state_discrete(BlockRecord& block, StepStateOp op) {
    const bool save = op == StepStateOp::Save;
    const auto keep = [save](auto& live, auto& copy) {
        if (save) {
            copy = live;
        } else {
            live = copy;
        }
    };
    float* r = block.real_scratch.data();
    switch (block.type) {
    case kPdz:
    case kPiz:
    case kZdl:
    case kZzl:
    case kZzz:
        keep(r[0], r[1]);
        break;
    case kCount:
        keep(block.int_scratch[0], block.int_scratch[1]);
        break;
    case kSte:
        keep(r[0], r[1]);
        keep(r[3], r[2]);
        break;
    default:
        break;
    }
}

} // namespace kiv
