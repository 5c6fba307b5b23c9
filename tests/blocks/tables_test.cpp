// Tables: the store and its copies, table files, and the function generators FNG and FNG2 with
// their binding at run initialisation.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "blocks/evaluate.h"
#include "engine/run_init.h"
#include "files/text_input.h"
#include "model/compile_fixture.h"
#include "run_data/table_store.h"

namespace kiv {
namespace {

std::vector<float> values_of(const TableStore& tables, int index) {
    return tables.one.at(size_t(index)).values;
}

// create_table1 returns 0 when it makes or resizes a table and 1 when it refuses. The cases here
// are an index past the next free slot, a negative size and a size above kMaxTableSize.
TEST(TablesStore, CreateResizeFindAndRemove) {
    TableStore tables;
    EXPECT_EQ(create_table1(tables, 1, "GAP", 3), 1); // only the next index appends
    EXPECT_EQ(create_table1(tables, 0, "First", 2), 0);
    EXPECT_EQ(create_table1(tables, 1, "Second", 2), 0);
    EXPECT_EQ(create_table1(tables, 2, "AVeryLongTableName", 1), 0);
    EXPECT_EQ(tables.one[2].name, "AVeryLongTable"); // cut to 14 characters
    // A refused call must leave the list at its three tables, which the removals below rely on.
    EXPECT_EQ(create_table1(tables, 3, "negative", -1), 1);
    EXPECT_EQ(create_table1(tables, 3, "huge", kMaxTableSize + 1), 1);

    tables.one[0].values = {1.0f, 2.0f};
    EXPECT_EQ(create_table1(tables, 0, "first", 4), 0); // resize: the added cells are 0
    EXPECT_EQ(values_of(tables, 0), (std::vector<float>{1.0f, 2.0f, 0.0f, 0.0f}));
    // Shrinking keeps the leading values, so {1, 2, 0, 0} cut to one cell is {1}.
    EXPECT_EQ(create_table1(tables, 0, "first", 1), 0);
    EXPECT_EQ(values_of(tables, 0), (std::vector<float>{1.0f}));

    // Names match in any letter case. The last argument picks the list: false searches the
    // one-dimensional tables, and true searches the two-dimensional list, which is still empty
    // here.
    EXPECT_EQ(find_table(tables, "SECOND", false), 1);
    EXPECT_EQ(find_table(tables, "second", true), -1); // the other list
    EXPECT_EQ(find_table(tables, "third", false), -1);

    // With tables only at 0 to 2, removing index 3 returns 0. A removal that happens returns 1,
    // the opposite of create_table1's convention.
    EXPECT_EQ(remove_table1(tables, 3), 0);
    EXPECT_EQ(remove_table1(tables, 0), 1); // the last table takes the freed place
    ASSERT_EQ(tables.count1(), 2);
    EXPECT_EQ(tables.one[0].name, "AVeryLongTable");
    EXPECT_EQ(tables.one[1].name, "Second");

    // Cells are stored row by row, rows first, so a 2 x 3 grid of {1..6} holds rows {1,2,3} and
    // {4,5,6}.
    EXPECT_EQ(create_table2(tables, 0, "grid", 2, 3), 0);
    tables.two[0].cells = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(create_table2(tables, 0, "grid", 3, 2), 0); // rows and columns both change
    // Each row keeps the columns that still fit. Rows {1,2} and {4,5} survive, and the new third
    // row is zeros.
    EXPECT_EQ(tables.two[0].cells, (std::vector<float>{1, 2, 4, 5, 0, 0}));
    // clear_table takes an index and a dimension. It zeroes the cells, keeps the size and returns
    // 1. An absent index or a dimension other than 1 or 2 returns 0.
    EXPECT_EQ(clear_table(tables, 0, 2), 1);
    EXPECT_EQ(tables.two[0].cells, std::vector<float>(6, 0.0f));
    EXPECT_EQ(clear_table(tables, 1, 2), 0);
    EXPECT_EQ(clear_table(tables, 0, 3), 0);

    remove_all_tables(tables);
    EXPECT_EQ(tables.count1() + tables.count2(), 0);
}

// Only the one-dimensional list is filled to kMaxTables1 here. Its refusal does not stop a
// two-dimensional table from being made.
TEST(TablesStore, CapacityOfEachList) {
    TableStore tables;
    for (int k = 0; k < kMaxTables1; ++k)
        ASSERT_EQ(create_table1(tables, k, "t" + std::to_string(k), 2), 0);
    EXPECT_EQ(create_table1(tables, kMaxTables1, "more", 2), 1);
    EXPECT_EQ(create_table2(tables, 0, "grid", 2, 2), 0); // the other list has its own room
}

// Sets up tables of different sizes in each list (1-D of 2 and 4 values, 2-D of 1 x 2 and 2 x 3)
// and three memories of four points. This lets copies be checked for truncation, zero fill and
// index errors.
class TablesCopyTest : public ::testing::Test {
  protected:
    TestHost host;
    Workspace ws{host};
    std::string message;

    void SetUp() override {
        create_table1(ws.tables, 0, "short", 2);
        create_table1(ws.tables, 1, "long", 4);
        create_table2(ws.tables, 0, "small", 1, 2);
        create_table2(ws.tables, 1, "big", 2, 3);
        ws.tables.one[0].values = {1.0f, 2.0f};
        ws.tables.one[1].values = {5.0f, 6.0f, 7.0f, 8.0f};
        ws.tables.two[0].cells = {1.0f, 2.0f};
        ws.tables.two[1].cells = std::vector<float>(6, 9.0f);
        ASSERT_TRUE(resize_memories(ws.memories, 3, 4));
    }
    // The message is reset to "untouched" so a test can tell whether table_copy wrote one at all.
    int copy(int source, int destination, int flags, int dimension = 1) {
        message = "untouched";
        return table_copy(ws, source, destination, flags, dimension, message);
    }
};

TEST_F(TablesCopyTest, FailuresNameTheirCase) {
    // Each flag set is one source bit ORed with one destination bit. The cases below also try a
    // single bit alone.
    const int table_table = kCopyFromTable | kCopyToTable;
    const int table_memory = kCopyFromTable | kCopyToMemory;
    const int memory_table = kCopyFromMemory | kCopyToTable;
    const int memory_memory = kCopyFromMemory | kCopyToMemory;
    struct Case {
        int source, destination, flags, dimension;
        const char* message;
    };
    // Every failure returns 0. Out-of-range indices name a distinct exit number for each source
    // and destination combination. An empty source memory gets a plain message. A table source
    // with no destination bit leaves the message as it was.
    const Case cases[] = {
        {2, 0, table_table, 1, "Internal error table_copy() exit 1"},
        {-1, 0, table_table, 1, "Internal error table_copy() exit 1"},
        {0, 2, table_table, 1, "Internal error table_copy() exit 2"},
        {0, 3, table_memory, 1, "Internal error table_copy() exit 3"},
        {3, 0, memory_table, 1, "Internal error table_copy() exit 4"},
        {0, 2, memory_table, 1, "Internal error table_copy() exit 5"},
        {0, 3, memory_memory, 1, "Internal error table_copy() exit 6"},
        {0, 0, kCopyFromMemory, 1, "Internal error table_copy() exit 7"},
        {0, 0, kCopyToTable, 1, "Internal error table_copy() exit 8"},
        {0, 2, table_table, 2, "Internal error table_copy() exit 9"},
        {2, 0, table_table, 2, "Internal error table_copy() exit 9"},
        {0, 0, table_table, 3, "Internal error table_copy() exit 10"},
        {0, 0, memory_table, 1, "Source memory is empty"},
        {0, 0, kCopyFromTable, 1, "untouched"}, // no destination: quietly nothing
    };
    for (const Case& c : cases) {
        // Labels any failure with the expected message, since the indices alone do not tell the
        // cases apart.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(copy(c.source, c.destination, c.flags, c.dimension), 0);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(TablesCopyTest, TableToTableZeroesWhatTheSourceDoesNotCover) {
    // The destination keeps its own length. The two source values fill its front and the other two
    // cells become 0.
    EXPECT_EQ(copy(0, 1, kCopyFromTable | kCopyToTable), 1);
    EXPECT_EQ(values_of(ws.tables, 1), (std::vector<float>{1.0f, 2.0f, 0.0f, 0.0f}));
    // Restored because the copy above overwrote table 1, which is the source of the next copy.
    ws.tables.one[1].values = {5.0f, 6.0f, 7.0f, 8.0f};
    EXPECT_EQ(copy(1, 0, kCopyFromTable | kCopyToTable), 1);
    EXPECT_EQ(values_of(ws.tables, 0), (std::vector<float>{5.0f, 6.0f}));

    // With dimension 2 the indices refer to the 2-D list. Here the 1 x 2 grid {1,2} lands in the
    // first cells of the 2 x 3 grid, and the rest are zeroed.
    EXPECT_EQ(copy(0, 1, kCopyFromTable | kCopyToTable, 2), 1);
    EXPECT_EQ(ws.tables.two[1].cells, (std::vector<float>{1, 2, 0, 0, 0, 0}));
}

TEST_F(TablesCopyTest, TableToMemorySpreadsTheValuesOverTheRun) {
    struct Case {
        float end_time, final_time, step;
    };
    // The expected interval matches the run length divided by the four values. With end_time 8 it
    // is 8 / 4 = 2. With end_time 0, final_time 2 gives 2 / 4 = 0.5. The last case has both times
    // at zero.
    const Case cases[] = {{8.0f, 2.0f, 2.0f}, {0.0f, 2.0f, 0.5f}, {0.0f, 0.0f, 1.25f}};
    for (const Case& c : cases) {
        ws.run.end_time = c.end_time;
        ws.options.final_time = c.final_time;
        EXPECT_EQ(copy(1, 2, kCopyFromTable | kCopyToMemory), 1);
        const MemoryRecord& m = ws.memories.records[2];
        EXPECT_EQ(m.values, (std::vector<float>{5.0f, 6.0f, 7.0f, 8.0f}));
        EXPECT_EQ(m.stored_name, "long");
        EXPECT_EQ(m.stored_block, -1);
        EXPECT_EQ(m.start_index, 0);
        // write_index points at the last value written, here the fourth at index 3.
        EXPECT_EQ(m.write_index, 3);
        EXPECT_EQ(m.storage_interval, c.step);
    }
    // A memory shorter than the table takes the first values only.
    ASSERT_TRUE(resize_memories(ws.memories, 3, 3));
    EXPECT_EQ(copy(1, 0, kCopyFromTable | kCopyToMemory), 1);
    EXPECT_EQ(ws.memories.records[0].values, (std::vector<float>{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(ws.memories.records[0].write_index, 2);
}

TEST_F(TablesCopyTest, MemoryToTableTakesThePointsInRingOrder) {
    MemoryRecord& m = ws.memories.records[1];
    // In a wrapped ring the oldest point sits at start_index, so the table must read 10, 20, 30,
    // 40 rather than the stored order.
    m.values = {40.0f, 10.0f, 20.0f, 30.0f}; // wrapped: the oldest point is at index 1
    m.stored_name = "x";
    m.start_index = 1;
    m.write_index = 0;
    m.wrapped = true;
    EXPECT_EQ(copy(1, 1, kCopyFromMemory | kCopyToTable), 1);
    EXPECT_EQ(values_of(ws.tables, 1), (std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f}));

    // Unwrapped, only start_index to write_index are points. The table takes 1 and 2 and keeps
    // zeros in its other two cells.
    m.values = {1.0f, 2.0f, 0.0f, 0.0f}; // two points
    m.start_index = 0;
    m.write_index = 1;
    m.wrapped = false;
    EXPECT_EQ(copy(1, 1, kCopyFromMemory | kCopyToTable), 1);
    EXPECT_EQ(values_of(ws.tables, 1), (std::vector<float>{1.0f, 2.0f, 0.0f, 0.0f}));

    // A memory-to-memory copy carries the values, the stored name and the write position.
    EXPECT_EQ(copy(1, 2, kCopyFromMemory | kCopyToMemory), 1);
    const MemoryRecord& copied = ws.memories.records[2];
    EXPECT_EQ(copied.values, m.values);
    EXPECT_EQ(copied.stored_name, "x");
    EXPECT_EQ(copied.write_index, 1);
}

// Table files in a folder of their own.
class TablesFileTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    TableStore tables;
    std::string message;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id make the folder unique, so parallel test processes do not
        // share files. TearDown removes the folder.
        folder = std::filesystem::temp_directory_path() /
                 ("kiv_tables_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        // Binary mode keeps "\r\n" as written, so the loader sees carriage returns. The temporary
        // stream is flushed and closed at the end of the statement, before the path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TablesFileTest, OneValuePerLineMakesAOneDimensionalTable) {
    // Leading and trailing spaces, a carriage return and empty lines are all skipped. 3e2 reads as
    // 300.
    const std::string path = file("a.asc", "  1.5\r\n-2\n\n 3e2 \n\n");
    ASSERT_EQ(load_table_file(tables, "curve", path, message), Status::Ok) << message;
    ASSERT_EQ(tables.count1(), 1);
    EXPECT_EQ(tables.count2(), 0);
    EXPECT_EQ(tables.one[0].name, "curve");
    EXPECT_EQ(values_of(tables, 0), (std::vector<float>{1.5f, -2.0f, 300.0f}));

    // Loading again under the same name (in other letters) replaces the table in its place.
    ASSERT_EQ(load_table_file(tables, "CURVE", file("b.asc", "7\n8\n9\n10\n"), message),
              Status::Ok);
    // The second load replaces the first table rather than adding one, because the names match
    // ignoring case.
    ASSERT_EQ(tables.count1(), 1);
    EXPECT_EQ(values_of(tables, 0), (std::vector<float>{7.0f, 8.0f, 9.0f, 10.0f}));
}

TEST_F(TablesFileTest, RowsOfSeveralValuesMakeATwoDimensionalTable) {
    // Spaces and tabs both separate values. nx counts the lines (2) and ny the values per line
    // (3).
    ASSERT_EQ(load_table_file(tables, "map", file("m.asc", "1 2 3\n4\t5 6\n"), message), Status::Ok)
        << message;
    ASSERT_EQ(tables.count2(), 1);
    const Table2& t = tables.two[0];
    EXPECT_EQ(t.nx, 2);
    EXPECT_EQ(t.ny, 3);
    EXPECT_EQ(t.cells, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(TablesFileTest, LinesLongerThan999CharactersAreReadWhole) {
    // A wide table's rows, as the writer writes them, run past 999 characters and lose nothing.
    const std::string line1 = "5" + std::string(997, ' ') + "7";
    const std::string line2 = "6" + std::string(997, ' ') + "89";
    ASSERT_EQ(load_table_file(tables, "wide", file("c.asc", line1 + "\n" + line2 + "\n"), message),
              Status::Ok)
        << message;
    EXPECT_EQ(tables.two.at(0).cells, (std::vector<float>{5, 7, 6, 89}));
}

TEST_F(TablesFileTest, MalformedFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        const char* text; // nullptr: the file does not exist
        const char* message_part;
    };
    const Case cases[] = {
        {"t", "1\n2x\n", "Line 2 of table file"},
        {"t", "1\n2x\n", "'2x' is not a number"},
        {"t", "1 2\n3\n", "Line 2 of table file"},
        {"t", "1\n2 3\n", "holds 2 values where the lines before hold 1"},
        {"t", " \n\n", "holds no values"},
        {"t", nullptr, "could not be opened"},
        {"", "1\n", "Table name '' is not valid"},
        {"fifteen_letters", "1\n", "is not valid"},
        {"a b", "1\n", "is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_part);
        // none.asc is never created in the folder.
        const std::string path = c.text ? file("bad.asc", c.text) : (folder / "none.asc").string();
        message.clear();
        EXPECT_EQ(load_table_file(tables, c.name, path, message), Status::Unavailable);
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        // A refused load must leave both lists empty, not a partly filled table.
        EXPECT_EQ(tables.count1() + tables.count2(), 0);
    }
}

TEST_F(TablesFileTest, OnlyBoundedRegularFilesAreRead) {
    // A directory reads as nothing, a device or a line without end for ever, a pipe blocks.
    std::filesystem::create_directory(folder / "dir");
    // Opening a named pipe for reading waits for a writer, so the loader must refuse it before
    // opening or the test would hang.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::string big = file("big.asc", "1\n");
    // resize_file pads with zero bytes to one past kMaxTextFileBytes.
    std::filesystem::resize_file(big, kMaxTextFileBytes + 1);
    // The second line has no end and is one byte over kMaxLineBytes, so the read must stop at the
    // limit rather than keep buffering.
    const std::string long_line = file("long.asc", "1\n" + std::string(kMaxLineBytes + 1, '2'));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(folder / "dir").string(), "could not be opened: not a regular file"},
        {(folder / "fifo").string(), "could not be opened: not a regular file"},
        {"/dev/zero", "could not be opened: not a regular file"},
        {big, "could not be opened: larger than 67108864 bytes"},
        {long_line, "Error reading table file " + long_line + ": a line longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        message.clear();
        EXPECT_EQ(load_table_file(tables, "t", c.path, message), Status::Unavailable) << c.path;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(tables.count1() + tables.count2(), 0);
    }
}

TEST_F(TablesFileTest, WrittenTablesReadBack) {
    create_table1(tables, 0, "line", 3);
    tables.one[0].values = {1.0f, -0.5f, 2e12f};
    create_table2(tables, 0, "grid", 2, 2);
    tables.two[0].cells = {-123456789.0f, 1.0f, 0.25f, -1.5e-7f};

    const std::string one = (folder / "one.asc").string();
    ASSERT_EQ(write_table_values(tables, 0, one), 0);
    // Each value is right-aligned in a field of ten characters, with six significant digits, an
    // upper-case E and no leading zero before a point.
    EXPECT_EQ(contents(one), "         1\n      -0.5\n      2E12\n");
    const std::string two = (folder / "two.asc").string();
    // Indices count the 1-D tables first, so with one 1-D table the first 2-D table is index 1.
    ASSERT_EQ(write_table_values(tables, 1, two), 0); // 2-D tables follow the 1-D ones
    // A value that fills its whole field stays apart from the next one.
    EXPECT_EQ(contents(two), "-1.23457E8          1\n       .25    -1.5E-7\n");
    // Index 2 lies beyond both lists, and the folder "no" does not exist. Both writes return -1.
    EXPECT_EQ(write_table_values(tables, 2, two), -1);
    EXPECT_EQ(write_table_values(tables, 0, (folder / "no" / "such.asc").string()), -1);

    ASSERT_EQ(load_table_file(tables, "again", two, message), Status::Ok) << message;
    // Reading back keeps only the written digits, so -123456789 returns as -1.23457e8.
    EXPECT_EQ(tables.two[1].cells, (std::vector<float>{-1.23457e8f, 1.0f, 0.25f, -1.5e-7f}));
}

// The function generators, bound to their tables by a fresh run's initialisation.
class TablesGeneratorTest : public CompileTest {
  protected:
    // The tables have upper- and lower-case names so lookups by generators can be checked as
    // case-insensitive. Their values give easily traced interpolations.
    void SetUp() override {
        create_table1(ws.tables, 0, "RAMP", 2);
        ws.tables.one[0].values = {0.0f, 10.0f};
        create_table1(ws.tables, 1, "square", 3);
        ws.tables.one[1].values = {0.0f, 1.0f, 4.0f};
        create_table2(ws.tables, 0, "grid", 2, 3); // w[i][j] = 10 i + j
        ws.tables.two[0].cells = {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f};
    }
    // u and v are INT sources whose outputs the test sets directly. The run is only initialised
    // when compiling succeeded, otherwise the compile status is returned.
    Status start(const std::string& blocks) {
        const Status status = compile("u INT 0 par: 0;\nv INT 0 par: 0;\n" + blocks);
        EXPECT_EQ(status, Status::Ok) << first_message();
        return status == Status::Ok ? InitFreshRun(ws) : status;
    }
    // One full step pass, so f reads the u and v just set.
    float step(float u, float v = 0.0f) {
        ws.model.blocks.at(size_t(ws.model.find_name("u"))).output = u;
        ws.model.blocks.at(size_t(ws.model.find_name("v"))).output = v;
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = 1;
        EvaluateBlocks(ws);
        return block("f").output;
    }
};

TEST_F(TablesGeneratorTest, FunctionGeneratorInterpolatesAndExtrapolates) {
    struct Case {
        const char* statement;
        float input;
        float expected;
    };
    // The first two parameters span the input range over which the table's points lie evenly, and
    // the third picks the interpolation. For example, ramp puts 0 and 10 at 0 and 1, so input 0.25
    // gives 2.5.
    const Case cases[] = {
        {"f FNG u par: 0 1 1 ramp;", 0.25f, 2.5f}, // the name is found in any letter case
        {"f FNG u par: 0 1 1 ramp;", 1.5f, 15.0f},
        {"f FNG u par: 0 1 1 ramp;", -0.5f, -5.0f},
        {"f FNG u par: 0 1 1 ramp;", 1.0f, 10.0f},
        {"f FNG u par: 0 1 1.9 ramp;", 0.5f, 5.0f}, // interpolation truncated: still linear
        {"f FNG u par: 0 1 2 ramp;", 1.5f, 10.0f},  // quadratic holds the end values
        {"f FNG u par: 0 1 2 ramp;", -0.5f, 0.0f},
        {"f FNG u par: 0 1 2 ramp;", 1.0f, 10.0f},
        {"f FNG u par: 0 1 2 ramp;", 0.25f, 2.5f},   // linear in the last interval
        {"f FNG u par: 0 2 2 square;", 0.5f, 0.25f}, // the parabola through 0, 1, 4
        {"f FNG u par: 0 2 2 square;", 1.5f, 2.5f},
        {"f FNG u par: 0 2 0 square;", 2.0f, 4.0f},
        {"f FNG u par: 0 2 1 square;", 3.0f, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " input " + std::to_string(c.input));
        ASSERT_EQ(start(c.statement), Status::Ok) << first_message();
        EXPECT_EQ(step(c.input), c.expected);
    }
}

TEST_F(TablesGeneratorTest, TwoDimensionalGeneratorOnItsBoundary) {
    ASSERT_EQ(start("f FNG2 u, v par: 0 1 0 2 GRID;"), Status::Ok) << first_message();
    struct Case {
        float x, y, expected;
    };
    // Rows are spread over x in [0,1] and columns over y in [0,2]. Input (0.5, 1) mixes 1 and 11
    // to give 6. Any point outside the bounds, even by one float step, gives 0 instead of
    // extrapolating.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},   {1.0f, 2.0f, 12.0f},      {1.0f, 0.0f, 10.0f},
        {0.0f, 2.0f, 2.0f},   {0.5f, 1.0f, 6.0f},       {0.5f, 2.0f, 7.0f},
        {0.25f, 0.5f, 3.0f},  {1.0000001f, 1.0f, 0.0f}, // just outside any bound
        {0.5f, -1e-7f, 0.0f}, {-1e-7f, 1.0f, 0.0f},     {0.5f, 2.0000002f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(step(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(TablesGeneratorTest, RunInitialisationRefusesMissingAndTooSmallTables) {
    create_table1(ws.tables, 2, "one", 1);
    create_table2(ws.tables, 1, "row", 1, 5);
    struct Case {
        const char* statement;
        const char* message;
    };
    // Lookup searches only the list matching the block's dimension. So the 2-D grid is "not yet
    // defined" for FNG and the 1-D ramp for FNG2. Sizes are checked only after the name is found.
    const Case cases[] = {
        {"f FNG u par: 0 1 1 nothing;", "Table nothing used by block f not yet defined."},
        {"f FNG u par: 0 1 1 grid;", "Table grid used by block f not yet defined."},
        {"f FNG2 u, v par: 0 1 0 1 ramp;", "Table ramp used by block f not yet defined."},
        {"f FNG u par: 0 1 1 one;", "Table one used by block f has fewer than 2 values."},
        {"f FNG2 u, v par: 0 1 0 1 row;",
         "Table row used by block f has fewer than 2 rows or fewer than 2 columns."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(start(c.statement), Status::Unavailable);
        ASSERT_EQ(ws.messages.size(), 1);
        EXPECT_EQ(first_message(), c.message);
        // The single error points at the text position of the block's name.
        EXPECT_EQ(first_position(), ws.model.names[size_t(ws.model.find_name("f"))].text_position);
        EXPECT_EQ(ws.messages.error_count(), 1);
    }
}

} // namespace
} // namespace kiv
