// The RF Variables dialog's OK, the RF check and Run to File.
#include "documents/run_to_file.h"

#include <algorithm>

#include "engine/run_driver.h"
#include "files/output_file.h"
#include "workspace/workspace.h"

namespace kiv {

namespace {

// Stores a name, cut to the field's length, and looks it up.
int store_name(std::string& stored, std::string_view name, const Model& model) {
    stored.assign(name.substr(0, kMaxRunFileName));
    return find_block_exact(model, stored);
}

} // namespace

std::string set_run_file_blocks(Workspace& ws, std::string_view trigger,
                                const std::vector<std::string>& variables) {
    RunFileSetup& setup = ws.run_file;
    std::string messages;
    setup.trigger_index = store_name(setup.trigger_name, trigger, ws.model);
    if (setup.trigger_index < 0)
        messages += "The Trigger variable '" + setup.trigger_name + "' is not valid\n";
    for (size_t i = 0; i < setup.variables.size(); ++i) {
        RunFileVariable& slot = setup.variables[i];
        const std::string_view name = i < variables.size() ? variables[i] : std::string_view();
        slot.index = store_name(slot.name, name, ws.model);
        if (slot.index < 0 && !slot.name.empty())
            messages += "The RF variable '" + slot.name + "' is not valid\n";
    }
    if (messages.empty() && ws.status == Status::Ok && ws.model.compiled)
        ws.status = sort_model_again(ws);
    return messages;
}

bool check_run_file(Workspace& ws) {
    RunFileSetup& setup = ws.run_file;
    look_up_run_file_blocks(setup, ws.model, UnknownRunFileName::Empty);
    const bool blocks =
        setup.trigger_index >= 0 &&
        std::any_of(setup.variables.begin(), setup.variables.end(),
                    [](const RunFileVariable& variable) { return variable.index >= 0; });
    // The file is made beside its target and thrown away again, which leaves an old file.
    OutputFile probe;
    std::string problem;
    setup.defined = blocks && probe.open(setup.file_name, problem);
    return setup.defined;
}

RunToFileResult run_to_file(Workspace& ws, const std::string& path) {
    // A path cut to the field's length would name another file.
    if (path.size() > kMaxRunFilePath) return {Status::Unavailable, kRunFileInvalidText};
    ws.run_file.file_name = path;
    if (!check_run_file(ws)) return {Status::Unavailable, kRunFileInvalidText};
    Status status = RunModel(ws, kRunFresh | kRunToFile);
    if (!failed(status)) status = Status::Ok;
    ws.status = status;
    if (!ws.messages.empty()) return {status, ws.messages.full() ? kTooManyRunErrorsText : ""};
    return {status, failed(status) ? "" : kSimulationFinishedText};
}

} // namespace kiv
