// Reading model and include files for the command-line tool, and placing messages in them.
#pragma once

#include <optional>
#include <string>

#include "model/message_list.h"

namespace kiv {
struct Model;
}

namespace kiv::cli {

// The whole file as stored, carriage returns and all, or nothing and why in problem when it
// cannot be read (also when it is not a regular file or too large for a Text_model).
std::optional<std::string> read_stored_file(const std::string& path, std::string& problem);

// The whole file with its line ends normalised, as the compiler reads it.
std::optional<std::string> read_text_file(const std::string& path, std::string& problem);

// The compiler saw the file without its carriage returns: its positions are moved to the
// stored bytes, so that edits of the text keep the file's line ends.
void place_in_stored_text(Model& model, const std::string& stored);

// Writes text over the model file, which must still hold the bytes read from it; "" when
// written, else why not (the file is then unchanged).
std::string save_model_text(const std::string& path, const std::string& read,
                            const std::string& text);

// "FILE:LINE:COL: TEXT" for a message with a position, "FILE: TEXT" without one.
std::string format_located(const std::string& model_path, const std::string& model_text,
                           const Message& message);

} // namespace kiv::cli
