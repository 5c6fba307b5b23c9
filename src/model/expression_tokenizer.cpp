// Tokenising an input's text: the operand text before each operator, and the operator.
#include "model/expression_internal.h"

namespace kiv {

namespace {

constexpr std::string_view kBlanks = " \n\r";

} // namespace

Token Tokenizer::next() {
    const size_t start = position_;
    Token token;
    find_operator(start, token);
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

// Earliest first occurrence of any table entry; the lower code wins at one position.
void Tokenizer::find_operator(size_t start, Token& token) {
    std::array<bool, kOperatorCount> passed{};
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

// The sign of an exponent, as in 1.5e-3: "e" directly before it and only a mantissa before the
// "e". Line breaks count as blanks so a number on a new line reads the same.
bool Tokenizer::is_exponent_sign(size_t start, size_t at) const {
    const char sign = text_[at];
    if ((sign != '+' && sign != '-') || at <= start || text_[at - 1] != 'e') return false;
    return text_.substr(start, at - 1 - start).find_first_not_of("0123456789. \n\r") ==
           std::string_view::npos;
}

} // namespace kiv
