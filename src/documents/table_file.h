// Table files (".ASC") read into and written from a chosen table: a 1-dimensional table one
// value per line, a 2-dimensional table one row per line, each value in a field of 10
// characters (format_value), the fields of a row one blank apart.
#pragma once

#include <string>
#include <string_view>

#include "workspace/workspace.h"

namespace kiv {

inline constexpr std::string_view kNoTablesText = "No tables present";
inline constexpr std::string_view kTableLoadErrorText = "An error occurred while loading table";
inline constexpr std::string_view kTableSaveErrorText = "An error occurred while saving table";

// Reads a table file into table number table, counted over the 1-dimensional tables and then
// the 2-dimensional ones (as the "Select a Table" dialog lists them); the table keeps its size.
// A 1-dimensional table takes the first value of each line until it is full, a 2-dimensional
// one a row per line, its missing fields 0 and fields past its columns ignored, until all rows
// are filled. Values for which the file has no line become 0. Lines are cut to 999
// characters, blank lines passed over, and a last line without a line end is read as a line.
// A file that cannot be read or holds a field that is not a number fails with Status::FileRead
// and kTableLoadErrorText and the reason in the message buffer; the table is then unchanged.
Status read_table_file(Workspace& ws, int table, const std::string& path);

// Writes table number table (counted as above). Status::FileWrite with kTableSaveErrorText in
// the message buffer when it cannot be written; an old file stays as it was.
Status write_table_file(Workspace& ws, int table, const std::string& path);

} // namespace kiv
