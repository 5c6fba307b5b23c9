// kiv run: compile a model, make one fresh run in Table mode and print its output.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/run_options.h"
#include "engine/run_driver.h"
#include "host/console_host.h"
#include "results/csv.h"
#include "run_data/run_state.h"
#include "workspace/workspace.h"

namespace kiv::cli {

int run_command(const std::vector<std::string>& args) {
    ConsoleHost host;
    Workspace ws(host);
    RunRequest request;
    if (const std::string error = parse_run_arguments(args, Command::Run, request, ws);
        !error.empty())
        return usage_error(error);
    if (request.memories.empty()) {
        std::fprintf(stderr, "kiv: Output specification has not been entered\n"
                             "Assign at least one block to a memory with -m NAME.\n");
        return kExitUsage;
    }
    host.quiet = request.quiet;
    ws.options.output_mode = OutputMode::Table;
    const int memories = std::max(ws.memories.count(), static_cast<int>(request.memories.size()));
    if (memories > kMaxMemories) return usage_error("too many memories");
    if (!resize_memories(ws.memories, memories, ws.memories.memory_size)) {
        std::fprintf(stderr, "kiv: Memory allocation error\n");
        return kExitErrors;
    }
    ws.options.number_of_memories = memories;
    for (size_t k = 0; k < request.memories.size(); ++k)
        ws.memories.records[k].assigned_name = request.memories[k];

    std::string text;
    if (const int compiled = compile_file(ws, request.model, text); compiled != kExitOk)
        return compiled;
    for (const MemoryRecord& memory : ws.memories.records) {
        if (!memory.assigned_name.empty() && memory.assigned_block < 0) {
            std::fprintf(stderr, "kiv: block %s does not exist\n",
                         escape_controls(memory.assigned_name).c_str());
            return kExitErrors;
        }
    }

    const Status status = RunModel(ws, kRunFresh);
    if (failed(status) && !ws.messages.empty()) print_messages(ws, request.model, text);
    if (!request.csv.empty()) {
        std::string error;
        if (!write_memories_csv(ws.memories, request.csv, error)) {
            std::error_code ignored;
            const std::string path = std::filesystem::absolute(request.csv, ignored).string();
            std::fprintf(stderr, "kiv: cannot write '%s': %s\n", escape_controls(path).c_str(),
                         error.c_str());
            return kExitErrors;
        }
    }
    switch (status) {
    case Status::Ok:
    case Status::StoppedByBlock:
        return kExitOk;
    case Status::DebugBounds:
        return kExitDebugBounds;
    case Status::StoppedByUser:
        return kExitInterrupted;
    default:
        return kExitErrors;
    }
}

} // namespace kiv::cli
