// Input expressions: tokenising, infix-to-postfix compilation, evaluation and constant folding.
#include "model/expression.h"

#include "model/signal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "model/catalogue.h"
#include "model/limits.h"
#include "model/message_list.h"
#include "model/status.h"

namespace kiv {

namespace {

using Form = OperatorForm;

// Each entry's index is its operator code, and the tokenizer prefers the lower code when two
// entries match at one position. That is why ">=" and "<>" come before ">" and "<". The binary "-"
// at 4 also always beats the prefix "-" at 14. Priority classes run from 7 for functions, 6 for
// prefixes, 5 for "^", 4 for "*" and "/", 3 for "+" and "-", 2 for comparisons, down to 1 for "|"
// and "&". The punctuation entries, which are never written to postfix, have class 0.
constexpr std::array<OperatorInfo, kOperatorCount> kOperators{{
    {"^", 5, Form::Binary},        {"*", 4, Form::Binary},         {"/", 4, Form::Binary},
    {"+", 3, Form::Binary},        {"-", 3, Form::Binary},         {"sin(", 7, Form::Function1},
    {"cos(", 7, Form::Function1},  {"atan2(", 7, Form::Function2}, {")", 0, Form::Close},
    {"(", 0, Form::Open},          {",", 0, Form::Comma},          {"max(", 7, Form::Function2},
    {"min(", 7, Form::Function2},  {"!", 6, Form::Prefix},         {"-", 6, Form::Prefix},
    {"tan(", 7, Form::Function1},  {"asin(", 7, Form::Function1},  {"acos(", 7, Form::Function1},
    {"atan(", 7, Form::Function1}, {"sinh(", 7, Form::Function1},  {"cosh(", 7, Form::Function1},
    {"tanh(", 7, Form::Function1}, {"exp(", 7, Form::Function1},   {"ln(", 7, Form::Function1},
    {"log(", 7, Form::Function1},  {"sqrt(", 7, Form::Function1},  {"abs(", 7, Form::Function1},
    {"mod(", 7, Form::Function2},  {"sign(", 7, Form::Function1},  {"fix(", 7, Form::Function1},
    {">=", 2, Form::Binary},       {"<=", 2, Form::Binary},        {"<>", 2, Form::Binary},
    {">", 2, Form::Binary},        {"<", 2, Form::Binary},         {"==", 2, Form::Binary},
    {"|", 1, Form::Binary},        {"&", 1, Form::Binary},         {"xor(", 7, Form::Function2},
}};

// Each value must equal that entry's index in kOperators, because the evaluators switch on these
// names.
enum : int {
    kOpSin = 5,
    kOpCos = 6,
    kOpAtan2 = 7,
    kOpMax = 11,
    kOpMin = 12,
    kOpTan = 15,
    kOpAsin = 16,
    kOpAcos = 17,
    kOpAtan = 18,
    kOpSinh = 19,
    kOpCosh = 20,
    kOpTanh = 21,
    kOpExp = 22,
    kOpLn = 23,
    kOpLog = 24,
    kOpSqrt = 25,
    kOpAbs = 26,
    kOpMod = 27,
    kOpSign = 28,
    kOpFix = 29,
    kOpGreaterEqual = 30,
    kOpLessEqual = 31,
    kOpNotEqual = 32,
    kOpGreater = 33,
    kOpLess = 34,
    kOpEqual = 35,
    kOpOr = 36,
    kOpAnd = 37,
    kOpXor = 38,
};

// Operands an operator takes in postfix; 0 for the tokens that never reach postfix.
constexpr int arity_of(Form form) {
    switch (form) {
    case Form::Binary:
    case Form::Function2:
        return 2;
    case Form::Prefix:
    case Form::Function1:
        return 1;
    default:
        return 0;
    }
}

// Built at compile time from the form column, so evaluate_bound can index it directly with a
// token's code without calling operator_arity.
constexpr std::array<std::int8_t, kOperatorCount> kArity = [] {
    std::array<std::int8_t, kOperatorCount> arity{};
    for (int code = 0; code < kOperatorCount; ++code)
        arity[size_t(code)] = std::int8_t(arity_of(kOperators[size_t(code)].form));
    return arity;
}();

// Out-of-range codes and the punctuation forms (Open, Close, Comma) give 0, which the evaluators
// treat as an error.
inline int operator_arity(int code) {
    return code >= 0 && code < kOperatorCount ? kArity[size_t(code)] : 0;
}

// Both +0 and -0 are false; every other value, NaN included, is true.
inline bool is_true(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) != 0;
}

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
        // A signed square root: sqrt(-4) gives -2 rather than NaN.
        return a < 0.0f ? -std::sqrt(-a) : std::sqrt(a);
    case kOpAbs:
        return std::fabs(a);
    case kOpSign:
        // NaN fails both comparisons, so sign(NaN) is 0, as is sign(-0).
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
        // std::atan2 gives ±pi for some signed-zero pairs such as (+0, -0); here every zero pair
        // yields 0.
        return a == 0.0f && b == 0.0f ? 0.0f : std::atan2(a, b);
    case kOpMax:
        // If either operand is NaN, the comparison is false and b is returned. The same holds for
        // min below.
        return b <= a ? a : b;
    case kOpMin:
        return a <= b ? a : b;
    case kOpMod:
        // std::fmod keeps the sign of a: mod(-7, 3) is -1 and mod(7, -3) is 1.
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

// The size test keeps the lone "(" entry from counting as a function.
bool is_function_entry(std::string_view text) {
    return text.size() > 1 && text.back() == '(';
}

// A function's name as the user wrote it, without its "(".
std::string_view operator_name(int code) {
    const std::string_view text = kOperators[size_t(code)].text;
    return is_function_entry(text) ? text.substr(0, text.size() - 1) : text;
}

// Tabs are not in this set, so they stay inside an operand.
constexpr std::string_view kBlanks = " \n\r";

// One step of the scan: the operand text before the next operator, and that operator.
struct Token {
    std::string_view operand; // blanks, newlines and carriage returns trimmed
    int operand_offset = 0;   // first non-blank character of the operand
    // Stays kNoOperator when the scan reaches the end of the text. operand_offset stays 0 when the
    // operand is empty.
    int code = kNoOperator;
    int offset = 0; // of the operator
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // Trace for "a+sin(b)": the first call gives operand "a" and "+" at 1. The next gives an empty
    // operand and "sin(" at 2, resuming at the "(" at 5. Then "(" at 5, then operand "b" with ")"
    // at 7. The last call finds no operator and reports nothing.
    Token next() {
        const size_t start = position_;
        Token token;
        find_operator(start, token);
        // With no operator found, the operand runs to the end of the text.
        const size_t end = token.code == kNoOperator ? text_.size() : size_t(token.offset);
        const std::string_view piece = text_.substr(start, end - start);
        const size_t first = piece.find_first_not_of(kBlanks);
        if (first != std::string_view::npos) {
            const size_t last = piece.find_last_not_of(kBlanks);
            token.operand = piece.substr(first, last - first + 1);
            token.operand_offset = int(start + first);
        }
        return token;
    }

  private:
    // Earliest first occurrence of any table entry; the lower code wins at one position.
    void find_operator(size_t start, Token& token) {
        std::array<bool, kOperatorCount> passed{};
        // Positions are tried left to right and codes in table order at each position. So "asin("
        // is found at its "a" before "sin(" could match one character later.
        for (size_t at = start; at < text_.size(); ++at) {
            const std::string_view rest = text_.substr(at);
            for (int code = 0; code < kOperatorCount; ++code) {
                const std::string_view entry = kOperators[size_t(code)].text;
                if (passed[size_t(code)] || !rest.starts_with(entry)) continue;
                if (is_exponent_sign(start, at)) {
                    // Only an entry's first occurrence counts: a later sign is not looked at.
                    passed[size_t(code)] = true;
                    continue;
                }
                token.code = code;
                token.offset = int(at);
                // A function's "(" is returned as the next token.
                position_ = at + entry.size() - (is_function_entry(entry) ? 1 : 0);
                return;
            }
        }
        position_ = text_.size();
    }

    // The sign of an exponent, as in 1.5e-3: "e" directly before it and only a mantissa
    // before the "e". Line breaks count as blanks so a number on a new line reads the same.
    bool is_exponent_sign(size_t start, size_t at) const {
        const char sign = text_[at];
        // Trace for "1.5e-3": the "-" at 4 follows an "e", and the "1.5" before that holds only
        // digits, dots and blanks, so it is a sign.
        if ((sign != '+' && sign != '-') || at <= start || text_[at - 1] != 'e') return false;
        return text_.substr(start, at - 1 - start).find_first_not_of("0123456789. \n\r") ==
               std::string_view::npos;
    }

    std::string_view text_;
    size_t position_ = 0;
};

// The copy supplies the terminating NUL that a string_view lacks. strtof stops at the first
// character it cannot use and gives 0 when nothing converts. Whether the text is a number is
// decided beforehand by is_number_text.
float number_value(std::string_view text) {
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

// Writes operands and operators to out_ in infix order, remembering each operator's position and
// priority. When the text ends, order_postfix turns that sequence into postfix. One instance
// serves exactly one compile, since its counters are never reset.
class ExpressionCompiler {
  public:
    ExpressionCompiler(const Model& model, Postfix& out, std::vector<int>& referenced)
        : model_(model), out_(out), referenced_(referenced) {}

    ExpressionError compile(std::string_view text) {
        out_.clear();
        Tokenizer tokenizer(text);
        for (;;) {
            const Token token = tokenizer.next();
            if (!token.operand.empty() && !add_operand(token.operand, token.operand_offset)) break;
            if (token.code == kNoOperator) {
                if (finish()) return {};
                break;
            }
            if (!add_operator(token.code, token.offset)) break;
        }
        // On any failure the partial output is discarded. Blocks already appended to referenced_
        // remain, since it is never cleared here.
        out_.clear();
        return error_;
    }

  private:
    struct WrittenOperator {
        int position;
        int priority;
        bool placed;
    };
    struct PendingFunction {
        int code;
        int offset;
    };

    // Returns false so callers can write "return fail(...)". The compile loop stops at the first
    // false, so only one error is kept.
    bool fail(int offset, std::string message) {
        error_ = {kStatusStatement, offset, std::move(message)};
        return false;
    }

    // Parentheses, commas and pending two-argument functions write nothing to out_, so after "(a)"
    // the previous token is still the operand a.
    bool previous_is_operand() const {
        return !out_.empty() && out_.back().kind != kOperandOperator;
    }

    bool add_operand(std::string_view text, int offset) {
        const std::string shown(text);
        // Two operands in a row, as in "(a)b", are refused. The message says whether the second
        // one is a number, a name or neither.
        if (previous_is_operand()) {
            if (is_number_text(text))
                return fail(offset, format_message("Incorrect use of value %s.\n", shown.c_str()));
            if (is_legal_name(text))
                return fail(offset,
                            format_message("Incorrect use of variable name %s.\n", shown.c_str()));
            return neither(offset, shown);
        }
        Operand operand;
        int block = -1;
        // Checked before the name lookup, so a block named pi can never be referenced.
        if (text == "pi") {
            operand = Operand::literal(std::numbers::pi_v<float>);
        } else if (is_legal_name(text)) {
            // Names longer than kMaxNameLength are looked up by their first kMaxNameLength
            // characters.
            const std::string name(text.substr(0, size_t(kMaxNameLength)));
            block = model_.find_name(name);
            if (block < 0)
                return fail(offset, format_message("Variable %s does not exist.\n", name.c_str()));
            operand = Operand::reference(block);
        } else if (is_number_text(text)) {
            operand = Operand::literal(number_value(text));
        } else {
            return neither(offset, shown);
        }
        if (out_.size() >= size_t(kMaxTokens)) return fail(offset, "Expression too long.\n");
        out_.push_back(operand);
        // Appended once per use, so a block named twice appears twice.
        if (block >= 0) referenced_.push_back(block);
        return true;
    }

    bool neither(int offset, const std::string& text) {
        return fail(offset, format_message("%s is neither a legal variable name nor a value\n",
                                           text.c_str()));
    }

    // The minimum written class of 1 at depth d+1 gives 7d+8, above the 7d+7 maximum at depth d.
    // So every operator inside a parenthesis outranks every operator outside it.
    int priority(int code, int depth) const {
        return kOperators[size_t(code)].priority_class + 7 * depth;
    }

    bool add_operator(int code, int offset) {
        switch (kOperators[size_t(code)].form) {
        // Trace for "max(a,b)": the function is held and depth goes to 1, then its "(" takes depth
        // to 2. The comma writes max between a and b with priority 7+7*1 = 14, as if it were a
        // binary operator. The ")" then drops depth by 2, back to 0.
        case Form::Function2:
            if (previous_is_operand()) return fail(offset, "Operator or function missing.\n");
            if (function_count_ == kMaxNestedFunctions || depth_count_ == kMaxNestedFunctions)
                return fail(offset, "Functions nested too deeply.\n");
            note_opening(offset);
            functions_[size_t(function_count_++)] = {code, offset};
            function_depths_[size_t(depth_count_++)] = depth_++;
            return true;
        // The comma is what writes a two-argument function, so a second comma finds no pending
        // function and is refused, as is one at depth 0.
        case Form::Comma: {
            if (!previous_is_operand()) return fail(offset, "Variable name or value missing.\n");
            if (depth_ - 1 < 0 || function_count_ == 0)
                return fail(offset, "Incorrect use of , token.\n");
            const int function = functions_[size_t(--function_count_)].code;
            return write_operator(function, priority(function, depth_ - 1), offset);
        }
        case Form::Open:
            if (previous_is_operand()) return fail(offset, "Operator or function missing.\n");
            note_opening(offset);
            ++depth_;
            return true;
        case Form::Close:
            if (!previous_is_operand()) return fail(offset, "Variable name or value missing.\n");
            // A two-argument function's own parenthesis closes its depth too.
            if (depth_count_ > 0 && function_depths_[size_t(depth_count_ - 1)] + 2 == depth_) {
                --depth_count_;
                --depth_;
            }
            if (--depth_ < 0) return fail(offset, "Unbalanced parenthesis.\n");
            return true;
        default:
            break;
        }
        // A "-" with no operand before it, as in "-a" or "a*-b", is negation. The tokenizer only
        // ever returns the binary "-".
        if (code == kOpSub && !previous_is_operand()) code = kOpNegate;
        const int new_priority = priority(code, depth_);
        if ((code == kOpNegate || code == kOpNot) && repeats_prefix(new_priority))
            return fail(offset, code == kOpNegate ? "Incorrect use of - token.\n"
                                                  : "Incorrect use of ! function.\n");
        // Binary operators need an operand before them. Prefix operators and one-argument
        // functions must not follow one.
        if (kOperators[size_t(code)].form == Form::Binary) {
            if (!previous_is_operand()) return fail(offset, "Variable name or value missing.\n");
        } else if (previous_is_operand()) {
            return fail(offset, "Operator or function missing.\n");
        }
        return write_operator(code, new_priority, offset);
    }

    // Two prefix operators in a row at one depth ("--a", "!-a") are refused.
    bool repeats_prefix(int new_priority) const {
        if (out_.empty() || out_.back().kind != kOperandOperator) return false;
        const int previous = out_.back().op;
        return (previous == kOpNegate || previous == kOpNot) &&
               operators_[size_t(operator_count_ - 1)].priority == new_priority;
    }

    // Remembers where the outermost open parenthesis starts, for an unbalanced end.
    void note_opening(int offset) {
        // Only the outermost opening is kept, so "(a+(b)" reports the first "(".
        if (depth_ == 0) opening_offset_ = offset;
    }

    bool write_operator(int code, int operator_priority, int offset) {
        if (operator_count_ == kMaxOperators)
            return fail(offset, format_message(
                                    "Number of operators/functions used exceeded maximum of %d.\n",
                                    kMaxOperators));
        if (out_.size() >= size_t(kMaxTokens)) return fail(offset, "Expression too long\n");
        // Position is taken before the push, so it indexes this operator in out_.
        operators_[size_t(operator_count_++)] = {int(out_.size()), operator_priority, false};
        out_.push_back(Operand::op_code(code));
        return true;
    }

    bool finish() {
        // A two-argument function whose comma never came, as in "max(a)", is reported by the
        // outermost pending one.
        if (function_count_ > 0) {
            const std::string name(operator_name(functions_[0].code));
            return fail(functions_[0].offset,
                        format_message("Incorrect use of %s function.\n", name.c_str()));
        }
        if (depth_ != 0 || depth_count_ != 0)
            return fail(opening_offset_, "Unbalanced parenthesis.\n");
        order_postfix();
        return true;
    }

    // Moves each operator, highest priority first (the first met among equals), to just
    // before the next operator still unplaced, so equal priorities evaluate left to right.
    void order_postfix() {
        for (int round = 0; round < operator_count_; ++round) {
            int taken = -1;
            for (int i = 0; i < operator_count_; ++i) {
                const WrittenOperator& candidate = operators_[size_t(i)];
                if (!candidate.placed &&
                    (taken < 0 || candidate.priority > operators_[size_t(taken)].priority))
                    taken = i;
            }
            size_t until = out_.size();
            for (int i = taken + 1; i < operator_count_; ++i) {
                if (!operators_[size_t(i)].placed) {
                    until = size_t(operators_[size_t(i)].position);
                    break;
                }
            }
            const auto from = out_.begin() + operators_[size_t(taken)].position;
            // Rotating [from, until) by one shifts the operands after the operator left and puts
            // the operator just before until.
            std::rotate(from, from + 1, out_.begin() + std::ptrdiff_t(until));
            operators_[size_t(taken)].placed = true;
        }
    }

    const Model& model_;
    Postfix& out_;
    std::vector<int>& referenced_;
    ExpressionError error_;
    std::array<WrittenOperator, kMaxOperators> operators_{};
    int operator_count_ = 0;
    std::array<PendingFunction, kMaxNestedFunctions> functions_{};
    int function_count_ = 0;
    // Stack of the depths at which each open two-argument function began; Close compares against
    // its top.
    std::array<int, kMaxNestedFunctions> function_depths_{};
    int depth_count_ = 0;
    // Counts open parentheses plus one for each two-argument function still open.
    int depth_ = 0;
    int opening_offset_ = 0;
};

// Always returns 0 so that callers can return its result as the failed value.
float stack_error(int stack_index, int& status, std::string& message) {
    status = kStatusStatement;
    message = format_message("Error evaluating expression, stack pointer = %d\n", stack_index);
    return 0.0f;
}

} // namespace

const std::array<OperatorInfo, kOperatorCount>& operator_table() {
    return kOperators;
}

bool operator_takes_two(int code) {
    return operator_arity(code) == 2;
}

// A fresh compiler per call, so operator, function and depth counters start at zero.
ExpressionError compile_expression(std::string_view text, const Model& model, Postfix& out,
                                   std::vector<int>& referenced) {
    return ExpressionCompiler(model, out, referenced).compile(text);
}

// status and message are written only on failure, and the failed value is then 0.
float evaluate_expression(std::span<const Operand> postfix, int& status, std::string& message) {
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
            // Negation with an empty stack falls through to the arity switch, which reports the
            // error.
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
        // Overflow is checked before the push. The message then shows kMaxTokens rather than depth
        // - 1.
        if (depth == kMaxTokens) return stack_error(kMaxTokens, status, message);
        if (depth > 0) stack[depth - 1] = top;
        top = value;
        ++depth;
    }
    // A complete expression leaves exactly one value. An empty postfix ends at depth 0 and reports
    // -1.
    if (depth != 1) return stack_error(depth - 1, status, message);
    return top;
}

// The fused code of an operand followed by one of the four arithmetic operators.
constexpr std::uint8_t fused_code(std::uint8_t operand, std::uint8_t op) {
    return std::uint8_t((operand == kCodeLiteral ? kCodeFusedLiteral : kCodeFusedResolved) +
                        2 * (op - kOpMul));
}

void bind_codes(Postfix& postfix) {
    for (Operand& token : postfix) {
        switch (token.kind) {
        case kOperandOperator:
            // Operators keep their table code, so evaluate_bound can index kArity with it. Codes
            // out of range become kCodeUnbound and fall to the fallback there.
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

// Trace for "a 2 *": the 2 is fused, so a is pushed, top becomes a*2 and the "*" is skipped. Any
// irregularity, such as underflow, overflow or an unknown code, re-evaluates the whole postfix
// with evaluate_expression. That function works from kind and op and writes the error message.
float evaluate_bound(std::span<const Operand> postfix, int& status, std::string& message) {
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
            // Pushing stores the old top at stack[depth], so the value just below the top always
            // sits at stack[depth - 1].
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
        // Codes at or above kOperatorCount get arity 0 and take the fallback.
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

// Trace for "2 3 + a *": "+" finds two literals and replaces them with 5, giving "5 a *". A folded
// result stays a literal, so chains like "2 neg 3 *" fold in one pass to -6. Returns whether
// anything folded.
bool fold_constants(Postfix& postfix) {
    const auto is_literal = [&](size_t i) { return postfix[i].kind == kOperandLiteral; };
    bool folded = false;
    size_t kept = 0;
    for (size_t i = 0; i < postfix.size(); ++i) {
        const Operand token = postfix[i];
        postfix[kept++] = token;
        if (token.kind != kOperandOperator) continue;
        const int arity = operator_arity(token.op);
        // kept - 1 is the operator just copied and kept - 2 its single operand.
        if (arity == 1 && kept >= 2 && is_literal(kept - 2)) {
            postfix[kept - 2].value = apply_unary(token.op, postfix[kept - 2].value);
            kept -= 1;
            folded = true;
        } else if (arity == 2 && kept >= 3 && is_literal(kept - 2) && is_literal(kept - 3)) {
            postfix[kept - 3].value =
                apply_binary(token.op, postfix[kept - 3].value, postfix[kept - 2].value);
            kept -= 2;
            folded = true;
        }
    }
    postfix.resize(kept);
    return folded;
}

std::string postfix_to_string(std::span<const Operand> postfix, const Model& model) {
    std::string out;
    for (const Operand& token : postfix) {
        if (!out.empty()) out += ' ';
        if (token.kind == kOperandOperator) {
            // Negation is shown as "neg" so it cannot be confused with subtraction, whose table
            // text is also "-".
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
