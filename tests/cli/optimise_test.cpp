// kiv optimise as a user runs it: the log alone on stdout, the refusals, the exit status and
// the write-back into the model file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cli/kiv_process.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::file_text;
using kiv::test::kiv;
using kiv::test::Printed;
using kiv::test::shell;

// c = (a-1)² + 2(b+2)² has its minimum 0 at a=1, b=-2. The start a=0, b=0 gives c = 1 + 8 = 9, the
// first log line.
constexpr const char* kBowl = "a PAR 0;\nb PAR 0;\nc (a-1)*(a-1) + 2*(b+2)*(b+2);\n";

class OptimiseTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kiv_optimise_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // One test removes the owner's write permission from the folder, and remove_all could not
    // delete its contents without it, so the permission is added back first.
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

TEST_F(OptimiseTest, StdoutCarriesTheLogAndNothingElse) {
    const std::string model = write("bowl.kim", kBowl);
    // --var a:-10:1.5 bounds a to -10..1.5. After 6 iterations the search stops at a=1, b=-1,
    // where c = 0 + 2·(−1+2)² = 2, the optimum line checked below.
    const Printed r = kiv("optimise " + model +
                          " --criterion c --var a:-10:1.5 --var b --iterations 6 --final 0.1");
    EXPECT_EQ(r.status, 0) << r.err;
    // The completion message goes to stderr, so stdout carries only the log.
    EXPECT_EQ(r.err, "kiv: Optimization Finished\n");
    // The heading, one line per evaluation (the core's tests hold the whole text), the optimum.
    const std::string heading = "*=* Optimization starts with Pattern Search + PT\n"
                                "\n"
                                "             c           a           b\n"
                                "\n"
                                "  1          9           0           0\n";
    EXPECT_EQ(r.out.substr(0, heading.size()), heading);
    EXPECT_NE(
        r.out.find("\n  6   Boundary        2.31          -1\n\n*=* Optimal solution found in "),
        std::string::npos)
        << r.out;
    // Everything from the " s." that ends the timing line: only the optimum row c, a, b follows
    // it.
    EXPECT_EQ(r.out.substr(r.out.find(" s.\n")), " s.\n             2           1          -1\n");
    // Without --write-back the model file is left untouched.
    EXPECT_EQ(file_text(model), kBowl);
}

TEST_F(OptimiseTest, EverySearchMethodByName) {
    const std::string model = write("bowl.kim", kBowl);
    const struct {
        const char* search;
        const char* name;
    } cases[] = {{"pattern-pt", "Pattern Search + PT"},
                 {"pattern", "Pattern Search     "},
                 {"simplex-pt", "Simplex + PT       "},
                 {"simplex", "Simplex            "},
                 {"gradient", "Gradient Projection"}};
    for (const auto& c : cases) {
        const Printed r = kiv("optimise " + model + " --criterion c --var a --var b --search " +
                              c.search + " --iterations 400 --accuracy 0.001 --final 0.05");
        EXPECT_EQ(r.status, 0) << c.search << ": " << r.err;
        // rfind with position 0 matches only at the start, so this checks that the output begins
        // with the heading.
        EXPECT_EQ(r.out.rfind(std::string("*=* Optimization starts with ") + c.name + "\n", 0), 0u);
        // The last line: searching for '\n' from size-2 skips the trailing newline and finds the
        // end of the line before it.
        const std::string optimum = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        // Reads a from the 12 characters at offset 15 and b from offset 27 on. stof skips the
        // leading spaces. Each value must lie within 0.02 of the minimum at (1, -2).
        EXPECT_NEAR(std::stof(optimum.substr(15, 12)), 1.0f, 0.02f) << c.search << optimum;
        EXPECT_NEAR(std::stof(optimum.substr(27)), -2.0f, 0.02f) << c.search << optimum;
    }
}

TEST_F(OptimiseTest, RefusedVariablesAreListedTogetherAndNothingRuns) {
    const std::string model =
        write("m.kim", "k PAR 1;\nm PAR 2;\ng GAIN k par: 2;\nc k*k + m*m + g;\n");
    const Printed r = kiv("optimise " + model +
                          " --criterion c --var nosuch --var g --var k:0:1:0 --var m:5:5 --var k");
    // Every refusal is reported, in the order of the --var options, and nothing runs. A gain of 0,
    // MIN equal to MAX, and a second k are each refused.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kiv: Variable nosuch does not exist\n"
                     "kiv: Variable g is not constant\n"
                     "kiv: Variable k has illegal gain value\n"
                     "kiv: MIN scaling of variable m must be smaller than its MAX scaling\n"
                     "kiv: Variable k defined more than once\n");

    // The model's block is named c; with --criterion C the run is refused with the combined
    // message, status 1.
    const Printed unknown = kiv("optimise " + model + " --criterion C --var k");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "kiv: No variables to optimize or Criterion not defined\n");
}

TEST_F(OptimiseTest, UsageErrorsNameTheOption) {
    const std::string model = write("bowl.kim", kBowl);
    std::string eleven;
    // Eleven --var options, one more than the limit of 10 that the message names.
    for (int i = 0; i < 11; ++i) eleven += " --var a";
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"--var a", "missing --criterion"},
        {"--criterion c", "missing --var"},
        {"--criterion c --var a --step abc", "--step: not a number: 'abc'"},
        {"--criterion c --var a --accuracy -1", "--accuracy: "},
        {"--criterion c --var a --iterations 65537", "--iterations: "},
        {"--criterion c --var a --iterations 2.5", "--iterations: not a whole number"},
        {"--criterion c --var a --search fastest", "--search: unknown search method 'fastest'"},
        {"--criterion c --var a:1", "--var: expected NAME, NAME:MIN:MAX or NAME:MIN:MAX:GAIN"},
        {"--criterion c --var a:x:1", "--var: not a number: 'x'"},
        {"--criterion c" + eleven, "--var: at most 10 variables"},
        {"--criterion c --var a -m c", "unknown option '-m'"},
        {"--criterion c --var a --csv out.csv", "unknown option '--csv'"},
        {"--criterion c --var a --final -1", "--final: "},
    };
    for (const auto& c : cases) {
        const Printed r = kiv("optimise " + model + " " + c.args);
        // Usage errors give status 2, print nothing on stdout, name the option on stderr, and
        // leave the model unchanged.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(file_text(model), kBowl);
}

TEST_F(OptimiseTest, WriteBackChangesOnlyTheNumbers) {
    // Windows line ends and a comment stay; the numbers of the variables change.
    const std::string text = "% the bowl\r\na PAR 0.0;   % start\r\nb PAR (0);\r\n"
                             "c (a-1)*(a-1) + 2*(b+2)*(b+2);\r\n";
    const std::string model = write("bowl.kim", text);
    // Without --write-back the file, with its CRLF line ends, is left untouched.
    Printed r = kiv("optimise " + model + " --criterion c --var a --var b --final 0.1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_text(model), text);
    r = kiv("optimise " + model + " --criterion c --var a --var b --final 0.1 --write-back");
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the numbers change: 0.0 becomes 1 and (0) becomes (-2), while the parentheses, the
    // comment, the spacing and the CRLFs stay.
    EXPECT_EQ(file_text(model), "% the bowl\r\na PAR 1;   % start\r\nb PAR (-2);\r\n"
                                "c (a-1)*(a-1) + 2*(b+2)*(b+2);\r\n");
    // Through a link the file it names is written, and the link stays.
    fs::create_symlink(model, dir / "link.kim");
    // Puts back the original text, so the run through the link has numbers to change.
    write("bowl.kim", text);
    r = kiv("optimise " + (dir / "link.kim").string() +
            " --criterion c --var a --var b --final 0.1 --write-back");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.kim"));
    EXPECT_NE(file_text(model), text);
    // Every folder entry (bowl.kim, link.kim) contains ".kim", so no other file is left behind by
    // the write-back.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().find(".kim"), std::string::npos)
            << "left behind: " << entry.path();
}

TEST_F(OptimiseTest, AFolderThatRefusesWritingKeepsTheModel) {
    // Permission bits do not stop root, so the test skips when run as root.
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    const std::string model = write("bowl.kim", kBowl);
    // The model file itself stays writable; only creating entries in the folder is refused, and
    // that is enough to make write-back fail with status 1 and leave the model as it was.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    const Printed r =
        kiv("optimise " + model + " --criterion c --var a --var b --final 0.1 --write-back");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write back into '" + model + "'"), std::string::npos) << r.err;
    EXPECT_EQ(file_text(model), kBowl);
}

TEST_F(OptimiseTest, InterruptReportsAndWritesBackTheBestPointSoFar) {
    // RLT keeps each run to the wall clock, so an interrupt after the first evaluation lands
    // in a run.
    const std::string model = write("slow.kim", "a PAR 3.00;\nc (a-1)*(a-1);\npace RLT ;\n");
    const std::string log = (dir / "log.txt").string();
    // Starts kiv in the background with stdout in a log. It polls up to 200 times, 0.05 s apart,
    // for the first evaluation line "  1 ", then waits 0.1 s more. It sends SIGINT and prints
    // kiv's exit status.
    const Printed r = shell(std::string(KIV_CLI) + " optimise " + model +
                            " --criterion c --var a --final 0.5 --write-back > " + log +
                            " & pid=$!; for i in $(seq 200); do grep -q '^  1 ' " + log +
                            " && break; sleep 0.05; done; sleep 0.1; kill -INT $pid; "
                            "wait $pid; echo $?");
    // 130 is the shell's 128 plus signal number 2 (SIGINT).
    EXPECT_EQ(r.out, "130\n");
    EXPECT_NE(r.err.find("Run stopped by user.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kiv: Optimization Finished\n"), std::string::npos) << r.err;
    const std::string out = file_text(log);
    EXPECT_NE(out.find("\n*=* Optimal solution found in "), std::string::npos) << out;
    // The best point so far is the start a=3, and it is written back as "3" in place of "3.00".
    EXPECT_EQ(file_text(model), "a PAR 3;\nc (a-1)*(a-1);\npace RLT ;\n");
}

TEST_F(OptimiseTest, HelpListsTheCommandAndItsOptions) {
    const std::string help = kiv("--help").out;
    for (const char* says :
         {"  optimise MODEL.kim --criterion NAME", "  --var NAME[:MIN:MAX[:GAIN]]", "  --search M",
          "default pattern-pt", "  --iterations M", "0 to 65536; default 25", "  --step S",
          "  --accuracy A", "default 0.03", "  --write-back"})
        EXPECT_NE(help.find(says), std::string::npos) << says;
    std::istringstream lines(help);
    // Every help line must fit within 79 characters.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

} // namespace
