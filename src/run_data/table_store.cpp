// The table store: creating, resizing, removing, clearing and finding tables, copies between
// tables and memories, and table files.
#include "run_data/table_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/format_value.h"
#include "files/output_file.h"
#include "files/text_input.h"
#include "model/catalogue.h"
#include "model/message_list.h"
#include "run_data/run_data.h"

namespace kiv {

namespace {

// Longer names are cut to kMaxTableNameLength without any error.
std::string table_name(std::string_view name) {
    return std::string(name.substr(0, kMaxTableNameLength));
}

// Zero is a valid size: the table simply has no cells.
bool valid_size(int n) {
    return n >= 0 && n <= kMaxTableSize;
}

// A new table's cells: the old cells where both indices lie inside the old table, else 0.
std::vector<float> resized_cells(const Table2& table, int nx, int ny) {
    // Cells are row-major with ny per row: cell (i, j) is at i * ny + j. For example, resizing 2x3
    // to 3x2 copies 2 rows of 2 columns; old (1,0) at 3 lands at new index 2, and row 2 stays 0.
    std::vector<float> cells(size_t(nx) * size_t(ny), 0.0f);
    const int rows = std::min(nx, table.nx);
    const int columns = std::min(ny, table.ny);
    for (int i = 0; i < rows; ++i)
        std::copy_n(&table.cells[size_t(i) * size_t(table.ny)], columns,
                    &cells[size_t(i) * size_t(ny)]);
    return cells;
}

// Values are equally spaced over the run: the run's end time when there is one, else the final
// time, else 5 s.
float memory_time_span(const RunData& rd) {
    // The run's end time wins when positive, then the final-time option; 5 is the fallback when
    // both are 0 or below.
    if (rd.run.end_time > 0.0f) return rd.run.end_time;
    if (rd.options.final_time > 0.0f) return rd.options.final_time;
    return 5.0f;
}

void copy_table_to_memory(const RunData& rd, const Table1& table, MemoryRecord& memory) {
    // The count is capped by the memory's buffer. For example, a 600-point table into a 501-point
    // memory copies 501 values, and buffer entries past the copied count are left as they were.
    const int count = std::min(table.points(), static_cast<int>(memory.values.size()));
    std::copy_n(table.values.begin(), count, memory.values.begin());
    const float span = memory_time_span(rd);
    // The memory now holds table data, not a block's output: no stored block, and the table name
    // as stored name so it counts as having contents. With a span of 5 and 500 points, values lie
    // 0.01 apart, the newest at 5. An empty table gives write_index -1.
    memory.stored_block = -1;
    memory.stored_name = table.name;
    memory.start_index = 0;
    memory.write_index = count - 1;
    memory.wrapped = false;
    memory.last_time = span;
    memory.storage_interval = span / float(count > 0 ? count : 1);
}

// The stored points in ring order from the oldest; cells after the newest point become 0.
void copy_memory_to_table(const MemoryRecord& memory, Table1& table) {
    // The table keeps its own length: extra table points become 0 and surplus memory points are
    // dropped.
    const int count = stored_point_count(memory);
    for (int i = 0; i < table.points(); ++i)
        table.values[size_t(i)] = i < count ? memory_point(memory, i) : 0.0f;
}

// The exit number identifies which check refused the copy.
std::string copy_error(int exit) {
    return format_message("Internal error table_copy() exit %d", exit);
}

// Returns 0 so callers can write return fail(...) as their failure result.
int fail(std::string& message, std::string text) {
    message = std::move(text);
    return 0;
}

// Returns 1 on success and 0 on failure. The source flag is tested first, kCopyFromTable before
// kCopyFromMemory. A table source with no destination flag returns 0 and leaves message as it was.
int copy_one_dimensional(RunData& rd, int source, int destination, int flags,
                         std::string& message) {
    TableStore& tables = rd.tables;
    std::vector<MemoryRecord>& memories = rd.memories.records;
    auto table_ok = [&](int index) { return index >= 0 && index < tables.count1(); };
    auto memory_ok = [&](int index) { return index >= 0 && index < rd.memories.count(); };
    if (flags & kCopyFromTable) {
        if (!table_ok(source)) return fail(message, copy_error(1));
        const Table1& from = tables.one[size_t(source)];
        if (flags & kCopyToTable) {
            if (!table_ok(destination)) return fail(message, copy_error(2));
            Table1& to = tables.one[size_t(destination)];
            // The destination keeps its length: missing source values give 0, surplus ones are
            // ignored.
            for (int i = 0; i < to.points(); ++i)
                to.values[size_t(i)] = i < from.points() ? from.values[size_t(i)] : 0.0f;
            return 1;
        }
        if (flags & kCopyToMemory) {
            if (!memory_ok(destination)) return fail(message, copy_error(3));
            copy_table_to_memory(rd, from, memories[size_t(destination)]);
            return 1;
        }
        return 0;
    }
    if (flags & kCopyFromMemory) {
        if (!memory_ok(source)) return fail(message, copy_error(4));
        const MemoryRecord& from = memories[size_t(source)];
        if (flags & kCopyToTable) {
            if (!table_ok(destination)) return fail(message, copy_error(5));
            // An empty memory is refused so the table keeps its previous values.
            if (stored_point_count(from) == 0) return fail(message, "Source memory is empty");
            copy_memory_to_table(from, tables.one[size_t(destination)]);
            return 1;
        }
        if (flags & kCopyToMemory) {
            if (!memory_ok(destination)) return fail(message, copy_error(6));
            // Copying a memory onto itself does nothing and still counts as success.
            if (source != destination) copy_memory_contents(from, memories[size_t(destination)]);
            return 1;
        }
        return fail(message, copy_error(7));
    }
    return fail(message, copy_error(8));
}

// Both tables keep their dimensions; cells outside the source's nx by ny become 0 in the
// destination.
int copy_two_dimensional(TableStore& tables, int source, int destination, std::string& message) {
    auto table_ok = [&](int index) { return index >= 0 && index < tables.count2(); };
    if (!table_ok(source) || !table_ok(destination)) return fail(message, copy_error(9));
    const Table2& from = tables.two[size_t(source)];
    Table2& to = tables.two[size_t(destination)];
    for (int i = 0; i < to.nx; ++i)
        for (int j = 0; j < to.ny; ++j)
            to.at(i, j) = i < from.nx && j < from.ny ? from.at(i, j) : 0.0f;
    return 1;
}

constexpr const char* kBlanks = " \t\r\v\f";

// A valid name has 1 to kMaxTableNameLength characters and contains none of kBlanks, which include
// the space.
bool valid_table_name(std::string_view name) {
    return !name.empty() && name.size() <= size_t(kMaxTableNameLength) &&
           name.find_first_of(kBlanks) == std::string_view::npos;
}

// Puts the values read into the table of that name and dimension, made anew when there is none.
Status store_table(TableStore& tables, std::string_view name, int rows, int columns,
                   std::vector<float>& values, std::string& message) {
    // One value per line makes a 1-D table of rows points. Two or more columns make a 2-D table
    // with nx = rows and ny = columns; for example, 4 lines of 3 values give a 4x3 table.
    const bool two = columns > 1;
    int index = find_table(tables, name, two);
    // The table-count limit applies only to a new name; an existing table of that name is reused
    // in place.
    if (index < 0 && (two ? tables.count2() >= kMaxTables2 : tables.count1() >= kMaxTables1)) {
        message = two ? "Too many 2-dimensional tables\n" : "Too many 1-dimensional tables\n";
        return Status::Unavailable;
    }
    if (index < 0) index = two ? tables.count2() : tables.count1();
    // On an existing index, create_* resizes the table to the new dimensions, and the swap then
    // replaces all its cells. values holds exactly rows * columns numbers, the size the table was
    // just given.
    const int failed = two ? create_table2(tables, index, name, rows, columns)
                           : create_table1(tables, index, name, rows);
    if (failed) {
        message = "Error adding table\n";
        return Status::Unavailable;
    }
    if (two)
        tables.two[size_t(index)].cells.swap(values);
    else
        tables.one[size_t(index)].values.swap(values);
    return Status::Ok;
}

} // namespace

// Returns 0 on success and 1 on failure. An index equal to count1() appends; a smaller index
// renames the table and resizes it, keeping its leading values and filling new ones with 0. An
// allocation failure yields 1.
int create_table1(TableStore& tables, int index, std::string_view name, int n) {
    if (index < 0 || index > tables.count1() || !valid_size(n)) return 1;
    try {
        std::string new_name = table_name(name);
        if (index == tables.count1()) {
            // Appending stops at kMaxTables1 tables.
            if (index >= kMaxTables1) return 1;
            tables.one.push_back(Table1{std::move(new_name), std::vector<float>(size_t(n), 0.0f)});
        } else {
            Table1& table = tables.one[size_t(index)];
            table.values.resize(size_t(n), 0.0f);
            table.name = std::move(new_name);
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int create_table2(TableStore& tables, int index, std::string_view name, int nx, int ny) {
    if (index < 0 || index > tables.count2() || !valid_size(nx) || !valid_size(ny)) return 1;
    try {
        std::string new_name = table_name(name);
        if (index == tables.count2()) {
            if (index >= kMaxTables2) return 1;
            tables.two.push_back(Table2{std::move(new_name), nx, ny,
                                        std::vector<float>(size_t(nx) * size_t(ny), 0.0f)});
        } else {
            Table2& table = tables.two[size_t(index)];
            // The new cells are built before any member changes, so a failed allocation leaves the
            // table unchanged.
            std::vector<float> cells = resized_cells(table, nx, ny);
            table.cells.swap(cells);
            table.nx = nx;
            table.ny = ny;
            table.name = std::move(new_name);
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int remove_table1(TableStore& tables, int index) {
    if (index < 0 || index >= tables.count1()) return 0;
    // The last table moves into the hole, so table order is not kept and the moved table's index
    // changes. Returns 1 if removed, 0 if the index is out of range.
    if (index != tables.count1() - 1) tables.one[size_t(index)] = std::move(tables.one.back());
    tables.one.pop_back();
    return 1;
}

int remove_table2(TableStore& tables, int index) {
    if (index < 0 || index >= tables.count2()) return 0;
    if (index != tables.count2() - 1) tables.two[size_t(index)] = std::move(tables.two.back());
    tables.two.pop_back();
    return 1;
}

void remove_all_tables(TableStore& tables) {
    tables.one.clear();
    tables.two.clear();
}

// Zeroes values but keeps sizes. Any dimension other than 1 or 2, or an index out of range,
// returns 0.
int clear_table(TableStore& tables, int index, int dimension) {
    if (dimension == 1 && index >= 0 && index < tables.count1()) {
        std::fill(tables.one[size_t(index)].values.begin(), tables.one[size_t(index)].values.end(),
                  0.0f);
        return 1;
    }
    if (dimension == 2 && index >= 0 && index < tables.count2()) {
        std::fill(tables.two[size_t(index)].cells.begin(), tables.two[size_t(index)].cells.end(),
                  0.0f);
        return 1;
    }
    return 0;
}

// 1-D and 2-D tables are searched separately, so the same name may exist in both. The first match
// by names_equal wins; -1 means none.
int find_table(const TableStore& tables, std::string_view name, bool two_dimensional) {
    if (two_dimensional) {
        for (int k = 0; k < tables.count2(); ++k)
            if (names_equal(tables.two[size_t(k)].name, name)) return k;
    } else {
        for (int k = 0; k < tables.count1(); ++k)
            if (names_equal(tables.one[size_t(k)].name, name)) return k;
    }
    return -1;
}

int table_copy(RunData& rd, int source, int destination, int flags, int dimension,
               std::string& message) {
    if (dimension == 1) return copy_one_dimensional(rd, source, destination, flags, message);
    // For 2-D copies the flags are not consulted: both indices are table indices.
    if (dimension == 2) return copy_two_dimensional(rd.tables, source, destination, message);
    return fail(message, copy_error(10));
}

int write_table_values(const TableStore& tables, int index, const std::string& path) {
    // 1-D and 2-D tables share one index range, 1-D first. With 3 1-D tables, index 4 is two[1].
    // Returns 0 on success and -1 on a bad index, open failure or failed commit.
    if (index < 0 || index >= tables.count1() + tables.count2()) return -1;
    OutputFile out;
    std::string problem;
    if (!out.open(path, problem)) return -1;
    std::string line;
    std::string field;
    auto write_line = [&] {
        line += '\n';
        out.write(line);
        line.clear();
    };
    if (index < tables.count1()) {
        for (float value : tables.one[size_t(index)].values) {
            // One value per line, in table order.
            line = format_value(value, 10, field);
            write_line();
        }
    } else {
        const Table2& table = tables.two[size_t(index - tables.count1())];
        // A blank between the fields keeps values that fill their whole field apart.
        for (int i = 0; i < table.nx; ++i) {
            // One row per line, its ny values in column order.
            for (int j = 0; j < table.ny; ++j) {
                if (j > 0) line += ' ';
                line += format_value(table.at(i, j), 10, field);
            }
            write_line();
        }
    }
    return out.commit(problem) ? 0 : -1;
}

Status read_table_rows(const std::string& path, const TableRowReader& row, std::string& message) {
    LineReader file(path);
    if (!file.is_open()) {
        message = format_message("Table file %s could not be opened: %s\n", path.c_str(),
                                 file.problem().c_str());
        return Status::Unavailable;
    }
    std::vector<std::string_view> fields;
    std::vector<float> values;
    std::string_view line;
    // Blank lines are skipped but still counted, so line numbers in messages match the file.
    for (int line_number = 1; file.next_line(line); ++line_number) {
        split_fields(line, fields);
        if (fields.empty()) continue;
        values.resize(fields.size());
        for (size_t k = 0; k < fields.size(); ++k) {
            // The first field that does not parse ends the whole reading with a message naming the
            // line and the field.
            if (!parse_float(fields[k], values[k])) {
                const std::string bad(fields[k]);
                message = format_message("Line %d of table file %s: '%s' is not a number\n",
                                         line_number, path.c_str(), bad.c_str());
                return Status::Unavailable;
            }
        }
        // A row callback answering false stops reading with Ok; the caller must record its own
        // refusal.
        if (!row(line_number, values)) return Status::Ok;
    }
    // failed() separates a read error from a normal end of file.
    if (file.failed()) {
        message = format_message("Error reading table file %s: %s\n", path.c_str(),
                                 file.problem().c_str());
        return Status::Unavailable;
    }
    return Status::Ok;
}

namespace {

// The whole reading; load_table_file turns a failed allocation into its message.
Status read_table_file(TableStore& tables, std::string_view name, const std::string& path,
                       std::string& message) {
    // A NUL-terminated copy of the name, needed for %s.
    const std::string shown(name);
    if (!valid_table_name(name)) {
        message = format_message("Table name '%s' is not valid: 1 to %d characters, no blanks\n",
                                 shown.c_str(), kMaxTableNameLength);
        return Status::Unavailable;
    }
    std::vector<float> values;
    int rows = 0;
    int columns = 0;
    bool refused = false;
    // The first row fixes the column count, and later rows must match it. For example, lines of 3,
    // 3 and 2 values are refused at the third line. A row beyond kMaxTableSize is refused as well.
    auto row = [&](int line_number, std::span<const float> fields) {
        const int count = static_cast<int>(fields.size());
        if (rows > 0 && count != columns) {
            message = format_message(
                "Line %d of table file %s holds %d values where the lines before hold %d\n",
                line_number, path.c_str(), count, columns);
        } else if (++rows > kMaxTableSize) {
            message = format_message("Table file %s has more than %d lines of values\n",
                                     path.c_str(), kMaxTableSize);
        } else {
            columns = count;
            values.insert(values.end(), fields.begin(), fields.end());
            return true;
        }
        refused = true;
        return false;
    };
    // The refused flag is needed because a refusal makes read_table_rows return Ok.
    if (read_table_rows(path, row, message) != Status::Ok || refused) return Status::Unavailable;
    // A file that holds only blank lines is refused.
    if (rows == 0) {
        message = format_message("Table file %s holds no values\n", path.c_str());
        return Status::Unavailable;
    }
    // The collected values are handed over by swap, so no second copy of the values is made.
    return store_table(tables, name, rows, columns, values, message);
}

} // namespace

Status load_table_file(TableStore& tables, std::string_view name, const std::string& path,
                       std::string& message) {
    try {
        return read_table_file(tables, name, path, message);
    } catch (const std::bad_alloc&) {
        // The store is left as it was; only the message may be beyond memory too.
        try {
            // Formatting can itself fail to allocate; then the message is left empty rather than
            // throwing.
            message = format_message("Not enough memory to read table file %s\n", path.c_str());
        } catch (const std::bad_alloc&) {
            message.clear();
        }
        return Status::Unavailable;
    }
}

} // namespace kiv
