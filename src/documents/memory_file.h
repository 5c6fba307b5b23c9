// Memory files (".MEM"): a line of headings, the time column's first and then one per stored
// signal (normally a block name), separated by blanks or tabs; then one row per point, its time
// followed by one value per signal column.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kMemoryFileNotOpenedText = "File could not be opened for reading";
inline constexpr std::string_view kMemoryFileEmptyText = "File is empty";

// Which memory each signal column fills: pairs (column, memory), both counted from 0, the
// columns among the signal columns (the headings after the time column's).
using MemoryPairing = std::vector<std::pair<int, int>>;

// The signal columns of a memory file, from its first line (999 characters at most). A file
// that cannot be opened gives kMemoryFileNotOpenedText, one without a heading after the time
// column's kMemoryFileEmptyText (Status::FileRead, the message in the message buffer).
Status read_memory_headings(Workspace& ws, const std::string& path,
                            std::vector<std::string>& columns);

// "Copy All": column i into memory i for i below both counts.
MemoryPairing pair_in_order(int columns, int memories);

// Reads the rows of a memory file into the paired memories: row r's value of a paired column
// becomes point r of its memory, for at most as many rows as a memory holds points. Each paired
// memory then holds the rows read, oldest first, and the rest of its buffer 0: stored name the
// column's heading, stored block the block of that name (-1 when none), start index 0, write
// index rows - 1, not wrapped, storage interval the time of row 2 less that of row 1 (with one
// row its time, with none 1), last time that of the last row. A row short of a value for every
// column or with a field that is not a number, or a pairing naming a column or memory that does
// not exist, fails with Status::FileRead and changes no memory. An empty pairing reads nothing.
Status read_memory_file(Workspace& ws, const std::string& path, const MemoryPairing& pairing);

// Writes every memory with contents: the headings "time" and the stored names, then one row per
// point, oldest first, the time from the time axis of the memory holding the most points; a
// memory holding fewer points gives 0 after its newest. Numbers are written "%.9g", which reads
// back to the same value. Status::FileWrite with the reason in the message buffer when no memory
// has contents or the file cannot be written; an old file stays as it was.
Status write_memory_file(Workspace& ws, const std::string& path);

} // namespace kiv
