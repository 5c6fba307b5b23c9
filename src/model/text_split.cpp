// Input and parameter splitting shared by the statement parser and the superblock expander.
#include "model/text_split.h"

namespace kiv {

std::vector<TextPiece> split_inputs(std::string_view text) {
    std::vector<TextPiece> pieces;
    // Blank text gives no pieces. Non-blank text can still give empty ones, as in "a,,b".
    if (text.find_first_not_of(kBlanksAndLineEnds) == std::string_view::npos) return pieces;
    int depth = 0;
    size_t start = 0;
    auto add = [&](size_t end) {
        std::string_view piece = text.substr(start, end - start);
        const size_t first = piece.find_first_not_of(kBlanksAndLineEnds);
        if (first == std::string_view::npos) {
            // An all-blank piece is kept as an empty view at the offset where it began.
            pieces.push_back({std::string_view(), static_cast<int>(start)});
            return;
        }
        const size_t last = piece.find_last_not_of(kBlanksAndLineEnds);
        // Offsets point at the trimmed start. In " x ,y", "x" has offset 1 and "y" has offset 4.
        pieces.push_back({piece.substr(first, last - first + 1), static_cast<int>(start + first)});
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            --depth;
        else if (text[i] == ',' && depth <= 0) {
            add(i);
            start = i + 1;
        }
    }
    // The last piece runs from the last comma to the end, so a trailing comma gives an empty final
    // piece.
    add(text.size());
    return pieces;
}

std::vector<TextPiece> split_parameters(std::string_view text) {
    std::vector<TextPiece> pieces;
    size_t i = text.find_first_not_of(kParameterSeparators);
    while (i != std::string_view::npos) {
        // A piece runs to the next separator, or to the end of the text when none follows.
        size_t end = text.find_first_of(kParameterSeparators, i);
        if (end == std::string_view::npos) end = text.size();
        pieces.push_back({text.substr(i, end - i), static_cast<int>(i)});
        i = text.find_first_not_of(kParameterSeparators, end);
    }
    return pieces;
}

bool parentheses_balanced(std::string_view text) {
    int depth = 0;
    for (char c : text) {
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace kiv
