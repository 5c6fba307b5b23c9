// Nonlinear and auxiliary blocks: static maps (BNG, DSP, LIM, MON, QUANT, RELAY), blocks with
// memory in their output (HYS, MAXR, MINR), the selector, the signal and noise generators and
// the display blocks.
#include <cmath>

#include "blocks/categories.h"
#include "blocks/random.h"
#include "model/signal.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

constexpr float kTwoPi = 6.2831853f;

// The integer a parameter names, truncated toward zero and kept within [low, high]; a value
// that is not a number counts as low.
int truncate_within(float value, int low, int high) {
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    return static_cast<int>(value);
}

// Wave forms of GEN, selected by its function parameter.
enum Wave : std::int16_t {
    kSine = 1,
    kSquare = 2,
    kTriangle = 3,
    kSawtooth = 4,
    kSinglePulse = 5,
    kStep = 6,
};

// Backlash with limits: the output moves only once the input has crossed the band around the
// input position that corresponds to the present output.
void evaluate_hys(EvalContext& c) {
    float& y = c.y();
    const float* p = c.p;
    const float u = c.u[0];
    const float q = y / p[1];
    if (u < q + p[2]) {
        const float v = (u - p[2]) * p[1];
        y = v > p[4] ? v : p[4];
    } else if (u > q + p[3]) {
        const float v = (u - p[3]) * p[1];
        y = v < p[5] ? v : p[5];
    }
}

// MAXR and MINR: the extreme of the inputs, and of the own output too while the peak (dip) is
// held.
void evaluate_extreme(EvalContext& c, bool maximum) {
    auto beyond = [maximum](float a, float b) { return maximum ? a > b : a < b; };
    const float first = c.inputs[0];
    float y = c.y();
    if (!is_on(c.p[1]) || beyond(first, y)) y = first;
    for (int k = 1; k < c.input_count; ++k)
        if (beyond(c.inputs[k], y)) y = c.inputs[k];
    c.y() = y;
}

// Only the selected input is evaluated: the others may be expressions that must not run.
void evaluate_selec(EvalContext& c) {
    const int j = truncate_within(c.p[0], 0, c.input_count - 1);
    c.y() = fetch_input(c.rd, c.block->inputs[size_t(j)]);
}

// Shows a parameter of another block: a literal once, a referenced value at every evaluation.
void evaluate_dpp(EvalContext& c) {
    BlockRecord& b = *c.block;
    const int source = b.int_scratch[0];
    if (source < 0 || size_t(source) >= c.model.blocks.size()) return;
    const BlockRecord& shown = c.model.blocks[size_t(source)];
    const int k = truncate_within(c.p[3], 0, kMaxParameters + 1) - 1;
    if (k < 0 || k >= shown.param_count()) return;
    const ParamEntry& param = shown.params[size_t(k)];
    std::int16_t& state = b.int_scratch[1];
    if (shown.params_all_literal || param.kind == kParamLiteral) {
        c.y() = param.value;
        if (state < 2) ++state;
    } else {
        c.y() = *param.source;
        state = 1;
    }
}

void evaluate_gen(EvalContext& c) {
    BlockRecord& b = *c.block;
    generate_wave(c.run.time, c.p, b.int_scratch[0], b.real_scratch[0], c.y());
}

// Uniform noise between the bounds, or normal noise from the sum of twelve uniform draws.
void evaluate_noi(EvalContext& c) {
    std::int32_t& seed = c.run.noise_seed;
    const float* p = c.p;
    if (!above_threshold(p[2], 1.5f)) {
        c.y() = (p[1] - p[0]) * UniformRandom(seed) + p[0];
        return;
    }
    float sum = 0.0f;
    for (int k = 0; k < 12; ++k) sum += UniformRandom(seed);
    c.y() = p[1] * (sum - 6.0f) + p[0];
}

} // namespace

void generate_wave(float t, const float* p, std::int16_t wave, float& start, float& y) {
    const float delay = p[1];
    const float period = p[4];
    if (t < delay) return;
    float phase = t - start;
    if (phase >= period && period > 0.0f) {
        phase = std::fmod(t - start, period);
        start = t - phase;
    }
    phase = phase / period;
    float w = 1.0f;
    switch (wave) {
    case kSine:
        w = std::sin(kTwoPi * phase);
        break;
    case kSquare:
        w = above_threshold(0.5f, phase) ? 1.0f : -1.0f;
        break;
    case kTriangle:
        if (!above_threshold(phase, 0.25f))
            w = 4.0f * phase;
        else if (above_threshold(0.75f, phase))
            w = -4.0f * phase + 2.0f;
        else
            w = 4.0f * phase - 4.0f;
        break;
    case kSawtooth:
        w = phase;
        break;
    case kSinglePulse:
        w = t < delay + period ? 1.0f : 0.0f;
        break;
    default: // kStep
        break;
    }
    y = w * p[3] + p[5];
}

void evaluate_nonlinear(EvalContext& c) {
    float& y = c.y();
    const float u = c.u[0];
    const float* p = c.p;
    switch (c.block->type) {
    case kBng:
        y = u - p[2] >= 0.0f ? p[1] : p[0];
        break;
    case kDsp:
        if (u > p[1])
            y = (u - p[1]) * p[2];
        else if (u >= p[0])
            y = 0.0f;
        else
            y = (u - p[0]) * p[2];
        break;
    case kHys:
        evaluate_hys(c);
        break;
    case kLim:
        y = limit_value(u, p[0], p[1], p[2]);
        break;
    case kMon:
        y = p[0] * u / (p[1] + u);
        break;
    case kQuant: {
        const float v = u * p[0] + p[1];
        if (v > 0.0f)
            y = std::floor(v) / p[2];
        else if (v < 0.0f)
            y = std::ceil(v) / p[2];
        else
            y = 0.0f;
        break;
    }
    case kDpp:
        evaluate_dpp(c);
        break;
    case kDpv:
        y = u;
        break;
    case kGen:
        evaluate_gen(c);
        break;
    case kMaxr:
        evaluate_extreme(c, true);
        break;
    case kMinr:
        evaluate_extreme(c, false);
        break;
    case kNoi:
        evaluate_noi(c);
        break;
    case kRelay:
        y = is_on(u) ? c.u[2] : c.u[1];
        break;
    case kSelec:
        evaluate_selec(c);
        break;
    default:
        break;
    }
}

Status init_nonlinear(RunData& rd, int block, int pass, bool fresh) {
    BlockRecord& b = rd.model.blocks[size_t(block)];
    switch (b.type) {
    case kDpp:
        // The compiler has made sure the input names a single block.
        b.int_scratch[0] = b.inputs[0].empty() ? kNoBlock : b.inputs[0][0].block;
        if (fresh && pass < 2) {
            b.int_scratch[1] = 0;
            b.real_scratch[0] = 0.0f;
        }
        break;
    case kDpv:
        if (fresh && pass < 2) b.real_scratch[0] = 0.0f;
        break;
    case kGen:
        b.int_scratch[0] =
            static_cast<std::int16_t>(truncate_within(parameter_value(b, 2), kSine, kStep));
        // Pass 1 sees a delay computed by a PAR block.
        if (fresh && pass < 2) b.real_scratch[0] = parameter_value(b, 1);
        break;
    default:
        break;
    }
    return Status::Ok;
}

void step_state_nonlinear(BlockRecord& block, StepStateOp op) {
    if (block.type != kGen) return;
    float* r = block.real_scratch.data();
    if (op == StepStateOp::Save)
        r[1] = r[0];
    else
        r[0] = r[1];
}

} // namespace kiv
