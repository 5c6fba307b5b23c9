// Memory files: headings, rows into paired memories, files refused whole, written files read
// back.
#include "documents/memory_file.h"

#include "side_file_fixture.h"

namespace kiv {
namespace {

class MemoryFileTest : public SideFileTest {
  protected:
    // Row r: time r / 10, then r, -r and 2r.
    std::string rows_file(int rows) {
        // Each row's time is written as r followed by e-1, so row 3 reads as 0.3. The third value
        // is set off by a tab rather than a space, so both must separate fields. For example, r =
        // 3 gives "3e-1 3 -3\t6".
        std::string contents = "time a b c\n";
        for (int r = 0; r < rows; ++r)
            contents += std::to_string(r) + "e-1 " + std::to_string(r) + " -" + std::to_string(r) +
                        "\t" + std::to_string(2 * r) + "\n";
        return file("rows.mem", contents);
    }
    // Filled by read_memory_headings with the headings after the time column.
    std::vector<std::string> columns;
};

TEST_F(MemoryFileTest, RowsFillThePairedMemoriesUpToTheirSize) {
    compile("b PAR 1;\n");
    const std::string mem = rows_file(1000);
    ASSERT_EQ(read_memory_headings(ws, mem, columns), Status::Ok);
    EXPECT_EQ(columns, (std::vector<std::string>{"a", "b", "c"}));
    // 1000 rows overflow the 501 slots, so only rows 0 to 500 are kept. Row 500 gives column c the
    // value 1000, write_index 500 and time 500e-1 = 50.
    ASSERT_EQ(ws.memories.memory_size, 501);
    // Column 3 into memory 1, column 2 into memory 3; memory 2 keeps its contents.
    ws.memories.records[1].stored_name = "kept";
    // Each pair is {column, memory}, both counted from 0 and columns counted after time. So {2, 0}
    // puts c into memory 1, and {1, 2} puts b into memory 3.
    ASSERT_EQ(read_memory_file(ws, mem, {{2, 0}, {1, 2}}), Status::Ok) << ws.message_buffer;
    const MemoryRecord& first = ws.memories.records[0];
    EXPECT_EQ(first.stored_name, "c");
    EXPECT_EQ(first.stored_block, -1);
    EXPECT_EQ(first.values[500], 1000.0f);
    EXPECT_EQ(first.start_index, 0);
    EXPECT_EQ(first.write_index, 500);
    EXPECT_FALSE(first.wrapped);
    // The interval is the time step between rows, 1e-1.
    EXPECT_FLOAT_EQ(first.storage_interval, 0.1f);
    EXPECT_FLOAT_EQ(first.last_time, 50.0f);
    EXPECT_EQ(ws.memories.records[1].stored_name, "kept");
    EXPECT_EQ(ws.memories.records[2].stored_name, "b");
    EXPECT_EQ(ws.memories.records[2].stored_block, ws.model.find_name("b"));
    EXPECT_EQ(ws.memories.records[2].values[7], -7.0f);

    // One row: the interval is its time; the rest of the buffer is 0.
    ASSERT_EQ(read_memory_file(ws, file("one.mem", "time a\n0.5 9\n"), pair_in_order(1, 3)),
              Status::Ok);
    // With no second row to take a difference from, the interval is the single row's time.
    EXPECT_EQ(first.storage_interval, 0.5f);
    EXPECT_EQ(first.write_index, 0);
    // The slots after the one row read 0, so nothing remains of the 1000-row file read before it.
    EXPECT_EQ(first.values[1], 0.0f);
}

TEST_F(MemoryFileTest, AFileThatDoesNotFitChangesNoMemory) {
    // A directory at a file's path makes the open fail with "not a regular file".
    std::filesystem::create_directory(folder / "dir");
    const std::string rows = rows_file(3);
    const struct {
        std::string name;
        std::string contents; // none for "dir" and "rows.mem"
        MemoryPairing pairing;
        std::string message;
    } cases[] = {
        {"empty.mem", "", {{0, 0}}, "File is empty"},
        {"time.mem", "time\n1\n", {{0, 0}}, "File is empty"},
        {"dir",
         "",
         {{0, 0}},
         "File could not be opened for reading\n" + path("dir") + ": not a regular file"},
        {"short.mem",
         "t a b\n0 1 2\n1 2\n",
         {{0, 0}},
         "Line 3 of memory file " + path("short.mem") + " holds 2 values where 3 are needed"},
        {"word.mem",
         "t a b\n0 1 x\n",
         {{0, 0}},
         "Line 2 of memory file " + path("word.mem") + ": 'x' is not a number"},
        {"rows.mem", "", {{3, 0}}, "Illegal selection: there is no column 4 or no memory 1"},
        {"rows.mem", "", {{0, 3}}, "Illegal selection: there is no column 1 or no memory 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory and the shared rows.mem are used as they are; every other case writes its
        // file now.
        const std::string at = c.name == "dir"        ? path("dir")
                               : c.name == "rows.mem" ? rows
                                                      : file(c.name, c.contents);
        const std::vector<std::string> before = memory_values();
        EXPECT_EQ(read_memory_file(ws, at, c.pairing), Status::FileRead);
        EXPECT_EQ(ws.message_buffer, c.message);
        EXPECT_EQ(memory_values(), before);
    }
    EXPECT_EQ(read_memory_headings(ws, path("empty.mem"), columns), Status::FileRead);
    EXPECT_EQ(ws.message_buffer, "File is empty");

    const std::vector<std::string> before = memory_values();
    // An empty pairing reads nothing and still succeeds.
    EXPECT_EQ(read_memory_file(ws, rows, {}), Status::Ok); // nothing paired, nothing read
    EXPECT_EQ(memory_values(), before);
    // Line ends of two characters; headings past 999 characters are not read.
    const std::string wide =
        file("wide.mem", "time a" + std::string(10000, ' ') + "b\r\n0 1 2\r\n1 3 4\r\n");
    // The heading line is read only up to 999 characters, so b, after 10000 spaces, is lost. The
    // CRLF line ends are still taken as line ends.
    ASSERT_EQ(read_memory_headings(ws, wide, columns), Status::Ok);
    EXPECT_EQ(columns, std::vector<std::string>{"a"});
    ASSERT_EQ(read_memory_file(ws, wide, {{0, 0}}), Status::Ok);
    // The second row is the last one, at index 1, and its a value is 3.
    EXPECT_EQ(ws.memories.records[0].write_index, 1);
    EXPECT_EQ(ws.memories.records[0].values[1], 3.0f);
}

TEST_F(MemoryFileTest, AWrittenFileReadsBackToTheSameBytes) {
    // With no memory contents there is nothing to write, and the write is refused.
    EXPECT_EQ(write_memory_file(ws, path("none.mem")), Status::FileWrite);
    EXPECT_EQ(ws.message_buffer, "There are no memory contents to save");

    ws.options.final_time = 1.0f;
    ws.memories.records[0].assigned_name = "y";
    ws.memories.records[1].assigned_name = "z";
    compile("y INT 1 par: 0;\nz INT y par: 1e-7;\n");
    ASSERT_EQ(run(), Status::Ok);
    const std::string first = path("first.mem");
    ASSERT_EQ(write_memory_file(ws, first), Status::Ok) << ws.message_buffer;
    const std::string written = contents(first);
    // The heading comes first, then the row at time 0. z starts at 1e-7, written with nine
    // significant digits.
    EXPECT_EQ(written.substr(0, written.find('\n', written.find('\n') + 1) + 1),
              "time y z\n0 0 1.00000001e-07\n");
    // The heading plus eleven rows.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 12);

    clear_memories(ws.memories);
    ASSERT_EQ(read_memory_file(ws, first, pair_in_order(2, 3)), Status::Ok) << ws.message_buffer;
    const std::string second = path("second.mem");
    ASSERT_EQ(write_memory_file(ws, second), Status::Ok);
    // Reading the file into cleared memories and writing them again must give the same bytes.
    EXPECT_EQ(contents(second), written);

    std::filesystem::create_directory(folder / "dir");
    EXPECT_EQ(write_memory_file(ws, path("dir")), Status::FileWrite);
    EXPECT_EQ(ws.message_buffer,
              "Memory file could not be written\n" + path("dir") + ": not a regular file");
}

TEST_F(MemoryFileTest, HeadingsOfAnyBytesSaveWhole) {
    // The explicit length of 17 keeps the NUL inside "a\0b"; the pointer-only constructor would
    // stop there.
    const std::string bytes("time a\0b c\n1 2 3\n", 17);
    ASSERT_EQ(read_memory_file(ws, file("nul.mem", bytes), pair_in_order(2, 3)), Status::Ok)
        << ws.message_buffer;
    EXPECT_EQ(ws.memories.records[0].stored_name, std::string("a\0b", 3));
    ASSERT_EQ(write_memory_file(ws, path("saved.mem")), Status::Ok) << ws.message_buffer;
    // The heading with its NUL is stored whole and written back byte for byte.
    EXPECT_EQ(contents(path("saved.mem")), bytes);
}

} // namespace
} // namespace kiv
