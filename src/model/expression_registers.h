// Input expressions in register form: the operators of resolved postfix as operations on value
// pointers (RegisterOp, model/model.h), run in the order of the stack evaluators.
#pragma once

#include <span>
#include <vector>

#include "model/expression.h"
#include "model/model.h"

namespace kiv {

// The value of one operator as both expression evaluators compute it.
float apply_operator(int code, float a, float b);

// Appends the operations of bound postfix to code, taking registers from free_register on (it
// moves past the ones taken; registers_end bounds them). Answers where the input's value is
// found once the operations have run, or nullptr when the postfix is not one the evaluators
// take without a message (then nothing is appended and the walk evaluates the postfix itself).
const float* compile_registers(std::span<const Operand> postfix, std::vector<RegisterOp>& code,
                               float*& free_register, float* registers_end);

// Operator tokens of postfix: an upper bound of the registers compile_registers takes.
int register_demand(std::span<const Operand> postfix);

// The four arithmetic operators with their operand forms.
template <typename Op> inline float arithmetic(const RegisterOp& op, float last, Op&& apply) {
    switch (op.form) {
    case OperandForm::LastLeft:
        return apply(last, *op.b);
    case OperandForm::LastRight:
        return apply(*op.a, last);
    default:
        return apply(*op.a, *op.b);
    }
}

inline void run_registers(const RegisterOp* op, const RegisterOp* end) {
    float last = 0.0f;
    for (; op != end; ++op) {
        switch (op->code) {
        case kOpMul:
            last = arithmetic(*op, last, [](float a, float b) { return a * b; });
            break;
        case kOpDiv:
            last = arithmetic(*op, last, [](float a, float b) { return a / b; });
            break;
        case kOpAdd:
            last = arithmetic(*op, last, [](float a, float b) { return a + b; });
            break;
        case kOpSub:
            last = arithmetic(*op, last, [](float a, float b) { return a - b; });
            break;
        case kOpNegate:
            last = -(op->form == OperandForm::LastLeft ? last : *op->a);
            break;
        default:
            last = apply_operator(op->code, *op->a, op->b != nullptr ? *op->b : 0.0f);
            break;
        }
        *op->dst = last;
    }
}

} // namespace kiv
