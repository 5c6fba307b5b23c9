// kiv optimise: compile a model, optimise its variables and print the optimisation log; with
// --write-back the optimum is written into the model file.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/run_options.h"
#include "cli/text_file.h"
#include "files/output_file.h"
#include "files/text_input.h"
#include "host/console_host.h"
#include "model/compiler.h"
#include "optim/transfer.h"
#include "workspace/workspace.h"

namespace kiv::cli {

namespace {

// The file as stored, carriage returns and all; nothing when it cannot be read.
std::optional<std::string> read_bytes(const std::string& path) {
    std::string bytes;
    std::string problem;
    if (!read_input_file(path, kMaxTextFileBytes, bytes, problem)) return std::nullopt;
    return bytes;
}

// The compiler saw the file without its carriage returns: its positions are moved to the
// stored bytes, so that a transfer keeps the file's line ends.
void place_in_stored_text(Model& model, const std::string& stored) {
    std::vector<std::int32_t> stored_at;
    stored_at.reserve(stored.size() + 1);
    for (size_t k = 0; k < stored.size(); ++k)
        // The compiled text has one line end for a CR LF pair, and an LF for a lone CR.
        if (stored[k] != '\r' || k + 1 == stored.size() || stored[k + 1] != '\n')
            stored_at.push_back(static_cast<std::int32_t>(k));
    stored_at.push_back(static_cast<std::int32_t>(stored.size()));
    const auto moved = [&](std::int32_t position) {
        return position < 0 || size_t(position) >= stored_at.size() ? position
                                                                    : stored_at[size_t(position)];
    };
    for (NameEntry& entry : model.names) {
        if (entry.source != 0) continue;
        const std::int32_t start = entry.text_position;
        const std::int32_t end = moved(start + entry.param_text_offset);
        entry.text_position = moved(start);
        entry.param_text_offset = static_cast<std::uint16_t>(end - entry.text_position);
    }
    for (SuperNameEntry& entry : model.super_names)
        entry.text_position = moved(entry.text_position);
}

// Transfers the optimum into the model file; kExitOk or kExitErrors.
int write_back(Workspace& ws, const std::string& path, const std::string& compiled_text) {
    const std::optional<std::string> stored = read_bytes(path);
    if (!stored || normalise_line_ends(*stored) != compiled_text) {
        std::fprintf(stderr, "kiv: cannot write back into '%s': %s\n", path.c_str(),
                     stored ? "the file changed since it was read" : "it cannot be read");
        return kExitErrors;
    }
    if (stored->size() != compiled_text.size()) place_in_stored_text(ws.model, *stored);
    const TransferResult transfer = transfer_optimal_values(*stored, ws.model, ws.optimisation);
    for (const std::string& message : transfer.messages)
        std::fprintf(stderr, "kiv: %s\n", message.c_str());
    if (transfer.text == *stored) return kExitOk;
    if (const std::string why = save_text_file(path, transfer.text); !why.empty()) {
        std::fprintf(stderr, "kiv: cannot write back into '%s': %s; the file is unchanged\n",
                     path.c_str(), why.c_str());
        return kExitErrors;
    }
    return kExitOk;
}

} // namespace

int optimise_command(const std::vector<std::string>& args) {
    ConsoleHost host;
    Workspace ws(host);
    RunRequest request;
    if (const std::string error = parse_run_arguments(args, Command::Optimise, request, ws);
        !error.empty())
        return usage_error(error);
    ws.options.output_mode = OutputMode::Table;

    std::string text;
    if (const int compiled = compile_file(ws, request.model, text); compiled != kExitOk)
        return compiled;
    if (const std::string problems =
            store_variable_rows(ws.optimisation, ws.model, request.variables);
        !problems.empty()) {
        for (size_t start = 0; start < problems.size();) {
            const size_t end = problems.find('\n', start);
            std::fprintf(stderr, "kiv: %s\n", problems.substr(start, end - start).c_str());
            start = end == std::string::npos ? problems.size() : end + 1;
        }
        return kExitErrors;
    }
    for (const OptVariable& slot : ws.optimisation.variables)
        if (slot.in_use() && !qualifies_as_variable(ws.model, slot.block))
            std::fprintf(stderr, "kiv: Variable %s is not a single value and is left out\n",
                         slot.name.c_str());

    OptimisationResult result;
    const OptimisationOutcome outcome = start_optimisation(ws, result);
    if (outcome == OptimisationOutcome::NotStarted) {
        host.message_box(kNoVariablesText, MessageIcon::Error);
        return kExitErrors;
    }
    int status = kExitOk;
    if (outcome == OptimisationOutcome::RunErrors) {
        print_messages(ws, request.model, text);
        status = kExitErrors;
    } else {
        host.message_box(kOptimisationFinishedText, MessageIcon::Information);
        if (host.interrupted_by_user()) status = kExitInterrupted;
    }
    if (request.write_back && result.best_found && write_back(ws, request.model, text) != kExitOk)
        return kExitErrors;
    return status;
}

} // namespace kiv::cli
