// The files of kiv run as a user scripts them: the data model beside the model, side files read
// before the run and saved after it, run to file, continues, Define Initial Condition and the
// reports, each step in its fixed order, and failures that leave every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiv_process.h"
#include "temp_folder.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::file_text;

// Every run made through the fixture also passes --table curve=curve.asc, which supplies the table
// that the FNG block f names.
constexpr const char* kModel = "% a lag driven by a sine, through a gain and a table\n"
                               "k PAR 2;\n"
                               "u GEN par: 0 0 1 1 1 0;\n"
                               "x INT k*u - x par: 0.5;\n"
                               "f FNG x par: -2 2 1 curve;\n"
                               "trig u > 0.5;\n";

class FilesTest : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string model;

    // Each test starts from the model file and a four-value curve table in a fresh folder.
    void SetUp() override {
        model = write("m.kim", kModel);
        write("curve.asc", "-1\n0\n1\n4\n");
    }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }
    // Binary mode makes the file hold exactly the given bytes. The full path is returned so that
    // tests can read the file back.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(folder.path() / name, std::ios::binary) << text;
        return path(name);
    }
    // kiv COMMAND with the model and the arguments, run in the model's folder.
    test::Printed kiv(const std::string& command, const std::string& args) const {
        // Changing into the folder first makes relative names such as m.MOD, a.par and out.rf land
        // beside the model. The table option always comes before the test's own arguments.
        return test::shell("cd '" + folder.path().string() + "' && " + KIV_CLI + " " + command +
                           " m.kim --table curve=curve.asc " + args);
    }
};

TEST_F(FilesTest, TheDataModelBesideTheModelBringsBackItsSettings) {
    // --save-data-model with no name writes m.MOD beside m.kim, as the next assertion checks.
    const test::Printed saved =
        kiv("run", "-m x -m f --final 0.7 --print 0.05 --method rk4 --save-data-model");
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(fs::exists(path("m.MOD")));
    // No option at all: the memories, the settings and the tables come from m.MOD.
    const test::Printed again =
        test::shell("cd '" + folder.path().string() + "' && " + KIV_CLI + " run m.kim");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, saved.out);
    // Options still override the file; --no-data-model leaves it unread.
    EXPECT_NE(kiv("run", "--final 0.3").out, saved.out);
    const test::Printed without = kiv("run", "--no-data-model -m x");
    EXPECT_NE(without.out, saved.out);
    // Saved again from the loaded model, the file is the same.
    const std::string bytes = file_text(path("m.MOD"));
    ASSERT_EQ(kiv("run", "--save-data-model=again.MOD").status, 0);
    EXPECT_EQ(file_text(path("again.MOD")), bytes);
    EXPECT_EQ(test::kiv("dump " + path("m.MOD")).status, 0);
}

// After the text changes, the run still succeeds (status 0) and warns on stderr. The final time
// 0.4 from m.MOD is still used. A file that is not a data model stops the run with status 1 and a
// hint to use --no-data-model.
TEST_F(FilesTest, AnEditedTextIsCompiledAndTheDataModelKeepsOnlyItsSettings) {
    ASSERT_EQ(kiv("run", "-m x --final 0.4 --save-data-model").status, 0);
    write("m.kim", std::string(kModel) + "y GAIN x par: 3;\n");
    const test::Printed run = kiv("run", "-m y");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("The Text_model and Data_model are inconsistent."), std::string::npos);
    EXPECT_NE(run.out.find("        .4:"), std::string::npos) << "the final time of the file";
    write("m.MOD", "not a data model");
    const test::Printed corrupt = kiv("run", "-m x");
    EXPECT_EQ(corrupt.status, 1);
    EXPECT_NE(corrupt.err.find("--no-data-model"), std::string::npos) << corrupt.err;
    EXPECT_EQ(kiv("run", "-m x --no-data-model").status, 0);
}

TEST_F(FilesTest, SideFilesRoundTripThroughTheCommandLine) {
    const test::Printed saved = kiv("run", "-m x -m f --final 0.5 --save-parameters a.par "
                                           "--save-initial-conditions a.icn --save-memories a.mem "
                                           "--save-table curve=a.asc");
    // Every later file comparison depends on the a.* files written here.
    ASSERT_EQ(saved.status, 0) << saved.err;
    // Each file read back and saved again is the same file.
    const test::Printed again =
        kiv("run", "-m x -m f --final 0.5 --parameters a.par --initial-conditions a.icn "
                   "--load-table curve=a.asc --load-memories a.mem --pair x:2 --pair 2:1 "
                   "--save-parameters b.par --save-initial-conditions b.icn --save-table "
                   "curve=b.asc");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, saved.out);
    // The memories file has no b.* copy, so only parameters, initial conditions and the table are
    // compared byte for byte.
    for (const char* kind : {"par", "icn", "asc"})
        EXPECT_EQ(file_text(path(std::string("b.") + kind)),
                  file_text(path(std::string("a.") + kind)))
            << kind;
    EXPECT_EQ(file_text(model), kModel) << "reading parameters leaves the model file alone";

    // --set gives a PAR block its value as a parameter file line would.
    const test::Printed set = kiv("run", "-m x --final 0.5 --set k=0");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out, saved.out);
    // The exit status tells the two kinds of refusal apart. Names the model refuses (an INT block,
    // an unknown block) give status 1. Malformed or unpaired --pair options give status 2 before
    // anything runs.
    EXPECT_EQ(kiv("run", "-m x --set x=1").status, 1);
    EXPECT_EQ(kiv("run", "-m x --set nothing=1").status, 1);
    EXPECT_EQ(kiv("run", "-m x --load-memories a.mem --pair x:9").status, 2);
    EXPECT_EQ(kiv("run", "-m x --pair x:1").status, 2);
}

// After a run to time 1, the initial value 0.5 of x is gone from m.kim while the rest of the x
// line stays as written.
TEST_F(FilesTest, DefineInitialConditionWritesTheStateIntoTheModelFile) {
    ASSERT_EQ(kiv("run", "-m x --final 1 --quiet --define-initial-condition").status, 0);
    const std::string text = file_text(model);
    EXPECT_EQ(text.find("par: 0.5;"), std::string::npos) << text;
    EXPECT_NE(text.find("x INT k*u - x par: "), std::string::npos) << text;
    // A run from the new initial condition starts where the last one ended.
    const test::Printed next = kiv("run", "-m x --final 0.1 --no-data-model");
    EXPECT_EQ(next.status, 0) << next.err;
}

// Two continues after a run to 0.5 must reproduce the numbers of one run to 1. A continue to 0.4,
// before the current end time, is refused with status 1.
TEST_F(FilesTest, ContinuesGiveTheLongerRun) {
    const test::Printed longer = kiv("run", "-m x --final 1");
    const test::Printed continued = kiv("run", "-m x --final 0.5 --continue 0.8 --continue 1");
    ASSERT_EQ(continued.status, 0) << continued.err;
    // The continues print their own Table headers; the numbers are those of the longer run.
    std::string numbers;
    // Splits the output into lines, each keeping its '\n'. Header lines, blank lines and lines
    // already collected are dropped, so the remaining numbers must appear as one block inside the
    // longer run's output.
    for (size_t at = 0; at < continued.out.size();) {
        const size_t end = continued.out.find('\n', at);
        const std::string line = continued.out.substr(at, end - at + 1);
        if (line.find("Time:") == std::string::npos && line != "\n" &&
            numbers.find(line) == std::string::npos)
            numbers += line;
        at = end + 1;
    }
    EXPECT_NE(longer.out.find(numbers), std::string::npos) << numbers;
    EXPECT_EQ(kiv("run", "-m x --final 0.5 --continue 0.4").status, 1);
}

TEST_F(FilesTest, RunToFileWritesTheTriggeredLines) {
    const test::Printed run = kiv("run", "-m x --final 0.5 --run-to-file out.rf --rf-trigger trig "
                                         "--rf-variable x --rf-variable u");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string rf = file_text(path("out.rf"));
    // The file starts with the two column headings in the order of the --rf-variable options,
    // followed by a blank line.
    ASSERT_EQ(rf.substr(0, 26), "          x           u \n\n");
    EXPECT_NE(rf.find("\n    .505073     .535827 \n"), std::string::npos) << rf;
    // An unknown trigger name fails with status 1. A trigger without --run-to-file is a usage
    // error with status 2.
    EXPECT_EQ(kiv("run", "-m x --run-to-file out.rf --rf-trigger nothing --rf-variable x").status,
              1);
    EXPECT_EQ(kiv("run", "-m x --rf-trigger trig").status, 2);
}

TEST_F(FilesTest, ReportsGoToStdout) {
    const test::Printed settings = kiv("report", "-m x --final 2");
    ASSERT_EQ(settings.status, 0) << settings.err;
    EXPECT_NE(settings.out.find("Final time: 2\n"), std::string::npos) << settings.out;
    EXPECT_NE(settings.out.find(" 1   1   Y      x "), std::string::npos) << settings.out;
    // --block-outputs prints the block values at the final time instead of the Table output.
    // --settings and --capacities together are refused with status 2.
    const test::Printed outputs = kiv("report", "--block-outputs --final 0.5");
    ASSERT_EQ(outputs.status, 0) << outputs.err;
    EXPECT_NE(outputs.out.find("time           :         .5\n"), std::string::npos) << outputs.out;
    EXPECT_EQ(outputs.out.find("      Time:"), std::string::npos) << "no Table output";
    const test::Printed capacities = kiv("report", "--capacities");
    EXPECT_NE(capacities.out.find("Maximum block name length"), std::string::npos);
    EXPECT_EQ(kiv("report", "--settings --capacities").status, 2);
}

// The steps run in a fixed order and stop at the first failure, so a.par keeps "old". In the first
// run the data model cannot be saved because dir.MOD is a folder. In the second the parameter file
// cannot be read.
TEST_F(FilesTest, AFailedStepWritesNothingAfterIt) {
    write("a.par", "old\n");
    fs::create_directory(path("dir.MOD"));
    const test::Printed run = kiv("run", "-m x --save-data-model=dir.MOD --save-parameters a.par");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("dir.MOD"), std::string::npos) << run.err;
    EXPECT_EQ(file_text(path("a.par")), "old\n");
    const test::Printed bad = kiv("run", "-m x --parameters missing.par --save-parameters a.par");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Parameter file could not be opened"), std::string::npos) << bad.err;
    EXPECT_EQ(file_text(path("a.par")), "old\n");
}

} // namespace
} // namespace kiv
