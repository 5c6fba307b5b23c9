// File reading and message placement for the command-line tool.
#include "cli/text_file.h"

#include <cstdint>
#include <vector>

#include "files/output_file.h"
#include "files/text_input.h"
#include "model/compiler.h"
#include "model/model.h"

namespace kiv::cli {

// The bytes stay as stored, carriage returns included, so that save_model_text can compare them
// with the file as it is at save time.
std::optional<std::string> read_stored_file(const std::string& path, std::string& problem) {
    std::string bytes;
    if (!read_input_file(path, kMaxTextFileBytes, bytes, problem)) return std::nullopt;
    return bytes;
}

std::optional<std::string> read_text_file(const std::string& path, std::string& problem) {
    std::optional<std::string> text = read_stored_file(path, problem);
    if (text) *text = normalise_line_ends(*text);
    return text;
}

void place_in_stored_text(Model& model, const std::string& stored) {
    // stored_at[p] is the stored byte of compiled position p, and a CR that starts a CR LF pair
    // gets no entry. For the bytes a CR LF b c it is {0, 2, 3, 4, 5}, so the compiled line end at
    // 1 lands on the LF at 2.
    std::vector<std::int32_t> stored_at;
    stored_at.reserve(stored.size() + 1);
    for (size_t k = 0; k < stored.size(); ++k)
        // The compiled text has one line end for a CR LF pair, and an LF for a lone CR.
        if (stored[k] != '\r' || k + 1 == stored.size() || stored[k + 1] != '\n')
            stored_at.push_back(static_cast<std::int32_t>(k));
    stored_at.push_back(static_cast<std::int32_t>(stored.size()));
    // The extra last entry maps the end of the text. Negative positions and those past the end are
    // kept as they are.
    const auto moved = [&](std::int32_t position) {
        return position < 0 || size_t(position) >= stored_at.size() ? position
                                                                    : stored_at[size_t(position)];
    };
    for (NameEntry& entry : model.names) {
        if (entry.source != 0) continue;
        const std::int32_t start = entry.text_position;
        // The parameter offset is relative to the start, so its end is moved as a whole position
        // and the offset is taken again. Start 0 with offset 3 in the bytes above becomes start 0
        // with offset 4.
        const std::int32_t end = moved(start + entry.param_text_offset);
        entry.text_position = moved(start);
        entry.param_text_offset = static_cast<std::uint16_t>(end - entry.text_position);
    }
    for (SuperNameEntry& entry : model.super_names)
        entry.text_position = moved(entry.text_position);
}

std::string save_model_text(const std::string& path, const std::string& read,
                            const std::string& text) {
    std::string problem;
    const std::optional<std::string> now = read_stored_file(path, problem);
    if (!now) return "it cannot be read: " + problem;
    if (*now != read) return "the file changed since it was read";
    return save_text_file(path, text);
}

std::string format_located(const std::string& model_path, const std::string& model_text,
                           const Message& message) {
    std::string path = model_path;
    std::string text = model_text;
    if (!message.source.empty()) {
        path = message.source;
        std::string problem;
        text = read_text_file(path, problem).value_or(std::string());
    }
    if (message.position < 0) return path + ": " + message.text;
    int line = 1;
    int column = 1;
    const size_t end = std::min(size_t(message.position), text.size());
    // Columns count the bytes after the last LF, so position 4 in ab LF cd gives 2:2. An
    // unreadable source leaves no text, and every position then gives 1:1.
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message.text;
}

} // namespace kiv::cli
