// Table files read into a chosen table of fixed size, and written.
#include "documents/table_file.h"

#include <algorithm>

#include "documents/side_file.h"
#include "model/message_list.h"

namespace kiv {

Status read_table_file(Workspace& ws, int table, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        TableStore& tables = ws.tables;
        if (tables.count1() + tables.count2() == 0)
            return side_file_failure(ws, Status::FileRead, kNoTablesText);
        if (table < 0 || table >= tables.count1() + tables.count2())
            return side_file_failure(ws, Status::FileRead, kTableLoadErrorText,
                                     format_message("There is no table %d", table + 1));
        // Tables are counted over the 1-dimensional ones, then the 2-dimensional ones: with count1
        // of 3, table 4 is two[1].
        const bool two = table >= tables.count1();
        std::vector<float>& cells = two ? tables.two[size_t(table - tables.count1())].cells
                                        : tables.one[size_t(table)].values;
        // A 1-dimensional table has one column. When ny is 0, rows is 0, so no line is taken.
        const size_t columns = two ? size_t(tables.two[size_t(table - tables.count1())].ny) : 1;
        const size_t rows = columns == 0 ? 0 : cells.size() / columns;
        // Lines are read into a zeroed copy, so cells the file does not reach become 0 and a
        // failed read leaves the table as it was.
        std::vector<float> values(cells.size(), 0.0f);
        size_t filled = 0;
        // Copies at most columns fields into row filled, leaving zeros for missing fields, and
        // returns false to stop reading once every row is filled.
        auto row = [&](int, std::span<const float> fields) {
            if (filled >= rows) return false;
            std::copy_n(fields.begin(), std::min(fields.size(), columns),
                        values.begin() + std::ptrdiff_t(filled * columns));
            return ++filled < rows;
        };
        std::string message;
        if (read_table_rows(path, row, message) != Status::Ok) {
            // The reason goes on a line of its own in the message buffer, so its trailing line end
            // is dropped.
            if (!message.empty() && message.back() == '\n') message.pop_back();
            return side_file_failure(ws, Status::FileRead, kTableLoadErrorText, message);
        }
        // The table takes the new values only after the whole file was read.
        cells.swap(values);
        return Status::Ok;
    });
}

Status write_table_file(Workspace& ws, int table, const std::string& path) {
    return run_side_file_operation(ws, [&] {
        if (write_table_values(ws.tables, table, path) != 0)
            return side_file_failure(ws, Status::FileWrite, kTableSaveErrorText);
        return Status::Ok;
    });
}

} // namespace kiv
