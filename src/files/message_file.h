// Message files: the Message Window's text saved as it stands.
#pragma once

#include <span>
#include <string>

namespace kiv {

inline constexpr const char* kMessageFileSelectErrorText = "Error selecting message file";
inline constexpr const char* kMessageFileOpenErrorText =
    "An error occurred opening the message file";

// Writes the lines in order, each as the window hands it (with its line end), nothing added.
// "" when saved, else why not; a failed save leaves an old file as it was.
std::string save_message_file(const std::string& path, std::span<const std::string> lines);

} // namespace kiv
