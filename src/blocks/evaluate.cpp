// The evaluation walk, input and parameter fetching, the dispatch on the type code, and the
// continuous, arithmetic and simple auxiliary blocks.
#include "blocks/evaluate.h"

#include <array>
#include <cmath>

#include "blocks/categories.h"
#include "blocks/native_walk.h"
#include "blocks/scratch_views.h"
#include "blocks/walk_program.h"
#include "model/expression.h"
#include "model/signal.h"
#include "model/status.h"
#include "run_data/run_data.h"
#include "run_data/timers.h"

namespace kiv {

namespace {

// The types that the parameters phase takes from the constant part of the evaluation order. In the
// other pre-step phase EvaluateBlocks takes every other type from that same range.
bool is_parameter_block(BlockTypeCode type) {
    return type == kPar || type == kCon || type == kAbp || type == kAsp;
}

// Fills the context for the category equations. A type with a fixed input count (inputs >= 0) gets
// at most its first three inputs in u, read through the bound pointer when there is one and
// otherwise evaluated. A type with a variable count gets all its inputs in inputs, except SELEC,
// which gets none. Parameters go into p.
void fetch(EvalContext& c) {
    BlockRecord& b = *c.block;
    const int inputs = block_type_info(b.type).inputs;
    c.input_count = b.input_count();
    if (inputs >= 0) {
        const int n = c.input_count < 3 ? c.input_count : 3;
        for (int k = 0; k < n; ++k) {
            const float* direct = b.input_value[size_t(k)];
            c.u[k] = direct != nullptr ? *direct : fetch_input(c.rd, b.inputs[size_t(k)]);
        }
    } else if (b.type != kSelec) {
        for (int k = 0; k < c.input_count; ++k)
            c.inputs[k] = fetch_input(c.rd, b.inputs[size_t(k)]);
    }
    c.param_count = b.param_count();
    // Up to kDirectParameters parameters are read through their bound pointers. Beyond that, each
    // entry's kind decides between its literal value and its source.
    if (c.param_count <= kDirectParameters) {
        for (int k = 0; k < c.param_count; ++k) c.p[k] = *b.param_value[size_t(k)];
        return;
    }
    const ParamEntry* params = b.params.data();
    for (int k = 0; k < c.param_count; ++k)
        c.p[k] = params[k].kind == kParamLiteral ? params[k].value : *params[k].source;
}

// TDE: on its timer's hit the oldest sample leaves the ring (the driver shows it) and the
// input takes its place.
void evaluate_tde(EvalContext& c) {
    BlockRecord& b = *c.block;
    // p[1] names the block's timer. Cell 0 is the shown output, cells 1..i0 form the ring, and i1
    // is the next position. Example with i0 = 3 and j = 3: r0 takes r3, r3 takes u, and j becomes
    // 4 > 3, so it wraps to 1.
    if (!IsFired(c.run.timers, timer_number(c.p[1]))) return;
    std::int16_t j = b.int_scratch[1];
    float* r = b.real_scratch.data();
    r[0] = r[j];
    r[j] = c.u[0];
    if (++j > b.int_scratch[0]) j = 1;
    b.int_scratch[1] = j;
}

// TDV: a ring of storage_size samples whose interval follows the delay input.
void evaluate_tdv(EvalContext& c) {
    BlockRecord& b = *c.block;
    const TdvScratch s{b};
    // Nothing happens until the release flag is set. Clearing it makes each release take exactly
    // one sample.
    if (s.released() == 0) return;
    s.released() = 0;
    int j = s.position();
    float* r = b.real_scratch.data();
    const int n = static_cast<int>(b.real_scratch.size());
    const float h = c.run.block_step;
    // The delay is never shorter than the block step. Example: with |u1| = 0.001 and h = 0.01, d =
    // 0.01. p[1] divides d into the sample interval. With p[2] above 0.5, each cell holds dt times
    // the sample.
    const float d = std::fabs(c.u[1]) > h ? std::fabs(c.u[1]) : h;
    const float dt = d / c.p[1];
    const bool energy = above_threshold(c.p[2], 0.5f);
    // At time 0, every ring cell from 5 up starts from p[0], scaled by dt in energy mode, and both
    // interval fields start at dt.
    if (c.run.time == 0.0f) {
        for (int k = 5; k < n; ++k) r[k] = energy ? dt * c.p[0] : c.p[0];
        s.release_time() = dt;
        s.sample_interval() = dt;
    }
    // Cell 0 shows the oldest sample. The ring spans cells 5..n-1 and wraps back to 5.
    r[0] = r[j];
    r[j] = energy ? dt * c.u[0] : c.u[0];
    if (++j >= n) j = 5;
    // The previous release time and interval are kept before the new release time (old interval
    // plus now) replaces them.
    s.previous_release() = s.release_time();
    s.previous_interval() = s.sample_interval();
    s.release_time() = s.sample_interval() + c.run.time;
    s.sample_interval() = dt;
    s.position() = static_cast<std::int16_t>(j);
}

// The value of input k (from 0) of the block being evaluated.
inline float input(EvalContext& c, int k) {
    const BlockRecord& b = *c.block;
    // Only the first three inputs can have a direct pointer. Later inputs are always evaluated
    // from their postfix.
    const float* direct = k < 3 ? b.input_value[size_t(k)] : nullptr;
    return direct != nullptr ? *direct : fetch_input(c.rd, b.inputs[size_t(k)]);
}

// The value of parameter k (from 0): literal or referenced, through its bound pointer.
inline float param(const BlockRecord& b, int k) {
    return *b.param_value[size_t(k)];
}

} // namespace

// The blocks of this file read their inputs and parameters directly, as their equations need
// them; the other categories get them fetched into the context first.
void evaluate_block(EvalContext& c) {
    BlockRecord& b = *c.block;
    float& y = b.output;
    switch (b.type) {
    // The output is the state, and c.dy() receives its derivative, here the plain input.
    case kInt:
    case kInl:
    case kInr:
        c.dy() = input(c, 0);
        break;
    case kInc: {
        const float initialize = input(c, 0);
        // An initialize input above 1 holds the state. When it is on but not above 1, the output
        // is set to input 2 while integrating input 1.
        if (above_threshold(initialize, 1.0f)) {
            c.dy() = 0.0f; // hold
        } else {
            c.dy() = input(c, 1);
            if (is_on(initialize)) y = input(c, 2);
        }
        break;
    }
    case kInf:
        // A first-order lag: dy = (p1 * u - y) / p2.
        c.dy() = (param(b, 1) * input(c, 0) - y) / param(b, 2);
        break;
    case kIntmod: {
        c.dy() = input(c, 0);
        const float m = param(b, 1);
        // The wrap happens only on a full evaluation, so that stage evaluations within a step
        // leave the state alone. Example: m = 3.14, y = 3.5 gives y = 3.5 - 6.28 = -2.78.
        if (c.run.full_evaluation) {
            if (y > m) y = y - 2.0f * m;
            if (y < -m) y = y + 2.0f * m;
        }
        break;
    }
    case kDif: {
        // The step just taken: the block step is only handed over once the step is accepted.
        const float u = input(c, 0);
        y = (u - b.real_scratch[0]) / c.run.last_step;
        b.real_scratch[0] = u;
        break;
    }
    case kPic: {
        const float u = input(c, 0);
        const float kp = param(b, 1);
        // The proportional part enters as an increment against the last accepted input, and the
        // integral part goes through the derivative. r0 moves only on a full evaluation, so every
        // stage compares with the same previous input.
        y = y + (u - b.real_scratch[0]) * kp;
        c.dy() = (kp / param(b, 2)) * u;
        if (c.run.full_evaluation) b.real_scratch[0] = u;
        break;
    }
    case kPdc: {
        const float u = input(c, 0);
        const float gain = param(b, 1);
        const float tameness = param(b, 2);
        // The output jumps by gain/p2 times the change in the input, then relaxes toward gain * u
        // through the derivative with time constant p2 * p3.
        y = y + gain * (u - b.real_scratch[0]) / tameness;
        c.dy() = (gain * u - y) / (tameness * param(b, 3));
        if (c.run.full_evaluation) b.real_scratch[0] = u;
        break;
    }
    case kTde:
        // Unlike the other types of this switch, TDE and TDV read c.u and c.p, so they need a
        // fetch first.
        fetch(c);
        evaluate_tde(c);
        break;
    case kTdv:
        fetch(c);
        evaluate_tdv(c);
        break;
    case kAdd: {
        float sum = 0.0f;
        const int n = b.input_count();
        // ADD takes any number of inputs. With none, the output is 0.
        for (int k = 0; k < n; ++k) sum = sum + input(c, k);
        y = sum;
        break;
    }
    case kSub:
        y = input(c, 0) - input(c, 1);
        break;
    case kMul: {
        float product = input(c, 0);
        const int n = b.input_count();
        for (int k = 1; k < n; ++k) product = input(c, k) * product;
        y = product;
        break;
    }
    case kGain:
        y = input(c, 0) * param(b, 0);
        break;
    case kCon:
        y = param(b, 0);
        break;
    case kPar:
    case kVar:
    case kVrs:
        y = input(c, 0);
        break;
    // EvaluateBlocks has already set the _time output to the model time.
    case kTime:
        break;
    default:
        // Every type not handled above is fetched and then dispatched. Continuous types never
        // reach this point, since all of them have a case above.
        fetch(c);
        switch (category_of(b.type)) {
        case Category::Discrete:
            evaluate_discrete(c);
            break;
        case Category::Nonlinear:
            evaluate_nonlinear(c);
            break;
        case Category::Tables:
            evaluate_tables(c);
            break;
        case Category::Physical:
            evaluate_physical(c);
            break;
        case Category::Io:
            evaluate_io(c);
            break;
        case Category::Continuous:
            break;
        }
        break;
    }
}

namespace {

// The table is built at compile time. Any type not listed keeps the Continuous default.
constexpr std::array<Category, kBlockTypeCount> kCategoryOf = [] {
    std::array<Category, kBlockTypeCount> of{};
    of.fill(Category::Continuous);
    for (BlockTypeCode t :
         {kPdz, kPiz, kSpl, kTim, kVrz, kZdl, kZzl, kZzz, kCount, kFfl, kRlt, kSte, kStop, kTrg})
        of[size_t(t)] = Category::Discrete;
    for (BlockTypeCode t : {kBng, kDsp, kHys, kLim, kMon, kQuant, kDpp, kDpv, kGen, kMaxr, kMinr,
                            kNoi, kRelay, kSelec})
        of[size_t(t)] = Category::Nonlinear;
    for (BlockTypeCode t : {kFng, kFng2}) of[size_t(t)] = Category::Tables;
    for (BlockTypeCode t : {kGy,  kTf,  kBondC, kBondG, kBondI, kBondR, kSource, kMag, kMot, kPfm,
                            kPwm, kThy, kDev,   kDevx,  kQueue, kServ,  kAlb,    kAls, kAbp, kAsp})
        of[size_t(t)] = Category::Physical;
    for (BlockTypeCode t : {kAdc, kDac, kDai, kDao, kUsr, kDemux}) of[size_t(t)] = Category::Io;
    return of;
}();

} // namespace

void check_debug_bounds(RunData& rd, const BlockRecord& block) {
    // The first block out of bounds stops the run; the stages after it report nothing more.
    if (rd.run.stop_request == Status::DebugBounds) return;
    if (block.output > rd.options.upper_debug_value ||
        block.output < rd.options.lower_debug_value) {
        rd.run.stop_request = Status::DebugBounds;
        rd.message_buffer +=
            format_message("Run stopped. Block %s exceeds debug level.\n", block.name.c_str());
    }
}

Category category_of(BlockTypeCode type) {
    return kCategoryOf[size_t(type)];
}

// Save runs before a variable-step attempt and Restore runs when the attempt is rejected, so that
// state written during a rejected attempt does not survive it.
void step_state(BlockRecord& block, StepStateOp op) {
    switch (block.type) {
    case kDif:
    case kPic:
    case kPdc:
        // r1 keeps the previous input of the last accepted step.
        if (op == StepStateOp::Save) {
            block.real_scratch[1] = block.real_scratch[0];
        } else {
            block.real_scratch[0] = block.real_scratch[1];
        }
        return;
    case kTde:
    case kTdv:
        // Only the ring position goes back: the samples behind it are taken again.
        if (op == StepStateOp::Save) {
            block.saved_ring_position = block.int_scratch[1];
        } else {
            block.int_scratch[1] = block.saved_ring_position;
        }
        return;
    default:
        break;
    }
    // Continuous and table blocks not handled above keep no per-attempt state.
    switch (category_of(block.type)) {
    case Category::Discrete:
        step_state_discrete(block, op);
        break;
    case Category::Nonlinear:
        step_state_nonlinear(block, op);
        break;
    case Category::Physical:
        step_state_physical(block, op);
        break;
    case Category::Io:
        step_state_io(block, op);
        break;
    case Category::Continuous:
    case Category::Tables:
        break;
    }
}

float fetch_input(RunData& rd, const Postfix& input) {
    // A single resolved or literal operand is read directly. Anything else goes through the
    // expression evaluator, which may set the status and append messages.
    if (input.size() == 1) {
        const Operand& operand = input[0];
        if (operand.kind == kOperandResolved) return *operand.source;
        if (operand.kind == kOperandLiteral) return operand.value;
    }
    return evaluate_bound(input, rd.status, rd.message_buffer);
}

// The walk covers one of three ranges. Before stepping, it covers the constant prefix of the
// evaluation order. A full evaluation in a step covers the rest of that order. A stage evaluation
// covers only the continuous list.
void EvaluateBlocks(RunData& rd) {
    Model& model = rd.model;
    RunState& run = rd.run;
    run.loop_active = 0;
    // The time block is set first, so that every block reading it sees the current time.
    if (model.time_index >= 0 && size_t(model.time_index) < model.blocks.size())
        model.blocks[size_t(model.time_index)].output = run.time;

    EvalContext c(rd, model, run, model.derivative.data());
    int end = 0;
    if (run.phase != kPhaseStep) {
        c.order = model.evaluation_order.data();
        c.position = 0;
        end = model.constant_count;
    } else if (run.full_evaluation) {
        c.order = model.evaluation_order.data();
        c.position = model.constant_count;
        end = static_cast<int>(model.evaluation_order.size());
    } else {
        c.order = model.continuous_list.data();
        c.position = 0;
        end = static_cast<int>(model.continuous_list.size());
    }
    BlockRecord* const blocks = model.blocks.data();
    const bool debug = rd.options.debug;
    // During steps, a built program replaces the loop below. The native walk runs only when it is
    // ready and debugging is off. Otherwise the interpreter runs up to end.
    if (run.phase == kPhaseStep && model.program.built) {
        const Walk& walk = run.full_evaluation ? model.program.full : model.program.stage;
        const NativeWalks& native = model.program.native;
        // Bounds are checked record by record, which only the interpreter does.
        if (native.ready() && !debug)
            run_native_walk(c, walk, run.full_evaluation ? native.full : native.stage);
        else
            run_walk_program(c, walk, end);
        return;
    }
    const int phase = run.phase;
    // In the step phase every block in the range is taken. Before stepping, the parameters phase
    // takes only parameter blocks and the other phase takes only the rest.
    auto selected = [phase](BlockTypeCode type) {
        if (phase == kPhaseStep) return true;
        return is_parameter_block(type) == (phase == kPhaseParameters);
    };
    for (; c.position < end; ++c.position) {
        const int index = c.order[c.position];
        BlockRecord& block = blocks[index];
        if (!selected(block.type)) continue;
        // current_block and the context are set before each evaluation, so that the equation and
        // anything it calls see the block being evaluated.
        run.current_block = index;
        c.index = index;
        c.block = &block;
        evaluate_block(c);
        // With debugging on, each output is checked right after its block is evaluated.
        if (debug) check_debug_bounds(rd, block);
    }
}

} // namespace kiv
