// Table files read into a chosen table of fixed size, refused whole, and written back.
#include "documents/table_file.h"

#include "side_file_fixture.h"

namespace kiv {
namespace {

// Gives each test one 1-dimensional table "line" of 4 values and one 2-dimensional table "grid" of
// 2 rows by 3, both filled with 9.
class TableFileTest : public SideFileTest {
  protected:
    void SetUp() override {
        SideFileTest::SetUp();
        // The create functions return 0 on success.
        ASSERT_EQ(create_table1(ws.tables, 0, "line", 4), 0);
        ASSERT_EQ(create_table2(ws.tables, 0, "grid", 2, 3), 0);
        // The 9s make a zero written by a read visible, and they let refused reads be checked as
        // leaving both tables untouched.
        ws.tables.one[0].values = {9, 9, 9, 9};
        ws.tables.two[0].cells = {9, 9, 9, 9, 9, 9};
    }
    // These are the table numbers read_table_file and write_table_file take. The grid is number 1
    // because it follows the one 1-dimensional table.
    static constexpr int kLine = 0; // the 2-dimensional tables follow the 1-dimensional ones
    static constexpr int kGrid = 1;
    const std::vector<float>& line() const { return ws.tables.one[0].values; }
    const std::vector<float>& grid() const { return ws.tables.two[0].cells; }
};

// The cases run in turn on the same tables, yet cells that a file does not reach come out 0 and
// not as the previous case left them. So a read clears the rest of the table. For the grid, "1
// 2\n4\t5 6 7" gives row 1 as 1 2 0, with the short row padded, and row 2 as 4 5 6, with the 7
// dropped.
TEST_F(TableFileTest, TheFileFillsTheTableAsFarAsItGoes) {
    const struct {
        int table;
        std::string contents;
        std::vector<float> values;
    } cases[] = {
        {kLine, "1\n2 7\n\n3", {1, 2, 3, 0}},               // first values, blank line, no end
        {kLine, "1\n2\n3\n4\n5\nnot read\n", {1, 2, 3, 4}}, // reading stops when full
        {kLine, "", {0, 0, 0, 0}},
        {kGrid, "1 2\n4\t5 6 7\n", {1, 2, 0, 4, 5, 6}}, // a short row, a long row
        {kGrid, "1 2 3\r\n", {1, 2, 3, 0, 0, 0}},
        {kGrid, "1" + std::string(10000, ' ') + "2\n3 4 5\n", {1, 0, 0, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        // The first 20 characters of the contents are enough to tell the cases apart in a failure
        // report.
        SCOPED_TRACE(c.contents.substr(0, 20));
        ASSERT_EQ(read_table_file(ws, c.table, file("t.asc", c.contents)), Status::Ok)
            << ws.message_buffer;
        EXPECT_EQ(c.table == kLine ? line() : grid(), c.values);
    }
}

TEST_F(TableFileTest, AFileThatCannotBeReadLeavesTheTable) {
    // A directory where a file is expected makes the open fail.
    std::filesystem::create_directory(folder / "dir");
    const std::string error(kTableLoadErrorText);
    const struct {
        int table;
        std::string path;
        std::string message;
    } cases[] = {
        {kGrid, file("word.asc", "1 2 3\n4 x 6\n"),
         error + "\nLine 2 of table file " + path("word.asc") + ": 'x' is not a number"},
        {kLine, path("dir"),
         error + "\nTable file " + path("dir") + " could not be opened: not a regular file"},
        {2, file("any.asc", "1\n"), error + "\nThere is no table 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read_table_file(ws, c.table, c.path), Status::FileRead);
        EXPECT_EQ(ws.message_buffer, c.message);
        EXPECT_EQ(line(), std::vector<float>(4, 9.0f));
        EXPECT_EQ(grid(), std::vector<float>(6, 9.0f));
    }
    // With no tables at all, the message is kNoTablesText alone, without the load-error heading
    // the other cases carry.
    remove_all_tables(ws.tables);
    EXPECT_EQ(read_table_file(ws, 0, path("any.asc")), Status::FileRead);
    EXPECT_EQ(ws.message_buffer, kNoTablesText);
}

TEST_F(TableFileTest, AWrittenFileReadsBackToTheSameBytes) {
    // Some values, such as -123456789, cannot be written exactly. The first write already rounds
    // them, and what is read back then writes the same bytes again.
    ws.tables.one[0].values = {1.0f, -0.5f, 2e12f, 1e-7f};
    ws.tables.two[0].cells = {-123456789.0f, 1.0f, 0.25f, -1.5e-7f, 0.0f, 3.0f};
    for (const int table : {kLine, kGrid}) {
        const std::string first = path("first.asc");
        ASSERT_EQ(write_table_file(ws, table, first), Status::Ok);
        ASSERT_EQ(read_table_file(ws, table, first), Status::Ok) << ws.message_buffer;
        const std::string second = path("second.asc");
        ASSERT_EQ(write_table_file(ws, table, second), Status::Ok);
        EXPECT_EQ(contents(second), contents(first));
    }
    // The grid is written last in the loop, so second.asc holds it: each value is right-aligned in
    // 10 characters, values are separated by one space, a leading zero is dropped (.25), and six
    // significant digits are kept (-1.23457E8).
    EXPECT_EQ(contents(path("second.asc")), "-1.23457E8          1        .25\n"
                                            "   -1.5E-7          0          3\n");
    std::filesystem::create_directory(folder / "dir");
    // A directory cannot be opened for writing, so the write fails with kTableSaveErrorText.
    EXPECT_EQ(write_table_file(ws, kLine, path("dir")), Status::FileWrite);
    EXPECT_EQ(ws.message_buffer, kTableSaveErrorText);
}

} // namespace
} // namespace kiv
