// DAI lines that hold a NUL byte or never end, files that are not regular, and the file names that
// block-file and user-block messages show when the model's folder is given relative to the current
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "../model/compile_fixture.h"
#include "blocks/categories.h"
#include "blocks/evaluate.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "files/text_input.h"
#include "model/status.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// A temporary folder that is also the current folder, as for "kiv run model.kim".
class DataFileTest : public CompileTest {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kiv_data_file_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = fs::canonical(pattern);
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        static_cast<void>(end_run_io(ws));
        std::error_code error;
        fs::current_path(previous, error);
        fs::remove_all(folder, error);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    Status start(const std::string& model_folder, const std::string& text) {
        ws.model_folder = model_folder;
        EXPECT_EQ(compile(text), Status::Ok) << first_message();
        return InitFreshRun(ws);
    }

    fs::path folder;
    fs::path previous;
};

TEST_F(DataFileTest, DaiLineWithNulByteLosesNoLine) {
    using namespace std::string_literals;
    write("nul.ASC", "1 10\n"
                     "2 20\0 77\n"s
                     "3 30\n"
                     "\0 99\n"s
                     "5 50\n"
                     "6 60");
    ASSERT_EQ(start(folder.string(), "d DAI 1 par: -1 2 nul;\n"), Status::Ok) << first_message();
    struct Pass {
        const char* what;
        float y;
        int line_read;
    };
    const Pass passes[] = {
        {"a plain line", 10.0f, 1},
        {"the text before the NUL byte", 20.0f, 1},
        {"the line after it", 30.0f, 1},
        {"a NUL byte first: no field, value kept", 30.0f, 1},
        {"the line after that", 50.0f, 1},
        {"last line without line end keeps its last character", 60.0f, 1},
        {"end of file", 60.0f, 0},
    };
    for (const Pass& p : passes) {
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = 1;
        EvaluateBlocks(ws);
        const BlockRecord& d = ws.model.blocks.at(size_t(ws.model.find_name("d")));
        EXPECT_EQ(d.output, p.y) << p.what;
        EXPECT_EQ(d.int_scratch[1], p.line_read) << p.what;
    }
    EXPECT_EQ(ws.status, Status::Ok);
}

TEST_F(DataFileTest, OnlyRegularFilesAreOpened) {
    // A directory, a device or a pipe would read as nothing, never end a line, or block the open.
    fs::create_directory(folder / "dir.ASC");
    ASSERT_EQ(::mkfifo((folder / "fifo.ASC").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.ASC");
    for (const char* model :
         {"d DAI 1 par: 0 1 dir;", "d DAI 1 par: 0 1 fifo;", "d DAI 1 par: 0 1 zero;",
          "d DAO 1, 2 par: dir;", "d DAO 1, 2 par: fifo;"}) {
        ws.model.reset();
        EXPECT_EQ(start(folder.string(), model), Status::Unavailable) << model;
        EXPECT_NE(first_message().find(" associated with block d: not a regular file"),
                  std::string::npos)
            << first_message();
    }
}

TEST_F(DataFileTest, DaiLineWithoutEndIsAReadError) {
    // Past the bound the rest of a line is no longer passed over: the run stops with -4.
    write("long.ASC", "1\n" + std::string(kMaxLineBytes + 1, '7') + "\n3\n");
    ASSERT_EQ(start(folder.string(), "d DAI 1 par: 0 1 long;\n"), Status::Ok) << first_message();
    for (float expected : {1.0f, 1.0f}) {
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = 1;
        EvaluateBlocks(ws);
        EXPECT_EQ(ws.model.blocks.at(size_t(ws.model.find_name("d"))).output, expected);
    }
    EXPECT_EQ(ws.status, Status::FileRead);
    EXPECT_EQ(ws.message_buffer, "Error reading file " + (folder / "long.ASC").string() +
                                     " associated with block d: a line longer than 1048576 "
                                     "bytes\n");
}

TEST_F(DataFileTest, RunMessagesShowControlCharactersEscaped) {
    // The name of a data file reaches the messages of a run: its bytes must not reach the
    // terminal as they stand.
    write("e\x1b[2j.asc", ""); // the file name parameter is read in lower case
    ws.options.final_time = 0.1f;
    ASSERT_EQ(compile("d DAI 1 par: 0 1 e\x1b[2J.asc;\n"), Status::Ok) << first_message();
    ws.model_folder = folder.string();
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    EXPECT_NE(host.window.find("End of file " + folder.string() +
                               "/e\\x1b[2j.asc associated with DAI block d detected\n"),
              std::string::npos)
        << host.window;
    EXPECT_EQ(host.window.find('\x1b'), std::string::npos);
}

struct NameCase {
    const char* model_folder; // relative to the current folder
    const char* model;
    const char* message; // its beginning; "@" stands for the current folder's full path
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.message;
}

class FileNamesInMessages : public DataFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNamesInMessages, AreFullPaths) {
    const NameCase& c = GetParam();
    fs::create_directory(folder / "sub");
    write("fake.so", "not a library\n");
    EXPECT_NE(start(c.model_folder, c.model), Status::Ok);
    ASSERT_FALSE(ws.messages.empty());
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, folder.string());
    EXPECT_EQ(first_message().rfind(expected, 0), 0u) << first_message();
}

const NameCase kNameCases[] = {
    {"", "d DAI 1 par: 0 1 missing;", "Error opening file @/missing.ASC associated with block d"},
    {"", "o DAO 1, 2 par: nodir/out;",
     "Error opening file @/nodir/out.ASC associated with block o"},
    {"sub", "o DAO 1, 2 par: nodir/out;",
     "Error opening file @/sub/nodir/out.ASC associated with block o"},
    {"", "o DAO 1, 2 par: out;\np DAO 1, 2 par: out.asc;",
     "Filename @/out.ASC used in DAO block o is already used in block p"},
    {"", "d DAI 1 par: 0 1 out;\no DAO 1, 2 par: out;",
     "Filename @/out.ASC used in DAO block o is already used in block d"},
    {"", "a INT 0 par: 1;\ns USR a par: 0 0 1 fake;",
     "User block library @/fake.so used by block s cannot be loaded: "},
};
INSTANTIATE_TEST_SUITE_P(BlockFiles, FileNamesInMessages, ::testing::ValuesIn(kNameCases));

} // namespace
} // namespace kiv
