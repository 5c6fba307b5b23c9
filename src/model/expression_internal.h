// What the phases of input expressions share: the operator table with its arities, what each
// operator computes, and the tokenizer. Private to the expression sources.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/expression.h"
#include "model/signal.h"

namespace kiv {

// Row k is the operator of code k.
inline constexpr std::array<OperatorInfo, kOperatorCount> kOperators{{
#define KIV_OPERATOR(name, text, priority_class, form) {text, priority_class, OperatorForm::form},
#include "model/expression_operators.def"
#undef KIV_OPERATOR
}};

// Operands an operator takes in postfix; 0 for the tokens that never reach postfix.
constexpr int arity_of(OperatorForm form) {
    switch (form) {
    case OperatorForm::Binary:
    case OperatorForm::Function2:
        return 2;
    case OperatorForm::Prefix:
    case OperatorForm::Function1:
        return 1;
    default:
        return 0;
    }
}

inline constexpr std::array<std::int8_t, kOperatorCount> kArity = [] {
    std::array<std::int8_t, kOperatorCount> arity{};
    for (int code = 0; code < kOperatorCount; ++code)
        arity[size_t(code)] = std::int8_t(arity_of(kOperators[size_t(code)].form));
    return arity;
}();

inline int operator_arity(int code) {
    return code >= 0 && code < kOperatorCount ? kArity[size_t(code)] : 0;
}

// Both +0 and -0 are false; every other value, NaN included, is true.
inline bool is_true(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) != 0;
}

// The evaluators and folding compute with these two, so a folded literal holds the same bits
// a run would compute.
inline float apply_unary(int code, float a) {
    switch (code) {
    case kOpNot:
        return truth(!is_true(a));
    case kOpNegate:
        return -a;
    case kOpSin:
        return std::sin(a);
    case kOpCos:
        return std::cos(a);
    case kOpTan:
        return std::tan(a);
    case kOpAsin:
        return std::asin(a);
    case kOpAcos:
        return std::acos(a);
    case kOpAtan:
        return std::atan(a);
    case kOpSinh:
        return std::sinh(a);
    case kOpCosh:
        return std::cosh(a);
    case kOpTanh:
        return std::tanh(a);
    case kOpExp:
        return std::exp(a);
    case kOpLn:
        return std::log(a);
    case kOpLog:
        return std::log10(a);
    case kOpSqrt:
        return a < 0.0f ? -std::sqrt(-a) : std::sqrt(a);
    case kOpAbs:
        return std::fabs(a);
    case kOpSign:
        return a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
    default: // kOpFix: the only other one-operand code
        return std::trunc(a);
    }
}

inline float apply_binary(int code, float a, float b) {
    switch (code) {
    case kOpPower:
        return std::pow(a, b);
    case kOpMul:
        return a * b;
    case kOpDiv:
        return a / b;
    case kOpAdd:
        return a + b;
    case kOpSub:
        return a - b;
    case kOpAtan2:
        return a == 0.0f && b == 0.0f ? 0.0f : std::atan2(a, b);
    case kOpMax:
        return b <= a ? a : b;
    case kOpMin:
        return a <= b ? a : b;
    case kOpMod:
        return std::fmod(a, b);
    case kOpGreaterEqual:
        return truth(a >= b);
    case kOpLessEqual:
        return truth(a <= b);
    case kOpNotEqual:
        return truth(a != b);
    case kOpGreater:
        return truth(a > b);
    case kOpLess:
        return truth(a < b);
    case kOpEqual:
        return truth(a == b);
    case kOpOr:
        return truth(is_true(a) || is_true(b));
    case kOpAnd:
        return truth(is_true(a) && is_true(b));
    default: // kOpXor: the only other two-operand code
        return truth(is_true(a) != is_true(b));
    }
}

// A text longer than one character that ends in "(" opens a function call.
inline bool is_function_entry(std::string_view text) {
    return text.size() > 1 && text.back() == '(';
}

// A function's name as the user wrote it, without its "(".
std::string_view operator_name(int code);

// One step of the scan: the operand text before the next operator, and that operator.
struct Token {
    std::string_view operand; // blanks, newlines and carriage returns trimmed
    int operand_offset = 0;   // first non-blank character of the operand
    int code = kNoOperator;
    int offset = 0; // of the operator
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}
    Token next();

  private:
    void find_operator(size_t start, Token& token);
    bool is_exponent_sign(size_t start, size_t at) const;

    std::string_view text_;
    size_t position_ = 0;
};

} // namespace kiv
