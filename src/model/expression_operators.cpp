// The operator table as the rest of the system sees it, and how operators and postfix are shown.
#include <string>

#include "model/expression_internal.h"
#include "model/message_list.h"

namespace kiv {

const std::array<OperatorInfo, kOperatorCount>& operator_table() {
    return kOperators;
}

// This and operator_operands both read kArity, so any code outside the table counts as taking no
// operands.
bool operator_takes_two(int code) {
    return operator_arity(code) == 2;
}

int operator_operands(int code) {
    return operator_arity(code);
}

// Indexes the table without a range check, so code must be a valid operator code; a row text of
// the form "f(" loses its parenthesis.
std::string_view operator_name(int code) {
    const std::string_view text = kOperators[size_t(code)].text;
    return is_function_entry(text) ? text.substr(0, text.size() - 1) : text;
}

// Negation prints as "neg" so it stays apart from binary minus. Codes outside the table print as
// "?" and their number, and blocks the model lacks print as "#" and their index.
std::string postfix_to_string(std::span<const Operand> postfix, const Model& model) {
    std::string out;
    for (const Operand& token : postfix) {
        if (!out.empty()) out += ' ';
        if (token.kind == kOperandOperator) {
            if (token.op == kOpNegate)
                out += "neg";
            else if (token.op >= 0 && token.op < kOperatorCount)
                out += operator_name(token.op);
            else
                out += format_message("?%d", int(token.op));
        } else if (token.kind == kOperandLiteral) {
            out += format_message("%g", double(token.value));
        } else if (token.block >= 0 && token.block < model.block_count()) {
            out += model.names[size_t(token.block)].name;
        } else {
            out += format_message("#%d", int(token.block));
        }
    }
    return out;
}

} // namespace kiv
