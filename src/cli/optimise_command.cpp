// kiv optimise: compile a model, optimise its variables and print the optimisation log; with
// --write-back the optimum is written into the model file.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/run_options.h"
#include "cli/text_file.h"
#include "host/console_host.h"
#include "model/compiler.h"
#include "optim/transfer.h"
#include "workspace/workspace.h"

namespace kiv::cli {

namespace {

// Transfers the optimum into the model file; kExitOk or kExitErrors.
int write_back(Workspace& ws, const std::string& path, const std::string& compiled_text) {
    // The file is read again and, after line-end normalisation, compared with the text that was
    // compiled; if it cannot be read or differs, nothing is written.
    std::string problem;
    const std::optional<std::string> stored = read_stored_file(path, problem);
    if (!stored || normalise_line_ends(*stored) != compiled_text) {
        std::fprintf(stderr, "kiv: cannot write back into '%s': %s\n", path.c_str(),
                     stored ? "the file changed since it was read" : "it cannot be read");
        return kExitErrors;
    }
    // The sizes can differ here only when normalisation changed the line ends, as with a file that
    // has CRLF ends; then place_in_stored_text is called before the transfer works on the file as
    // stored.
    if (stored->size() != compiled_text.size()) place_in_stored_text(ws.model, *stored);
    const TransferResult transfer = transfer_optimal_values(*stored, ws.model, ws.optimisation);
    for (const std::string& message : transfer.messages)
        std::fprintf(stderr, "kiv: %s\n", message.c_str());
    // Nothing changed, so the file is not rewritten.
    if (transfer.text == *stored) return kExitOk;
    if (const std::string why = save_model_text(path, *stored, transfer.text); !why.empty()) {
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
    if (std::string error = parse_run_arguments(args, Command::Optimise, request);
        !error.empty() || !(error = apply_run_arguments(request, Command::Optimise, ws)).empty())
        return usage_error(error);
    // Table mode is forced, whatever the options chose.
    ws.options.output_mode = OutputMode::Table;

    std::string text;
    if (const int compiled = compile_file(ws, request.model, text); compiled != kExitOk)
        return compiled;
    // The returned string is split at its newlines, and each piece is printed with the kiv:
    // prefix.
    if (const std::string problems =
            store_variable_rows(ws.optimisation, ws.model, request.variables);
        !problems.empty()) {
        // For "a\nb": a is printed and start becomes 2; then find gives npos, the substr runs to
        // the end and prints b, and start becomes the size. A trailing newline ends the loop
        // without printing an empty line.
        for (size_t start = 0; start < problems.size();) {
            const size_t end = problems.find('\n', start);
            std::fprintf(stderr, "kiv: %s\n", problems.substr(start, end - start).c_str());
            start = end == std::string::npos ? problems.size() : end + 1;
        }
        return kExitErrors;
    }
    // A row that does not qualify only gets a warning; the optimisation still starts.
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
        // A stop by Ctrl-C gives 130; the best point found is still written back below.
        if (host.interrupted_by_user()) status = kExitInterrupted;
    }
    // Write-back is tried whenever a best point was found, even after run errors or an interrupt;
    // if it fails, its failure replaces any other status with 1.
    if (request.write_back && result.best_found && write_back(ws, request.model, text) != kExitOk)
        return kExitErrors;
    return status;
}

} // namespace kiv::cli
