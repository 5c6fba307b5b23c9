// What the compiler does between and after its passes: positioning into state groups, fan-out
// lists, the model checks, and the two sorts.
#include <algorithm>
#include <array>

#include "model/compiler_internal.h"
#include "model/limits.h"
#include "model/sorter.h"
#include "model/status.h"

namespace kiv {

namespace {

// The order of the state groups; every other block comes after them.
constexpr std::array<BlockTypeCode, 8> kGroupTypes = {kInl, kInr, kZzz, kZzl,
                                                      kZdl, kTde, kTdv, kDev};

// Maps a block type to its sort key. Integrating types get 0, the eight types in kGroupTypes get 1
// to 8 by their place in the array, and every other type gets 9. For example, kZzz, third in the
// array, gets 3, and an unlisted type sorts after all the groups.
int group_of(BlockTypeCode code) {
    if (is_integrating(code)) return 0;
    const auto* it = std::find(kGroupTypes.begin(), kGroupTypes.end(), code);
    return it == kGroupTypes.end() ? int(kGroupTypes.size()) + 1
                                   : int(it - kGroupTypes.begin()) + 1;
}

// Sets block to the first operand's block, or -1 on empty input, before any test. A caller can
// therefore still name the connected block when the result is false. The result is true only when
// that operand is a reference to a non-negative block whose type is in types.
bool refers_to(const Postfix& input, const Model& model, std::initializer_list<BlockTypeCode> types,
               int& block) {
    block = input.empty() ? -1 : input[0].block;
    if (input.empty() || input[0].kind != kOperandReference || block < 0) return false;
    const BlockTypeCode type = model.names[size_t(block)].type;
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

void Compiler::position_blocks() {
    // The stable sort makes each group contiguous and keeps declaration order within a group.
    // Because positions change, the name index must be rebuilt and time_index looked up again
    // before anything uses a block position.
    std::stable_sort(
        model_.names.begin(), model_.names.end(),
        [](const NameEntry& a, const NameEntry& b) { return group_of(a.type) < group_of(b.type); });
    model_.rebuild_name_index();
    model_.time_index = model_.find_name("time");

    // The order here matches group_of: entry g holds the blocks whose key is g, so integrating is
    // 0, inl is 1 and dev is 8. Blocks with key 9 follow the last group and belong to none.
    StateGroup* groups[] = {&model_.integrating, &model_.inl, &model_.inr, &model_.zzz, &model_.zzl,
                            &model_.zdl,         &model_.tde, &model_.tdv, &model_.dev};
    int next = 0;
    for (size_t g = 0; g < std::size(groups); ++g) {
        // Each group starts at the current position, and next then skips the run of blocks with
        // that key. An empty group ends with last equal to first minus one.
        groups[g]->first = next;
        while (next < model_.block_count() && group_of(model_.names[size_t(next)].type) == int(g))
            ++next;
        groups[g]->last = next - 1;
    }

    const size_t n = size_t(model_.block_count());
    // The per-block arrays are sized only after sorting, so they are indexed by final position.
    // The time block is filled in and marked created here, so the check in build_fan_out passes
    // for it; this relies on time_index being a valid position.
    model_.blocks.assign(n, BlockRecord{});
    model_.references.assign(n, ReferenceList{});
    created_.assign(n, 0);
    BlockRecord& time = model_.blocks[size_t(model_.time_index)];
    time.type = kTime;
    time.name = "time";
    created_[size_t(model_.time_index)] = 1;
}

// First requires that every block was created, and stops with OutOfMemory at the first one that
// was not. It then inverts the reference lists: each block b that references ref.block is appended
// to ref.block's users.
void Compiler::build_fan_out() {
    for (int b = 0; b < model_.block_count(); ++b) {
        if (!created_[size_t(b)]) {
            fail(Status::OutOfMemory,
                 format_message("Error creating block %s\n", model_.names[size_t(b)].name.c_str()),
                 model_.names[size_t(b)].text_position);
            return;
        }
    }
    for (int b = 0; b < model_.block_count(); ++b) {
        for (const Reference& ref : model_.references[size_t(b)].refs) {
            std::vector<std::int16_t>& users = model_.references[size_t(ref.block)].users;
            // Blocks are visited in increasing order, so a repeat can only be the last entry.
            if (!users.empty() && users.back() == b) continue;
            // kMaxUsers caps how many blocks may use one output. Going past it stops the whole
            // build with Statement status.
            if (users.size() >= size_t(kMaxUsers)) {
                status_ = Status::Statement;
                add_block_message(messages_, model_, ref.block,
                                  format_message("Number of blocks connected to the output of "
                                                 "block %s exceeded maximum\n",
                                                 model_.names[size_t(ref.block)].name.c_str()),
                                  status_);
                return;
            }
            // Since b only grows, each users list ends ascending and without repeats. If block 5
            // references block 2 twice, only one 5 is added.
            users.push_back(static_cast<std::int16_t>(b));
        }
    }
    // The four per-state float arrays are sized to the state count and zeroed.
    const size_t states = size_t(model_.state_count());
    for (std::vector<float>* array :
         {&model_.derivative, &model_.saved_derivative, &model_.accumulator1, &model_.accumulator2})
        array->assign(states, 0.0f);
}

void Compiler::check_model() {
    // Failures record a message and checking goes on, so one run reports every failed check.
    // status_ is left as ModelCheck if any check fails.
    auto check_failed = [&](int block, const std::string& text) {
        status_ = Status::ModelCheck;
        add_block_message(messages_, model_, block, text, status_);
    };
    auto name_of = [&](int block) { return model_.names[size_t(block)].name.c_str(); };
    const int n = model_.block_count();
    int referenced = -1;

    // ALB and ALS blocks whose first input references a PAR block are retyped to kAbp and kAsp.
    // The name entry is changed too, and this happens before the later checks test those types.
    for (int b = 0; b < n; ++b) {
        BlockRecord& record = model_.blocks[size_t(b)];
        if ((record.type == kAlb || record.type == kAls) && !record.inputs.empty() &&
            refers_to(record.inputs[0], model_, {kPar}, referenced)) {
            record.type = record.type == kAlb ? kAbp : kAsp;
            model_.names[size_t(b)].type = record.type;
        }
    }
    int als_count = 0;
    for (int b = 0; b < n; ++b) {
        const BlockRecord& record = model_.blocks[size_t(b)];
        if (record.type != kAls && record.type != kAsp) continue;
        ++als_count;
        int alb = -1;
        // alb is -1 only when input 2 is empty, and then the message names an empty block.
        if (!refers_to(record.inputs[1], model_, {kAlb, kAbp}, alb)) {
            const std::string connected = alb >= 0 ? name_of(alb) : "";
            check_failed(b, format_message("Block %s connected to input 2 of ALS block %s must be "
                                           "an ALB block\n",
                                           connected.c_str(), name_of(b)));
            continue;
        }
        const Postfix& alb_input = model_.blocks[size_t(alb)].inputs[0];
        const Postfix& als_input = record.inputs[0];
        // This mismatch is reported on the ALB block, not on the ALS block.
        if (alb_input.empty() || als_input.empty() || alb_input[0].kind != kOperandReference ||
            als_input[0].kind != kOperandReference || alb_input[0].block != als_input[0].block)
            check_failed(alb, format_message("Input 1 of ALB block %s must be connected to input "
                                             "1 of ALS block %s\n",
                                             name_of(alb), name_of(b)));
    }
    // An ABP (an ALB retyped above) counts as a constant source, alongside PAR and CON.
    auto constant_source = [&](int block) {
        const BlockTypeCode type = model_.names[size_t(block)].type;
        return type == kPar || type == kCon || type == kAbp;
    };
    for (int b = 0; b < n; ++b) {
        const BlockRecord& record = model_.blocks[size_t(b)];
        // Only the type's fixed leading parameters are checked, capped by the actual count. For
        // example, fixed_leading 2 with 5 parameters checks parameters 1 and 2.
        const int fixed =
            std::min(block_type_info(record.type).fixed_leading, record.param_count());
        for (int p = 0; p < fixed; ++p) {
            const ParamEntry& param = record.params[size_t(p)];
            if (param.kind == kParamReference && !constant_source(param.block))
                check_failed(b, format_message("Parameter %d of block %s must be a value, PAR, CON "
                                               "or ALB block\n",
                                               p + 1, name_of(b)));
        }
        // Every block a PAR block refers to must itself be a constant source.
        if (record.type == kPar) {
            for (const Reference& ref : model_.references[size_t(b)].refs)
                if (!constant_source(ref.block))
                    check_failed(b,
                                 format_message("Block %s used as input for PAR block %s must be "
                                                "a PAR, CON or ALB block\n",
                                                name_of(ref.block), name_of(b)));
        }
        if (record.type == kAbp && !record.params.empty() &&
            record.params[0].kind == kParamReference)
            check_failed(
                b, format_message("Parameter 1 of ALB block %s may not be a block\n", name_of(b)));
        if (record.type == kDpp &&
            (record.inputs[0].size() != 1 || record.inputs[0][0].kind != kOperandReference))
            check_failed(b, "The input of a DPP block must be a single block\n");
    }
    // als_count includes retyped ASP blocks. The message is attached to no block.
    if (als_count != model_.alb_count) {
        status_ = Status::ModelCheck;
        messages_.add("There must be an equal number of ALB and ALS blocks\n", -1, status_);
    }
}

// Works on a copy of the sort request with names turned into block positions. references are
// resolved only if sorting succeeds.
void Compiler::sort_and_resolve() {
    SortRequest request = request_.sort;
    request.criterion_block =
        request_.criterion_name.empty() ? -1 : model_.find_name(request_.criterion_name);
    model_.criterion_block = request.criterion_block;

    // Unknown or empty names are skipped. The memory flags are sized only once a named block is
    // found, so the vector stays empty when none is.
    for (const std::string& name : request_.memory_blocks) {
        const int block = name.empty() ? -1 : model_.find_name(name);
        if (block < 0) continue;
        request.assigned_to_memory.resize(size_t(model_.block_count()), 0);
        request.assigned_to_memory[size_t(block)] = 1;
    }
    // Names are matched exactly here, and unmatched names are dropped without a message.
    for (const std::string& name : request_.run_file_blocks)
        if (const int block = find_block_exact(model_, name); block >= 0)
            request.run_file_blocks.push_back(block);

    // With automatic insertion every loop of the model gets its pair first, then the real
    // optimisation setting decides what is evaluated.
    if (request.auto_insert && request.full_optimization) {
        // The first sort runs on a copy with full optimisation off. A failure there ends the
        // method before the real sort.
        SortRequest all = request;
        all.full_optimization = false;
        status_ = sort_model(model_, all, messages_);
        if (status_ != Status::Ok) return;
        // Inserted blocks are assigned to no memory.
        if (!request.assigned_to_memory.empty())
            request.assigned_to_memory.resize(size_t(model_.block_count()), 0);
    }
    // This status replaces the first sort's status, and time is passed on only to reference
    // resolution.
    status_ = sort_model(model_, request, messages_);
    if (status_ == Status::Ok) resolve_references(model_, request_.time);
}

} // namespace kiv
