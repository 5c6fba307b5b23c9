// The kiv tool run as a user runs it: arguments, exit status and the messages it prints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out; // stdout and stderr together
};

Result kiv(const std::string& args, const std::string& redirect = "2>&1") {
    const std::string command = std::string(KIV_CLI) + " " + args + " " + redirect;
    Result result{-1, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

class CliTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              (std::string("kiv_cli_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

TEST_F(CliTest, UsageHelpAndVersion) {
    const struct {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "Usage: kiv"},
        {"compile --help", 0, "Usage: kiv"},
        {"--version", 0, "kiv "},
        {"", 2, "missing command"},
        {"--frobnicate", 2, "unknown option '--frobnicate'"},
        {"frobnicate", 2, "unknown command"},
        {"compile", 2, "missing model file"},
        {"compile /nonexistent/model.kim", 2, "cannot read '/nonexistent/model.kim'"},
    };
    for (const auto& c : cases) {
        const Result r = kiv(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
    EXPECT_EQ(kiv("--help", "2>/dev/null").out.rfind("Usage: kiv", 0), 0u); // on stdout
}

TEST_F(CliTest, MessagesCarryLineAndColumn) {
    const std::string path = write("bad.kim", "u 1;\r\ny GAIN u\r\n  par: k;\r\n2x 1;\r\n");
    Result r = kiv("compile " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, path + ":4:1: Block name 2x is invalid.\n");
    write("bad.kim", "u 1;\ny GAIN u\n  par: k;\n");
    r = kiv("compile " + path);
    EXPECT_EQ(r.out, path + ":3:8: Block k used as parameter 1 of block y does not exist.\n");
    write("bad.kim", "u 1;\nx 0.5*x + u;\nz GAIN u par: 1;\n");
    r = kiv("compile " + path);
    EXPECT_EQ(r.status, 0) << r.out;
    write("bad.kim", "a ALB u par: 0;\nu 1;\n");
    r = kiv("compile " + path);
    EXPECT_EQ(r.out, path + ": There must be an equal number of ALB and ALS blocks\n");
}

TEST_F(CliTest, MessagesInIncludeFilesNameThem) {
    write("parts.inc", "k 1;\n  9z 2;\n");
    const std::string path = write("main.kim", "u 1;\n#include {parts.inc}\n");
    const Result r = kiv("compile " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, (dir / "parts.inc").string() + ":2:3: Block name 9z is invalid.\n");
}

TEST_F(CliTest, RunPrintsTheTableAndWritesCsv) {
    const std::string model = write("lag.kim", "u 1;\ny INF u par: 0 1 0.5;\n");
    const std::string csv = (dir / "out.csv").string();
    Result r = kiv("run " + model + " -m y --final 0.2 --print 0.1 --csv " + csv, "2>/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("This run")), "      Time:          y\n\n"
                                                       "         0:          0\n"
                                                       "        .1:    .181258\n"
                                                       "        .2:    .329662\n");
    std::ifstream in(csv);
    std::string header, first, second, third;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(header, "time,y");
    EXPECT_EQ(first, "0,0");
    EXPECT_EQ(third.substr(0, 14), "0.200000003,0.");
    EXPECT_EQ(kiv("run " + model + " -m y --quiet", "2>/dev/null").out, "");
    EXPECT_EQ(
        kiv("run " + model + " -m y --quiet", "2>&1 >/dev/null").out.find("This run required"), 0u);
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
        {"run " + good + " -m y --debug -1,0.5", 3, "Run stopped. Block y exceeds debug level."},
        {"run " + good + " -m y --method rk5", 2, "unknown method 'rk5'"},
        {"run " + good + " -m y --interval abc", 2, "not a number: 'abc'"},
        {"run " + good + " -m y --points 0", 2, "Please enter an integer between"},
        {"run " + good + " -m y --table t=/nonexistent.asc", 2, "--table: "},
        {"run " + good + " -m", 2, "option '-m' needs a value"},
    };
    for (const auto& c : cases) {
        const Result r = kiv(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

TEST_F(CliTest, InterruptStopsTheRunAndKeepsTheCsv) {
    const std::string model = write("long.kim", "y INT 1 par: 0;\n");
    const std::string csv = (dir / "out.csv").string();
    const Result r = kiv("run " + model + " -m y --final 1e6 --print 100 --csv " + csv +
                             " > /dev/null 2>&1 & pid=$!; sleep 0.5; kill -INT $pid; wait $pid; "
                             "echo $?",
                         "");
    EXPECT_EQ(r.out, "130\n");
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "time,y");
}

TEST_F(CliTest, ExamplesCompile) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(KIV_EXAMPLES)) {
        if (entry.path().extension() != ".kim") continue;
        ++seen;
        const Result r = kiv("compile " + entry.path().string());
        EXPECT_EQ(r.status, 0) << entry.path() << ": " << r.out;
        EXPECT_EQ(r.out, "") << entry.path();
    }
    EXPECT_GE(seen, 3);
}

} // namespace
