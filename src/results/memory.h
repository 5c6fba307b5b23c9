// Memories: fixed-size ring buffers that record the time history of block outputs during runs,
// with the output settings (which block, which window, colour, scale, legend, X-Y role).
// Memories are numbered from 1 for the user; here they are indexed from 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct Model;

// Ranges and start-up sizes of the memories.
inline constexpr int kMaxMemories = 10000;
inline constexpr int kMaxMemorySize = 10000;
inline constexpr int kDefaultMemories = 3;
inline constexpr int kDefaultMemorySize = 501;
inline constexpr int kMaxGraphicWindows = 10; // figure windows a memory's window may name

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// The seven curve colours: red, green, blue, yellow, cyan, magenta, white.
inline constexpr std::array<Colour, 7> kMemoryPalette = {{{255, 0, 0},
                                                          {0, 255, 0},
                                                          {0, 0, 255},
                                                          {255, 255, 0},
                                                          {0, 255, 255},
                                                          {255, 0, 255},
                                                          {255, 255, 255}}};

// The palette entry nearest a colour: the smallest sum of the absolute differences of the red,
// green and blue components, the first entry on a tie.
int nearest_palette_entry(Colour colour);

enum class XyRole : int { None = 0, X = 1, Y = 2 };

// 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot.
inline constexpr int kLineStyleCount = 5;

struct MemoryRecord {
    int window = -1;           // w >= 0: drawn in graphic window w + 1; w < 0: not drawn, window -w
    int assigned_block = -1;   // block whose output is recorded, -1 none
    int stored_block = -1;     // block whose values are in the buffer
    std::string assigned_name; // as the user typed it
    std::string stored_name;   // not empty when the memory has contents
    float minimum = -0.4f;     // scale
    float maximum = 1.6f;
    Colour colour;
    bool hold = false;
    std::vector<float> values; // the ring buffer, memory size points
    bool legend_time = false;  // "Show legends" in Table and X vs Time mode
    bool legend_xy = false;    // "Show legends" in X vs Y mode
    XyRole xy_role = XyRole::None;
    int start_index = 0;    // oldest value
    int write_index = -1;   // newest value, -1 when empty
    bool wrapped = false;   // the buffer has been filled once
    float last_time = 0.0f; // time of the newest value; older ones lie storage_interval apart
    float storage_interval = 0.0f;
    int line_style = 0;
};

// The buffer indices shared by all memories: those of the first memory with an assigned block,
// copied at every store, so that a memory that starts recording later can be aligned with them.
struct TimeAxis {
    int start_index = 0;
    int write_index = -1;
    bool wrapped = false;
    float storage_interval = 0.0f;
};

struct Memories {
    Memories(); // kDefaultMemories memories of kDefaultMemorySize points in the default layout

    std::vector<MemoryRecord> records;
    TimeAxis axis;
    int memory_size = kDefaultMemorySize; // points per memory; every buffer has this length

    int count() const { return static_cast<int>(records.size()); }
};

// Memory index's settings at creation: memories 1 and 2 form an X-Y pair in window 1, memory 3 is
// X in window 2, all three with legends; the others are not drawn. Colour: palette (index + 1) % 7.
MemoryRecord default_memory(int index, int memory_size);

// Changes the number of memories and their size (each kept within 1 .. 10000). Memories keep
// their settings and their newest points (as many as fit), moved to the start of the buffer;
// new memories get the defaults of their index. False, changing nothing, when the machine cannot
// hold the new sizes.
[[nodiscard]] bool resize_memories(Memories& memories, int count, int memory_size);

// Copies the points, the stored block and name and the ring of one memory into another.
void copy_memory_contents(const MemoryRecord& source, MemoryRecord& destination);

// Gives a memory a buffer of memory_size points holding its newest points (as many as fit), oldest
// first from index 0; the points after them are 0. The buffer it had may be of any size above 0.
void fit_memory_buffer(MemoryRecord& memory, int memory_size);

// Restores every memory's defaults and empties its contents (the Model is cleared together with
// its output settings). The sizes stay.
void clear_memories(Memories& memories);

// Assigns the block named name (letter case ignored) to memory index; an empty name removes the
// assignment. Answers false, changing nothing, when the name is not a block of the Model or the
// memory does not exist.
bool assign_memory(Memories& memories, int memory, const Model& model, std::string_view name);

// Looks the assigned and stored names up again after a compilation: a name that is no longer a
// block keeps its text and gets block index -1.
void resolve_memory_blocks(Memories& memories, const Model& model);

// Which memories a store or a reset concerns: all with an assigned block (Table mode), or only
// those that are also drawn (window >= 0, the figure in the graphic modes).
enum class MemorySelection { Assigned, Drawn };

// Stores the outputs of the assigned blocks at time into their memories, in memory order, and
// copies the first one's indices to the shared time axis. Allocates nothing. A block index
// outside the Model counts as no assignment.
void StorePoint(Memories& memories, const Model& model, float time,
                MemorySelection selection = MemorySelection::Assigned);

// Empties the selected memories for a fresh run that stores a point every storage_interval.
void ResetMemories(Memories& memories, float storage_interval,
                   MemorySelection selection = MemorySelection::Assigned);

// Gives a memory that starts recording later the shared time axis, its newest point at time,
// and all values 0.
void AlignMemory(Memories& memories, int memory, float time);

bool IsAssigned(const Memories& memories, int block);

// The blocks assigned to some memory, in record order and each once (the Table header and rows).
void assigned_blocks(const Memories& memories, std::vector<int>& blocks);

// At least one memory has an assigned block and is drawn: a run has somewhere to put its output.
bool OutputSpecified(const Memories& memories);

bool HasContents(const Memories& memories, int memory);

// Number of values in the buffer, from the oldest at start_index to the newest at write_index.
int stored_point_count(const MemoryRecord& memory);

// Stored value k, counted from the oldest (0 .. stored_point_count - 1).
float memory_point(const MemoryRecord& memory, int k);

} // namespace kiv
