// Input expressions: the operator table, infix-to-postfix compilation, evaluation and folding.
// One source file per phase: expression_operators, _tokenizer, _parse, _eval and _fold.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "model/status.h"

namespace kiv {

enum class OperatorForm { Binary, Prefix, Function1, Function2, Open, Close, Comma };

struct OperatorInfo {
    std::string_view text;
    int priority_class;
    OperatorForm form;
};

// Operator codes: a code is its row's place in the operator list; kOperatorCount follows.
enum OperatorCode : int {
#define KIV_OPERATOR(name, text, priority_class, form) kOp##name,
#include "model/expression_operators.def"
#undef KIV_OPERATOR
    kOperatorCount
};
inline constexpr int kNoOperator = kOperatorCount; // the tokenizer's code when no operator follows

const std::array<OperatorInfo, kOperatorCount>& operator_table();
bool operator_takes_two(int code); // binary operators and two-argument functions
int operator_operands(int code);   // what it takes in postfix: 1, 2, or 0 for no such operator

struct ExpressionError {
    Status status = Status::Ok; // Ok, or Statement
    int offset = 0;             // offset of the piece at fault within the input text
    std::string message;
};

// Compiles one input's text (already lower-cased) into postfix. Names are looked up in
// model; the index of every block named is appended to referenced, in order of appearance.
ExpressionError compile_expression(std::string_view text, const Model& model, Postfix& out,
                                   std::vector<int>& referenced);

// Evaluates resolved postfix. When the stack does not end with exactly one value the result
// is 0, status becomes -18 and message holds "Error evaluating expression, stack pointer = %d\n".
float evaluate_expression(std::span<const Operand> postfix, Status& status, std::string& message);

// Dispatch codes of bound postfix: operators keep their code, operands get these.
inline constexpr std::uint8_t kCodeLiteral = kOperatorCount;
inline constexpr std::uint8_t kCodeResolved = kCodeLiteral + 1;
inline constexpr std::uint8_t kCodeUnbound = kCodeLiteral + 2;
// An operand fused with the arithmetic operator after it: top := top op operand.
inline constexpr std::uint8_t kCodeFusedLiteral = kCodeLiteral + 3; // + (code - kOpMul) * 2
inline constexpr std::uint8_t kCodeFusedResolved = kCodeLiteral + 4;

// Gives every token of a postfix array its dispatch code.
void bind_codes(Postfix& postfix);

// evaluate_expression for postfix whose codes are bound: one dispatch per token. Anything out
// of the ordinary goes to evaluate_expression, which reports it.
float evaluate_bound(std::span<const Operand> postfix, Status& status, std::string& message);

// Folds operators whose operands are all literals; tells whether anything was folded.
bool fold_constants(Postfix& postfix);

// A readable listing of a postfix array, for dumps and tests: "a 2 * sin".
std::string postfix_to_string(std::span<const Operand> postfix, const Model& model);

} // namespace kiv
