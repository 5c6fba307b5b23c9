// Every reader and writer meets a failed open, read, write, flush or close at each of its calls:
// it reports the failure, and the file it was to replace keeps its old bytes with nothing left
// beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/continue_state.h"
#include "engine/run_driver.h"
#include "files/file_io.h"
#include "files/output_file.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "results/csv.h"
#include "run_data/table_store.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr std::initializer_list<IoStep> kSteps = {IoStep::Open, IoStep::Read, IoStep::Write,
                                                  IoStep::Flush, IoStep::Close};

class IoFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kiv_io_faults_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // The names and bytes of the files in the folder and beside the watched file.
    std::vector<std::pair<std::string, std::string>> snapshot(const std::string& watched) const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const fs::path& place : {folder, fs::path(watched).parent_path()}) {
            if (place.empty()) continue;
            for (const auto& entry : fs::directory_iterator(place)) {
                const std::string name = entry.path().string();
                if (place == folder || name.starts_with(watched)) files.emplace_back(name, "");
            }
        }
        std::sort(files.begin(), files.end());
        for (auto& [name, bytes] : files) {
            std::ifstream in(name, std::ios::binary);
            std::stringstream read;
            read << in.rdbuf();
            bytes = read.str();
        }
        return files;
    }

    // Compiles text and runs it for a short time, recording block y in memory 1. A run that
    // could not write its continue file keeps its result and tells in a box: a failure here.
    static bool compile_and_run(Workspace& ws, const std::string& text, const std::string& folder) {
        ws.memories.records[0].assigned_name = "y";
        ws.options.final_time = 0.2f;
        ws.model_folder = folder;
        StringTextModel source(text);
        const auto& boxes = static_cast<TestHost&>(ws.host).boxes;
        const size_t shown = boxes.size();
        return compile_model(ws, source, folder) == Status::Ok &&
               RunModel(ws, kRunFresh) == Status::Ok && boxes.size() == shown;
    }

    // Puts back the files of a snapshot after an action that succeeded.
    static void restore(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, bytes] : files) std::ofstream(name, std::ios::binary) << bytes;
    }

    // Runs action with each call of each step failing in turn: every fault is a failure, and
    // the folder (and the watched file's folder) holds the same files with the same bytes.
    void expect_clean_failures(const std::string& what, const std::function<bool()>& action,
                               const std::string& watched = "",
                               std::initializer_list<IoStep> steps = kSteps) {
        const auto before = snapshot(watched);
        int faults = 0;
        for (const IoStep step : steps) {
            for (long nth = 1;; ++nth) {
                bool succeeded = false;
                {
                    IoFaultInjection fault(step, nth);
                    succeeded = action();
                    if (!fault.fired()) {
                        restore(before);
                        break;
                    }
                }
                ++faults;
                EXPECT_FALSE(succeeded) << what << ": call " << nth << " of step "
                                        << static_cast<int>(step) << " failed unnoticed";
                EXPECT_EQ(snapshot(watched), before)
                    << what << ": call " << nth << " of step " << static_cast<int>(step);
            }
        }
        EXPECT_GT(faults, 0) << what << " made no file call";
        EXPECT_TRUE(action()) << what << " fails without a fault";
    }

    fs::path folder;
};

TEST_F(IoFaultTest, WritersLeaveTheOldFile) {
    TestHost host;
    Workspace ws(host);
    ASSERT_TRUE(compile_and_run(ws, "y INT 1 par: 0;\n", ""));
    ASSERT_EQ(create_table2(ws.tables, 0, "grid", 2, 3), 0);
    for (const char* name : {"out.csv", "grid.asc", "model.kim"}) write(name, "old bytes\n");

    expect_clean_failures("CSV", [&] {
        std::string error;
        return write_memories_csv(ws.memories, path("out.csv"), error);
    });
    expect_clean_failures("table file", [&] {
        return write_table_values(ws.tables, ws.tables.count1(), path("grid.asc")) == 0;
    });
    expect_clean_failures("model text", [&] {
        return save_text_file(path("model.kim"), "y INT 2 par: 0;\n").empty();
    });
}

TEST_F(IoFaultTest, ContinueFileWriteAndReadFail) {
    TestHost host;
    Workspace ws(host);
    ASSERT_TRUE(compile_and_run(ws, "y INT 1 par: 0;\n", ""));
    const std::string continue_file = ws.continue_file.path();
    expect_clean_failures(
        "continue file", [&] { return WriteContinueFile(ws) == Status::Ok; }, continue_file);
    // A continued run that cannot write the file again keeps its result and says so in a box.
    expect_clean_failures(
        "continued run",
        [&] {
            const size_t boxes = host.boxes.size();
            return RunModel(ws, kRunContinueMark) == Status::Ok && host.boxes.size() == boxes;
        },
        continue_file);
}

TEST_F(IoFaultTest, BlockFilesAndIncludeFilesFail) {
    std::string lines;
    for (int k = 0; k < 100; ++k) lines += std::to_string(k) + " 1\n";
    write("in.asc", lines);
    write("parts.inc", "y INT 1 par: 0;\n");
    expect_clean_failures("DAO block", [&] {
        TestHost host;
        Workspace ws(host);
        fs::remove(folder / "out.asc");
        const bool ok =
            compile_and_run(ws, "y INT 1 par: 0;\nd DAO 1, y par: out.asc;\n", folder.string());
        fs::remove(folder / "out.asc");
        return ok;
    });
    expect_clean_failures("DAI block", [&] {
        TestHost host;
        Workspace ws(host);
        return compile_and_run(ws, "y DAI 1 par: 0 1 in.asc;\n", folder.string());
    });
    expect_clean_failures("include file", [&] {
        TestHost host;
        Workspace ws(host);
        return compile_and_run(ws, "#include {parts.inc}\n", folder.string());
    });
}

TEST_F(IoFaultTest, TableFileReadChangesNoTable) {
    write("t.asc", "1\n2\n3\n");
    TestHost host;
    Workspace ws(host);
    expect_clean_failures("table file read", [&] {
        std::string message;
        const bool ok = load_table_file(ws.tables, "t", path("t.asc"), message) == Status::Ok;
        if (!ok) {
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(ws.tables.count1(), 0);
        }
        remove_all_tables(ws.tables);
        return ok;
    });
}

} // namespace
} // namespace kiv
