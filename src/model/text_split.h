// Splitting statement text into input and parameter pieces, with their offsets.
#pragma once

#include <string_view>
#include <vector>

namespace kiv {

struct TextPiece {
    std::string_view text;
    int offset; // of the piece's first character in the split text
};

// Inputs: split at commas outside parentheses, each piece trimmed of blanks and line ends.
// Blank text has no pieces.
std::vector<TextPiece> split_inputs(std::string_view text);

// Parameters: split at blanks, commas and line ends; empty pieces are dropped.
std::vector<TextPiece> split_parameters(std::string_view text);

// Parentheses balance: never below zero and zero at the end.
bool parentheses_balanced(std::string_view text);

inline constexpr std::string_view kBlanksAndLineEnds = " \n\r";
inline constexpr std::string_view kWhitespace = " \n\r\t\f";
// What separates the parameters of a statement.
inline constexpr std::string_view kParameterSeparators = " ,\n\r\t\f";

} // namespace kiv
