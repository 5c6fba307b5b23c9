// The compiled walk: building its records from the sorted model, and running them.
#include "blocks/walk_program.h"

#include "blocks/categories.h"
#include "run_data/run_data.h"
#include "run_data/timers.h"

namespace kiv {

namespace {

// What a kernel needs of its block; a block that lacks any of it takes the general path.
struct Shape {
    // The fast kernel for a block type and what the block must offer for it: at least inputs
    // inputs and params parameters, plus a derivative slot, real scratch or integer scratch where
    // flagged.
    WalkKernel kernel = WalkKernel::General;
    int inputs = 0;
    int params = 0;
    bool state = false; // a derivative slot
    bool real = false;  // real scratch
    bool ints = false;  // integer scratch (the timer)
};

// ADD and MUL get a kernel only with one to three inputs; other counts, and types not listed, get
// the default General shape. Shapes built from three fields leave the three flags false.
Shape shape_of(BlockTypeCode type, int input_count) {
    using K = WalkKernel;
    const int arithmetic_inputs = input_count >= 1 && input_count <= 3 ? input_count : -1;
    switch (type) {
    case kInt:
    case kInl:
    case kInr:
        return {K::Derivative, 1, 0, true, false, false};
    case kInf:
        return {K::Lag, 1, 3, true, false, false};
    case kGain:
        return {K::Gain, 1, 1, false, false, false};
    case kPar:
    case kVar:
    case kVrs:
        return {K::Copy, 1, 0, false, false, false};
    case kCon:
        return {K::Constant, 0, 1, false, false, false};
    case kAdd:
        return arithmetic_inputs < 0 ? Shape{} : Shape{K::Add, arithmetic_inputs, 0};
    case kSub:
        return {K::Sub, 2, 0, false, false, false};
    case kMul:
        return arithmetic_inputs < 0 ? Shape{} : Shape{K::Mul, arithmetic_inputs, 0};
    case kLim:
        return {K::Limit, 1, 3, false, false, false};
    case kGen:
        return {K::Generator, 0, kDirectParameters, false, true, true};
    case kPiz:
        return {K::SampledPi, 1, 4, false, true, true};
    case kPdz:
        return {K::SampledPd, 1, 4, false, true, true};
    case kZzz:
        return {K::Sampler, 1, 0, false, true, true};
    case kVrz:
        return {K::SampleHold, 1, 0, false, false, true};
    case kZzl:
        return {K::SampledLimit, 1, 4, false, true, true};
    case kTime:
        return {K::Nothing, 0, 0, false, false, false};
    default:
        return {};
    }
}

class Builder {
  public:
    explicit Builder(Model& model) : model_(model), program_(model.program) {}

    // The registers are sized once for the whole demand before any block compiles, since compiled
    // operations and steps keep pointers into them and growing the vector later would move them.
    void build() {
        program_.clear();
        const std::vector<int>& order = model_.evaluation_order;
        const size_t constants = size_t(model_.constant_count);
        // A block of both walks has one record, copied: the stage walk shares the full walk's
        // operations and registers.
        std::vector<int> full_position(model_.blocks.size(), -1);
        for (size_t p = constants; p < order.size(); ++p)
            full_position[size_t(order[p])] = static_cast<int>(p);
        int demand = 0;
        // Demand covers the full walk's non-constant blocks and the stage-only blocks; copied
        // records need no more registers.
        for (size_t p = constants; p < order.size(); ++p) demand += demand_of(order[p]);
        for (int index : model_.continuous_list)
            if (full_position[size_t(index)] < 0) demand += demand_of(index);
        program_.registers.assign(size_t(demand), 0.0f);
        free_ = program_.registers.data();
        end_ = free_ + demand;
        // The constants' positions are kept, unused, so that positions index both walks alike.
        for (size_t p = 0; p < order.size(); ++p) {
            // Constants get only a general record, never a compiled kernel.
            if (p < constants)
                add_general(program_.full, order[p]);
            else
                add(program_.full, order[p]);
        }
        for (int index : model_.continuous_list) {
            const int p = full_position[size_t(index)];
            if (p < 0) {
                add(program_.stage, index);
                continue;
            }
            // The copied record points at the same registers and code range, so the code is stored
            // once for both walks.
            program_.stage.steps.push_back(program_.full.steps[size_t(p)]);
            program_.stage.more.push_back(program_.full.more[size_t(p)]);
        }
        program_.built = true;
    }

  private:
    int demand_of(int index) const {
        int demand = 0;
        for (const Postfix& input : model_.blocks[size_t(index)].inputs)
            demand += register_demand(input);
        return demand;
    }

    void add_general(Walk& walk, int index) {
        BlockRecord& b = model_.blocks[size_t(index)];
        WalkStep s;
        s.block = index;
        s.y = &b.output;
        // Only blocks below the state count with a derivative entry get a dy slot; r and i stay
        // null for empty scratch, which add reads as the block lacking it.
        if (index < model_.state_count() && size_t(index) < model_.derivative.size())
            s.dy = &model_.derivative[size_t(index)];
        WalkOperands m;
        if (!b.real_scratch.empty()) m.r = b.real_scratch.data();
        if (!b.int_scratch.empty()) m.i = b.int_scratch.data();
        walk.steps.push_back(s);
        walk.more.push_back(m);
    }

    void add(Walk& walk, int index) {
        add_general(walk, index);
        WalkStep& s = walk.steps.back();
        WalkOperands& m = walk.more.back();
        const BlockRecord& b = model_.blocks[size_t(index)];
        const Shape shape = shape_of(b.type, b.input_count());
        // Any unmet need, including more parameters than kDirectParameters, leaves the general
        // record from add_general in place.
        if (shape.kernel == WalkKernel::General || b.input_count() < shape.inputs ||
            b.param_count() < shape.params || b.param_count() > kDirectParameters ||
            (shape.state && s.dy == nullptr) || (shape.real && m.r == nullptr) ||
            (shape.ints && m.i == nullptr))
            return;
        const size_t first = program_.code.size();
        float* const first_free = free_;
        const float* in[3] = {nullptr, nullptr, nullptr};
        // Each input compiles into registers; if one cannot, the code and the register cursor go
        // back to where this block began and the block stays general.
        for (int k = 0; k < shape.inputs; ++k) {
            in[k] = compile_registers(b.inputs[size_t(k)], program_.code, free_, end_);
            if (in[k] == nullptr) {
                program_.code.resize(first);
                free_ = first_free;
                return;
            }
        }
        // The first input and first three parameters live in the step, the rest in its operands
        // record.
        s.in = in[0];
        m.in[0] = in[1];
        m.in[1] = in[2];
        for (int k = 0; k < b.param_count(); ++k) {
            const float* value = b.param_value[size_t(k)];
            if (k < 3)
                s.p[k] = value;
            else
                m.p[k - 3] = value;
        }
        s.kernel = shape.kernel;
        s.inputs = std::uint8_t(shape.inputs);
        s.code_first = std::int32_t(first);
        s.code_end = std::int32_t(program_.code.size());
        // An input computed only to be copied is written where the copy would go.
        const bool copies =
            shape.kernel == WalkKernel::Derivative || shape.kernel == WalkKernel::Copy;
        // Example: an INT whose input's last operation writes register s.in has that operation
        // write the derivative slot instead, and the step then only runs its code.
        if (copies && s.code_end > s.code_first && program_.code.back().dst == s.in) {
            program_.code.back().dst = shape.kernel == WalkKernel::Derivative ? s.dy : s.y;
            s.kernel = WalkKernel::Code;
        }
    }

    Model& model_;
    WalkProgram& program_;
    float* free_ = nullptr;
    float* end_ = nullptr;
};

// The timer number is the block's first integer scratch value plus one.
bool fired(const RunState& run, const WalkOperands& m) {
    return IsFired(run.timers, m.i[0] + 1);
}

} // namespace

void build_walk_program(Model& model) {
    Builder(model).build();
}

// Runs steps from c.position up to end. Each step first runs its register code, which computes its
// inputs, then its kernel; the general kernel hands the block to evaluate_block through the
// context.
void run_walk_program(EvalContext& c, const Walk& walk, int end) {
    RunData& rd = c.rd;
    RunState& run = c.run;
    BlockRecord* const blocks = c.model.blocks.data();
    const RegisterOp* const code = c.model.program.code.data();
    const WalkStep* const steps = walk.steps.data();
    const WalkOperands* const more = walk.more.data();
    const bool debug = rd.options.debug;
    for (int position = c.position; position < end; ++position) {
        const WalkStep& s = steps[position];
        run_registers(code + s.code_first, code + s.code_end);
        switch (s.kernel) {
        case WalkKernel::General:
            run.current_block = s.block;
            c.index = s.block;
            c.block = &blocks[s.block];
            c.position = position;
            evaluate_block(c);
            position = c.position; // an ALS may move the walk back
            break;
        case WalkKernel::Code:
        case WalkKernel::Nothing:
            break;
        case WalkKernel::Derivative:
            *s.dy = *s.in;
            break;
        // dy = (p1 * input - y) / p2: with p1 2, input 1, y 0.5 and p2 4, dy is 0.375.
        case WalkKernel::Lag:
            // A chain of lags on plain inputs goes on without the dispatch.
            for (const WalkStep* l = &s;; ++l) {
                *l->dy = (*l->p[1] * *l->in - *l->y) / *l->p[2];
                // The chain stops at the walk's end, at a step that is not a lag or has register
                // code of its own, and always in debug mode so each lag's bounds get checked;
                // position ends on the last lag done.
                if (debug || position + 1 >= end || l[1].kernel != WalkKernel::Lag ||
                    l[1].code_first != l[1].code_end)
                    break;
                ++position;
            }
            break;
        case WalkKernel::Gain:
            *s.y = *s.in * *s.p[0];
            break;
        case WalkKernel::Copy:
            *s.y = *s.in;
            break;
        case WalkKernel::Constant:
            *s.y = *s.p[0];
            break;
        case WalkKernel::Add: {
            const WalkOperands& m = more[position];
            // The sum starts from zero and adds the inputs in order; inputs after the first come
            // from the operands record.
            float sum = 0.0f + *s.in;
            for (int k = 1; k < s.inputs; ++k) sum = sum + *m.in[k - 1];
            *s.y = sum;
            break;
        }
        case WalkKernel::Sub:
            *s.y = *s.in - *more[position].in[0];
            break;
        case WalkKernel::Mul: {
            const WalkOperands& m = more[position];
            float product = *s.in;
            for (int k = 1; k < s.inputs; ++k) product = *m.in[k - 1] * product;
            *s.y = product;
            break;
        }
        case WalkKernel::Limit:
            *s.y = limit_value(*s.in, *s.p[0], *s.p[1], *s.p[2]);
            break;
        case WalkKernel::Generator: {
            const WalkOperands& m = more[position];
            // The six parameters are gathered into one array for generate_wave, which also gets
            // the timer slot and the first real scratch value.
            const float p[kDirectParameters] = {*s.p[0], *s.p[1], *s.p[2],
                                                *m.p[0], *m.p[1], *m.p[2]};
            generate_wave(run.time, p, m.i[0], m.r[0], *s.y);
            break;
        }
        // The sampled kernels act only when the block's own timer fired this step; otherwise
        // output and scratch keep their values.
        case WalkKernel::SampledPi: {
            const WalkOperands& m = more[position];
            if (fired(run, m)) sampled_pi(*s.in, *s.p[2], *m.p[0], m.r[0], *s.y);
            break;
        }
        case WalkKernel::SampledPd: {
            const WalkOperands& m = more[position];
            if (fired(run, m)) sampled_pd(*s.in, *s.p[2], *m.p[0], m.r[0], *s.y);
            break;
        }
        case WalkKernel::Sampler: {
            const WalkOperands& m = more[position];
            // ZZZ and ZZL write scratch, not output: apply_step_effects shows that held value
            // after the step.
            if (fired(run, m)) m.r[0] = *s.in;
            break;
        }
        case WalkKernel::SampleHold:
            if (fired(run, more[position])) *s.y = *s.in;
            break;
        case WalkKernel::SampledLimit: {
            const WalkOperands& m = more[position];
            if (fired(run, m)) m.r[0] = sampled_limit(*s.in, *s.p[2], *m.p[0]);
            break;
        }
        }
        // In debug mode every step is checked, which is why lag chains are not run together then.
        if (debug) check_debug_bounds(rd, blocks[s.block]);
    }
}

} // namespace kiv
