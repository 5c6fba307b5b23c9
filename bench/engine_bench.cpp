// Engine workloads against hand-written single-precision equivalents (the yardsticks), which
// take the same steps with the same stage formula and record the same output points.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/run_driver.h"
#include "host/host.h"
#include "model/compiler.h"
#include "run_data/run_state.h"
#include "workspace/workspace.h"

namespace {

// Table lines go nowhere.
class NullHost : public kiv::Host {
  public:
    void message_box(std::string_view, kiv::MessageIcon) override {}
    void message_window(std::string_view) override {}
};

struct Workload {
    const char* name;
    std::string model;
    std::vector<std::string> memories;
    float interval;
    float final_time;
    std::vector<std::string> reported;
};

Workload van_der_pol() {
    return {"W1",       "mu PAR 1;\nx INT v par: 2;\nv INT mu*(1 - x*x)*v - x par: 0;\n",
            {"x", "v"}, 0.001f,
            1000.0f,    {"x", "v"}};
}

Workload lag_chain() {
    std::string text = "tau PAR 0.02;\nu GEN par: 1 0 1 0.5 2 1;\nx1 INF u par: 1 1 tau;\n";
    for (int i = 2; i <= 1000; ++i)
        text += "x" + std::to_string(i) + " INF x" + std::to_string(i - 1) + " par: 1 1 tau;\n";
    return {"W2", text, {"u", "x1", "x500", "x1000"}, 0.01f, 50.0f, {"x1", "x500", "x1000"}};
}

void run_engine(benchmark::State& state, const Workload& w) {
    NullHost host;
    kiv::Workspace ws(host);
    ws.run.timers.base_step = 0.001f;
    ws.options.integration_method = kiv::IntegrationMethod::RungeKutta4;
    ws.options.integration_interval = w.interval;
    ws.options.final_time = w.final_time;
    ws.options.print_interval = 0.1f;
    if (!kiv::resize_memories(ws.memories, int(w.memories.size()), 10000))
        state.SkipWithError("Memory allocation error");
    for (size_t k = 0; k < w.memories.size(); ++k)
        ws.memories.records[k].assigned_name = w.memories[k];
    kiv::StringTextModel source(w.model);
    if (kiv::compile_model(ws, source, "") != kiv::Status::Ok) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        // A fresh compile per run: constant folding changes the model's inputs.
        state.PauseTiming();
        kiv::StringTextModel again(w.model);
        if (kiv::compile_model(ws, again, "") != kiv::Status::Ok)
            state.SkipWithError("compile failed");
        state.ResumeTiming();
        if (kiv::RunModel(ws, kiv::kRunFresh) != kiv::Status::Ok) state.SkipWithError("run failed");
    }
    state.counters["steps"] = double(ws.run.accepted_steps);
    for (const std::string& name : w.reported)
        state.counters[name] = ws.model.blocks[size_t(ws.model.find_name(name))].output;
}

// The driver's step choice for a model without timers or events: output instants snap onto
// the step end, and a step is stretched by up to 20 % rather than leaving a sliver.
struct Stepper {
    float t = 0.0f;
    float end;
    float h;
    float interval = 0.1f;
    float next_output = 0.1f;
    int count = 1;
    long steps = 0;

    // The step end: the end time or an earlier event (a timer hit), an output instant, or the
    // nominal step.
    float next_target(float event = 1e30f) {
        float target = end < event ? end : event;
        if (target >= next_output && target - next_output < 0.002f * interval) next_output = target;
        if (next_output > t && next_output < target) target = next_output;
        float nominal_end = t + h;
        if (target >= nominal_end && target - nominal_end <= 0.2f * h) nominal_end = target;
        if (nominal_end < target) target = nominal_end;
        return target;
    }
    bool output_due() const { return next_output - t * 2e-7f < t; }
    void output_done() { next_output = float(++count) * interval; }
    bool finished() const { return end - t * 2e-7f <= t; }

    // After an accepted step: record the values at an output instant; true at the end time.
    template <typename Recorder, typename... V> bool accepted(Recorder& memories, V... values) {
        ++steps;
        if (output_due()) {
            memories.store(values...);
            output_done();
        }
        return finished();
    }
};

struct Recorder {
    std::vector<std::vector<float>> rings;
    int write = -1;
    explicit Recorder(size_t memories) : rings(memories, std::vector<float>(10000)) {}
    template <typename... V> void store(V... values) {
        write = (write + 1) % 10000;
        const float all[] = {values...};
        for (size_t k = 0; k < rings.size(); ++k) rings[k][size_t(write)] = all[k];
    }
};

void yardstick_van_der_pol(benchmark::State& state) {
    float x = 0.0f;
    float v = 0.0f;
    long steps = 0;
    for (auto _ : state) {
        const float mu = 1.0f;
        x = 2.0f;
        v = 0.0f;
        Stepper s{0.0f, 1000.0f, 0.001f};
        Recorder memories(2);
        memories.store(x, v);
        auto dv = [mu](float xs, float vs) { return mu * (1.0f - xs * xs) * vs - xs; };
        float fx = v;
        float fv = dv(x, v);
        while (true) {
            const float t_old = s.t;
            s.t = s.next_target();
            const float h = s.t - t_old;
            const float hh = h * 0.5f;
            const float x0 = x;
            const float v0 = v;
            float ax = fx;
            float av = fv;
            x = x0 + hh * fx;
            v = v0 + hh * fv;
            fx = v;
            fv = dv(x, v);
            ax = ax + 2.0f * fx;
            av = av + 2.0f * fv;
            x = x0 + hh * fx;
            v = v0 + hh * fv;
            fx = v;
            fv = dv(x, v);
            ax = ax + 2.0f * fx;
            av = av + 2.0f * fv;
            x = x0 + h * fx;
            v = v0 + h * fv;
            fx = v;
            fv = dv(x, v);
            const float h6 = h * 0.16666667f;
            x = x0 + h6 * (fx + ax);
            v = v0 + h6 * (fv + av);
            fx = v;
            fv = dv(x, v);
            if (s.accepted(memories, x, v)) break;
        }
        steps = s.steps;
        benchmark::DoNotOptimize(memories.rings[0].data());
    }
    state.counters["steps"] = double(steps);
    state.counters["x"] = x;
    state.counters["v"] = v;
}

void yardstick_lag_chain(benchmark::State& state) {
    constexpr int n = 1000;
    std::vector<float> x(n), y0(n), f(n), a(n);
    for (auto _ : state) {
        const float tau = 0.02f;
        std::fill(x.begin(), x.end(), 1.0f);
        float phase_start = 0.0f;
        auto gen = [&](float t) {
            float ph = t - phase_start;
            if (ph >= 2.0f) {
                ph = std::fmod(t - phase_start, 2.0f);
                phase_start = t - ph;
            }
            ph = ph / 2.0f;
            return std::sin(6.2831855f * ph) * 0.5f + 1.0f;
        };
        auto derivatives = [&](float t) {
            float u = gen(t);
            for (int i = 0; i < n; ++i) {
                f[size_t(i)] = (1.0f * u - x[size_t(i)]) / tau;
                u = x[size_t(i)];
            }
            return gen(t);
        };
        Stepper s{0.0f, 50.0f, 0.01f};
        Recorder memories(4);
        float u = derivatives(0.0f);
        memories.store(u, x[0], x[499], x[999]);
        while (true) {
            const float t_old = s.t;
            s.t = s.next_target();
            const float h = s.t - t_old;
            const float hh = h * 0.5f;
            y0 = x;
            for (int i = 0; i < n; ++i) {
                a[size_t(i)] = f[size_t(i)];
                x[size_t(i)] = y0[size_t(i)] + hh * f[size_t(i)];
            }
            derivatives(t_old + hh);
            for (int i = 0; i < n; ++i) {
                a[size_t(i)] = a[size_t(i)] + 2.0f * f[size_t(i)];
                x[size_t(i)] = y0[size_t(i)] + hh * f[size_t(i)];
            }
            derivatives(t_old + hh);
            for (int i = 0; i < n; ++i) {
                a[size_t(i)] = a[size_t(i)] + 2.0f * f[size_t(i)];
                x[size_t(i)] = y0[size_t(i)] + h * f[size_t(i)];
            }
            derivatives(s.t);
            const float h6 = h * 0.16666667f;
            for (int i = 0; i < n; ++i)
                x[size_t(i)] = y0[size_t(i)] + h6 * (f[size_t(i)] + a[size_t(i)]);
            u = derivatives(s.t);
            if (s.accepted(memories, u, x[0], x[499], x[999])) break;
        }
        benchmark::DoNotOptimize(memories.rings[0].data());
    }
    state.counters["x1"] = x[0];
    state.counters["x500"] = x[499];
    state.counters["x1000"] = x[999];
}

Workload pi_motor() {
    return {"W3",
            "Kp PAR 2; Ki PAR 0.02; r GEN par: 0 0 2 5 10 5; d GEN par: 0 15 6 0.3 1 0;\n"
            "err = r - w; c PIZ err par: 0 1 Kp Ki; cd ZZZ c par: 0 1; u LIM cd par: -12 12 1;\n"
            "i INF u - 0.8*w par: 0 1 0.01; w INT (0.8*i - d - 0.05*w)/0.02 par: 0;\n",
            {"r", "w", "u"},
            0.0002f,
            120.0f,
            {"w", "u"}};
}

// A square wave GEN (delay 0): the start of its period moves on whenever a period has passed.
struct SquareWave {
    float period, amplitude, offset;
    float start = 0.0f;
    float operator()(float t) {
        float ph = t - start;
        if (ph >= period) {
            ph = std::fmod(t - start, period);
            start = t - ph;
        }
        ph = ph / period;
        return (ph < 0.5f ? 1.0f : -1.0f) * amplitude + offset;
    }
};

void yardstick_pi_motor(benchmark::State& state) {
    float w = 0.0f;
    float u = 0.0f;
    long steps = 0;
    for (auto _ : state) {
        const float kp = 2.0f, ki = 0.02f, base = 0.001f;
        SquareWave reference{10.0f, 5.0f, 5.0f};
        float r = 0.0f, d = 0.0f, i = 0.0f, c = 0.0f, c_sum = 0.0f, cd = 0.0f, cd_next = 0.0f;
        w = 0.0f;
        u = 0.0f;
        int ticks = 1;
        float next_hit = float(ticks) * base;
        bool fired = true;
        float fi = 0.0f, fw = 0.0f;
        // The continuous blocks: the two generators and the two integrators.
        auto stage = [&](float t) {
            r = reference(t);
            if (!(t < 15.0f)) d = 0.3f;
            fi = (1.0f * (u - 0.8f * w) - i) / 0.01f;
            fw = (0.8f * i - d - 0.05f * w) / 0.02f;
        };
        // The full evaluation: the discrete blocks act when the timer fired.
        auto full = [&](float t) {
            r = reference(t);
            if (!(t < 15.0f)) d = 0.3f;
            const float err = r - w;
            if (fired) {
                c_sum = c_sum + err * ki;
                c = err * kp + c_sum;
                cd_next = c;
            }
            float limited = 1.0f * cd;
            if (limited < -12.0f) limited = -12.0f;
            if (limited > 12.0f) limited = 12.0f;
            u = limited;
            fi = (1.0f * (u - 0.8f * w) - i) / 0.01f;
            fw = (0.8f * i - d - 0.05f * w) / 0.02f;
        };
        Stepper s{0.0f, 120.0f, 0.0002f};
        Recorder memories(3);
        full(0.0f);
        memories.store(r, w, u);
        while (true) {
            const float t_old = s.t;
            s.t = s.next_target(next_hit);
            const float h = s.t - t_old, hh = h * 0.5f;
            const float i0 = i, w0 = w;
            float ai = fi, aw = fw;
            i = i0 + hh * fi;
            w = w0 + hh * fw;
            stage(t_old + hh);
            ai = ai + 2.0f * fi;
            aw = aw + 2.0f * fw;
            i = i0 + hh * fi;
            w = w0 + hh * fw;
            stage(t_old + hh);
            ai = ai + 2.0f * fi;
            aw = aw + 2.0f * fw;
            i = i0 + h * fi;
            w = w0 + h * fw;
            stage(s.t);
            const float h6 = h * 0.16666667f;
            i = i0 + h6 * (fi + ai);
            w = w0 + h6 * (fw + aw);
            fired = next_hit <= s.t * 1.0000009536743164f;
            if (fired) {
                next_hit = float(++ticks) * base;
                cd = cd_next;
            }
            full(s.t);
            if (s.accepted(memories, r, w, u)) break;
        }
        steps = s.steps;
        benchmark::DoNotOptimize(memories.rings[0].data());
    }
    state.counters["steps"] = double(steps);
    state.counters["w"] = w;
    state.counters["u"] = u;
}

void W1_Engine(benchmark::State& state) {
    run_engine(state, van_der_pol());
}
void W2_Engine(benchmark::State& state) {
    run_engine(state, lag_chain());
}
void W3_Engine(benchmark::State& state) {
    run_engine(state, pi_motor());
}

BENCHMARK(W1_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(yardstick_van_der_pol)
    ->Name("W1_Yardstick")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(W2_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(yardstick_lag_chain)->Name("W2_Yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(W3_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(yardstick_pi_motor)->Name("W3_Yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
