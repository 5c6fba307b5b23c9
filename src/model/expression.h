// Input expressions: the operator table, infix-to-postfix compilation, evaluation and folding.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace kiv {

enum class OperatorForm { Binary, Prefix, Function1, Function2, Open, Close, Comma };

struct OperatorInfo {
    std::string_view text;
    int priority_class;
    OperatorForm form;
};

inline constexpr int kOperatorCount = 39;
inline constexpr int kNoOperator = 39; // the tokenizer's code when no operator follows

// Operator codes the compiler and folding refer to by name.
enum OperatorCode : int {
    kOpPower = 0,
    kOpMul = 1,
    kOpDiv = 2,
    kOpAdd = 3,
    kOpSub = 4,
    kOpClose = 8,
    kOpOpen = 9,
    kOpComma = 10,
    kOpNot = 13,
    kOpNegate = 14,
};

const std::array<OperatorInfo, kOperatorCount>& operator_table();
bool operator_takes_two(int code); // binary operators and two-argument functions

struct ExpressionError {
    int status = 0; // 0, or -18
    int offset = 0; // offset of the piece at fault within the input text
    std::string message;
};

// Compiles one input's text (already lower-cased) into postfix. Names are looked up in
// model; the index of every block named is appended to referenced, in order of appearance.
ExpressionError compile_expression(std::string_view text, const Model& model, Postfix& out,
                                   std::vector<int>& referenced);

// Evaluates resolved postfix. When the stack does not end with exactly one value the result
// is 0, status becomes -18 and message holds "Error evaluating expression, stack pointer = %d\n".
float evaluate_expression(std::span<const Operand> postfix, int& status, std::string& message);

// Dispatch codes of bound postfix: operators keep their code, operands get these.
inline constexpr std::uint8_t kCodeLiteral = 39;
inline constexpr std::uint8_t kCodeResolved = 40;
inline constexpr std::uint8_t kCodeUnbound = 41;
// An operand fused with the arithmetic operator after it: top := top op operand.
inline constexpr std::uint8_t kCodeFusedLiteral = 42; // + operator code (1..4) * 2
inline constexpr std::uint8_t kCodeFusedResolved = 43;

// Gives every token of a postfix array its dispatch code.
void bind_codes(Postfix& postfix);

// evaluate_expression for postfix whose codes are bound: one dispatch per token. Anything out
// of the ordinary goes to evaluate_expression, which reports it.
float evaluate_bound(std::span<const Operand> postfix, int& status, std::string& message);

// Folds operators whose operands are all literals; tells whether anything was folded.
bool fold_constants(Postfix& postfix);

// A readable listing of a postfix array, for dumps and tests: "a 2 * sin".
std::string postfix_to_string(std::span<const Operand> postfix, const Model& model);

} // namespace kiv
