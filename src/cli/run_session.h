// What kiv run and kiv report do with a model, in one fixed order: defaults, data model or
// compilation, the command line's settings, tables, parameters, initial conditions, memories,
// the run and its continues, Define Initial Condition, the saves. Each step that fails ends
// the session with its message on stderr; files not yet written stay as they were.
#pragma once

#include <string>

#include "cli/run_options.h"
#include "host/console_host.h"
#include "workspace/workspace.h"

namespace kiv::cli {

class RunSession {
  public:
    RunSession(RunRequest& request, Command command);

    // Everything before the run; kExitOk or the exit status to end with.
    int prepare();
    // The run (to file when asked) and the continues; the exit status of the run.
    int run();
    // Define Initial Condition and the saves; kExitOk or kExitErrors.
    int finish();

    Workspace& workspace() { return ws_; }

  private:
    int read_model();
    std::string data_model_path() const;
    int load_data_model();
    int compile_or_load();
    int check_memories();
    int table_index(const std::string& name) const;
    int read_side_files();
    int read_memories();
    int save_files();
    int set_up_run_file();
    int run_continues();
    int exit_status(Status status) const;

    RunRequest& request_;
    Command command_;
    ConsoleHost host_;
    Workspace ws_{host_};
    std::string stored_;             // the model file's bytes as read
    std::string text_;               // the Text_model: the stored bytes, edited by the steps
    bool data_model_loaded_ = false; // the model came from MODEL.MOD, not from compiling
};

} // namespace kiv::cli
