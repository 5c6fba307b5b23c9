// kiv run: read or compile a model, run it in Table mode and print its output; read and save
// the files the options name.
#include "cli/commands.h"
#include "cli/run_options.h"
#include "cli/run_session.h"

namespace kiv::cli {

int run_command(const std::vector<std::string>& args) {
    RunRequest request;
    if (const std::string error = parse_run_arguments(args, Command::Run, request); !error.empty())
        return usage_error(error);
    RunSession session(request, Command::Run);
    if (const int prepared = session.prepare(); prepared != kExitOk) return prepared;
    const int ran = session.run();
    if (ran == kExitErrors || ran == kExitUsage) return ran;
    const int finished = session.finish();
    return finished != kExitOk ? finished : ran;
}

} // namespace kiv::cli
