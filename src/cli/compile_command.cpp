// kiv compile: check a model and list its messages.
#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/text_file.h"
#include "host/console_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace kiv::cli {

// Every usage problem in the tool returns through here, so a caller can return this call's result
// directly; the text passes through escape_controls before it reaches the terminal.
int usage_error(const std::string& text) {
    std::fprintf(stderr, "kiv: %s\nTry 'kiv --help' for more information.\n",
                 escape_controls(text).c_str());
    return kExitUsage;
}

void print_messages(const Workspace& ws, const std::string& path, const std::string& text) {
    for (const Message& message : ws.messages.entries())
        std::fprintf(stderr, "%s\n", escape_controls(format_located(path, text, message)).c_str());
}

// On success text holds the file exactly as read, so callers can later place messages in it; when
// the file cannot be read, text is left untouched and the result is kExitUsage rather than
// kExitErrors.
int compile_file(Workspace& ws, const std::string& path, std::string& text) {
    std::string problem;
    const auto read = read_text_file(path, problem);
    if (!read) return usage_error("cannot read '" + path + "': " + problem);
    text = *read;
    // Set before compile_model, which is given this folder; a bare file name such as model.kim
    // yields an empty folder.
    ws.model_folder = std::filesystem::path(path).parent_path().string();
    StringTextModel source(text);
    const Status status = compile_model(ws, source, ws.model_folder);
    // Printed whatever the status, so the warnings of a successful compile show too.
    print_messages(ws, path, text);
    return status == Status::Ok ? kExitOk : kExitErrors;
}

int compile_command(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage_error(args.empty() ? "compile: missing model file"
                                        : "compile: too many arguments");
    ConsoleHost host;
    Workspace ws(host);
    std::string text;
    return compile_file(ws, args[0], text);
}

} // namespace kiv::cli
