// CSV export of the memories.
#include "results/csv.h"

#include <cmath>
#include <vector>

#include "files/output_file.h"

namespace kiv {

float memory_point_time(const MemoryRecord& memory, int k) {
    const int newest = stored_point_count(memory) - 1;
    if (!(memory.storage_interval > 0.0f)) return memory.last_time;
    // Output instants are whole multiples of the interval, computed the way the run driver
    // computes them, so the times read back exactly as the Table output printed them.
    const long count = std::lround(double(memory.last_time) / double(memory.storage_interval));
    return float(count - (newest - k)) * memory.storage_interval;
}

bool write_memories_csv(const Memories& memories, const std::string& path, std::string& error) {
    std::vector<const MemoryRecord*> columns;
    for (const MemoryRecord& memory : memories.records)
        if (memory.assigned_block >= 0) columns.push_back(&memory);
    OutputFile out;
    if (!out.open(path, error)) return false;
    out.write("time");
    for (const MemoryRecord* memory : columns) out.print(",%s", memory->assigned_name.c_str());
    out.write("\n");
    const int rows = columns.empty() ? 0 : stored_point_count(*columns[0]);
    for (int k = 0; k < rows; ++k) {
        out.print("%.9g", double(memory_point_time(*columns[0], k)));
        for (const MemoryRecord* memory : columns)
            out.print(",%.9g", double(memory_point(*memory, k)));
        out.write("\n");
    }
    return out.commit(error);
}

} // namespace kiv
