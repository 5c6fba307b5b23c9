// kiv: the command-line tool. Compiles (and later runs) Text_models in batch.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/text_file.h"
#include "host/console_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace {

constexpr const char* kUsage = "Usage: kiv COMMAND [ARGUMENTS]\n"
                               "\n"
                               "Commands:\n"
                               "  compile MODEL.kim   compile a Text_model and list its messages\n"
                               "\n"
                               "Options:\n"
                               "  -h, --help          show this help and exit\n"
                               "  --version           show the version and exit\n"
                               "\n"
                               "Exit status: 0 success, 1 compile errors, 2 usage errors.\n";

int usage_error(const std::string& text) {
    std::fprintf(stderr, "kiv: %s\nTry 'kiv --help' for more information.\n", text.c_str());
    return 2;
}

int compile_command(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage_error(args.empty() ? "compile: missing model file"
                                        : "compile: too many arguments");
    const std::string& path = args[0];
    const auto text = kiv::cli::read_text_file(path);
    if (!text) return usage_error("cannot read '" + path + "'");

    kiv::ConsoleHost host;
    kiv::Workspace workspace(host);
    kiv::StringTextModel source(*text);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    kiv::compile_model(workspace, source, folder);
    for (const kiv::Message& message : workspace.messages.entries())
        std::fprintf(stderr, "%s\n", kiv::cli::format_located(path, *text, message).c_str());
    return workspace.model.compiled ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("missing command");
    const std::string command = args[0];
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("kiv %s\n", KIV_VERSION);
        return 0;
    }
    args.erase(args.begin());
    for (const std::string& arg : args)
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (command == "compile") return compile_command(args);
    if (!command.empty() && command[0] == '-')
        return usage_error("unknown option '" + command + "'");
    return usage_error("unknown command '" + command + "'");
}
