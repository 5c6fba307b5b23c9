// The options of kiv run. One table drives the parser and the help text, so the help shows the
// defaults and ranges that a run really uses.
#pragma once

#include <string>
#include <vector>

namespace kiv {
class Workspace;
}

namespace kiv::cli {

struct RunRequest {
    std::string model;
    std::vector<std::string> memories; // block names, one per memory in order
    std::string csv;                   // "" when no CSV file is asked for
    bool quiet = false;                // no Table output
};

// Reads the arguments of kiv run into the request and the workspace's settings. Options with a
// value take it as the next argument or after "=" (--final=2). Returns "" when all is well,
// else what is wrong with the command line.
std::string parse_run_arguments(const std::vector<std::string>& args, RunRequest& request,
                                Workspace& ws);

// The run options part of --help: each option, what it does, its range and its default.
std::string run_options_help();

} // namespace kiv::cli
