// Fresh-run initialisation: per-block initialisers, parameter blocks, the parameter check, timer
// start, the initial evaluation and constant folding.
#include "engine/run_init.h"

#include <cmath>

#include "blocks/categories.h"
#include "blocks/data_files.h"
#include "blocks/evaluate.h"
#include "model/expression.h"
#include "model/status.h"
#include "workspace/workspace.h"

namespace kiv {

namespace {

// TDE and TDV keep their ring positions in 16-bit scratch, which bounds the history length.
constexpr int kMaxHistory = 32767;

// Blocks whose parameter 1 is not an initial value for the output.
bool keeps_output(BlockTypeCode type) {
    switch (type) {
    case kAbp:
    case kAls:
    case kAsp:
    case kGy:
    case kTf:
    case kDao:
    case kDev:
    case kPar:
    case kRelay:
    case kRlt:
    case kSource:
    case kTrg:
    case kVar:
        return true;
    default:
        return false;
    }
}

// The parameter (from 0) that names the block's timer; -1 for blocks without one.
int timer_parameter(BlockTypeCode type) {
    switch (type) {
    case kInr:
    case kPdz:
    case kPiz:
    case kTde:
    case kZzl:
    case kZzz:
        return 1;
    case kPwm:
    case kTim:
    case kVrz:
        return 0;
    default:
        return -1;
    }
}

// TDE keeps one sample per timer period of its delay; the quotient is rounded to whole periods
// (0.7 / 0.1 is 6.9999998 in double arithmetic, and truncation would lose a period).
int tde_history(const Workspace& ws, const BlockRecord& block) {
    const float period = timer_period(ws.run.timers, timer_number(parameter_value(block, 1)));
    const float periods = parameter_value(block, 2) / period;
    if (!(period > 0.0f) || !(periods >= 1.0f)) return 2;
    if (!(periods < float(kMaxHistory))) return kMaxHistory + 1;
    return static_cast<int>(std::lround(periods)) + 1;
}

int tdv_history(const BlockRecord& block) {
    const float size = parameter_value(block, 1);
    if (!(size >= 1.0f)) return 6;
    if (!(size < float(kMaxHistory))) return kMaxHistory + 1;
    return static_cast<int>(size) + 5;
}

int init_category(Workspace& ws, int block, int pass, bool fresh) {
    switch (category_of(ws.model.blocks[size_t(block)].type)) {
    case Category::Discrete:
        return init_discrete(ws, block, pass, fresh);
    case Category::Nonlinear:
        return init_nonlinear(ws, block, pass, fresh);
    case Category::Tables:
        return init_tables(ws, block, pass, fresh);
    case Category::Physical:
        return init_physical(ws, block, pass, fresh);
    case Category::Io:
        return init_io(ws, block, pass, fresh);
    case Category::Continuous:
        break;
    }
    return 0;
}

// Fresh-run scratch of the continuous blocks.
void init_continuous(BlockRecord& b) {
    switch (b.type) {
    case kDif:
        b.real_scratch[0] = parameter_value(b, 0);
        break;
    case kPic:
    case kPdc:
        b.real_scratch[0] = 0.0f;
        break;
    case kTde: {
        const float y0 = parameter_value(b, 0);
        for (float& cell : b.real_scratch) cell = y0;
        b.int_scratch[0] = static_cast<std::int16_t>(b.real_scratch.size() - 1);
        b.int_scratch[1] = 1;
        break;
    }
    case kTdv:
        std::fill(b.real_scratch.begin(), b.real_scratch.end(), 0.0f);
        b.real_scratch[4] = 1.0f;
        b.int_scratch[0] = 1;
        b.int_scratch[1] = 5;
        break;
    default:
        break;
    }
}

bool in_range(float v, float low, float high) {
    return v >= low && v <= high;
}

} // namespace

float parameter_value(const BlockRecord& block, int k) {
    if (k < 0 || k >= block.param_count()) return 0.0f;
    const ParamEntry& param = block.params[size_t(k)];
    if (param.kind == kParamLiteral || param.source == nullptr) return param.value;
    return *param.source;
}

int AllocBlockStorage(Workspace& ws, int block, int size) {
    BlockRecord& b = ws.model.blocks[size_t(block)];
    if (b.real_scratch.size() == size_t(size)) return 0;
    if (size > kMaxHistory) {
        ws.status = kStatusOutOfMemory;
        add_block_message(ws.messages, ws.model, block,
                          format_message("Insufficient memory to allocate space for %s block %s\n",
                                         b.type == kTde ? "TDE" : "TDV", b.name.c_str()),
                          ws.status);
        return ws.status;
    }
    b.real_scratch.resize(size_t(size), parameter_value(b, 0));
    // A history resized for a continued run keeps its positions inside the new ring.
    const std::int16_t last = static_cast<std::int16_t>(size - 1);
    const std::int16_t first = b.type == kTde ? 1 : 5;
    if (b.type == kTde) b.int_scratch[0] = last;
    if (b.int_scratch[1] > last || b.int_scratch[1] < first) b.int_scratch[1] = first;
    return 0;
}

int check_output_files(Workspace& ws) {
    const Model& model = ws.model;
    auto invalid = [&](int block) {
        ws.status = kStatusFileName;
        ws.messages.add(format_message("Filename used in block %s not valid",
                                       model.blocks[size_t(block)].name.c_str()),
                        -1, ws.status);
    };
    std::vector<int> files;
    for (int b = 0; b < model.block_count(); ++b)
        if (model.blocks[size_t(b)].type == kDai || model.blocks[size_t(b)].type == kDao)
            files.push_back(b);
    for (int b : files) {
        const BlockRecord& block = model.blocks[size_t(b)];
        if (block.type != kDao) continue;
        const std::string path = data_file_path(ws.model_folder, block.text_parameter);
        if (path.empty()) {
            invalid(b);
            return ws.status;
        }
        for (int other : files) {
            if (other == b) continue;
            const std::string other_path =
                data_file_path(ws.model_folder, model.blocks[size_t(other)].text_parameter);
            if (other_path.empty()) {
                invalid(other);
                break;
            }
            if (names_equal(path, other_path)) {
                ws.status = kStatusFileName;
                ws.messages.add(format_message("Filename %s used in DAO block %s is already used "
                                               "in block %s\n",
                                               path.c_str(), block.name.c_str(),
                                               model.blocks[size_t(other)].name.c_str()),
                                -1, ws.status);
            }
        }
    }
    return ws.status;
}

int InitBlock(Workspace& ws, int block, int pass, bool fresh) {
    BlockRecord& b = ws.model.blocks[size_t(block)];
    if (pass < 2 && !fresh) return 0;
    if (pass < 2 && b.param_count() > 0) {
        if (b.type == kAbp) {
            if (pass == 0) b.output = parameter_value(b, 0);
        } else if (!keeps_output(b.type)) {
            b.output = parameter_value(b, 0);
        }
    }
    if (const int k = timer_parameter(b.type); k >= 0) {
        const int nr = timer_number(parameter_value(b, k));
        // A timer number out of range is left for the parameter check to report.
        if (mark_timer_in_use(ws.run.timers, nr) && b.type != kTde)
            b.int_scratch[0] = static_cast<std::int16_t>(nr - 1);
    }
    if (b.type == kTde || b.type == kTdv) {
        const int status =
            AllocBlockStorage(ws, block, b.type == kTde ? tde_history(ws, b) : tdv_history(b));
        if (status != 0) return status;
    }
    // Passes 0 and 1: pass 1 sees the values the parameter blocks have computed.
    if (fresh && pass < 2) init_continuous(b);
    return init_category(ws, block, pass, fresh);
}

int run_init_pass(Workspace& ws, int pass, const std::vector<char>* restored) {
    for (int block : ws.model.evaluation_order) {
        const bool fresh = restored == nullptr || !(*restored)[size_t(block)];
        const int status = InitBlock(ws, block, pass, fresh);
        if (status != 0) {
            ws.status = status;
            return status;
        }
    }
    return 0;
}

void evaluate_constant_section(Workspace& ws, int phase) {
    RunState& run = ws.run;
    run.phase = phase;
    run.full_evaluation = 1;
    EvaluateBlocks(ws);
    run.current_block = -1;
    run.phase = kPhaseStep;
}

int CheckParameters(Workspace& ws) {
    const Model& model = ws.model;
    const float timers = float(ws.run.timers.count());
    const float memories = float(ws.memories.count());
    bool bad[kMaxParameters];
    for (int index : model.evaluation_order) {
        const BlockRecord& b = model.blocks[size_t(index)];
        const int n = std::min(b.param_count(), kMaxParameters);
        float p[kMaxParameters] = {};
        for (int k = 0; k < n; ++k) {
            p[k] = parameter_value(b, k);
            bad[k] = false;
        }
        auto flag = [&](int k, bool legal) {
            if (k < n && !legal) bad[k] = true;
        };
        switch (b.type) {
        case kAls:
            flag(0, p[0] > 0.0f);
            flag(1, p[1] > 0.0f);
            break;
        case kBondC:
        case kBondI:
            flag(1, p[1] != 0.0f);
            break;
        case kCount:
            flag(0, p[0] >= 1.0f);
            break;
        case kDai:
            flag(1, p[1] >= 1.0f);
            break;
        case kDpp: {
            flag(0, in_range(p[0], 0.0f, 1.0f));
            flag(1, in_range(p[1], 0.0f, 1.0f));
            flag(2, in_range(p[2], 1.0f, memories));
            const Postfix& input = b.inputs[0];
            const int source = input.empty() ? -1 : input[0].block;
            const float count =
                source >= 0 ? float(model.blocks[size_t(source)].param_count()) : 0.0f;
            flag(3, in_range(p[3], 1.0f, count));
            break;
        }
        case kDpv:
            flag(0, in_range(p[0], 0.0f, 1.0f));
            flag(1, in_range(p[1], 0.0f, 1.0f));
            flag(2, in_range(p[2], 1.0f, memories));
            break;
        case kFng:
            flag(0, p[0] < p[1]);
            flag(2, p[2] >= 0.0f);
            break;
        case kFng2:
            flag(0, p[0] < p[1]);
            flag(2, p[2] < p[3]);
            break;
        case kGen:
            flag(2, in_range(p[2], 1.0f, 6.0f));
            break;
        case kInr:
        case kPdz:
        case kPiz:
        case kZzl:
        case kZzz:
            flag(1, in_range(p[1], 1.0f, timers));
            break;
        case kPwm:
            flag(0, in_range(p[0], 1.0f, timers));
            flag(1, p[1] > 0.0f);
            flag(2, p[2] >= 0.0f);
            break;
        case kQuant:
            flag(2, p[2] != 0.0f);
            break;
        case kSte:
            flag(0, p[0] > 0.0f);
            break;
        case kTde:
            flag(1, in_range(p[1], 1.0f, timers));
            flag(2, p[2] > 0.0f);
            break;
        case kTdv:
            flag(1, p[1] > 0.0f);
            break;
        case kThy:
            flag(1, p[1] > 0.0f);
            flag(2, p[2] > 0.0f);
            break;
        case kTim:
        case kVrz:
            flag(0, in_range(p[0], 1.0f, timers));
            break;
        default:
            continue;
        }
        for (int k = 0; k < n; ++k) {
            if (!bad[k]) continue;
            ws.status = kStatusParameter;
            add_block_message(ws.messages, model, index,
                              format_message("Parameter %d of block %s has illegal value\n", k + 1,
                                             b.name.c_str()),
                              ws.status);
        }
    }
    return ws.status;
}

void fold_constant_inputs(Workspace& ws) {
    Model& model = ws.model;
    auto constant = [&](int block) {
        return block >= 0 && model.block_class[size_t(block)] == kClassConstant;
    };
    for (int index : model.evaluation_order) {
        BlockRecord& b = model.blocks[size_t(index)];
        for (Postfix& input : b.inputs) {
            bool replaced = false;
            for (Operand& operand : input) {
                if (operand.kind != kOperandResolved || !constant(operand.block)) continue;
                // The block index stays: an ALS still finds its ALB through it.
                operand.value = model.blocks[size_t(operand.block)].output;
                operand.kind = kOperandLiteral;
                replaced = true;
            }
            if (replaced || input.size() > 1) fold_constants(input);
        }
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

void prepare_output(Workspace& ws) {
    if (ws.options.output_mode == OutputMode::Table) {
        ResetMemories(ws.memories, ws.options.print_interval);
    } else {
        ws.host.notify_figure(4);
    }
}

int InitFreshRun(Workspace& ws) {
    RunState& run = ws.run;
    ws.status = 0;
    ws.messages.clear();
    if (check_output_files(ws) != 0) return ws.status;
    if (run_init_pass(ws, 0) != 0) return ws.status;

    run.noise_seed = 1;
    evaluate_constant_section(ws, kPhaseParameters);
    if (ws.status != 0) return ws.status;

    clear_timers_in_use(run.timers);
    if (run_init_pass(ws, 1) != 0) return ws.status;
    if (CheckParameters(ws) != 0) return ws.status;
    if (run_init_pass(ws, 2) != 0) return ws.status;

    std::string message;
    if (const int status = StartTimers(run.timers, run.time, message); status != 0) {
        ws.status = status;
        ws.messages.add(message, -1, status);
        return status;
    }
    run.start_time = 0.0f;
    run.end_time = ws.options.final_time;
    run.block_step = ws.options.integration_interval;

    evaluate_constant_section(ws, kPhaseInitial);
    if (ws.status != 0) return ws.status;
    if (ws.options.full_optimization) fold_constant_inputs(ws);
    if (ws.status == 0 && !ws.optimisation_run) prepare_output(ws);
    return ws.status;
}

} // namespace kiv
