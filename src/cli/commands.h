// The kiv tool's commands and what they share.
#pragma once

#include <string>
#include <vector>

namespace kiv {
class Workspace;
}

namespace kiv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitErrors = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDebugBounds = 3;
inline constexpr int kExitInterrupted = 130;

// Prints "kiv: TEXT" and the hint to stderr; returns kExitUsage.
int usage_error(const std::string& text);

// Reads and compiles a model file into the workspace, printing every message to stderr as
// FILE:LINE:COL: TEXT. Returns kExitOk, kExitErrors or kExitUsage (unreadable file).
int compile_file(Workspace& ws, const std::string& path, std::string& text);

// Prints the workspace's messages (compile or run initialisation) to stderr, placed in the text.
void print_messages(const Workspace& ws, const std::string& path, const std::string& text);

int compile_command(const std::vector<std::string>& args);
int run_command(const std::vector<std::string>& args);
int optimise_command(const std::vector<std::string>& args);
int report_command(const std::vector<std::string>& args);
int dump_file_command(const std::vector<std::string>& args);

} // namespace kiv::cli
