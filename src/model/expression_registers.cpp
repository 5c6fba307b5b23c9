// Input expressions in register form: the operators of resolved postfix as operations on value
// pointers, evaluated in the order and with the functions of the stack evaluators.
#include "model/expression_registers.h"
#include "model/expression_internal.h"
#include "model/limits.h"

namespace kiv {

float apply_operator(int code, float a, float b) {
    return operator_arity(code) == 1 ? apply_unary(code, a) : apply_binary(code, a, b);
}

int register_demand(std::span<const Operand> postfix) {
    int operators = 0;
    for (const Operand& token : postfix) operators += token.kind == kOperandOperator ? 1 : 0;
    return operators;
}

const float* compile_registers(std::span<const Operand> postfix, std::vector<RegisterOp>& code,
                               float*& free_register, float* registers_end) {
    // The stack of the evaluators, holding where each value will be found.
    const float* stack[kMaxTokens];
    int depth = 0;
    const size_t code_start = code.size();
    float* const first_free = free_register;
    const auto refuse = [&]() -> const float* {
        code.resize(code_start);
        free_register = first_free;
        return nullptr;
    };
    for (const Operand& token : postfix) {
        switch (token.kind) {
        case kOperandLiteral:
            if (depth == kMaxTokens) return refuse();
            stack[depth++] = &token.value;
            continue;
        case kOperandResolved:
            if (depth == kMaxTokens) return refuse();
            stack[depth++] = token.source;
            continue;
        case kOperandOperator:
            break;
        default:
            return refuse(); // an unresolved reference: the evaluator reads it as 0
        }
        const int arity = operator_arity(token.op);
        if (arity == 0 || depth < arity || free_register == registers_end) return refuse();
        RegisterOp op;
        op.code = std::uint8_t(token.op);
        op.dst = free_register++;
        if (arity == 2) {
            op.b = stack[--depth];
            op.a = stack[depth - 1];
        } else {
            op.a = stack[depth - 1];
        }
        // The result of the operation just before, when read at once, need not come from memory.
        const float* last = code.size() > code_start ? code.back().dst : nullptr;
        if (last != nullptr && op.a == last)
            op.form = OperandForm::LastLeft;
        else if (last != nullptr && op.b == last)
            op.form = OperandForm::LastRight;
        stack[depth - 1] = op.dst;
        code.push_back(op);
    }
    if (depth != 1) return refuse();
    return stack[0];
}

} // namespace kiv
