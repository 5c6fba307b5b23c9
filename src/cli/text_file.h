// Reading model and include files for the command-line tool, and placing messages in them.
#pragma once

#include <optional>
#include <string>

#include "model/message_list.h"

namespace kiv::cli {

// The whole file with its line ends normalised, or nothing and why in problem when it
// cannot be read (also when it is not a regular file or too large for a Text_model).
std::optional<std::string> read_text_file(const std::string& path, std::string& problem);

// "FILE:LINE:COL: TEXT" for a message with a position, "FILE: TEXT" without one.
std::string format_located(const std::string& model_path, const std::string& model_text,
                           const Message& message);

} // namespace kiv::cli
