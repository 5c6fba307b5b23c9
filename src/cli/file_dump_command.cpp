// kiv dump: what a defaults file or a Data_model file holds, as readable text on stdout.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "documents/data_model_file.h"
#include "documents/data_model_layout.h"
#include "files/binary_io.h"

namespace kiv::cli {

namespace {

const char* on_off(bool on) {
    return on ? "on" : "off";
}

std::string quoted(const std::string& text) {
    return "\"" + escape_controls(text) + "\"";
}

// Indexed by the numeric value of output_mode, so the order has to follow that enumeration's.
constexpr const char* kOutputModes[] = {"Table", "X vs Time", "X vs Y"};
// Likewise indexed by the numeric value of playback_delay.
constexpr const char* kPlaybackDelays[] = {"Recorded delay", "No delay", "Specified delay"};

// A file without the model section's marker is a defaults file.
int file_option(const std::string& path) {
    // The whole file is read and searched for the marker byte sequence. The read's outcome is not
    // checked here: an empty buffer finds no marker, so the file is taken as a defaults file and
    // read_data_model_image has the final word.
    std::vector<std::uint8_t> data;
    read_binary_file(path, data);
    const auto& marker = data_model_layout::kSectionMarker;
    return std::search(data.begin(), data.end(), marker.begin(), marker.end()) == data.end()
               ? kFileSettings
               : kFileDataModelContents;
}

void print_settings(const DataModelImage& image) {
    const Options& o = image.options;
    std::printf("final time: %g\n", double(o.final_time));
    std::printf("integration interval: %g\n", double(o.integration_interval));
    std::printf("current step size: %g\n", double(image.current_step));
    std::printf("print interval: %g\n", double(o.print_interval));
    // display_name is turned into a std::string so that %s gets a null-terminated string.
    std::printf("integration method: %s\n",
                std::string(method_info(o.integration_method).display_name).c_str());
    std::printf("variable step: error %g, Tmin %g, Tmax %g\n", double(o.variable_step_error),
                double(o.minimum_step), double(o.maximum_step));
    std::printf("automatic ALS/ALB insertion: %s, accuracy %g, step size %g\n",
                on_off(o.auto_insert_als), double(o.global_als_accuracy),
                double(o.global_als_step));
    std::printf("full compiler optimization: %s\n", on_off(o.full_optimization));
    std::printf("automatic compilation: %s\n", on_off(o.auto_compile));
    std::printf("display: markers %s, numerical values %s, grid %s, automatic scaling %s, "
                "erase before draw %s, black/white print %s, thick lines %s, figure flags %d %d\n",
                on_off(o.markers), on_off(o.numerical_values), on_off(o.grid),
                on_off(o.auto_scaling), on_off(o.erase_before_draw), on_off(o.black_white_print),
                on_off(o.thick_lines), int(o.figure_flag_a), int(o.figure_flag_b));
    std::printf("output mode: %s\n", kOutputModes[int(o.output_mode)]);
    std::printf("debug: %s, bounds %g .. %g\n", on_off(o.debug), double(o.lower_debug_value),
                double(o.upper_debug_value));
    std::printf("macro playback: %s, delay %d ms\n", kPlaybackDelays[int(o.playback_delay)],
                o.macro_delay);
    std::printf("automatic backup: %s\n", on_off(o.auto_backup));
    std::printf("syntax coloring: %s\n", on_off(o.syntax_coloring));
    std::printf("timers: %d, base step %g\n", image.timers.count(), double(image.timers.base_step));
    // Timers are numbered from 1 in the listing, while their slots count from 0.
    for (int k = 0; k < image.timers.count(); ++k)
        std::printf("  timer %d: ratio %d\n", k + 1, image.timers.slots[size_t(k)].ratio);
}

void print_memories(const DataModelImage& image) {
    std::printf("memories: %zu\n", image.memories.size());
    for (size_t k = 0; k < image.memories.size(); ++k) {
        const MemoryRecord& m = image.memories[k];
        // stored_point_count is consulted only for a memory that holds values; an empty one shows
        // 0 points.
        const int points = m.values.empty() ? 0 : stored_point_count(m);
        std::printf("  memory %zu: assigned %s, stored %s, %d points, window %d, scale %g .. %g, "
                    "colour %d,%d,%d, line style %d\n",
                    k + 1, quoted(m.assigned_name).c_str(), quoted(m.stored_name).c_str(), points,
                    m.window, double(m.minimum), double(m.maximum), m.colour.red, m.colour.green,
                    m.colour.blue, m.line_style);
    }
}

void print_optimisation(const DataModelImage& image) {
    const OptimisationData& data = image.optimisation;
    // Trailing spaces of the method name are cut, so "simplex   " becomes "simplex". A name made
    // only of spaces gives npos + 1 = 0 and is emptied.
    std::string method(method_name(data.method));
    method.erase(method.find_last_not_of(' ') + 1);
    std::printf("optimisation: %s, step size %g, maximum iterations %d, accuracy %g\n",
                method.c_str(), double(data.step_size), data.max_iterations, double(data.accuracy));
    // The criterion is shown only for a Data_model file.
    if (image.option != kFileSettings)
        std::printf("  criterion: %s\n", quoted(data.criterion_name).c_str());
    for (size_t k = 0; k < image.variables.size(); ++k) {
        const OptVariable& v = image.variables[k];
        // Unnamed rows are skipped, but the number printed stays the row's position, so gaps show:
        // if only rows 1 and 3 are named, variables 1 and 3 are printed.
        if (v.name.empty()) continue;
        std::printf("  variable %zu: %s, %g .. %g, gain %g\n", k + 1, quoted(v.name).c_str(),
                    double(v.min), double(v.max), double(v.gain));
    }
}

void print_model(const DataModelImage& image) {
    const Model& model = image.model;
    std::printf("Text_model checksum: %d\n", image.checksum);
    std::printf("blocks: %d (%d evaluated, %d constant, %d continuous, %d states)\n",
                model.block_count(), model.evaluated_count, model.constant_count,
                model.continuous_count, model.state_count());
    // One line per block: its index counted from 0, its name and the keyword of its type.
    for (int b = 0; b < model.block_count(); ++b)
        std::printf("  %d %s %s\n", b, escape_controls(model.names[size_t(b)].name).c_str(),
                    std::string(block_type_info(model.blocks[size_t(b)].type).keyword).c_str());
    std::printf("superblock instances: %zu\n", model.super_names.size());
    // One count covers both kinds; the lines that follow list the one-dimensional tables first,
    // with their value count, then the two-dimensional ones with their nx x ny size.
    std::printf("tables: %d\n", image.tables.count1() + image.tables.count2());
    for (const Table1& t : image.tables.one)
        std::printf("  %s: %d values\n", quoted(t.name).c_str(), t.points());
    for (const Table2& t : image.tables.two)
        std::printf("  %s: %d x %d values\n", quoted(t.name).c_str(), t.nx, t.ny);
    const RunFileSetup& rf = image.run_file;
    std::printf("run to file: %s, file %s, trigger %s\n", rf.defined ? "defined" : "not defined",
                quoted(rf.file_name).c_str(), quoted(rf.trigger_name).c_str());
    for (size_t k = 0; k < rf.variables.size(); ++k)
        std::printf("  variable %zu: %s\n", k + 1, quoted(rf.variables[k].name).c_str());
    std::printf("title: %s\n", quoted(image.options.figure_title).c_str());
    // The point count is printed only when the file carried memory contents.
    if (image.contents)
        std::printf("memory contents: %d points per memory\n", image.points);
    else
        std::printf("memory contents: none\n");
}

} // namespace

// The kind of file is decided by its contents, not by its extension. The same option is handed to
// the reader, so both agree on what kind of file it is.
int dump_file_command(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage_error(args.empty() ? "dump: missing file" : "dump: too many arguments");
    const std::string& path = args[0];
    const int option = file_option(path);
    DataModelImage image;
    std::string message;
    const int result = read_data_model_image(path, option, 0, image, message);
    // Only the two failure results end the command; any other result goes on to print the image.
    if (result == kReadFailed || result == kReadOldVersionFailed) {
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // The message may end in line ends of its own; they are cut so that exactly one newline
        // follows it.
        std::fprintf(stderr, "kiv: %s\n", escape_controls(message).c_str());
        return kExitErrors;
    }
    // The first line is the layout's version constant, not a value taken from the file.
    std::printf("%s\n", std::string(data_model_layout::kVersion).c_str());
    std::printf("%s\n", option == kFileSettings ? "defaults file: settings"
                                                : "Data_model file: settings and Data_model");
    print_settings(image);
    print_memories(image);
    print_optimisation(image);
    // Blocks, tables, run-to-file data and the title are printed only for a Data_model file, so a
    // defaults file stops after the optimisation data.
    if (option != kFileSettings) print_model(image);
    return kExitOk;
}

} // namespace kiv::cli
