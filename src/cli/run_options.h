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

// The commands that read these options: an optimisation takes every option that sets the run,
// a report every option of a run.
enum class Command { Run, Optimise, Report };

enum class Report { None, Settings, BlockOutputs, Capacities };

// NAME=VALUE or NAME=FILE of the options that name a block or a table.
struct NamedValue {
    std::string name;
    std::string value;
};

struct RunRequest {
    std::string model;
    std::vector<std::string> memories;  // block names, one per memory in order
    std::string csv;                    // "" when no CSV file is asked for
    bool quiet = false;                 // no Table output
    std::vector<VariableRow> variables; // kiv optimise: the rows of --var, in order
    bool write_back = false;            // kiv optimise: transfer the optimum into the model file
    Report report = Report::None;       // kiv report: which one

    // Files read before the run, in the order of the steps.
    std::string defaults;
    bool no_data_model = false;
    std::vector<NamedValue> load_tables;
    std::string parameters;
    std::vector<NamedValue> sets;
    std::string initial_conditions;
    std::string load_memories;
    std::vector<std::string> pairs; // COLUMN:MEMORY of --load-memories

    // The run.
    std::string run_to_file;
    std::string rf_trigger;
    std::vector<std::string> rf_variables;
    bool endless = false;
    std::vector<float> continues; // end times of the continues, in order

    // After the run.
    bool define_initial_condition = false;
    bool save_data_model = false;
    std::string data_model_file; // "" beside the model
    std::string save_defaults;
    std::string save_parameters;
    std::string save_initial_conditions;
    std::string save_memories;
    std::vector<NamedValue> save_tables;

    // The options as given (index in the option table, value), applied by apply_run_arguments.
    std::vector<std::pair<int, std::string>> given;
};

// Reads the arguments of the command into the request, checking only their form. Options with
// a value take it as the next argument or after "=" (--final=2); an optional value only after
// "=". Returns "" when all is well, else what is wrong with the command line.
std::string parse_run_arguments(const std::vector<std::string>& args, Command command,
                                RunRequest& request);

// Applies the options in the order given: run settings to the workspace's options, timers and
// memories (an optimisation's criterion and search settings to ws.optimisation), the rest to
// the request. Settings read from files before this call are overridden. "" when all is well,
// else what is wrong.
std::string apply_run_arguments(RunRequest& request, Command command, Workspace& ws);

// The options part of --help for the command: each option, what it does, its range and its
// default.
std::string run_options_help(Command command);

} // namespace kiv::cli
