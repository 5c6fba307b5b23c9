// kiv run: compile a model, make one fresh run in Table mode and print its output.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "engine/run_driver.h"
#include "host/console_host.h"
#include "results/csv.h"
#include "run_data/run_state.h"
#include "run_data/table_store.h"
#include "workspace/workspace.h"

namespace kiv::cli {

namespace {

bool parse_float(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

bool parse_int(const std::string& text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    value = static_cast<int>(parsed);
    return !text.empty() && end != nullptr && *end == '\0' && parsed == value;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) items.push_back(item);
    return items;
}

struct RunRequest {
    std::string model;
    std::vector<std::string> memories;
    std::string csv;
    bool quiet = false;
};

// Applies one option with its value; "" when taken, else the reason.
using Setter = std::function<std::string(Workspace&, const std::string&)>;

std::string refused(const SettingResult& result) {
    return result.accepted ? "" : result.message;
}

Setter number_option(SettingResult (*set)(Options&, float)) {
    return [set](Workspace& ws, const std::string& text) -> std::string {
        float value = 0.0f;
        if (!parse_float(text, value)) return "not a number: '" + text + "'";
        return refused(set(ws.options, value));
    };
}

const std::map<std::string, Setter>& option_setters() {
    static const std::map<std::string, Setter> setters = {
        {"--method",
         [](Workspace& ws, const std::string& text) -> std::string {
             static const std::map<std::string, int> methods = {
                 {"euler", 0}, {"ab2", 1},  {"rk2", 2},  {"rk3", 3},
                 {"rk4", 4},   {"rk23", 5}, {"rk4vr", 6}};
             const auto it = methods.find(text);
             if (it == methods.end()) return "unknown method '" + text + "'";
             return refused(set_integration_method(ws.options, it->second));
         }},
        {"--interval", number_option(set_integration_interval)},
        {"--final", number_option(set_final_time)},
        {"--print", number_option(set_print_interval)},
        {"--error", number_option(set_variable_step_error)},
        {"--tmin", number_option(set_minimum_step)},
        {"--tmax", number_option(set_maximum_step)},
        {"--points",
         [](Workspace& ws, const std::string& text) -> std::string {
             int points = 0;
             if (!parse_int(text, points)) return "not a whole number: '" + text + "'";
             const std::string reason = refused(set_memory_size(ws.options, points));
             if (!reason.empty()) return reason;
             if (!resize_memories(ws.memories, ws.memories.count(), points))
                 return "Memory allocation error";
             return {};
         }},
        {"--timer-base",
         [](Workspace& ws, const std::string& text) -> std::string {
             float step = 0.0f;
             if (!parse_float(text, step)) return "not a number: '" + text + "'";
             return refused(set_base_timer_step(ws.run.timers, step));
         }},
        {"--timer-ratios",
         [](Workspace& ws, const std::string& text) -> std::string {
             const std::vector<std::string> items = split_list(text);
             const std::string reason =
                 refused(set_number_of_timers(ws.options, static_cast<int>(items.size())));
             if (!reason.empty()) return reason;
             resize_timers(ws.run.timers, ws.options.number_of_timers);
             for (size_t k = 0; k < items.size(); ++k) {
                 int ratio = 0;
                 if (!parse_int(items[k], ratio)) return "not a whole number: '" + items[k] + "'";
                 const std::string why =
                     refused(set_timer_ratio(ws.run.timers, static_cast<int>(k) + 1, ratio));
                 if (!why.empty()) return why;
             }
             return "";
         }},
        {"--debug",
         [](Workspace& ws, const std::string& text) -> std::string {
             const std::vector<std::string> bounds = split_list(text);
             float low = 0.0f;
             float high = 0.0f;
             if (bounds.size() != 2 || !parse_float(bounds[0], low) ||
                 !parse_float(bounds[1], high))
                 return "expected LOW,HIGH: '" + text + "'";
             std::string reason = refused(set_lower_debug_value(ws.options, low));
             if (reason.empty()) reason = refused(set_upper_debug_value(ws.options, high));
             ws.options.debug = true;
             return reason;
         }},
    };
    return setters;
}

// Parses the arguments into the request and the workspace's settings; "" when all is well.
std::string parse(const std::vector<std::string>& args, RunRequest& request, Workspace& ws) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--quiet") {
            request.quiet = true;
        } else if (arg == "--table") {
            if (!value(text)) return "option '--table' needs a value";
            const size_t equals = text.find('=');
            if (equals == std::string::npos) return "--table: expected NAME=FILE: '" + text + "'";
            std::string message;
            if (load_table_file(ws.tables, text.substr(0, equals), text.substr(equals + 1),
                                message) != 0)
                return "--table: " + message;
        } else if (arg == "-m" || arg == "--memory" || arg == "--csv" ||
                   option_setters().count(arg) > 0) {
            if (!value(text)) return "option '" + arg + "' needs a value";
            if (arg == "-m" || arg == "--memory") {
                request.memories.push_back(text);
            } else if (arg == "--csv") {
                request.csv = text;
            } else if (std::string why = option_setters().at(arg)(ws, text); !why.empty()) {
                return arg + ": " + why;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (request.model.empty()) {
            request.model = arg;
        } else {
            return "run: more than one model file";
        }
    }
    if (request.model.empty()) return "run: missing model file";
    return "";
}

} // namespace

int run_command(const std::vector<std::string>& args) {
    ConsoleHost host;
    Workspace ws(host);
    RunRequest request;
    if (const std::string error = parse(args, request, ws); !error.empty())
        return usage_error(error);
    if (request.memories.empty()) {
        std::fprintf(stderr, "kiv: Output specification has not been entered\n"
                             "Assign at least one block to a memory with -m NAME.\n");
        return kExitUsage;
    }
    host.quiet = request.quiet;
    ws.options.output_mode = OutputMode::Table;
    const int memories = std::max(ws.memories.count(), static_cast<int>(request.memories.size()));
    if (memories > kMaxMemories) return usage_error("too many memories");
    if (!resize_memories(ws.memories, memories, ws.memories.memory_size)) {
        std::fprintf(stderr, "Memory allocation error\n");
        return 1;
    }
    ws.options.number_of_memories = memories;
    for (size_t k = 0; k < request.memories.size(); ++k)
        ws.memories.records[k].assigned_name = request.memories[k];

    std::string text;
    if (const int compiled = compile_file(ws, request.model, text); compiled != kExitOk)
        return compiled;
    for (const MemoryRecord& memory : ws.memories.records) {
        if (!memory.assigned_name.empty() && memory.assigned_block < 0) {
            std::fprintf(stderr, "kiv: block %s does not exist\n", memory.assigned_name.c_str());
            return kExitErrors;
        }
    }

    const int status = RunModel(ws, kRunFresh);
    if (status < 0 && !ws.messages.empty()) print_messages(ws, request.model, text);
    if (!request.csv.empty()) {
        std::string error;
        if (!write_memories_csv(ws.memories, request.csv, error)) {
            std::fprintf(stderr, "kiv: cannot write '%s': %s\n", request.csv.c_str(),
                         error.c_str());
            return kExitErrors;
        }
    }
    switch (status) {
    case kRunNormal:
    case kRunStoppedByBlock:
        return kExitOk;
    case kRunDebugBounds:
        return kExitDebugBounds;
    case kRunStoppedByUser:
        return kExitInterrupted;
    default:
        return kExitErrors;
    }
}

} // namespace kiv::cli
