// Block initialisation: the parameter check as a table of legality rows, history buffers, data
// file names and the per-block initialiser of every category.
#include "blocks/block_init.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "blocks/categories.h"
#include "blocks/data_files.h"
#include "model/status.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

// TDE and TDV keep their ring positions in 16-bit scratch, which bounds the history length.
constexpr int kMaxHistory = 32767;

// A delay within this factor of a whole number of timer periods counts as that number, so that
// 0.7 / 0.1 (6.9999995 in single precision) still counts 7 periods.
constexpr float kWholePeriodTolerance = 1.00001f;

// TDE keeps one sample per whole timer period of its delay, plus one.
int tde_history(const RunData& rd, const BlockRecord& block) {
    const float period = timer_period(rd.run.timers, timer_number(parameter_value(block, 1)));
    const float periods = parameter_value(block, 2) / period * kWholePeriodTolerance;
    if (!(period > 0.0f) || !(periods >= 1.0f)) return 2;
    if (!(periods < float(kMaxHistory))) return kMaxHistory + 1;
    return static_cast<int>(periods) + 1;
}

int tdv_history(const BlockRecord& block) {
    const float size = parameter_value(block, 1);
    if (!(size >= 1.0f)) return 6;
    if (!(size < float(kMaxHistory))) return kMaxHistory + 1;
    return static_cast<int>(size) + 5;
}

Status init_category(RunData& rd, int block, int pass, bool fresh) {
    switch (category_of(rd.model.blocks[size_t(block)].type)) {
    case Category::Discrete:
        return init_discrete(rd, block, pass, fresh);
    case Category::Nonlinear:
        return init_nonlinear(rd, block, pass, fresh);
    case Category::Tables:
        return init_tables(rd, block, pass, fresh);
    case Category::Physical:
        return init_physical(rd, block, pass, fresh);
    case Category::Io:
        return init_io(rd, block, pass, fresh);
    case Category::Continuous:
        break;
    }
    return Status::Ok;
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

// What a legal parameter value is. The ranges of numbers count from 1 to the number of timers,
// memories, or parameters of the block a DPP shows.
enum class Legal {
    Positive,        // above 0
    NonZero,         // not 0
    NonNegative,     // 0 or above
    AtLeastOne,      // 1 or above
    Fraction,        // 0 .. 1
    TimerNumber,     // 1 .. number of timers
    MemoryNumber,    // 1 .. number of memories
    SourceParameter, // 1 .. parameters of the block the input names
    GenFunction,     // 1 .. 6
    BelowNext,       // below the next parameter
};

struct LegalityRow {
    BlockTypeCode type;
    int parameter; // from 0
    Legal rule;
};

// The rows of one type stand together.
constexpr LegalityRow kLegalityRows[] = {
    {kAls, 0, Legal::Positive},     {kAls, 1, Legal::Positive},
    {kAsp, 0, Legal::Positive},     {kAsp, 1, Legal::Positive},
    {kBondC, 1, Legal::NonZero},    {kBondI, 1, Legal::NonZero},
    {kCount, 0, Legal::AtLeastOne}, {kDai, 1, Legal::AtLeastOne},
    {kDpp, 0, Legal::Fraction},     {kDpp, 1, Legal::Fraction},
    {kDpp, 2, Legal::MemoryNumber}, {kDpp, 3, Legal::SourceParameter},
    {kDpv, 0, Legal::Fraction},     {kDpv, 1, Legal::Fraction},
    {kDpv, 2, Legal::MemoryNumber}, {kFng, 0, Legal::BelowNext},
    {kFng, 2, Legal::NonNegative},  {kFng2, 0, Legal::BelowNext},
    {kFng2, 2, Legal::BelowNext},   {kGen, 2, Legal::GenFunction},
    {kInr, 1, Legal::TimerNumber},  {kPdz, 1, Legal::TimerNumber},
    {kPiz, 1, Legal::TimerNumber},  {kZzl, 1, Legal::TimerNumber},
    {kZzz, 1, Legal::TimerNumber},  {kPwm, 0, Legal::TimerNumber},
    {kPwm, 1, Legal::Positive},     {kPwm, 2, Legal::NonNegative},
    {kQuant, 2, Legal::NonZero},    {kSte, 0, Legal::Positive},
    {kTde, 1, Legal::TimerNumber},  {kTde, 2, Legal::Positive},
    {kTdv, 1, Legal::Positive},     {kThy, 1, Legal::Positive},
    {kThy, 2, Legal::Positive},     {kTim, 0, Legal::TimerNumber},
    {kVrz, 0, Legal::TimerNumber},
};

// Where each type's rows begin and how many there are.
struct LegalityIndex {
    std::array<std::int16_t, kBlockTypeCount> first{};
    std::array<std::int16_t, kBlockTypeCount> count{};
};

constexpr LegalityIndex make_legality_index() {
    LegalityIndex index;
    for (int row = int(std::size(kLegalityRows)) - 1; row >= 0; --row) {
        const auto type = size_t(kLegalityRows[row].type);
        index.first[type] = static_cast<std::int16_t>(row);
        ++index.count[type];
    }
    return index;
}

constexpr LegalityIndex kLegalityIndex = make_legality_index();

bool in_range(float v, float low, float high) {
    return v >= low && v <= high;
}

bool is_legal(const RunData& rd, const BlockRecord& b, const LegalityRow& row) {
    const float v = parameter_value(b, row.parameter);
    switch (row.rule) {
    case Legal::Positive:
        return v > 0.0f;
    case Legal::NonZero:
        return v != 0.0f;
    case Legal::NonNegative:
        return v >= 0.0f;
    case Legal::AtLeastOne:
        return v >= 1.0f;
    case Legal::Fraction:
        return in_range(v, 0.0f, 1.0f);
    case Legal::TimerNumber:
        return in_range(v, 1.0f, float(rd.run.timers.count()));
    case Legal::MemoryNumber:
        return in_range(v, 1.0f, float(rd.memories.count()));
    case Legal::SourceParameter: {
        const Postfix& input = b.inputs[0];
        const int source = input.empty() ? -1 : input[0].block;
        const float count =
            source >= 0 ? float(rd.model.blocks[size_t(source)].param_count()) : 0.0f;
        return in_range(v, 1.0f, count);
    }
    case Legal::GenFunction:
        return in_range(v, 1.0f, 6.0f);
    case Legal::BelowNext:
        return v < parameter_value(b, row.parameter + 1);
    }
    return true;
}

} // namespace

Status AllocBlockStorage(RunData& rd, int block, int size) {
    BlockRecord& b = rd.model.blocks[size_t(block)];
    if (b.real_scratch.size() == size_t(size)) return Status::Ok;
    // A history beyond what the ring positions count is as unobtainable as one beyond memory.
    bool allocated = size <= kMaxHistory;
    if (allocated) {
        try {
            b.real_scratch.resize(size_t(size), parameter_value(b, 0));
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!allocated) {
        rd.status = Status::OutOfMemory;
        add_block_message(rd.messages, rd.model, block,
                          format_message("Insufficient memory to allocate space for %s block %s\n",
                                         b.type == kTde ? "TDE" : "TDV", b.name.c_str()),
                          rd.status);
        return rd.status;
    }
    // A history resized for a continued run keeps its positions inside the new ring.
    const std::int16_t last = static_cast<std::int16_t>(size - 1);
    const std::int16_t first = b.type == kTde ? 1 : 5;
    if (b.type == kTde) b.int_scratch[0] = last;
    if (b.int_scratch[1] > last || b.int_scratch[1] < first) b.int_scratch[1] = first;
    return Status::Ok;
}

Status check_output_files(RunData& rd) {
    const Model& model = rd.model;
    auto invalid = [&](int block) {
        rd.status = Status::FileName;
        rd.messages.add(format_message("Filename used in block %s not valid",
                                       model.blocks[size_t(block)].name.c_str()),
                        -1, rd.status);
    };
    std::vector<int> files;
    for (int b = 0; b < model.block_count(); ++b)
        if (model.blocks[size_t(b)].type == kDai || model.blocks[size_t(b)].type == kDao)
            files.push_back(b);
    for (int b : files) {
        const BlockRecord& block = model.blocks[size_t(b)];
        if (block.type != kDao) continue;
        const std::string path = data_file_path(rd.model_folder, block.text_parameter);
        if (path.empty()) {
            invalid(b);
            return rd.status;
        }
        for (int other : files) {
            if (other == b) continue;
            const std::string other_path =
                data_file_path(rd.model_folder, model.blocks[size_t(other)].text_parameter);
            if (other_path.empty()) {
                invalid(other);
                break;
            }
            if (names_equal(path, other_path)) {
                rd.status = Status::FileName;
                rd.messages.add(format_message("Filename %s used in DAO block %s is already used "
                                               "in block %s\n",
                                               path.c_str(), block.name.c_str(),
                                               model.blocks[size_t(other)].name.c_str()),
                                -1, rd.status);
            }
        }
    }
    return rd.status;
}

Status InitBlock(RunData& rd, int block, int pass, bool fresh) {
    BlockRecord& b = rd.model.blocks[size_t(block)];
    if (pass < 2 && !fresh) return Status::Ok;
    if (pass < 2 && b.param_count() > 0) {
        if (b.type == kAbp) {
            if (pass == 0) b.output = parameter_value(b, 0);
        } else if (!block_type_info(b.type).keeps_output) {
            b.output = parameter_value(b, 0);
        }
    }
    if (const int k = block_type_info(b.type).timer_parameter; k >= 0) {
        const int nr = timer_number(parameter_value(b, k));
        // A timer number out of range is left for the parameter check to report.
        if (mark_timer_in_use(rd.run.timers, nr) && b.type != kTde)
            b.int_scratch[0] = static_cast<std::int16_t>(nr - 1);
    }
    if (b.type == kTde || b.type == kTdv) {
        const Status status =
            AllocBlockStorage(rd, block, b.type == kTde ? tde_history(rd, b) : tdv_history(b));
        if (status != Status::Ok) return status;
    }
    // Passes 0 and 1: pass 1 sees the values the parameter blocks have computed.
    if (fresh && pass < 2) init_continuous(b);
    return init_category(rd, block, pass, fresh);
}

Status CheckParameters(RunData& rd) {
    const Model& model = rd.model;
    for (int index : model.evaluation_order) {
        const BlockRecord& b = model.blocks[size_t(index)];
        const auto type = size_t(b.type);
        const LegalityRow* rows = kLegalityRows + kLegalityIndex.first[type];
        for (int k = 0; k < kLegalityIndex.count[type]; ++k) {
            const LegalityRow& row = rows[k];
            if (row.parameter >= b.param_count() || is_legal(rd, b, row)) continue;
            rd.status = Status::ModelCheck;
            add_block_message(rd.messages, model, index,
                              format_message("Parameter %d of block %s has illegal value\n",
                                             row.parameter + 1, b.name.c_str()),
                              rd.status);
        }
    }
    return rd.status;
}

} // namespace kiv
