// The steps of kiv run and kiv report.
#include "cli/run_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/commands.h"
#include "cli/text_file.h"
#include "documents/data_model_file.h"
#include "documents/define_initial_condition.h"
#include "documents/initial_condition_file.h"
#include "documents/memory_file.h"
#include "documents/parameter_file.h"
#include "documents/run_to_file.h"
#include "documents/table_file.h"
#include "documents/text_checksum.h"
#include "engine/run_driver.h"
#include "model/compiler.h"
#include "results/csv.h"
#include "run_data/run_state.h"

namespace kiv::cli {

namespace {

// "kiv: TEXT" on stderr for each line of a message; returns kExitErrors.
int fail(const std::string& text) {
    // Prints one "kiv:" line per line of the text, after escape_controls. Two line breaks in a row
    // or a break at the end give an empty piece, which prints nothing, so "a\n\nb" gives two lines
    // and "a\n" gives one.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start)
            std::fprintf(stderr, "kiv: %s\n",
                         escape_controls(text.substr(start, end - start)).c_str());
        // Steps past the line break. When the last piece had no break, end is the text's size,
        // start passes it and the loop ends.
        start = end + 1;
    }
    return kExitErrors;
}

// Accepts only when strtol used the whole text and the long survives narrowing to int. "12" gives
// 12, "12x" fails on the leftover 'x', and a value beyond int's range fails because parsed no
// longer equals value. Leading blanks and a '+' pass, as strtol allows.
bool parse_number(const std::string& text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    value = static_cast<int>(parsed);
    // Without the empty check, "" would pass: end points at the text's own terminator, and value
    // would be 0.
    return !text.empty() && *end == '\0' && parsed == value;
}

} // namespace

// Holds a reference to the request, so the request must outlive the session; apply_run_arguments
// writes into it during prepare.
RunSession::RunSession(RunRequest& request, Command command)
    : request_(request), command_(command) {}

// stored_ keeps the text as it is on disk and text_ the working copy. define_initial_condition
// edits text_, and finish hands both to save_model_text. model_folder is the model's directory,
// passed on to compile_model.
int RunSession::read_model() {
    std::string problem;
    const std::optional<std::string> stored = read_stored_file(request_.model, problem);
    if (!stored) return usage_error("cannot read '" + request_.model + "': " + problem);
    stored_ = *stored;
    text_ = stored_;
    ws_.model_folder = std::filesystem::path(request_.model).parent_path().string();
    return kExitOk;
}

std::string RunSession::data_model_path() const {
    // "dir/model.txt" gives "dir/model.MOD"; a name without an extension gets ".MOD" added.
    return std::filesystem::path(request_.model).replace_extension(".MOD").string();
}

// Reads MODEL.MOD as opening the document does. A Data_model saved from another text leaves its
// settings, and the model is compiled from the text.
int RunSession::load_data_model() {
    const std::string path = data_model_path();
    std::error_code error;
    // An error while checking existence is treated like a missing file, so the model is then
    // compiled from its text.
    if (request_.no_data_model || !std::filesystem::exists(path, error)) return kExitOk;
    // The checksum of the current text lets get_defaults compare the text with the one the
    // Data_model was saved from.
    const int result = get_defaults(ws_, path, kFileDataModelContents, text_model_checksum(text_));
    if (result == kReadOutOfMemory) return fail("Memory allocation error");
    if (result == kReadFailed || result == kReadOldVersionFailed)
        return fail(ws_.message_buffer + "\n(--no-data-model compiles the model without " + path +
                    ")");
    const bool notice = (result & kReadNotice) != 0;
    // A notice is only printed here; the kExitErrors that fail returns is ignored, so loading goes
    // on.
    if (notice) fail(path + ": " + ws_.message_buffer);
    // Counts as loaded only when the read left a compiled model and the notice is not the
    // inconsistent-text one. Otherwise compile_or_load compiles from the text.
    data_model_loaded_ =
        ws_.model.compiled && !(notice && ws_.message_buffer == kDataModelInconsistentText);
    return kExitOk;
}

int RunSession::compile_or_load() {
    if (data_model_loaded_) {
        // The memories the command line assigns are looked up in the loaded model and sorted in.
        resolve_memory_blocks(ws_.memories, ws_.model);
        if (sort_model_again(ws_) == Status::Ok) return kExitOk;
        print_messages(ws_, request_.model, text_);
        return kExitErrors;
    }
    // The normalised copy is what gets compiled. Only when normalising changed the length is
    // place_in_stored_text called with text_; an equal length takes the two texts as lining up.
    const std::string compiled_text = normalise_line_ends(text_);
    StringTextModel source(compiled_text);
    const Status status = compile_model(ws_, source, ws_.model_folder);
    print_messages(ws_, request_.model, compiled_text);
    if (status != Status::Ok) return kExitErrors;
    if (compiled_text.size() != text_.size()) place_in_stored_text(ws_.model, text_);
    return kExitOk;
}

// A name given with -m that compilation or loading could not resolve keeps a negative block. The
// first such name stops the run.
int RunSession::check_memories() {
    for (const MemoryRecord& memory : ws_.memories.records)
        if (!memory.assigned_name.empty() && memory.assigned_block < 0)
            return fail("block " + memory.assigned_name + " does not exist");
    return kExitOk;
}

// The index of a table over both lists, the 2-D tables after the 1-D ones; -1 when none.
int RunSession::table_index(const std::string& name) const {
    // The 1-D list is searched first, so a name found in both lists gives the 1-D table. With
    // three 1-D tables, the 2-D table at 1 gets index 4.
    const int one = find_table(ws_.tables, name, false);
    if (one >= 0) return one;
    const int two = find_table(ws_.tables, name, true);
    return two >= 0 ? ws_.tables.count1() + two : -1;
}

int RunSession::read_side_files() {
    // The side files go in a fixed order: tables, the parameter file, each --set, initial
    // conditions, then memories. A later step can overwrite what an earlier one set.
    for (const NamedValue& table : request_.load_tables) {
        const int index = table_index(table.name);
        if (index < 0) return fail("--load-table: there is no table " + table.name);
        if (failed(read_table_file(ws_, index, table.value))) return fail(ws_.message_buffer);
    }
    if (!request_.parameters.empty() &&
        failed(read_parameter_file(ws_, text_, request_.parameters)))
        return fail(ws_.message_buffer);
    for (const NamedValue& set : request_.sets) {
        // An unknown name is not refused here; only a block that exists with another type is.
        // Anything else is left to read_parameter_lines.
        const int block = find_block_exact(ws_.model, set.name);
        if (block >= 0 && ws_.model.blocks[size_t(block)].type != kPar)
            return fail("--set: " + set.name + " is not a PAR block");
        // Each --set is read as a one-line parameter file "NAME VALUE".
        if (failed(read_parameter_lines(ws_, text_, set.name + " " + set.value + "\n")))
            return fail(ws_.message_buffer);
    }
    if (!request_.initial_conditions.empty()) {
        std::vector<std::string> notices;
        if (failed(read_initial_condition_file(ws_, request_.initial_conditions, notices)))
            return fail(ws_.message_buffer);
        // Notices from the initial condition file are printed and do not stop the run.
        for (const std::string& notice : notices) fail(notice);
    }
    return request_.load_memories.empty() ? kExitOk : read_memories();
}

// COLUMN:MEMORY pairs name a column by its heading or its number and a memory by its number,
// both from 1; without pairs column i goes into memory i.
int RunSession::read_memories() {
    std::vector<std::string> columns;
    if (failed(read_memory_headings(ws_, request_.load_memories, columns)))
        return fail(ws_.message_buffer);
    MemoryPairing pairing;
    // Without any --pair, pair_in_order matches columns and memories by position from the two
    // counts.
    if (request_.pairs.empty()) pairing = pair_in_order(int(columns.size()), ws_.memories.count());
    for (const std::string& pair : request_.pairs) {
        // The split is at the last colon, so a heading that holds a colon still works: "a:b:2"
        // names column "a:b" and memory 2.
        const size_t colon = pair.rfind(':');
        const std::string column = pair.substr(0, std::min(colon, pair.size()));
        int memory = 0;
        if (colon == std::string::npos || !parse_number(pair.substr(colon + 1), memory) ||
            memory < 1 || memory > ws_.memories.count())
            return usage_error("--pair: expected COLUMN:MEMORY with a memory from 1 to " +
                               std::to_string(ws_.memories.count()) + ": '" + pair + "'");
        int index = -1;
        // A heading match is tried before a number, so a column headed "3" wins over the third
        // column. "Speed:2" with "Speed" as the first heading pairs column 0 with memory 1.
        if (const auto named = std::find(columns.begin(), columns.end(), column);
            named != columns.end())
            index = int(named - columns.begin());
        else if (int number = 0;
                 parse_number(column, number) && number >= 1 && number <= int(columns.size()))
            index = number - 1;
        if (index < 0) return usage_error("--pair: the memory file has no column '" + column + "'");
        pairing.emplace_back(index, memory - 1);
    }
    return failed(read_memory_file(ws_, request_.load_memories, pairing)) ? fail(ws_.message_buffer)
                                                                          : kExitOk;
}

// The order matters. The command line is applied after the defaults and Data_model files so that
// it overrides them. Memories are sized and named before compiling so that compile_or_load can
// resolve the names. Side files are read last, against the compiled model.
int RunSession::prepare() {
    if (const int read = read_model(); read != kExitOk) return read;
    if (!request_.defaults.empty() &&
        get_defaults(ws_, request_.defaults, kFileSettings, 0) != kReadSettings)
        return fail(ws_.message_buffer.empty() ? "Memory allocation error" : ws_.message_buffer);
    if (const int loaded = load_data_model(); loaded != kExitOk) return loaded;
    if (const std::string error = apply_run_arguments(request_, command_, ws_); !error.empty())
        return usage_error(error);
    // The count is the larger of the settings' memories and the -m names, so the names never
    // reduce it. Two memories in the settings and three -m names give three.
    const int memories = std::max(ws_.memories.count(), static_cast<int>(request_.memories.size()));
    if (memories > kMaxMemories) return usage_error("too many memories");
    if (!resize_memories(ws_.memories, memories, ws_.memories.memory_size))
        return fail("Memory allocation error");
    ws_.options.number_of_memories = memories;
    for (size_t k = 0; k < request_.memories.size(); ++k)
        ws_.memories.records[k].assigned_name = request_.memories[k];
    if (const int compiled = compile_or_load(); compiled != kExitOk) return compiled;
    if (const int checked = check_memories(); checked != kExitOk) return checked;
    return read_side_files();
}

int RunSession::exit_status(Status status) const {
    switch (status) {
    // A block that stops the run ends it normally, so it counts as success.
    case Status::Ok:
    case Status::StoppedByBlock:
        return kExitOk;
    case Status::DebugBounds:
        return kExitDebugBounds;
    case Status::StoppedByUser:
        return kExitInterrupted;
    default:
        return kExitErrors;
    }
}

int RunSession::run() {
    const bool assigned =
        std::any_of(ws_.memories.records.begin(), ws_.memories.records.end(),
                    [](const MemoryRecord& memory) { return memory.assigned_block >= 0; });
    // Only kiv run requires an assigned memory; kiv report runs without output and is always
    // quiet.
    if (!assigned && command_ == Command::Run) {
        std::fprintf(stderr, "kiv: Output specification has not been entered\n"
                             "Assign at least one block to a memory with -m NAME.\n");
        return kExitUsage;
    }
    host_.quiet = request_.quiet || command_ == Command::Report;
    ws_.options.output_mode = OutputMode::Table;
    Status status = Status::Ok;
    // Without --run-to-file the model runs fresh, and --endless adds kRunEndless. With it, the RF
    // blocks are set up first and a setup failure returns before anything runs.
    if (request_.run_to_file.empty()) {
        status = RunModel(ws_, kRunFresh | (request_.endless ? kRunEndless : 0));
        if (failed(status) && !ws_.messages.empty()) print_messages(ws_, request_.model, text_);
    } else if (const int set_up = set_up_run_file(); set_up != kExitOk) {
        return set_up;
    } else {
        const RunToFileResult outcome = run_to_file(ws_, request_.run_to_file);
        status = outcome.status;
        if (failed(status) && !ws_.messages.empty()) print_messages(ws_, request_.model, text_);
        // The text the driver gives for a normal finish is not shown as an error.
        if (!outcome.message.empty() && outcome.message != kSimulationFinishedText)
            host_.message_box(outcome.message, MessageIcon::Error);
    }
    int result = exit_status(status);
    // Continues run only after a successful first run, and their status replaces it.
    if (result == kExitOk) result = run_continues();
    // The CSV is written whatever the run's status. Only a failed write replaces the result; the
    // path is made absolute for the message.
    if (!request_.csv.empty()) {
        std::string error;
        if (!write_memories_csv(ws_.memories, request_.csv, error)) {
            std::error_code ignored;
            const std::string path = std::filesystem::absolute(request_.csv, ignored).string();
            return fail("cannot write '" + path + "': " + error);
        }
    }
    return result;
}

// The RF Variables dialog's OK with the names of the command line; the list holds as many
// slots as there are names.
int RunSession::set_up_run_file() {
    // The slot count never drops below the current one: two slots and three names give three.
    const int slots =
        std::max(ws_.options.number_of_rf_blocks, static_cast<int>(request_.rf_variables.size()));
    if (const SettingResult set = set_number_of_rf_blocks(ws_.options, ws_.run_file, slots);
        !set.accepted)
        return fail("--rf-variable: " + set.message);
    const std::string problems =
        set_run_file_blocks(ws_, request_.rf_trigger, request_.rf_variables);
    return problems.empty() ? kExitOk : fail(problems);
}

int RunSession::run_continues() {
    const float final_time = ws_.options.final_time;
    int result = kExitOk;
    for (const float end : request_.continues) {
        // End times are absolute and must exceed the end reached. An equal or earlier time, or
        // NaN, stops the continues with an error.
        if (!(end > ws_.run.end_time)) {
            result = fail(format_message("cannot continue to %g: the run has reached %g",
                                         double(end), double(ws_.run.end_time)));
            break;
        }
        // A continue adds one final time to the end it reached.
        ws_.options.final_time = end - ws_.run.end_time;
        const Status status =
            RunModel(ws_, kRunContinueMark | (request_.endless ? kRunEndless : 0));
        if (failed(status) && !ws_.messages.empty()) print_messages(ws_, request_.model, text_);
        // A message left by the driver is printed even when the continue succeeded.
        if (!ws_.message_buffer.empty()) fail(ws_.message_buffer);
        result = exit_status(status);
        if (result != kExitOk) break;
    }
    // Restored after the loop, so the settings saved afterwards keep the final time of the first
    // run.
    ws_.options.final_time = final_time;
    return result;
}

int RunSession::save_files() {
    // A side file that could not be written has said why in the message buffer.
    const auto written = [this](Status status) {
        if (failed(status)) fail(ws_.message_buffer);
        return !failed(status);
    };
    if (request_.save_data_model) {
        const std::string path =
            request_.data_model_file.empty() ? data_model_path() : request_.data_model_file;
        // The checksum is the text's as the Model now stands: a text edited here and not saved
        // makes the file read as inconsistent with the model file, as it is.
        if (put_defaults(ws_, path, kFileDataModelContents, text_model_checksum(text_)) != 0)
            return fail(ws_.message_buffer);
    }
    // put_defaults reports success as 0; any other value stops the saving, as the Data_model above
    // does.
    if (!request_.save_defaults.empty() &&
        put_defaults(ws_, request_.save_defaults, kFileSettings, 0) != 0)
        return fail(ws_.message_buffer);
    if (!request_.save_parameters.empty() &&
        !written(write_parameter_file(ws_, request_.save_parameters)))
        return kExitErrors;
    if (!request_.save_initial_conditions.empty() &&
        !written(write_initial_condition_file(ws_, request_.save_initial_conditions)))
        return kExitErrors;
    if (!request_.save_memories.empty() && !written(write_memory_file(ws_, request_.save_memories)))
        return kExitErrors;
    // Tables use the same index as --load-table. The first unknown name or failed write stops the
    // rest.
    for (const NamedValue& table : request_.save_tables) {
        const int index = table_index(table.name);
        if (index < 0) return fail("--save-table: there is no table " + table.name);
        if (!written(write_table_file(ws_, index, table.value))) return kExitErrors;
    }
    return kExitOk;
}

int RunSession::finish() {
    if (request_.define_initial_condition) {
        // The edited text is written with stored_ as the text on disk, and stored_ takes text_
        // only after that write succeeds. save_files then checksums the edited text for a
        // Data_model saved in the same command.
        if (failed(define_initial_condition(ws_, text_))) return fail(ws_.message_buffer);
        if (const std::string why = save_model_text(request_.model, stored_, text_); !why.empty())
            return fail("cannot write '" + request_.model + "': " + why +
                        "; the file is unchanged");
        stored_ = text_;
    }
    return save_files();
}

} // namespace kiv::cli
