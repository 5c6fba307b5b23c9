// USR blocks call a user-supplied library; DEMUX picks one output of a USR block.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "blocks/categories.h"
#include "blocks/io_blocks.h"
#include "model/status.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Per platform, the suffix added to a library name given without an extension, and the character
// that separates folders in the search path variable.
constexpr const char* kLibrarySuffix = ".dll";
constexpr char kPathSeparator = ';';
#elif defined(__APPLE__)
constexpr const char* kLibrarySuffix = ".dylib";
constexpr char kPathSeparator = ':';
#else
constexpr const char* kLibrarySuffix = ".so";
constexpr char kPathSeparator = ':';
#endif

// The folders searched after the model's folder.
constexpr const char* kUserPathVariable = "KIV_USER_PATH";

// Storage counts travel as 16-bit numbers in the call record.
constexpr int kMaxStorage = 32767;

int storage_count(float parameter) {
    if (!(parameter >= 1.0f)) return 0;
    return parameter >= float(kMaxStorage) ? kMaxStorage : static_cast<int>(parameter);
}

// user_slot maps a block index to its record in user_blocks; the record must name the same block
// back, so an out-of-range, cleared (-1) or stale slot yields null rather than another block's
// record.
UserBlock* find_user_block(IoState& io, int block) {
    if (block < 0 || size_t(block) >= io.user_slot.size()) return nullptr;
    const int slot = io.user_slot[size_t(block)];
    if (slot < 0 || size_t(slot) >= io.user_blocks.size() ||
        io.user_blocks[size_t(slot)].block != block)
        return nullptr;
    return &io.user_blocks[size_t(slot)];
}

// The error_code overload turns a missing or unreadable path into a plain false instead of an
// exception.
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The library file a USR block names: its name as it stands when absolute, else the first
// match in the model's folder and the folders of the search path. Empty when there is none.
std::string find_library(const std::string& model_folder, const std::string& name) {
    fs::path file(name);
    // An empty name, or one ending in a separator, has no file name to look for.
    if (!file.has_filename()) return {};
    // A name with no extension gets the platform suffix: on Linux, filter becomes filter.so.
    if (!file.has_extension()) file += kLibrarySuffix;
    if (file.is_absolute()) return is_file(file) ? file.string() : std::string();

    std::error_code error;
    // With no model folder the current directory is searched; if that cannot be found, error is
    // set and the search moves straight to the path variable.
    const fs::path folder = model_folder.empty() ? fs::current_path(error) : fs::path(model_folder);
    if (!error && is_file(folder / file)) return fs::absolute(folder / file, error).string();
    const char* search = std::getenv(kUserPathVariable);
    // Each piece of the variable up to a separator is one folder; empty pieces are skipped, so
    // "a::b" searches a then b. The last piece has no separator to drop.
    for (std::string_view rest = search != nullptr ? search : ""; !rest.empty();) {
        const size_t end = std::min(rest.find(kPathSeparator), rest.size());
        const fs::path candidate = fs::path(rest.substr(0, end)) / file;
        if (end > 0 && is_file(candidate)) return fs::absolute(candidate, error).string();
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    return {};
}

void library_error(RunData& rd, int block, const std::string& text) {
    rd.status = Status::Unavailable;
    add_block_message(rd.messages, rd.model, block, text, rd.status);
}

// The library's index in the table, loading it on first use; -1 after a message.
int load_library(RunData& rd, int block) {
    IoState& io = rd.io;
    const BlockRecord& b = rd.model.blocks[size_t(block)];
    // Libraries are matched by the resolved path string, so blocks whose names resolve to the same
    // string share one table entry and load it once.
    const std::string path = find_library(rd.model_folder, b.text_parameter);
    if (path.empty()) {
        library_error(rd, block,
                      format_message("User block library %s used by block %s not found\n",
                                     b.text_parameter.c_str(), b.name.c_str()));
        return -1;
    }
    for (size_t k = 0; k < io.libraries.size(); ++k)
        if (io.libraries[k].path == path) return static_cast<int>(k);

    std::string reason;
    void* handle = rd.host.load_library(path, reason);
    if (handle == nullptr) {
        library_error(
            rd, block,
            format_message("User block library %s used by block %s cannot be loaded: %s\n",
                           path.c_str(), b.name.c_str(), reason.c_str()));
        return -1;
    }
    // A library without the entry point is freed again and never enters the table.
    void* entry = rd.host.library_symbol(handle, KIV_USER_BLOCK_ENTRY);
    if (entry == nullptr) {
        rd.host.free_library(handle);
        library_error(rd, block,
                      format_message("Entry point %s not found in user block library %s used by "
                                     "block %s\n",
                                     KIV_USER_BLOCK_ENTRY, path.c_str(), b.name.c_str()));
        return -1;
    }
    io.host = &rd.host;
    io.libraries.push_back({path, handle, reinterpret_cast<kiv_user_block_function>(entry)});
    // Loading ran the library's own code: the user sees which file that was.
    rd.message_buffer +=
        format_message("User block library %s loaded for block %s\n", path.c_str(), b.name.c_str());
    return static_cast<int>(io.libraries.size() - 1);
}

// One call of the block's library. The values array carries the inputs in and the outputs out.
void call_library(RunData& rd, BlockRecord& b, UserBlock& user, int code) {
    // The record is zeroed, then pointed at the block's own storage, so the library writes scratch
    // and values in place. Real storage starts after the first outputs reals, which evaluate_usr
    // fills for DEMUX to read. Counts are narrowed to 16 bits; storage_count keeps the scratch
    // sizes within that.
    kiv_user_call call{};
    call.time = rd.run.time;
    call.block_name = b.name.c_str();
    call.call_code = static_cast<std::int16_t>(code);
    call.input_count = static_cast<std::int16_t>(b.input_count());
    call.parameters = user.parameters.data();
    call.parameter_count = static_cast<std::int16_t>(user.parameters.size());
    call.int_storage = b.int_scratch.data();
    call.int_storage_count = static_cast<std::int16_t>(b.int_scratch.size());
    call.real_storage = b.real_scratch.data() + user.outputs;
    call.real_storage_count =
        static_cast<std::int16_t>(b.real_scratch.size() - size_t(user.outputs));
    call.values = user.values.data();
    call.output_count = static_cast<std::int16_t>(user.outputs);
    rd.io.libraries[size_t(user.library)].entry(&call);
}

// Init, continue and end calls see the parameters as they stand and no values.
void call_outside_walk(RunData& rd, BlockRecord& b, UserBlock& user, int code) {
    // The library's parameters are the block's from the fifth on; the first three set the storage
    // sizes in bind_user_block.
    for (size_t k = 0; k < user.parameters.size(); ++k)
        user.parameters[k] = parameter_value(b, int(k) + 4);
    std::fill(user.values.begin(), user.values.end(), 0.0f);
    call_library(rd, b, user, code);
}

} // namespace

// A block keeps its record across passes and runs; a new block gets one appended and its slot set.
// library is reset to -1 first so that a failed load leaves evaluate_usr skipping the block.
Status bind_user_block(RunData& rd, int block, int pass, bool fresh) {
    IoState& io = rd.io;
    BlockRecord& b = rd.model.blocks[size_t(block)];
    UserBlock* user = find_user_block(io, block);
    if (user == nullptr) {
        io.user_slot[size_t(block)] = static_cast<int>(io.user_blocks.size());
        user = &io.user_blocks.emplace_back();
        user->block = block;
    }
    user->library = -1;

    // Parameters are read again in every pass, so the last pass fixes the sizes.
    const int ints = storage_count(parameter_value(b, 0));
    const int reals = storage_count(parameter_value(b, 1));
    user->outputs = storage_count(parameter_value(b, 2));
    // A fresh run zeroes all scratch; otherwise resize keeps what a continued run left,
    // zero-filling only new room. Real scratch holds the outputs first, then the library's own
    // reals.
    if (fresh) {
        b.int_scratch.assign(size_t(ints), 0);
        b.real_scratch.assign(size_t(user->outputs + reals), 0.0f);
    } else {
        b.int_scratch.resize(size_t(ints), 0);
        b.real_scratch.resize(size_t(user->outputs + reals), 0.0f);
    }
    // values carries inputs in and outputs out in one array, so it is as long as the larger count.
    user->values.assign(size_t(std::max(b.input_count(), user->outputs)), 0.0f);
    user->parameters.assign(size_t(std::max(b.param_count() - 4, 0)), 0.0f);

    user->library = load_library(rd, block);
    if (user->library < 0) return rd.status;
    // Only the second pass calls the library: init for a fresh run, continue otherwise.
    if (pass == 2) call_outside_walk(rd, b, *user, fresh ? KIV_USER_INIT : KIV_USER_CONTINUE);
    return Status::Ok;
}

Status check_demux(RunData& rd, int block) {
    const BlockRecord& b = rd.model.blocks[size_t(block)];
    const Postfix& input = b.inputs[0];
    // A DEMUX input must be a single resolved operand naming a block that has a USR record.
    const UserBlock* user = input.size() == 1 && input[0].kind == kOperandResolved
                                ? find_user_block(rd.io, input[0].block)
                                : nullptr;
    if (user == nullptr || rd.model.blocks[size_t(input[0].block)].type != kUsr) {
        rd.status = Status::ModelCheck;
        add_block_message(
            rd.messages, rd.model, block,
            format_message("Input of DEMUX block %s is not a USR block\n", b.name.c_str()),
            rd.status);
        return rd.status;
    }
    const float nr = parameter_value(b, 0);
    // The output number must lie from 1 up to the output count; with 3 outputs, 3.5 passes and
    // later truncates to output 3.
    if (!(nr >= 1.0f && nr < float(user->outputs + 1))) {
        rd.status = Status::ModelCheck;
        add_block_message(
            rd.messages, rd.model, block,
            format_message("Parameter %d of block %s has illegal value\n", 1, b.name.c_str()),
            rd.status);
        return rd.status;
    }
    return Status::Ok;
}

void evaluate_usr(EvalContext& c) {
    UserBlock* user = find_user_block(c.rd.io, c.index);
    if (user == nullptr || user->library < 0) return;
    BlockRecord& b = *c.block;
    float* values = user->values.data();
    const int inputs = c.input_count;
    // Inputs go to the front of values and the rest is zeroed; the parameters are then refreshed
    // from their current values, which may differ from those at binding.
    std::copy(c.inputs, c.inputs + inputs, values);
    std::fill(values + inputs, values + user->values.size(), 0.0f);
    std::copy(c.p + 4, c.p + 4 + user->parameters.size(), user->parameters.data());
    call_library(c.rd, b, *user, KIV_USER_EVALUATE);
    // The outputs are copied to the front of real scratch, where DEMUX reads them; the block's own
    // output is the first.
    std::copy(values, values + user->outputs, b.real_scratch.data());
    if (user->outputs > 0) c.y() = b.real_scratch[0];
}

void evaluate_demux(EvalContext& c) {
    const Postfix& input = c.block->inputs[0];
    // The checks of check_demux are repeated, and any failure leaves the output as it was; 2.9
    // reads index 1, the second output.
    if (input.size() != 1 || input[0].kind != kOperandResolved) return;
    const UserBlock* user = find_user_block(c.rd.io, input[0].block);
    const float nr = c.p[0];
    if (user == nullptr || !(nr >= 1.0f && nr < float(user->outputs + 1))) return;
    c.y() = c.model.blocks[size_t(input[0].block)].real_scratch[size_t(nr) - 1];
}

void end_user_blocks(RunData& rd) {
    // End calls go in evaluation order, and only to blocks whose library loaded.
    for (int index : rd.model.evaluation_order) {
        BlockRecord& b = rd.model.blocks[size_t(index)];
        if (b.type != kUsr) continue;
        UserBlock* user = find_user_block(rd.io, index);
        if (user != nullptr && user->library >= 0)
            call_outside_walk(rd, b, *user, KIV_USER_END_RUN);
    }
}

void clear_user_blocks(RunData& rd) {
    IoState& io = rd.io;
    bool failed = false;
    // Every library is freed even after one fails; a single message box reports any failure.
    for (const UserLibrary& library : io.libraries)
        if (!rd.host.free_library(library.handle)) failed = true;
    io.libraries.clear();
    // Slots go back to -1 so find_user_block returns null for these blocks until they are bound
    // again.
    for (const UserBlock& user : io.user_blocks)
        if (size_t(user.block) < io.user_slot.size()) io.user_slot[size_t(user.block)] = -1;
    io.user_blocks.clear();
    if (failed) rd.host.message_box("Error removing USR blocks from memory", MessageIcon::Error);
}

} // namespace kiv
