// The settings report.
#include <array>
#include <string_view>

#include "documents/reports.h"
#include "files/format_value.h"
#include "model/message_list.h"
#include "workspace/workspace.h"

namespace kiv {

namespace {

// Line styles by index; the dots are the middle dot of the Latin-1 code page.
constexpr std::array<std::string_view, kLineStyleCount> kLineStyleNames = {
    "_______", "- - - -", "\xB7\xB7\xB7\xB7\xB7\xB7\xB7", "-\xB7-\xB7-\xB7-",
    "-\xB7\xB7-\xB7\xB7-"};

// format_value's text without the blanks that align it.
std::string bare_value(float value, int width) {
    // format_value pads its text to width with leading blanks; this strips them, and a text of
    // blanks only gives an empty string instead of calling substr with npos.
    const std::string text = format_value(value, width);
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Callers print this again through %-10.10s, so the value ends up left-aligned in a 10-character
// column.
std::string text10(float value) {
    return bare_value(value, 10);
}

// The first section of the report: the method's display name, then the step and time settings,
// each printed as a double through %g.
void integration_data(const Options& options, std::string& out) {
    out += "Integration Data\n";
    out += "================\n";
    out +=
        format_message("Integration method: %s\n",
                       std::string(method_info(options.integration_method).display_name).c_str());
    out += format_message("Integration interval: %g\n", double(options.integration_interval));
    out += format_message("Final time: %g\n", double(options.final_time));
    out += format_message("Print interval: %g\n", double(options.print_interval));
    out += format_message("Var. step size method Error: %g\n", double(options.variable_step_error));
    out += format_message("Var. step size method Tmin: %g\n", double(options.minimum_step));
    out += format_message("Var. step size method Tmax: %g\n", double(options.maximum_step));
}

// Timers are numbered from 1 in the report, while their slots start at 0: timer 1 reads slots[0].
// The actual time is timer_period for that timer, stripped and cut to 12 characters.
void timers_data(const TimerTable& timers, std::string& out) {
    out += "\n\nTimers Data\n";
    out += "===========\n";
    out += format_message("Base timer stepsize (secs): %g\n", double(timers.base_step));
    for (int nr = 1; nr <= timers.count(); ++nr) {
        out += format_message("Timer %2d ratio: %-7d  Actual time: %-12.12s\n", nr,
                              timers.slots[size_t(nr - 1)].ratio,
                              bare_value(timer_period(timers, nr), 12).c_str());
    }
}

// In XvsY mode the header gains an XY column, the Sel flag comes from legend_xy instead of
// legend_time, and XY is marked only for a memory with an xy role. Memories and windows are
// printed counting from 1.
void output_data(const Workspace& ws, std::string& out) {
    const bool xy = ws.options.output_mode == OutputMode::XvsY;
    out += "\n\nOutput Data\n";
    out += "===========\n";
    out += xy ? "Mem Win Sel XY  Assigned    Stored      Min         Max         Style\n"
              : "Mem Win Sel     Assigned    Stored      Min         Max         Style\n";
    out += "-----------------------------------------------------------------------\n";
    for (int m = 0; m < ws.memories.count(); ++m) {
        const MemoryRecord& memory = ws.memories.records[size_t(m)];
        const bool selected = xy ? memory.legend_xy : memory.legend_time;
        const bool paired = xy && memory.xy_role != XyRole::None;
        // A line_style outside 0 to kLineStyleCount-1 prints an empty Style field instead of
        // indexing past the table.
        const std::string_view style = memory.line_style >= 0 && memory.line_style < kLineStyleCount
                                           ? kLineStyleNames[size_t(memory.line_style)]
                                           : std::string_view();
        out += format_message("%2d  %2d   %c   %c  %-10.10s  %-10.10s  %-10.10s  %-10.10s  %5s\n",
                              m + 1, memory.window + 1, selected ? 'Y' : ' ', paired ? 'Y' : ' ',
                              memory.assigned_name.c_str(), memory.stored_name.c_str(),
                              text10(memory.minimum).c_str(), text10(memory.maximum).c_str(),
                              std::string(style).c_str());
    }
}

// The names are looked up again first and the unknown ones emptied, so this changes the workspace.
// The section is left out when run_file_blocks is empty, and variables are numbered by slot, so
// known slots 1 and 3 print as 1 and 3.
void run_file_data(Workspace& ws, std::string& out) {
    RunFileSetup& setup = ws.run_file;
    look_up_run_file_blocks(setup, ws.model, UnknownRunFileName::Empty);
    if (run_file_blocks(setup).empty()) return;
    out += "\n\nRF blocks Data\n";
    out += "==============\n";
    out += format_message("RF trig variable: %s\n", setup.trigger_name.c_str());
    for (size_t i = 0; i < setup.variables.size(); ++i) {
        if (setup.variables[i].index < 0) continue;
        out += format_message("RF variable %2d: %s\n", int(i + 1), setup.variables[i].name.c_str());
    }
}

void optimisation_data(const Workspace& ws, std::string& out) {
    const OptimisationData& data = ws.optimisation;
    out += "\n\nOptimization Data\n";
    out += "=================\n";
    out += format_message("Criterion: %s\n", data.criterion_name.c_str());
    out += format_message("Initial step size: %-10.10s\n", text10(data.step_size).c_str());
    out += format_message("Stop accuracy: %-10.10s\n", text10(data.accuracy).c_str());
    out += format_message("Maximum number of iterations: %d\n", data.max_iterations);
    out +=
        format_message("Optimization method: %s\n", std::string(method_name(data.method)).c_str());
    // The variable table's heading is written only before the first variable that qualifies; when
    // none does, the section ends after the method line.
    bool first = true;
    for (const OptVariable& variable : data.variables) {
        // A name that finds no block gives -1, and qualifies_as_variable decides for that index as
        // well.
        if (!qualifies_as_variable(ws.model, find_block_exact(ws.model, variable.name))) continue;
        if (first) {
            out += "\nVariable      Min         Max         Gain\n";
            out += "------------------------------------------\n";
            first = false;
        }
        out += format_message("%-12.12s  %-10.10s  %-10.10s  %-10.10s\n", variable.name.c_str(),
                              text10(variable.min).c_str(), text10(variable.max).c_str(),
                              text10(variable.gain).c_str());
    }
}

// With no tables of either kind the section is left out. 1-dimensional tables print only their
// point count, 2-dimensional ones nx and ny.
void table_definitions(const TableStore& tables, std::string& out) {
    if (tables.count1() == 0 && tables.count2() == 0) return;
    out += "\n\nTable definitions\n";
    out += "=================\n";
    out += "Table name    Size X    Size Y\n";
    out += "------------------------------\n";
    for (const Table1& table : tables.one)
        out += format_message("%-12.12s  %d\n", table.name.c_str(), table.points());
    for (const Table2& table : tables.two)
        out += format_message("%-12.12s  %-8d  %-8d\n", table.name.c_str(), table.nx, table.ny);
}

} // namespace

// Sections come in a fixed order; the title line appears only when a figure title is set. The
// Workspace is not const because run_file_data empties unknown run-file names.
std::string settings_report(Workspace& ws) {
    std::string out;
    if (!ws.options.figure_title.empty())
        out += format_message("Simulation title: %s\n\n", ws.options.figure_title.c_str());
    integration_data(ws.options, out);
    timers_data(ws.run.timers, out);
    output_data(ws, out);
    run_file_data(ws, out);
    optimisation_data(ws, out);
    table_definitions(ws.tables, out);
    return out;
}

} // namespace kiv
