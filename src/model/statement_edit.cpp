// Replacing numbers and text parameters in the statements of the Text_model.
#include "model/statement_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "files/format_value.h"
#include "model/catalogue.h"
#include "model/text_split.h"

namespace kiv {

namespace {

// Every character a number token may span: digits, the decimal point, the exponent letter and both
// signs. number_edit scans with it once token_start has placed the token's first character.
constexpr std::string_view kNumberCharacters = "0123456789.eE-+";

bool is_separator(char c) {
    return kParameterSeparators.find(c) != std::string_view::npos;
}

// From at, past separators, comments and "(": the start of a token, or a ";" or the end.
size_t skip_to_token(std::string_view text, size_t at) {
    while (at < text.size()) {
        // A "%" starts a comment that runs to the line end. at moves to the newline, which the
        // next pass steps over as a separator. With no newline the rest is all comment, so the end
        // of the text is returned.
        if (text[at] == '%') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) return text.size();
        } else if (is_separator(text[at]) || text[at] == '(') {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

// A token ends at a separator, ";" or "%", so a comment written right after a token ends it. ")"
// does not end a token, so in "2)" the token is both characters.
size_t token_end(std::string_view text, size_t at) {
    while (at < text.size() && !is_separator(text[at]) && text[at] != ';' && text[at] != '%') ++at;
    return at;
}

// Where token k of a block's parameter text begins, when the statement is in text and holds it.
std::optional<size_t> token_start(std::string_view text, const Model& model, int block, int k) {
    // A negative block or k, or a block past the names, gives none, as does a statement whose
    // parameter text offset is 0.
    if (block < 0 || size_t(block) >= model.names.size() || k < 0) return std::nullopt;
    const NameEntry& entry = model.names[size_t(block)];
    if (!statement_in_text(text, entry) || entry.param_text_offset == 0) return std::nullopt;
    // The offset is counted from the statement's position, which gives the absolute start of the
    // parameter text.
    size_t at = size_t(entry.text_position) + entry.param_text_offset;
    // For parameter text " 3, 4;" and k = 1: the first skip finds "3" (token 0), token_end passes
    // it, and the next skip passes ", " to "4", which is returned. With k = 2, the skip after "4"
    // reaches ";" and gives none.
    for (int token = 0;; ++token) {
        at = skip_to_token(text, at);
        if (at >= text.size() || text[at] == ';') return std::nullopt;
        if (token == k) return at;
        at = token_end(text, at);
    }
}

} // namespace

bool statement_in_text(std::string_view text, const NameEntry& entry) {
    // Only entries with source 0 and a non-negative position are looked for in this text.
    if (entry.source != 0 || entry.text_position < 0) return false;
    const size_t at = size_t(entry.text_position);
    const size_t size = entry.name.size();
    // The ">=" asks for at least one character after the name, which the next line reads.
    if (at + size >= text.size() || !names_equal(text.substr(at, size), entry.name)) return false;
    // The name must be followed by a blank, "=" or a line end. Otherwise name "A" would match the
    // start of "AB".
    return std::string_view(" =\n\r\t\f").find(text[at + size]) != std::string_view::npos;
}

std::optional<TextEdit> number_edit(std::string_view text, const Model& model, int block, int k,
                                    float value) {
    const std::optional<size_t> at = token_start(text, model, block, k);
    // The token's first character must be able to start a number.
    if (!at || std::string_view("0123456789-+.").find(text[*at]) == std::string_view::npos)
        return std::nullopt;
    size_t end = *at;
    while (end < text.size() && kNumberCharacters.find(text[end]) != std::string_view::npos) ++end;
    // The number must be the whole token: "- 2" or "-(2)" are not rewritten.
    const std::string_view number = text.substr(*at, end - *at);
    // At least one digit is needed, so "-", "." or "+" alone is not rewritten.
    const bool digits = std::any_of(number.begin(), number.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    // The number run must end the token. "2x" stops at "x" and gives none; "-(2)" stops at "(" and
    // gives none. "(2)" is accepted: the "(" was skipped and ")" may follow.
    if (!digits || (end < text.size() && !is_separator(text[end]) &&
                    std::string_view(";)%").find(text[end]) == std::string_view::npos))
        return std::nullopt;
    // Only the number is replaced, so a ")" or comment after it stays.
    return TextEdit{*at, end - *at, format_value_trimmed(value, 10)};
}

std::optional<TextEdit> token_edit(std::string_view text, const Model& model, int block, int k,
                                   std::string_view word) {
    const std::optional<size_t> at = token_start(text, model, block, k);
    if (!at) return std::nullopt;
    // The token's content is not checked; whatever lies up to token_end is replaced by word.
    return TextEdit{*at, token_end(text, *at) - *at, std::string(word)};
}

void apply_text_edits(std::string& text, Model& model, std::vector<TextEdit> edits) {
    // In text order, and of several edits at one place the last given stays.
    std::vector<size_t> order(edits.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Edits are sorted by position. At one position, the one given first comes first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return edits[a].at != edits[b].at ? edits[a].at < edits[b].at : a < b;
    });
    std::vector<TextEdit> kept;
    kept.reserve(edits.size());
    for (const size_t i : order) {
        // Of several edits at one position, each later one replaces the earlier, so the last given
        // stays.
        if (!kept.empty() && kept.back().at == edits[i].at) kept.pop_back();
        kept.push_back(std::move(edits[i]));
    }
    std::string out;
    out.reserve(text.size());
    std::vector<std::int64_t> shift_after(kept.size()); // total shift of the text past edit i
    std::int64_t shift = 0;
    size_t from = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const TextEdit& edit = kept[i];
        // An edit that starts inside the span an earlier kept edit replaced, or runs past the
        // text's end, is left out. Its shift_after still records the unchanged total.
        if (edit.at >= from && edit.at + edit.length <= text.size()) {
            out.append(text, from, edit.at - from);
            out += edit.text;
            from = edit.at + edit.length;
            // Example: replacing "2" (length 1) with "2.5" adds +2 to the shift of everything
            // after it.
            shift += std::int64_t(edit.text.size()) - std::int64_t(edit.length);
        }
        shift_after[i] = shift;
    }
    out.append(text, from);
    // Nothing below allocates.
    auto moved = [&](std::int32_t position) {
        // A negative position marks an entry with no place in the text and is kept.
        if (position < 0) return position;
        // lower_bound finds the first edit at or after position. All edits before it lie strictly
        // before position, so the total shift after the last of them applies. With edits at 10
        // (+2) and 30 (-1), position 20 moves to 22 and position 40 moves to 41. A position equal
        // to an edit's start is not moved by that edit.
        const auto it =
            std::lower_bound(kept.begin(), kept.end(), size_t(position),
                             [](const TextEdit& edit, size_t p) { return edit.at < p; });
        if (it == kept.begin()) return position;
        return static_cast<std::int32_t>(position + shift_after[size_t(it - kept.begin()) - 1]);
    };
    for (NameEntry& entry : model.names)
        if (entry.source == 0) entry.text_position = moved(entry.text_position);
    for (SuperNameEntry& entry : model.super_names)
        entry.text_position = moved(entry.text_position);
    // The text changes only here, after every allocation above has succeeded.
    text.swap(out);
}

} // namespace kiv
