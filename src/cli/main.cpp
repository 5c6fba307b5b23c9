// kiv: the command-line tool. Compiles and runs Text_models in batch.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: kiv COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  compile MODEL.kim          compile a Text_model and list its messages\n"
    "  run MODEL.kim [OPTIONS]    compile and run a model, printing the Table output\n"
    "\n"
    "Run options:\n"
    "  -m, --memory NAME          record block NAME in the next memory (1, 2, 3, ...)\n"
    "  --method M                 euler, ab2, rk2, rk3, rk4, rk23 or rk4vr\n"
    "  --interval H               integration interval\n"
    "  --final T                  final time\n"
    "  --print P                  print interval of the Table output\n"
    "  --error E                  error tolerance of the variable-step methods\n"
    "  --tmin T, --tmax T         smallest and largest variable step\n"
    "  --points N                 memory size in points\n"
    "  --timer-base S             base timer step\n"
    "  --timer-ratios R1,R2,...   timer ratios (sets the number of timers)\n"
    "  --debug LOW,HIGH           stop when a block output leaves [LOW, HIGH]\n"
    "  --table NAME=FILE          define table NAME from a table file before the run\n"
    "  --csv FILE                 write the memories as CSV after the run\n"
    "  --quiet                    no Table output\n"
    "\n"
    "Options:\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 compile or run errors, 2 usage errors, 3 debug bounds exceeded,\n"
    "130 interrupted (Ctrl-C stops a run like the SPACE BAR).\n";

} // namespace

int main(int argc, char** argv) {
    using namespace kiv::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    }
    if (args.empty()) return usage_error("missing command");
    const std::string command = args[0];
    if (command == "--version") {
        std::printf("kiv %s\n", KIV_VERSION);
        return kExitOk;
    }
    args.erase(args.begin());
    if (command == "compile") return compile_command(args);
    if (command == "run") return run_command(args);
    if (!command.empty() && command[0] == '-')
        return usage_error("unknown option '" + command + "'");
    return usage_error("unknown command '" + command + "'");
}
