// The optimisation data: settings, criterion lookup, the variables' slots and their validation.
#include "optim/optimisation_data.h"

#include <algorithm>

namespace kiv {

namespace {

// Indexed by OptMethod code, each name padded to 19 characters.
constexpr std::array<std::string_view, kOptMethodCount> kMethodNames = {
    "Pattern Search + PT", "Pattern Search     ", "Simplex + PT       ", "Simplex            ",
    "Gradient Projection"};

// Names are kept to the width the files give them.
std::string cut_name(std::string_view name) {
    // substr keeps shorter names whole and cuts longer ones to kMaxOptName characters.
    return std::string(name.substr(0, kMaxOptName));
}

} // namespace

std::string_view method_name(OptMethod method) {
    // No range check is made here; set_method stores only codes 0 to kOptMethodCount - 1.
    return kMethodNames[size_t(method)];
}

SettingResult set_step_size(OptimisationData& data, float value) {
    SettingResult result = check_number(value, 0.0f, kMaxSettingValue);
    // The value is stored only when accepted; the result is returned either way.
    if (result.accepted) data.step_size = value;
    return result;
}

SettingResult set_accuracy(OptimisationData& data, float value) {
    SettingResult result = check_number(value, 0.0f, kMaxSettingValue);
    if (result.accepted) data.accuracy = value;
    return result;
}

SettingResult set_max_iterations(OptimisationData& data, int count) {
    SettingResult result = check_integer(count, 0, kMaxOptIterations);
    if (result.accepted) data.max_iterations = count;
    return result;
}

SettingResult set_method(OptimisationData& data, int code) {
    SettingResult result = check_integer(code, 0, kOptMethodCount - 1);
    if (result.accepted) data.method = static_cast<OptMethod>(code);
    return result;
}

bool qualifies_as_variable(const Model& model, int block) {
    // The block must lie within both the model's block count and its records before they are
    // indexed.
    if (block < 0 || block >= model.block_count() || size_t(block) >= model.blocks.size())
        return false;
    const std::string& name = model.names[size_t(block)].name;
    const BlockRecord& record = model.blocks[size_t(block)];
    // The name must not start with "_", the record must be a PAR, and its first int_scratch entry
    // must be 1.
    return (name.empty() || name[0] != '_') && record.type == kPar && !record.int_scratch.empty() &&
           record.int_scratch[0] == 1;
}

std::string set_criterion(OptimisationData& data, const Model& model, std::string_view name) {
    const int block = find_block_exact(model, name);
    if (block < 0) return "The Criterion variable '" + std::string(name) + "' is not valid";
    // The stored name is cut to kMaxOptName; the index is the full name's block.
    data.criterion_name = cut_name(name);
    data.criterion_index = block;
    return "";
}

int compact_variables(OptimisationData& data, const Model& model) {
    for (OptVariable& slot : data.variables) {
        const int block = find_block_exact(model, slot.name);
        // A found name refreshes the slot's block. A lost one gets the defaults with its name
        // kept, so in_use is false.
        if (block >= 0) {
            slot.block = static_cast<std::uint16_t>(block);
        } else {
            std::string name = std::move(slot.name);
            slot = OptVariable{};
            slot.name = std::move(name);
        }
    }
    int used = 0;
    // Stable compaction: slots in use at 0, 2 and 5 move to 0, 1 and 2, and the slots they leave
    // get the defaults. used never passes the slot being read.
    for (OptVariable& slot : data.variables) {
        if (!slot.in_use()) continue;
        OptVariable& target = data.variables[size_t(used++)];
        if (&target != &slot) {
            target = std::move(slot);
            slot = OptVariable{};
        }
    }
    return used;
}

int validate_variables(OptimisationData& data, const Model& model) {
    for (OptVariable& slot : data.variables) {
        const int block = find_block_exact(model, slot.name);
        // Besides unknown names, a name whose block fails qualifies_as_variable also loses its
        // name and its block.
        if (block >= 0 && qualifies_as_variable(model, block)) {
            slot.block = static_cast<std::uint16_t>(block);
        } else {
            slot.name.clear();
            slot.block = kNoVariableBlock;
        }
    }
    const int used = compact_variables(data, model);
    // The criterion name itself is kept even when it no longer names a block.
    data.criterion_index = find_block_exact(model, data.criterion_name);
    return used;
}

std::string store_variable_rows(OptimisationData& data, const Model& model,
                                const std::vector<VariableRow>& rows) {
    std::string messages;
    // Slots start from the defaults. Rows past kMaxOptVariables are ignored.
    std::array<OptVariable, kMaxOptVariables> slots{};
    const size_t count = std::min(rows.size(), slots.size());
    for (size_t k = 0; k < count; ++k) {
        const VariableRow& row = rows[k];
        // Row k fills slot k, so unused or failed rows leave gaps that compact_variables closes at
        // the end.
        if (row.name.empty()) continue;
        const int block = find_block_exact(model, row.name);
        if (block < 0) {
            messages += "Variable " + row.name + " does not exist\n";
            continue;
        }
        // The block's type in the names is checked, not qualifies_as_variable, so a PAR with a
        // non-literal input passes here.
        if (model.names[size_t(block)].type != kPar) {
            messages += "Variable " + row.name + " is not constant\n";
            continue;
        }
        // The slot is filled even when the gain or scaling is wrong. Any message below stops
        // anything from being stored.
        slots[k] = {static_cast<std::uint16_t>(block), row.min, row.max, row.gain,
                    cut_name(row.name)};
        // Written as "!(gain > 0)" so that a NaN gain is reported as well.
        if (!(row.gain > 0.0f)) messages += "Variable " + row.name + " has illegal gain value\n";
        if (!(row.max > row.min))
            messages += "MIN scaling of variable " + row.name +
                        " must be smaller than its MAX "
                        "scaling\n";
    }
    for (size_t k = 0; k < count; ++k) {
        if (!slots[k].in_use()) continue;
        // Each pair is reported under its later row. With three rows for one block, the third is
        // reported twice.
        for (size_t later = k + 1; later < count; ++later)
            if (slots[later].block == slots[k].block)
                messages += "Variable " + rows[later].name + " defined more than once\n";
    }
    // With any message the data is left unchanged.
    if (!messages.empty()) return messages;
    data.variables = std::move(slots);
    compact_variables(data, model);
    return "";
}

float variable_value_shown(const Model& model, std::string_view name) {
    const int block = find_block_exact(model, name);
    // An unknown name, or a block without a record, shows 0.
    return block >= 0 && size_t(block) < model.blocks.size() ? model.blocks[size_t(block)].output
                                                             : 0.0f;
}

} // namespace kiv
