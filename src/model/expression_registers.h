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

// One dispatch per operation: the operator and its operand form together.
constexpr int register_case(int code, OperandForm form) {
    return code * 3 + static_cast<int>(form);
}

inline void run_registers(const RegisterOp* op, const RegisterOp* end) {
    using F = OperandForm;
    float last = 0.0f;
    for (; op != end; ++op) {
        switch (register_case(op->code, op->form)) {
        case register_case(kOpMul, F::Memory):
            last = *op->a * *op->b;
            break;
        case register_case(kOpMul, F::LastLeft):
            last = last * *op->b;
            break;
        case register_case(kOpMul, F::LastRight):
            last = *op->a * last;
            break;
        case register_case(kOpDiv, F::Memory):
            last = *op->a / *op->b;
            break;
        case register_case(kOpDiv, F::LastLeft):
            last = last / *op->b;
            break;
        case register_case(kOpDiv, F::LastRight):
            last = *op->a / last;
            break;
        case register_case(kOpAdd, F::Memory):
            last = *op->a + *op->b;
            break;
        case register_case(kOpAdd, F::LastLeft):
            last = last + *op->b;
            break;
        case register_case(kOpAdd, F::LastRight):
            last = *op->a + last;
            break;
        case register_case(kOpSub, F::Memory):
            last = *op->a - *op->b;
            break;
        case register_case(kOpSub, F::LastLeft):
            last = last - *op->b;
            break;
        case register_case(kOpSub, F::LastRight):
            last = *op->a - last;
            break;
        case register_case(kOpNegate, F::Memory):
            last = -*op->a;
            break;
        case register_case(kOpNegate, F::LastLeft):
            last = -last;
            break;
        default:
            last = apply_operator(op->code, *op->a, op->b != nullptr ? *op->b : 0.0f);
            break;
        }
        *op->dst = last;
    }
}

} // namespace kiv
