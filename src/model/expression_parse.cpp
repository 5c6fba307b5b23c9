// Compiling an input's text into postfix: operands and operators checked in infix order, then
// the operators moved into postfix order by their priorities.
#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "model/catalogue.h"
#include "model/expression_internal.h"
#include "model/limits.h"
#include "model/message_list.h"
#include "model/status.h"

namespace kiv {

namespace {

// strtof needs a terminated string, which a string_view does not promise, hence the copy; it reads
// the longest leading number and ignores the rest.
float number_value(std::string_view text) {
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

// Each object is meant for one compile, since compile clears only out_ and the counters below keep
// their values. Operands and operators go into out_ in infix order while each operator's position
// and priority are noted; finish then reorders out_ into postfix.
class ExpressionCompiler {
  public:
    ExpressionCompiler(const Model& model, Postfix& out, std::vector<int>& referenced)
        : model_(model), out_(out), referenced_(referenced) {}

    // Any failure breaks the loop and empties out_, so the caller gets either a whole postfix or
    // an empty one with error_ set. Success returns a default ExpressionError, whose status is Ok.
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
        out_.clear();
        return error_;
    }

  private:
    // An operator as written into out_: its index there, its priority, and whether order_postfix
    // has moved it yet.
    struct WrittenOperator {
        int position;
        int priority;
        bool placed;
    };
    // A two-argument function whose comma has not come yet; the offset is where an unclosed one is
    // reported.
    struct PendingFunction {
        int code;
        int offset;
    };

    bool fail(int offset, std::string message) {
        error_ = {Status::Statement, offset, std::move(message)};
        return false;
    }

    // While compiling, out_ is still in infix order, so its last token is whatever the text had
    // just before.
    bool previous_is_operand() const {
        return !out_.empty() && out_.back().kind != kOperandOperator;
    }

    bool add_operand(std::string_view text, int offset) {
        const std::string shown(text);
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
        // Checked before names, so "pi" is always the constant and never looked up as a block.
        if (text == "pi") {
            operand = Operand::literal(std::numbers::pi_v<float>);
        } else if (is_legal_name(text)) {
            // Only the first kMaxNameLength characters are looked up and shown in the message.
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
        // Each reference is recorded, repeats included: "a+a" adds a's block twice.
        if (block >= 0) referenced_.push_back(block);
        return true;
    }

    bool neither(int offset, const std::string& text) {
        return fail(offset, format_message("%s is neither a legal variable name nor a value\n",
                                           text.c_str()));
    }

    // Each parenthesis level adds 7, so while classes stay under 7, any operator inside a level
    // outranks every one outside it: in "(a+b)*c" the + gets its class plus 7.
    int priority(int code, int depth) const {
        return kOperators[size_t(code)].priority_class + 7 * depth;
    }

    bool add_operator(int code, int offset) {
        switch (kOperators[size_t(code)].form) {
        // The function's text carries its "(", so it opens a level; its depth before that level is
        // kept for the close test below.
        case OperatorForm::Function2:
            if (previous_is_operand()) return fail(offset, "Operator or function missing.\n");
            if (function_count_ == kMaxNestedFunctions || depth_count_ == kMaxNestedFunctions)
                return fail(offset, "Functions nested too deeply.\n");
            if (!open_level(offset)) return false;
            functions_[size_t(function_count_++)] = {code, offset};
            function_depths_[size_t(depth_count_++)] = depth_ - 1;
            return true;
        case OperatorForm::Comma: {
            if (!previous_is_operand()) return fail(offset, "Variable name or value missing.\n");
            if (depth_ - 1 < 0 || function_count_ == 0)
                return fail(offset, "Incorrect use of , token.\n");
            // The comma pops the function and writes it between its two arguments, one level below
            // them, so it orders like a binary operator; its depth record stays until the close.
            const int function = functions_[size_t(--function_count_)].code;
            return write_operator(function, priority(function, depth_ - 1), offset);
        }
        case OperatorForm::Open:
            if (previous_is_operand()) return fail(offset, "Operator or function missing.\n");
            return open_level(offset);
        case OperatorForm::Close:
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
        // A minus with no operand before it, as at the start or after "*" in "a*-b", is negation.
        if (code == kOpSub && !previous_is_operand()) code = kOpNegate;
        const int new_priority = priority(code, depth_);
        if ((code == kOpNegate || code == kOpNot) && repeats_prefix(new_priority))
            return fail(offset, code == kOpNegate ? "Incorrect use of - token.\n"
                                                  : "Incorrect use of ! function.\n");
        // Binary operators need an operand before them; prefix operators and one-argument
        // functions must not follow one.
        if (kOperators[size_t(code)].form == OperatorForm::Binary) {
            if (!previous_is_operand()) return fail(offset, "Variable name or value missing.\n");
        } else if (previous_is_operand()) {
            return fail(offset, "Operator or function missing.\n");
        }
        return write_operator(code, new_priority, offset);
    }

    // Two prefix operators in a row at one depth ("--a", "!-a") are refused.
    bool repeats_prefix(int new_priority) const {
        if (out_.empty() || out_.back().kind != kOperandOperator) return false;
        // The last token is an operator, so it is also the last entry of operators_, whose
        // priority is the one compared.
        const int previous = out_.back().op;
        return (previous == kOpNegate || previous == kOpNot) &&
               operators_[size_t(operator_count_ - 1)].priority == new_priority;
    }

    // Opens a parenthesis level, remembering where the outermost one starts for an unbalanced
    // end. The depth is bounded, which keeps every priority (class + 7 x depth) an int.
    bool open_level(int offset) {
        if (depth_ >= kMaxParenthesisDepth)
            return fail(offset, format_message("Parentheses nested deeper than %d levels.\n",
                                               kMaxParenthesisDepth));
        // Only the outermost opening is remembered, as the place an unbalanced expression is
        // reported.
        if (depth_ == 0) opening_offset_ = offset;
        ++depth_;
        return true;
    }

    bool write_operator(int code, int operator_priority, int offset) {
        if (operator_count_ == kMaxOperators)
            return fail(offset, format_message(
                                    "Number of operators/functions used exceeded maximum of %d.\n",
                                    kMaxOperators));
        if (out_.size() >= size_t(kMaxTokens)) return fail(offset, "Expression too long\n");
        // Positions rise with the list index, which order_postfix relies on to find the next
        // unplaced operator.
        operators_[size_t(operator_count_++)] = {int(out_.size()), operator_priority, false};
        out_.push_back(Operand::op_code(code));
        return true;
    }

    bool finish() {
        if (function_count_ > 0) {
            // functions_[0] is the oldest function still waiting for its comma.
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
        // Each round rotates one unplaced operator forward to just before the next unplaced one,
        // or to the end. Unplaced positions never shift, since no rotation reaches past the next
        // unplaced one. For "a-b*c", infix "a - b * c": the * moves to the end, giving "a - b c
        // *", then the - moves to the end, giving "a b c * -".
        for (int round = 0; round < operator_count_; ++round) {
            int taken = -1;
            for (int i = 0; i < operator_count_; ++i) {
                const WrittenOperator& candidate = operators_[size_t(i)];
                if (!candidate.placed &&
                    (taken < 0 || candidate.priority > operators_[size_t(taken)].priority))
                    taken = i;
            }
            size_t until = out_.size();
            // The first unplaced entry after the taken one is the nearest unplaced operator to its
            // right in out_.
            for (int i = taken + 1; i < operator_count_; ++i) {
                if (!operators_[size_t(i)].placed) {
                    until = size_t(operators_[size_t(i)].position);
                    break;
                }
            }
            const auto from = out_.begin() + operators_[size_t(taken)].position;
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
    std::array<int, kMaxNestedFunctions> function_depths_{};
    int depth_count_ = 0;
    int depth_ = 0;
    int opening_offset_ = 0;
};

} // namespace

// A fresh compiler per call gives the counters and stacks their start values and never outlives
// the referenced objects.
ExpressionError compile_expression(std::string_view text, const Model& model, Postfix& out,
                                   std::vector<int>& referenced) {
    return ExpressionCompiler(model, out, referenced).compile(text);
}

} // namespace kiv
