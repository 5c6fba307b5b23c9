// The reports: the settings report and the block-outputs listing against golden files, the
// capacity listing and the page header.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/reports.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "temp_folder.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The expected text, read whole from the golden folder and compared byte for byte.
std::string golden(const std::string& name) {
    return read_file(fs::path(KIV_GOLDEN) / name);
}

class ReportTest : public ::testing::Test {
  protected:
    TestHost host;
    Workspace ws{host};

    // The plant of tests/models with y, e and u in memories 1 to 3.
    void compile_plant() {
        // The memory count in the options is set to match the five records made here.
        ASSERT_TRUE(resize_memories(ws.memories, 5, ws.memories.memory_size));
        ws.options.number_of_memories = 5;
        const char* assigned[] = {"y", "e", "u"};
        for (size_t m = 0; m < 3; ++m) ws.memories.records[m].assigned_name = assigned[m];
        StringTextModel source(read_file(fs::path(KIV_TEST_MODELS) / "plant.kim"));
        ASSERT_EQ(compile_model(ws, source, ""), Status::Ok);
    }
    // The block's index in the compiled model, used to fill optimisation variables.
    int block(const std::string& name) const { return ws.model.find_name(name); }
};

TEST_F(ReportTest, SettingsReport) {
    compile_plant();
    set_figure_title(ws.options, "Plant step response");
    ws.options.integration_method = IntegrationMethod::RungeKutta4;
    ws.run.timers.base_step = 0.05f;
    resize_timers(ws.run.timers, 2);
    ws.run.timers.slots[1].ratio = 4;
    // Each memory gets its own line style, and memory 2 a small minimum, so the report's
    // formatting of each shows.
    for (int m = 0; m < 5; ++m) ws.memories.records[size_t(m)].line_style = m;
    ws.memories.records[1].minimum = -1.5e-7f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    // Set after the run, this mode is what the report shows.
    ws.options.output_mode = OutputMode::XvsY;

    ASSERT_TRUE(set_number_of_rf_blocks(ws.options, ws.run_file, 3).accepted);
    ws.run_file.trigger_name = "trig";
    ws.run_file.variables[0].name = "y";
    ws.run_file.variables[2].name = "e";

    OptimisationData& data = ws.optimisation;
    data.criterion_name = "e";
    data.method = OptMethod::Simplex;
    data.variables[0] = {uint16_t(block("k")), 0.5f, 4.0f, 1.0f, "k"};
    data.variables[1] = {uint16_t(block("u")), 0.0f, 1.0f, 1.0f, "u"}; // no PAR: not listed
    data.variables[2] = {uint16_t(block("tau")), 0.01f, 2.5f, 0.25f, "tau"};
    ASSERT_EQ(create_table1(ws.tables, 0, "valve", 11), 0);
    ASSERT_EQ(create_table2(ws.tables, 0, "map", 3, 4), 0);

    // The whole report, with its run, RF, optimisation and table sections, must match the golden
    // file.
    EXPECT_EQ(settings_report(ws), golden("settings_report.txt"));
}

TEST_F(ReportTest, UnknownRunFileNamesLeaveNoSectionAndAreEmptied) {
    compile_plant();
    ws.run_file.trigger_name = "nowhere";
    ws.run_file.variables[0] = {"gone", 3};
    // Making the report checks the run-file names. Any name that is no block is emptied and its
    // index set to -1, and the RF section is left out.
    const std::string report = settings_report(ws);
    EXPECT_EQ(report.find("RF blocks Data"), std::string::npos);
    EXPECT_EQ(ws.run_file.trigger_name, "");
    EXPECT_EQ(ws.run_file.variables[0].name, "");
    EXPECT_EQ(ws.run_file.variables[0].index, -1);
}

TEST_F(ReportTest, BlockOutputsAfterARun) {
    compile_plant();
    ws.options.final_time = 0.5f;
    ASSERT_EQ(RunModel(ws, kRunFresh), Status::Ok);
    const std::string listing = block_outputs_listing(ws);
    EXPECT_EQ(listing, golden("block_outputs.txt"));
    // Two inputs and no parameters: the line ends after the second input.
    EXPECT_NE(listing.find("\ne              :     .13541;          1,     .86459\n"),
              std::string::npos);
}

TEST_F(ReportTest, BlockOutputsBeforeAnyRun) {
    compile_plant();
    // Before a run the counts still come from the compiled model, and a notice stands where the
    // outputs would be.
    EXPECT_EQ(block_outputs_listing(ws),
              "Blocks  :     6  Not calculated:     1  Calculated:     5\n"
              "Constant:     3  Discrete      :     0  Continuous:     2\n\n"
              "\n\nOutputs of variables not yet calculated");
}

TEST_F(ReportTest, CapacitiesShowTheOptionsAndTheMemory) {
    ws.options.number_of_memories = 7;
    ws.options.number_of_timers = 3;
    const CapacityListing listing = capacity_listing(ws);
    EXPECT_EQ(listing.labels, golden("capacity_labels.txt"));
    // One value per label, each followed by a colon. The 7 and 3 set above appear among them, as
    // does the memory size of 501.
    EXPECT_EQ(listing.values, "32766:\n120:\n10:\n100:\n100:\n256:\n512:\n32:\n64:\n10:\n200:\n"
                              "7:\n501:\n1:\n3:\n8388608:\n4194304:\n10485760:\n6291456:\n50:");
    EXPECT_EQ(listing.release, "Release 1.00 March 1997");
}

TEST(PageHeader, PrefixTitleDateAndPage) {
    std::tm printed{};
    printed.tm_year = 97;
    printed.tm_mon = 2;
    printed.tm_mday = 5;
    printed.tm_wday = 3;
    printed.tm_hour = 14;
    printed.tm_min = 7;
    // The title prefix depends on the Printout kind. The date line spells out weekday, month,
    // two-digit day, year and 24-hour time.
    const PageHeader header = page_header(Printout::InternalData, "plant.kim", printed, 12);
    EXPECT_EQ(header.title, "KIV internal data - plant.kim");
    EXPECT_EQ(header.date, "Wednesday, Mar 05 1997, 14:07");
    EXPECT_EQ(header.page, "Page 12");
    EXPECT_EQ(page_header(Printout::Errors, "x", printed, 1).title, "KIV errors - x");
}

} // namespace
} // namespace kiv
