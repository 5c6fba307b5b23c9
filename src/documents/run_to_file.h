// The run-to-file commands: the RF Variables dialog's OK, the check made before a run to file,
// and Run to File once the user has chosen the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/status.h"

namespace kiv {

class Workspace;

inline constexpr const char* kRunFileInvalidText =
    "Invalid RF triggerblock,\nno RF block to write\nor file could not be opened";
inline constexpr const char* kSimulationFinishedText = "Simulation Finished";
inline constexpr const char* kTooManyRunErrorsText =
    "Maximum number of errors exceeded\nRun initialization terminated";

// The RF Variables dialog's OK: the trigger and the names of the list go into the slots (cut to
// 120 characters; slots beyond the list are emptied) and are looked up. Returns the messages for
// all unknown names together, the dialog staying open; or "" when every name is known, after the
// model was sorted again (engine status 0) so that the blocks the run file reads are evaluated.
std::string set_run_file_blocks(Workspace& workspace, std::string_view trigger,
                                const std::vector<std::string>& variables);

// Looks the names up again, emptying the unknown ones. The set-up is defined, and true
// returned, when the trigger and at least one variable are known and the file can be made;
// an old file of that name is left as it is.
bool check_run_file(Workspace& workspace);

struct RunToFileResult {
    Status status = Status::Ok; // a stopped run counts as Ok, a failure is kept
    // The box to show: kSimulationFinishedText, kRunFileInvalidText, or kTooManyRunErrorsText
    // over the run-initialisation errors in workspace.messages. Empty when only those errors,
    // or the Message Window, tell why the run failed.
    std::string message;
};

// Run to File into path, for a model the caller has made current: the check, then a fresh run
// that writes the file.
RunToFileResult run_to_file(Workspace& workspace, const std::string& path);

} // namespace kiv
