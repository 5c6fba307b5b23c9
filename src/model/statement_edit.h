// Editing a block's statement in the Text_model the Model was compiled from: a number or a text
// parameter replaced in place, the text positions of the statements after it moved along.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace kiv {

// One replacement in the text: length characters from at give way to text.
struct TextEdit {
    size_t at = 0;
    size_t length = 0;
    std::string text;
};

// Whether the statement of a block is in text at its text position: a block of an include file
// or of a superblock expansion is placed by another text, or by its definition.
bool statement_in_text(std::string_view text, const NameEntry& entry);

// The edit that writes value (format_value(value, 10) without blanks) over token k (from 0) of
// the block's parameter text; for a PAR block token 0 is its input. Tokens are separated as the
// compiler separates parameters, comments are passed over, and blanks and "(" before the token
// are skipped. None when the statement is not in text, the statement ends first, or the token is
// not a whole number.
std::optional<TextEdit> number_edit(std::string_view text, const Model& model, int block, int k,
                                    float value);

// The edit that writes word over token k of the block's parameter text (a text parameter).
std::optional<TextEdit> token_edit(std::string_view text, const Model& model, int block, int k,
                                   std::string_view word);

// Applies edits made on text, at most one per place (the last given wins), and moves the text
// positions of the names and superblocks after each edit, so that later edits find their
// statements. A failed allocation throws before text or model changed.
void apply_text_edits(std::string& text, Model& model, std::vector<TextEdit> edits);

} // namespace kiv
