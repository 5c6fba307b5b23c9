// The 1- and 2-dimensional tables that function generators read, kept by name. Tables live
// apart from any Model: they survive compilations and runs until they are removed.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/status.h"

namespace kiv {

struct RunData;

inline constexpr int kMaxTables1 = 100;        // 1-dimensional tables
inline constexpr int kMaxTables2 = 100;        // 2-dimensional tables
inline constexpr int kMaxTableNameLength = 14; // longer names are cut
inline constexpr int kMaxTableSize = 32767; // values of a 1-D table, rows or columns of a 2-D one

// Equally spaced samples: an FNG block maps values.front() to its x_min and values.back() to
// its x_max.
struct Table1 {
    std::string name;
    std::vector<float> values;

    int points() const { return static_cast<int>(values.size()); }
};

// nx rows (x direction) of ny values (y direction), row after row.
struct Table2 {
    std::string name;
    int nx = 0;
    int ny = 0;
    std::vector<float> cells;

    float& at(int i, int j) { return cells[size_t(i) * size_t(ny) + size_t(j)]; }
    float at(int i, int j) const { return cells[size_t(i) * size_t(ny) + size_t(j)]; }
};

// Both lists are compact: the index of a table is its position in its list.
struct TableStore {
    std::vector<Table1> one;
    std::vector<Table2> two;

    int count1() const { return static_cast<int>(one.size()); }
    int count2() const { return static_cast<int>(two.size()); }
};

// Creates or resizes a table; 0 on success, 1 on failure. index == count appends a new table
// of zeros (failing when the list is full or memory is short); a smaller index resizes that
// table and renames it, zeroing the cells added. A table that cannot be resized is left as it
// was.
int create_table1(TableStore& tables, int index, std::string_view name, int n);
int create_table2(TableStore& tables, int index, std::string_view name, int nx, int ny);

// 1 when removed, 0 when the index is out of range. The last table of the list takes the
// freed position.
int remove_table1(TableStore& tables, int index);
int remove_table2(TableStore& tables, int index);
void remove_all_tables(TableStore& tables);

// Sets every value of a table (dimension 1 or 2) to 0; 1 when done, 0 when index or dimension
// is invalid.
int clear_table(TableStore& tables, int index, int dimension);

// The index of the first table of a list whose name equals name without regard to letter case,
// or -1; two_dimensional chooses the list.
int find_table(const TableStore& tables, std::string_view name, bool two_dimensional);

// Directions of table_copy: sources and destinations.
inline constexpr int kCopyFromTable = 1;
inline constexpr int kCopyFromMemory = 2;
inline constexpr int kCopyToTable = 4;
inline constexpr int kCopyToMemory = 8;

// Copies between 1-D tables and memories (dimension 1, by the direction flags) or between 2-D
// tables (dimension 2); cells the source does not cover become 0. 1 on success; 0 on failure,
// with the reason in message (a 1-D table source without a destination flag fails silently).
int table_copy(RunData& rd, int source, int destination, int flags, int dimension,
               std::string& message);

// Writes a table as a table file: a 1-D table one value per line, a 2-D table one row per
// line with its values separated by a blank, each value in a 10-character field. index runs
// over both lists, the 2-D tables from count1() on. 0 on success, -1 on failure.
int write_table_values(const TableStore& tables, int index, const std::string& path);

// Called with each line of numbers of a table file in order (its line number from 1 and its
// values); answers whether to read on.
using TableRowReader = std::function<bool(int line_number, std::span<const float> values)>;

// Reads a table file line by line: lines longer than 999 characters are cut, blank lines passed
// over, and every field must be a number. Returns 0 when the file ended or row asked to stop,
// or Status::Unavailable with the reason in message when the file cannot be opened or read or
// holds a field that is not a number.
Status read_table_rows(const std::string& path, const TableRowReader& row, std::string& message);

// Reads a table file into the table called name: 1-dimensional when every line holds one
// value (one value per line), otherwise 2-dimensional with one row per line; blank lines are
// ignored and lines longer than 999 characters are cut. A table of that name and dimension
// takes the new values and size; otherwise a new table is made. Returns 0, or
// Status::Unavailable with the reason in message (the store is then unchanged).
Status load_table_file(TableStore& tables, std::string_view name, const std::string& path,
                       std::string& message);

} // namespace kiv
