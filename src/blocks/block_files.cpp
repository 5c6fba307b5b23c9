// DAI and DAO blocks: their data files around a run, and the lines they read and write.
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "blocks/categories.h"
#include "blocks/data_files.h"
#include "blocks/io_blocks.h"
#include "files/file_io.h"
#include "files/text_input.h"
#include "model/signal.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// The position is kept as the bits of the float, not its value: a float counts bytes exactly
// only up to 16 MB, and a Continue must not land inside a line. Any bit pattern up to that of
// the largest finite float copies unchanged.
constexpr std::int32_t kMaxPosition = 0x7F7FFFFF;

bool store_position(long position, float& cell) {
    if (position < 0 || position > kMaxPosition) return false;
    cell = std::bit_cast<float>(static_cast<std::int32_t>(position));
    return true;
}

bool stored_position(float cell, long& position) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(cell);
    if (bits < 0 || bits > kMaxPosition) return false;
    position = bits;
    return true;
}

bool is_data_block(BlockTypeCode type) {
    return type == kDai || type == kDao;
}

// The block whose position a file records: it must still be the DAI or DAO that opened it.
BlockRecord* file_owner(RunData& rd, const DataFile& data) {
    if (data.block < 0 || data.block >= rd.model.block_count()) return nullptr;
    BlockRecord& b = rd.model.blocks[size_t(data.block)];
    if (!is_data_block(b.type) || b.int_scratch.empty() || b.int_scratch[0] != 1) return nullptr;
    return &b;
}

DataFile* find_data_file(IoState& io, int block) {
    if (block < 0 || size_t(block) >= io.file_slot.size()) return nullptr;
    const int slot = io.file_slot[size_t(block)];
    if (slot < 0 || size_t(slot) >= io.files.size() || io.files[size_t(slot)].block != block)
        return nullptr;
    return &io.files[size_t(slot)];
}

Status position_error(RunData& rd, const DataFile& data, const BlockRecord& b) {
    rd.status = Status::FilePosition;
    rd.message_buffer += format_message("Error positioning file %s associated with block %s\n",
                                        data.path.c_str(), b.name.c_str());
    return rd.status;
}

// The open file of a block that is evaluated: nothing when it has none.
std::FILE* block_file(EvalContext& c, DataFile*& data) {
    if (c.block->int_scratch[0] != 1) return nullptr;
    data = find_data_file(c.rd.io, c.index);
    return data != nullptr ? data->file.get() : nullptr;
}

// The text of field number column (from 1) of line, fields being separated by runs of spaces;
// nullptr when the line has fewer fields. The field is cut off in place.
char* field(char* line, int column) {
    char* p = line;
    for (int k = 1;; ++k) {
        while (*p == ' ') ++p;
        if (*p == '\0') return nullptr;
        char* end = std::strchr(p, ' ');
        if (k == column) {
            if (end != nullptr) *end = '\0';
            return p;
        }
        if (end == nullptr) return nullptr;
        p = end;
    }
}

} // namespace

Status bind_data_file(RunData& rd, int block, bool fresh) {
    IoState& io = rd.io;
    BlockRecord& b = rd.model.blocks[size_t(block)];
    std::string path = data_file_path(rd.model_folder, b.text_parameter);
    if (path.empty()) path = b.text_parameter;
    DataFile* data = find_data_file(io, block);
    if (data != nullptr && b.int_scratch[0] == 1 && data->path == path) return Status::Ok;

    const bool reading = b.type == kDai;
    std::FILE* file = nullptr;
    bool position = false;
    // Only regular files: a device or a pipe could block the open or never end a line.
    std::string problem;
    if (reading) {
        file = open_input_file(path, "r", kMaxPosition, problem);
        position = !fresh;
    } else {
        problem = output_file_problem(path);
        if (problem.empty() && !fresh) {
            file = io_open(path.c_str(), "r+");
            position = file != nullptr;
        }
        if (problem.empty() && file == nullptr) file = io_open(path.c_str(), "w");
        if (file == nullptr && problem.empty()) problem = std::strerror(errno);
    }
    if (data == nullptr) {
        io.file_slot[size_t(block)] = static_cast<int>(io.files.size());
        data = &io.files.emplace_back();
        data->block = block;
    }
    data->path = path;
    data->file.reset(file);
    b.int_scratch[0] = 0;
    if (file == nullptr) {
        rd.status = Status::Unavailable;
        add_block_message(rd.messages, rd.model, block,
                          format_message("Error opening file %s associated with block %s: %s\n",
                                         path.c_str(), b.name.c_str(), problem.c_str()),
                          rd.status);
        return rd.status;
    }
    b.int_scratch[0] = 1;
    b.int_scratch[1] = 0;
    if (reading) b.int_scratch[2] = 0;
    // A model writes where its DAO blocks point: the user sees where that is.
    if (!reading)
        rd.message_buffer +=
            format_message("DAO block %s writes file %s\n", b.name.c_str(), path.c_str());
    data->budget = kMaxPosition;
    if (io.line.size() < kMaxLineLength + 1) io.line.resize(kMaxLineLength + 1);

    long at = 0;
    if (position && (!stored_position(b.real_scratch[0], at) || std::fseek(file, at, SEEK_SET))) {
        rd.status = Status::FilePosition;
        add_block_message(rd.messages, rd.model, block,
                          format_message("Error positioning file %s associated with block %s\n",
                                         path.c_str(), b.name.c_str()),
                          rd.status);
        return rd.status;
    }
    return Status::Ok;
}

void evaluate_dai(EvalContext& c) {
    BlockRecord& b = *c.block;
    std::int16_t* flags = b.int_scratch.data();
    flags[1] = 0;
    if (c.run.loop_active || !is_on(c.u[0]) || !c.run.full_evaluation || flags[2] != 0) return;
    DataFile* data = nullptr;
    std::FILE* file = block_file(c, data);
    if (file == nullptr) return;

    // A whole line is one record, however long, rather than a fixed 41-character piece of it.
    char* line = c.rd.io.line.data();
    size_t length = 0;
    const LineRead read = read_line(file, c.rd.io.line, length, data->budget);
    if (read == LineRead::End) {
        flags[2] = 1;
        c.rd.message_buffer +=
            format_message("End of file %s associated with DAI block %s detected\n",
                           data->path.c_str(), b.name.c_str());
        return;
    }
    if (read != LineRead::Line) {
        c.rd.status = Status::FileRead;
        c.rd.message_buffer += format_message(
            "Error reading file %s associated with block %s: %s\n", data->path.c_str(),
            b.name.c_str(),
            read == LineRead::TooLong ? too_long_problem(data->budget, kMaxPosition).c_str()
                                      : std::strerror(errno));
        return;
    }
    flags[1] = 1;
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';

    // A column beyond any field of a 999-character line is no column at all.
    const float column = c.p[1];
    if (!(column >= 1.0f) || column > float(kMaxLineLength)) return;
    const char* text = field(line, static_cast<int>(column));
    if (text == nullptr) return;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end != text) c.y() = value;
}

void evaluate_dao(EvalContext& c) {
    BlockRecord& b = *c.block;
    b.int_scratch[1] = 0;
    if (c.run.loop_active || !is_on(c.inputs[0]) || !c.run.full_evaluation) return;
    DataFile* data = nullptr;
    std::FILE* file = block_file(c, data);
    if (file == nullptr) return;

    bool failed = false;
    for (int k = 1; k < c.input_count && !failed; ++k)
        failed = !io_print(file, "%13.6g  ", double(c.inputs[k]));
    if (!io_write("\n", 1, file)) failed = true;
    // Each line goes out at once, so a failure never takes earlier lines with it.
    if (!io_flush(file)) failed = true;
    b.int_scratch[1] = 1;
    if (failed) {
        c.rd.status = Status::FileWrite;
        c.rd.message_buffer += format_message("Error writing file %s associated with block %s\n",
                                              data->path.c_str(), b.name.c_str());
    }
}

Status step_state_files(RunData& rd, StepStateOp op) {
    Status status = Status::Ok;
    for (DataFile& data : rd.io.files) {
        BlockRecord* b = file_owner(rd, data);
        if (b == nullptr) continue;
        long at = 0;
        const bool done = op == StepStateOp::Save
                              ? store_position(std::ftell(data.file.get()), b->real_scratch[0])
                              : stored_position(b->real_scratch[0], at) &&
                                    std::fseek(data.file.get(), at, SEEK_SET) == 0;
        if (!done) status = position_error(rd, data, *b);
    }
    return status;
}

Status close_data_files(RunData& rd) {
    IoState& io = rd.io;
    Status status = Status::Ok;
    for (DataFile& data : io.files) {
        BlockRecord* b = file_owner(rd, data);
        const long at = b != nullptr ? std::ftell(data.file.get()) : -1;
        if (b != nullptr) {
            if (!store_position(at, b->real_scratch[0])) status = position_error(rd, data, *b);
            b->int_scratch[0] = 0;
        }
        data.file.reset();
        // A rejected attempt may have left a line beyond the last one kept.
        if (b != nullptr && b->type == kDao && at >= 0) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(data.path, error);
            if (!error && size > std::uintmax_t(at))
                fs::resize_file(data.path, std::uintmax_t(at), error);
        }
        if (size_t(data.block) < io.file_slot.size()) io.file_slot[size_t(data.block)] = -1;
    }
    io.files.clear();
    return status;
}

} // namespace kiv
