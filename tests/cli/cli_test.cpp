// The kiv tool run as a user runs it: arguments, exit status, and what goes to stdout (the
// Table output only) and to stderr (every message).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/kiv_process.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::kiv;
using kiv::test::Printed;
using kiv::test::shell;

// Splits text at each '\n' with getline. A final line without a newline is still kept, and a
// trailing newline adds no empty last element. "\r" stays inside a line, so "a\n\nb\n" gives {"a",
// "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line of numbers of the Table output: the time and a colon, then a blank and a number for
// each column, every number right-justified in 10 characters.
bool is_number_line(const std::string& line) {
    // Tests the 10-character field starting at `at`: it may hold only blanks, digits, '.', 'E',
    // '+' and '-'. An all-blank field also passes, and substr clips a field that runs past the
    // end.
    const auto number = [&](size_t at) {
        return line.substr(at, 10).find_first_not_of(" .0123456789E+-") == std::string::npos;
    };
    // The layout is 10 characters of time, then ':' at index 10, then 11 characters per column (a
    // blank and 10 characters of number). The shortest line, "         0:          0", is 22
    // characters, and (22 - 11) % 11 == 0; a line of 33 would hold two columns.
    if (line.size() < 22 || (line.size() - 11) % 11 != 0 || line[10] != ':' || !number(0))
        return false;
    // Columns start at 11, 22, 33, …; each one must open with a blank, followed by its
    // 10-character number.
    for (size_t at = 11; at < line.size(); at += 11)
        if (line[at] != ' ' || !number(at + 1)) return false;
    return true;
}

// The text is Table output and nothing else: the header, a blank line, then lines of numbers.
bool is_table(const std::string& text) {
    const std::vector<std::string> lines = lines_of(text);
    // rfind(prefix, 0) == 0 is a prefix test; the header must begin with six blanks and "Time:".
    // At least three lines means a header, a blank line and at least one line of numbers.
    if (lines.size() < 3 || lines[0].rfind("      Time:", 0) != 0 || !lines[1].empty())
        return false;
    for (size_t k = 2; k < lines.size(); ++k)
        if (!is_number_line(lines[k])) return false;
    // lines_of cannot see whether the text ends in a newline, so the last character is checked
    // here. The text is not empty, because it split into at least three lines.
    return text.back() == '\n';
}

// Each test gets its own directory under the system temp directory, named from the process id and
// the test name, so tests and concurrent runs of the binary never share files; TearDown removes it
// with everything in it.
class CliTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kiv_cli_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Truncates and rewrites the file on every call. Binary mode writes "\r\n" and lone "\r" byte
    // for byte, and the returned path lets a test rewrite the same file and run the same command
    // again.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

TEST_F(CliTest, UsageHelpAndVersion) {
    const struct {
        const char* args;
        int status;
        const char* out; // what stdout starts with; "" when it must stay empty
        const char* err; // what stderr says; "" when it must stay empty
    } cases[] = {
        {"--help", 0, "Usage: kiv", ""},
        {"compile --help", 0, "Usage: kiv", ""},
        {"--version", 0, "kiv ", ""},
        {"", 2, "", "missing command"},
        {"--frobnicate", 2, "", "unknown option '--frobnicate'"},
        {"frobnicate", 2, "", "unknown command"},
        {"compile", 2, "", "missing model file"},
        {"compile /nonexistent/model.kim", 2, "", "cannot read '/nonexistent/model.kim'"},
    };
    for (const auto& c : cases) {
        const Printed r = kiv(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // rfind(c.out, 0) == 0 checks that stdout begins with c.out. With "" this always holds, so
        // the next check demands that stdout be entirely empty.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "") << c.args;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "") << c.args;
        }
        // find("") always succeeds, so for an empty c.err the exact check just above is the one
        // that counts.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST_F(CliTest, HelpShowsEachOptionsDefaultAndRange) {
    const std::string help = kiv("--help").out;
    const struct {
        const char* option;
        const char* says;
    } cases[] = {
        {"  --method M ", "default rk2, Runge-Kutta 2"},
        {"  --interval H ", "greater than 0, up to 1e30; default 0.01"},
        {"  --final T ", "0 to 1e30; default 5"},
        {"  --print P ", "0 to 1e30; default 0.1"},
        {"  --error E ", "0 to 1e30; default 0.0002"},
        {"  --tmin T ", "0 to 1e30; default 0.0001"},
        {"  --tmax T ", "0 to 1e30; default 0.01"},
        {"  --points N ", "1 to 10000; default 501"},
        {"  --timer-base S ", "0 to 1e30; default 0.1"},
        {"  --timer-ratios R1,R2,... ", "each 0 to 1000000; at most 100 timers; default 1"},
        {"  --debug LOW,HIGH ", "each -1e30 to 1e30; default off"},
    };
    for (const auto& c : cases) {
        const size_t at = help.find(c.option);
        ASSERT_NE(at, std::string::npos) << c.option;
        // The entry runs from the option to the next line that begins with "  -", so a description
        // wrapped onto several lines is searched whole. For the last option find gives npos, and
        // substr then takes the rest of the help.
        const std::string entry = help.substr(at, help.find("\n  -", at + 1) - at);
        EXPECT_NE(entry.find(c.says), std::string::npos) << entry;
    }
    // Every line of the help must fit in 79 columns.
    for (const std::string& line : lines_of(help)) EXPECT_LE(line.size(), 79u) << line;
}

TEST_F(CliTest, MessagesCarryLineAndColumn) {
    const std::string path = write("bad.kim", "u 1;\r\ny GAIN u\r\n  par: k;\r\n2x 1;\r\n");
    Printed r = kiv("compile " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path + ":4:1: Block name 2x is invalid.\n");
    EXPECT_EQ(r.out, "");
    write("bad.kim", "u 1;\ny GAIN u\n  par: k;\n");
    r = kiv("compile " + path);
    // Column 8 is the k in "  par: k;": two blanks, "par:" in columns 3–6, a blank in column 7.
    EXPECT_EQ(r.err, path + ":3:8: Block k used as parameter 1 of block y does not exist.\n");
    // A block that feeds back on itself (x uses x) and "par:" written on the same line as its
    // block are both accepted.
    write("bad.kim", "u 1;\nx 0.5*x + u;\nz GAIN u par: 1;\n");
    r = kiv("compile " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    write("bad.kim", "a ALB u par: 0;\nu 1;\n");
    r = kiv("compile " + path);
    // A rule about the whole model carries the path alone, with no line or column.
    EXPECT_EQ(r.err, path + ": There must be an equal number of ALB and ALS blocks\n");
}

TEST_F(CliTest, EveryLineEndReadsTheSame) {
    // Lone carriage returns once made the first comment swallow the whole model.
    const std::string lines[] = {"% a lag", "#include {parts.inc}", "y INF u par: 0 1 0.5; % lag",
                                 "9z 1;"};
    // Each test runs once for "\n", "\r\n" and a lone "\r", and the include file is written with
    // the same line ending as the model.
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        write("parts.inc", "% the input" + end + "u 1;" + end);
        const std::string path =
            write("lag.kim", lines[0] + end + lines[1] + end + lines[2] + end + lines[3] + end);
        Printed r = kiv("compile " + path);
        EXPECT_EQ(r.err, path + ":4:1: Block name 9z is invalid.\n");
        write("lag.kim", lines[0] + end + lines[1] + end + lines[2] + end);
        // With the bad line removed, the same model, including the file, runs and prints a Table.
        r = kiv("run " + path + " -m y --final 0.1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(is_table(r.out)) << r.out;
    }
}

TEST_F(CliTest, MessagesNeverCarryControlCharacters) {
    // The second block name holds an ESC byte and a BEL byte.
    const std::string path = write("esc.kim", "u 1;\n9\x1b]2;owned\x07 1;\n");
    const Printed r = kiv("compile " + path);
    // The ESC byte appears as the four characters "\x1b", and the reported name stops before the
    // ';'.
    EXPECT_EQ(r.err, path + ":2:1: Block name 9\\x1b]2 is invalid.\n");
    // The single quotes keep the escape sequence inside the file name, which does not exist, so
    // the run ends with status 2.
    const Printed missing = kiv("run '" + path + "\x1b[2J' -m u");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("\\x1b[2J"), std::string::npos) << missing.err;
    // The sequence appears only in escaped form; no raw ESC byte reaches stderr.
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
}

TEST_F(CliTest, MessagesInIncludeFilesNameThem) {
    write("parts.inc", "k 1;\n  9z 2;\n");
    const std::string path = write("main.kim", "u 1;\n#include {parts.inc}\n");
    const Printed r = kiv("compile " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir / "parts.inc").string() + ":2:3: Block name 9z is invalid.\n");
}

TEST_F(CliTest, RunPrintsTheTableAndWritesCsv) {
    const std::string model = write("lag.kim", "u 1;\ny INF u par: 0 1 0.5;\n");
    const std::string csv = (dir / "out.csv").string();
    Printed r = kiv("run " + model + " -m y --final 0.2 --print 0.1 --csv " + csv);
    EXPECT_EQ(r.status, 0);
    // Each value is right-justified in 10 characters, and a leading zero is dropped (".1", not
    // "0.1").
    EXPECT_EQ(r.out, "      Time:          y\n\n"
                     "         0:          0\n"
                     "        .1:    .181258\n"
                     "        .2:    .329662\n");
    // The run-time report goes to stderr, after the Table is complete on stdout.
    EXPECT_EQ(r.err.rfind("This run required ", 0), 0u) << r.err;
    std::ifstream in(csv);
    std::string header, first, second, third;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(header, "time,y");
    EXPECT_EQ(first, "0,0");
    // CSV times carry more digits than the Table, so 0.2 shows as 0.200000003. Only the start of
    // the y value is checked.
    EXPECT_EQ(third.substr(0, 14), "0.200000003,0.");
}

// Whatever ends the run, stdout holds the Table output alone and stderr the messages; --quiet
// takes the Table away and leaves the messages.
TEST_F(CliTest, TableOnStdoutMessagesOnStderr) {
    const struct {
        const char* name;
        const char* model;
        const char* args;
        int status;
        const char* message; // stderr, from its start
    } cases[] = {
        {"end.kim", "y INT 1 par: 0;\n", "-m y --final 0.3", 0, "This run required "},
        {"stop.kim", "u 1;\ny INT u par: 0;\ns STOP y > 0.15 par: 2;\n", "-m y --final 1", 0,
         "Run stopped by STOP block.\n"},
        {"debug.kim", "y INT 1 par: 0;\n", "-m y --final 1 --debug -1,0.25", 3,
         "Run stopped. Block y exceeds debug level.\n"},
        {"adc.kim", "a ADC 1 par: 1 1 0;\n", "-m a --final 0.02 --print 0.01", 0,
         "A/D converters are not supported in this version of KIV/c\n"},
    };
    for (const auto& c : cases) {
        // write returns the model's path, so the command is built and the model written in one
        // step.
        const std::string run = "run " + write(c.name, c.model) + " " + c.args;
        const Printed r = kiv(run);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // Whether the run ends normally, at a STOP block, at a debug limit (status 3) or after the
        // A/D message, stdout is still a well-formed Table.
        EXPECT_TRUE(is_table(r.out)) << c.name << ":\n" << r.out;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        // No Table header may leak into stderr.
        EXPECT_EQ(r.err.find("Time:"), std::string::npos) << c.name << ": " << r.err;
        // --quiet changes neither the exit status nor the first message.
        const Printed quiet = kiv(run + " --quiet");
        EXPECT_EQ(quiet.status, c.status) << c.name;
        EXPECT_EQ(quiet.out, "") << c.name;
        EXPECT_EQ(quiet.err.rfind(c.message, 0), 0u) << c.name << ": " << quiet.err;
    }
}

TEST_F(CliTest, RunFailuresAndTheirExitStatus) {
    const std::string model = write("m.kim", "u 1;\nz ZZZ u par: 0 3;\ny INT z par: 0;\n");
    const std::string good = write("good.kim", "y INT 1 par: 0;\n");
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"run " + good, 2, "Output specification has not been entered"},
        {"run " + model + " -m y", 1, model + ":2:1: Parameter 2 of block z has illegal value"},
        {"run " + good + " -m nothere", 1, "block nothere does not exist"},
        {"run " + good + " -m y --method rk5", 2, "unknown method 'rk5'"},
        {"run " + good + " -m y --interval abc", 2, "not a number: 'abc'"},
        {"run " + good + " -m y --interval 0", 1, "Integration interval must be greater than 0"},
        {"run " + good + " -m y --points 0", 2, "Please enter an integer between"},
        {"run " + good + " -m y --table t=/nonexistent.asc", 2, "--table: "},
        {"run " + good + " -m y --table =x.asc", 2, "--table: expected NAME=FILE: '=x.asc'"},
        {"run " + good + " -m y --table t=/dev/zero", 2,
         "--table: Table file /dev/zero could not be opened: not a regular file"},
        {"run " + good + " -m", 2, "option '-m' needs a value"},
        {"run " + good + " -m y --final", 2, "option '--final' needs a value"},
        {"run " + good + " -m ''", 2, "option '-m' needs a value, not an empty one"},
        {"run " + good + " -m y --csv ''", 2, "option '--csv' needs a value, not an empty one"},
        {"run " + good + " -m y --csv=", 2, "option '--csv' needs a value, not an empty one"},
        {"run " + good + " -m y --quiet=yes", 2, "option '--quiet' takes no value"},
        {"run " + good + " -m y --tmin 0.5", 2,
         "--tmin 0.5 is above --tmax 0.01: the smallest step cannot exceed the largest"},
        {"run " + good + " -m y --tmax=0.0005 --tmin 0.001", 2,
         "--tmin 0.001 is above --tmax 0.0005"},
        {"run " + good + " " + good + " -m y", 2, "run: more than one model file"},
    };
    for (const auto& c : cases) {
        const Printed r = kiv(c.args);
        // As the cases show, bad arguments or options end with status 2 and model or run errors
        // with status 1.
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        // Every failure leaves stdout empty, so no partial Table is ever printed.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// Options with a value take it after "=" as well, and method names ignore letter case; each
// pair must print the same Table.
TEST_F(CliTest, OptionSpellingsAGnuUserTries) {
    const std::string model = write("lag.kim", "u 1;\ny INF u par: 0 1 0.5;\n");
    const struct {
        const char* args;
        const char* same_as;
    } cases[] = {
        {"-m y --final=0.2 --print=0.05", "-m y --final 0.2 --print 0.05"},
        {"--memory=y --final 0.2 --method=RK4", "-m y --final 0.2 --method rk4"},
        {"-m y --final 0.2 --method Euler", "-m y --final 0.2 --method euler"},
        {"-m y --final 0.2 --interval=0.05 --method RK23 --error=0.01 --tmin=0.001 --tmax=0.1",
         "-m y --final 0.2 --interval 0.05 --method rk23 --error 0.01 --tmin 0.001 --tmax 0.1"},
    };
    for (const auto& c : cases) {
        const Printed r = kiv("run " + model + " " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_TRUE(is_table(r.out)) << c.args << ":\n" << r.out;
        // The reference spelling is run afresh for each case, and its whole Table must match.
        EXPECT_EQ(r.out, kiv("run " + model + " " + c.same_as).out) << c.args;
    }
    // The method was really taken: Euler and Runge-Kutta 4 differ on this lag.
    EXPECT_NE(kiv("run " + model + " -m y --final 0.2 --method EULER").out,
              kiv("run " + model + " -m y --final 0.2 --method RK4").out);
}

TEST_F(CliTest, InterruptStopsTheRunAndKeepsTheCsv) {
    // RLT keeps the run to the wall clock, so it is still going when the interrupt comes.
    const std::string model = write("long.kim", "y INT 1 par: 0;\npace RLT ;\n");
    const std::string csv = (dir / "out.csv").string();
    const std::string table = (dir / "table.txt").string();
    // The header shows that the run has begun and Ctrl-C is watched; then it is pressed.
    const Printed r =
        shell(std::string(KIV_CLI) + " run " + model + " -m y --final 100 --print 1 --csv " + csv +
              " > " + table + " & pid=$!; for i in $(seq 200); do [ -s " + table +
              " ] && break; sleep 0.05; done; sleep 0.2; kill -INT $pid; "
              "wait $pid; echo $?");
    // 130 is the shell's 128 plus 2, the number of SIGINT, so the tool ended as if the signal had
    // ended it.
    EXPECT_EQ(r.out, "130\n");
    EXPECT_EQ(r.err, "Run stopped by user.\n");
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    // The CSV was begun before the interrupt and is still on disk with its header.
    EXPECT_EQ(header, "time,y");
}

TEST_F(CliTest, AFailedWriteIsAFailure) {
    // Every write to /dev/full fails with "No space left on device"; on systems without that
    // device the test is skipped.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string good = write("good.kim", "y INT 1 par: 0;\n");
    const std::string cli = KIV_CLI;
    const struct {
        std::string command;
        std::string says; // the beginning of stderr
    } cases[] = {
        {cli + " run " + good + " -m y > /dev/full", "Error writing the Table output\n"},
        // Long enough to fill the stream's buffer, so the failure shows before the last flush.
        {cli + " --help > /dev/full", "kiv: error writing standard output"},
        {cli + " --version > /dev/full",
         "kiv: error writing standard output: No space left on device\n"},
        {cli + " run " + good + " -m y --quiet 2> /dev/full", ""},
    };
    for (const auto& c : cases) {
        const Printed r = shell(c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.err.substr(0, c.says.size()), c.says) << c.command << ": " << r.err;
    }
    // The file that could not be written is named in full.
    const Printed csv = shell("cd " + dir.string() + " && " + cli + " run " + good +
                              " -m y --quiet --csv nodir/y.csv");
    EXPECT_NE(csv.err.find("kiv: cannot write '" + (dir / "nodir/y.csv").string() + "'"),
              std::string::npos)
        << csv.err;
}

TEST_F(CliTest, ModelFilesMustBeBoundedRegularFiles) {
    // A directory once compiled as an empty model, a device ate all memory, a pipe blocked.
    ASSERT_EQ(::mkfifo((dir / "fifo.kim").c_str(), 0600), 0);
    const std::string big = write("big.kim", "x 1;\n");
    // 64 << 20 is 67108864 bytes; one more byte puts the file just past that limit.
    fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {dir.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(dir / "fifo.kim").string(), "not a regular file"},
        {big, "larger than 67108864 bytes"},
        {(dir / "none.kim").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        // compile and run both refuse each path with status 2 and the same message.
        for (const std::string& args : {"compile " + c.path, "run " + c.path + " -m x"}) {
            const Printed r = kiv(args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_EQ(r.err.rfind("kiv: cannot read '" + c.path + "': " + c.problem + "\n", 0), 0u)
                << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(CliTest, ExamplesCompile) {
    int seen = 0;
    // Walks KIV_EXAMPLES recursively and compiles every file with the .kim extension.
    for (const auto& entry : fs::recursive_directory_iterator(KIV_EXAMPLES)) {
        if (entry.path().extension() != ".kim") continue;
        ++seen;
        const Printed r = kiv("compile " + entry.path().string());
        EXPECT_EQ(r.status, 0) << entry.path() << ": " << r.err;
        // A successful compile prints nothing on stdout and nothing on stderr.
        EXPECT_EQ(r.out + r.err, "") << entry.path();
    }
    // At least three models must be found, so an empty or wrong example directory cannot pass with
    // no checks.
    EXPECT_GE(seen, 3);
}

} // namespace
