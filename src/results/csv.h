// Memories as comma-separated values: a header "time,NAME1,NAME2,...", then one row per stored
// point, oldest first.
#pragma once

#include <string>

#include "results/memory.h"

namespace kiv {

// Writes every memory with an assigned block; false with a reason when the file cannot be
// written completely.
bool write_memories_csv(const Memories& memories, const std::string& path, std::string& error);

// Time of point k (0 = oldest) of a memory: points lie storage_interval apart, the newest at
// last_time.
float memory_point_time(const MemoryRecord& memory, int k);

} // namespace kiv
