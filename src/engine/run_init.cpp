// Fresh-run initialisation: per-block initialisers, parameter blocks, the parameter check, timer
// start, the initial evaluation and constant folding.
#include "engine/run_init.h"

#include <cmath>
#include <cstdint>

#include "blocks/block_init.h"
#include "blocks/evaluate.h"
#include "model/expression.h"
#include "model/status.h"
#include "run_data/run_data.h"

namespace kiv {

// Fresh is true for every block when restored is null. The first failing status is also stored in
// rd.status, which lets callers simply return rd.status.
Status run_init_pass(RunData& rd, int pass, const std::vector<char>* restored) {
    for (int block : rd.model.evaluation_order) {
        const bool fresh = restored == nullptr || !(*restored)[size_t(block)];
        const Status status = InitBlock(rd, block, pass, fresh);
        if (status != Status::Ok) {
            rd.status = status;
            return status;
        }
    }
    return Status::Ok;
}

void evaluate_constant_section(RunData& rd, int phase) {
    RunState& run = rd.run;
    run.phase = phase;
    run.full_evaluation = 1;
    const size_t notices = rd.message_buffer.size(); // what initialisation told before
    EvaluateBlocks(rd);
    // A block that failed here (an expression that cannot be evaluated) is reported at its
    // statement, as the other initialisation errors are.
    if (rd.status != Status::Ok && rd.message_buffer.size() > notices) {
        add_block_message(rd.messages, rd.model, run.current_block,
                          std::string_view(rd.message_buffer).substr(notices), rd.status);
        rd.message_buffer.resize(notices);
    }
    // Whatever the outcome, no block stays current and the phase goes back to Step.
    run.current_block = -1;
    run.phase = kPhaseStep;
}

namespace {

// While optimising, the variables change between runs: they and the constants computed from
// them stay references, so that each run reads the values written for it.
std::vector<char> varying_constants(const RunData& rd) {
    // The result is empty when not optimising or with no variables, and fold_constant_inputs then
    // treats no block as varying.
    std::vector<char> varying;
    if (!rd.optimisation_run || rd.optimisation_variables.empty()) return varying;
    const Model& model = rd.model;
    varying.assign(size_t(model.block_count()), 0);
    std::vector<int> stack;
    for (int block : rd.optimisation_variables) {
        // Out-of-range indices and duplicates are skipped.
        if (block < 0 || block >= model.block_count() || varying[size_t(block)]) continue;
        varying[size_t(block)] = 1;
        stack.push_back(block);
    }
    // This is a depth-first walk over users: a constant that reads a varying block varies too,
    // while a non-constant user ends that branch. For example, with variable V, constant C1
    // reading V and constant C2 reading C1, all three are marked.
    while (!stack.empty()) {
        const int block = stack.back();
        stack.pop_back();
        for (const std::int16_t user : model.references[size_t(block)].users) {
            if (varying[size_t(user)] || model.block_class[size_t(user)] != kClassConstant)
                continue;
            varying[size_t(user)] = 1;
            stack.push_back(user);
        }
    }
    return varying;
}

} // namespace

void fold_constant_inputs(RunData& rd) {
    Model& model = rd.model;
    // Any earlier folding is undone first, so the copies saved in model.unfolded are the compiled
    // form and not an already folded one.
    unfold_constant_inputs(model);
    const std::vector<char> varying = varying_constants(rd);
    // A resolved block counts as constant only when it is of the constant class and not marked
    // varying.
    auto constant = [&](int block) {
        return block >= 0 && model.block_class[size_t(block)] == kClassConstant &&
               (varying.empty() || !varying[size_t(block)]);
    };
    // A block qualifies when an input has more than one operand or when an input or parameter
    // reads a constant. Only such blocks are saved before being changed, because only they can
    // change below.
    auto foldable = [&](const BlockRecord& b) {
        for (const Postfix& input : b.inputs) {
            if (input.size() > 1) return true;
            for (const Operand& operand : input)
                if (operand.kind == kOperandResolved && constant(operand.block)) return true;
        }
        for (const ParamEntry& param : b.params)
            if (param.kind == kParamResolved && constant(param.block)) return true;
        return false;
    };
    for (int index : model.evaluation_order) {
        BlockRecord& b = model.blocks[size_t(index)];
        // Kept as compiled, so that the next run folds the values of its own start.
        if (foldable(b))
            model.unfolded.push_back(
                UnfoldedBlock{index, b.inputs, b.params, b.params_all_literal});
        for (Postfix& input : b.inputs) {
            bool replaced = false;
            for (Operand& operand : input) {
                if (operand.kind != kOperandResolved || !constant(operand.block)) continue;
                // The block index stays: an ALS still finds its ALB through it.
                operand.value = model.blocks[size_t(operand.block)].output;
                operand.kind = kOperandLiteral;
                replaced = true;
            }
            // An input with several operands is folded even when no reference was replaced, since
            // its literals alone may collapse.
            if (replaced || input.size() > 1) fold_constants(input);
        }
        // The flag is recomputed after substitution; a block with no parameters gets 1.
        bool all_literal = true;
        for (ParamEntry& param : b.params) {
            if (param.kind == kParamResolved && constant(param.block)) {
                param.value = model.blocks[size_t(param.block)].output;
                param.kind = kParamLiteral;
            }
            all_literal = all_literal && param.kind == kParamLiteral;
        }
        b.params_all_literal = all_literal ? 1 : 0;
    }
    bind_value_pointers(model);
}

void unfold_constant_inputs(Model& model) {
    // With nothing folded there is nothing to restore or rebind.
    if (model.unfolded.empty()) return;
    for (UnfoldedBlock& kept : model.unfolded) {
        BlockRecord& b = model.blocks[size_t(kept.block)];
        // The swap puts the compiled inputs back, and the folded ones left in kept go with the
        // clear below.
        b.inputs.swap(kept.inputs);
        b.params.swap(kept.params);
        b.params_all_literal = kept.params_all_literal;
    }
    model.unfolded.clear();
    bind_value_pointers(model);
}

void prepare_output(RunData& rd) {
    // In Table mode the memories are reset with the print interval; in any other mode the host is
    // told a run starts.
    if (rd.options.output_mode == OutputMode::Table) {
        ResetMemories(rd.memories, rd.options.print_interval);
    } else {
        rd.host.notify_figure(FigureNotification::RunStart);
    }
}

Status InitFreshRun(RunData& rd) {
    RunState& run = rd.run;
    rd.status = Status::Ok;
    rd.messages.clear();
    // The constants are evaluated from the model as compiled, with the parameters of now.
    unfold_constant_inputs(rd.model);
    if (check_output_files(rd) != Status::Ok) return rd.status;
    if (run_init_pass(rd, 0) != Status::Ok) return rd.status;

    // The seed is reset on each fresh run, before the first block evaluation.
    run.noise_seed = 1;
    evaluate_constant_section(rd, kPhaseParameters);
    if (rd.status != Status::Ok) return rd.status;

    clear_timers_in_use(run.timers);
    if (run_init_pass(rd, 1) != Status::Ok) return rd.status;
    if (CheckParameters(rd) != Status::Ok) return rd.status;
    if (run_init_pass(rd, 2) != Status::Ok) return rd.status;

    std::string message;
    // A timer start failure is listed at block -1, that is, at no statement.
    if (const Status status = StartTimers(run.timers, run.time, message); status != Status::Ok) {
        rd.status = status;
        rd.messages.add(message, -1, status);
        return status;
    }
    run.start_time = 0.0f;
    run.end_time = rd.options.final_time;
    run.block_step = rd.options.integration_interval;

    evaluate_constant_section(rd, kPhaseInitial);
    if (rd.status != Status::Ok) return rd.status;
    // Folding comes only after the initial evaluation, so the constant blocks already hold the
    // values that get substituted.
    if (rd.options.full_optimization) fold_constant_inputs(rd);
    // Output is prepared only without error and outside optimisation runs.
    if (rd.status == Status::Ok && !rd.optimisation_run) prepare_output(rd);
    return rd.status;
}

} // namespace kiv
