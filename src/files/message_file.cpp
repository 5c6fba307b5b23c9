// Saving the Message Window's lines.
#include "files/message_file.h"

#include "files/output_file.h"

namespace kiv {

std::string save_message_file(const std::string& path, std::span<const std::string> lines) {
    OutputFile out;
    std::string problem;
    if (!out.open(path, problem)) return problem;
    for (const std::string& line : lines) out.write(line);
    // Lines are written without checks; a failed write is remembered by the OutputFile and comes
    // out here as commit's problem.
    return out.commit(problem) ? "" : problem;
}

} // namespace kiv
