// The options of kiv run: the table, the parser and the help text made from it.
#include "cli/run_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <utility>

#include "model/message_list.h"
#include "optim/optimisation_data.h"
#include "run_data/options.h"
#include "run_data/table_store.h"
#include "run_data/timers.h"
#include "workspace/workspace.h"

namespace kiv::cli {

namespace {

// The whole text has to be a number: "1.5x" and "" are refused. strtof still accepts leading white
// space and forms such as "inf" and "nan".
bool parse_float(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

// The parsed == value check refuses numbers outside int: where long is 64 bits, "3000000000"
// parses but narrows to a different int.
bool parse_int(const std::string& text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    value = static_cast<int>(parsed);
    return !text.empty() && end != nullptr && *end == '\0' && parsed == value;
}

// getline yields an empty item between two separators but none after a final one: "1,,2" gives 1,
// empty, 2; "1,2," gives 1, 2; "" gives no items.
std::vector<std::string> split_list(const std::string& text, char separator = ',') {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, separator);) items.push_back(item);
    return items;
}

// A number as a user would type it: 0.01, 1e30.
std::string shown(float value) {
    // %g writes 1e+30; the erase drops the plus to give 1e30, while 1e-05 is left as it is.
    std::string text = format_message("%g", double(value));
    if (const size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return text;
}

// An accepted setting gives "", the form that every Apply and Store returns on success.
std::string refused(const SettingResult& result) {
    return result.accepted ? "" : result.message;
}

// Applies a setting to the workspace after the files are read; "" when taken, else the reason.
using Apply = std::string (*)(const std::string& value, RunRequest& request, Workspace& ws);
// Stores what the command is to do in the request as the arguments are read.
using Store = std::string (*)(const std::string& value, RunRequest& request);

// Which commands take an option.
constexpr int kRun = 1;
// Bits, so one option can belong to several commands; kAll is 7.
constexpr int kOptimise = 2;
constexpr int kReport = 4;
constexpr int kRunOrReport = kRun | kReport;
constexpr int kAll = kRun | kOptimise | kReport;

// Each entry in the table sets exactly one of apply and store. A store runs while the arguments
// are parsed; an apply is only queued then, and runs in apply_run_arguments once the files are
// read.
struct RunOption {
    int commands;                // a combination of kRun, kOptimise and kReport
    std::string_view name;       // "--final"
    std::string_view short_name; // "-m"; "" when there is none
    std::string_view value;      // what the help calls the value; "" for a switch; "[=V]" optional
    std::string_view what;       // what the option does
    // Called only while the help is built, so each default shown is read from the code at that
    // moment.
    std::string (*limits)();     // range and default as the help shows them; nullptr for none
    Apply apply = nullptr;       // one of apply and store
    Store store = nullptr;
};

// The field is a template argument, so each RunRequest member gets its own function that fits the
// plain Store pointer type.
template <std::string RunRequest::*field>
std::string store_text(const std::string& value, RunRequest& request) {
    request.*field = value;
    return "";
}

// The value is ignored, since the parser refuses a value for a switch; a switch only sets its
// flag.
template <bool RunRequest::*field>
std::string store_switch(const std::string&, RunRequest& request) {
    request.*field = true;
    return "";
}

template <std::vector<std::string> RunRequest::*field>
std::string append_text(const std::string& value, RunRequest& request) {
    (request.*field).push_back(value);
    return "";
}

// NAME=FILE or NAME=VALUE, both parts present; "" when it is, else what was expected.
std::string split_named(const std::string& value, bool is_value, NamedValue& named) {
    // Only the first '=' splits: "a=b=c" gives name a and value b=c. "=x", "x" and "x=" are
    // refused; is_value only picks the word used in the message.
    const size_t equals = value.find('=');
    if (equals == 0 || equals == std::string::npos || equals + 1 == value.size())
        return std::string("expected NAME=") + (is_value ? "VALUE" : "FILE") + ": '" + value + "'";
    named = {value.substr(0, equals), value.substr(equals + 1)};
    return "";
}

template <std::vector<NamedValue> RunRequest::*field, bool is_value = false>
std::string append_named(const std::string& value, RunRequest& request) {
    NamedValue named;
    if (std::string why = split_named(value, is_value, named); !why.empty()) return why;
    (request.*field).push_back(std::move(named));
    return "";
}

// A second report option is refused, even a repeat of the same one.
template <Report report> std::string store_report(const std::string&, RunRequest& request) {
    if (request.report != Report::None) return "only one report at a time";
    request.report = report;
    return "";
}

// This only parses; the numeric range is left to the setter.
template <SettingResult (*set)(Options&, float)>
std::string set_number(const std::string& value, RunRequest&, Workspace& ws) {
    float number = 0.0f;
    if (!parse_float(value, number)) return "not a number: '" + value + "'";
    return refused(set(ws.options, number));
}

// The help form of a setting's range: number_limits(0.01f) gives "0 to MAX; default 0.01", with
// MAX being kMaxSettingValue as shown() writes it.
std::string number_limits(float fallback) {
    return "0 to " + shown(kMaxSettingValue) + "; default " + shown(fallback);
}

// The command names of the methods: "euler, ab2, ... or rk4vr".
std::string method_names() {
    std::string names;
    for (const IntegrationMethodInfo& info : kIntegrationMethods) {
        // A separator goes before every name but the first, and " or " goes before the last, which
        // is found by comparing addresses: for three methods a, b and c the result is "a, b or c".
        if (!names.empty()) names += &info == &kIntegrationMethods.back() ? " or " : ", ";
        names += info.command_name;
    }
    return names;
}

std::string set_method(const std::string& value, RunRequest&, Workspace& ws) {
    const std::optional<IntegrationMethod> method = method_by_command_name(value);
    // The message lists every method's command name through method_names.
    if (!method) return "unknown method '" + value + "' (use " + method_names() + ")";
    return refused(set_integration_method(ws.options, static_cast<int>(*method)));
}

std::string set_points(const std::string& value, RunRequest&, Workspace& ws) {
    int points = 0;
    if (!parse_int(value, points)) return "not a whole number: '" + value + "'";
    // The memory size is checked by the setting first; only then are the memories resized to it,
    // keeping their count.
    const std::string reason = refused(set_memory_size(ws.options, points));
    if (!reason.empty()) return reason;
    // A false from resize_memories is reported as an allocation failure.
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
    // The number of timers comes from the number of items and is set before any ratio is read:
    // "5,10" makes two timers with ratios 5 and 10, item k going to timer k + 1.
    const std::string reason =
        refused(set_number_of_timers(ws.options, static_cast<int>(items.size())));
    if (!reason.empty()) return reason;
    resize_timers(ws.run.timers, ws.options.number_of_timers);
    for (size_t k = 0; k < items.size(); ++k) {
        int ratio = 0;
        // A bad item ends the option with the timers already resized and the earlier ratios
        // already stored.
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
    // Exactly two numbers are needed; "1,2,3" and "1" are refused.
    if (bounds.size() != 2 || !parse_float(bounds[0], low) || !parse_float(bounds[1], high))
        return "expected LOW,HIGH: '" + value + "'";
    std::string reason = refused(set_lower_debug_value(ws.options, low));
    // The upper bound is set only when the lower one was taken.
    if (reason.empty()) reason = refused(set_upper_debug_value(ws.options, high));
    ws.options.debug = true;
    return reason;
}

std::string set_table(const std::string& value, RunRequest&, Workspace& ws) {
    NamedValue table;
    if (std::string why = split_named(value, false, table); !why.empty()) return why;
    std::string message;
    // The table is loaded into the workspace as soon as the option is applied, and the loader's
    // message is given as the reason.
    if (load_table_file(ws.tables, table.name, table.value, message) != Status::Ok) return message;
    return "";
}

std::string store_continue(const std::string& value, RunRequest& request) {
    float end = 0.0f;
    if (!parse_float(value, end)) return "not a number: '" + value + "'";
    // Each --continue adds one end time, in command-line order.
    request.continues.push_back(end);
    return "";
}

// When the optional value is left out, the name is stored empty; save_data_model alone records
// that a save was asked for.
std::string store_data_model(const std::string& value, RunRequest& request) {
    request.save_data_model = true;
    request.data_model_file = value;
    return "";
}

// The command names of the search methods, in the order of their codes.
constexpr std::array<std::string_view, kOptMethodCount> kSearchNames = {
    "pattern-pt", "pattern", "simplex-pt", "simplex", "gradient"};

// A name's index in kSearchNames is the method code handed to set_method, so "simplex" is code 3.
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
std::string add_variable(const std::string& value, RunRequest& request) {
    const std::vector<std::string> parts = split_list(value, ':');
    // The count is checked before the value is parsed, so the first option past kMaxOptVariables
    // is refused whatever its form.
    if (request.variables.size() >= size_t(kMaxOptVariables))
        return "at most " + std::to_string(kMaxOptVariables) + " variables";
    // split_list drops a final empty item, so "a:1:2:" would split into three parts and pass; the
    // check of the last character refuses it. The value is never empty here, because the parser
    // refuses empty values first.
    if ((parts.size() != 1 && parts.size() != 3 && parts.size() != 4) || value.back() == ':')
        return "expected NAME, NAME:MIN:MAX or NAME:MIN:MAX:GAIN: '" + value + "'";
    VariableRow row;
    row.name = parts[0];
    if (row.name.empty()) return "missing variable name: '" + value + "'";
    // Parts 1, 2 and 3 go to min, max and gain; a part left out keeps VariableRow's default.
    float* fields[] = {&row.min, &row.max, &row.gain};
    for (size_t k = 1; k < parts.size(); ++k)
        if (!parse_float(parts[k], *fields[k - 1])) return "not a number: '" + parts[k] + "'";
    request.variables.push_back(row);
    return "";
}

// The order matters three ways: the help lists the options in it, find_option takes the first
// match, and the queued applies refer to options by their index in it.
const auto kRunOptions = std::to_array<RunOption>({
    {kRunOrReport, "--memory", "-m", "NAME",
     "record the output of block NAME in the next memory: one column of the Table output, "
     "the columns in the model's block order; at least one is needed unless the data model "
     "assigns memories",
     nullptr, nullptr, append_text<&RunRequest::memories>},
    {kAll, "--method", "", "M",
     "integration method: euler, ab2, rk2, rk3, rk4, rk23 or rk4vr, in any letter case",
     [] {
         // The limits are built from a default-constructed Options, so the help follows the
         // defaults.
         const IntegrationMethodInfo& info = method_info(Options{}.integration_method);
         return "default " + std::string(info.command_name) + ", " + std::string(info.display_name);
     },
     set_method},
    {kAll, "--interval", "", "H", "integration step",
     [] {
         return "greater than 0, up to " + shown(kMaxSettingValue) + "; default " +
                shown(Options{}.integration_interval);
     },
     set_number<set_integration_interval>},
    {kAll, "--final", "", "T", "time at which the run ends",
     [] { return number_limits(Options{}.final_time); }, set_number<set_final_time>},
    {kAll, "--print", "", "P", "time between two lines of the Table output",
     [] { return number_limits(Options{}.print_interval); }, set_number<set_print_interval>},
    {kAll, "--error", "", "E",
     "error allowed in one step where the step size follows the error: with rk23 and rk4vr, "
     "and in every model with an STE block",
     [] { return number_limits(Options{}.variable_step_error); },
     set_number<set_variable_step_error>},
    {kAll, "--tmin", "", "T",
     "smallest step where the step size follows the error; not above --tmax",
     [] { return number_limits(Options{}.minimum_step); }, set_number<set_minimum_step>},
    {kAll, "--tmax", "", "T", "largest step where the step size follows the error",
     [] { return number_limits(Options{}.maximum_step); }, set_number<set_maximum_step>},
    {kRunOrReport, "--points", "", "N",
     "points each memory keeps for --csv; a longer run keeps its last N points",
     [] {
         return "1 to " + std::to_string(kMaxMemorySize) + "; default " +
                std::to_string(Options{}.memory_size);
     },
     set_points},
    {kAll, "--timer-base", "", "S", "time between the ticks of a timer with ratio 1",
     [] { return number_limits(TimerTable{}.base_step); }, set_timer_base},
    {kAll, "--timer-ratios", "", "R1,R2,...",
     "ticks of timer 1, 2, ... counted in base steps; there are as many timers as ratios",
     [] {
         return "each 0 to " + std::to_string(kMaxTimerRatio) + "; at most " +
                std::to_string(kMaxTimers) + " timers; default " +
                std::to_string(TimerTable{}.slots[0].ratio);
     },
     set_timer_ratios},
    {kAll, "--debug", "", "LOW,HIGH", "stop the run when a block output leaves LOW..HIGH",
     [] {
         return "each " + shown(-kMaxSettingValue) + " to " + shown(kMaxSettingValue) +
                "; default off";
     },
     set_debug},
    {kAll, "--native", "", "",
     "run the walks as machine code made by the system's C compiler (cc), kept in the cache "
     "folder for the next run; without a compiler the run goes on as without this option",
     nullptr,
     [](const std::string&, RunRequest&, Workspace& ws) -> std::string {
         // An apply rather than a store, so the flag is set on the workspace after the files are
         // read.
         ws.options.native_walk = true;
         return "";
     }},
    {kAll, "--native-keep", "", "", "--native, keeping the C source beside the library", nullptr,
     [](const std::string&, RunRequest&, Workspace& ws) -> std::string {
         ws.options.native_walk = true;
         ws.options.keep_native_source = true;
         return "";
     }},
    {kAll, "--table", "", "NAME=FILE",
     "define table NAME for FNG blocks from FILE, one value per line; repeat for more tables",
     nullptr, set_table},
    {kRun, "--csv", "", "FILE", "after the run, write the memories to FILE as CSV", nullptr,
     nullptr, store_text<&RunRequest::csv>},
    {kRun, "--quiet", "", "", "print no Table output; messages still go to stderr", nullptr,
     nullptr, store_switch<&RunRequest::quiet>},
    {kRunOrReport, "--defaults", "", "FILE",
     "read the settings from the defaults file FILE before anything else", nullptr, nullptr,
     store_text<&RunRequest::defaults>},
    {kRunOrReport, "--no-data-model", "", "",
     "compile the model without reading MODEL.MOD, the data model saved beside it", nullptr,
     nullptr, store_switch<&RunRequest::no_data_model>},
    {kRunOrReport, "--load-table", "", "NAME=FILE",
     "read the table file FILE into table NAME, which keeps its size; repeat for more tables",
     nullptr, nullptr, append_named<&RunRequest::load_tables>},
    {kRunOrReport, "--parameters", "", "FILE",
     "read block parameters from the parameter file FILE (the model file is not changed)",
     nullptr, nullptr, store_text<&RunRequest::parameters>},
    {kRunOrReport, "--set", "", "NAME=VALUE",
     "give PAR block NAME the value VALUE, as a line of a parameter file would; repeat for more "
     "blocks",
     nullptr, nullptr, append_named<&RunRequest::sets, true>},
    {kRunOrReport, "--initial-conditions", "", "FILE",
     "read initial conditions from the initial-condition file FILE", nullptr, nullptr,
     store_text<&RunRequest::initial_conditions>},
    {kRunOrReport, "--load-memories", "", "FILE",
     "read the columns of the memory file FILE into the memories: column 1 into memory 1 and "
     "so on, or as --pair says",
     nullptr, nullptr, store_text<&RunRequest::load_memories>},
    {kRunOrReport, "--pair", "", "COLUMN:MEMORY",
     "with --load-memories: read the column with heading (or number) COLUMN into memory number "
     "MEMORY; repeat for more pairs",
     nullptr, nullptr, append_text<&RunRequest::pairs>},
    {kRun, "--run-to-file", "", "FILE",
     "run to file: write the outputs of the --rf-variable blocks to FILE whenever the "
     "--rf-trigger block's output is above 0",
     nullptr, nullptr, store_text<&RunRequest::run_to_file>},
    {kRun, "--rf-trigger", "", "NAME", "the trigger block of --run-to-file", nullptr, nullptr,
     store_text<&RunRequest::rf_trigger>},
    {kRun, "--rf-variable", "", "NAME",
     "a block whose output --run-to-file writes; repeat for more blocks, in column order",
     nullptr, nullptr, append_text<&RunRequest::rf_variables>},
    {kRunOrReport, "--endless", "", "",
     "run until Ctrl-C or a STOP block, extending the run by the final time each time it is "
     "reached",
     nullptr, nullptr, store_switch<&RunRequest::endless>},
    {kRunOrReport, "--continue", "", "T",
     "after the run, continue it to time T; repeat to continue further", nullptr, nullptr,
     store_continue},
    {kRunOrReport, "--define-initial-condition", "", "",
     "after the run, make the reached state the initial condition in the model file", nullptr,
     nullptr, store_switch<&RunRequest::define_initial_condition>},
    {kRunOrReport, "--save-data-model", "", "[=FILE]",
     "after the run, save the settings, the compiled model and the memories to FILE (default "
     "MODEL.MOD beside the model)",
     nullptr, nullptr, store_data_model},
    {kRunOrReport, "--save-defaults", "", "FILE", "after the run, save the settings to FILE",
     nullptr, nullptr, store_text<&RunRequest::save_defaults>},
    {kRunOrReport, "--save-parameters", "", "FILE",
     "after the run, save the block parameters to FILE", nullptr, nullptr,
     store_text<&RunRequest::save_parameters>},
    {kRunOrReport, "--save-initial-conditions", "", "FILE",
     "after the run, save the initial conditions to FILE", nullptr, nullptr,
     store_text<&RunRequest::save_initial_conditions>},
    {kRunOrReport, "--save-memories", "", "FILE",
     "after the run, save the memories to FILE as a memory file", nullptr, nullptr,
     store_text<&RunRequest::save_memories>},
    {kRunOrReport, "--save-table", "", "NAME=FILE",
     "after the run, save table NAME to FILE; repeat for more tables", nullptr, nullptr,
     append_named<&RunRequest::save_tables>},
    {kReport, "--settings", "", "", "report the settings (the default report)", nullptr, nullptr,
     store_report<Report::Settings>},
    {kReport, "--block-outputs", "", "",
     "report every block's output, inputs and parameters after the run", nullptr, nullptr,
     store_report<Report::BlockOutputs>},
    {kReport, "--capacities", "", "", "report the capacities and the memory status", nullptr,
     nullptr, store_report<Report::Capacities>},
    {kOptimise, "--criterion", "", "NAME", "the block whose output at the final time is minimised",
     nullptr,
     [](const std::string& value, RunRequest&, Workspace& ws) -> std::string {
         // The criterion goes straight into the workspace's optimisation data; apply_run_arguments
         // refuses the command when it stays empty.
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
     nullptr, add_variable},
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
     nullptr, store_switch<&RunRequest::write_back>},
});

// Each command's bit in the option table and its name, in the order of Command.
constexpr std::array<std::pair<int, const char*>, 3> kCommands = {
    {{kRun, "run"}, {kOptimise, "optimise"}, {kReport, "report"}}};

// kCommands is indexed by the Command value, so its order has to follow that enumeration.
int command_bit(Command command) {
    return kCommands[size_t(command)].first;
}

const char* command_name(Command command) {
    return kCommands[size_t(command)].second;
}

// Options of other commands are not found at all, so kiv optimise m.kim --csv out.csv is reported
// as an unknown option, not a misplaced one.
const RunOption* find_option(std::string_view name, Command command) {
    for (const RunOption& option : kRunOptions)
        if ((option.commands & command_bit(command)) != 0 &&
            (name == option.name || (!option.short_name.empty() && name == option.short_name)))
            return &option;
    return nullptr;
}

// Appends the words of an option's description, then its limits kept on one line, wrapped to
// the help's width below a hanging indent.
void append_wrapped(std::string& out, const std::vector<std::string>& units, size_t column) {
    constexpr size_t kWidth = 79;
    size_t at = column;
    // Greedy wrapping: the caller has already written up to column; a unit stays on the current
    // line while it fits within 79, and a unit longer than the space still gets a line of its own.
    // At 75, a four-letter unit needs 75 + 1 + 4 = 80, so it starts a new line.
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

void append_wrapped(std::string& out, const RunOption& option, size_t column) {
    std::vector<std::string> units;
    std::istringstream words{std::string(option.what)};
    for (std::string word; words >> word;) units.push_back(word);
    // The limits form one unit, so they are never broken across lines.
    if (option.limits != nullptr) units.push_back("(" + option.limits() + ")");
    append_wrapped(out, units, column);
}

} // namespace

std::string parse_run_arguments(const std::vector<std::string>& args, Command command,
                                RunRequest& request) {
    // Only the model-file messages carry this prefix, as in "run: missing model file".
    const std::string prefix = std::string(command_name(command)) + ": ";
    bool have_model = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything shorter than two characters, or not starting with '-', is the model file, so a
        // lone "-" is taken as a model file name.
        if (arg.size() < 2 || arg[0] != '-') {
            if (have_model) return prefix + "more than one model file";
            request.model = arg;
            have_model = true;
            continue;
        }
        // Only long options split at '='; -m=x is looked up whole and is unknown.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const RunOption* option = find_option(name, command);
        if (option == nullptr) return "unknown option '" + name + "'";
        // An optional value, such as the [=FILE] of --save-data-model, can be given only after
        // '=': in --save-data-model out.MOD, out.MOD is taken as a model file.
        const bool optional = option->value.starts_with('[');
        std::string value;
        if (option->value.empty()) {
            if (equals != std::string::npos) return "option '" + name + "' takes no value";
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (!optional && i + 1 < args.size()) {
            // The next argument is taken as the value even when it starts with '-': --final -1
            // passes -1 on to the setter.
            value = args[++i];
        } else if (!optional) {
            return "option '" + name + "' needs a value";
        }
        // Refuses --final= and --final "", and --save-data-model= with nothing after it, but lets
        // a bare --save-data-model through with an empty value.
        if (!option->value.empty() && value.empty() && (!optional || equals != std::string::npos))
            return "option '" + name + "' needs a value, not an empty one";
        if (option->store != nullptr) {
            // A store's refusal is prefixed with the option name: "--var: missing variable name:
            // ':1:2'".
            if (const std::string why = option->store(value, request); !why.empty())
                return name + ": " + why;
        } else {
            // The index is the option's position in kRunOptions; the values are applied later, in
            // the order given.
            request.given.emplace_back(static_cast<int>(option - kRunOptions.data()), value);
        }
    }
    // These checks run only after every argument is read, so the order of the options does not
    // matter to them.
    if (!have_model) return prefix + "missing model file";
    if (command == Command::Optimise && request.variables.empty())
        return prefix + "missing --var NAME";
    // Refused when the trigger or a variable is given without --run-to-file, or when --run-to-file
    // is given with neither.
    if (request.run_to_file.empty() != (request.rf_trigger.empty() && request.rf_variables.empty()))
        return request.run_to_file.empty()
                   ? "--rf-trigger and --rf-variable need --run-to-file FILE"
                   : "--run-to-file needs --rf-trigger NAME and at least one --rf-variable NAME";
    if (!request.pairs.empty() && request.load_memories.empty())
        return "--pair needs --load-memories FILE";
    return "";
}

std::string apply_run_arguments(RunRequest& request, Command command, Workspace& ws) {
    // Applied in command-line order, so a later repeat wins: --final 5 --final 7 ends at 7. The
    // first refusal stops the rest.
    for (const auto& [index, value] : request.given) {
        const RunOption& option = kRunOptions[size_t(index)];
        // An apply's refusal names the option, as in "--final: not a number: 'x'".
        if (const std::string why = option.apply(value, request, ws); !why.empty())
            return std::string(option.name) + ": " + why;
    }
    // The criterion is checked here, after the applies, because --criterion is itself an apply.
    if (command == Command::Optimise && ws.optimisation.criterion_name.empty())
        return std::string(command_name(command)) + ": missing --criterion NAME";
    // Compared only after every option is applied, so --tmax 1 --tmin 2 is refused in either
    // order, while a --tmin given alone is checked against the maximum already set.
    if (ws.options.minimum_step > ws.options.maximum_step)
        return "--tmin " + shown(ws.options.minimum_step) + " is above --tmax " +
               shown(ws.options.maximum_step) + ": the smallest step cannot exceed the largest";
    return "";
}

std::string run_options_help(Command command) {
    constexpr size_t kColumn = 29; // as in the list of commands
    std::string help;
    const int bit = command_bit(command);
    // Only the run heading mentions the '=' form, though it holds for every command.
    if (command == Command::Run) {
        help = "Run options (a value may also follow an '=': --final=2):\n";
    } else {
        // Optimise and report name the run options they share in a header instead of repeating
        // them, using each option's short name where it has one.
        std::vector<std::string> units = {command == Command::Optimise ? "Optimise" : "Report",
                                          "options",
                                          "(also",
                                          "the",
                                          "run",
                                          "options"};
        for (const RunOption& option : kRunOptions)
            if ((option.commands & kRun) != 0 && (option.commands & bit) != 0)
                units.push_back(
                    std::string(option.short_name.empty() ? option.name : option.short_name) + ",");
        // The last name's comma becomes ')' and a ':' is added, so the optimise header ends
        // "--table):" and the report header ends "--save-table):".
        units.back().back() = ')';
        units.back() += ':';
        append_wrapped(help, units, 0);
    }
    for (const RunOption& option : kRunOptions) {
        // Run lists every option that includes it; the other commands list only their own options
        // that run lacks, because the shared ones are named in the header.
        const bool shown_here = command == Command::Run
                                    ? (option.commands & kRun) != 0
                                    : (option.commands & bit) != 0 && (option.commands & kRun) == 0;
        if (!shown_here) continue;
        // The short name comes first when there is one: "  -m, --memory NAME".
        std::string names = "  ";
        if (!option.short_name.empty()) names += std::string(option.short_name) + ", ";
        names += option.name;
        // An optional value is joined without a space: "--save-data-model[=FILE]".
        if (!option.value.empty())
            names += (option.value.starts_with('[') ? "" : " ") + std::string(option.value);
        help += names;
        // The + 1 keeps at least one space before the description: "  --define-initial-condition"
        // is 28 characters and gets one space, while "  --save-initial-conditions FILE", at 32,
        // moves its description to the next line at column 29.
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
