// A long endless run with memories, a DAO file and a timer: its memory must stay flat between
// 10^6 and 10^7 steps, and its output times must stay whole multiples of the print interval
// although its steps fall below the time tolerance long before the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/run_driver.h"
#include "host/host.h"
#include "model/compiler.h"
#include "run_data/timers.h"
#include "workspace/workspace.h"

namespace {

// Output goes nowhere; the SPACE BAR goes down after a given number of steps.
class SoakHost : public kiv::Host {
  public:
    void message_box(std::string_view, kiv::MessageIcon) override {}
    void message_window(std::string_view) override {}
    bool space_bar_pressed() override { return ++polls > press_at; }
    std::int64_t polls = 0;
    std::int64_t press_at = 0;
};

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Soak(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kiv-soak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SoakHost host;
    kiv::Workspace ws(host);
    ws.model_folder = folder.string();
    ws.options.integration_interval = 0.01f;
    ws.options.final_time = 10.0f;
    ws.options.print_interval = 1.0f;
    // One DAO line every 10^4 steps keeps the file small.
    if (!kiv::set_timer_ratio(ws.run.timers, 1, 1000).accepted) state.SkipWithError("timer");
    for (const char* name : {"x", "u"})
        ws.memories.records[name[0] == 'x' ? 0 : 1].assigned_name = name;
    kiv::StringTextModel source("u GEN par: 0 0 1 1 5 0;\nx INT u - x par: 0;\ns TIM 1 par: 1;\n"
                                "d DAO s, x, u par: soak;\n");
    if (kiv::compile_model(ws, source, ws.model_folder) != kiv::Status::Ok) {
        state.SkipWithError("compile failed");
        return;
    }
    long rss_short = 0;
    long rss_long = 0;
    for (auto _ : state) {
        host.polls = 0;
        host.press_at = 1000000;
        const kiv::Status first = kiv::RunModel(ws, kiv::kRunFresh | kiv::kRunEndless);
        rss_short = peak_rss_kb();
        host.polls = 0;
        host.press_at = 9000000;
        const kiv::Status second = kiv::RunModel(ws, kiv::kRunContinueMark | kiv::kRunEndless);
        rss_long = peak_rss_kb();
        if (first != kiv::Status::StoppedByUser || second != kiv::Status::StoppedByUser)
            state.SkipWithError("the run did not go on until the SPACE BAR");
    }
    // The newest output time against the whole number of print intervals nearest it, in units in
    // the last place: time is single precision, and near 10^5 s one unit is 0.0078 s.
    const float last = ws.memories.records[0].last_time;
    const float whole =
        float(std::lround(last / ws.options.print_interval)) * ws.options.print_interval;
    state.counters["time"] = double(ws.run.time);
    state.counters["last_output"] = double(last);
    state.counters["drift_ulps"] =
        double(last - whole) / double(std::nextafter(whole, 2.0f * whole) - whole);
    state.counters["rss_1e6_kb"] = double(rss_short);
    state.counters["rss_1e7_kb"] = double(rss_long);
    state.counters["rss_growth_%"] = 100.0 * double(rss_long - rss_short) / double(rss_short);
    if (rss_long > rss_short + rss_short / 20) state.SkipWithError("memory grows with the run");
    if (last != whole) state.SkipWithError("output times drift from the print interval");
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

BENCHMARK(Soak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
