// Memory files: headings, staged reading of rows into paired memories, and writing.
#include "documents/memory_file.h"

#include <algorithm>

#include "documents/side_file.h"
#include "files/output_file.h"
#include "files/text_input.h"
#include "model/message_list.h"
#include "optim/optimisation_data.h"
#include "results/csv.h"

namespace kiv {

namespace {

// Opens with the headings read: the signal columns, from the first 999 characters of line 1.
Status read_headings(Workspace& ws, LineReader& file, const std::string& path,
                     std::vector<std::string>& columns) {
    // Callers pass a reader built with kMaxLineBytes. The headings are cut to kMaxLineLength here.
    if (!file.is_open())
        return side_file_failure(ws, Status::FileRead, kMemoryFileNotOpenedText,
                                 path + ": " + file.problem());
    std::string_view line;
    // An empty file gives no line without failing. The empty line then has fewer than two fields,
    // which gives kMemoryFileEmptyText.
    if (!file.next_line(line) && file.failed())
        return side_file_failure(ws, Status::FileRead, kMemoryFileNotOpenedText,
                                 path + ": " + file.problem());
    std::vector<std::string_view> fields;
    split_fields(line.substr(0, kMaxLineLength), fields);
    if (fields.size() < 2) return side_file_failure(ws, Status::FileRead, kMemoryFileEmptyText);
    // The time column's heading is dropped, so columns[0] is the first signal column.
    columns.assign(fields.begin() + 1, fields.end());
    return Status::Ok;
}

// The new contents of one memory, built whole before any record changes.
struct PairedMemory {
    int memory;
    int column;
    std::vector<float> values;
    std::string name;
    int block; // the block of that name, -1 when none
};

} // namespace

Status read_memory_headings(Workspace& ws, const std::string& path,
                            std::vector<std::string>& columns) {
    return run_side_file_operation(ws, [&] {
        LineReader file(path, kMaxLineBytes);
        return read_headings(ws, file, path, columns);
    });
}

MemoryPairing pair_in_order(int columns, int memories) {
    MemoryPairing pairing;
    // Example: 3 columns and 5 memories give (0,0), (1,1), (2,2).
    for (int i = 0; i < std::min(columns, memories); ++i) pairing.emplace_back(i, i);
    return pairing;
}

Status read_memory_file(Workspace& ws, const std::string& path, const MemoryPairing& pairing) {
    return run_side_file_operation(ws, [&] {
        // Lines are read whole, as far as the line reader allows: the headings and rows of many
        // columns, as the memory file writer writes them, are longer than 999 characters.
        LineReader file(path, kMaxLineBytes);
        std::vector<std::string> columns;
        if (const Status status = read_headings(ws, file, path, columns); status != Status::Ok)
            return status;
        std::vector<MemoryRecord>& records = ws.memories.records;
        // A memory paired twice takes the later column.
        std::vector<int> column_of(records.size(), -1);
        for (const auto& [column, memory] : pairing) {
            // Each pair is checked before anything is read, so a bad pairing changes no memory.
            // The message counts from 1.
            if (column < 0 || size_t(column) >= columns.size() || memory < 0 ||
                size_t(memory) >= records.size())
                return side_file_failure(
                    ws, Status::FileRead,
                    format_message("Illegal selection: there is no column %d or no memory %d",
                                   column + 1, memory + 1));
            column_of[size_t(memory)] = column;
        }
        std::vector<PairedMemory> paired;
        for (size_t m = 0; m < records.size(); ++m)
            if (column_of[m] >= 0)
                paired.push_back({int(m), column_of[m],
                                  std::vector<float>(records[m].values.size(), 0.0f),
                                  columns[size_t(column_of[m])],
                                  find_block_exact(ws.model, columns[size_t(column_of[m])])});
        // With nothing paired the file's rows are not read, and the headings are not kept.
        if (paired.empty()) return Status::Ok;

        // Each row must hold the time and every signal column, including columns that are not
        // paired.
        const size_t needed = 1 + columns.size();
        const int capacity = ws.memories.memory_size;
        std::vector<std::string_view> fields;
        std::vector<float> row(needed);
        float times[2] = {};
        float last_time = 0.0f;
        int rows = 0;
        std::string_view line;
        for (int number = 2; rows < capacity && file.next_line(line); ++number) {
            split_fields(line, fields);
            if (fields.empty()) continue;
            // Fields beyond the needed ones are ignored.
            if (fields.size() < needed)
                return side_file_failure(
                    ws, Status::FileRead,
                    format_message("Line %d of memory file %s holds %d values where %d are needed",
                                   number, path.c_str(), int(fields.size()), int(needed)));
            for (size_t k = 0; k < needed; ++k)
                if (!parse_float(fields[k], row[k]))
                    return side_file_failure(
                        ws, Status::FileRead,
                        format_message("Line %d of memory file %s: '%s' is not a number", number,
                                       path.c_str(), std::string(fields[k]).c_str()));
            // Only the first two times are kept, for the storage interval.
            if (rows < 2) times[rows] = row[0];
            last_time = row[0];
            for (PairedMemory& memory : paired)
                if (size_t(rows) < memory.values.size())
                    memory.values[size_t(rows)] = row[1 + size_t(memory.column)];
            ++rows;
        }
        if (file.failed())
            return side_file_failure(ws, Status::FileRead, kMemoryFileNotOpenedText,
                                     path + ": " + file.problem());
        // Example: rows at 0.5 and 0.75 give 0.25. One row at time 2 gives 2. No rows give 1.
        const float interval = rows >= 2 ? times[1] - times[0] : rows == 1 ? times[0] : 1.0f;
        // Nothing below allocates.
        for (PairedMemory& memory : paired) {
            MemoryRecord& record = records[size_t(memory.memory)];
            // The swaps move the staged buffer and name in. The old ones go to the staged entry
            // and are discarded with it.
            record.values.swap(memory.values);
            record.stored_name.swap(memory.name);
            record.stored_block = memory.block;
            record.start_index = 0;
            // With no rows read this is -1.
            record.write_index = rows - 1;
            record.wrapped = false;
            record.storage_interval = interval;
            record.last_time = last_time;
        }
        return Status::Ok;
    });
}

Status write_memory_file(Workspace& ws, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        std::vector<const MemoryRecord*> columns;
        const MemoryRecord* axis = nullptr;
        for (const MemoryRecord& memory : ws.memories.records) {
            // A memory with an empty stored name has no contents and gets no column.
            if (memory.stored_name.empty()) continue;
            columns.push_back(&memory);
            // The axis is the first memory with the most points; a later one with the same count
            // does not replace it.
            if (axis == nullptr || stored_point_count(memory) > stored_point_count(*axis))
                axis = &memory;
        }
        if (axis == nullptr)
            return side_file_failure(ws, Status::FileWrite, "There are no memory contents to save");
        OutputFile out;
        std::string problem;
        if (out.open(path, problem)) {
            out.write("time");
            // A heading read from a file may hold any byte, a NUL too.
            for (const MemoryRecord* memory : columns) {
                out.write(" ");
                out.write(memory->stored_name);
            }
            out.write("\n");
            const int rows = stored_point_count(*axis);
            // Stops at the first failed write. The failure is then reported through commit's
            // problem.
            for (int k = 0; k < rows && out.ok(); ++k) {
                out.print("%.9g", double(memory_point_time(*axis, k)));
                for (const MemoryRecord* memory : columns)
                    out.print(" %.9g", k < stored_point_count(*memory)
                                           ? double(memory_point(*memory, k))
                                           : 0.0);
                out.write("\n");
            }
            if (out.commit(problem)) return Status::Ok;
        }
        // Reached when open or commit fails, with their problem text after the path.
        return side_file_failure(ws, Status::FileWrite, "Memory file could not be written",
                                 path + ": " + problem);
    });
}

} // namespace kiv
