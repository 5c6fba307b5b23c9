// Every example run of golden/examples.txt, made with the compiled walks, with their native form
// and block by block through the general walk: the same status, the same Table output and
// messages, and the same bits in every point of every memory.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "engine/native_build.h"
#include "engine/run_driver.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "results/memory.h"
#include "temp_folder.h"
#include "workspace/workspace.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// General walks the model block by block. Compiled sets compiled_walk, and Native sets both
// compiled_walk and native_walk.
enum class Form { General, Compiled, Native };

// Each run owns its host and workspace, so the two runs of an example share no state. Their host
// window text is compared afterwards.
struct Outcome {
    TestHost host;
    Workspace ws{host};
    Status status = Status::Ok;
};

// One run of an example, made from inside examples/ as the golden runs are.
void run_example(Outcome& out, const std::string& model, const std::string& arguments, Form form) {
    // Builds the argument list as `kiv run MODEL ARGS...` would see it: the model path, then the
    // whitespace-separated words.
    std::vector<std::string> args{model};
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    cli::RunRequest request;
    ASSERT_EQ(cli::parse_run_arguments(args, cli::Command::Run, request), "");
    ASSERT_EQ(cli::apply_run_arguments(request, cli::Command::Run, out.ws), "");
    out.ws.options.output_mode = OutputMode::Table;
    // One memory per -m name, each keeping the workspace's memory size.
    ASSERT_TRUE(resize_memories(out.ws.memories, int(request.memories.size()),
                                out.ws.memories.memory_size));
    for (size_t k = 0; k < request.memories.size(); ++k)
        out.ws.memories.records[k].assigned_name = request.memories[k];
    std::ifstream in(model, std::ios::binary);
    ASSERT_TRUE(in) << model;
    std::stringstream text;
    text << in.rdbuf();
    StringTextModel source(text.str());
    // The model's own folder is passed as the third argument of compile_model.
    ASSERT_EQ(compile_model(out.ws, source, fs::path(model).parent_path().string()), Status::Ok)
        << model;
    out.ws.options.compiled_walk = form != Form::General;
    out.ws.options.native_walk = form == Form::Native;
    out.status = RunModel(out.ws, kRunFresh);
}

void expect_examples_alike(Form form) {
    // The example models' blocks are looked up in KIV_EXAMPLE_BLOCK_DIR.
    ASSERT_EQ(setenv("KIV_USER_PATH", KIV_EXAMPLE_BLOCK_DIR, 1), 0);
    std::ifstream golden(fs::path(KIV_GOLDEN) / "examples.txt");
    ASSERT_TRUE(golden);
    // Model paths in examples.txt are relative to the examples folder.
    fs::current_path(KIV_EXAMPLES);
    int runs = 0;
    // Each line holds "model | arguments | ...". Empty lines and lines starting with '#' are
    // skipped, and anything after the second bar is ignored.
    for (std::string line; std::getline(golden, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar1 = line.find('|');
        const size_t bar2 = line.find('|', bar1 + 1);
        ASSERT_NE(bar2, std::string::npos) << line;
        std::istringstream model_field(line.substr(0, bar1));
        std::string model;
        model_field >> model;
        const std::string arguments = line.substr(bar1 + 1, bar2 - bar1 - 1);
        Outcome compiled, general;
        ASSERT_NO_FATAL_FAILURE(run_example(compiled, model, arguments, form));
        ASSERT_NO_FATAL_FAILURE(run_example(general, model, arguments, Form::General));
        const std::string says = model + arguments;
        EXPECT_EQ(compiled.status, Status::Ok) << says;
        EXPECT_EQ(compiled.status, general.status) << says;
        EXPECT_EQ(compiled.host.window, general.host.window) << says;
        const std::vector<MemoryRecord>& x = compiled.ws.memories.records;
        const std::vector<MemoryRecord>& y = general.ws.memories.records;
        ASSERT_EQ(x.size(), y.size()) << says;
        for (size_t k = 0; k < x.size(); ++k) {
            EXPECT_EQ(x[k].write_index, y[k].write_index) << says << ", memory " << k;
            ASSERT_EQ(x[k].values.size(), y[k].values.size()) << says << ", memory " << k;
            // Compares bit patterns rather than floats, so equal NaNs match and +0 and -0 count as
            // different.
            for (size_t p = 0; p < x[k].values.size(); ++p)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(x[k].values[p]),
                          std::bit_cast<std::uint32_t>(y[k].values[p]))
                    << says << ", memory " << k << ", point " << p;
        }
        ++runs;
    }
    // Guards against a golden file with no runs passing silently.
    EXPECT_GT(runs, 0);
}

TEST(WalkFormsTest, EveryExampleRunsBitForBitAlikeInBothWalks) {
    expect_examples_alike(Form::Compiled);
}

TEST(WalkFormsTest, EveryExampleRunsBitForBitAlikeNatively) {
    if (find_c_compiler().empty()) GTEST_SKIP() << "no C compiler (cc) on PATH";
    const TempFolder cache;
    // Points the cache at a fresh temporary folder, so no native build cached by an earlier run is
    // reused.
    ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.path().c_str(), 1), 0);
    expect_examples_alike(Form::Native);
}

} // namespace
} // namespace kiv
