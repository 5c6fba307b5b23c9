// Evaluating postfix: the general evaluator, and the dispatch codes and evaluator of the
// evaluation walk.
#include <string>

#include "model/expression_internal.h"
#include "model/limits.h"
#include "model/message_list.h"
#include "model/status.h"

namespace kiv {

// The fast paths and the fused codes take the four arithmetic operators as one run of codes.
static_assert(kOpDiv == kOpMul + 1 && kOpAdd == kOpMul + 2 && kOpSub == kOpMul + 3);

namespace {

float stack_error(int stack_index, Status& status, std::string& message) {
    status = Status::Statement;
    message = format_message("Error evaluating expression, stack pointer = %d\n", stack_index);
    return 0.0f;
}

// The fused code of an operand followed by one of the four arithmetic operators.
constexpr std::uint8_t fused_code(std::uint8_t operand, std::uint8_t op) {
    return std::uint8_t((operand == kCodeLiteral ? kCodeFusedLiteral : kCodeFusedResolved) +
                        2 * (op - kOpMul));
}

} // namespace

float evaluate_expression(std::span<const Operand> postfix, Status& status, std::string& message) {
    // The top of the stack stays in a register; stack[] holds the values below it. The stack
    // index of the messages is depth - 1.
    float stack[kMaxTokens];
    float top = 0.0f;
    int depth = 0;
    for (const Operand& token : postfix) {
        float value;
        switch (token.kind) {
        case kOperandOperator:
            // The four arithmetic operators and the unary minus dominate models: they skip
            // the table lookups.
            if (token.op >= kOpMul && token.op <= kOpSub) {
                if (depth < 2) return stack_error(depth - 2, status, message);
                --depth;
                const float a = stack[depth - 1];
                switch (token.op) {
                case kOpMul:
                    top = a * top;
                    break;
                case kOpDiv:
                    top = a / top;
                    break;
                case kOpAdd:
                    top = a + top;
                    break;
                default:
                    top = a - top;
                    break;
                }
                continue;
            }
            if (token.op == kOpNegate && depth > 0) {
                top = -top;
                continue;
            }
            switch (operator_arity(token.op)) {
            case 2:
                if (depth < 2) return stack_error(depth - 2, status, message);
                --depth;
                top = apply_binary(token.op, stack[depth - 1], top);
                continue;
            case 1:
                if (depth < 1) return stack_error(depth - 1, status, message);
                top = apply_unary(token.op, top);
                continue;
            default:
                return stack_error(depth - 1, status, message);
            }
        case kOperandLiteral:
            value = token.value;
            break;
        case kOperandResolved:
            value = *token.source;
            break;
        default: // an unresolved reference reads as 0 rather than through a missing pointer
            value = 0.0f;
            break;
        }
        if (depth == kMaxTokens) return stack_error(kMaxTokens, status, message);
        if (depth > 0) stack[depth - 1] = top;
        top = value;
        ++depth;
    }
    if (depth != 1) return stack_error(depth - 1, status, message);
    return top;
}

void bind_codes(Postfix& postfix) {
    for (Operand& token : postfix) {
        switch (token.kind) {
        case kOperandOperator:
            token.code =
                token.op >= 0 && token.op < kOperatorCount ? std::uint8_t(token.op) : kCodeUnbound;
            break;
        case kOperandLiteral:
            token.code = kCodeLiteral;
            break;
        case kOperandResolved:
            token.code = kCodeResolved;
            break;
        default:
            token.code = kCodeUnbound;
            break;
        }
    }
    // "a b *" becomes "a b*": the operand and its operator in one dispatch.
    for (size_t i = 1; i + 1 < postfix.size(); ++i) {
        const std::uint8_t code = postfix[i].code;
        const std::uint8_t next = postfix[i + 1].code;
        if ((code == kCodeLiteral || code == kCodeResolved) && next >= kOpMul && next <= kOpSub)
            postfix[i].code = fused_code(code, next);
    }
}

float evaluate_bound(std::span<const Operand> postfix, Status& status, std::string& message) {
    // stack[1..depth-1] hold the values below the top; stack[0] takes the empty stack's top.
    float stack[kMaxTokens + 1];
    float top = 0.0f;
    int depth = 0;
    const size_t n = postfix.size();
    for (size_t i = 0; i < n; ++i) {
        const Operand& token = postfix[i];
        switch (token.code) {
        case kCodeLiteral:
            if (depth == kMaxTokens) return evaluate_expression(postfix, status, message);
            stack[depth++] = top;
            top = token.value;
            continue;
        case kCodeResolved:
            if (depth == kMaxTokens) return evaluate_expression(postfix, status, message);
            stack[depth++] = top;
            top = *token.source;
            continue;
        // A fused operand takes its operator along (the next token).
        case kCodeFusedLiteral + 0:
            top = top * token.value;
            break;
        case kCodeFusedResolved + 0:
            top = top * *token.source;
            break;
        case kCodeFusedLiteral + 2:
            top = top / token.value;
            break;
        case kCodeFusedResolved + 2:
            top = top / *token.source;
            break;
        case kCodeFusedLiteral + 4:
            top = top + token.value;
            break;
        case kCodeFusedResolved + 4:
            top = top + *token.source;
            break;
        case kCodeFusedLiteral + 6:
            top = top - token.value;
            break;
        case kCodeFusedResolved + 6:
            top = top - *token.source;
            break;
        case kOpMul:
            if (depth < 2) return evaluate_expression(postfix, status, message);
            top = stack[--depth] * top;
            continue;
        case kOpDiv:
            if (depth < 2) return evaluate_expression(postfix, status, message);
            top = stack[--depth] / top;
            continue;
        case kOpAdd:
            if (depth < 2) return evaluate_expression(postfix, status, message);
            top = stack[--depth] + top;
            continue;
        case kOpSub:
            if (depth < 2) return evaluate_expression(postfix, status, message);
            top = stack[--depth] - top;
            continue;
        default: {
            const std::uint8_t code = token.code;
            const int arity = code < kOperatorCount ? kArity[code] : 0;
            if (arity == 2 && depth >= 2) {
                top = apply_binary(code, stack[--depth], top);
            } else if (arity == 1 && depth >= 1) {
                top = apply_unary(code, top);
            } else {
                return evaluate_expression(postfix, status, message);
            }
            continue;
        }
        }
        // Only fused pairs get here; a pair needs a value under it and its operator after it.
        if (depth < 1 || i + 1 >= n) return evaluate_expression(postfix, status, message);
        ++i;
    }
    if (depth != 1) return evaluate_expression(postfix, status, message);
    return top;
}

} // namespace kiv
