// Initial-condition files: literal initial values set in the Model, lines passed over with a
// notice, whole files refused, written files read back.
#include "documents/initial_condition_file.h"

#include "side_file_fixture.h"

namespace kiv {
namespace {

class InitialConditionFileTest : public SideFileTest {
  protected:
    void SetUp() override {
        SideFileTest::SetUp();
        // a has a literal initial value, b one referring to k, g two values of its own, and x is a
        // GAIN of another type.
        compile("k PAR 2;\n"
                "a INT k par: 1;\n"
                "b INT k par: k;\n"
                "g GEN par: 0 0.5 1 1 1 0;\n"
                "x GAIN a par: 3;\n");
    }
    // Filled by read_initial_condition_file with one entry per line that is passed over.
    std::vector<std::string> notices;
};

TEST_F(InitialConditionFileTest, LiteralsTakeTheValuesAndOtherLinesAreReported) {
    const std::string icn = file("a.icn", "a 34 5 0\n"
                                          "nosuch 34 1 0\n"
                                          "x 34 1 0\n"
                                          "b 34 7 0\n"
                                          "g 28 3 0.25\n");
    ASSERT_EQ(read_initial_condition_file(ws, icn, notices), Status::Ok) << ws.message_buffer;
    // Lines for no block or for a block of another type are passed over with a notice; the read
    // still succeeds.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Blockname 'nosuch' is present in file\nbut does not exist in current "
                           "model.\n\nBlock is ignored",
                           "Type of block 'x' is different from that in file.\n\nBlock is ignored",
                       }));
    EXPECT_EQ(param("a", 0), 5.0f);
    EXPECT_EQ(block("b").params[0].block, ws.model.find_name("k")); // a reference stays
    EXPECT_EQ(param("g", 0), 3.0f);
    EXPECT_EQ(param("g", 1), 0.25f);
    // x keeps its gain of 3: its line was refused.
    EXPECT_EQ(param("x", 0), 3.0f);
}

TEST_F(InitialConditionFileTest, AFileThatDoesNotFitChangesNothing) {
    std::filesystem::create_directory(folder / "dir");
    const std::string error(kInitialConditionsErrorText);
    // In each case the file is refused as a whole, before any block changes.
    const struct {
        std::string name;
        std::string contents; // none for "dir", a directory
        Status status;
        std::string message;
    } cases[] = {
        {"short.icn", "a 34 6 0\ng 28 5\n", Status::FileRead,
         error + "\nLine 2: a name, a type and two values are needed"},
        {"type.icn", "a 34.0 5 0\n", Status::FileRead,
         error + "\nLine 1: the type or a value is not a number"},
        {"value.icn", "a 34 five 0\n", Status::FileRead,
         error + "\nLine 1: the type or a value is not a number"},
        {"long.icn", std::string(10000, 'a') + " 34 5 0\n", Status::FileRead,
         error + "\nLine 1: a name, a type and two values are needed"},
        {"dir", "", Status::FileRead, error + "\n" + path("dir") + ": not a regular file"},
        {"empty.icn", "", Status::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = c.name == "dir" ? path(c.name) : file(c.name, c.contents);
        const std::vector<std::string> values = model_values();
        // An empty file reads successfully and changes nothing.
        notices = {"earlier"};
        EXPECT_EQ(read_initial_condition_file(ws, at, notices), c.status);
        EXPECT_EQ(ws.message_buffer, c.message);
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(model_values(), values);
    }
    // A line ending in CR LF reads like one ending in LF.
    ASSERT_EQ(read_initial_condition_file(ws, file("crlf.icn", "a 34 6 0\r\n"), notices),
              Status::Ok);
    EXPECT_EQ(param("a", 0), 6.0f);
}

TEST_F(InitialConditionFileTest, AWrittenFileReadsBackToTheSameBytes) {
    // A small value tests the exponent form the writer uses, "1E-7".
    ws.model.blocks[size_t(ws.model.find_name("a"))].params[0].value = 1e-7f;
    const std::string first = path("first.icn");
    ASSERT_EQ(write_initial_condition_file(ws, first), Status::Ok) << ws.message_buffer;
    // A reference gives the value it refers to; blocks of other types are not written.
    EXPECT_EQ(contents(first), "a 34 1E-7 0\n"
                               "b 34 2 0\n"
                               "g 28 0 .5\n");
    ASSERT_EQ(read_initial_condition_file(ws, first, notices), Status::Ok);
    EXPECT_TRUE(notices.empty());
    const std::string second = path("second.icn");
    ASSERT_EQ(write_initial_condition_file(ws, second), Status::Ok);
    // The file read back and written again is identical, so writing and reading agree.
    EXPECT_EQ(contents(second), contents(first));

    // The directory "no" does not exist, so the file cannot be created.
    EXPECT_EQ(write_initial_condition_file(ws, path("no/such.icn")), Status::FileWrite);
    // Only the first line of the message is compared.
    EXPECT_EQ(ws.message_buffer.substr(0, ws.message_buffer.find('\n')),
              "Initial condition file could not be written");
}

} // namespace
} // namespace kiv
