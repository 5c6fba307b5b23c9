// File reading and message placement for the command-line tool.
#include "cli/text_file.h"

#include "files/text_input.h"
#include "model/compiler.h"

namespace kiv::cli {

std::optional<std::string> read_text_file(const std::string& path, std::string& problem) {
    std::string text;
    if (!read_input_file(path, kMaxTextFileBytes, text, problem)) return std::nullopt;
    return normalise_line_ends(text);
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
