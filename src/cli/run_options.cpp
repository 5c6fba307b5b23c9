// The options of kiv run: the table, the parser and the help text made from it.
#include "cli/run_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "model/message_list.h"
#include "optim/optimisation_data.h"
#include "run_data/options.h"
#include "run_data/table_store.h"
#include "run_data/timers.h"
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

std::vector<std::string> split_list(const std::string& text, char separator = ',') {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, separator);) items.push_back(item);
    return items;
}

// A number as a user would type it: 0.01, 1e30.
std::string shown(float value) {
    std::string text = format_message("%g", double(value));
    if (const size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return text;
}

std::string refused(const SettingResult& result) {
    return result.accepted ? "" : result.message;
}

// Applies an option's value; "" when taken, else the reason.
using Apply = std::string (*)(const std::string& value, RunRequest& request, Workspace& ws);

// Which commands take an option.
constexpr int kRun = 1;
constexpr int kOptimise = 2;
constexpr int kBoth = kRun | kOptimise;

struct RunOption {
    int commands;                // kRun, kOptimise or kBoth
    std::string_view name;       // "--final"
    std::string_view short_name; // "-m"; "" when there is none
    std::string_view value;      // what the help calls the value; "" for a switch
    std::string_view what;       // what the option does
    std::string (*limits)();     // range and default as the help shows them; nullptr for none
    Apply apply;
};

template <SettingResult (*set)(Options&, float)>
std::string set_number(const std::string& value, RunRequest&, Workspace& ws) {
    float number = 0.0f;
    if (!parse_float(value, number)) return "not a number: '" + value + "'";
    return refused(set(ws.options, number));
}

std::string number_limits(float fallback) {
    return "0 to " + shown(kMaxSettingValue) + "; default " + shown(fallback);
}

// The command names of the methods: "euler, ab2, ... or rk4vr".
std::string method_names() {
    std::string names;
    for (const IntegrationMethodInfo& info : kIntegrationMethods) {
        if (!names.empty()) names += &info == &kIntegrationMethods.back() ? " or " : ", ";
        names += info.command_name;
    }
    return names;
}

std::string set_method(const std::string& value, RunRequest&, Workspace& ws) {
    const std::optional<IntegrationMethod> method = method_by_command_name(value);
    if (!method) return "unknown method '" + value + "' (use " + method_names() + ")";
    return refused(set_integration_method(ws.options, static_cast<int>(*method)));
}

std::string set_points(const std::string& value, RunRequest&, Workspace& ws) {
    int points = 0;
    if (!parse_int(value, points)) return "not a whole number: '" + value + "'";
    const std::string reason = refused(set_memory_size(ws.options, points));
    if (!reason.empty()) return reason;
    return resize_memories(ws.memories, ws.memories.count(), points) ? ""
                                                                     : "Memory allocation error";
}

std::string set_timer_base(const std::string& value, RunRequest&, Workspace& ws) {
    float step = 0.0f;
    if (!parse_float(value, step)) return "not a number: '" + value + "'";
    return refused(set_base_timer_step(ws.run.timers, step));
}

std::string set_timer_ratios(const std::string& value, RunRequest&, Workspace& ws) {
    const std::vector<std::string> items = split_list(value);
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
}

std::string set_debug(const std::string& value, RunRequest&, Workspace& ws) {
    const std::vector<std::string> bounds = split_list(value);
    float low = 0.0f;
    float high = 0.0f;
    if (bounds.size() != 2 || !parse_float(bounds[0], low) || !parse_float(bounds[1], high))
        return "expected LOW,HIGH: '" + value + "'";
    std::string reason = refused(set_lower_debug_value(ws.options, low));
    if (reason.empty()) reason = refused(set_upper_debug_value(ws.options, high));
    ws.options.debug = true;
    return reason;
}

std::string set_table(const std::string& value, RunRequest&, Workspace& ws) {
    const size_t equals = value.find('=');
    if (equals == 0 || equals == std::string::npos || equals + 1 == value.size())
        return "expected NAME=FILE: '" + value + "'";
    std::string message;
    if (load_table_file(ws.tables, value.substr(0, equals), value.substr(equals + 1), message) !=
        Status::Ok)
        return message;
    return "";
}

// The command names of the search methods, in the order of their codes.
constexpr std::array<std::string_view, kOptMethodCount> kSearchNames = {
    "pattern-pt", "pattern", "simplex-pt", "simplex", "gradient"};

std::string set_search(const std::string& value, RunRequest&, Workspace& ws) {
    for (size_t code = 0; code < kSearchNames.size(); ++code)
        if (value == kSearchNames[code])
            return refused(set_method(ws.optimisation, static_cast<int>(code)));
    return "unknown search method '" + value +
           "' (use pattern-pt, pattern, simplex-pt, simplex or gradient)";
}

template <SettingResult (*set)(OptimisationData&, float)>
std::string set_search_number(const std::string& value, RunRequest&, Workspace& ws) {
    float number = 0.0f;
    if (!parse_float(value, number)) return "not a number: '" + value + "'";
    return refused(set(ws.optimisation, number));
}

std::string set_iterations(const std::string& value, RunRequest&, Workspace& ws) {
    int count = 0;
    if (!parse_int(value, count)) return "not a whole number: '" + value + "'";
    return refused(set_max_iterations(ws.optimisation, count));
}

// NAME, NAME:MIN:MAX or NAME:MIN:MAX:GAIN; what is left out keeps the row's default.
std::string add_variable(const std::string& value, RunRequest& request, Workspace&) {
    const std::vector<std::string> parts = split_list(value, ':');
    if (request.variables.size() >= size_t(kMaxOptVariables))
        return "at most " + std::to_string(kMaxOptVariables) + " variables";
    if ((parts.size() != 1 && parts.size() != 3 && parts.size() != 4) || value.back() == ':')
        return "expected NAME, NAME:MIN:MAX or NAME:MIN:MAX:GAIN: '" + value + "'";
    VariableRow row;
    row.name = parts[0];
    if (row.name.empty()) return "missing variable name: '" + value + "'";
    float* fields[] = {&row.min, &row.max, &row.gain};
    for (size_t k = 1; k < parts.size(); ++k)
        if (!parse_float(parts[k], *fields[k - 1])) return "not a number: '" + parts[k] + "'";
    request.variables.push_back(row);
    return "";
}

const std::array<RunOption, 24> kRunOptions = {{
    {kRun, "--memory", "-m", "NAME",
     "record the output of block NAME in the next memory: one column of the Table output, "
     "the columns in the model's block order; at least one is needed",
     nullptr,
     [](const std::string& value, RunRequest& request, Workspace&) -> std::string {
         request.memories.push_back(value);
         return "";
     }},
    {kBoth, "--method", "", "M",
     "integration method: euler, ab2, rk2, rk3, rk4, rk23 or rk4vr, in any letter case",
     [] {
         const IntegrationMethodInfo& info = method_info(Options{}.integration_method);
         return "default " + std::string(info.command_name) + ", " + std::string(info.display_name);
     },
     set_method},
    {kBoth, "--interval", "", "H", "integration step",
     [] {
         return "greater than 0, up to " + shown(kMaxSettingValue) + "; default " +
                shown(Options{}.integration_interval);
     },
     set_number<set_integration_interval>},
    {kBoth, "--final", "", "T", "time at which the run ends",
     [] { return number_limits(Options{}.final_time); }, set_number<set_final_time>},
    {kBoth, "--print", "", "P", "time between two lines of the Table output",
     [] { return number_limits(Options{}.print_interval); }, set_number<set_print_interval>},
    {kBoth, "--error", "", "E",
     "error allowed in one step where the step size follows the error: with rk23 and rk4vr, "
     "and in every model with an STE block",
     [] { return number_limits(Options{}.variable_step_error); },
     set_number<set_variable_step_error>},
    {kBoth, "--tmin", "", "T",
     "smallest step where the step size follows the error; not above --tmax",
     [] { return number_limits(Options{}.minimum_step); }, set_number<set_minimum_step>},
    {kBoth, "--tmax", "", "T", "largest step where the step size follows the error",
     [] { return number_limits(Options{}.maximum_step); }, set_number<set_maximum_step>},
    {kRun, "--points", "", "N",
     "points each memory keeps for --csv; a longer run keeps its last N points",
     [] {
         return "1 to " + std::to_string(kMaxMemorySize) + "; default " +
                std::to_string(Options{}.memory_size);
     },
     set_points},
    {kBoth, "--timer-base", "", "S", "time between the ticks of a timer with ratio 1",
     [] { return number_limits(TimerTable{}.base_step); }, set_timer_base},
    {kBoth, "--timer-ratios", "", "R1,R2,...",
     "ticks of timer 1, 2, ... counted in base steps; there are as many timers as ratios",
     [] {
         return "each 0 to " + std::to_string(kMaxTimerRatio) + "; at most " +
                std::to_string(kMaxTimers) + " timers; default " +
                std::to_string(TimerTable{}.slots[0].ratio);
     },
     set_timer_ratios},
    {kBoth, "--debug", "", "LOW,HIGH", "stop the run when a block output leaves LOW..HIGH",
     [] {
         return "each " + shown(-kMaxSettingValue) + " to " + shown(kMaxSettingValue) +
                "; default off";
     },
     set_debug},
    {kBoth, "--native", "", "",
     "run the walks as machine code made by the system's C compiler (cc), kept in the cache "
     "folder for the next run; without a compiler the run goes on as without this option",
     nullptr,
     [](const std::string&, RunRequest&, Workspace& ws) -> std::string {
         ws.options.native_walk = true;
         return "";
     }},
    {kBoth, "--native-keep", "", "", "--native, keeping the C source beside the library", nullptr,
     [](const std::string&, RunRequest&, Workspace& ws) -> std::string {
         ws.options.native_walk = true;
         ws.options.keep_native_source = true;
         return "";
     }},
    {kBoth, "--table", "", "NAME=FILE",
     "define table NAME for FNG blocks from FILE, one value per line; repeat for more tables",
     nullptr, set_table},
    {kRun, "--csv", "", "FILE", "after the run, write the memories to FILE as CSV", nullptr,
     [](const std::string& value, RunRequest& request, Workspace&) -> std::string {
         request.csv = value;
         return "";
     }},
    {kRun, "--quiet", "", "", "print no Table output; messages still go to stderr", nullptr,
     [](const std::string&, RunRequest& request, Workspace&) -> std::string {
         request.quiet = true;
         return "";
     }},
    {kOptimise, "--criterion", "", "NAME", "the block whose output at the final time is minimised",
     nullptr,
     [](const std::string& value, RunRequest&, Workspace& ws) -> std::string {
         ws.optimisation.criterion_name = value;
         return "";
     }},
    {kOptimise, "--var", "", "NAME[:MIN:MAX[:GAIN]]",
     "a PAR block whose value is chosen within MIN..MAX, its steps scaled by GAIN; repeat for "
     "more variables",
     [] {
         return "at most " + std::to_string(kMaxOptVariables) + "; default " +
                shown(VariableRow{}.min) + ":" + shown(VariableRow{}.max) + ":" +
                shown(VariableRow{}.gain);
     },
     add_variable},
    {kOptimise, "--search", "", "M",
     "search method: pattern-pt, pattern, simplex-pt, simplex or gradient; the -pt methods stop "
     "a run once the criterion exceeds the best value found",
     [] { return std::string("default pattern-pt"); }, set_search},
    {kOptimise, "--step", "", "S", "initial step size, in units of each variable's gain",
     [] { return number_limits(OptimisationData{}.step_size); }, set_search_number<set_step_size>},
    {kOptimise, "--accuracy", "", "A", "stop accuracy, in units of each variable's gain",
     [] { return number_limits(OptimisationData{}.accuracy); }, set_search_number<set_accuracy>},
    {kOptimise, "--iterations", "", "M", "the most criterion evaluations",
     [] {
         return "0 to " + std::to_string(kMaxOptIterations) + "; default " +
                std::to_string(OptimisationData{}.max_iterations);
     },
     set_iterations},
    {kOptimise, "--write-back", "", "",
     "write the optimal values into the model file (MODEL.kim is otherwise left alone)", nullptr,
     [](const std::string&, RunRequest& request, Workspace&) -> std::string {
         request.write_back = true;
         return "";
     }},
}};

int command_bit(Command command) {
    return command == Command::Run ? kRun : kOptimise;
}

const char* command_name(Command command) {
    return command == Command::Run ? "run" : "optimise";
}

const RunOption* find_option(std::string_view name, Command command) {
    for (const RunOption& option : kRunOptions)
        if ((option.commands & command_bit(command)) != 0 &&
            (name == option.name || (!option.short_name.empty() && name == option.short_name)))
            return &option;
    return nullptr;
}

// Appends the words of an option's description, then its limits kept on one line, wrapped to
// the help's width below a hanging indent.
void append_wrapped(std::string& out, const RunOption& option, size_t column) {
    constexpr size_t kWidth = 79;
    std::vector<std::string> units;
    std::istringstream words{std::string(option.what)};
    for (std::string word; words >> word;) units.push_back(word);
    if (option.limits != nullptr) units.push_back("(" + option.limits() + ")");
    size_t at = column;
    for (size_t k = 0; k < units.size(); ++k) {
        if (k > 0 && at + 1 + units[k].size() > kWidth) {
            out += '\n' + std::string(column, ' ');
            at = column;
        } else if (k > 0) {
            out += ' ';
            ++at;
        }
        out += units[k];
        at += units[k].size();
    }
    out += '\n';
}

} // namespace

std::string parse_run_arguments(const std::vector<std::string>& args, Command command,
                                RunRequest& request, Workspace& ws) {
    const std::string prefix = std::string(command_name(command)) + ": ";
    bool have_model = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (have_model) return prefix + "more than one model file";
            request.model = arg;
            have_model = true;
            continue;
        }
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const RunOption* option = find_option(name, command);
        if (option == nullptr) return "unknown option '" + name + "'";
        std::string value;
        if (option->value.empty()) {
            if (equals != std::string::npos) return "option '" + name + "' takes no value";
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return "option '" + name + "' needs a value";
        }
        if (!option->value.empty() && value.empty())
            return "option '" + name + "' needs a value, not an empty one";
        if (const std::string why = option->apply(value, request, ws); !why.empty())
            return name + ": " + why;
    }
    if (!have_model) return prefix + "missing model file";
    if (command == Command::Optimise && ws.optimisation.criterion_name.empty())
        return prefix + "missing --criterion NAME";
    if (command == Command::Optimise && request.variables.empty())
        return prefix + "missing --var NAME";
    if (ws.options.minimum_step > ws.options.maximum_step)
        return "--tmin " + shown(ws.options.minimum_step) + " is above --tmax " +
               shown(ws.options.maximum_step) + ": the smallest step cannot exceed the largest";
    return "";
}

std::string run_options_help(Command command) {
    constexpr size_t kColumn = 29; // as in the list of commands
    std::string help;
    if (command == Command::Run) {
        help = "Run options (a value may also follow an '=': --final=2):\n";
    } else {
        help = "Optimise options (also every run option but";
        for (const RunOption& option : kRunOptions)
            if (option.commands == kRun)
                help += " " +
                        std::string(option.short_name.empty() ? option.name : option.short_name) +
                        ",";
        help.back() = ')';
        help += ":\n";
    }
    for (const RunOption& option : kRunOptions) {
        if (command == Command::Run ? (option.commands & kRun) == 0 : option.commands != kOptimise)
            continue;
        std::string names = "  ";
        if (!option.short_name.empty()) names += std::string(option.short_name) + ", ";
        names += option.name;
        if (!option.value.empty()) names += " " + std::string(option.value);
        help += names;
        if (names.size() + 1 > kColumn) {
            help += '\n' + std::string(kColumn, ' ');
        } else {
            help += std::string(kColumn - names.size(), ' ');
        }
        append_wrapped(help, option, kColumn);
    }
    return help;
}

} // namespace kiv::cli
