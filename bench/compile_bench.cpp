// Compiling a generated 30,000-block model (chains, expressions and superblock instances), and
// building the compiled walks of it that a run starts with.
#include <benchmark/benchmark.h>

#include <string>

#include "blocks/walk_program.h"
#include "engine/run_init.h"
#include "host/test_host.h"
#include "model/compiler.h"
#include "workspace/workspace.h"

namespace {

// Builds one long chain in which each x<i> reads x<i-1>, starting from a "lag" superblock
// definition, a tau PAR block and x0. The count "made" starts at 2 for tau and x0, and the loop
// stops once it reaches blocks. When i is a multiple of 10, one step adds a lag instance and the
// x<i> that reads its z, and counts 3. So the total can pass blocks by up to 2. For example,
// blocks = 5 gives x1 (INT, 3), x2 (4) and x3 (5), and then stops.
std::string generated_model(int blocks) {
    std::string text =
        "#define lag(in: u par: tau) {\n  y INF u par: 0 1 tau;\n  z GAIN y par: 2;\n}\n"
        "tau PAR 0.5;\nx0 INT -x0 par: 1;\n";
    int made = 2;
    for (int i = 1; made < blocks; ++i) {
        const std::string name = "x" + std::to_string(i);
        const std::string previous = "x" + std::to_string(i - 1);
        switch (i % 10) {
        case 0:
            text += "s" + std::to_string(i) + " lag " + previous + " par: tau;\n";
            text += name + " s" + std::to_string(i) + ".z*0.5;\n";
            made += 3;
            break;
        case 1:
            text += name + " INT " + previous + " - " + name + " par: 0;\n";
            ++made;
            break;
        default:
            text +=
                name + " = max(" + previous + ", 0.5*sin(time)) + (" + previous + " - 1)^2/3;\n";
            ++made;
            break;
        }
    }
    return text;
}

// Generates the text once, outside the timed loop, so each iteration times only a compile into the
// same workspace.
void CompileLargeModel(benchmark::State& state) {
    const std::string text = generated_model(static_cast<int>(state.range(0)));
    kiv::TestHost host;
    kiv::Workspace ws(host);
    for (auto _ : state) {
        // A new source object for each iteration, so every compile reads its own copy of the text;
        // building it is part of the timed work.
        kiv::StringTextModel source(text);
        const kiv::Status status = kiv::compile_model(ws, source, "");
        // Reports the workspace's first message as the error.
        if (status != kiv::Status::Ok) state.SkipWithError(ws.messages.entries()[0].text.c_str());
        benchmark::DoNotOptimize(ws.model.blocks.data());
    }
    // The block count is read from the model the last compile left.
    state.counters["blocks"] = double(ws.model.block_count());
}
// Arg passes 30000 as state.range(0), the target block count.
BENCHMARK(CompileLargeModel)->Arg(30000)->Unit(benchmark::kMillisecond);

// Compiles and initialises once, then times only rebuilding the walk program from the same model
// on each iteration.
void BuildWalks(benchmark::State& state) {
    const std::string text = generated_model(static_cast<int>(state.range(0)));
    kiv::TestHost host;
    kiv::Workspace ws(host);
    kiv::StringTextModel source(text);
    // Both steps must succeed; once an error is set, the benchmark's state loop runs no
    // iterations.
    if (kiv::compile_model(ws, source, "") != kiv::Status::Ok ||
        kiv::InitFreshRun(ws) != kiv::Status::Ok)
        state.SkipWithError("the model does not compile and initialise");
    for (auto _ : state) {
        kiv::build_walk_program(ws.model);
        benchmark::DoNotOptimize(ws.model.program.full.steps.data());
    }
    // The operation count is read from the program the last rebuild left.
    state.counters["operations"] = double(ws.model.program.code.size());
}
BENCHMARK(BuildWalks)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
