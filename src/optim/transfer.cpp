// Transfer Optimal Values: replacing the number of each variable's PAR statement.
#include "optim/transfer.h"

#include "files/format_value.h"
#include "model/statement_edit.h"

namespace kiv {

// Edits are collected against the unchanged text and applied together at the end, so each position
// still counts from the original. Slots whose name finds no block are skipped silently, and so is
// a variable for which number_edit gives no edit.
TransferResult transfer_optimal_values(std::string_view text, Model& model,
                                       const OptimisationData& data) {
    TransferResult result;
    std::vector<TextEdit> edits;
    for (const OptVariable& slot : data.variables) {
        const int block = find_block_exact(model, slot.name);
        if (block < 0 || size_t(block) >= model.blocks.size()) continue;
        const BlockRecord& record = model.blocks[size_t(block)];
        if (!input_is_literal(record)) {
            result.messages.emplace_back(
                "Internal KIV error: non - CON_VALUE block used in optimization");
            continue;
        }
        // The value written is the literal input, which run_optimiser leaves at the best point
        // found.
        const float value = record.inputs[0][0].value;
        if (!statement_in_text(text, model.names[size_t(block)])) {
            result.messages.push_back("Variable " + slot.name +
                                      " is not defined in the Text_model itself: its value " +
                                      format_value_trimmed(value, 10) + " is not transferred");
            continue;
        }
        if (auto edit = number_edit(text, model, block, 0, value)) edits.push_back(*edit);
    }
    result.text = std::string(text);
    apply_text_edits(result.text, model, std::move(edits));
    return result;
}

} // namespace kiv
