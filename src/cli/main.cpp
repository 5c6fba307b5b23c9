// kiv: the command-line tool. Compiles and runs Text_models in batch.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run_options.h"

namespace {

// Printed first by --help, followed by the option help of run, optimise and report, and then
// kGeneral.
constexpr const char* kCommands =
    "Usage: kiv COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  compile MODEL.kim          compile a Text_model and list its messages\n"
    "  run MODEL.kim [OPTIONS]    compile and run a model, printing the Table output\n"
    "  optimise MODEL.kim --criterion NAME --var NAME[:MIN:MAX[:GAIN]] [OPTIONS]\n"
    "                             choose the variables' values that minimise the\n"
    "                             criterion, printing the optimisation log\n"
    "  report MODEL.kim [--settings | --block-outputs | --capacities] [OPTIONS]\n"
    "                             print a report: the settings, every block's values\n"
    "                             after a run, or the capacities\n"
    "  dump FILE                  print what a Data_model file (.MOD) or a defaults\n"
    "                             file holds: settings, memories, optimisation data,\n"
    "                             blocks, tables and the run-to-file data\n"
    "\n"
    "kiv run and kiv report take their steps in this order: the defaults file\n"
    "(--defaults); the data model MODEL.MOD beside the model, when it exists and was\n"
    "saved from the same text (else the model is compiled); the settings of the\n"
    "command line; tables; parameters and --set; initial conditions; memories; the\n"
    "run (to file) and its continues; Define Initial Condition; the saves; the\n"
    "report. A step that fails ends the command with exit status 1, and leaves every\n"
    "file it did not finish writing as it was.\n"
    "\n";

constexpr const char* kGeneral =
    "\n"
    "Options:\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "The Table output and the optimisation log go to stdout; every message goes to\n"
    "stderr.\n"
    "Exit status: 0 success (also a stop by a STOP block), 1 compile or run errors\n"
    "(for optimise also refused variables or criterion), 2 usage errors, 3 a block\n"
    "left the debug bounds, 130 interrupted (Ctrl-C stops a run like the SPACE BAR;\n"
    "an optimisation then reports the best point found so far).\n";

// args is taken by value because the command name is erased from it. A -h or --help anywhere, even
// after a command as in kiv run m.kim --help, prints the whole help and exits 0 before anything
// else is checked.
int dispatch(std::vector<std::string> args) {
    using namespace kiv::cli;
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::fputs(kCommands, stdout);
            std::fputs(run_options_help(Command::Run).c_str(), stdout);
            std::fputs("\n", stdout);
            std::fputs(run_options_help(Command::Optimise).c_str(), stdout);
            std::fputs("\n", stdout);
            std::fputs(run_options_help(Command::Report).c_str(), stdout);
            std::fputs(kGeneral, stdout);
            return kExitOk;
        }
    }
    // No arguments at all is a usage error, exit status 2.
    if (args.empty()) return usage_error("missing command");
    const std::string command = args[0];
    // --version is recognised only as the first argument; anywhere later it is passed on to the
    // command like any other argument.
    if (command == "--version") {
        std::printf("kiv %s\n", KIV_VERSION);
        return kExitOk;
    }
    // Each command sees only its own arguments.
    args.erase(args.begin());
    if (command == "compile") return compile_command(args);
    if (command == "run") return run_command(args);
    if (command == "optimise") return optimise_command(args);
    if (command == "report") return report_command(args);
    if (command == "dump") return dump_file_command(args);
    // A leading '-' is reported as an option, so kiv --final gets "unknown option" rather than
    // "unknown command".
    if (!command.empty() && command[0] == '-')
        return usage_error("unknown option '" + command + "'");
    return usage_error("unknown command '" + command + "'");
}

// A write to stdout or stderr that failed makes a success a failure; one to stdout that no
// message has told about yet is told on stderr.
int checked_exit(int status) {
    using namespace kiv::cli;
    const bool flushed = std::fflush(stdout) == 0;
    // errno is saved straight after fflush, before any other call can change it.
    const int error = errno;
    // Only a success is turned into a failure: status 3 or 130 is kept even when output was lost.
    if ((!flushed || std::ferror(stdout) != 0) && status == kExitOk) {
        // The reason is known only when fflush itself failed; an error flag set by an earlier
        // write gives the bare message.
        std::fprintf(stderr, "kiv: error writing standard output%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(error));
        status = kExitErrors;
    }
    // A failed stderr cannot be reported on stderr, so only the exit status shows it.
    if (std::ferror(stderr) != 0 && status == kExitOk) status = kExitErrors;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Starts as 1, so an allocation failure that escapes dispatch exits with status 1.
    int status = kiv::cli::kExitErrors;
    try {
        status = dispatch(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("kiv: Memory allocation error\n", stderr);
    }
    // Reached on both paths, so output errors are checked after an allocation failure too.
    return checked_exit(status);
}
