// Engine workloads (bench/models) against their hand-written single-precision equivalents (the
// yardsticks, bench/yardsticks.h), each in the compiled walk and in the general walk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/run_driver.h"
#include "files/text_input.h"
#include "host/host.h"
#include "model/compiler.h"
#include "run_data/run_state.h"
#include "workspace/workspace.h"
#include "yardsticks.h"

namespace {

// Table lines go nowhere.
class NullHost : public kiv::Host {
  public:
    // Both message outputs are discarded, so no output costs time during a run.
    void message_box(std::string_view, kiv::MessageIcon) override {}
    void message_window(std::string_view) override {}
};

// One engine workload, given the same settings as its yardstick. memories is assigned to the
// memory records in order, interval is the integration step, and reported names the blocks whose
// final outputs become counters.
struct Workload {
    const char* file;
    std::vector<std::string> memories;
    float interval;
    float final_time;
    std::vector<std::string> reported;
};

// With h = 0.001 to t = 1000, about 10^6 nominal steps, matching the W1 yardstick.
const Workload kVanDerPol{"w1.kim", {"x", "v"}, 0.001f, 1000.0f, {"x", "v"}};
// With h = 0.01 to t = 50, about 5,000 nominal steps over 1,000 lags.
const Workload kLagChain{
    "w2.kim", {"u", "x1", "x500", "x1000"}, 0.01f, 50.0f, {"x1", "x500", "x1000"}};
// With h = 0.0002 to t = 120, about 600,000 nominal steps.
const Workload kPiMotor{"w3.kim", {"r", "w", "u"}, 0.0002f, 120.0f, {"w", "u"}};

// Reads at most 1 << 20 bytes of the model file from KIV_BENCH_MODELS. On failure it marks the
// benchmark skipped and returns whatever text holds.
std::string model_text(benchmark::State& state, const Workload& w) {
    std::string text;
    std::string error;
    if (!kiv::read_input_file(std::string(KIV_BENCH_MODELS) + "/" + w.file, 1 << 20, text, error))
        state.SkipWithError(error.c_str());
    return text;
}

// Sets the options to match the yardstick's Stepper: RK4, the workload's step and end, a 0.1 print
// interval, and a 0.001 base step as in the pi_motor timer.
void run_engine(benchmark::State& state, const Workload& w, bool compiled) {
    NullHost host;
    kiv::Workspace ws(host);
    ws.run.timers.base_step = 0.001f;
    ws.options.integration_method = kiv::IntegrationMethod::RungeKutta4;
    ws.options.integration_interval = w.interval;
    ws.options.final_time = w.final_time;
    ws.options.print_interval = 0.1f;
    ws.options.compiled_walk = compiled;
    // 10000 points per memory, the same ring size the yardstick Recorder keeps.
    if (!kiv::resize_memories(ws.memories, int(w.memories.size()), 10000))
        state.SkipWithError("Memory allocation error");
    for (size_t k = 0; k < w.memories.size(); ++k)
        ws.memories.records[k].assigned_name = w.memories[k];
    const std::string text = model_text(state, w);
    for (auto _ : state) {
        // A fresh compile per run: constant folding changes the model's inputs.
        state.PauseTiming();
        kiv::StringTextModel source(text);
        if (kiv::compile_model(ws, source, "") != kiv::Status::Ok)
            state.SkipWithError("compile failed");
        state.ResumeTiming();
        if (kiv::RunModel(ws, kiv::kRunFresh) != kiv::Status::Ok) state.SkipWithError("run failed");
    }
    // The step count and reported outputs come from the last run; each reported name is looked up
    // in the compiled model.
    state.counters["steps"] = double(ws.run.accepted_steps);
    for (const std::string& name : w.reported)
        state.counters[name] = ws.model.blocks[size_t(ws.model.find_name(name))].output;
}

// The template parameter is the yardstick function to time. A fresh Recorder is built inside the
// timed loop, so allocating its rings counts as well.
template <yardstick::Result (*Workload)(yardstick::Recorder&)>
void run_yardstick(benchmark::State& state, size_t memories,
                   const std::vector<const char*>& names) {
    yardstick::Result result;
    for (auto _ : state) {
        yardstick::Recorder recorder(memories);
        result = Workload(recorder);
        // Keeps the stored points observable so the recording work is not optimised away.
        benchmark::DoNotOptimize(recorder.rings[0].data());
    }
    state.counters["steps"] = double(result.steps);
    // Result::values holds three floats, so names may list at most three.
    for (size_t k = 0; k < names.size(); ++k) state.counters[names[k]] = result.values[k];
}

void W1_Engine(benchmark::State& state) {
    run_engine(state, kVanDerPol, true);
}
void W1_General(benchmark::State& state) {
    run_engine(state, kVanDerPol, false);
}
void W1_Yardstick(benchmark::State& state) {
    // Recorder::store reads one value per ring, so the memory count must not exceed the values the
    // workload stores: 2 here, 4 for lag_chain, and 3 for pi_motor.
    run_yardstick<yardstick::van_der_pol<yardstick::Recorder>>(state, 2, {"x", "v"});
}
void W2_Engine(benchmark::State& state) {
    run_engine(state, kLagChain, true);
}
void W2_General(benchmark::State& state) {
    run_engine(state, kLagChain, false);
}
void W2_Yardstick(benchmark::State& state) {
    run_yardstick<yardstick::lag_chain<yardstick::Recorder>>(state, 4, {"x1", "x500", "x1000"});
}
void W3_Engine(benchmark::State& state) {
    run_engine(state, kPiMotor, true);
}
void W3_General(benchmark::State& state) {
    run_engine(state, kPiMotor, false);
}
void W3_Yardstick(benchmark::State& state) {
    run_yardstick<yardstick::pi_motor<yardstick::Recorder>>(state, 3, {"w", "u"});
}

// A fixed three iterations, each a full run to the final time.
BENCHMARK(W1_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W1_General)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W1_Yardstick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W2_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W2_General)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W2_Yardstick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W3_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W3_General)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W3_Yardstick)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
