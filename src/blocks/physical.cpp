// Bond-graph, electrical, discrete-event and algebraic-loop blocks: -GY-, -TF-, --C, --G, --I,
// --R, S--, MAG, MOT, PFM, PWM, THY, DEV, DEVX, QUEUE, SERV, ALB, ALS, _abp, _asp.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "blocks/categories.h"
#include "model/message_list.h"
#include "model/signal.h"
#include "run_data/run_data.h"
#include "run_data/timers.h"

namespace kiv {

namespace {

// Permeability of free space, 4·pi·1e-7.
constexpr float kMu0 = 1.2566370614e-6f;

// The Newton phase of an algebraic loop gives up after this many steps and starts searching;
// the search reports failure after this many trials.
constexpr int kNewtonIterations = 25;
constexpr int kSearchIterations = 150;

// The ALS solver states.
enum AlsState : std::int16_t {
    kAlsProbe = 0,  // Newton: perturb x to measure the slope
    kAlsNewton = 1, // Newton: step with the measured slope
    kAlsSearch = 2, // step search around the best x
    kAlsDone = 3,   // solved or given up: one more pass with the best x
    kAlsFinal = 4,  // that pass is under way; the walk then goes on
};

void evaluate_mot(EvalContext& c) {
    BlockRecord& b = *c.block;
    float& y = b.output;
    const float torque = c.u[0];
    const float inertia = c.p[1], f_viscous = c.p[2], f_coulomb = c.p[3], stiction = c.p[4];
    float& previous_speed = b.real_scratch[0];

    // A shaft at rest must overcome stiction as well before it turns.
    const float threshold = y == 0.0f ? f_coulomb + stiction : f_coulomb;
    if (threshold <= std::fabs(torque) || (previous_speed * y >= 0.0f && y != 0.0f)) {
        // Friction opposes the motion; a shaft breaking loose moves the way the torque drives it.
        const float direction = y != 0.0f ? y : torque;
        const float friction = direction < 0.0f ? -f_coulomb : f_coulomb;
        const float j = std::max(inertia, 1e-30f);
        c.dy() = (torque - y * f_viscous - friction) / j;
    } else {
        // Standing, or just reversed, with too little torque to break loose.
        y = 0.0f;
        c.dy() = 0.0f;
    }
    previous_speed = y;
}

void evaluate_thy(EvalContext& c) {
    BlockRecord& b = *c.block;
    const float trigger = c.u[0], voltage = c.u[1];
    const float current = c.p[1], sensitivity = c.p[2];
    std::int16_t& conducting = b.int_scratch[0];
    if (!is_on(voltage)) {
        conducting = 0;
    } else if (is_on(trigger)) {
        conducting = 1;
    }
    if (conducting == 1 || voltage < 0.0f) {
        b.output = (std::exp(sensitivity * voltage) - 1.0f) * current;
    } else {
        b.output = (1.0f - std::exp(-sensitivity * voltage)) * current;
    }
}

void request_event(RunState& run, float at) {
    if (run.time < at) run.event_time = std::min(run.event_time, at);
}

void evaluate_pfm(EvalContext& c) {
    BlockRecord& b = *c.block;
    float* r = b.real_scratch.data();
    const float t = c.run.time;
    const float trigger = c.u[0], pulse_width = c.u[1], period = c.u[2];
    const float amplitude = c.p[0];
    if (trigger != 0.0f || r[1] <= t) {
        r[0] = std::fabs(pulse_width) + t;
        r[1] = std::fabs(period) + t;
        r[2] = std::signbit(pulse_width) ? -amplitude : amplitude;
    }
    request_event(c.run, r[0]);
    request_event(c.run, r[1]);
    b.output = r[0] <= t ? 0.0f : r[2];
}

void evaluate_pwm(EvalContext& c) {
    BlockRecord& b = *c.block;
    float* r = b.real_scratch.data();
    const float t = c.run.time;
    const float duty_cycle = c.u[0];
    const float max_pulse_width = c.p[1], amplitude = c.p[2];
    if (IsFired(c.run.timers, b.int_scratch[0] + 1)) {
        r[0] = std::fabs(duty_cycle / max_pulse_width) * r[2] + t;
        r[1] = std::signbit(duty_cycle) ? -amplitude : amplitude;
    }
    request_event(c.run, r[0]);
    b.output = r[0] <= t ? 0.0f : r[1];
}

// tanh, saturated to +-1 where the argument is far out.
float saturated_tanh(float a) {
    return std::fabs(a) <= 100.0f ? std::tanh(a) : std::copysign(1.0f, a);
}

void evaluate_mag(EvalContext& c) {
    BlockRecord& b = *c.block;
    float* r = b.real_scratch.data();
    std::int16_t& direction = b.int_scratch[0];
    const float field = c.u[0];
    const float y0 = c.p[0], h_max = c.p[1], b_max = c.p[2], h_c = c.p[3], b_c = c.p[4];

    // At the start of a run the reversal amplitude follows the initial flux.
    if (above_threshold(1e-30f, c.run.time)) r[2] = std::fabs(y0 / b_max);
    const float h = field / h_max;
    const float hc = std::clamp((r[2] / h_max) * h_c, 1e-5f, 0.99999f);
    const float br = std::clamp((r[2] / b_max) * b_c, 1e-5f, 0.99999f);
    const float k = 0.5f * std::log((1.0f + br) / (1.0f - br));

    float a1 = 0.0f;
    if (h <= 0.0f) {
        a1 = (2.0f - k) * h - k;
    } else if (h < hc) {
        a1 = (h / hc - 1.0f) * k;
    } else {
        a1 = 2.0f * (h - hc) / (1.0f - hc);
    }
    float a2 = 0.0f;
    if (h <= -hc) {
        a2 = 2.0f * (hc + h) / (1.0f - hc);
    } else if (!std::signbit(h)) {
        a2 = (2.0f - k) * h + k;
    } else {
        a2 = (h / hc + 1.0f) * k;
    }
    const float lower = b_max * saturated_tanh(a1);
    const float upper = b_max * saturated_tanh(a2);
    const float m = std::min(std::max(b.output, lower), upper);

    // A flux that turns back starts a smaller loop whose amplitude is where it turned.
    if (m < 0.0f && m >= r[0] && direction >= 0) {
        r[2] = -(r[0] / b_max);
        direction = -1;
    }
    if (m > 0.0f && m <= r[0] && direction <= 0) {
        r[2] = r[0] / b_max;
        direction = 1;
    }
    r[0] = m;
    b.output = m + kMu0 * field;
}

void evaluate_dev(EvalContext& c) {
    BlockRecord& b = *c.block;
    float* r = b.real_scratch.data();
    const float trigger = c.u[0], time_units = c.u[1];
    if (!is_on(trigger) || !is_on(time_units)) return;
    // With block_on_off on, a trigger is ignored while an event is still pending.
    if (!is_on(c.p[1]) || r[0] < c.run.time)
        r[0] = c.run.time + std::max(time_units, c.run.time_tolerance);
    r[2] = trigger;
}

void evaluate_devx(EvalContext& c) {
    BlockRecord& b = *c.block;
    std::int16_t* arrived = b.int_scratch.data();
    const int n = c.input_count;
    if (b.output == 1.0f || is_on(c.inputs[0]))
        std::fill(arrived + 1, arrived + n, std::int16_t(0));
    float joined = 1.0f;
    for (int k = 1; k < n; ++k) {
        if (is_on(c.inputs[k])) arrived[k] = 1;
        if (arrived[k] == 0) joined = 0.0f;
    }
    b.output = joined;
}

void evaluate_serv(EvalContext& c) {
    BlockRecord& b = *c.block;
    float* count = b.real_scratch.data();
    const int n = c.input_count;
    if (b.output == 1.0f)
        for (int k = 0; k < n; ++k) count[k] = count[k] - 1.0f;
    float served = 1.0f;
    for (int k = 0; k < n; ++k) {
        if (is_on(c.inputs[k])) count[k] = count[k] + c.inputs[k];
        if (count[k] < 1.0f) served = 0.0f;
    }
    b.output = served;
}

void evaluate_queue(EvalContext& c) {
    float& y = c.block->output;
    if (is_on(c.u[0])) y = y + c.u[0];
    if (is_on(c.u[1])) y = std::max(y - c.u[1], 0.0f);
}

// ALS: solves x = g(x) for the x its ALB holds, by sending the walk back to the block after
// the ALB until g and x agree within the relative accuracy.
void evaluate_als(EvalContext& c) {
    BlockRecord& b = *c.block;
    std::int16_t* i = b.int_scratch.data();
    float* r = b.real_scratch.data();
    const int alb_index = i[2];
    if (alb_index < 0 || alb_index >= c.model.block_count()) return;
    BlockRecord& alb = c.model.blocks[size_t(alb_index)];
    if (alb.type != kAlb && alb.type != kAbp) return;
    // The walk can only go back to an ALB it has passed in this walk.
    const int alb_position = alb.int_scratch[0];
    if (alb_position < 0 || alb_position >= c.position || c.order[alb_position] != alb_index)
        return;

    const float g = c.u[0], x = c.u[1];
    const float accuracy = c.p[0], initial_step = c.p[1];
    float& next_x = alb.output;
    std::int16_t& iteration = i[0];
    std::int16_t state = i[1];

    if (state != kAlsFinal) {
        const float err = std::fabs(g - x);
        const float tol = std::max(std::fabs(g), std::fabs(x)) * accuracy;
        c.run.loop_active = 1;
        if (state == kAlsSearch) {
            if (err < r[2]) {
                r[0] = x;
                r[2] = err;
            }
            if (err >= r[3]) { // no improvement: turn back with a shorter step
                r[1] = r[1] * -0.213f;
                if (std::fabs(r[1]) < 0.04f * std::min(accuracy, initial_step))
                    iteration = kSearchIterations;
            } else {
                r[1] = r[1] * 1.3f;
            }
            if (err <= tol) {
                state = kAlsDone;
            } else if (iteration >= kSearchIterations) {
                c.rd.message_buffer += format_message(
                    "Algebraic loop could not be solved. Error = %e\n", static_cast<double>(r[2]));
                state = kAlsDone;
            } else {
                next_x = next_x + r[1];
                r[3] = err;
                ++iteration;
            }
        } else {
            if (iteration == 0 || err < r[2]) {
                r[0] = x;
                r[2] = err;
            }
            if (err > tol && iteration < kNewtonIterations) {
                if (state == kAlsNewton) {
                    // slope of g(x) - x from the probe just made
                    const float slope = ((g - r[3]) - r[1]) / r[1];
                    const float limit = 10.0f * std::max(initial_step, std::fabs(x));
                    const float step = slope != 0.0f ? (x - g) / slope : limit;
                    next_x = next_x + std::clamp(step, -limit, limit);
                    ++iteration;
                    state = kAlsProbe;
                } else {
                    r[1] = std::max(std::fabs(x) * 0.001f, tol);
                    next_x = next_x + r[1];
                    r[3] = g;
                    state = kAlsNewton;
                }
            } else if (err <= tol) {
                state = kAlsDone;
            } else { // Newton did not get there: search from the best x
                r[1] = initial_step;
                r[3] = r[2];
                state = kAlsSearch;
                next_x = r[0] + r[1];
                iteration = 1;
            }
        }
    }

    if (state == kAlsFinal) {
        state = kAlsProbe;
        iteration = 0;
    } else {
        c.position = alb_position; // the walk goes on with the block after the ALB
        if (state == kAlsDone) {
            next_x = r[0];
            state = kAlsFinal;
            c.run.loop_active = 0;
        }
    }
    i[1] = state;
}

// Saves a cell into its copy, or takes it back from there.
template <typename T> void keep(StepStateOp op, T& cell, T& copy) {
    if (op == StepStateOp::Save) {
        copy = cell;
    } else {
        cell = copy;
    }
}

// DEVX and SERV keep one cell per input followed by the copies of those cells.
template <typename T> void keep_per_input(StepStateOp op, std::vector<T>& cells, int inputs) {
    const size_t n = std::min(size_t(inputs), cells.size() / 2);
    for (size_t k = 0; k < n; ++k) keep(op, cells[k], cells[n + k]);
}

// Makes room for those cells when the block has more inputs than its first scratch holds.
template <typename T> void size_per_input(std::vector<T>& cells, int inputs, bool clear) {
    const size_t size = 2 * size_t(inputs);
    if (cells.size() < size) cells.resize(size);
    if (clear) std::fill(cells.begin(), cells.end(), T(0));
}

// The ALB an ALS solves for: the block named by its input 2.
std::int16_t alb_of(const BlockRecord& als) {
    if (als.inputs.size() < 2 || als.inputs[1].empty()) return kNoBlock;
    return als.inputs[1].front().block;
}

} // namespace

void evaluate_physical(EvalContext& c) {
    BlockRecord& b = *c.block;
    const float* u = c.u;
    const float* p = c.p;
    switch (b.type) {
    case kGy:
    case kTf:
        b.output = u[0] * u[1];
        break;
    case kBondC:
    case kBondI:
        c.dy() = u[0] / p[1];
        break;
    case kBondG:
    case kBondR:
        b.output = u[0] * p[0];
        break;
    case kSource:
        b.output = u[0];
        break;
    case kMag:
        evaluate_mag(c);
        break;
    case kMot:
        evaluate_mot(c);
        break;
    case kPfm:
        evaluate_pfm(c);
        break;
    case kPwm:
        evaluate_pwm(c);
        break;
    case kThy:
        evaluate_thy(c);
        break;
    case kDev:
        evaluate_dev(c);
        break;
    case kDevx:
        evaluate_devx(c);
        break;
    case kQueue:
        evaluate_queue(c);
        break;
    case kServ:
        evaluate_serv(c);
        break;
    case kAlb:
    case kAbp:
        b.int_scratch[0] = static_cast<std::int16_t>(c.position);
        break;
    case kAls:
    case kAsp:
        evaluate_als(c);
        break;
    default:
        break;
    }
}

Status init_physical(RunData& rd, int block, int pass, bool fresh) {
    BlockRecord& b = rd.model.blocks[size_t(block)];
    // Parameters may name PAR blocks, which have their values from pass 1 on.
    const bool start = fresh && pass < 2;
    std::vector<float>& r = b.real_scratch;
    std::vector<std::int16_t>& i = b.int_scratch;
    switch (b.type) {
    case kMag:
        if (start) {
            r[0] = r[1] = parameter_value(b, 0) * 0.5f;
            r[2] = r[3] = 0.0f;
            i[0] = i[1] = 0;
        }
        break;
    case kMot:
        if (start) r[0] = r[1] = parameter_value(b, 0);
        break;
    case kPfm:
        if (start) std::fill(r.begin(), r.end(), 0.0f);
        break;
    case kPwm:
        r[2] = timer_period(rd.run.timers, timer_number(parameter_value(b, 0)));
        if (start) r[0] = r[1] = r[3] = r[4] = 0.0f;
        break;
    case kThy:
        if (start) i[0] = i[1] = is_on(parameter_value(b, 0)) ? 1 : 0;
        break;
    case kDev:
        if (start) {
            r[0] = r[1] = parameter_value(b, 0);
            r[2] = r[3] = 1.0f;
        }
        break;
    case kDevx:
        size_per_input(i, b.input_count(), start);
        break;
    case kServ:
        size_per_input(r, b.input_count(), start);
        break;
    case kAls:
    case kAsp:
        i[2] = alb_of(b);
        if (start) i[0] = i[1] = 0;
        break;
    default:
        break;
    }
    return Status::Ok;
}

void step_state_physical(BlockRecord& b, StepStateOp op) {
    std::vector<float>& r = b.real_scratch;
    std::vector<std::int16_t>& i = b.int_scratch;
    switch (b.type) {
    case kMag:
        keep(op, r[0], r[1]);
        keep(op, r[2], r[3]);
        keep(op, i[0], i[1]);
        break;
    case kMot:
        keep(op, r[0], r[1]);
        break;
    case kPfm:
        for (size_t k = 0; k < 3; ++k) keep(op, r[k], r[k + 3]);
        break;
    case kPwm:
        keep(op, r[0], r[3]);
        keep(op, r[1], r[4]);
        break;
    case kThy:
        keep(op, i[0], i[1]);
        break;
    case kDev:
        keep(op, r[0], r[1]);
        keep(op, r[2], r[3]);
        break;
    case kDevx:
        keep_per_input(op, i, b.input_count());
        break;
    case kServ:
        keep_per_input(op, r, b.input_count());
        break;
    default:
        break;
    }
}

} // namespace kiv
