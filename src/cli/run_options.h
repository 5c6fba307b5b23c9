// The options of kiv run and kiv optimise. One table drives the parser and the help text, so the
// help shows the defaults and ranges that a run really uses.
#pragma once

#include <string>
#include <vector>

#include "optim/optimisation_data.h"

namespace kiv {
class Workspace;
}

namespace kiv::cli {

// The commands that read these options: an optimisation takes every option that sets the run.
enum class Command { Run, Optimise };

struct RunRequest {
    std::string model;
    std::vector<std::string> memories;  // block names, one per memory in order
    std::string csv;                    // "" when no CSV file is asked for
    bool quiet = false;                 // no Table output
    std::vector<VariableRow> variables; // kiv optimise: the rows of --var, in order
    bool write_back = false;            // kiv optimise: transfer the optimum into the model file
};

// Reads the arguments of the command into the request and the workspace's settings (an
// optimisation's criterion and search settings go to ws.optimisation). Options with a value
// take it as the next argument or after "=" (--final=2). Returns "" when all is well, else what
// is wrong with the command line.
std::string parse_run_arguments(const std::vector<std::string>& args, Command command,
                                RunRequest& request, Workspace& ws);

// The options part of --help for the command: each option, what it does, its range and its
// default.
std::string run_options_help(Command command);

} // namespace kiv::cli
