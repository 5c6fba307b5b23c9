// Block files, converters and user blocks: DAI and DAO data files around a run, the converter
// notices, and USR/DEMUX blocks with the example user-block library.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../model/compile_fixture.h"
#include "blocks/block_init.h"
#include "blocks/categories.h"
#include "blocks/evaluate.h"
#include "engine/run_driver.h"
#include "engine/run_init.h"
#include "files/text_input.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// A model in its own empty folder. INT blocks with input 0 serve as signal sources: a test sets
// their outputs, and no evaluation changes them.
class IoTest : public CompileTest {
  protected:
    // mkdtemp fills the XXXXXX of the pattern in place to make a new, unique folder; canonical
    // resolves any symbolic link in the temporary path, so the paths the engine writes into its
    // messages match the ones the tests build from folder.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kiv_io_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = fs::canonical(pattern);
        ws.model_folder = folder.string();
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // Binary mode keeps "\r\n" and a missing last line end exactly as written, which the DAI tests
    // depend on.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The compile result is only checked, not returned, so a test still sees the status of
    // InitFreshRun, where files are opened and libraries loaded.
    Status start(const std::string& text) {
        EXPECT_EQ(compile(text), Status::Ok) << first_message();
        return InitFreshRun(ws);
    }
    BlockRecord& rec(const std::string& name) {
        return ws.model.blocks.at(size_t(ws.model.find_name(name)));
    }
    float y(const std::string& name) { return rec(name).output; }
    void set(const std::string& name, float value) { rec(name).output = value; }
    // With full false the pass acts as an intermediate integration stage, in which DAI reads no
    // line and DAO writes none.
    void evaluate(bool full = true) {
        ws.run.phase = kPhaseStep;
        ws.run.full_evaluation = full ? 1 : 0;
        EvaluateBlocks(ws);
    }

    fs::path folder;
};

// The file name "data" has no extension, so the block opens data.ASC; parameter 1 is the value
// before any read, and parameter 2 picks the field. int_scratch[1] is 1 for a pass that read a
// line, and int_scratch[2] marks end of file.
TEST_F(IoTest, DaiReadsOneFieldOfALinePerTriggeredFullPass) {
    write("data.ASC", "1.0 2.5 3\n"
                      "  4   5.5   6  \n"
                      "7\t8 9\n"
                      "10\n"
                      "x abc\n"
                      "1 2.25\r\n"
                      "3 4.75");
    ASSERT_EQ(start("trig INT 0 par: 1;\nd DAI trig par: -1 2 data;\n"), Status::Ok)
        << first_message();
    // No pass has run yet, so the output is still the first parameter.
    EXPECT_EQ(y("d"), -1.0f);
    struct Pass {
        const char* what;
        float trigger;
        bool full;
        float y;
        int line_read;
    };
    // Trace of the tab case: "7\t8 9" splits at the space only, into "7\t8" and "9", so field 2 is
    // 9. Lines that yield no usable field still count as read, but keep the last value.
    const Pass passes[] = {
        {"second of three fields", 1, true, 2.5f, 1},
        {"intermediate stage: nothing read", 1, false, 2.5f, 0},
        {"trigger off", 0, true, 2.5f, 0},
        {"trigger -0 is off", -0.0f, true, 2.5f, 0},
        {"runs of spaces separate", 1, true, 5.5f, 1},
        {"a tab separates nothing", 1, true, 9.0f, 1},
        {"one field only: value kept", 1, true, 9.0f, 1},
        {"not a number: value kept", 1, true, 9.0f, 1},
        {"carriage return and line end", 1, true, 2.25f, 1},
        {"last line without line end", 1, true, 4.75f, 1},
        {"end of file: value kept", 1, true, 4.75f, 0},
        {"after the end: quiet", 1, true, 4.75f, 0},
    };
    for (const Pass& p : passes) {
        set("trig", p.trigger);
        evaluate(p.full);
        EXPECT_EQ(y("d"), p.y) << p.what;
        EXPECT_EQ(rec("d").int_scratch[1], p.line_read) << p.what;
    }
    // End of file was met twice, yet its flag and its report below stay single.
    EXPECT_EQ(rec("d").int_scratch[2], 1);
    const std::string report =
        "End of file " + (folder / "data.ASC").string() + " associated with DAI block d detected\n";
    EXPECT_EQ(ws.message_buffer, report); // once
    EXPECT_EQ(ws.status, Status::Ok);
}

TEST_F(IoTest, DaiLongLinesAreCutNotSplit) {
    std::string fields; // "1 2 ... 20": 50 characters, beyond any 41-character line buffer
    for (int k = 1; k <= 20; ++k) fields += std::to_string(k) + " ";
    // Field 15 of the second line starts within 999 characters; its closing 5 lies beyond them.
    std::string padded;
    for (int k = 0; k < 14; ++k) padded += "9 ";
    write("wide.dat", fields + "\n" + padded + std::string(1000, '0') + "5\n" + fields + "\n");
    // A name with an extension, like wide.dat, is opened as given, without .ASC.
    ASSERT_EQ(start("d DAI 1 par: -1 15 wide.dat;\n"), Status::Ok) << first_message();
    const float expected[] = {15.0f, 0.0f, 15.0f};
    for (float value : expected) {
        evaluate();
        EXPECT_EQ(y("d"), value);
    }
}

// The first input triggers; the other inputs are written, one line per pass, in the order given.
TEST_F(IoTest, DaoWritesTheInputsOfEachTriggeredFullPass) {
    ASSERT_EQ(start("trig INT 0 par: 1;\na INT 0 par: 1;\nb INT 0 par: -2.5;\n"
                    "o DAO trig, a, b par: out;\n"),
              Status::Ok)
        << first_message();
    struct Pass {
        float trigger;
        bool full;
        float a, b;
    };
    const Pass passes[] = {
        {1, true, 1, -2.5f},
        {1, false, 7, 7}, // no line in an intermediate stage
        {0, true, 7, 7},  // trigger off
        {1, true, 1e-5f, 123456789.0f},
        {-0.0f, true, 7, 7}, //
    };
    for (const Pass& p : passes) {
        set("trig", p.trigger);
        set("a", p.a);
        set("b", p.b);
        evaluate(p.full);
        // int_scratch[1] is 1 only in a pass that wrote a line: trigger above 0 (so -0 is off) and
        // a full evaluation.
        EXPECT_EQ(rec("o").int_scratch[1], p.trigger > 0 && p.full ? 1 : 0);
    }
    // Values keep six significant digits, so 123456789 comes out as 1.23457e+08 and 1e-5 as 1e-05.
    const std::string lines = "            1           -2.5  \n"
                              "        1e-05    1.23457e+08  \n";
    EXPECT_EQ(read("out.ASC"), lines); // every line is out before the run ends
    // Ending the run closes every file, clears int_scratch[0] and empties ws.io.files; the file
    // content is unchanged by it.
    EXPECT_EQ(end_run_io(ws), Status::Ok);
    EXPECT_EQ(rec("o").int_scratch[0], 0);
    EXPECT_TRUE(ws.io.files.empty());
    EXPECT_EQ(read("out.ASC"), lines);
}

TEST_F(IoTest, OpenAndWriteFailuresStopWithTheirStatus) {
    // A missing file stops the start with Unavailable, and the message carries the system's error
    // text.
    EXPECT_EQ(start("d DAI 1 par: 0 1 missing;\n"), Status::Unavailable);
    EXPECT_EQ(first_message(), "Error opening file " + (folder / "missing.ASC").string() +
                                   " associated with block d: No such file or directory");

    // A file that may not grow fails the line, and the run stops with -3.
    ws.model.reset();
    ASSERT_EQ(start("o DAO 1, 2 par: full.dat;\n"), Status::Ok) << first_message();
    // SIGXFSZ would otherwise end the test process once the size limit is passed; ignored, the
    // write fails with an error that the block can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit none = before;
    // A soft limit of 0 bytes lets the file be opened but not written to.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    evaluate();
    // The old limit is restored before any assertion, so a failure below cannot leave the process
    // unable to write files.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(ws.status, Status::FileWrite);
    const std::string path = (folder / "full.dat").string();
    // The notice naming the file comes before the write error, in the same buffer.
    EXPECT_EQ(ws.message_buffer, "DAO block o writes file " + path + "\nError writing file " +
                                     path + " associated with block o\n");
    EXPECT_EQ(end_run_io(ws), Status::Ok);
}

// Save is taken before each step attempt and Restore after its rejection; Restore moves the DAI
// back to the line it read and withdraws the line DAO wrote.
TEST_F(IoTest, RejectedAttemptsReadAndWriteNoLineTwice) {
    write("in.ASC", "1\n2\n3\n");
    ASSERT_EQ(start("d DAI 1 par: 0 1 in;\no DAO 1, d par: out;\n"), Status::Ok) << first_message();
    evaluate(); // accepted: reads 1, writes 1
    ASSERT_EQ(step_state_files(ws, StepStateOp::Save), Status::Ok);
    evaluate(); // rejected: reads 2, writes 2
    ASSERT_EQ(step_state_files(ws, StepStateOp::Restore), Status::Ok);
    evaluate(); // the smaller step again: 2 once more
    EXPECT_EQ(y("d"), 2.0f);
    ASSERT_EQ(step_state_files(ws, StepStateOp::Save), Status::Ok);
    evaluate(); // rejected, and the run ends before the line is written again
    ASSERT_EQ(step_state_files(ws, StepStateOp::Restore), Status::Ok);
    EXPECT_EQ(end_run_io(ws), Status::Ok);
    // The line of the last rejected attempt is absent, so Restore removed it even though no later
    // pass rewrote it.
    EXPECT_EQ(read("out.ASC"), "            1  \n            2  \n");
}

TEST_F(IoTest, ContinueGoesOnAfterTheLastLineOfTheLastRun) {
    write("in.ASC", "1\n2\n3\n4\n5\n6\n7\n8\n");
    ws.options.full_optimization = false;
    ws.options.integration_method = IntegrationMethod::Euler;
    ws.options.integration_interval = 0.1f;
    ws.options.final_time = 0.3f;
    ASSERT_EQ(compile("d DAI 1 par: 0 1 in;\no DAO 1, d par: out;\n"), Status::Ok)
        << first_message();
    // Parses every number in the file, so the test ignores the layout of the fields.
    auto column = [&] {
        std::istringstream in(read("out.ASC"));
        std::vector<float> values;
        for (float v; in >> v;) values.push_back(v);
        return values;
    };
    // Full passes at 0, 0.1, 0.2 and 0.3, then at 0.4, 0.5 and 0.6.
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    EXPECT_EQ(column(), (std::vector<float>{1, 2, 3, 4}));
    ASSERT_EQ(RunModel(ws, kRunContinueMark), Status::Ok) << first_message();
    EXPECT_EQ(column(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok)
        << first_message(); // a fresh run starts both anew
    EXPECT_EQ(column(), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(IoTest, ContinuePositionIsExactBeyondSixteenMegabytes) {
    // 16 lines of the longest length read fill 2^24 bytes; an empty line follows, then "5" at
    // byte 2^24 + 1, where a float position would round to the line end before it.
    std::string lines;
    // Each line is kMaxLineBytes bytes with its line end, so 16 of them reach the offset given
    // above.
    for (int k = 0; k < 16; ++k) lines += std::string(kMaxLineBytes - 1, 'x') + "\n";
    write("big.ASC", lines + "\n5\n");
    ASSERT_EQ(start("d DAI 1 par: -1 1 big;\n"), Status::Ok) << first_message();
    // 17 passes use up the 16 long lines and the empty line, which leaves "5" as the next line.
    for (int k = 0; k < 17; ++k) evaluate();
    EXPECT_EQ(y("d"), -1.0f); // the long lines hold no number
    ASSERT_EQ(end_run_io(ws), Status::Ok);
    // Re-initialising d after its file was closed reopens it at the position kept from the run;
    // reading 5 shows the kept offset was exact.
    ASSERT_EQ(InitBlock(ws, ws.model.find_name("d"), 2, false), Status::Ok) << first_message();
    evaluate();
    EXPECT_EQ(y("d"), 5.0f);
}

TEST_F(IoTest, ConvertersAnswerThatTheyAreNotSupported) {
    ASSERT_EQ(start("trig INT 0 par: 1;\nx INT 0 par: 4;\n"
                    "a ADC trig par: 1 2 3;\nc DAC trig, x par: 1 2 3;\n"),
              Status::Ok)
        << first_message();
    // Set directly, so the test can see whether a pass with the trigger off leaves the output
    // alone.
    rec("a").output = 9.0f;
    set("trig", 0.0f);
    evaluate();
    EXPECT_EQ(y("a"), 9.0f);
    EXPECT_EQ(ws.message_buffer, "");
    set("trig", 1.0f);
    evaluate();
    EXPECT_EQ(y("a"), 3.0f); // 0 read: 0 * gain + offset
    const std::string ad = "A/D converters are not supported in this version of KIV/c\n";
    const std::string da = "D/A converters are not supported in this version of KIV/c\n";
    // The length check, together with both finds, shows each notice appears exactly once and
    // nothing else is in the buffer.
    EXPECT_EQ(ws.message_buffer.size(), ad.size() + da.size());
    EXPECT_NE(ws.message_buffer.find(ad), std::string::npos);
    EXPECT_NE(ws.message_buffer.find(da), std::string::npos);
}

// -------------------------------------------------------------------------------------------
// User blocks

const fs::path kLibrary = KIV_USER_BLOCK_LIB;
// The model names the library by this stem; the engine adds the file suffix itself, as with
// fake.so below.
const std::string kLibraryName = kLibrary.stem().string();

// A host whose library operations can be made to fail, and that counts the releases.
class LibraryHost : public TestHost {
  public:
    // Makes library_symbol return null, as if the library had no entry point.
    bool hide_entry = false;
    bool fail_release = false;
    int releases = 0;
    void* library_symbol(void* library, const char* name) override {
        return hide_entry ? nullptr : Host::library_symbol(library, name);
    }
    // Every call is counted, and the library is really freed even when failure is reported, so no
    // handle stays open.
    bool free_library(void* library) override {
        ++releases;
        return Host::free_library(library) && !fail_release;
    }
};

class IoUserBlockTest : public IoTest {
  protected:
    LibraryHost library_host;
    // lws is built on library_host, so its tests compile with compile_model on lws instead of the
    // fixture's ws.
    Workspace lws{library_host};
};

TEST_F(IoTest, UserBlockExchangesInputsOutputsAndStorage) {
    ws.model_folder = kLibrary.parent_path().string();
    ASSERT_EQ(start("a INT 0 par: 1;\nb INT 0 par: 2;\n"
                    "s USR a, b par: 1 1 2 " +
                    kLibraryName +
                    " 0.5;\n"
                    "p DEMUX s par: 2;\n"),
              Status::Ok)
        << first_message();
    // s keeps one integer and three real scratch entries.
    EXPECT_EQ(rec("s").int_scratch.size(), 1u);
    EXPECT_EQ(rec("s").real_scratch.size(), 3u); // two outputs, then the peak
    struct Pass {
        float a, b;
        float sum, peak;
    };
    // Trace: s gives (a + b) * 0.5, so 1 and 2 give 1.5, 4 and 4 give 4, -1 and 0 give -0.5; DEMUX
    // output 2 is the running peak, which stays 4 in the last pass.
    const Pass passes[] = {{1, 2, 1.5f, 1.5f}, {4, 4, 4, 4}, {-1, 0, -0.5f, 4}};
    for (const Pass& p : passes) {
        set("a", p.a);
        set("b", p.b);
        evaluate();
        EXPECT_EQ(y("s"), p.sum);
        EXPECT_EQ(y("p"), p.peak);
        EXPECT_EQ(rec("s").real_scratch[2], p.peak);
    }
    ASSERT_EQ(end_run_io(ws), Status::Ok);
    EXPECT_EQ(rec("s").int_scratch[0], 1); // the end call came once

    // A fresh run starts the storage at zero; the library's init call resets the peak.
    ASSERT_EQ(InitFreshRun(ws), Status::Ok) << first_message();
    EXPECT_EQ(rec("s").int_scratch[0], 0);
    set("a", -8.0f);
    set("b", 0.0f);
    evaluate();
    EXPECT_EQ(y("p"), -4.0f);
    // Starting again reuses the loaded library instead of loading a second copy.
    EXPECT_EQ(ws.io.libraries.size(), 1u);
}

TEST_F(IoTest, RunsNameEveryLibraryTheyLoadAndFileTheyWrite) {
    // A model runs the code of its libraries and writes where its DAO blocks point: the run says
    // which files those are, in full.
    ws.model_folder = kLibrary.parent_path().string();
    ws.options.final_time = 0.1f;
    ASSERT_EQ(compile("a INT 0 par: 1;\ns USR a par: 0 0 1 " + kLibraryName + ";\n"), Status::Ok)
        << first_message();
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    // The notice gives the canonical path of the library that was actually loaded.
    EXPECT_NE(host.window.find("User block library " + fs::canonical(kLibrary).string() +
                               " loaded for block s\n"),
              std::string::npos)
        << host.window;

    ws.model_folder = folder.string();
    host.window.clear();
    ASSERT_EQ(compile("a INT 0 par: 1;\no DAO 1, a par: out;\n"), Status::Ok) << first_message();
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    EXPECT_NE(host.window.find("DAO block o writes file " + (folder / "out.ASC").string() + "\n"),
              std::string::npos)
        << host.window;
}

TEST_F(IoTest, UserBlockLibraryIsFoundOnTheSearchPath) {
    // Entries are separated by colons; the first one does not exist, so the library is found in
    // the second.
    const std::string search = "/nonexistent:" + kLibrary.parent_path().string();
    ASSERT_EQ(setenv("KIV_USER_PATH", search.c_str(), 1), 0);
    const Status status = start("a INT 0 par: 3;\ns USR a par: 0 0 1 " + kLibraryName +
                                ";\nt USR a par: 0 0 1 " + kLibraryName + " 2;\n");
    // Unset before the assertion, so a failure cannot leave the variable set for later tests.
    unsetenv("KIV_USER_PATH");
    ASSERT_EQ(status, Status::Ok) << first_message();
    evaluate();
    EXPECT_EQ(y("s"), 3.0f); // gain 1 without a parameter of its own
    EXPECT_EQ(y("t"), 6.0f);
    EXPECT_EQ(ws.io.libraries.size(), 1u); // one library for both blocks
}

TEST_F(IoTest, DemuxNeedsAUserBlockAndOneOfItsOutputs) {
    ws.model_folder = kLibrary.parent_path().string();
    const std::string user = "a INT 0 par: 3;\ns USR a par: 0 0 2 " + kLibraryName + ";\n";
    struct Case {
        std::string demux;
        std::string message;
    };
    // Cases: a DEMUX input that is not a USR block, an output number beyond the two outputs of s,
    // and a number that is not a whole one.
    const Case cases[] = {
        {"p DEMUX a par: 1;", "Input of DEMUX block p is not a USR block"},
        {"p DEMUX s par: 3;", "Parameter 1 of block p has illegal value"},
        {"p DEMUX s par: 0.5;", "Parameter 1 of block p has illegal value"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh model, or the DEMUX p of the previous case would still be in it.
        ws.model.reset();
        EXPECT_NE(start(user + c.demux), Status::Ok) << c.demux;
        EXPECT_EQ(first_message(), c.message);
    }
}

TEST_F(IoUserBlockTest, LibraryFailuresNameTheBlock) {
    write("fake.so", "not a library\n");
    struct Case {
        std::string name;
        fs::path folder;
        bool hide_entry;
        std::string message; // its beginning
    };
    // The last case uses fs::absolute, not canonical: the entry-point message names the path as
    // resolved from the model folder.
    const Case cases[] = {
        {"nosuch", folder, false, "User block library nosuch used by block s not found"},
        {"fake", folder, false,
         "User block library " + (folder / "fake.so").string() +
             " used by block s cannot be loaded: "},
        {kLibraryName, kLibrary.parent_path(), true,
         "Entry point kiv_user_block not found in user block library " +
             fs::absolute(kLibrary).string() + " used by block s"},
    };
    for (const Case& c : cases) {
        lws.model_folder = c.folder.string();
        library_host.hide_entry = c.hide_entry;
        lws.model.reset();
        StringTextModel source("a INT 0 par: 1;\ns USR a par: 0 0 1 " + c.name + ";\n");
        ASSERT_EQ(compile_model(lws, source, ""), Status::Ok);
        EXPECT_EQ(InitFreshRun(lws), Status::Unavailable) << c.name;
        ASSERT_FALSE(lws.messages.empty());
        // rfind at position 0 is a prefix test; the loader's own error text may follow the
        // message.
        EXPECT_EQ(lws.messages.entries()[0].text.rfind(c.message, 0), 0u)
            << lws.messages.entries()[0].text;
    }
    // No failed case leaves a library behind, not even the one that loaded but had its entry point
    // hidden.
    EXPECT_TRUE(lws.io.libraries.empty());
}

TEST_F(IoUserBlockTest, ClearReleasesEveryLibraryAndReportsAFailure) {
    lws.model_folder = kLibrary.parent_path().string();
    StringTextModel source("a INT 0 par: 1;\ns USR a par: 0 0 1 " + kLibraryName + ";\n");
    ASSERT_EQ(compile_model(lws, source, ""), Status::Ok);
    // The release is made and counted once in each round, and the list is emptied even when
    // freeing fails.
    for (bool fail : {false, true}) {
        library_host.fail_release = fail;
        library_host.releases = 0;
        ASSERT_EQ(InitFreshRun(lws), Status::Ok);
        clear_user_blocks(lws);
        EXPECT_EQ(library_host.releases, 1);
        EXPECT_TRUE(lws.io.libraries.empty());
    }
    // Only the failing round opened a message box.
    ASSERT_EQ(library_host.boxes.size(), 1u);
    EXPECT_EQ(library_host.boxes[0].text, "Error removing USR blocks from memory");
}

TEST_F(IoTest, UserBlockStorageLastsOverAContinue) {
    ws.model_folder = kLibrary.parent_path().string();
    ws.options.integration_interval = 0.1f;
    ws.options.final_time = 0.2f;
    // The peak of -t is 0, from t = 0; an init call on Continue would make it -0.3.
    ASSERT_EQ(compile("s USR time par: 1 1 2 " + kLibraryName + " -1;\np DEMUX s par: 2;\n"),
              Status::Ok)
        << first_message();
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok) << first_message();
    EXPECT_EQ(y("p"), 0.0f);
    EXPECT_EQ(rec("s").int_scratch[0], 1);
    ASSERT_EQ(RunModel(ws, kRunContinueMark), Status::Ok) << first_message();
    EXPECT_EQ(rec("s").int_scratch[0], 2); // one end call per run
    // The continued run goes on to t = 0.4, and the peak still holds 0 from the first run.
    EXPECT_FLOAT_EQ(y("s"), -0.4f);
    EXPECT_EQ(y("p"), 0.0f);
}

} // namespace
} // namespace kiv
