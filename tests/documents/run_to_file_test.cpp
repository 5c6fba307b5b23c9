// The RF Variables dialog's OK, the RF check and Run to File.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "documents/run_to_file.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "temp_folder.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

class RunToFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three RF slots exist before y is put in memory 1 and the model is compiled.
        ASSERT_TRUE(set_number_of_rf_blocks(ws.options, ws.run_file, 3).accepted);
        ASSERT_EQ(ws.run_file.variables.size(), 3u);
        ws.memories.records[0].assigned_name = "y";
        compile();
    }
    // y alone is in a memory, so z is evaluated only for the run file.
    void compile() {
        StringTextModel source("y INT 1 par: 0;\nz GAIN y par: 3;\ntrig CON par: 1;");
        ASSERT_EQ(compile_model(ws, source, ""), Status::Ok);
    }
    bool evaluated(const std::string& name) const {
        // A block counts as evaluated unless its class is kClassNotEvaluated.
        return ws.model.block_class[size_t(ws.model.find_name(name))] != kClassNotEvaluated;
    }
    TestHost host;
    Workspace ws{host};
    TempFolder temp;
    // Bound after temp is built, since members are initialised in declaration order.
    const fs::path& folder = temp.path();
};

TEST_F(RunToFileTest, DialogReportsEveryUnknownNameAndEmptiesTheSlotsBeyondTheList) {
    // The answer is the error text, with one line for each unknown name. An empty string means all
    // names were accepted.
    EXPECT_EQ(set_run_file_blocks(ws, "trig", {"y", "z", "trig"}), "");
    // Names are case-sensitive, so Trig is refused. An empty slot is not reported.
    EXPECT_EQ(set_run_file_blocks(ws, "Trig", {"y", "", "nothing"}),
              "The Trigger variable 'Trig' is not valid\n"
              "The RF variable 'nothing' is not valid\n");
    // A list shorter than the slots empties the rest and sets their index to -1.
    EXPECT_EQ(set_run_file_blocks(ws, "trig", {"z"}), "");
    EXPECT_EQ(ws.run_file.variables[0].index, ws.model.find_name("z"));
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(ws.run_file.variables[i].name, "");
        EXPECT_EQ(ws.run_file.variables[i].index, -1);
    }
}

TEST_F(RunToFileTest, TheBlocksOfTheRunFileStayEvaluated) {
    EXPECT_FALSE(evaluated("z"));
    // Naming z as an RF variable makes it evaluated. Recompiling keeps it so and finds its index
    // again.
    ASSERT_EQ(set_run_file_blocks(ws, "trig", {"z"}), "");
    EXPECT_TRUE(evaluated("z"));
    compile();
    EXPECT_TRUE(evaluated("z"));
    EXPECT_EQ(ws.run_file.variables[0].index, ws.model.find_name("z"));
}

TEST_F(RunToFileTest, RunToFileWritesTheFile) {
    ASSERT_EQ(set_run_file_blocks(ws, "trig", {"", "z"}), "");
    ws.options.final_time = 0.01f;
    const fs::path path = folder / "z.rf";
    const RunToFileResult result = run_to_file(ws, path.string());
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.message, kSimulationFinishedText);
    EXPECT_TRUE(ws.run_file.defined);
    // Slot 0 is empty, so z alone is written: its heading, a blank line, then one right-aligned
    // row per output. z is 3 * y, and y reaches .01 by the final time, so the last row is .03.
    EXPECT_EQ(read_file(path), "          z \n\n          0 \n        .03 \n");
}

TEST_F(RunToFileTest, AnIncompleteSpecificationOrAFileThatCannotBeMadeIsRefused) {
    const fs::path old_file = folder / "old.rf";
    std::ofstream(old_file) << "old";
    const struct {
        const char* trigger;
        std::vector<std::string> variables;
        fs::path path;
    } cases[] = {
        {"trig", {"z"}, folder / "missing" / "z.rf"},
        {"trig", {"z"}, folder},
        {"trig", {""}, old_file},
        {"", {"z"}, old_file},
    };
    // Each case fails with the same message and leaves the run file undefined: a missing folder, a
    // directory, no variable, or no trigger. The existing old.rf keeps its bytes.
    for (const auto& c : cases) {
        static_cast<void>(set_run_file_blocks(ws, c.trigger, c.variables));
        const RunToFileResult result = run_to_file(ws, c.path.string());
        EXPECT_EQ(result.message, kRunFileInvalidText) << c.path;
        EXPECT_TRUE(failed(result.status));
        EXPECT_FALSE(ws.run_file.defined);
        EXPECT_EQ(read_file(old_file), "old");
    }
    // Names that are no block are emptied by the check.
    ws.run_file.trigger_name = "gone";
    EXPECT_FALSE(check_run_file(ws));
    EXPECT_EQ(ws.run_file.trigger_name, "");
}

} // namespace
} // namespace kiv
