// Memories: creation, re-sizing, assignment, and the ring-buffer stores of a run.
#include "results/memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "model/limits.h"
#include "model/model.h"

namespace kiv {

namespace {

// With Assigned, every assigned memory is taken; any other selection also needs the memory to be
// shown in a window.
bool selected(const MemoryRecord& memory, MemorySelection selection) {
    return memory.assigned_block >= 0 &&
           (selection == MemorySelection::Assigned || memory.window >= 0);
}

bool valid_memory(const Memories& memories, int memory) {
    return memory >= 0 && memory < memories.count();
}

// Number of values from start to write in a ring of size, all of it once wrapped.
int point_count(int start, int write, bool wrapped, int size) {
    // Example: start 0 and write 4 give 5 points, and write -1, the empty state, gives 0. A
    // wrapped ring always holds all size points.
    return wrapped ? size : std::clamp(write - start + 1, 0, size);
}

// Keeps the newest kept values of a ring whose newest value is at write, oldest first from
// index 0 of a buffer of new_size.
void keep_newest(std::vector<float>& values, int write, int kept, int new_size) {
    const int old_size = static_cast<int>(values.size());
    std::vector<float> moved(size_t(new_size), 0.0f);
    // The double modulo keeps negative indices in range: old size 5, write 1 and kept 3 read slots
    // 4, 0 and 1. Slots from kept onward stay 0.
    for (int i = 0; i < kept; ++i)
        moved[size_t(i)] =
            values[size_t(((write - kept + 1 + i) % old_size + old_size) % old_size)];
    values.swap(moved);
}

int block_of(const Model& model, const std::string& name) {
    // An empty name means no block and is not looked up.
    return name.empty() ? -1 : model.find_name(name);
}

} // namespace

int nearest_palette_entry(Colour colour) {
    int best = 0;
    // Only a strictly smaller distance replaces the best, so of equal distances the lower index
    // wins.
    int best_distance = 3 * 256;
    for (int i = 0; i < int(kMemoryPalette.size()); ++i) {
        const Colour& entry = kMemoryPalette[size_t(i)];
        const int distance = std::abs(colour.red - entry.red) +
                             std::abs(colour.green - entry.green) +
                             std::abs(colour.blue - entry.blue);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

MemoryRecord default_memory(int index, int memory_size) {
    MemoryRecord memory;
    // Memories 0 and 1 start in window 0 and memory 2 in window 1; later ones are in no window.
    // Memories 0 and 2 start as X and memory 1 as Y.
    memory.window = index < 2 ? 0 : index == 2 ? 1 : -1;
    // The colour index is one ahead of the memory index and wraps round the palette.
    memory.colour = kMemoryPalette[size_t(index + 1) % kMemoryPalette.size()];
    memory.legend_time = memory.legend_xy = index < 3;
    memory.xy_role = index == 1 ? XyRole::Y : index < 3 ? XyRole::X : XyRole::None;
    memory.values.assign(size_t(memory_size), 0.0f);
    // Room for any block name, so that a store never has to grow the stored name.
    memory.stored_name.reserve(kMaxNameLength);
    return memory;
}

Memories::Memories() {
    for (int i = 0; i < kDefaultMemories; ++i)
        records.push_back(default_memory(i, kDefaultMemorySize));
}

void copy_memory_contents(const MemoryRecord& source, MemoryRecord& destination) {
    destination.values = source.values;
    destination.stored_block = source.stored_block;
    destination.stored_name = source.stored_name;
    destination.start_index = source.start_index;
    destination.write_index = source.write_index;
    destination.wrapped = source.wrapped;
    destination.last_time = source.last_time;
    destination.storage_interval = source.storage_interval;
}

void fit_memory_buffer(MemoryRecord& memory, int memory_size) {
    // The buffer ends unwrapped, with the oldest kept value at 0. With nothing stored, write_index
    // becomes -1, the same empty state a reset sets.
    const int kept = std::min(stored_point_count(memory), memory_size);
    keep_newest(memory.values, memory.write_index, kept, memory_size);
    memory.start_index = 0;
    memory.write_index = kept - 1;
    memory.wrapped = false;
}

bool resize_memories(Memories& memories, int count, int memory_size) {
    count = std::clamp(count, 1, kMaxMemories);
    memory_size = std::clamp(memory_size, 1, kMaxMemorySize);
    // The new memories are made beside the old ones, so a size the machine cannot hold leaves
    // every memory as it was.
    std::vector<MemoryRecord> records;
    // On bad_alloc it returns false before anything in memories has been changed.
    try {
        records.reserve(size_t(count));
        for (int i = 0; i < std::min(count, memories.count()); ++i) {
            MemoryRecord m = memories.records[size_t(i)];
            // Only a change of size rebuilds the buffers; a memory of the same size keeps its ring
            // as it was.
            if (memory_size != memories.memory_size) fit_memory_buffer(m, memory_size);
            records.push_back(std::move(m));
        }
        while (int(records.size()) < count)
            records.push_back(default_memory(int(records.size()), memory_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (memory_size != memories.memory_size) {
        TimeAxis& axis = memories.axis;
        const int axis_points =
            point_count(axis.start_index, axis.write_index, axis.wrapped, memories.memory_size);
        // The time axis is laid out the way fit_memory_buffer lays out each record, oldest at 0,
        // so it stays in step with them.
        axis = {0, std::min(axis_points, memory_size) - 1, false, axis.storage_interval};
        memories.memory_size = memory_size;
    }
    // The swap commits all records at once, after every allocation has succeeded.
    memories.records.swap(records);
    return true;
}

void clear_memories(Memories& memories) {
    for (int i = 0; i < memories.count(); ++i)
        memories.records[size_t(i)] = default_memory(i, memories.memory_size);
    memories.axis = TimeAxis{};
}

bool assign_memory(Memories& memories, int memory, const Model& model, std::string_view name) {
    if (!valid_memory(memories, memory)) return false;
    // An empty name clears the assignment. An unknown name fails and leaves the memory as it was.
    const int block = name.empty() ? -1 : model.find_name(name);
    if (!name.empty() && block < 0) return false;
    MemoryRecord& m = memories.records[size_t(memory)];
    m.assigned_block = block;
    m.assigned_name.assign(name);
    return true;
}

void resolve_memory_blocks(Memories& memories, const Model& model) {
    for (MemoryRecord& m : memories.records) {
        // Names are looked up again against the given model, and a name no longer in it gives -1.
        m.assigned_block = block_of(model, m.assigned_name);
        m.stored_block = block_of(model, m.stored_name);
    }
}

void StorePoint(Memories& memories, const Model& model, float time, MemorySelection selection) {
    const int block_count = static_cast<int>(model.blocks.size());
    bool first = true;
    for (MemoryRecord& m : memories.records) {
        // A memory whose block index lies beyond the model's blocks is skipped, so a stale index
        // is never read.
        if (!selected(m, selection) || m.assigned_block >= block_count) continue;
        const int size = static_cast<int>(m.values.size());
        // After a reset write_index is -1, so the first store lands at 0. Passing the end wraps to
        // 0 and marks the ring full.
        ++m.write_index;
        if (m.write_index >= size) {
            m.write_index = 0;
            m.wrapped = true;
        } else if (m.write_index < 0) {
            m.write_index = 0;
        }
        // Once wrapped, the oldest value is the one just after the newest. With size 4, a write at
        // 0 puts the start at 1, and a write at 3 puts it at 0.
        if (m.wrapped) m.start_index = m.write_index + 1 < size ? m.write_index + 1 : 0;
        m.last_time = time;
        m.values[size_t(m.write_index)] = model.blocks[size_t(m.assigned_block)].output;
        m.stored_block = m.assigned_block;
        // Compared first, so the name is assigned only when it changes.
        if (m.stored_name != m.assigned_name) m.stored_name = m.assigned_name;
        if (first) {
            // The first memory stored decides the shared time axis that AlignMemory copies.
            memories.axis = {m.start_index, m.write_index, m.wrapped, m.storage_interval};
            first = false;
        }
    }
}

void ResetMemories(Memories& memories, float storage_interval, MemorySelection selection) {
    for (MemoryRecord& m : memories.records) {
        if (!selected(m, selection)) continue;
        m.start_index = 0;
        // -1 marks an empty ring; StorePoint's first increment makes it 0.
        m.write_index = -1;
        m.wrapped = false;
        m.last_time = 0.0f;
        m.storage_interval = storage_interval;
    }
}

void AlignMemory(Memories& memories, int memory, float time) {
    if (!valid_memory(memories, memory)) return;
    MemoryRecord& m = memories.records[size_t(memory)];
    // Takes the axis position and clears the values, so a memory that joins mid-run has its
    // indices in step with the others while holding zeros.
    m.start_index = memories.axis.start_index;
    m.write_index = memories.axis.write_index;
    m.wrapped = memories.axis.wrapped;
    m.storage_interval = memories.axis.storage_interval;
    m.last_time = time;
    std::fill(m.values.begin(), m.values.end(), 0.0f);
}

bool IsAssigned(const Memories& memories, int block) {
    return block >= 0 &&
           std::any_of(memories.records.begin(), memories.records.end(),
                       [block](const MemoryRecord& m) { return m.assigned_block == block; });
}

void assigned_blocks(const Memories& memories, std::vector<int>& blocks) {
    blocks.clear();
    for (const MemoryRecord& m : memories.records)
        if (m.assigned_block >= 0) blocks.push_back(m.assigned_block);
    // Sorted and without duplicates, so a block assigned to two memories appears once.
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
}

bool OutputSpecified(const Memories& memories) {
    return std::any_of(memories.records.begin(), memories.records.end(), [](const MemoryRecord& m) {
        return m.assigned_block >= 0 && m.window >= 0;
    });
}

bool HasContents(const Memories& memories, int memory) {
    return valid_memory(memories, memory) && !memories.records[size_t(memory)].stored_name.empty();
}

float memory_point(const MemoryRecord& memory, int k) {
    const size_t size = memory.values.size();
    // k counts from the oldest point: with size 4, start 3 and k 2, slot 1 is read.
    return memory.values[(size_t(memory.start_index) + size_t(k)) % size];
}

int stored_point_count(const MemoryRecord& memory) {
    return point_count(memory.start_index, memory.write_index, memory.wrapped,
                       static_cast<int>(memory.values.size()));
}

} // namespace kiv
