// Transfer Optimal Values: replacing the number of each variable's PAR statement.
#include "optim/transfer.h"

#include <cctype>

#include "files/format_value.h"
#include "model/catalogue.h"

namespace kiv {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool starts_number(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
}

bool in_number(char c) {
    return starts_number(c) || c == 'e' || c == 'E';
}

// The statement of the block begins with its name at its text position: a block of an include
// file or of a superblock expansion is placed by another text, or by its definition.
bool statement_in_text(std::string_view text, const NameEntry& entry) {
    if (entry.source != 0 || entry.text_position < 0) return false;
    const size_t at = size_t(entry.text_position);
    const size_t size = entry.name.size();
    if (at + size >= text.size() || !names_equal(text.substr(at, size), entry.name)) return false;
    return is_blank(text[at + size]);
}

// The value as it is written into a statement: format_value without its padding.
std::string written(float value) {
    std::string number = format_value(value, 10);
    number.erase(0, number.find_first_not_of(' '));
    return number;
}

// Shifts the Text_model positions after at by delta.
void shift_positions(Model& model, std::int32_t at, std::int32_t delta) {
    for (NameEntry& entry : model.names)
        if (entry.source == 0 && entry.text_position > at) entry.text_position += delta;
    for (SuperNameEntry& entry : model.super_names)
        if (entry.text_position > at) entry.text_position += delta;
}

} // namespace

TransferResult transfer_optimal_values(std::string_view text, Model& model,
                                       const OptimisationData& data) {
    TransferResult result;
    result.text = std::string(text);
    std::string& out = result.text;
    for (const OptVariable& slot : data.variables) {
        const int block = find_block_exact(model, slot.name);
        if (block < 0 || size_t(block) >= model.blocks.size()) continue;
        const BlockRecord& record = model.blocks[size_t(block)];
        if (record.inputs.empty() || record.inputs[0].empty() ||
            record.inputs[0][0].kind != kOperandLiteral) {
            result.messages.emplace_back(
                "Internal KIV error: non - CON_VALUE block used in optimization");
            continue;
        }
        const NameEntry& entry = model.names[size_t(block)];
        if (!statement_in_text(out, entry)) {
            result.messages.push_back("Variable " + slot.name +
                                      " is not defined in the Text_model itself: its value " +
                                      written(record.inputs[0][0].value) + " is not transferred");
            continue;
        }
        size_t at = size_t(entry.text_position) + entry.param_text_offset;
        while (at < out.size() && (is_blank(out[at]) || out[at] == '(')) ++at;
        if (at >= out.size() || out[at] == ';' || !starts_number(out[at])) continue;
        size_t end = at;
        while (end < out.size() && in_number(out[end])) ++end;
        const std::string number = written(record.inputs[0][0].value);
        out.replace(at, end - at, number);
        shift_positions(model, entry.text_position,
                        static_cast<std::int32_t>(number.size()) -
                            static_cast<std::int32_t>(end - at));
    }
    return result;
}

} // namespace kiv
