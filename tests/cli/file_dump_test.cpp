// kiv dump: a Data_model file and a defaults file printed as text on stdout; a damaged file
// gives the reader's message on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "cli/kiv_process.h"
#include "documents/data_model_file.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::kiv;
using test::Printed;

// Both dump tests expect this settings block between the file header and the memories. Final time
// 0.5, current step size 0.01 and "timer 2: ratio 4" are the values SetUp sets; timer slot 1 is
// printed as timer 2.
constexpr const char* kSettings = R"(final time: 0.5
integration interval: 0.01
current step size: 0.01
print interval: 0.1
integration method: Runge-Kutta 2
variable step: error 0.0002, Tmin 0.0001, Tmax 0.01
automatic ALS/ALB insertion: on, accuracy 0.001, step size 0.01
full compiler optimization: on
automatic compilation: on
display: markers off, numerical values off, grid off, automatic scaling off, erase before draw off, black/white print off, thick lines off, figure flags 0 0
output mode: Table
debug: off, bounds -1e+25 .. 1e+25
macro playback: Recorded delay, delay 1 ms
automatic backup: off
syntax coloring: on
timers: 2, base step 0.1
  timer 1: ratio 1
  timer 2: ratio 4
)";

// Fills one workspace so that a saved file has something in every section: memories, timers, an
// optimisation variable, a table, a compiled model and a finished run.
class FileDumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Naming the folder by process id and test name keeps concurrent test processes and tests
        // in separate folders.
        dir = fs::temp_directory_path() /
              ("kiv_dump_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Two memories of 11 points each, which the Data_model dump prints as "memories: 2" and
        // "memory contents: 11 points per memory".
        ASSERT_TRUE(resize_memories(ws.memories, 2, 11));
        // Only memory 1 records x. With final time 0.5 and print interval 0.1 it holds the points
        // at 0, 0.1, …, 0.5, so the dump shows 6 points.
        ws.memories.records[0].assigned_name = "x";
        ws.options.final_time = 0.5f;
        resize_timers(ws.run.timers, 2);
        ws.run.timers.slots[1].ratio = 4;
        ws.optimisation.variables[0].name = "k";
        // Returns 0 on success; the Data_model dump lists the table as "map": 2 x 3 values.
        ASSERT_EQ(create_table2(ws.tables, 0, "map", 2, 3), 0);
        // Gives three blocks: x (int), the time block and k (par). These are counted as 2
        // evaluated, 1 constant, 1 continuous and 1 state.
        StringTextModel text("k PAR 2;\nx INT -k*x par: 1;\n");
        ASSERT_EQ(compile_model(ws, text, ""), Status::Ok);
        // Without this fresh run memory 1 would be empty and the dump could not show stored "x".
        ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
        // Set after the run, so the saved file carries a current step size of 0.01 whatever the
        // run left.
        ws.run.step = 0.01f;
    }
    void TearDown() override { fs::remove_all(dir); }

    // EXPECT rather than ASSERT, so the test still dumps the path after a failed save. The 77 is
    // what the Data_model dump prints as the Text_model checksum.
    std::string saved(const std::string& name, int option) {
        const std::string path = (dir / name).string();
        EXPECT_EQ(put_defaults(ws, path, option, 77), 0);
        return path;
    }

    fs::path dir;
    TestHost host;
    Workspace ws{host};
};

TEST_F(FileDumpTest, PrintsWhatADataModelFileHolds) {
    const Printed printed = kiv("dump " + saved("model.mod", kFileDataModelContents));
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(printed.out, std::string("KIV/w version 0.01 -- PC\n"
                                       "Data_model file: settings and Data_model\n") +
                               kSettings + R"(memories: 2
  memory 1: assigned "x", stored "x", 6 points, window 0, scale -0.4 .. 1.6, colour 0,255,0, line style 0
  memory 2: assigned "", stored "", 0 points, window 0, scale -0.4 .. 1.6, colour 0,0,255, line style 0
optimisation: Pattern Search + PT, step size 1, maximum iterations 25, accuracy 0.03
  criterion: ""
  variable 1: "k", -10 .. 10, gain 1
Text_model checksum: 77
blocks: 3 (2 evaluated, 1 constant, 1 continuous, 1 states)
  0 x int
  1 time _time
  2 k par
superblock instances: 0
tables: 1
  "map": 2 x 3 values
run to file: not defined, file "UNTITLED.RF", trigger ""
  variable 1: ""
title: ""
memory contents: 11 points per memory
)");
}

// A defaults file keeps the settings, the memory layout and the optimisation variables, but no
// assigned memory names, points, criterion, blocks or tables. Memory 1 shows assigned "" even
// though the workspace assigns x.
TEST_F(FileDumpTest, PrintsWhatADefaultsFileHolds) {
    const Printed printed = kiv("dump " + saved("kiv.def", kFileSettings));
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, std::string("KIV/w version 0.01 -- PC\n"
                                       "defaults file: settings\n") +
                               kSettings + R"(memories: 2
  memory 1: assigned "", stored "", 0 points, window 0, scale -0.4 .. 1.6, colour 0,255,0, line style 0
  memory 2: assigned "", stored "", 0 points, window 0, scale -0.4 .. 1.6, colour 0,0,255, line style 0
optimisation: Pattern Search + PT, step size 1, maximum iterations 25, accuracy 0.03
  variable 1: "k", -10 .. 10, gain 1
)");
}

TEST_F(FileDumpTest, ADamagedFileGivesTheReadersMessage) {
    const std::string path = saved("model.mod", kFileDataModel);
    // Cutting one byte off the end makes the reader fail: status 1, nothing on stdout, and its
    // message naming the path on stderr.
    fs::resize_file(path, fs::file_size(path) - 1);
    Printed printed = kiv("dump " + path);
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "kiv: Error reading calcmodel from file " + path + ".\n");

    // With no file argument the dump is a usage error, status 2, rather than a read failure.
    printed = kiv("dump");
    EXPECT_EQ(printed.status, 2);
    EXPECT_EQ(printed.err, "kiv: dump: missing file\nTry 'kiv --help' for more information.\n");
}

} // namespace
} // namespace kiv
