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
    RunFileSpec& spec = ws.run_file;
    std::string messages;
    spec.trigger_index = store_name(spec.trigger_name, trigger, ws.model);
    if (spec.trigger_index < 0)
        messages += "The Trigger variable '" + spec.trigger_name + "' is not valid\n";
    for (size_t i = 0; i < spec.variables.size(); ++i) {
        RunFileVariable& slot = spec.variables[i];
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
    RunFileSpec& spec = ws.run_file;
    look_up_run_file_blocks(spec, ws.model, UnknownRunFileName::Empty);
    const bool blocks =
        spec.trigger_index >= 0 &&
        std::any_of(spec.variables.begin(), spec.variables.end(),
                    [](const RunFileVariable& variable) { return variable.index >= 0; });
    // The file is made beside its target and thrown away again, which leaves an old file.
    OutputFile probe;
    std::string problem;
    spec.defined = blocks && probe.open(spec.file_name, problem);
    return spec.defined;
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
