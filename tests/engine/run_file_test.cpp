// Run to file: the heading and records the run driver writes, and a file it cannot make.
#include <algorithm>
#include <filesystem>

#include "run_data/run_state.h"
#include "run_fixture.h"
#include "temp_folder.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Each test writes its run file, out.rf, inside temp's folder, and reads it back after the run.
class RunFileTest : public RunTest {
  protected:
    void SetUp() override { ws.run_file.file_name = (folder / "out.rf").string(); }

    // Names the trigger and the variables ("" leaves a slot empty); a compilation finds them.
    void record(const std::string& trigger, const std::vector<std::string>& variables) {
        // The count is set before the names because the loop below indexes variables up to that
        // same count.
        ASSERT_TRUE(
            set_number_of_rf_blocks(ws.options, ws.run_file, int(variables.size())).accepted);
        ws.run_file.trigger_name = trigger;
        for (size_t i = 0; i < variables.size(); ++i) ws.run_file.variables[i].name = variables[i];
    }
    std::string written() const { return read_file(ws.run_file.file_name); }

    TempFolder temp;
    // Members are built in declaration order, so temp exists before folder binds to its path.
    const fs::path& folder = temp.path();
};

TEST_F(RunFileTest, AnEmptySlotKeepsTheColumnsAligned) {
    // The middle slot is named "", so it gets neither a heading nor a value, and a and b sit side
    // by side.
    record("trig", {"a", "", "b"});
    compile("a CON par: 1.5;\nb CON par: -2;\ntrig CON par: 1;\ny INT 1 par: 0;", {"y"});
    // With 0.01 steps, a final time of 0.02 gives the fresh start and two steps, so three records.
    ws.options.final_time = 0.02f;
    ASSERT_EQ(run(kRunFresh | kRunToFile), Status::Ok);
    const std::string line = "        1.5          -2 \n";
    EXPECT_EQ(written(), "          a           b \n\n" + line + line + line);
}

// A record is written only when the trigger is positive. 0, -0 and -1 write none, 1e-30 writes all
// 6 passes, and time - 0.025 is positive only at 0.03, 0.04 and 0.05, so 3.
TEST_F(RunFileTest, ARecordForEveryPassWhileTheTriggerIsOn) {
    const struct {
        const char* trigger;
        int records; // of the fresh start and five steps
    } cases[] = {{"0", 0}, {"-0", 0}, {"-1", 0}, {"1e-30", 6}, {"time - 0.025", 3}};
    record("trig", {"y"});
    for (const auto& c : cases) {
        compile(std::string("y INT 1 par: 0;\ntrig GAIN ") + c.trigger + " par: 1;", {"y"});
        ws.options.final_time = 0.05f;
        ASSERT_EQ(run(kRunFresh | kRunToFile), Status::Ok) << c.trigger;
        const std::string text = written();
        // The heading is 14 characters: a 12-character field with y, its newline, and a blank
        // line.
        ASSERT_EQ(text.substr(0, 14), "          y \n\n") << c.trigger;
        EXPECT_EQ(std::count(text.begin() + 14, text.end(), '\n'), c.records) << c.trigger;
    }
    // Each case's 0.05 run takes 5 steps of 0.01.
    EXPECT_EQ(ws.run.accepted_steps, 5);
}

TEST_F(RunFileTest, AFileThatCannotBeMadeFailsTheRun) {
    record("y", {"y"});
    compile("y INT 1 par: 0;", {"y"});
    // The file name is the folder itself, a directory, so the file cannot be created.
    ws.run_file.file_name = folder.string();
    EXPECT_EQ(run(kRunFresh | kRunToFile), Status::FileWrite);
    ASSERT_EQ(ws.messages.size(), 1);
    EXPECT_EQ(ws.messages.entries()[0].text,
              "Error creating RF file " + folder.string() + ": not a regular file");
    // The run fails before any summary is written.
    EXPECT_EQ(host.window.find("This run required"), std::string::npos);
}

} // namespace
} // namespace kiv
